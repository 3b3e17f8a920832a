/*
 * Collects glyph recipes in call order, turns them into font record bytes and lets UIfont parse
 * those bytes. The chained calls only append; grouping happens in record(), which build() runs
 * afresh each time. A builder can therefore be extended and built again.
 */
#include "support/FontBuilder.h"

#include <map>

#include "engine/QMByteBuffer.h"

FontBuilder& FontBuilder::glyph(char16_t unit, int advance, int width)
{
    GlyphRecipe g;
    g.unit = unit;
    g.advance = advance;
    g.width = width < 0 ? advance : width;
    g.height = lineHeight_;
    return glyph(g);
}

FontBuilder& FontBuilder::glyph(const GlyphRecipe& recipe)
{
    glyphs_.push_back(recipe);
    return *this;
}

FontBuilder& FontBuilder::range(char16_t first, char16_t last, int advance, int width)
{
    // The counter is wider than char16_t, so a last of 0xFFFF still ends the loop.
    for (unsigned u = first; u <= last; ++u)
        glyph(static_cast<char16_t>(u), advance, width);
    return *this;
}

std::vector<uint8_t> FontBuilder::record() const
{
    // Glyphs are grouped by the high byte of their unit, in ascending order: 0x20AC goes to block
    // 0x20 as low byte 0xAC.
    std::map<int, std::vector<const GlyphRecipe*>> blocks;
    for (const GlyphRecipe& g : glyphs_)
        blocks[g.unit >> 8].push_back(&g);
    std::vector<uint8_t> out;
    // Keeps the low eight bits, so an offset of -1 is written as 0xFF.
    auto u8 = [&](int v) { out.push_back(static_cast<uint8_t>(v)); };
    u8(lineHeight_ & 0xFF);
    u8((lineHeight_ >> 8) & 0xFF);
    u8(pages_);
    u8(static_cast<int>(blocks.size()) & 0xFF);
    for (const auto& [hi, list] : blocks) {
        u8(hi);
        u8(static_cast<int>(list.size()) & 0xFF);
        for (const GlyphRecipe* g : list) {
            u8(g->unit & 0xFF);
            u8(g->page);
            u8(g->advance);
            u8(g->xOffset);
            u8(g->yOffset);
            u8(g->sourceX);
            u8(g->sourceY);
            u8(g->width);
            u8(g->height);
        }
    }
    return out;
}

std::unique_ptr<UIfont> FontBuilder::build(QMSprite* page0) const
{
    std::vector<uint8_t> bytes = record();
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    auto font = std::make_unique<UIfont>();
    font->read(in);
    if (page0)
        font->setPage(0, page0);
    return font;
}
