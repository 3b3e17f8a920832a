/*
 * Loads bitmap fonts and uses them to measure, wrap and draw UTF-16 text. read fills glyph blocks
 * indexed by a unit's high byte, and setPage then supplies the sprites the glyphs are cut from.
 * Box drawing runs layoutLines first, which fills a line table shared by all fonts, then places
 * those lines by their alignment flags; another layout overwrites the table. Text with markup
 * carries a Pen and may switch the current font to an alias, so drawing calls set current back to
 * this font at their start.
 */
#include "render/QMFont.h"
#include "render/RenderState.h"

#include <climits>
#include <cmath>

#include "engine/QMBuffer.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

// Scales the alpha of colours set by markup, 256 meaning unchanged. Colours passed in by callers
// do not go through it here.
int uiGlobalAlpha = 256;

TextLine UIfont::lineTable[UIfont::kMaxLines];
int UIfont::lineTableCount = 0;

namespace {

const char16_t kEmptyText[1] = {0};

// Lets the measuring and layout code treat null text as an empty string.
inline const char16_t* orEmpty(const char16_t* text) { return text ? text : kEmptyText; }

inline bool isMarkup(char16_t u) { return u >= UIMARKUP_FIRST; }
inline bool isBreak(char16_t u) { return u == UITEXT_SPACE || u == UITEXT_SOFT_BREAK; }

inline float trunc(float v) { return std::trunc(v); }

std::int8_t clampS8(float v)
{
    int i = static_cast<int>(std::trunc(v));
    if (i < -128)
        i = -128;
    if (i > 127)
        i = 127;
    return static_cast<std::int8_t>(i);
}

std::uint8_t scaleU8(std::uint8_t v, float f) { return static_cast<std::uint8_t>(static_cast<int>(std::trunc(v * f))); }

// ARGB4444 markup colour: each nibble n becomes n x 17; the alpha then takes
// the UI's global alpha.
std::uint32_t markupColour(char16_t v)
{
    // For example 0x8F00 gives alpha 8 x 17 = 136 and red 255. With a global alpha of 128 the
    // alpha becomes 136 x 128 / 256 = 68, so the result is 0x44FF0000.
    std::uint32_t a = ((v >> 12) & 0xF) * 17u;
    std::uint32_t r = ((v >> 8) & 0xF) * 17u;
    std::uint32_t g = ((v >> 4) & 0xF) * 17u;
    std::uint32_t b = (v & 0xF) * 17u;
    int ga = uiGlobalAlpha;
    if (ga < 0)
        ga = 0;
    a = a * static_cast<std::uint32_t>(ga) / 256u;
    // A global alpha above 256 can push the product past one byte, which would spill out of the
    // top of the word.
    if (a > 255u)
        a = 255u;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace

// Drawing state of a text with markup: the pen, the colour and the switches.
struct UIfont::Pen {
    float x = 0.0f;
    float y = 0.0f; // includes the running alias offset
    std::uint32_t colour = 0xFFFFFFFFu;
    bool italic = false;
    bool bold = false;
    float aliasOffset = 0.0f;
    float yShift = 0.0f; // what alias switches added to y, carried between box lines
};

UIfont::UIfont() : current(this)
{
    // Aliases start out pointing at this font, so a switch to an alias that was not set changes
    // nothing.
    for (int i = 0; i < kAliasCount; ++i) {
        aliases[i] = this;
        aliasOffsets[i] = 0.0f;
    }
    pages.assign(1, nullptr);
}

UIfont::~UIfont() = default;

// Replaces the font's glyphs and line height with those of the record. The page sprites are reset
// to null, so setPage has to be called after this. Aliases are left as they were.
void UIfont::read(QMBuffer& in)
{
    // The record is little-endian whatever the stream's own byte order.
    auto u8 = [&in]() { return static_cast<int>(in.readU8()); };
    auto s8 = [&in]() { return static_cast<std::int8_t>(in.readU8()); };

    blocks.clear();
    // The two bytes are read in separate statements because the order of calls within one
    // expression is not fixed. Bytes 0x14, 0x00 give a line height of 20.
    int lo = u8();
    int hi = u8();
    lineHeight = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    int p = u8();
    // The record stores the highest page index, so a byte of 0 still means one page.
    pages.assign(static_cast<std::size_t>(p) + 1, nullptr);

    int blockCount = u8();
    // A count byte cannot hold 256, so 0 stands for a full set; the glyph count below follows the
    // same rule.
    if (blockCount == 0)
        blockCount = 256;
    for (int b = 0; b < blockCount; ++b) {
        int high = u8();
        int glyphCount = u8();
        if (glyphCount == 0)
            glyphCount = 256;
        // A block given twice replaces the first one, which is freed here.
        auto block = std::make_unique<Block>();
        for (int k = 0; k < glyphCount; ++k) {
            int low = u8();
            Glyph g;
            g.page = s8();
            g.advance = static_cast<std::uint8_t>(u8());
            g.xOffset = s8();
            g.yOffset = s8();
            g.sourceX = static_cast<std::uint8_t>(u8());
            g.sourceY = static_cast<std::uint8_t>(u8());
            g.width = static_cast<std::uint8_t>(u8());
            g.height = static_cast<std::uint8_t>(u8());
            // Source and drawn size start equal. They are kept apart so that fillIns can shrink
            // the drawn size and still sample the whole picture.
            g.sourceWidth = g.width;
            g.sourceHeight = g.height;
            block->put(low, g);
        }
        if (static_cast<std::size_t>(high) >= blocks.size())
            blocks.resize(static_cast<std::size_t>(high) + 1);
        blocks[static_cast<std::size_t>(high)] = std::move(block);
    }
    fillIns();
}

// Stores a glyph and marks it present. The glyph is taken by value because fillIns passes elements
// of this same vector, which the resize may move. The vector grows no further than the highest low
// byte used, so present must be tested before indexing it.
void UIfont::Block::put(int low, Glyph g)
{
    if (static_cast<std::size_t>(low) >= glyphs.size())
        glyphs.resize(static_cast<std::size_t>(low) + 1);
    glyphs[static_cast<std::size_t>(low)] = g;
    present.set(static_cast<std::size_t>(low));
}

void UIfont::fillIns()
{
    Block* b = blocks.empty() ? nullptr : blocks[0].get();
    if (!b)
        return;
    auto has = [b](int c) { return b->present.test(static_cast<std::size_t>(c)); };
    auto put = [b](int c, const Glyph& g) { b->put(c, g); };
    // Small capitals: the capital's picture at three quarters of its size,
    // lowered so that it keeps the capital's baseline.
    for (int c = 'a'; c <= 'z'; ++c) {
        int cap = c - 32;
        if (has(c) || !has(cap))
            continue;
        Glyph g = b->glyphs[cap];
        // With yOffset 2, height 16, width 10 and advance 11, the small capital gets yOffset 2 + 3
        // = 5, height 12, width 7 and advance 8. sourceWidth and sourceHeight keep the capital's
        // size, so drawing scales the picture down.
        g.yOffset = clampS8(g.yOffset + g.height * 0.25f * 0.75f);
        g.width = scaleU8(g.width, 0.75f);
        g.height = scaleU8(g.height, 0.75f);
        g.advance = scaleU8(g.advance, 0.75f);
        put(c, g);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        int lower = c + 32;
        if (!has(c) && has(lower))
            put(c, b->glyphs[lower]);
    }
    // Latin-1 letters pair 192 + k with 224 + k (215 and 247 included).
    for (int k = 0; k <= 28; ++k) {
        int upper = 192 + k, lower = 224 + k;
        if (!has(upper) && has(lower))
            put(upper, b->glyphs[lower]);
        else if (!has(lower) && has(upper))
            put(lower, b->glyphs[upper]);
    }
}

// Sets the font that markup value index switches to, with its vertical offset in unscaled pixels.
// A null font restores this font with no offset. The pointer is kept without ownership, so the
// other font must outlive its use here.
void UIfont::setAlias(int index, UIfont* font, float offset)
{
    if (index < 0 || index >= kAliasCount)
        return;
    aliases[index] = font ? font : this;
    aliasOffsets[index] = font ? offset : 0.0f;
}

// Indexes outside the pages named by the record are ignored. The sprite pointer is stored without
// taking ownership.
void UIfont::setPage(int index, QMSprite* sprite)
{
    if (index < 0 || index >= pageCount())
        return;
    pages[static_cast<std::size_t>(index)] = sprite;
}

QMSprite* UIfont::page(int index) const
{
    // Only the pages the record named exist; a glyph pointing anywhere else
    // has no picture.
    if (index < 0 || index >= pageCount())
        return nullptr;
    return pages[static_cast<std::size_t>(index)];
}

bool UIfont::hasBlock(int highByte) const
{
    return highByte >= 0 && static_cast<std::size_t>(highByte) < blocks.size() &&
           blocks[static_cast<std::size_t>(highByte)] != nullptr;
}

// Finds a unit's glyph from its high byte (block) and low byte (slot), or gives null. 0x0141, for
// example, is slot 0x41 of block 1. The pointer goes into the block's vector, so it holds until
// the font is read again.
const UIfont::Glyph* UIfont::glyph(char16_t unit) const
{
    const std::size_t high = unit >> 8;
    const Block* b = high < blocks.size() ? blocks[high].get() : nullptr;
    if (!b)
        return nullptr;
    unsigned low = unit & 0xFFu;
    return b->present.test(low) ? &b->glyphs[low] : nullptr;
}

// ---------------------------------------------------------------- drawing

void UIfont::placeGlyph(QMGraphics* g, const UIfont* font, const Glyph& gl, std::uint32_t colour, float px, float py,
                        float s, bool italic, bool bold) const
{
    QMSprite* sprite = font->page(gl.page);
    if (!sprite)
        return;
    // A source rectangle running past its page's edge is drawn as it stands:
    // both renderers sample textures wrapped, so it shows texels from the
    // opposite edge and never reads outside the picture.
    float x0 = px + s * gl.xOffset;
    float y0 = py + s * gl.yOffset;
    float x1 = px + s * (gl.xOffset + gl.width);
    float y1 = py + s * (gl.yOffset + gl.height);
    UIrect src{static_cast<float>(gl.sourceX), static_cast<float>(gl.sourceY), static_cast<float>(gl.sourceWidth),
               static_cast<float>(gl.sourceHeight)};
    // Bold is a second drawing, not a wider glyph: the advance does not change, and the shift
    // stays one pixel at any scale.
    int passes = bold ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // The bold pass repeats the glyph one pixel to the left.
        float shift = pass ? -1.0f : 0.0f;
        if (italic) {
            // Italic moves the top edge right by s and leaves the bottom edge in place. The
            // corners are passed as top left, top right, bottom left, bottom right.
            Vec2 p0(x0 + shift + s, y0), p1(x1 + shift + s, y0);
            Vec2 p2(x0 + shift, y1), p3(x1 + shift, y1);
            g->drawSpritePointsSubColour(sprite, colour, p0, p1, p2, p3, src);
        } else {
            g->drawSpriteCoordsColour(sprite, colour, x0 + shift, y0, x1 + shift, y1, src.x, src.y, src.x + src.w,
                                      src.y + src.h);
        }
    }
}

// Applies the markup unit at i to the pen and returns the index of the last unit it used, so that
// the caller's own ++i steps past it. In the low byte, 0x02 sets italic from 0x01 and 0x08 sets
// bold from 0x04: 0x03 turns italic on, 0x02 turns it off, and 0x0C turns bold on. Bits 0x10 and
// 0x20 take the next unit as a colour or an alias index.
int UIfont::applyMarkup(const char16_t* text, int i, int limit, Pen& pen, float s)
{
    char16_t code = text[i];
    unsigned b = code & 0xFFu;
    if (b & 0x02)
        pen.italic = (b & 0x01) != 0;
    if (b & 0x08)
        pen.bold = (b & 0x04) != 0;
    if (!(b & 0x30))
        return i;
    // The value unit must lie inside what may be drawn, and a terminator is
    // never taken as a value: the text ends there.
    if (i + 1 >= limit || text[i + 1] == 0)
        return i;
    char16_t v = text[i + 1];
    if (b & 0x10)
        pen.colour = markupColour(v);
    // The index is looked up in this font's table even while an alias is current, so markup can
    // switch back. An index out of range is skipped over but has no effect.
    if ((b & 0x20) && v < kAliasCount) {
        UIfont* next = aliases[v];
        if (next != current) {
            // Only the difference between the offsets is added. At scale 2, going from offset 0 to
            // 3 lowers the pen by 6, and returning to offset 0 raises it by 6 again.
            float d = (aliasOffsets[v] - pen.aliasOffset) * s;
            pen.y += d;
            pen.yShift += d;
            pen.aliasOffset = aliasOffsets[v];
            current = next;
        }
    }
    return i + 1;
}

// Draws at scale 1 without a colour and without interpreting markup. The start is cut to whole
// pixels, and units without a glyph take no space.
void UIfont::drawPlain(QMGraphics* g, const char16_t* text, float x, float y)
{
    current = this;
    if (!g || !text)
        return;
    x = trunc(x);
    y = trunc(y);
    float startX = x;
    for (const char16_t* p = text; *p; ++p) {
        if (*p == UITEXT_LINE_FEED) {
            x = startX;
            y += static_cast<float>(lineHeight);
            continue;
        }
        const Glyph* gl = glyph(*p);
        if (!gl)
            continue;
        if (QMSprite* sprite = page(gl->page)) {
            g->drawSpriteCoords(sprite, x + gl->xOffset, y + gl->yOffset, x + gl->xOffset + gl->width,
                                y + gl->yOffset + gl->height, gl->sourceX, gl->sourceY, gl->sourceX + gl->sourceWidth,
                                gl->sourceY + gl->sourceHeight);
        }
        x += gl->advance;
    }
}

void UIfont::draw(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, int maxUnits)
{
    drawMarkupText(g, colour, text, trunc(x), trunc(y), 1.0f, maxUnits);
}

// The start is cut to whole pixels only at scale 1, where glyphs map one to one to the screen; at
// other scales the fraction is kept.
void UIfont::drawScaled(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, float scale,
                        int maxUnits)
{
    if (scale == 1.0f) {
        x = trunc(x);
        y = trunc(y);
    }
    drawMarkupText(g, colour, text, x, y, scale, maxUnits);
}

// Shared by draw and drawScaled, with the position already rounded by them. maxUnits counts every
// unit read, markup codes, their values and line feeds included, and a negative value means no
// limit.
void UIfont::drawMarkupText(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, float s,
                            int maxUnits)
{
    current = this;
    if (!g || !text)
        return;
    Pen pen;
    pen.x = x;
    pen.y = y;
    pen.colour = colour;
    int limit = maxUnits < 0 ? INT_MAX : maxUnits;
    for (int i = 0; i < limit && text[i] != 0; ++i) {
        char16_t u = text[i];
        if (isMarkup(u)) {
            i = applyMarkup(text, i, limit, pen, s);
            continue;
        }
        if (u == UITEXT_LINE_FEED) {
            pen.x = x;
            // The step uses the line height of the font current at that moment, which may be an
            // alias. The box functions step by this font's own height instead.
            pen.y += s * static_cast<float>(current->lineHeight);
            continue;
        }
        const Glyph* gl = current->glyph(u);
        if (!gl)
            continue;
        placeGlyph(g, current, *gl, pen.colour, pen.x, pen.y, s, pen.italic, pen.bold);
        pen.x += s * gl->advance;
    }
}

// Draws one line with its glyphs alternately amplitude below and above y, starting below when
// amplitude is positive. Markup and line feeds are not interpreted.
void UIfont::drawWavy(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, float amplitude,
                      float scale)
{
    current = this;
    if (!g || !text)
        return;
    if (scale == 1.0f) {
        x = trunc(x);
        y = trunc(y);
    }
    int k = 0;
    for (const char16_t* p = text; *p; ++p) {
        const Glyph* gl = glyph(*p);
        if (!gl)
            continue;
        float dy = (k % 2 == 0) ? amplitude : -amplitude;
        placeGlyph(g, this, *gl, colour, x, y + dy, scale, false, false);
        x += scale * gl->advance;
        // Spaces and soft breaks do not count, so the alternation carries on from one word to the
        // next as if they were not there.
        if (!isBreak(*p))
            ++k;
    }
}

// -------------------------------------------------------------- measuring

float UIfont::width(const char16_t* text) const { return widthScaled(text, 1.0f); }

// Adds up the advances, but counts the last glyph by its picture width, since nothing follows it.
// Three glyphs with advance 10 and width 8 measure 10 + 10 + 8 = 28 at scale 1. Units without a
// glyph add nothing.
float UIfont::widthScaled(const char16_t* text, float scale) const
{
    text = orEmpty(text);
    float sum = 0.0f;
    const Glyph* last = nullptr;
    for (const char16_t* p = text; *p; ++p) {
        if (const Glyph* gl = glyph(*p)) {
            sum += scale * gl->advance;
            last = gl;
        }
    }
    if (last)
        sum += scale * (static_cast<float>(last->width) - last->advance);
    return sum;
}

float UIfont::widthOfFirst(const char16_t* text, int n) const
{
    text = orEmpty(text);
    float sum = 0.0f;
    const Glyph* last = nullptr;
    for (int i = 0; i < n && text[i]; ++i) {
        if (const Glyph* gl = glyph(text[i])) {
            sum += gl->advance;
            last = gl;
        }
    }
    // A last glyph without a picture width, such as a blank, keeps its full advance here: advances
    // 10 and 5 with a last width of 0 give 15, where widthScaled gives 10.
    if (last && last->width != 0)
        sum += static_cast<float>(last->width) - last->advance;
    return sum;
}

// Counts the leading units that fit within limit. Units without a glyph take no room but are
// counted. With advances of 10 and a limit of 30, scale 1 gives 3 units.
int UIfont::charsFitting(const char16_t* text, float limit, float scale) const
{
    text = orEmpty(text);
    int count = 0;
    int w = 0;
    for (const char16_t* p = text; *p; ++p) {
        if (const Glyph* gl = glyph(*p)) {
            // The test takes the unscaled advance against the scaled running width.
            if (static_cast<float>(w + gl->advance) > limit)
                break;
            // The running width is cut to a whole number after each glyph, so fractions do not add
            // up across the text.
            w = static_cast<int>(std::trunc(w + scale * gl->advance));
        }
        ++count;
    }
    return count;
}

// ----------------------------------------------------------------- layout

void UIfont::layoutLines(const char16_t* text, float s, float wrapWidth)
{
    text = orEmpty(text);
    current = this;
    lineTableCount = 0;
    int first = 0;
    while (lineTableCount < kMaxLines) {
        TextLine line;
        line.first = first;
        const Glyph* firstGlyph = current->glyph(text[first]);
        // Kept so that the box functions can subtract it and put the first glyph's picture, not
        // its origin, at the box edge.
        line.xOffset = (text[first] != 0 && firstGlyph) ? firstGlyph->xOffset : 0;

        if (wrapWidth <= 0.0f) {
            int i = first;
            float w = 0.0f;
            const Glyph* last = nullptr;
            for (; text[i] != 0 && text[i] != UITEXT_LINE_FEED; ++i) {
                if (const Glyph* gl = glyph(text[i])) {
                    w += s * gl->advance;
                    last = gl;
                }
            }
            if (last && last->width != 0)
                w += s * (static_cast<float>(last->width) - last->advance);
            line.width = w;
            line.end = i;
        } else {
            wrapLine(text, first, s, wrapWidth, line);
        }

        lineTable[lineTableCount++] = line;
        if (text[line.end] == 0)
            break;
        // The unit at end, a line feed or the break itself, belongs to neither line, so a space at
        // a wrap is not drawn.
        first = line.end + 1;
    }
    current = this;
}

// Finds the end of one line no wider than W where a break allows it. With W 50, scale 1, advances
// 10 and widths 8, "ab cdef" passes 50 at e (60), so the line goes back to the space: end is 2,
// width 20 + 8 - 10 = 18, and the next line starts at c. Markup is stepped over and its font
// switches are followed, so units are measured in the font set at that point.
void UIfont::wrapLine(const char16_t* text, int first, float s, float W, TextLine& line)
{
    float w = 0.0f;
    int breakAt = -1;
    float breakWidth = 0.0f;
    const Glyph* beforeBreak = nullptr;
    UIfont* fontAtBreak = current;
    const Glyph* previous = nullptr;
    const Glyph* last = nullptr;
    int i = first;
    for (;;) {
        char16_t u = text[i];
        if (u == 0 || u == UITEXT_LINE_FEED) {
            if (last)
                w += s * (static_cast<float>(last->width) - last->advance);
            line.width = w;
            line.end = i;
            return;
        }
        // The break is noted before its own advance is added, so a space that itself runs past W
        // can end the line.
        if (isBreak(u)) {
            breakAt = i;
            breakWidth = w;
            beforeBreak = previous;
            fontAtBreak = current;
        }
        if (isMarkup(u)) {
            unsigned b = u & 0xFFu;
            if ((b & 0x30) && text[i + 1] != 0) {
                char16_t v = text[i + 1];
                if ((b & 0x20) && v < kAliasCount)
                    current = aliases[v];
                ++i;
            }
            previous = nullptr;
            ++i;
            continue;
        }
        const Glyph* gl = current->glyph(u);
        previous = gl;
        if (gl) {
            w += s * gl->advance;
            last = gl;
            // The second test catches a glyph whose picture is wider than its advance and sticks
            // out past W.
            bool over = w > W || w + s * (static_cast<float>(gl->width) - gl->advance) > W;
            // A break at zero width is not used: it would give an empty line for leading spaces.
            // With no usable break the line keeps growing, so a word wider than W runs past the
            // box instead of being split.
            if (over && breakAt >= 0 && breakWidth > 0.0f) {
                float lw = breakWidth;
                if (beforeBreak && beforeBreak->width > 0)
                    lw += s * (static_cast<float>(beforeBreak->width) - beforeBreak->advance);
                line.width = lw;
                line.end = breakAt;
                // Font switches after the break are read again on the next line.
                current = fontAtBreak;
                return;
            }
        }
        ++i;
    }
}

// ------------------------------------------------------------------ boxes

float UIfont::verticalStart(unsigned flags, float y, float boxHeight, float s, bool wavy) const
{
    float n = static_cast<float>(lineTableCount);
    float lh = static_cast<float>(lineHeight);
    unsigned v = flags & UITEXT_VALIGN_MASK;
    // The wavy form scales the box height along with the lines. With height 100, line height 20,
    // two lines and scale 2, middle adds 2 x (100 - 40) / 2 = 60 here, against (100 - 80) / 2 = 10
    // in the other form.
    if (wavy) {
        if (v == UITEXT_VALIGN_MIDDLE)
            y += s * (boxHeight - lh * n) * 0.5f;
        else if (v == UITEXT_VALIGN_BOTTOM)
            y += s * (boxHeight - lh * n);
    } else {
        if (v == UITEXT_VALIGN_MIDDLE)
            y += (boxHeight - s * lh * n) * 0.5f;
        else if (v == UITEXT_VALIGN_BOTTOM)
            y += boxHeight - s * lh * n;
    }
    return y;
}

// Gives the shift of a line within its box, 0 for left alignment. In a box of 100, a line of 60
// moves by 20 when centred and by 40 when right-aligned, with wavy off. A line wider than the box
// gets a negative shift and starts left of it.
float UIfont::horizontalShift(unsigned flags, const TextLine& line, float boxWidth, float s, bool wavy)
{
    unsigned h = flags & UITEXT_HALIGN_MASK;
    float f = wavy ? s : 1.0f;
    if (h == UITEXT_ALIGN_CENTRE)
        return f * (boxWidth - line.width) * 0.5f;
    if (h == UITEXT_ALIGN_RIGHT)
        return f * (boxWidth - line.width);
    return 0.0f;
}

void UIfont::drawBox(QMGraphics* g, std::uint32_t colour, const char16_t* text, unsigned flags, float x, float y,
                     float boxWidth, float boxHeight, float scale)
{
    current = this;
    if (!g || !text)
        return;
    float s = scale;
    if (s == 1.0f) {
        x = trunc(x);
        y = trunc(y);
    }
    // A width of 0 turns wrapping off, leaving line feeds as the line ends.
    layoutLines(text, s, (flags & UITEXT_WRAP) ? boxWidth : 0.0f);
    y = verticalStart(flags, y, boxHeight, s, false);
    for (int n = 0; n < lineTableCount; ++n) {
        const TextLine& line = lineTable[n];
        // Each line start is cut to a whole pixel at any scale, after the alignment shift is
        // added.
        float px = trunc(x - s * line.xOffset + horizontalShift(flags, line, boxWidth, s, false));
        for (int i = line.first; i < line.end; ++i) {
            const Glyph* gl = glyph(text[i]);
            if (!gl)
                continue;
            placeGlyph(g, this, *gl, colour, px, y, s, false, false);
            px += s * gl->advance;
        }
        if (text[line.end] == 0)
            break;
        y += s * static_cast<float>(lineHeight);
    }
}

void UIfont::drawBoxMarkup(QMGraphics* g, const char16_t* text, int maxUnits, std::uint32_t colour, unsigned flags,
                           float x, float y, float boxWidth, float boxHeight, float scale)
{
    current = this;
    if (!g || !text || maxUnits == 0)
        return;
    float s = scale;
    if (s == 1.0f) {
        x = trunc(x);
        y = trunc(y);
    }
    layoutLines(text, s, (flags & UITEXT_WRAP) ? boxWidth : 0.0f);
    float lineY = verticalStart(flags, y, boxHeight, s, false);
    // Unlike in drawMarkupText, the budget is spent on units that are not markup, whether or not
    // they have a glyph. Markup still takes effect at no cost, and line feeds and dropped breaks
    // are free too.
    int budget = maxUnits < 0 ? INT_MAX : maxUnits;
    // One pen serves the whole box, so colour, italic, bold and the alias font carry on from line
    // to line.
    Pen pen;
    pen.colour = colour;
    current = this;
    for (int n = 0; n < lineTableCount; ++n) {
        const TextLine& line = lineTable[n];
        pen.x = trunc(x - s * line.xOffset + horizontalShift(flags, line, boxWidth, s, false));
        // y is set afresh for each line, so the shift from alias switches made earlier has to be
        // added again: a line at 40 under an alias lowered by 3 starts at 43.
        pen.y = lineY + pen.yShift;
        for (int i = line.first; i < line.end; ++i) {
            char16_t u = text[i];
            if (isMarkup(u)) {
                i = applyMarkup(text, i, line.end, pen, s);
                continue;
            }
            if (budget <= 0)
                return;
            --budget;
            const Glyph* gl = current->glyph(u);
            if (!gl)
                continue;
            placeGlyph(g, current, *gl, pen.colour, pen.x, pen.y, s, pen.italic, pen.bold);
            pen.x += s * gl->advance;
        }
        if (text[line.end] == 0)
            break;
        lineY += s * static_cast<float>(lineHeight);
    }
}

void UIfont::drawBoxWavy(QMGraphics* g, const char16_t* text, std::uint32_t colour, unsigned flags, float x, float y,
                         float boxWidth, float boxHeight, float scale, float amplitude)
{
    current = this;
    if (!g || !text)
        return;
    float s = scale;
    if (s == 1.0f) {
        x = trunc(x);
        y = trunc(y);
    }
    layoutLines(text, s, (flags & UITEXT_WRAP) ? boxWidth : 0.0f);
    y = verticalStart(flags, y, boxHeight, s, true);
    // The sign is kept across lines, so a new line continues the alternation instead of restarting
    // it. Units without a glyph flip it as well.
    float wave = amplitude;
    for (int n = 0; n < lineTableCount; ++n) {
        const TextLine& line = lineTable[n];
        float px = x - s * line.xOffset + horizontalShift(flags, line, boxWidth, s, true);
        for (int i = line.first; i < line.end; ++i) {
            char16_t u = text[i];
            if (const Glyph* gl = glyph(u)) {
                placeGlyph(g, this, *gl, colour, px, y + wave, s, false, false);
                px += s * gl->advance;
            }
            if (!isBreak(u))
                wave = -wave;
        }
        if (text[line.end] == 0)
            break;
        y += s * static_cast<float>(lineHeight);
    }
}

// Divides the scale by 1.1 until the wrapped lines fit the box height. The text is laid out again
// at each step because a smaller scale can need fewer lines. If it stays at two lines of height 20
// in a box 30 high, the needed height goes 40, 36.4, 33.1, 30.05, 27.3, so scale 1 ends near
// 0.683. The scale is not raised when there is room to spare.
float UIfont::fitScale(const char16_t* text, float scale, const UIrect& box)
{
    // A box without height holds no line at any scale; shrinking would only
    // run the scale down to nothing.
    if (!(box.h > 0.0f))
        return scale;
    float s = scale;
    for (;;) {
        layoutLines(text, s, box.w);
        float needed = s * static_cast<float>(lineHeight) * static_cast<float>(lineTableCount);
        if (needed / box.h > 1.0f && s > 0.0f) {
            s = s / 1.1f;
            continue;
        }
        return s;
    }
}

// ------------------------------------------------------------------- axes

void UIfont::drawAlongAxes(QMGraphics* g, const char16_t* text, std::uint32_t colour, const Vec2& origin,
                           const Vec2& xAxis, const Vec2& yAxis, float scale)
{
    current = this;
    if (!g || !text)
        return;
    float s = scale;
    Vec2 pen = origin;
    int lineNo = 0;
    for (const char16_t* p = text; *p; ++p) {
        if (*p == UITEXT_LINE_FEED) {
            // Line k starts at the origin moved k line heights along the y axis.
            ++lineNo;
            // With origin (100, 50), y axis (-1, 0), line height 20 and scale 1, the second line
            // starts at (80, 50).
            float d = s * static_cast<float>(lineHeight) * static_cast<float>(lineNo);
            pen = Vec2(origin.x + d * yAxis.x, origin.y + d * yAxis.y);
            continue;
        }
        const Glyph* gl = glyph(*p);
        if (!gl)
            continue;
        if (QMSprite* sprite = page(gl->page)) {
            float ox = s * gl->xOffset, oy = s * gl->yOffset;
            // c0 is the glyph's top left. The other corners follow from it along the axes, in the
            // order top right, bottom left, bottom right.
            Vec2 c0(pen.x + ox * xAxis.x + oy * yAxis.x, pen.y + ox * xAxis.y + oy * yAxis.y);
            float w = s * gl->width, h = s * gl->height;
            Vec2 c1(c0.x + w * xAxis.x, c0.y + w * xAxis.y);
            Vec2 c2(c0.x + h * yAxis.x, c0.y + h * yAxis.y);
            Vec2 c3(c1.x + h * yAxis.x, c1.y + h * yAxis.y);
            UIrect src{static_cast<float>(gl->sourceX), static_cast<float>(gl->sourceY),
                       static_cast<float>(gl->sourceWidth), static_cast<float>(gl->sourceHeight)};
            g->drawSpritePointsSubColour(sprite, colour, c0, c1, c2, c3, src);
        }
        float a = s * gl->advance;
        pen.x += a * xAxis.x;
        pen.y += a * xAxis.y;
    }
}

// Lays the text out in the box's own upright coordinates, then maps each glyph corner to the
// screen. Box size, wrapping and alignment are therefore measured before the axes apply, and
// positions are not cut to whole pixels.
void UIfont::drawBoxTransformed(QMGraphics* g, const char16_t* text, std::uint32_t colour, unsigned flags, float x,
                                float y, float boxWidth, float boxHeight, const Vec2& xAxis, const Vec2& yAxis,
                                float scale)
{
    current = this;
    if (!g || !text)
        return;
    float s = scale;
    layoutLines(text, s, (flags & UITEXT_WRAP) ? boxWidth : 0.0f);
    float dy = verticalStart(flags, 0.0f, boxHeight, s, false);
    // x and y are where the box's local origin lands; local distances are then taken along the two
    // axes.
    auto map = [&](float lx, float ly) {
        return Vec2(x + lx * xAxis.x + ly * yAxis.x, y + lx * xAxis.y + ly * yAxis.y);
    };
    for (int n = 0; n < lineTableCount; ++n) {
        const TextLine& line = lineTable[n];
        float dx = -s * line.xOffset + horizontalShift(flags, line, boxWidth, s, false);
        for (int i = line.first; i < line.end; ++i) {
            const Glyph* gl = glyph(text[i]);
            if (!gl)
                continue;
            if (QMSprite* sprite = page(gl->page)) {
                float x0 = dx + s * gl->xOffset, y0 = dy + s * gl->yOffset;
                float x1 = dx + s * (gl->xOffset + gl->width);
                float y1 = dy + s * (gl->yOffset + gl->height);
                UIrect src{static_cast<float>(gl->sourceX), static_cast<float>(gl->sourceY),
                           static_cast<float>(gl->sourceWidth), static_cast<float>(gl->sourceHeight)};
                g->drawSpritePointsSubColour(sprite, colour, map(x0, y0), map(x1, y0), map(x0, y1), map(x1, y1), src);
            }
            dx += s * gl->advance;
        }
        if (text[line.end] == 0)
            break;
        dy += s * static_cast<float>(lineHeight);
    }
}
