// The map's title panel and the volcano's doors: the door's opening, splice,
// swing and hover sound; the title's choice by board mode, its alpha that
// never wraps at 256, and the missing badge or level set that draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fstream>
#include <iterator>
#include <memory>

#include "engine/QMByteBuffer.h"
#include "platform/CrtRand.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TileKinds.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetS.h"
#include "widgets/MapLogoW.h"
#include "widgets/MapPanels.h"
#include "widgets/VolcanoDoorW.h"
#include "support/ProjectLayout.h"

namespace {

// ASSERT macros need a function that returns void, and a failure here returns from this helper
// alone. The caller owns the resource set and must delete it.
void loadProjectLayout()
{
    uiResources = new UIResourceSet();
    ASSERT_TRUE(loadProjectUi(*uiResources)) << "the sample layout is not built";
}

// Opening runs on time and closing does not. 62 steps of 16 ms are 992 ms, just short of open; the
// 63rd makes 1008 ms, and the openness must stop at 1 instead of running past it. Closing drops it
// to 0 with no update in between.
TEST(VolcanoDoor, ClosesAtOnceAndOpensInOneSecond)
{
    UIwidget placeholder(UIrect{0, 0, 72, 100});
    auto* door = new VolcanoDoorW(&placeholder);
    door->setOpen(true);
    for (int i = 0; i < 62; ++i)
        door->update(16);
    EXPECT_LT(door->openness, 1.0f);
    door->update(16);
    EXPECT_FLOAT_EQ(door->openness, 1.0f);
    door->update(16);
    EXPECT_FLOAT_EQ(door->openness, 1.0f);
    door->setOpen(false);
    EXPECT_EQ(door->openness, 0.0f);
    EXPECT_FALSE(door->isOpen);
}

// A new door's swing phase, speed and clock come from the generator in that
// order, each drawn from a range that leaves out its upper end.
TEST(VolcanoDoor, ANewDoorDrawsItsPhaseSpeedAndClockInOrder)
{
    for (unsigned seed : {1u, 5u, 17u}) {
        qmSrand(seed);
        // Declarators in one declaration are initialised from left to right, so a, b and c hold
        // the first, second and third numbers.
        const float a = static_cast<float>(qmRand()), b = static_cast<float>(qmRand()),
                    c = static_cast<float>(qmRand());
        // Seeding again rewinds the generator, so the door draws the same three numbers. Any other
        // draw made while it is built would shift them and fail the checks.
        qmSrand(seed);
        UIwidget placeholder(UIrect{0, 0, 72, 100});
        auto* door = new VolcanoDoorW(&placeholder);
        EXPECT_FLOAT_EQ(door->phaseA, a / 32768.0f) << seed;
        // Runs from 0.95 up to just under 1.05; a draw of 16384 is half the range and gives 1.0.
        EXPECT_FLOAT_EQ(door->speedA, 0.95f + b / 32768.0f * 0.1f) << seed;
        EXPECT_FLOAT_EQ(door->time, c / 32768.0f) << seed;
    }
}

// The position among the siblings sets where the door comes in the placeholder's order: after the
// first child and before whatever followed it. The door also takes its width from the placeholder.
TEST(VolcanoDoor, SplicesInAfterThePlaceholdersFirstChild)
{
    UIwidget placeholder(UIrect{0, 0, 72, 100});
    auto* first = new UIwidget(UIrect{0, 0, 72, 100});
    auto* second = new UIwidget(UIrect{0, 0, 10, 10});
    placeholder.addChild(first);
    placeholder.addChild(second);
    auto* door = new VolcanoDoorW(&placeholder);
    EXPECT_EQ(placeholder.firstChild, first);
    EXPECT_EQ(first->nextSibling, door);
    EXPECT_EQ(door->nextSibling, second);
    EXPECT_EQ(door->parent, &placeholder);
    EXPECT_EQ(door->w, 72);

    // Without a first child the door is appended instead of linking after nothing.
    UIwidget bare(UIrect{0, 0, 72, 100});
    auto* alone = new VolcanoDoorW(&bare);
    EXPECT_EQ(bare.firstChild, alone);
    EXPECT_EQ(alone->nextSibling, nullptr);
    EXPECT_EQ(alone->parent, &bare);
    // Unlinking comes before the delete, so the placeholder is not left pointing at a door that no
    // longer exists.
    placeholder.removeChild(door);
    delete door;
}

// One cycle goes through 0, -10, 0, 10 and back to 0. The value at 0.125 fixes the shape of the
// curve: -7.5 is neither the -5 of a straight line nor the -7.07 of a sine.
TEST(VolcanoDoor, SignSwingsBetweenMinusAndPlusTenDegrees)
{
    const struct {
        float phase, degrees;
    } cases[] = {{0, 0}, {0.25f, -10}, {0.5f, 0}, {0.75f, 10}, {1, 0}, {0.125f, -7.5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(VolcanoDoorW::swingAngle(c.phase), c.degrees, 1e-4f) << c.phase;
}

TEST(VolcanoDoor, HoverGlowsAlwaysButSoundsOnlyWhenOpen)
{
    FakeInput input;
    UIwidget root(UIrect{0, 0, 800, 600});
    auto* placeholder = new UIwidget(UIrect{100, 100, 72, 100});
    placeholder->clickId = 5;
    placeholder->addChild(new UIwidget(UIrect{0, 0, 72, 100}));
    root.addChild(placeholder);
    auto* door = new VolcanoDoorW(placeholder);
    // The main root is a global, and the one set here is a local of this test, so the old value is
    // kept and put back at the end.
    UIwidget* savedRoot = uiMainRoot;
    uiMainRoot = &root;
    // Inside the door, which spans 100 to 172 across and 100 to 200 down.
    input.moveTo(130, 150);
    for (int i = 0; i < 10; ++i)
        root.update(16);
    EXPECT_TRUE(door->hovered);
    EXPECT_GT(door->glow, 0.5f);
    // The door is still closed here, so it glows under the pointer but makes no sound.
    EXPECT_EQ(door->hoverSounds, 0);

    // The sound belongs to the moment of entering, so the pointer has to leave before the door
    // opens; otherwise there would be no new entry to hear.
    input.moveTo(500, 500);
    root.update(16);
    EXPECT_FALSE(door->hovered);
    door->setOpen(true);
    input.moveTo(130, 150);
    root.update(16);
    root.update(16);
    EXPECT_EQ(door->hoverSounds, 1); // once on entering, not every step
    uiMainRoot = savedRoot;
}

TEST(VolcanoDoor, TheRunDoorsCarryTheirOwnSignsAndAGamesDoorTheOneRegistered)
{
    using namespace uires;
    // Compares all four parts of the sign and prints the door's id on a failure, since several ids
    // go through the same checks.
    auto expectSign = [](int id, int image, int rect, bool emblem, bool lowered) {
        const VolcanoDoorW::Sign s = VolcanoDoorW::signFor(id);
        EXPECT_EQ(s.image, image) << id;
        EXPECT_EQ(s.rect, rect) << id;
        EXPECT_EQ(s.emblem, emblem) << id;
        EXPECT_EQ(s.lowered, lowered) << id;
    };
    expectSign(wid::W_DOOR_RUN_EASY, img::IMG_SIGNS_B, rect::RECT_SIGN_RUN_EASY, false, false);
    expectSign(wid::W_DOOR_RUN_MEDIUM, img::IMG_SIGNS_A, rect::RECT_SIGN_RUN_MEDIUM, false, false);
    expectSign(wid::W_DOOR_RUN_HARD, img::IMG_SIGNS_B, rect::RECT_SIGN_RUN_HARD, false, false);
    // A door no game registered carries the easy run's sign.
    expectSign(12345, img::IMG_SIGNS_B, rect::RECT_SIGN_RUN_EASY, false, false);

    EXPECT_TRUE(VolcanoDoorW::setSign(12345, {img::IMG_SIGNS_A, rect::RECT_SIGN_RUN_MEDIUM, true, false}));
    // The same id again replaces its sign and takes no second place in the table.
    EXPECT_TRUE(VolcanoDoorW::setSign(12345, {img::IMG_SIGNS_A, rect::RECT_SIGN_RUN_HARD, false, true}));
    expectSign(12345, img::IMG_SIGNS_A, rect::RECT_SIGN_RUN_HARD, false, true);
    // Starts at 1 because door 12345 already holds one place; the loop fills the other kSigns - 1,
    // and the next new id is refused.
    for (int i = 1; i < VolcanoDoorW::kSigns; ++i)
        EXPECT_TRUE(VolcanoDoorW::setSign(20000 + i, {}));
    EXPECT_FALSE(VolcanoDoorW::setSign(30000, {})) << "past the table's size";
    // Empties the table, which is global, so later tests start clean; the door then falls back to
    // the easy run's sign.
    VolcanoDoorW::forgetSigns();
    expectSign(12345, img::IMG_SIGNS_B, rect::RECT_SIGN_RUN_EASY, false, false);
}

// The alpha arrives on a scale where 256 is opaque, but it has to fit in one byte. Shifted as it
// is, 256 would wrap to 0 and the title would vanish, so it is held at 255; a negative alpha is
// held at 0.
TEST(MapLogo, AlphaOfAFullyOpaqueParentStaysOpaque)
{
    EXPECT_EQ(MapLogoW::colourWithAlpha(0xFFFFFF, 256), 0xFFFFFFFFu);
    EXPECT_EQ(MapLogoW::colourWithAlpha(0x000000, 128), 0x80000000u);
    EXPECT_EQ(MapLogoW::colourWithAlpha(0x123456, -4), 0x00123456u);
}

// A board mode shows the look registered for it last; one without a look, or
// whose look was taken back, shows none; a full table refuses a new mode but
// still replaces a registered one.
TEST(MapLogo, EachBoardModeShowsTheLookRegisteredForIt)
{
    // The table hands back the very address it was given, so a look must outlive its registration.
    // These two are locals, hence the forgetLooks at the end.
    const MapLogoW::Look a{1, 2, 3, 1.0f, false, 0}, b{4, 5, 6, 1.2f, true, 0};
    ASSERT_TRUE(MapLogoW::setLook(0x100, &a));
    ASSERT_TRUE(MapLogoW::setLook(0x200, &a));
    EXPECT_EQ(MapLogoW::lookFor(0x100), &a);
    EXPECT_EQ(MapLogoW::lookFor(0x200), &a);
    EXPECT_EQ(MapLogoW::lookFor(0x300), nullptr);
    ASSERT_TRUE(MapLogoW::setLook(0x100, &b));
    EXPECT_EQ(MapLogoW::lookFor(0x100), &b);
    // A null look takes the mode's look away, but the mode keeps its place in the table.
    ASSERT_TRUE(MapLogoW::setLook(0x200, nullptr));
    EXPECT_EQ(MapLogoW::lookFor(0x200), nullptr);
    // Starts at 2 because 0x100 and 0x200 both still count, the second even without a look. That
    // fills the table, so 0x300 is refused.
    for (int i = 2; i < MapLogoW::kLooks; ++i)
        ASSERT_TRUE(MapLogoW::setLook(0x1000 + i, &a)) << i;
    EXPECT_FALSE(MapLogoW::setLook(0x300, &a));
    EXPECT_EQ(MapLogoW::lookFor(0x300), nullptr);
    EXPECT_TRUE(MapLogoW::setLook(0x100, &a));
    MapLogoW::forgetLooks();
    EXPECT_EQ(MapLogoW::lookFor(0x100), nullptr);
}

// Holds a title whose level set starts with a firework level and whose look is registered, but
// publishes neither the set nor a badge. A test adds those itself, so it can check what happens
// while one is absent.
class MapLogoDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadProjectLayout();
        set = std::make_unique<LevelSetProgress>(0);
        set->setLevel(0, std::make_unique<LevelDef>(u"a", 0, BoardMode::kFirework, 0, 10, 6, 72.0f, 36.0f));
        holder = std::make_unique<UIwidgetS>(UIrect{0, 0, 256, 128});
        logo = new MapLogoW(holder.get());
        // The firework game's look, as its registration gives it.
        MapLogoW::setLook(BoardMode::kFirework, &look);
    }
    void TearDown() override
    {
        // The registered look is a member of this fixture, so the table must let go of it before
        // the fixture is destroyed.
        MapLogoW::forgetLooks();
        currentLevelSet = nullptr;
        badge.reset();
        MapPanels::badge = nullptr;
        // The title goes with its holder before the resources it draws from are deleted.
        holder.reset();
        delete uiResources;
        uiResources = nullptr;
    }
    // Updates with no elapsed time, draws once and returns the calls that used the logo sheet. The
    // caption's letters come through the same kind of call, so the sprite is what tells them
    // apart.
    std::vector<RecordedCall> panels()
    {
        g.clearCalls();
        holder->update(0);
        logo->draw(&g);
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : g.callsOf("drawSpritePointsSubColour"))
            if (c.sprite == uiResources->images.get(uires::img::IMG_MAP_LOGOS))
                out.push_back(c);
        return out;
    }

    const MapLogoW::Look look{uires::img::IMG_MAP_LOGOS,
                              uires::rect::RECT_MAP_LOGO_FIREWORK,
                              uires::str::STR_SET_FIREWORK,
                              1.2f,
                              false,
                              0xFFFFFF};
    RecordingRenderer g;
    std::unique_ptr<LevelSetProgress> set;
    std::unique_ptr<UIwidgetS> holder;
    std::unique_ptr<UIwidget> badge;
    MapLogoW* logo = nullptr;
};

// Takes the conditions one at a time. Without a set the mode stays -1; with a set the mode is
// known, yet nothing is drawn until a badge exists.
TEST_F(MapLogoDraw, NeedsTheBadgeAndTheSetAndAKnownMode)
{
    EXPECT_TRUE(panels().empty()); // no set
    EXPECT_EQ(logo->boardMode, -1);
    currentLevelSet = set.get();
    EXPECT_TRUE(panels().empty()); // no badge
    EXPECT_EQ(logo->boardMode, BoardMode::kFirework);
    badge = std::make_unique<UIwidget>(UIrect{300, 50, 200, 100});
    new BadgeW(badge.get());
    // Changes the level inside the set, and mode 1 has no registered look. Both set and badge are
    // present now, so the missing look alone stops the drawing.
    set->level(0)->boardMode = 1;
    EXPECT_TRUE(panels().empty()); // a mode without a title
}

// The shadow has to come first so that the panel covers it. It is black with alpha 0x80, while the
// panel is opaque white.
TEST_F(MapLogoDraw, DrawsAShadowAtHalfAlphaThenThePanel)
{
    currentLevelSet = set.get();
    badge = std::make_unique<UIwidget>(UIrect{300, 50, 200, 100});
    new BadgeW(badge.get());
    badge->update(0);
    const std::vector<RecordedCall> calls = panels();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].colour, 0x80000000u);
    EXPECT_EQ(calls[1].colour, 0xFFFFFFFFu);
    // The shadow lies 6 pixels right of and below the panel.
    EXPECT_FLOAT_EQ(calls[0].args[0], calls[1].args[0] + 6);
    EXPECT_FLOAT_EQ(calls[0].args[1], calls[1].args[1] + 6);
}

// The caption is drawn at the parent's scale, however wide it is: a long
// caption's letters are as tall as a short one's.
TEST_F(MapLogoDraw, TheCaptionKeepsItsSizeHoweverLong)
{
    currentLevelSet = set.get();
    badge = std::make_unique<UIwidget>(UIrect{300, 50, 200, 100});
    new BadgeW(badge.get());
    badge->update(0);
    QMSprite* logos = uiResources->images.get(uires::img::IMG_MAP_LOGOS);
    auto tallestLetter = [&](int text) {
        // A copy of the fixture's look that differs in its text alone, so any change in letter
        // size comes from the caption's length.
        const MapLogoW::Look captioned{look.image, look.rect, text, look.scale, look.inset, look.caption};
        MapLogoW::setLook(BoardMode::kFirework, &captioned);
        g.clearCalls();
        holder->update(0);
        logo->draw(&g);
        float tallest = 0;
        // The distance between a letter's first and third corners is used, so a tilted title
        // measures the same as a level one. The tallest letter is kept because letters differ in
        // height.
        for (const RecordedCall& c : g.callsOf("drawSpritePointsSubColour"))
            if (c.sprite != logos)
                tallest = std::max(tallest, std::hypot(c.args[4] - c.args[0], c.args[5] - c.args[1]));
        // The table still points at the local look above, so the fixture's own look is put back
        // before that one goes out of scope.
        MapLogoW::setLook(BoardMode::kFirework, &look);
        return tallest;
    };
    const float shortCaption = tallestLetter(uires::str::STR_SET_FIREWORK);
    const float longCaption = tallestLetter(uires::str::STR_POPUP1_BODY);
    // Two captions that drew no letters would both measure 0 and compare equal, so at least one
    // letter must have been found first.
    ASSERT_GT(shortCaption, 0.0f);
    EXPECT_FLOAT_EQ(longCaption, shortCaption);
}

} // namespace
