// The map's panels: the level information's fades and placement, the
// restricted name format, and the badge card's counting and awards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "support/FakeInput.h"
#include "support/PanelRoom.h"
#include "support/ProjectLayout.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetShape.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapPanels.h"

namespace {

// Drives a level information panel and two level buttons by hand, 16 ms at a time, and reads back
// the fade, alpha and position that the panel leaves on itself and its holder. The pointer's place
// comes from the fake input, the level under it from the argument of step. The badge tests hang
// their card in a root of their own but share the progress set that SetUp makes current before it
// builds any widget. The tests after the fixture need neither: they measure titles and messages in
// the loaded layout.
class MapPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = std::make_unique<LevelSetProgress>(0);
        currentLevelSet = set.get();
        face = std::make_unique<UIwidget>(UIrect{0, 0, 80, 80});
        face->addChild(new UIwidget(UIrect{0, 0, 80, 80}));
        holder = std::make_unique<UIwidget>(UIrect{0, 0, 200, 100});
        info = new LevelInfoW(holder.get());
        a = new LevelButtonW(face.get(), 0);
        b = new LevelButtonW(face.get(), 1);
        // Both buttons are fully risen, so only the fade limits how visible the panel gets; the
        // half-risen test lowers this to show the difference.
        a->rise = b->rise = 1;
    }
    void TearDown() override
    {
        // The fixture's members are destroyed after TearDown, so the globals let go of them first
        // and the next test does not start with this one's pointers.
        currentLevelSet = nullptr;
        MapPanels::info = nullptr;
        MapPanels::badge = nullptr;
        for (auto& x : MapShared::buttons)
            x = nullptr;
    }
    // One step of the panel with the pointer over `over` (or nothing).
    void step(LevelButtonW* over)
    {
        // The level is handed over before the update, so the panel acts on this step's pointer and
        // not on the last one's.
        info->setPending(over);
        info->update(16);
    }

    FakeInput input;
    std::unique_ptr<LevelSetProgress> set;
    std::unique_ptr<UIwidget> face, holder;
    LevelInfoW* info;
    LevelButtonW *a, *b;
};

// Every step the panel's filled rectangle and the picture after it become
// opaque white, whatever the layout or a sequence gave them.
TEST_F(MapPanelsTest, InfoPaintsItsRectangleAndThePictureAfterItOpaqueWhite)
{
    auto* box = new UIwidget(UIrect{0, 0, 200, 100});
    // The fill starts with alpha 0 and the picture at half alpha in a dark colour, so the checks
    // fail if either the alpha or the colour channels are left as they were.
    auto* fill = new UIwidgetC(UIrect{0, 0, 200, 100}, 0x00FFFFFFu);
    auto* picture = new UIwidgetI(UIrect{10, 10, 28, 28}, nullptr, UIrect{0, 0, 28, 28});
    picture->colour = 0x80402010u;
    box->addChild(fill);
    box->addChild(picture);
    // The panel is taken out and put back so that the box is hung in the holder before it.
    holder->removeChild(info);
    holder->addChild(box);
    holder->addChild(info);
    step(nullptr);
    EXPECT_EQ(fill->colour, 0xFFFFFFFFu);
    EXPECT_EQ(picture->colour, 0xFFFFFFFFu);
}

TEST_F(MapPanelsTest, InfoFadesTheOldLevelOutBeforeTheNewOne)
{
    // 40 steps are 0.64 s, enough to bring the first level in completely before the change.
    for (int i = 0; i < 40; ++i)
        step(a);
    ASSERT_EQ(info->shown, a);
    EXPECT_FLOAT_EQ(info->fade, 1.0f);
    EXPECT_EQ(holder->alpha, 256);
    int out = 0;
    // The limit of 100 steps ends the loop if the panel never changes over. While the old level is
    // still shown its fade must already be below 1, from the first step on.
    while (info->shown != b && out < 100) {
        step(b);
        ++out;
        if (info->shown == a) {
            EXPECT_LT(info->fade, 1.0f);
        }
    }
    // The fade out may take a quarter second and one step more: 16 steps (0.256 s) pass, 17 (0.272
    // s) do not.
    EXPECT_LE(out * 0.016f, 0.25f + 0.016f);
    // The step that changes the level leaves the fade at exactly 0, so the new level never appears
    // at the old one's strength.
    EXPECT_EQ(info->fade, 0.0f);
}

TEST_F(MapPanelsTest, InfoStaysInvisibleForAHalfRisenButton)
{
    // The level still becomes the shown one, but the holder's alpha stays 0 however long the
    // pointer rests there: the rise counts as well as the fade.
    a->rise = 0.4f;
    for (int i = 0; i < 40; ++i)
        step(a);
    EXPECT_EQ(info->shown, a);
    EXPECT_EQ(holder->alpha, 0);
}

TEST_F(MapPanelsTest, InfoStaysOnScreenAtTheRightEdge)
{
    // The holder is 200 wide, so at the pointer's 780 it would reach 980; it is held back to x
    // 600, where its right edge meets 800.
    input.moveTo(780, 300);
    for (int i = 0; i < 5; ++i)
        step(a);
    EXPECT_FLOAT_EQ(holder->x + holder->w, 800);
    // Away from the edge the holder's left side stands at the pointer itself, after a single step.
    input.moveTo(10, 300);
    step(a);
    EXPECT_FLOAT_EQ(holder->x, 10);
}

TEST(FormatWithName, OnlyTheNameIsSubstituted)
{
    // Only the first %s takes the name and a second one vanishes. %d vanishes too, %% becomes one
    // percent sign, and a lone % at the end is dropped.
    const struct {
        const char16_t* format;
        const char16_t* out;
    } cases[] = {
        {u"by %s", u"by Ann"},
        {u"%s and %s", u"Ann and "},
        {u"%d%% by %s", u"% by Ann"},
        {u"trailing %", u"trailing "},
        {u"", u""},
    };
    for (const auto& c : cases) {
        char16_t out[64];
        formatWithName(out, 64, c.format, u"Ann");
        EXPECT_EQ(std::u16string(out), std::u16string(c.out));
    }
    // The size counts the terminator: of four units, three hold "by " and the last ends the
    // string, so none of the name fits.
    char16_t small[4];
    formatWithName(small, 4, u"by %s", u"Ann");
    EXPECT_EQ(std::u16string(small), u"by ");
}

TEST_F(MapPanelsTest, BadgeCountsStarsAndAwardsPastFive)
{
    auto root = std::make_unique<UIwidget>(UIrect{0, 0, 240, 160});
    auto* badge = new BadgeW(root.get());
    // Four stars and three pending make seven; five of them buy one badge and two remain on the
    // card.
    set->stars = 4;
    badge->resetFromProgress();
    for (int i = 0; i < 3; ++i)
        badge->addPending();
    bool awarded = false;
    for (int i = 0; i < 200; ++i) {
        badge->update(16);
        // The award's animation is over before the 200 steps (3.2 s) are, so it is noted as it
        // happens and not looked for at the end.
        awarded = awarded || badge->animating;
    }
    EXPECT_TRUE(awarded);
    EXPECT_EQ(badge->badges, 1);
    EXPECT_FLOAT_EQ(badge->shownStars, 2);
    EXPECT_TRUE(badge->newBadge);
    badge->resetFromProgress();
    EXPECT_FALSE(badge->newBadge);

    // A full row of badges keeps five stars and awards nothing.
    set->stars = 5;
    set->badges = 10;
    badge->resetFromProgress();
    badge->addPending();
    for (int i = 0; i < 100; ++i)
        badge->update(16);
    EXPECT_FALSE(badge->animating);
    EXPECT_EQ(badge->badges, 10);
    EXPECT_FLOAT_EQ(badge->shownStars, 5);
}

// The card takes its alpha as the UI alpha over 255: a sequence's top alpha
// 255 draws it opaque, as the full 256 does, and half of 256 is alpha 128.
TEST_F(MapPanelsTest, TheBadgeCardsAlphaIsTheUiAlphaOver255)
{
    RecordingRenderer g;
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded());
    // Declared after the renderer and the layout, so the card is destroyed before the pictures it
    // draws with.
    auto root = std::make_unique<UIwidget>(UIrect{0, 0, 200, 120});
    auto* badge = new BadgeW(root.get());
    const int saved = uiGlobalAlpha;
    const struct {
        int ui, card;
    } cases[] = {{256, 255}, {255, 255}, {128, 128}, {51, 51}};
    // 51 and 128 tell the divisor: taken over 256 they would come out as 50 and 127.
    for (const auto& c : cases) {
        uiGlobalAlpha = c.ui;
        g.clearCalls();
        badge->draw(&g);
        const std::vector<RecordedCall> quads = g.callsOf("drawSpritePointsSubColour");
        ASSERT_FALSE(quads.empty());
        EXPECT_EQ(quads[0].colour >> 24, static_cast<uint32_t>(c.card)) << c.ui;
    }
    uiGlobalAlpha = saved;
}

TEST(BadgeStars, TheIncomingStarShrinksIn)
{
    float scale = 0, alpha = 0;
    // At 2.25 two stars are in place and a third is a quarter of the way in: its alpha is that
    // fraction, and it is still 5.5 times its size. A whole number has no star on its way.
    EXPECT_EQ(BadgeW::starsShown(2.25f, scale, alpha), 3);
    EXPECT_FLOAT_EQ(scale, 5.5f);
    EXPECT_FLOAT_EQ(alpha, 0.25f);
    EXPECT_EQ(BadgeW::starsShown(2.0f, scale, alpha), 2);
}

} // namespace

// Each title's box lies inside its panel's cream with room to spare.
TEST(PanelTitles, EachTitleBoxLiesInsideItsPanelsCreamWithRoomToSpare)
{
    RecordingRenderer renderer; // the layout's pictures are made for it
    std::unique_ptr<UIResourceSet> layout = loadProjectUi();
    ASSERT_NE(layout, nullptr) << "the sample layout is built with the tests";
    struct Case {
        const char* what;
        int tree, panel, title;
    };
    static constexpr Case kCases[] = {
        {"the map's level name", uires::tree::TREE_LEVEL_INFO, 10910, uires::wid::W_INFO_NAME},
        {"the shop's item to buy", uires::tree::TREE_SHOP_DIALOG, 2302, uires::wid::W_SHOP_DIALOG_TITLE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        expectTitleInsidePanel(layout->findWidget(c.tree, c.panel), layout->findWidget(c.tree, c.title));
    }
}

// The results panel's star message shrinks to its box, which keeps a margin
// inside its dark strip, so no message runs to the strip's ends, and none
// shrinks below three quarters of its size; the strip keeps inside the
// panel's cream.
TEST(PanelTitles, EachStarMessageFitsItsStripInsideTheResultsPanel)
{
    RecordingRenderer renderer;
    std::unique_ptr<UIResourceSet> layout = loadProjectUi();
    ASSERT_NE(layout, nullptr) << "the sample layout is built with the tests";
    UIwidget* strip = layout->findWidget(uires::tree::TREE_STAR_MESSAGE, 2447);
    UIwidget* box = layout->findWidget(uires::tree::TREE_STAR_MESSAGE, uires::wid::W_STAR_TEXT);
    UIwidget* message = layout->widgetTrees.get(uires::tree::TREE_STAR_MESSAGE);
    UIwidget* panel = layout->widgetTrees.get(uires::tree::TREE_RESULTS_FRAME);
    ASSERT_TRUE(strip && box && message && panel);
    constexpr float kMargin = 6;
    // The strip's x is relative to its tree's root, so the root's x is added before it is compared
    // with the panel's edges. The insets differ, 14 on the left and 18 on the right, each with the
    // margin on top.
    EXPECT_GE(message->x + strip->x, panel->x + 14 + kMargin);
    EXPECT_LE(message->x + strip->x + strip->w, panel->x + panel->w - 18 - kMargin);
    EXPECT_GE(box->x, strip->x + kMargin);
    EXPECT_LE(box->x + box->w, strip->x + strip->w - kMargin);
    // Without the scaling flag the ratios below would say nothing about the size the text is drawn
    // at.
    const auto* label = dynamic_cast<const UIwidgetT*>(box);
    ASSERT_TRUE(label && (label->textFlags & UITEXT_SCALED)) << "the message shrinks to its box";
    const struct {
        int string, font;
    } kMessages[] = {
        {uires::str::STR_STARS_1_NOT_WON, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_1_WON, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_1_WON_CHALLENGE, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_2, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_3, uires::font::FONT_MAIN},
    };
    for (const auto& m : kMessages) {
        const char16_t* text = layout->strings.get(m.string);
        UIfont* font = layout->fonts.get(m.font);
        ASSERT_TRUE(text && font);
        // The ratio is the scale that makes the text fit, so a text may be up to a third wider
        // than the box: 400 in a box of 300 is just allowed. Each message is measured in its own
        // font.
        EXPECT_GE(box->w / font->width(text), 0.75f) << "message " << m.string;
    }
}
