// Bitmap font: record parsing and fill-ins, measuring, layout, box drawing,
// markup and the axis forms, checked on small fonts built here and a
// renderer that records the glyph quads it is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Exception.h"
#include "engine/QMByteBuffer.h"
#include "render/QMFont.h"
#include "render/QMSprite.h"
#include "support/FontBuilder.h"
#include "support/RecordingRenderer.h"

namespace {

// The vector is a by-value parameter, gone once the call is over, and the buffer is given only its
// address and length. Tests go on using the font afterwards, so read() must leave nothing in it
// that points into the record.
std::unique_ptr<UIfont> readRecord(std::vector<uint8_t> bytes)
{
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    auto font = std::make_unique<UIfont>();
    font->read(in);
    return font;
}

// Appends one nine-byte glyph entry in record order: low byte of the code, page, advance, offsets,
// source corner, size. The cast keeps the low eight bits, so -3 is stored as 0xFD and has to be
// read back as a signed byte. Nothing checks the range: a source coordinate of 256 would be stored
// as 0.
void putGlyph(std::vector<uint8_t>& out, int low, int page, int advance, int xo = 0, int yo = 0, int sx = 0, int sy = 0,
              int w = 4, int h = 4)
{
    for (int v : {low, page, advance, xo, yo, sx, sy, w, h})
        out.push_back(static_cast<uint8_t>(v));
}

// A space that only advances (no picture), as baked fonts have it.
FontBuilder::GlyphRecipe blank(int advance)
{
    FontBuilder::GlyphRecipe g;
    g.unit = ' ';
    // Page -1 keeps the space from producing a quad, so tests can count quads by visible letters
    // while the pen still moves.
    g.page = -1;
    g.advance = advance;
    return g;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The renderer here records calls instead of painting, so what the sprite holds does not
        // matter.
        page = newSpriteFromPixels(64, 64, nullptr);
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        delete page;
        // The alpha is a global that outlives the fixture. The markup colour test leaves it at 0,
        // which would fade the markup colours of later tests.
        uiGlobalAlpha = 256;
    }

    // Glyph quads drawn, in order, whatever form drew them.
    struct Quad {
        std::string op;
        // Two opposite corners only, so a slanted or turned glyph is not fully described. Tests of
        // those forms read the recorded arguments themselves.
        float x0, y0, x1, y1;
        Colour colour;
    };
    std::vector<Quad> quads() const
    {
        std::vector<Quad> out;
        // The points form records its corners as x, y pairs, p0 to p3, so p0 is arguments 0 and 1
        // and p3 is arguments 6 and 7. Calls with other names are skipped.
        for (const RecordedCall& c : r.calls) {
            if (c.op == "drawSpriteCoordsColour" || c.op == "drawSpriteCoords")
                out.push_back({c.op, c.args[0], c.args[1], c.args[2], c.args[3], c.colour});
            else if (c.op == "drawSpritePointsSubColour") // p0 top-left, p3 bottom-right
                out.push_back({c.op, c.args[0], c.args[1], c.args[6], c.args[7], c.colour});
        }
        return out;
    }

    RecordingRenderer r;
    QMSprite* page = nullptr;
};

// ------------------------------------------------------------ the record

TEST_F(FontTest, BlockAndGlyphCountsOfZeroMean256)
{
    // The header is the line height in two bytes, low byte first, then the page count, then the
    // block count. A byte cannot hold 256, so 0 stands for it. If 0 were read as none, the lookups
    // below would find no glyph.
    std::vector<uint8_t> rec = {12, 0, 1, 0}; // 256 blocks
    for (int hi = 0; hi < 256; ++hi) {
        // Each block opens with the high byte of its codes and its glyph count, followed by that
        // many glyph entries.
        rec.push_back(static_cast<uint8_t>(hi));
        rec.push_back(hi == 7 ? 0 : 1); // block 7 holds 256 glyphs
        if (hi == 7)
            for (int low = 0; low < 256; ++low)
                putGlyph(rec, low, 0, low & 0x7F);
        else
            putGlyph(rec, 0x40, 0, hi & 0x7F);
    }
    auto font = readRecord(rec);
    EXPECT_EQ(font->lineHeight, 12);
    for (int hi = 0; hi < 256; ++hi) {
        EXPECT_TRUE(font->hasBlock(hi)) << hi;
        // Block 7 is left to the loop after this one, which looks up all of its 256 codes.
        if (hi != 7) {
            const UIfont::Glyph* g = font->glyph(static_cast<char16_t>((hi << 8) | 0x40));
            ASSERT_NE(g, nullptr) << hi;
            // The mask keeps advances within 0 to 127, where a signed and an unsigned byte read
            // the same.
            EXPECT_EQ(g->advance, hi & 0x7F);
        }
    }
    for (int low = 0; low < 256; ++low)
        EXPECT_NE(font->glyph(static_cast<char16_t>(0x0700 | low)), nullptr) << low;
}

TEST_F(FontTest, RecordFieldsLandInTheGlyph)
{
    // 0xEC, 0xFF is 0xFFEC, or -20 as a signed 16-bit number. Then come two pages and one block,
    // 0x20, with one glyph. Low byte 0x41 in that block makes the code 0x2041.
    std::vector<uint8_t> rec = {0xEC, 0xFF, 2, 1, 0x20, 1};
    putGlyph(rec, 0x41, 1, 9, -3, -5, 17, 33, 7, 11);
    auto font = readRecord(rec);
    EXPECT_EQ(font->lineHeight, -20);
    EXPECT_EQ(font->pageCount(), 2);
    const UIfont::Glyph* g = font->glyph(0x2041);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->page, 1);
    EXPECT_EQ(g->advance, 9);
    EXPECT_EQ(g->xOffset, -3);
    EXPECT_EQ(g->yOffset, -5);
    EXPECT_EQ(g->sourceX, 17);
    EXPECT_EQ(g->sourceY, 33);
    EXPECT_EQ(g->width, 7);
    EXPECT_EQ(g->height, 11);
    // The record has a single size per glyph. It serves as both the drawn size and the size of the
    // source picture, which differ only for filled-in glyphs.
    EXPECT_EQ(g->sourceWidth, 7);
    EXPECT_EQ(g->sourceHeight, 11);
    // The same low byte in block 0 must find nothing, which shows that the high byte takes part in
    // the lookup.
    EXPECT_EQ(font->glyph(0x0041), nullptr);
}

TEST_F(FontTest, DuplicateBlockReplacesTheFirst)
{
    // Both blocks have the high byte 1 but hold different glyphs, so a merge would be noticed:
    // 0x0111 must be gone, not kept beside 0x0122.
    std::vector<uint8_t> rec = {10, 0, 1, 2, 0x01, 1};
    putGlyph(rec, 0x11, 0, 5);
    rec.insert(rec.end(), {0x01, 1});
    putGlyph(rec, 0x22, 0, 7);
    auto font = readRecord(rec); // the sanitizer build reports a leaked first block
    EXPECT_EQ(font->glyph(0x0111), nullptr);
    ASSERT_NE(font->glyph(0x0122), nullptr);
    EXPECT_EQ(font->glyph(0x0122)->advance, 7);
}

TEST_F(FontTest, EveryShortRecordThrowsAndLeaksNothing)
{
    // The two glyphs lie in blocks 0 and 1, so the cuts fall in the header, in the first block,
    // between the blocks and in the second, where one block has already been read.
    std::vector<uint8_t> rec = FontBuilder(16).glyph('A', 8).glyph(0x0141, 9).record();
    for (size_t n = 0; n < rec.size(); ++n) {
        std::vector<uint8_t> cut(rec.begin(), rec.begin() + static_cast<long>(n));
        // An empty vector may return a null data pointer. Reserving room gives the zero-byte
        // prefix a real address, so the case tests the length and not a null buffer.
        cut.reserve(1);
        QMByteBuffer in(cut.data(), 0, static_cast<int32_t>(cut.size()));
        // Declared outside the try block, so the half-read font is still destroyed normally after
        // the exception, together with the blocks it had already taken.
        UIfont font;
        bool threw = false;
        try {
            // The exception is thrown as a pointer, so the handler owns it and has to free it.
            // Without deleteException the test itself would leak.
            font.read(in);
        } catch (IOException* e) {
            threw = true;
            deleteException(e);
        }
        EXPECT_TRUE(threw) << "prefix of " << n << " bytes";
    }
    EXPECT_NO_THROW(readRecord(rec));
}

TEST_F(FontTest, GlyphOnAPageOutsideTheRecordDrawsNothingButAdvances)
{
    // One page: index 1 is the spare entry past the record's pages, 9 is far out.
    std::vector<uint8_t> rec = {10, 0, 1, 1, 0, 3};
    putGlyph(rec, 'X', 1, 5);
    putGlyph(rec, 'Y', 9, 6);
    putGlyph(rec, 'Z', 0, 7);
    auto font = readRecord(rec);
    font->setPage(0, page);
    font->setPage(1, page); // not a page of this font: ignored
    EXPECT_EQ(font->page(1), nullptr);
    font->draw(&r, 0xFFFFFFFF, u"XYZ", 0, 0);
    auto q = quads();
    ASSERT_EQ(q.size(), 1u);
    // X and Y draw nothing but move the pen by 5 and 6, so Z, the only quad, starts at 11.
    EXPECT_FLOAT_EQ(q[0].x0, 11.0f);
}

TEST_F(FontTest, FillInsForMissingCaseAndLatin1Partners)
{
    FontBuilder b(20);
    FontBuilder::GlyphRecipe A;
    A.unit = 'A';
    A.advance = 13;
    A.xOffset = 1;
    A.yOffset = 2;
    A.sourceX = 10;
    A.sourceY = 20;
    A.width = 12;
    A.height = 16;
    // Each glyph stands for one fill-in case: A has only a capital, q only a small letter, C and c
    // have both, and 201 and 215 have partners 32 codes higher, at 233 and 247.
    b.glyph(A).glyph('q', 7).glyph('C', 9).glyph('c', 4).glyph(201, 11).glyph(215, 6);
    auto font = b.build(page);

    const UIfont::Glyph* a = font->glyph('a');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->yOffset, 2 + 3); // trunc(2 + 16 x 0.1875): same baseline
    EXPECT_EQ(a->width, 9);
    EXPECT_EQ(a->height, 12);
    // A small letter made from a capital is three quarters of its size, with fractions cut off:
    // width 12 gives 9, height 16 gives 12 and advance 13 gives 9.75, so 9.
    EXPECT_EQ(a->advance, 9);
    EXPECT_EQ(a->sourceWidth, 12); // the capital's whole picture, drawn smaller
    EXPECT_EQ(a->sourceHeight, 16);
    EXPECT_EQ(a->sourceX, 10);
    // The x offset is copied unscaled. Three quarters of 1 would have been cut to 0.
    EXPECT_EQ(a->xOffset, 1);

    ASSERT_NE(font->glyph('Q'), nullptr);
    // A capital made from a small letter keeps its measures, and so do the Latin-1 partners below:
    // the advances 7, 11 and 6 come through unchanged.
    EXPECT_EQ(font->glyph('Q')->advance, 7);
    EXPECT_EQ(font->glyph('C')->advance, 9); // both present: untouched
    EXPECT_EQ(font->glyph('c')->advance, 4);
    ASSERT_NE(font->glyph(233), nullptr);
    EXPECT_EQ(font->glyph(233)->advance, 11);
    ASSERT_NE(font->glyph(247), nullptr); // the multiplication sign pairs with division
    EXPECT_EQ(font->glyph(247)->advance, 6);
    EXPECT_EQ(font->glyph('b'), nullptr);

    font->draw(&r, 0xFFFFFFFF, u"a", 0, 0);
    auto q = quads();
    ASSERT_EQ(q.size(), 1u);
    // The quad takes the reduced measures, from y offset 5 to 5 + 12 = 17, while the source
    // rectangle still spans the capital's full 12 by 16 texels.
    EXPECT_FLOAT_EQ(q[0].y0, 5.0f);
    EXPECT_FLOAT_EQ(q[0].y1, 17.0f);
    auto c = r.callsOf("drawSpriteCoordsColour");
    EXPECT_FLOAT_EQ(c[0].args[6], 22.0f); // u1 = sourceX + sourceWidth
    EXPECT_FLOAT_EQ(c[0].args[7], 36.0f);
}

TEST_F(FontTest, FillInsOnlyInBlockZero)
{
    // 0x0161 is 32 above 0x0141, the same distance as between the partners in block 0, so a rule
    // applied to every block would have filled it in.
    auto font = FontBuilder(10).glyph(0x0141, 8).build();
    EXPECT_EQ(font->glyph(0x0161), nullptr);
}

// ------------------------------------------------------------- measuring

TEST_F(FontTest, Measuring)
{
    // B advances 9 but is 8 wide, and the space advances 5 with width 0, so the result shows which
    // of the two was used. "AB" is 10 + 8 = 18.
    auto font = FontBuilder(20).glyph('A', 10).glyph('B', 9, 8).glyph(' ', 5, 0).glyph('W', 10).build();
    EXPECT_FLOAT_EQ(font->width(u"AB"), 18.0f);
    EXPECT_FLOAT_EQ(font->widthScaled(u"AB", 2.0f), 36.0f);
    EXPECT_FLOAT_EQ(font->width(u"A?B"), 18.0f); // no glyph: nothing
    EXPECT_FLOAT_EQ(font->width(u""), 0.0f);
    EXPECT_FLOAT_EQ(font->width(u"A "), 10.0f); // the last glyph's width replaces its advance
    EXPECT_FLOAT_EQ(font->widthOfFirst(u"AB", 1), 10.0f);
    EXPECT_FLOAT_EQ(font->widthOfFirst(u"AB", 2), 18.0f);
    EXPECT_FLOAT_EQ(font->widthOfFirst(u"AB", 9), 18.0f);
    EXPECT_FLOAT_EQ(font->widthOfFirst(u"A ", 2), 15.0f); // a zero width keeps the advance
    EXPECT_FLOAT_EQ(font->widthOfFirst(u"AB", 0), 0.0f);

    struct Case {
        const char16_t* text;
        float limit, scale;
        int expected;
    } cases[] = {
        {u"WWWW", 25, 1, 2},
        {u"WWWW", 40, 1, 4},
        {u"WWWW", 25, 2, 1},
        {u"WWWW", 9, 1, 0},
        {u"W?W", 15, 1, 2},
        {u"", 100, 1, 0},
        // The unscaled advance is tested against the scaled running width.
        {u"WWWW", 30, 2, 2},
    };
    // With limit 30 and scale 2, the first W tests 0 + 10 and the running width becomes 20. The
    // second tests 20 + 10 = 30, which still fits, and it becomes 40. The third tests 50 and
    // fails, so the answer is 2. A unit without a glyph adds no width but is counted, as in "W?W".
    for (const Case& c : cases)
        EXPECT_EQ(font->charsFitting(c.text, c.limit, c.scale), c.expected)
            << "limit " << c.limit << " scale " << c.scale;
}

// ---------------------------------------------------------------- layout

struct LayoutCase {
    // Printed when a check fails, because every row runs through the same assertions.
    const char* name;
    std::u16string text;
    float scale, wrap;
    // Each entry is width, first unit, end unit (exclusive) and x offset. The space, soft break or
    // line feed that ends a line belongs to neither side, so a line ending at 3 is followed by one
    // starting at 4.
    std::vector<TextLine> lines;
};

TEST_F(FontTest, LayoutTable)
{
    // The alias keeps the address of this font, so it is declared before the font that refers to
    // it and is destroyed after it.
    UIfont wide;
    {
        auto bytes = FontBuilder(20).glyph('b', 20).record();
        QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        wide.read(in);
    }
    FontBuilder::GlyphRecipe k;
    k.unit = 'k';
    k.advance = 10;
    k.width = 10;
    k.xOffset = -2;
    auto font = FontBuilder(20).glyph('a', 10).glyph('b', 10).glyph('c', 10, 8).glyph(' ', 5, 0).glyph(k).build();
    font->setAlias(1, &wide, 0);

    const std::u16string soft = u"aaa\uFEFFbbb";
    const std::u16string alias = u"aa\uFF20\u0001bb";
    LayoutCase cases[] = {
        {"two words wrap at the space", u"aaa bbb", 1, 50, {{30, 0, 3, 0}, {30, 4, 7, 0}}},
        {"everything fits", u"aaa bbb", 1, 100, {{65, 0, 7, 0}}},
        {"scale applies to the advances", u"aaa bbb", 2, 100, {{60, 0, 3, 0}, {60, 4, 7, 0}}},
        {"an over-long word stays whole", u"aaaaaaa bb", 1, 50, {{70, 0, 7, 0}, {20, 8, 10, 0}}},
        {"line feeds give one line more", u"\n\n\n", 1, 50, {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 2, 2, 0}, {0, 3, 3, 0}}},
        {"line feeds without wrapping", u"a\n\nc", 1, 0, {{10, 0, 1, 0}, {0, 2, 2, 0}, {8, 3, 4, 0}}},
        {"soft break", soft, 1, 50, {{30, 0, 3, 0}, {30, 4, 7, 0}}},
        {"last glyph width corrects", u"ac", 1, 0, {{18, 0, 2, 0}}},
        {"width before the break takes its last glyph", u"aac bbb", 1, 40, {{28, 0, 3, 0}, {30, 4, 7, 0}}},
        {"first glyph offset", u"ka", 1, 0, {{20, 0, 2, -2}}},
        {"empty text", u"", 1, 50, {{0, 0, 0, 0}}},
        // Wrapping follows the font switch; the unwrapped width reads markup as characters.
        {"alias switch with wrapping", alias, 1, 500, {{60, 0, 6, 0}}},
        {"alias switch without wrapping", alias, 1, 0, {{40, 0, 6, 0}}},
        {"leading space is no break", u" aaaaaa", 1, 30, {{65, 0, 7, 0}}},
    };
    for (const LayoutCase& c : cases) {
        // The lines go into storage shared by all fonts and are replaced by the next layout, so
        // they have to be read before anything else is laid out.
        font->layoutLines(c.text.c_str(), c.scale, c.wrap);
        ASSERT_EQ(UIfont::lineCount(), static_cast<int>(c.lines.size())) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const TextLine& got = UIfont::lines()[i];
            EXPECT_FLOAT_EQ(got.width, c.lines[i].width) << c.name << " line " << i;
            EXPECT_EQ(got.first, c.lines[i].first) << c.name << " line " << i;
            EXPECT_EQ(got.end, c.lines[i].end) << c.name << " line " << i;
            EXPECT_EQ(got.xOffset, c.lines[i].xOffset) << c.name << " line " << i;
        }
        // Holds for the alias rows too: layout follows the switch while measuring but hands the
        // font back unswitched.
        EXPECT_EQ(font->currentFont(), font.get()) << c.name;
    }
}

TEST_F(FontTest, WrapAfterAFontSwitchRestartsInTheFontOfTheBreak)
{
    UIfont wide;
    auto bytes = FontBuilder(20).glyph('b', 20).glyph(' ', 5, 0).record();
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    wide.read(in);
    auto font = FontBuilder(20).glyph('a', 10).glyph('b', 10).glyph(' ', 5, 0).build();
    font->setAlias(1, &wide, 0);
    // "aa b" then a switch to the wide font in the middle of the next word.
    std::u16string text = u"aa b\uFF20\u0001bb";
    // The running width is 20 for "aa", 25 with the space, 35 with the first b and 55 with the
    // wide one, past 40. The line breaks back at unit 2, before the switch, so the font has to go
    // back as well as the position.
    font->layoutLines(text.c_str(), 1, 40);
    ASSERT_EQ(UIfont::lineCount(), 2);
    EXPECT_EQ(UIfont::lines()[0].end, 2);
    // The second line is measured from 'b' in the font in force at the break.
    EXPECT_FLOAT_EQ(UIfont::lines()[1].width, 50.0f); // 10 + 20 + 20, not 60
}

TEST_F(FontTest, LayoutStopsAt256Lines)
{
    auto font = FontBuilder(10).glyph('a', 10).build(page);
    std::u16string text;
    // 300 line feeds would make 301 lines, well over the limit. The surplus is dropped and not
    // written past the shared line storage.
    for (int i = 0; i < 300; ++i)
        text += u"a\n";
    font->layoutLines(text.c_str(), 1, 0);
    EXPECT_EQ(UIfont::lineCount(), UIfont::kMaxLines);
    font->drawBox(&r, 0xFFFFFFFF, text.c_str(), 0, 0, 0, 100, 100, 1);
    // One quad for each line kept. The box is only 100 high, room for ten lines, so drawing is not
    // clipped to its height.
    EXPECT_EQ(quads().size(), 256u);
}

// ----------------------------------------------------------------- boxes

TEST_F(FontTest, BoxAlignmentTable)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    struct Case {
        // Bits 1 and 2 centre and right-align, 4 and 8 do the same vertically. Both bits of a pair
        // together count as neither, so 0x3 stays left and 0xC stays at the top.
        unsigned flags;
        float scale;
        float x, y; // top-left of the first glyph
    } cases[] = {
        // At scale 1 the origin (10.6, 20.4) is truncated first.
        {0x0, 1, 10, 20},
        {0x1, 1, 50, 20},
        {0x2, 1, 90, 20},
        {0x4, 1, 10, 40},
        {0x5, 1, 50, 40},
        {0x6, 1, 90, 40},
        {0x8, 1, 10, 60},
        {0x9, 1, 50, 60},
        {0xA, 1, 90, 60},
        {0x3, 1, 10, 20},
        {0xC, 1, 10, 20},
        // At other scales only the line start is truncated.
        {0x0, 1.5f, 10, 20.4f},
        {0x1, 1.5f, 45, 20.4f},
        {0x2, 1.5f, 80, 20.4f},
        {0x4, 1.5f, 10, 35.4f},
        {0x5, 1.5f, 45, 35.4f},
        {0x6, 1.5f, 80, 35.4f},
        {0x8, 1.5f, 10, 50.4f},
        {0x9, 1.5f, 45, 50.4f},
        {0xA, 1.5f, 80, 50.4f},
    };
    for (const Case& c : cases) {
        r.clearCalls();
        // The text is 20 by 20 at scale 1, so centring adds (100 - 20) / 2 = 40 to x and (60 - 20)
        // / 2 = 20 to y. At 1.5 it is 30 by 30: x is 10.6 + 35 = 45.6, cut to 45, and y is 20.4 +
        // 15 = 35.4, kept whole.
        font->drawBox(&r, 0xFF112233, u"aa", c.flags, 10.6f, 20.4f, 100, 60, c.scale);
        auto q = quads();
        ASSERT_EQ(q.size(), 2u);
        EXPECT_NEAR(q[0].x0, c.x, 1e-4) << "flags " << c.flags << " scale " << c.scale;
        EXPECT_NEAR(q[0].y0, c.y, 1e-4) << "flags " << c.flags << " scale " << c.scale;
        EXPECT_NEAR(q[1].x0, c.x + 10 * c.scale, 1e-4);
        EXPECT_NEAR(q[0].y1 - q[0].y0, 20 * c.scale, 1e-4);
        EXPECT_EQ(q[0].colour, 0xFF112233u);
    }
}

TEST_F(FontTest, WavyBoxScalesAlignmentAgainAndAlternates)
{
    auto font = FontBuilder(20).glyph('a', 10).glyph(blank(5)).build(page);
    struct Case {
        unsigned flags;
        float scale;
        float x, y;
    } cases[] = {
        {0x0, 1, 10, 20},          {0x1, 1, 50, 20},           {0x6, 1, 90, 40},          {0x0, 1.5f, 10.6f, 20.4f},
        {0x1, 1.5f, 63.1f, 20.4f}, {0x2, 1.5f, 115.6f, 20.4f}, {0x4, 1.5f, 10.6f, 50.4f}, {0x8, 1.5f, 10.6f, 80.4f},
    };
    for (const Case& c : cases) {
        r.clearCalls();
        // At scale 1.5 the centring gap is (100 - 30) / 2 = 35, scaled again to 52.5, hence 63.1.
        // The vertical gap starts from the unscaled line height: (60 - 20) / 2 = 20, scaled to 30,
        // hence 50.4. The wave height of 3 is not scaled.
        font->drawBoxWavy(&r, u"aa", 0xFFFFFFFF, c.flags, 10.6f, 20.4f, 100, 60, c.scale, 3);
        auto q = quads();
        ASSERT_EQ(q.size(), 2u);
        EXPECT_NEAR(q[0].x0, c.x, 1e-3) << "flags " << c.flags << " scale " << c.scale;
        EXPECT_NEAR(q[0].y0, c.y + 3, 1e-3) << "flags " << c.flags << " scale " << c.scale;
        EXPECT_NEAR(q[1].y0, c.y - 3, 1e-3);
    }
    // Spaces keep the wave's sign; missing glyphs turn it; it carries across lines.
    r.clearCalls();
    // The first a goes down and the second up. The missing glyph takes a turn unseen, so the third
    // goes up again, and the a on the next line goes down from y 20.
    font->drawBoxWavy(&r, u"a a?a\na", 0xFFFFFFFF, 0, 0, 0, 200, 100, 1, 2);
    auto q = quads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].y0, 2);
    EXPECT_FLOAT_EQ(q[1].y0, -2);
    EXPECT_FLOAT_EQ(q[2].y0, -2);
    EXPECT_FLOAT_EQ(q[3].y0, 20 + 2);
}

TEST_F(FontTest, BoxLinesAndFirstGlyphOffset)
{
    FontBuilder::GlyphRecipe k;
    k.unit = 'k';
    k.advance = 10;
    k.width = 10;
    k.height = 20;
    k.xOffset = -3;
    auto font = FontBuilder(20).glyph('a', 10).glyph(blank(5)).glyph(k).build(page);
    font->drawBox(&r, 0xFFFFFFFF, u"ka aa", UITEXT_WRAP, 0, 0, 30, 100, 1);
    auto q = quads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].x0, 0); // the first picture starts at the box edge
    // The pen starts at 3 to cancel the offset of -3, and that shift stays for the rest of the
    // line: 3 + 10 = 13. The second line has no offset to cancel and starts at 0.
    EXPECT_FLOAT_EQ(q[1].x0, 13);
    EXPECT_FLOAT_EQ(q[2].x0, 0);
    EXPECT_FLOAT_EQ(q[2].y0, 20);
    EXPECT_FLOAT_EQ(q[3].x0, 10);
}

TEST_F(FontTest, FitScale)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    // Three lines are 60 high. Each step divides the scale by 1.1: 54.5 is still over 50, 49.6
    // fits, so two steps are taken.
    EXPECT_NEAR(font->fitScale(u"a\na\na", 1, UIrect{0, 0, 100, 50}), 1 / 1.1f / 1.1f, 1e-5);
    EXPECT_FLOAT_EQ(font->fitScale(u"a\na", 1, UIrect{0, 0, 100, 50}), 1.0f);
    // No scale could fit a box of height 0, so the given scale comes back unchanged.
    EXPECT_FLOAT_EQ(font->fitScale(u"a", 2, UIrect{0, 0, 100, 0}), 2.0f);
}

// ---------------------------------------------------------------- markup

TEST_F(FontTest, MarkupColourTakesTheGlobalAlpha)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    // The unit after 0xFF10 is a colour with four bits each for alpha, red, green and blue, and
    // each digit is doubled: 0xF00F becomes 0xFF0000FF and 0x8421 becomes 0x88442211.
    std::u16string text = u"a\uFF10\uF00Fa\uFF10\u8421a";
    struct Case {
        int alpha;
        Colour second, third;
    } cases[] = {{256, 0xFF0000FF, 0x88442211}, {128, 0x7F0000FF, 0x44442211}, {0, 0x000000FF, 0x00442211}};
    for (const Case& c : cases) {
        uiGlobalAlpha = c.alpha;
        r.clearCalls();
        font->draw(&r, 0xFFABCDEF, text.c_str(), 0, 0);
        auto q = quads();
        // At alpha 128 the markup alpha 0xFF becomes 255 x 128 / 256 = 127, or 0x7F, and 0x88
        // becomes 0x44. At alpha 0 the glyphs are still drawn, only fully transparent.
        ASSERT_EQ(q.size(), 3u);
        EXPECT_EQ(q[0].colour, 0xFFABCDEFu); // the caller's colour is not scaled again
        EXPECT_EQ(q[1].colour, c.second) << c.alpha;
        EXPECT_EQ(q[2].colour, c.third) << c.alpha;
        EXPECT_FLOAT_EQ(q[2].x0, 20);
    }
}

TEST_F(FontTest, BoldAndItalic)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    // 0xFF0C starts bold and 0xFF08 ends it, 0xFF03 starts italic and 0xFF02 ends it. Four letters
    // give five quads because the bold one is drawn twice.
    std::u16string text = u"\uFF0Ca\uFF08a\uFF03a\uFF02a";
    font->drawScaled(&r, 0xFFFFFFFF, text.c_str(), 0, 0, 2);
    auto q = quads();
    ASSERT_EQ(q.size(), 5u);
    EXPECT_FLOAT_EQ(q[0].x0, 0);
    EXPECT_FLOAT_EQ(q[1].x0, -1); // bold: once more a pixel to the left
    // The bold shift stays one pixel at scale 2 and adds nothing to the advance, so the next
    // letter starts at 20. The italic slant does grow with the scale: 42 against 40.
    EXPECT_FLOAT_EQ(q[2].x0, 20);
    EXPECT_EQ(q[3].op, "drawSpritePointsSubColour");
    auto it = r.callsOf("drawSpritePointsSubColour");
    ASSERT_EQ(it.size(), 1u);
    // Italic: the top edge sits s pixels right of the bottom edge.
    EXPECT_FLOAT_EQ(it[0].args[0], 42); // p0.x
    EXPECT_FLOAT_EQ(it[0].args[4], 40); // p2.x
    EXPECT_FLOAT_EQ(it[0].args[2], 62); // p1.x
    EXPECT_FLOAT_EQ(it[0].args[6], 60); // p3.x
    EXPECT_EQ(q[4].op, "drawSpriteCoordsColour");
    EXPECT_FLOAT_EQ(q[4].x0, 60);
}

TEST_F(FontTest, MarkupAtTheEndNeverTakesTheTerminator)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    // Each code stands last, with the terminator where its argument would be. Taking that for an
    // argument would carry the scan past the end of the text.
    for (char16_t code : {char16_t(0xFF10), char16_t(0xFF20), char16_t(0xFF30)}) {
        // Exactly sized on the heap, so a read past the terminator is caught.
        auto text = std::make_unique<char16_t[]>(3);
        text[0] = 'a';
        text[1] = code;
        text[2] = 0;
        r.clearCalls();
        font->draw(&r, 0xFFFFFFFF, text.get(), 0, 0);
        font->drawBoxMarkup(&r, text.get(), -1, 0xFFFFFFFF, UITEXT_WRAP, 0, 0, 100, 100, 1);
        font->drawBoxMarkup(&r, text.get(), -1, 0xFFFFFFFF, 0, 0, 0, 100, 100, 1);
        font->layoutLines(text.get(), 1, 100);
        // One letter from each of the three drawing calls. The unfinished code itself leaves no
        // quad.
        EXPECT_EQ(quads().size(), 3u) << std::hex << static_cast<int>(code);
        EXPECT_EQ(UIfont::lineCount(), 1);
    }
}

TEST_F(FontTest, AliasSwitchMovesTheBaselineAndStaysSwitched)
{
    UIfont other;
    auto bytes = FontBuilder(30).glyph('b', 20).record();
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    other.read(in);
    // This font is read straight from a record and not built with a page, so it needs its page set
    // before its glyphs can be drawn.
    other.setPage(0, page);
    auto font = FontBuilder(20).glyph('a', 10).glyph('b', 10).build(page);
    font->setAlias(1, &other, -8);
    std::u16string text = u"a\uFF20\u0001bb\uFF20\u000Cb";
    font->drawScaled(&r, 0xFFFFFFFF, text.c_str(), 0, 100, 2);
    auto q = quads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].y0, 100);
    EXPECT_FLOAT_EQ(q[1].y0, 84);           // alias offset times the scale
    EXPECT_FLOAT_EQ(q[1].x1 - q[1].x0, 40); // the other font's glyph
    // Advances follow the font in force: 20 for the scaled a, then 40 for each wide b, giving
    // starts at 20, 60 and 100. The unknown index 12 is still consumed as an argument and takes no
    // width.
    EXPECT_FLOAT_EQ(q[2].x0, 60);
    EXPECT_FLOAT_EQ(q[3].y0, 84); // index 12 is no alias: nothing changes
    EXPECT_FLOAT_EQ(q[3].x0, 100);

    r.clearCalls();
    std::u16string switched = u"a\uFF20\u0001b";
    font->draw(&r, 0xFFFFFFFF, switched.c_str(), 0, 0);
    EXPECT_EQ(font->currentFont(), &other); // left switched until the next call
    font->drawBox(&r, 0xFFFFFFFF, u"a", 0, 0, 0, 100, 100, 1);
    EXPECT_EQ(font->currentFont(), font.get());
    // A line feed takes the line height of the font in force.
    r.clearCalls();
    std::u16string lf = u"\uFF20\u0001b\nb";
    font->draw(&r, 0xFFFFFFFF, lf.c_str(), 0, 0);
    q = quads();
    ASSERT_EQ(q.size(), 2u);
    // The switch lifts the baseline to -8, and the line feed adds the other font's 30, giving 22.
    // This font's own 20 would have given 12.
    EXPECT_FLOAT_EQ(q[1].y0, -8 + 30);
}

TEST_F(FontTest, MarkupBoxCountsOnlyCharacters)
{
    auto font = FontBuilder(20).glyph('a', 10).glyph('b', 10).glyph('c', 10).glyph('d', 10).build(page);
    std::u16string text = u"ab\uFF10\uF00Fcd";
    struct Case {
        int maxUnits;
        size_t drawn;
    } cases[] = {{3, 3}, {-1, 4}, {0, 0}, {1, 1}, {99, 4}};
    // The limit of 3 gives a, b and a coloured c: the colour code and its argument pass without
    // being counted. A negative limit means no limit, and 0 draws nothing.
    for (const Case& c : cases) {
        r.clearCalls();
        font->drawBoxMarkup(&r, text.c_str(), c.maxUnits, 0xFFFFFFFF, 0, 0, 0, 100, 50, 1);
        auto q = quads();
        ASSERT_EQ(q.size(), c.drawn) << c.maxUnits;
        if (c.drawn >= 3) {
            EXPECT_EQ(q[2].colour, 0xFF0000FFu);
        }
    }
    // Markup state carries from line to line.
    r.clearCalls();
    std::u16string lines = u"\uFF0Ca\nb";
    font->drawBoxMarkup(&r, lines.c_str(), -1, 0xFFFFFFFF, 0, 0, 0, 100, 50, 1);
    // Bold is switched on in the first line and still holds in the second, so both letters are
    // drawn twice.
    EXPECT_EQ(quads().size(), 4u);
}

TEST_F(FontTest, DrawLimitsUnitsIncludingMarkup)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    std::u16string text = u"a\uFF10\uF00Faa";
    struct Case {
        int maxUnits;
        size_t drawn;
        Colour last;
    } cases[] = {{1, 1, 0xFFFFFFFF}, {2, 1, 0xFFFFFFFF}, {3, 1, 0xFFFFFFFF}, {4, 2, 0xFF0000FF}, {-1, 3, 0xFF0000FF}};
    // Unlike the markup box, draw() counts every unit. A limit of 2 cuts between the colour code
    // and its argument, 3 takes in both without reaching another letter, and 4 draws the first
    // blue one.
    for (const Case& c : cases) {
        r.clearCalls();
        font->draw(&r, 0xFFFFFFFF, text.c_str(), 0, 0, c.maxUnits);
        auto q = quads();
        ASSERT_EQ(q.size(), c.drawn) << c.maxUnits;
        EXPECT_EQ(q.back().colour, c.last) << c.maxUnits;
    }
}

// ------------------------------------------------------ plain, wavy, axes

TEST_F(FontTest, PlainDrawsWhiteFromATruncatedStart)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    std::u16string text = u"a\uFF0Ca\na";
    font->drawPlain(&r, text.c_str(), 5.7f, 3.2f);
    auto q = quads();
    ASSERT_EQ(q.size(), 3u); // markup is not recognised: 0xFF0C has no glyph
    for (const Quad& g : q)
        EXPECT_EQ(g.op, "drawSpriteCoords");
    EXPECT_FLOAT_EQ(q[0].x0, 5);
    EXPECT_FLOAT_EQ(q[0].y0, 3);
    // The unrecognised unit takes no width either, so the second a follows directly at 5 + 10.
    EXPECT_FLOAT_EQ(q[1].x0, 15);
    EXPECT_FLOAT_EQ(q[2].x0, 5);
    EXPECT_FLOAT_EQ(q[2].y0, 23);
}

TEST_F(FontTest, WavyAlternatesPastSpaces)
{
    auto font = FontBuilder(20).glyph('a', 10).glyph(blank(5)).build(page);
    font->drawWavy(&r, 0xFFFFFFFF, u"aa a", 0.5f, 10.5f, 4, 1);
    auto q = quads();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[0].y0, 14);
    EXPECT_FLOAT_EQ(q[1].y0, 6);
    EXPECT_FLOAT_EQ(q[2].y0, 14); // the space did not turn the wave
    // The start (0.5, 10.5) is cut to (0, 10). Two letters and the space then add 10 + 10 + 5 =
    // 25.
    EXPECT_FLOAT_EQ(q[2].x0, 25);
}

TEST_F(FontTest, AlongAxesMovesOneLineHeightPerLine)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    struct Case {
        Vec2 x, y;
        Vec2 starts[3]; // first glyph corner of each line
    } cases[] = {
        {{1, 0}, {0, 1}, {{100, 50}, {100, 90}, {100, 130}}},
        {{0, 1}, {-1, 0}, {{100, 50}, {60, 50}, {20, 50}}},
    };
    for (const Case& c : cases) {
        r.clearCalls();
        font->drawAlongAxes(&r, u"aa\na\na", 0xFF00FF00, Vec2(100, 50), c.x, c.y, 2);
        auto calls = r.callsOf("drawSpritePointsSubColour");
        ASSERT_EQ(calls.size(), 4u);
        // The lines hold 2, 1 and 1 glyphs, so their first calls are numbers 0, 2 and 3.
        const int firstOfLine[3] = {0, 2, 3};
        for (int line = 0; line < 3; ++line) {
            const RecordedCall& g = calls[firstOfLine[line]];
            // A line step is the line height times the scale, 20 x 2 = 40, taken along the y axis
            // given. With the axis (-1, 0) the lines move left, from 100 to 60 to 20.
            EXPECT_NEAR(g.args[0], c.starts[line].x, 1e-4) << "line " << line;
            EXPECT_NEAR(g.args[1], c.starts[line].y, 1e-4) << "line " << line;
        }
        // The second glyph of line 0 is one scaled advance along the x axis.
        EXPECT_NEAR(calls[1].args[0], 100 + 20 * c.x.x, 1e-4);
        EXPECT_NEAR(calls[1].args[1], 50 + 20 * c.x.y, 1e-4);
        // Corner order: top-left, top-right (along X), bottom-left (along Y).
        EXPECT_NEAR(calls[0].args[2], 100 + 20 * c.x.x, 1e-4);
        // Argument 5 is the y of p2, the lower left corner, one scaled glyph height of 40 along
        // the y axis.
        EXPECT_NEAR(calls[0].args[5], 50 + 40 * c.y.y, 1e-4);
        EXPECT_EQ(calls[0].colour, 0xFF00FF00u);
    }
}

TEST_F(FontTest, TransformedBoxWithPlainAxesMatchesTheBox)
{
    auto font = FontBuilder(20).glyph('a', 10).glyph('b', 8, 6).glyph(blank(6)).build(page);
    // The origin is whole and so are the alignment gaps: the lines are 42 and 20 wide in a box of
    // 60, which gives 9 and 20 when centred. Cutting off fractions in one form and not in the
    // other therefore cannot make them differ.
    for (unsigned flags : {0x0u, 0x5u, 0x4Au}) {
        r.clearCalls();
        font->drawBox(&r, 0xFFFFFFFF, u"ab ba\naa", flags, 30, 40, 60, 90, 1);
        auto box = quads();
        r.clearCalls();
        font->drawBoxTransformed(&r, u"ab ba\naa", 0xFFFFFFFF, flags, 30, 40, 60, 90, Vec2(1, 0), Vec2(0, 1), 1);
        auto turned = quads();
        // The two forms issue different draw calls, so only the corners are compared, not the
        // names of the calls.
        ASSERT_EQ(box.size(), turned.size()) << flags;
        for (size_t i = 0; i < box.size(); ++i) {
            EXPECT_NEAR(box[i].x0, turned[i].x0, 1e-4) << flags << " glyph " << i;
            EXPECT_NEAR(box[i].y0, turned[i].y0, 1e-4) << flags << " glyph " << i;
            EXPECT_NEAR(box[i].x1, turned[i].x1, 1e-4) << flags << " glyph " << i;
            EXPECT_NEAR(box[i].y1, turned[i].y1, 1e-4) << flags << " glyph " << i;
        }
    }
    // A quarter turn: the text runs down the screen from the origin.
    r.clearCalls();
    font->drawBoxTransformed(&r, u"aa", 0xFFFFFFFF, 0, 30, 40, 60, 90, Vec2(0, 1), Vec2(-1, 0), 1);
    auto calls = r.callsOf("drawSpritePointsSubColour");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FLOAT_EQ(calls[1].args[0], 30);
    // The advance of 10 now goes down the screen: x stays at 30 and y moves from 40 to 50.
    EXPECT_FLOAT_EQ(calls[1].args[1], 50);
}

TEST_F(FontTest, NothingWithoutRendererOrText)
{
    auto font = FontBuilder(20).glyph('a', 10).build(page);
    // Without a renderer there is nowhere to record, so this call only has to return. The empty
    // call list below speaks for the box with null text.
    font->draw(nullptr, 0xFFFFFFFF, u"a", 0, 0);
    font->drawBox(&r, 0xFFFFFFFF, nullptr, 0, 0, 0, 10, 10, 1);
    EXPECT_FLOAT_EQ(font->width(nullptr), 0);
    EXPECT_TRUE(r.calls.empty());
}

} // namespace
