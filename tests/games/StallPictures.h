#pragma once
// The Smoothie Stall's tile pictures as the loader registers them, from the
// project's layout: for the tests that draw the stall's fruit as a player
// sees them.
#include <string>

#include "games/GameFactory.h"
#include "games/GameDescriptor.h"
#include "puzzle/TilePicture.h"
#include "ui/UIResourceSet.h"

inline void registerStallPictures(const UIResourceSet& set)
{
    for (const GameDescriptor* d : gameDescriptors())
        if (std::string(d->name) == "stall")
            for (const TilePictureRow& row : d->pictures)
                registerTilePicture(row.id, row.cols, row.rows, row.name, set.images.get(row.image),
                                    set.widgetTrees.get(row.layout),
                                    row.outline >= 0 ? *set.rects.get(row.outline) : UIrect{});
}
