#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "UiTestEnv.h"
#include "render/QMSprite.h"
#include "support/FontBuilder.h"
#include "ui/UIwidgetT.h"

namespace {

std::u16string textOf(const UIwidgetT& t) { return std::u16string(t.text); }

class TextWidgets : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        page.reset(newSpriteFromPixels(16, 16, nullptr));
        FontBuilder b(20);
        FontBuilder::GlyphRecipe a;
        a.unit = 'a';
        a.advance = 10;
        a.width = 10;
        a.height = 20;
        a.xOffset = 2;
        b.glyph(a).range('b', 'z', 10).glyph(' ', 10).glyph('\n', 0);
        font = b.build(page.get());
        dim = FontBuilder(20).range('a', 'z', 10).build(page.get());
    }
    std::unique_ptr<QMSprite> page;
    std::unique_ptr<UIfont> font, dim;
};

} // namespace

TEST_F(TextWidgets, TagsBecomeMarkupCodes)
{
    struct Case {
        const char16_t* in;
        bool plain;
        std::u16string out;
        bool markup;
    };
    const Case cases[] = {
        {u"Score: [B]12[b]", false,
         u"Score: \xFF0C"
         u"12\xFF08",
         true},
        {u"Score: [B]12[b]", true, u"Score: 12", false},
        {u"[#F00F]x", false,
         u"\xFF10\xF00F"
         u"x",
         true},
        {u"[#]x", false,
         u"\xFF10\xF369"
         u"x",
         true},
        {u"[F3]", false, std::u16string(u"\xFF20") + char16_t(3), true},
        // Font 0 is written as a zero unit, which ends the text there.
        {u"[FX]", false, u"\xFF20", true},
        {u"[f]y", false, u"\xFF20", true},
        {u"[I]x[i]", false, u"\xFF03x\xFF02", true},
        {u"a[zz]b", false, u"ab", false},
        {u"ab[B", false, u"ab", false},
        {u"a[B[I]", false, u"a\xFF0CI]", true},
        {u"[#GG00]x", false, u"x", false},
        {u"[]x", false, u"x", false},
        {u"plain", false, u"plain", false},
    };
    for (const Case& c : cases) {
        UIwidgetT t(UIrect{0, 0, 100, 20}, font.get(), nullptr);
        t.colour = 0xFF336699u;
        t.textFlags = UITEXT_MARKUP;
        t.setText(c.in, c.plain);
        EXPECT_EQ(textOf(t), c.out) << std::string(c.in, c.in + std::u16string(c.in).size());
        EXPECT_EQ((t.textFlags & UITEXT_MARKUP) != 0, c.markup);
        EXPECT_TRUE(t.ownsText);
    }
}

TEST_F(TextWidgets, NullAndBorrowedTextsAreNeverWrittenThrough)
{
    static const char16_t borrowed[] = u"keep me";
    UIwidgetT t(UIrect{}, font.get(), nullptr);
    EXPECT_EQ(textOf(t), u"");
    t.setTextRaw(nullptr, true); // no buffer at all: must not write anywhere
    EXPECT_EQ(textOf(t), u"");

    t.setTextRaw(borrowed, false);
    EXPECT_EQ(t.text, borrowed);
    EXPECT_FALSE(t.ownsText);
    t.setTextRaw(nullptr, false);
    EXPECT_EQ(textOf(t), u"");
    EXPECT_EQ(std::u16string(borrowed), u"keep me") << "a borrowed text stays as its owner left it";
    t.setText(borrowed, false);
    t.setTextRaw(borrowed, false);
    t.setText(nullptr, false);
    EXPECT_EQ(std::u16string(borrowed), u"keep me");

    t.setTextRaw(u"owned", true);
    const char16_t* buffer = t.text;
    t.setTextRaw(nullptr, true);
    EXPECT_EQ(t.text, buffer) << "an owned buffer is emptied in place";
    EXPECT_EQ(textOf(t), u"");

    t.setTextRaw(u"abcdef", true);
    buffer = t.text;
    t.setTextRaw(u"xyz", true);
    EXPECT_EQ(t.text, buffer) << "a shorter text reuses the buffer";
    t.setTextRaw(t.text + 1, true);
    EXPECT_EQ(textOf(t), u"yz") << "copying from its own buffer";
    t.setTextRaw(u"a much longer text than before", true);
    EXPECT_EQ(textOf(t), u"a much longer text than before");
    EXPECT_EQ(t.textCapacity, 31);
    t.setTextRaw(t.text, false);
    EXPECT_TRUE(t.ownsText) << "keeping its own buffer borrowed would free it under itself";
}

TEST_F(TextWidgets, AutomaticFitBetweenMinimumAndMaximum)
{
    const std::u16string wide(25, u'a'), narrow(8, u'a');
    struct Case {
        const std::u16string* text;
        float minScale, maxScale;
        float expected;
    };
    const Case cases[] = {
        {&wide, 0.1f, 1.0f, 0.4f},
        {&wide, 0.5f, 1.0f, 0.5f},
        {&narrow, 0.1f, 1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        UIwidgetT t(UIrect{0, 0, 100, 20}, font.get(), nullptr);
        t.minScale = c.minScale;
        t.maxScale = c.maxScale;
        t.textFlags = UITEXT_SCALED;
        t.setTextRaw(c.text->c_str(), true);
        EXPECT_FLOAT_EQ(t.scale, c.expected);
    }
    UIwidgetT wrapped(UIrect{0, 0, 100, 50}, font.get(), nullptr);
    wrapped.textFlags = UITEXT_SCALED | UITEXT_WRAP;
    wrapped.setText(u"a\na\na", false);
    EXPECT_NEAR(wrapped.scale, 1.0f / 1.1f / 1.1f, 1e-4);

    // A damaged layout's box of negative width is narrower than even an
    // empty text: the smallest scale, with no division by the text's width
    // of 0.
    UIwidgetT negative(UIrect{0, 0, -5, 20}, font.get(), nullptr);
    negative.minScale = 0.25f;
    negative.textFlags = UITEXT_SCALED;
    negative.setTextRaw(u"", true);
    EXPECT_FLOAT_EQ(negative.scale, 0.25f);

    UIwidgetT noFont(UIrect{0, 0, 10, 20}, nullptr, nullptr);
    noFont.maxScale = 2.0f;
    noFont.textFlags = UITEXT_SCALED;
    noFont.setTextRaw(wide.c_str(), true);
    EXPECT_FLOAT_EQ(noFont.scale, 2.0f);
}

TEST_F(TextWidgets, AlignmentPlacesTheFirstGlyphAtTheEdge)
{
    struct Case {
        unsigned flags;
        float scale;
        float x0, y0;
    };
    // "ab": 20 pixels wide at scale 1, line height 20, in a 100 x 40 box at (100, 50).
    const Case cases[] = {
        {0x0, 1.0f, 100, 50},
        {UITEXT_ALIGN_CENTRE, 1.0f, 140, 50},
        {UITEXT_ALIGN_RIGHT, 1.0f, 180, 50},
        {UITEXT_VALIGN_MIDDLE, 1.0f, 100, 60},
        {UITEXT_VALIGN_BOTTOM, 1.0f, 100, 70},
        {UITEXT_SCALED | UITEXT_ALIGN_CENTRE, 0.5f, 145, 50},
        {UITEXT_SCALED | UITEXT_VALIGN_BOTTOM, 0.5f, 100, 80},
        {UITEXT_SCALED | UITEXT_ALIGN_RIGHT | UITEXT_VALIGN_MIDDLE, 0.5f, 190, 65},
    };
    for (const Case& c : cases) {
        UIwidgetT t(UIrect{100, 50, 100, 40}, font.get(), u"ab");
        t.absX = 100;
        t.absY = 50;
        t.textFlags = c.flags;
        t.scale = c.scale;
        gfx.clearCalls();
        t.drawSelf(&gfx);
        auto quads = gfx.callsOf("drawSpriteCoordsColour");
        ASSERT_EQ(quads.size(), 2u) << c.flags;
        EXPECT_FLOAT_EQ(quads[0].args[0], c.x0) << c.flags;
        EXPECT_FLOAT_EQ(quads[0].args[1], c.y0) << c.flags;
    }
    UIwidgetT empty(UIrect{}, font.get(), u"");
    UIwidgetT fontless(UIrect{}, nullptr, u"ab");
    gfx.clearCalls();
    empty.drawSelf(&gfx);
    fontless.drawSelf(&gfx);
    EXPECT_TRUE(gfx.calls.empty());
}

TEST_F(TextWidgets, DisabledAndFadedColours)
{
    struct Case {
        bool enabled;
        bool markup;
        int globalAlpha;
        uint32_t drawn;
        bool inactiveFont;
    };
    const Case cases[] = {
        {true, false, 256, 0xFF123456u, false},
        {true, false, 128, 0x7F123456u, false},
        {false, false, 256, 0xFF808080u, true},
        {false, true, 256, 0x7F091A2Bu, true},
    };
    for (const Case& c : cases) {
        UIwidgetT t(UIrect{0, 0, 100, 20}, font.get(), u"ab");
        t.inactiveFont = dim.get();
        t.colour = 0xFF123456u;
        if (c.markup)
            t.textFlags = UITEXT_MARKUP;
        if (!c.enabled)
            t.setEnabled(false);
        uiGlobalAlpha = c.globalAlpha;
        gfx.clearCalls();
        t.drawSelf(&gfx);
        auto quads = gfx.callsOf("drawSpriteCoordsColour");
        ASSERT_FALSE(quads.empty());
        EXPECT_EQ(quads[0].colour, c.drawn);
        // The inactive font has no x offset on 'a': its picture starts 2 pixels left.
        EXPECT_FLOAT_EQ(quads[0].args[0], c.inactiveFont ? -2.0f : 0.0f);
        EXPECT_EQ(t.colour, 0xFF123456u) << "restored";
        EXPECT_EQ(t.textFlags & UITEXT_MARKUP, c.markup ? UITEXT_MARKUP : 0u);
    }
}

TEST_F(TextWidgets, WobbleFollowsATriangleWhileHovered)
{
    auto* ht = new UIwidgetHT(UIrect{0, 0, 100, 20}, font.get(), u"ab");
    ht->wobbleAmplitude = 4;
    uiMainRoot->addChild(ht);
    ht->wobbleAlways = true;
    const struct {
        int step;
        int amplitude;
    } steps[] = {{25, 1}, {75, 4}, {50, 2}, {100, -2}, {100, -2}, {50, 0}};
    for (const auto& s : steps) {
        ht->update(s.step);
        EXPECT_EQ(ht->waveAmplitude, s.amplitude) << "clock " << ht->wobbleClock;
        EXPECT_TRUE(ht->textFlags & UITEXT_WAVY);
    }

    ht->wobbleAlways = false;
    input.moveTo(500, 500);
    ht->update(25);
    EXPECT_EQ(ht->waveAmplitude, 0);
    EXPECT_EQ(ht->wobbleClock, 0);
    EXPECT_FALSE(ht->textFlags & UITEXT_WAVY);
    input.moveTo(10, 10);
    ht->update(25);
    EXPECT_EQ(ht->waveAmplitude, 1) << "hovered: topmost under the cursor";
    ht->setEnabled(false);
    ht->update(25);
    EXPECT_EQ(ht->waveAmplitude, 0);
}

// A period whose whole swing (four periods) is shorter than a step: taking one
// swing off the clock per step would leave it growing, and the wave with it.
// A period of 0 has no swing at all.
TEST_F(TextWidgets, AWobbleFasterThanTheStepKeepsWithinItsAmplitude)
{
    for (int period : {0, 1, 3}) {
        auto ht = std::make_unique<UIwidgetHT>(UIrect{0, 0, 100, 20}, font.get(), u"ab");
        ht->wobbleAmplitude = 4;
        ht->wobblePeriod = period;
        ht->wobbleAlways = true;
        for (int step = 0; step < 50; ++step) {
            ht->update(16);
            ASSERT_LE(std::abs(ht->waveAmplitude), 4) << "period " << period << ", step " << step;
            ASSERT_LT(ht->wobbleClock, 4 * period + (period == 0 ? 1 : 0)) << "period " << period;
        }
    }
}

TEST_F(TextWidgets, ClonesKeepTheirOwnText)
{
    UIwidgetT t(UIrect{1, 2, 3, 4}, font.get(), nullptr);
    static const char16_t shared[] = u"shared";
    t.setTextRaw(shared, false);
    t.colour = 0xFF00FF00u;
    t.inactiveFont = dim.get();
    t.textFlags = UITEXT_ALIGN_RIGHT;
    t.scale = 0.7f;
    t.clickId = 5;
    t.addChild(box(0, 0, 1, 1));
    std::unique_ptr<UIwidget> c(t.clone());
    ASSERT_EQ(c->getType(), 3);
    auto* copy = static_cast<UIwidgetT*>(c.get());
    EXPECT_NE(copy->text, shared);
    EXPECT_EQ(textOf(*copy), u"shared");
    EXPECT_EQ(copy->colour, 0xFF00FF00u);
    EXPECT_EQ(copy->inactiveFont, dim.get());
    EXPECT_EQ(copy->textFlags, UITEXT_ALIGN_RIGHT);
    EXPECT_FLOAT_EQ(copy->scale, 0.7f);
    EXPECT_EQ(copy->clickId, 5);
    EXPECT_EQ(copy->countDescendants(), 1);

    UIwidgetHT h(UIrect{}, font.get(), u"hi");
    h.colour = 0xFF0000FFu;
    h.wobblePeriod = 77;
    std::unique_ptr<UIwidget> hc(h.clone());
    ASSERT_EQ(hc->getType(), 5);
    EXPECT_EQ(static_cast<UIwidgetHT*>(hc.get())->wobblePeriod, 77);
    EXPECT_EQ(static_cast<UIwidgetHT*>(hc.get())->colour, 0xFFFFFFFFu) << "the colour is not copied";
}
