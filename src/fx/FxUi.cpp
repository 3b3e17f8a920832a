/*
 * Looks up shared UI resources, giving null while no set is loaded, and packs colours.
 */
#include "fx/FxUi.h"

#include "ui/UIResourceSet.h"

QMSprite* fxImage(int index) { return uiResources ? uiResources->images.get(index) : nullptr; }

const UIrect* fxRect(int index) { return uiResources ? uiResources->rects.get(index) : nullptr; }

UIfont* fxFont(int index) { return uiResources ? uiResources->fonts.get(index) : nullptr; }

uint32_t packColour(float r, float g, float b, float a)
{
    auto ch = [](float v) {
        // Truncates, then clamps, so 0.5 becomes 127 and 1.2 becomes 255 without spilling into the
        // next channel.
        int c = static_cast<int>(255.0f * v);
        return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
    };
    return (ch(a) << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}
