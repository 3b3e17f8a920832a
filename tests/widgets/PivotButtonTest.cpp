// The swinging sign on a copy of the front screen's first sign: its swing
// angles, what counts as hovering, the highlight ramps and the attention
// pulse, the shadow pass, and placeholders that cannot carry a sign.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

#include "ProjectLayout.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/PivotButtonW.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

// Puts a clone of a real sign from the layout at (100, 100) under an 800 by 600 root and runs it
// by updating that root, 16 ms a step, with a fake pointer. Swing, glow and hover are read from
// the sign's fields; what it draws is read from the recorded quads, told apart by their sprite.
// Some tests set a phase and draw without stepping, because an update would move the phase on.
// SetUp installs the resources, the sound counter and the main root as globals before the sign is
// made, and TearDown takes them back.
class PivotSign : public ::testing::Test {
protected:
    void SetUp() override
    {
        owned = loadProjectUi();
        ASSERT_NE(owned, nullptr) << "the sample UI file is built with the tests";
        resources = owned.get();
        uiResources = resources;
        setBoardFx(&fx);
        root = std::make_unique<UIwidget>(UIrect{0, 0, 800, 600});
        uiMainRoot = root.get();
        // A clone, so moving it and hanging a sign in it leaves the layout's own tree as it was.
        placeholder = resources->widgetTrees.findWidget(wid::W_SIGN_SMOOTHIE)->clone();
        placeholder->x = 100;
        placeholder->y = 100;
        root->addChild(placeholder);
        sign = new PivotButtonW(placeholder, -10, 10);
        // The pointer starts off the sign, and one step brings the widgets up to date before a
        // test looks at them.
        input.moveTo(0, 0);
        step();
    }
    void TearDown() override
    {
        // The shadow test turns this global off; it is put back here so that later tests draw
        // normally even if that one stops early.
        pivotSignDepthPass = true;
        uiMainRoot = nullptr;
        // The widgets go while the resources and the sound counter are still installed.
        root.reset();
        setBoardFx(nullptr);
        uiResources = nullptr;
    }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            root->update(16);
    }
    void pointAtSign() { input.moveTo(180, 128); }
    // The quads of the sign's own pictures, drawn with their alpha.
    std::vector<int> quadAlphas(QMSprite* sprite) const
    {
        // The alphas come in drawing order, one for each quad of this sprite, so a test can check
        // the count and the strengths together.
        std::vector<int> a;
        for (const RecordedCall& c : renderer.callsOf("drawSpritePointsSubColour"))
            if (c.sprite == sprite)
                a.push_back(static_cast<int>(c.colour >> 24));
        return a;
    }
    // Quads of anything but the sign's pictures and the marker: the caption's glyphs.
    int glyphQuads() const
    {
        const std::set<QMSprite*> own = {sign->highlight->sprite, sign->sign->sprite,
                                         resources->images.get(img::IMG_CURSOR)};
        int n = 0;
        for (const RecordedCall& c : renderer.callsOf("drawSpritePointsSubColour"))
            n += own.count(c.sprite) == 0;
        return n;
    }

    // Members are destroyed from the last to the first, so the renderer outlives the layout whose
    // pictures were made while it existed.
    RecordingRenderer renderer;
    std::unique_ptr<UIResourceSet> owned;
    UIResourceSet* resources = nullptr;
    HoverCountingFx fx;
    FakeInput input;
    std::unique_ptr<UIwidget> root;
    UIwidget* placeholder = nullptr;
    PivotButtonW* sign = nullptr;
};

TEST_F(PivotSign, SwingAngleFollowsPhaseAndAmount)
{
    // The first half of the phase swings to the first angle given to the constructor, -10, the
    // second half to 10, and the amount scales both: 0.05 of 10 is half a degree. At an eighth the
    // swing is at 7.5, where a sine would give 7.07.
    const struct {
        float phase, amount, degrees;
    } cases[] = {
        {0.0f, 1.0f, 0.0f},   {0.125f, 1.0f, -7.5f}, {0.25f, 1.0f, -10.0f}, {0.5f, 1.0f, 0.0f},
        {0.75f, 1.0f, 10.0f}, {0.25f, 0.05f, -0.5f}, {0.75f, 0.05f, 0.5f},
    };
    for (const auto& c : cases) {
        sign->swingPhase = c.phase;
        sign->swingAmount = c.amount;
        EXPECT_NEAR(sign->angle(), c.degrees, 1e-4f) << c.phase << " " << c.amount;
    }
}

TEST_F(PivotSign, AtRestTheSignSwaysHalfADegreeAboutItsMiddle)
{
    // The sign stands first among the placeholder's children, so the one after it is the
    // highlight. It is hidden so that the ordinary drawing of children does not paint it a second
    // time.
    EXPECT_FALSE(placeholder->firstChild->nextSibling->isVisible()) << "the highlight is drawn by the sign";
    float lo = 0, hi = 0;
    // 200 steps are 3.2 s, long enough for the sway to come near both of its ends.
    for (int i = 0; i < 200; ++i) {
        step();
        lo = std::min(lo, sign->angle());
        hi = std::max(hi, sign->angle());
    }
    EXPECT_EQ(sign->swingAmount, 0.05f);
    EXPECT_GE(lo, -0.5f - 1e-4f);
    EXPECT_LE(hi, 0.5f + 1e-4f);
    EXPECT_LT(lo, -0.45f) << "it does sway";
    EXPECT_GT(hi, 0.45f);
}

TEST_F(PivotSign, HoverIsTheTopmostWidgetInsideThePlaceholder)
{
    // The cover is added after the placeholder, so it lies above it, but it waits far from the
    // sign until the cases are done.
    auto* cover = new UIwidget(UIrect{400, 400, 100, 100});
    root->addChild(cover);
    const struct {
        const char* what;
        int x, y;
        bool enabled, hovered;
    } cases[] = {
        {"on the sign", 180, 128, true, true},
        {"on the pivot reference", 170, 105, true, true},
        {"beside the sign", 300, 128, true, false},
        {"on a disabled sign", 180, 128, false, false},
    };
    for (const auto& c : cases) {
        placeholder->setEnabled(c.enabled);
        input.moveTo(c.x, c.y);
        step();
        EXPECT_EQ(sign->hovering, c.hovered) << c.what;
        // The pointer leaves between cases, so a hover from one case cannot pass for a hover in
        // the next.
        input.moveTo(0, 0);
        step();
    }
    // The last case left the placeholder disabled, which alone would keep it from hovering;
    // enabled again, only the cover can be the reason.
    placeholder->setEnabled(true);
    // A widget above the sign takes the pointer.
    cover->x = 100;
    cover->y = 100;
    pointAtSign();
    step();
    EXPECT_FALSE(sign->hovering) << "under a covering widget";
}

TEST_F(PivotSign, HoverPlaysOnceGlowsInAQuarterSecondAndSwingsFullyInHalfASecond)
{
    pointAtSign();
    // At 0.256 s the glow has just passed its quarter second and is held at exactly 1, while the
    // swing is still growing.
    step(16); // 0.256 s
    EXPECT_EQ(sign->glow, 1.0f);
    EXPECT_LT(sign->swingAmount, 1.0f);
    // 0.48 s is enough for a half-second rise because the swing starts from its resting 0.05, not
    // from 0.
    step(14); // 0.48 s
    EXPECT_EQ(sign->swingAmount, 1.0f);
    EXPECT_EQ(fx.hover, 1) << "one sound per entry";

    input.moveTo(0, 0);
    step(16);
    EXPECT_EQ(sign->glow, 0.0f);
    // The swing dies down much more slowly than it grows. After 236 steps it need only be close to
    // rest; 30 more must bring it to exactly 0.05, where it stops.
    step(220); // about 3.8 s in all to settle
    EXPECT_NEAR(sign->swingAmount, 0.05f, 0.02f);
    step(30);
    EXPECT_EQ(sign->swingAmount, 0.05f);
    pointAtSign();
    step();
    EXPECT_EQ(fx.hover, 2) << "again after the pointer left";
}

TEST_F(PivotSign, AttentionPulsesOnlyWhileTheSignIsNotLit)
{
    sign->attention = true;
    // The pulse rises over the first quarter of the phase, is full at a quarter and at a half, and
    // is halfway down at seven eighths.
    const struct {
        float phase, shown;
    } pulse[] = {{0.0f, 0.0f}, {0.125f, 0.5f}, {0.25f, 1.0f}, {0.5f, 1.0f}, {0.875f, 0.5f}};
    for (const auto& c : pulse) {
        sign->attentionPhase = c.phase;
        EXPECT_NEAR(sign->shownGlow(), c.shown, 1e-5f) << c.phase;
    }

    sign->attentionPhase = 0.5f;
    renderer.clearCalls();
    root->draw(&renderer);
    // One drawing puts the highlight's picture down twice, both at the same alpha.
    EXPECT_EQ(quadAlphas(sign->highlight->sprite), (std::vector<int>{255, 255})) << "the pulse at full strength";
    EXPECT_EQ(quadAlphas(resources->images.get(img::IMG_CURSOR)).size(), 1u) << "the marker";

    // Hovered, the sign shows its own rising glow, not the pulse.
    pointAtSign();
    // One step of a quarter-second rise gives a glow of about 0.064, so the alpha is 16. The
    // pulse, left at full strength, would have given 255, so the two cannot be confused.
    step();
    ASSERT_GT(sign->glow, 0.0f);
    ASSERT_LT(sign->glow, 0.1f);
    renderer.clearCalls();
    root->draw(&renderer);
    const int expected = static_cast<int>(sign->glow * 255);
    EXPECT_EQ(quadAlphas(sign->highlight->sprite), (std::vector<int>{expected, expected}));

    sign->attention = false;
    renderer.clearCalls();
    root->draw(&renderer);
    EXPECT_TRUE(quadAlphas(resources->images.get(img::IMG_CURSOR)).empty()) << "no marker without attention";
}

TEST_F(PivotSign, TheShadowPassDrawsOnlyTheSilhouette)
{
    sign->attention = true;
    pointAtSign();
    step(20);
    renderer.clearCalls();
    root->draw(&renderer);
    // The glyphs are counted in a normal pass first, so the zero below is the shadow pass's doing
    // and not a caption that never draws.
    EXPECT_GT(glyphQuads(), 0) << "the caption shows normally";

    pivotSignDepthPass = false;
    renderer.clearCalls();
    root->draw(&renderer);
    EXPECT_EQ(glyphQuads(), 0) << "no caption";
    const std::vector<RecordedCall> quads = renderer.callsOf("drawSpritePointsSubColour");
    // Attention is still on, which is why the marker is there as the second quad.
    ASSERT_EQ(quads.size(), 2u) << "the silhouette and the marker";
    EXPECT_EQ(quads[0].sprite, sign->highlight->sprite);
    EXPECT_EQ(quads[0].colour, 0xFFFFFFFFu) << "no glow in the shadow pass";
    // The highlight's picture stands in the sign picture's turned rectangle.
    sign->swingPhase = 0;
    sign->swingAmount = 1;
    renderer.clearCalls();
    root->draw(&renderer);
    const std::vector<float> a = renderer.callsOf("drawSpritePointsSubColour")[0].args;
    const UIwidget* s = sign->sign;
    EXPECT_FLOAT_EQ(a[0], placeholder->absX + s->x);
    EXPECT_FLOAT_EQ(a[1], placeholder->absY + s->y);
    EXPECT_FLOAT_EQ(a[6], placeholder->absX + s->x + s->w);
    EXPECT_FLOAT_EQ(a[7], placeholder->absY + s->y + s->h);
}

// While the sign lights up, the caption is drawn twice over itself: in the
// sign's font in its own colour and in the main font in white, both at the
// caption's own scale, so the bright one is as large as the main font makes
// it, not shrunk to the plain one's width.
TEST_F(PivotSign, TheBrightCaptionIsTheSameTextAtTheCaptionsScaleInTheMainFont)
{
    pointAtSign();
    step(2); // part-way lit: both captions are drawn
    ASSERT_GT(sign->glow, 0);
    ASSERT_LT(sign->glow, 1);
    renderer.clearCalls();
    root->draw(&renderer);
    const std::set<QMSprite*> own = {sign->highlight->sprite, sign->sign->sprite,
                                     resources->images.get(img::IMG_CURSOR)};
    int plain = 0, bright = 0;
    for (const RecordedCall& c : renderer.callsOf("drawSpritePointsSubColour")) {
        // Quads without a source width are passed over, as the width is the divisor below.
        if (own.count(c.sprite) || c.args[10] <= 0)
            continue;
        // The sign may be turned, so a glyph's drawn width is the distance between its two top
        // corners, not a difference in x.
        const float across = std::hypot(c.args[2] - c.args[0], c.args[3] - c.args[1]);
        // The alpha is left out of the test, because both captions can be partly transparent while
        // the sign lights up.
        const bool white = (c.colour & 0xFFFFFFu) == 0xFFFFFFu;
        (white ? bright : plain) += 1;
        EXPECT_NEAR(across / c.args[10], sign->caption->scale, 1e-3f) << (white ? "bright" : "plain") << " glyph";
    }
    EXPECT_GT(plain, 0);
    EXPECT_EQ(bright, plain) << "the same text in both fonts";
}

TEST(PivotSignChildren, PlaceholdersWithoutTheFiveChildrenAreRefused)
{
    RecordingRenderer renderer;
    auto image = [] { return new UIwidgetI(UIrect{0, 0, 40, 20}, nullptr, UIrect{}); };
    auto text = [] { return new UIwidgetT(UIrect{0, 0, 40, 20}, nullptr, u"Go"); };
    auto plain = [] { return new UIwidget(UIrect{0, 0, 10, 10}); };
    // Functions and not widgets, so each case builds fresh children for its own placeholder. The
    // first case has the right kinds in the right order and fails by number alone; the others have
    // five with one of the wrong kind.
    const struct {
        const char* what;
        std::vector<std::function<UIwidget*()>> children;
    } cases[] = {
        {"four children", {image, image, text, plain}},
        {"no highlight picture", {plain, image, text, plain, plain}},
        {"no sign picture", {image, text, text, plain, plain}},
        {"no caption text", {image, image, image, plain, plain}},
    };
    for (const auto& c : cases) {
        UIwidget placeholder(UIrect{0, 0, 40, 20});
        for (const auto& make : c.children)
            placeholder.addChild(make());
        EXPECT_NE(PivotButtonW::checkChildren(&placeholder), nullptr) << c.what;
        // A refused placeholder can still be given a sign: it reports itself unusable, hides
        // nothing, and updating and drawing it do no harm.
        auto* sign = new PivotButtonW(&placeholder, -10, 10);
        EXPECT_FALSE(sign->usable()) << c.what;
        for (UIwidget* w = sign->nextSibling; w; w = w->nextSibling)
            EXPECT_TRUE(w->isVisible()) << c.what << ": the children are left alone";
        // Attention would call for the marker, so this also shows that an unusable sign draws
        // none. The renderer is not cleared between cases, so the count must stay 0 through them
        // all.
        sign->attention = true;
        placeholder.update(16);
        placeholder.draw(&renderer);
        EXPECT_EQ(renderer.count("drawSpritePointsSubColour"), 0) << c.what;
    }
    UIwidget good(UIrect{0, 0, 40, 20});
    for (UIwidget* w : std::initializer_list<UIwidget*>{image(), image(), text(), plain(), plain()})
        good.addChild(w);
    EXPECT_EQ(PivotButtonW::checkChildren(&good), nullptr);
    // Comparing with a std::string compares the text of the message, not the addresses of two
    // literals.
    EXPECT_EQ(PivotButtonW::checkChildren(nullptr), std::string("no placeholder"));
}

} // namespace
