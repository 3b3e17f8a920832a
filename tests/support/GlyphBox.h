#pragma once
// Where a drawing put its letters: the box round the glyphs it drew from the
// given font pages, as a RecordingRenderer recorded them. A label test draws
// its button or card at each state it is shown in and checks that the box
// lies inside the face, clear of the rim drawn round it.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "render/UIrect.h"
#include "support/RecordingRenderer.h"

class QMSprite;

struct GlyphBox {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    int glyphs = 0;

    // Whether every glyph lies inside the rectangle (edges included).
    bool inside(const UIrect& r) const
    {
        return glyphs == 0 || (left >= r.x && top >= r.y && right <= r.x + r.w && bottom <= r.y + r.h);
    }
};

// The box round the glyph quads of `calls` drawn from one of `pages` (the
// plain and the turned quads a font draws).
inline GlyphBox glyphBox(const std::vector<RecordedCall>& calls, std::initializer_list<const QMSprite*> pages)
{
    GlyphBox box;
    for (const RecordedCall& c : calls) {
        if (std::find(pages.begin(), pages.end(), c.sprite) == pages.end())
            continue;
        auto take = [&](float x, float y) {
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        };
        if (c.op == "drawSpriteCoordsColour" || c.op == "drawSpriteCoords") {
            take(c.args[0], c.args[1]);
            take(c.args[2], c.args[3]);
        } else if (c.op == "drawSpritePointsSubColour" || c.op == "drawSpritePointsSub") {
            for (int i = 0; i < 8; i += 2)
                take(c.args[static_cast<size_t>(i)], c.args[static_cast<size_t>(i) + 1]);
        } else {
            continue;
        }
        ++box.glyphs;
    }
    return box;
}
