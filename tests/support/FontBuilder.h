#pragma once
// Builds small fonts in memory: the record bytes exactly as a UI file holds
// them, or a ready UIfont read from those bytes. Glyphs default to a box of
// width x lineHeight on page 0 so that drawing them records a quad.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/QMFont.h"

class FontBuilder {
public:
    struct GlyphRecipe {
        char16_t unit = 0;
        int page = 0;
        int advance = 0;
        int xOffset = 0, yOffset = 0;
        int sourceX = 0, sourceY = 0;
        int width = 0, height = 0;
    };

    explicit FontBuilder(int lineHeight = 20, int pages = 1) : lineHeight_(lineHeight), pages_(pages) {}

    // A glyph of the given advance; width defaults to the advance.
    FontBuilder& glyph(char16_t unit, int advance, int width = -1);
    FontBuilder& glyph(const GlyphRecipe& recipe);
    // The same glyph for every unit first..last.
    FontBuilder& range(char16_t first, char16_t last, int advance, int width = -1);

    // The font record (without the page image indices that the UI file appends).
    std::vector<uint8_t> record() const;
    // A font read from the record; page 0 is given the sprite when one is passed.
    std::unique_ptr<UIfont> build(QMSprite* page0 = nullptr) const;

private:
    int lineHeight_;
    int pages_;
    std::vector<GlyphRecipe> glyphs_;
};
