#pragma once
// Bitmap fonts: glyph rectangles on page sprites, looked up per UTF-16 code
// unit through 256 blocks of 256 glyphs; measuring, box layout with word
// wrap, and drawing with in-band markup through the current renderer.

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/GDMath.h"
#include "render/UIrect.h"

class QMGraphics;
class QMSprite;
class QMBuffer;

// The alpha (0..256, 256 opaque) multiplied into every UI colour; markup
// colours in a text take it too. The widget tree scales it per subtree.
extern int uiGlobalAlpha;

// Text alignment and drawing flags shared by the text widgets and the font.
enum UItextFlags : unsigned {
    UITEXT_ALIGN_LEFT = 0x0,
    UITEXT_ALIGN_CENTRE = 0x1,
    UITEXT_ALIGN_RIGHT = 0x2,
    UITEXT_HALIGN_MASK = 0x3,
    UITEXT_VALIGN_TOP = 0x0,
    UITEXT_VALIGN_MIDDLE = 0x4,
    UITEXT_VALIGN_BOTTOM = 0x8,
    UITEXT_VALIGN_MASK = 0xC,
    UITEXT_SCALED = 0x10,
    UITEXT_MARKUP = 0x20,
    UITEXT_WRAP = 0x40,
    UITEXT_WAVY = 0x100,
};

// Code units 0xFF00..0xFFFF are markup, never characters. The low byte acts
// bit by bit: 0x02 sets italic to bit 0x01, 0x08 sets bold to bit 0x04, 0x10
// takes the next unit as an ARGB4444 colour, 0x20 the next unit as an alias.
enum UImarkupCode : char16_t {
    UIMARKUP_FIRST = 0xFF00,
    UIMARKUP_ITALIC_OFF = 0xFF02,
    UIMARKUP_ITALIC_ON = 0xFF03,
    UIMARKUP_BOLD_OFF = 0xFF08,
    UIMARKUP_BOLD_ON = 0xFF0C,
    UIMARKUP_COLOUR = 0xFF10,
    UIMARKUP_FONT = 0xFF20,
};

inline constexpr char16_t UITEXT_LINE_FEED = 10;
inline constexpr char16_t UITEXT_SPACE = 32;
inline constexpr char16_t UITEXT_SOFT_BREAK = 0xFEFF;

// One laid-out line: width in pixels at the layout scale, the index of its
// first unit, the index of the unit that ends it (not drawn), and the x
// offset of its first unit's glyph (0 when that unit has none).
struct TextLine {
    float width = 0.0f;
    int first = 0;
    int end = 0;
    int xOffset = 0;
};

class UIfont {
public:
    struct Glyph {
        std::int8_t page = -1; // negative: advance only, no picture
        std::int8_t xOffset = 0;
        std::int8_t yOffset = 0;
        std::uint8_t sourceX = 0;
        std::uint8_t sourceY = 0;
        std::uint8_t width = 0;
        std::uint8_t height = 0;
        std::uint8_t sourceWidth = 0;
        std::uint8_t sourceHeight = 0;
        std::uint8_t advance = 0;
    };

    static constexpr int kAliasCount = 10;
    static constexpr int kMaxLines = 256;
    static constexpr int kRecordGlyphBytes = 9;

    UIfont();
    ~UIfont();
    UIfont(const UIfont&) = delete;
    UIfont& operator=(const UIfont&) = delete;

    // Reads a font record (little-endian): s16 line height, u8 page count p,
    // u8 block count (0 = 256), then per block u8 high byte, u8 glyph count
    // (0 = 256) and 9-byte glyphs. A short read throws the stream's
    // IOException* to the caller. Page sprites are filled in afterwards.
    void read(QMBuffer& in);

    // Index 0..9; a null font means the font itself with offset 0.
    void setAlias(int index, UIfont* font, float offset);

    // The pages the record names (p). Glyphs on pages at or beyond it draw
    // no picture.
    int pageCount() const { return static_cast<int>(pages.size()) - 1; }
    void setPage(int index, QMSprite* sprite);
    QMSprite* page(int index) const;

    // Glyph of a code unit in this font's own blocks, or null.
    const Glyph* glyph(char16_t unit) const;
    // The font currently selected by markup.
    UIfont* currentFont() const { return current; }
    bool hasBlock(int highByte) const;

    void drawPlain(QMGraphics* g, const char16_t* text, float x, float y);
    void draw(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, int maxUnits = -1);
    void drawScaled(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, float scale,
                    int maxUnits = -1);
    void drawWavy(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, float amplitude,
                  float scale);

    float width(const char16_t* text) const;
    float widthScaled(const char16_t* text, float scale) const;
    float widthOfFirst(const char16_t* text, int n) const;
    int charsFitting(const char16_t* text, float limit, float scale) const;

    // Fills the shared line table; wrapWidth 0 breaks only at line feeds.
    void layoutLines(const char16_t* text, float scale, float wrapWidth);
    static const TextLine* lines() { return lineTable; }
    static int lineCount() { return lineTableCount; }

    void drawBox(QMGraphics* g, std::uint32_t colour, const char16_t* text, unsigned flags, float x, float y,
                 float boxWidth, float boxHeight, float scale);
    void drawBoxMarkup(QMGraphics* g, const char16_t* text, int maxUnits, std::uint32_t colour, unsigned flags, float x,
                       float y, float boxWidth, float boxHeight, float scale);
    void drawBoxWavy(QMGraphics* g, const char16_t* text, std::uint32_t colour, unsigned flags, float x, float y,
                     float boxWidth, float boxHeight, float scale, float amplitude);
    float fitScale(const char16_t* text, float scale, const UIrect& box);

    void drawAlongAxes(QMGraphics* g, const char16_t* text, std::uint32_t colour, const Vec2& origin, const Vec2& xAxis,
                       const Vec2& yAxis, float scale);
    void drawBoxTransformed(QMGraphics* g, const char16_t* text, std::uint32_t colour, unsigned flags, float x, float y,
                            float boxWidth, float boxHeight, const Vec2& xAxis, const Vec2& yAxis, float scale);

    int lineHeight = 0;

private:
    // Glyphs of one high byte, as far as the highest low byte present (most
    // fonts use a part of one block only).
    struct Block {
        std::vector<Glyph> glyphs;
        std::bitset<256> present;

        void put(int low, Glyph g); // by value: g may be one of the glyphs
    };
    struct Pen;

    void fillIns();
    void placeGlyph(QMGraphics* g, const UIfont* font, const Glyph& gl, std::uint32_t colour, float px, float py,
                    float s, bool italic, bool bold) const;
    // Acts on the markup code at text[i]; answers the index of the last unit
    // it consumed. Values are never taken at or beyond limit, nor a terminator.
    int applyMarkup(const char16_t* text, int i, int limit, Pen& pen, float s);
    void drawMarkupText(QMGraphics* g, std::uint32_t colour, const char16_t* text, float x, float y, float s,
                        int maxUnits);
    void wrapLine(const char16_t* text, int first, float s, float wrapWidth, TextLine& line);
    float verticalStart(unsigned flags, float y, float boxHeight, float s, bool wavy) const;
    static float horizontalShift(unsigned flags, const TextLine& line, float boxWidth, float s, bool wavy);

    UIfont* current;
    UIfont* aliases[kAliasCount];
    float aliasOffsets[kAliasCount];
    std::vector<std::unique_ptr<Block>> blocks; // by high byte, as far as the highest given
    std::vector<QMSprite*> pages;

    static TextLine lineTable[kMaxLines];
    static int lineTableCount;
};
