#include "games/firework/RainbowPowerup.h"

#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/TileKinds.h"

void paintRainbow(Tile* tile, bool wildcardCellsOnly)
{
    if (!tile || !tile->cell)
        return;
    const TilePicture* picture = tile->cell->picture;
    if (wildcardCellsOnly && (!tile->cell->acceptsWildcard || !picture))
        return;
    if (picture && picture->id == TileKind::kFireworkRainbow)
        return;
    TilePicture* rainbow = findTilePicture(TileKind::kFireworkRainbow);
    SubImage* cell = rainbow ? rainbow->cell(tile->cell->index) : nullptr;
    if (!cell)
        return;
    boardFx()->sparkles24(tile->x, tile->y - LevelState::tileHeight / 2);
    tile->setSubImage(cell);
    GameManager::consumeArmedPowerup();
    boardFx()->sound(Sfx::Banana, 0.25f, 1);
}
