#pragma once
// The map's title panel: the picture and caption of the campaign being
// played, tilted and shadowed, beside the map's badge card.
#include <cstdint>

#include "ui/UIwidget.h"

class MapLogoW : public UIwidget {
public:
    // What the panel shows for a board mode's levels. Each game registers
    // its own (setLook) with its parts at start-up; modes without one show no
    // title.
    struct Look {
        int image, rect, text;
        float scale;
        bool inset;       // the caption keeps 12 pixels off the panel's top and bottom
        uint32_t caption; // the caption's colour (RGB), chosen to read on the panel
    };
    static const Look* lookFor(int boardMode);
    // Gives the board mode's levels the look (null: none) in place of the
    // one it had; false past kLooks board modes.
    static constexpr int kLooks = 8;
    static bool setLook(int boardMode, const Look* look);
    // Forgets every registered look (the layer's reset).
    static void forgetLooks();
    // An ARGB colour with the alpha of a widget (0..256), never wrapping at 256.
    static uint32_t colourWithAlpha(uint32_t rgb, int alpha);

    // Appended to the placeholder, whose scale and alpha it draws with.
    explicit MapLogoW(UIwidget* placeholder);
    void draw(QMGraphics* g) override;

    // The board mode of the shown set's current level; -1 without one.
    int boardMode = -1;
};
