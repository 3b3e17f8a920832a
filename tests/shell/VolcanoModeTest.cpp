// The volcano area's rules: which doors the earned unlocks open, the order in
// which new unlocks are announced, builder runs as one permutation of the
// three builders, the run queue's bounds and leaving once; on the project's
// own layout, the door tooltips and the introduction popups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/board/BoardHarness.h"
#include "games/GameFactory.h"
#include "puzzle/GameManager.h"
#include "puzzle/TilePicture.h"
#include "shell/PLGame.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetT.h"
#include "widgets/Installer.h"
#include "widgets/PopupOverlay.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/WidgetSlots.h"

#include "engine/Random.h"
#include "platform/CrtRand.h"
#include "state/GameState.h"
#include "shell/QuietScreen.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "support/TestRegistry.h"
#include "support/LayoutOnRoot.h"

namespace {

// Gives each test a registry home of its own, a fresh profile and a screen table in which every
// slot but the volcano's holds a QuietScreen. Starting a level or leaving therefore only changes
// which screen is current, and the tests can compare that pointer with an entry of stand.
class Volcano : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared so that the load below reads this test's registry home and does not keep what an
        // earlier test loaded.
        GlobalSettings::loaded = false;
        loadGlobalSettings();
        // Must be set before a profile is selected: p() and the rules under test need the profile
        // to be a PelnoraProfile.
        setProfileFactory(&createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"Lava"));
        for (int i = 0; i < ScreenCount; ++i)
            ScreenState::subGames[i] = &stand[i];
        // Comes after the loop, which has just put a quiet screen into this slot too.
        ScreenState::subGames[ScreenVolcano] = &screen;
    }
    void TearDown() override
    {
        // The screen table and the selected profile belong to this test alone, and the table
        // points at members of the fixture, so all of it is undone before the fixture is
        // destroyed.
        shutdownProfiles();
        setProfileFactory(nullptr);
        GlobalSettings::loaded = false;
        resetShellState();
        resetScreenSwitch();
        // Builder runs draw random numbers; seeding again keeps the next test from depending on
        // how many were drawn here.
        qmSrand(1);
    }
    PelnoraProfile& p() { return *currentProfile(); }

    testsupport::ScopedRegistryHome home{"volcano"};
    QuietScreen stand[ScreenCount];
    VolcanoMode screen;
};

} // namespace

TEST_F(Volcano, ADoorWhoseUnlockIsNotEarnedIgnoresItsCommand)
{
    // Nothing is earned yet, so the command leaves the chosen kind at -1. The bits are set
    // directly in this test, without an enter, which would work them out again from the levels
    // played.
    screen.onEvent(226);
    EXPECT_EQ(screen.chosenKind, -1);
    p().fruitSet.earned = 0x80;
    screen.onEvent(226);
    EXPECT_EQ(screen.chosenKind, 226);
    EXPECT_EQ(screen.chosenDifficulty, -1);
    // The easy run is opened by 0x10 of the same set, which is not earned here. A refused command
    // also leaves the earlier choice of 226 as it was.
    screen.onEvent(223);
    EXPECT_EQ(screen.chosenKind, 226) << "the easy run needs its own bit";
    // Without a profile the door counts as closed, and a number that belongs to no door is refused
    // even with one.
    EXPECT_FALSE(volcano::commandEnabled(nullptr, 226));
    EXPECT_FALSE(volcano::commandEnabled(&p(), 999));
}

TEST_F(Volcano, NewUnlocksAreAnnouncedInTheirOrder)
{
    // The first three columns are the new bits given to the three sets, the last two the set and
    // bit expected first; sets count 0 for firework, 1 for fruit and 2 for tiki. In the first row
    // fruit 0x10 and tiki 0x400 are both new and the tiki bit wins; in the second, fruit 0x200
    // goes ahead of both fruit 0x10 and tiki 0x200. A set of -1 means that nothing is new.
    struct Case {
        int fruit, tiki, firework;
        int set, bit;
    } cases[] = {
        {0x10, 0x400, 0, 2, 0x400},    {0x10 | 0x200, 0x200, 0, 1, 0x200},
        {0x10 | 0x800, 0, 0, 1, 0x10}, {0x20, 0, 0x800, 0, 0x800},
        {0x40, 0, 0x4000, 0, 0x4000},  {0x40 | 0x80, 0, 0, 1, 0x40},
        {1, 0x80, 0, 2, 0x80},         {0, 2, 1, 2, 2},
        {0, 0, 0x100, 0, 0x100},       {0, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        p().fruitSet.newUnlocks = c.fruit;
        p().tikiSet.newUnlocks = c.tiki;
        p().fireworkSet.newUnlocks = c.firework;
        int set = -1, bit = 0;
        EXPECT_EQ(volcano::findNewUnlock(p(), set, bit), c.set >= 0);
        if (c.set >= 0) {
            EXPECT_EQ(set, c.set) << c.fruit << " " << c.tiki << " " << c.firework;
            EXPECT_EQ(bit, c.bit) << c.fruit << " " << c.tiki << " " << c.firework;
        }
    }
}

TEST_F(Volcano, ABuilderRunQueuesTheThreeBuildersOfOneDifficultyInChangingOrders)
{
    std::set<std::vector<LevelDef*>> orders;
    // The order is drawn at random, so one run may repeat the order of another; twelve give it
    // room to change.
    for (int run = 0; run < 12; ++run) {
        screen.enter(nullptr);
        // Entering recomputes the earned bits from the levels played; this
        // profile has earned the medium run.
        p().fruitSet.earned = 0x20;
        // 224 is the door of the medium run and 240 the start. The door already settles the
        // difficulty, so no difficulty event comes between them.
        screen.onEvent(224);
        screen.onEvent(240);
        std::vector<LevelDef*> q(screen.queue.begin(), screen.queue.end());
        std::vector<LevelDef*> want = {screen.level(volcano::FruitBuilder, 1),
                                       screen.level(volcano::FireworkBuilder, 1),
                                       screen.level(volcano::DoraZivadoz, 1)};
        // This form of is_permutation takes the second list to be at least as long as the first,
        // so the queue may not grow beyond the three entries of want.
        EXPECT_TRUE(std::is_permutation(q.begin(), q.end(), want.begin()));
        // Levels in a run have to end so that the next can follow; a builder chosen on its own is
        // endless instead, as a later test checks.
        for (LevelDef* l : q)
            EXPECT_EQ(l->endless, 0);
        EXPECT_EQ(challengeDifficulty(), 1);
        EXPECT_EQ(challengeTypeIndex(), 1);
        EXPECT_EQ(screen.runPosition, 0);
        EXPECT_EQ(ScreenState::currentScreen, &stand[ScreenLevel]);
        orders.insert(q);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST_F(Volcano, TheRunQueueEndsAfterItsThreeEntries)
{
    // Entering comes first because it works out the earned bits anew and would wipe the one set
    // below.
    screen.enter(nullptr);
    p().fruitSet.earned = 0x10;
    screen.onEvent(223);
    screen.onEvent(240);
    // The start stands at position 0, so the two turns of the loop move to 1 and 2, the last
    // entry.
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(screen.hasNextChallenge());
        screen.nextChallenge();
        EXPECT_EQ(screen.runPosition, i);
    }
    EXPECT_FALSE(screen.hasNextChallenge());
    // With no entry left the position stays at 2 and the volcano screen is asked for instead of a
    // level.
    screen.nextChallenge();
    EXPECT_EQ(screen.runPosition, 2);
    EXPECT_EQ(requestedSubGame(), ScreenVolcano);
    // Positions outside 0 to 2 are answered with -1 on both sides, so a caller may ask without
    // checking first.
    EXPECT_EQ(screen.queuedChallengeMode(3), -1);
    EXPECT_EQ(screen.queuedChallengeMode(-1), -1);
}

TEST_F(Volcano, ASingleBuilderIsEndlessAndLeavingHappensOnce)
{
    screen.enter(nullptr);
    p().tikiSet.earned = 0x80;
    screen.onEvent(228);
    // 237 chooses difficulty 2 and starts at once: the queue is filled without a 240. Only its
    // first place is used, and the set the level belongs to becomes the current one.
    screen.onEvent(237);
    EXPECT_EQ(screen.queue[0], screen.level(volcano::DoraZivadoz, 2));
    EXPECT_EQ(screen.queue[0]->endless, 1);
    EXPECT_EQ(screen.queue[1], nullptr);
    EXPECT_EQ(challengeTypeIndex(), 4);
    EXPECT_EQ(currentLevelSet, &p().tikiSet);

    // Entering again clears the choice of the challenge just started, so the -1 expected at the
    // end is already in place before the exit. Event 233 leaves for the front end and sets busy,
    // and from then on events must change nothing.
    screen.enter(nullptr);
    screen.onEvent(233);
    EXPECT_TRUE(screen.busy);
    EXPECT_EQ(ScreenState::currentScreen, &stand[ScreenFrontend]);
    screen.onEvent(228);
    EXPECT_EQ(screen.chosenKind, -1) << "events after leaving are ignored";
}

// The projection the OpenGL renderer loads is the one the screen's own
// lens makes, from the start.
TEST_F(Volcano, TheCameraProjectsWithTheVolcanosLensFromTheStart)
{
    // Read straight after construction, with no enter before it, because a renderer may ask for
    // the projection before the first frame.
    const GDCamera& c = screen.camera;
    EXPECT_FLOAT_EQ(c.fov, 0.5236f);
    EXPECT_FLOAT_EQ(c.zNear, 8.0f);
    // The vertical scale is one over the tangent of half the angle: 0.5236 radians is 30 degrees,
    // the tangent of 15 degrees is 0.268, and the scale comes to about 3.73. The horizontal one is
    // that divided by the aspect, about 2.80 at 4 to 3.
    EXPECT_FLOAT_EQ(c.yScale, 1.0f / std::tan(0.5236f / 2));
    EXPECT_FLOAT_EQ(c.xScale, c.yScale / c.aspect);
    // Taken as depthA - depthB / d, the two map a distance d to OpenGL's depth range: the near
    // plane at 8 gives -1 and the far plane gives 1.
    EXPECT_FLOAT_EQ(c.depthA, (c.zFar + 8.0f) / (c.zFar - 8.0f));
    EXPECT_FLOAT_EQ(c.depthB, 2.0f * c.zFar * 8.0f / (c.zFar - 8.0f));
}

// A single challenge has no difficulty until one of its three buttons gives
// it: a start before that (event 240, the run page's) starts nothing, where
// a difficulty of -1 would take the level before the table's row.
TEST_F(Volcano, AStartWithoutADifficultyStartsNothing)
{
    screen.enter(nullptr);
    p().tikiSet.earned = 0x80;
    screen.onEvent(228);
    screen.onEvent(240);
    // A refused start has to leave no trace: no level queued, the position still before the first
    // entry, and no screen switched to or waiting.
    for (LevelDef* l : screen.queue)
        EXPECT_EQ(l, nullptr);
    EXPECT_EQ(screen.runPosition, -1);
    EXPECT_EQ(challengeDifficulty(), -1);
    EXPECT_EQ(ScreenState::pendingScreen, nullptr);
    EXPECT_NE(ScreenState::currentScreen, &stand[ScreenLevel]);
}

TEST_F(Volcano, OnlyABuilderRunForgetsTheLastResults)
{
    // Both doors are open at once, so the two kinds of challenge can be chosen one after the other
    // with the same old results in place.
    p().fruitSet.earned = 0x10 | 0x80;
    challengeResults[0] = challengeResults[1] = challengeResults[2] = 5.0f;
    screen.onEvent(226);
    EXPECT_EQ(challengeResults[2], 5.0f) << "a single challenge keeps them";
    // 238 drops the single challenge. Choosing the run's door is then enough to set the results to
    // -1, before any start.
    screen.onEvent(238);
    screen.onEvent(223);
    for (float r : challengeResults)
        EXPECT_EQ(r, -1.0f);
}

namespace {

using namespace uires;

// The volcano tree on the main root, the project's layout loaded, a fake
// pointer.
class VolcanoOnLayout : public Volcano {
protected:
    void SetUp() override
    {
        // The base comes first, so the profile and the screen table are in place when the layout
        // is installed. TearDown goes the opposite way.
        Volcano::SetUp();
        ASSERT_TRUE(layout.install()) << "the sample UI file is built with the tests";
        root.addChild(set.widgetTrees.get(tree::TREE_VOLCANO));
    }
    void TearDown() override
    {
        // Any popup is closed while the layout still exists, since the popup and its holder are
        // trees of that layout.
        showPopup(-1);
        layout.uninstall();
        Volcano::TearDown();
    }
    std::u16string text(int t, int id)
    {
        // A widget that is missing, is no text widget or has no text gives an empty string, so a
        // wrong id shows up as a failed comparison and not as a crash.
        auto* w = dynamic_cast<UIwidgetT*>(set.findWidget(t, id));
        return w && w->text ? std::u16string(w->text) : std::u16string();
    }
    bool visible(int t, int id) { return set.findWidget(t, id)->isVisible(); }
    std::u16string string(int i) { return set.strings.get(i); }
    // Null when no popup is up, which the tests use to check that none was opened.
    UIwidget* popup() { return set.widgetTrees.get(tree::TREE_POPUP_HOLDER)->firstChild; }

    RecordingRenderer renderer;
    LayoutOnRoot layout;
    // The two references are bound to members of layout, so layout has to be declared above them.
    UIResourceSet& set = layout.set;
    UIwidget& root = layout.root;
    FakeInput input;
};

} // namespace

// The pages are drawn over the rest by hiding them for the main root's draw
// and drawing them after it; a page that was hidden before the draw is
// hidden after it, and only the shown ones are drawn on top.
TEST_F(VolcanoOnLayout, DrawingLeavesEachPageAsShownOrHiddenAsItWas)
{
    UIwidget* buttons = set.widgetTrees.get(tree::TREE_VOLCANO_DIFFICULTY);
    UIwidget* start = set.widgetTrees.get(tree::TREE_VOLCANO_START);
    ASSERT_TRUE(buttons && start);
    // The pages are hung on the root by hand, one hidden and one shown, so a draw that restored
    // both to the same state would fail on one of them.
    root.addChild(buttons);
    root.addChild(start);
    buttons->setVisible(false);
    start->setVisible(true);
    screen.draw(&renderer);
    EXPECT_FALSE(buttons->isVisible());
    EXPECT_TRUE(start->isVisible());
    // A draw that left the hidden page visible would have it drawn as a shown one the next time,
    // hence the second pass.
    screen.draw(&renderer);
    EXPECT_FALSE(buttons->isVisible()) << "a second draw shows it no more than the first";
}

TEST_F(VolcanoOnLayout, TheTooltipFadesToTheTextOfTheDoorsUnlockState)
{
    screen.enter(nullptr);
    p().fruitSet.earned = p().fruitSet.announced = 0x10; // the easy run is open
    p().fruitSet.newUnlocks = 0;
    // No event list arms the doors in this test, so the two that the pointer visits get their
    // commands here.
    set.findWidget(tree::TREE_VOLCANO, wid::W_DOOR_RUN_EASY)->clickId = 223;
    set.findWidget(tree::TREE_VOLCANO, wid::W_DOOR_SMOOTHIE)->clickId = 226;
    UIwidget* doors = set.findWidget(tree::TREE_VOLCANO, wid::W_DOORS);
    // The first child of a door holds two text widgets side by side: the tip for the locked door,
    // then the one for the open door.
    auto firstText = [&](int door, bool second) {
        UIwidget* t = set.findWidget(tree::TREE_VOLCANO, door)->firstChild->firstChild;
        return std::u16string(dynamic_cast<UIwidgetT*>(second ? t->nextSibling : t)->text);
    };
    // A door's position is relative to the widget that holds all the doors, so both offsets are
    // added, plus half the door's size.
    auto centre = [&](int door) {
        UIwidget* d = set.findWidget(tree::TREE_VOLCANO, door);
        return UIpoint{static_cast<int>(doors->x + d->x + d->w / 2), static_cast<int>(doors->y + d->y + d->h / 2)};
    };
    const struct {
        const char* what;
        UIpoint at;
        std::u16string text;
    } cases[] = {
        {"an open door", centre(wid::W_DOOR_RUN_EASY), firstText(wid::W_DOOR_RUN_EASY, true)},
        {"a locked door", centre(wid::W_DOOR_SMOOTHIE), firstText(wid::W_DOOR_SMOOTHIE, false)},
        {"no door", UIpoint{5, 5}, firstText(wid::W_DOOR_NONE, false)},
    };
    for (const auto& c : cases) {
        input.moveTo(c.at.x, c.at.y);
        // Half a second: the old text fades out, the new one is set and fades in.
        for (int step = 0; step < 32; ++step)
            screen.update(16);
        EXPECT_EQ(text(tree::TREE_VOLCANO, wid::W_DOOR_TOOLTIP_TEXT), c.text) << c.what;
        // 256 is full strength; a lower value would mean the new text is still fading in.
        EXPECT_EQ(set.findWidget(tree::TREE_VOLCANO, wid::W_DOOR_TOOLTIP_TEXT)->alpha, 256) << c.what;
    }
}

TEST_F(VolcanoOnLayout, TheFirstLevelOfABuilderRunIntroducesTheBuilderThatComesFirst)
{
    p().fruitSet.earned = 0x20;
    std::set<LevelDef*> firsts;
    // The first builder is random, and the last check wants each of the three to have led at least
    // once, so a few runs would not do.
    for (int run = 0; run < 12; ++run) {
        screen.enter(nullptr);
        p().fruitSet.earned = 0x20;
        screen.onEvent(224);
        screen.onEvent(240);
        // Called directly, because the level screen is a quiet one here and does not open the
        // introduction itself.
        screen.showChallengeIntro();
        ASSERT_EQ(popup(), set.widgetTrees.get(tree::TREE_BUILDER_RUN_INTRO));
        EXPECT_EQ(text(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_TITLE), string(str::STR_BUILDER_RUN_MEDIUM));
        // Whichever builder comes first, the popup says what the run is.
        EXPECT_TRUE(visible(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_TEXT));
        EXPECT_NE(text(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_TEXT).find(u"one after another"),
                  std::u16string::npos);
        // Each hint shows exactly when its own builder leads. When the Smoothie builder leads,
        // both comparisons expect a hidden hint.
        EXPECT_EQ(visible(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_HINT_DORA),
                  screen.queue[0] == screen.level(volcano::DoraZivadoz, 1));
        EXPECT_EQ(visible(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_HINT_FIREWORK),
                  screen.queue[0] == screen.level(volcano::FireworkBuilder, 1));
        firsts.insert(screen.queue[0]);
        // The popup is closed first, so the null checked after the next challenge cannot be
        // mistaken for, or spoiled by, the one from this level.
        showPopup(-1);
        screen.nextChallenge();
        screen.showChallengeIntro();
        EXPECT_EQ(popup(), nullptr) << "only the first level of a run";
    }
    EXPECT_EQ(firsts.size(), 3u) << "each builder came first in some run";
}

TEST_F(VolcanoOnLayout, ASingleBuilderHasItsOwnIntroductionAndOtherKindsNone)
{
    // Each row gives the door's command, the set and bit that open it, the three strings expected
    // and which of the two hints shows. The Smoothie builder has neither hint.
    const struct {
        int command, set, bit, title, line1, line2;
        bool dora, firework;
    } cases[] = {
        {226, 1, 0x80, str::STR_TITLE_SMOOTHIE_BUILDER, str::STR_SMOOTHIE_BUILDER_TEXT1,
         str::STR_SMOOTHIE_BUILDER_TEXT2, false, false},
        {227, 0, 0x80, str::STR_TITLE_FIREWORK_BUILDER, str::STR_FIREWORK_BUILDER_TEXT1,
         str::STR_FIREWORK_BUILDER_TEXT2, false, true},
        {228, 2, 0x80, str::STR_TITLE_DORA_ZIVADOZ, str::STR_TIKI_BUILDER_TEXT1, str::STR_TIKI_BUILDER_TEXT2, true,
         false},
    };
    for (const auto& c : cases) {
        screen.enter(nullptr);
        // Has to follow the enter, which works out the earned bits again, and so is repeated for
        // each row.
        p().set(c.set).earned = c.bit;
        screen.onEvent(c.command);
        screen.onEvent(235);
        screen.showChallengeIntro();
        ASSERT_EQ(popup(), set.widgetTrees.get(tree::TREE_SINGLE_BUILDER_INTRO)) << c.command;
        EXPECT_EQ(text(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_TITLE), string(c.title));
        EXPECT_EQ(text(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_TEXT_1), string(c.line1));
        EXPECT_EQ(text(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_TEXT_2), string(c.line2));
        EXPECT_EQ(visible(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_HINT_DORA), c.dora);
        EXPECT_EQ(visible(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_HINT_FIREWORK), c.firework);
        showPopup(-1);
    }
    // The same steps for a challenge that is no builder: the level starts, but asking for its
    // introduction must open nothing.
    screen.enter(nullptr);
    p().fruitSet.earned = 0x100;
    screen.onEvent(229);
    screen.onEvent(236);
    screen.showChallengeIntro();
    EXPECT_EQ(popup(), nullptr) << "memory pairs have no introduction";
}

TEST_F(VolcanoOnLayout, WhileAnUnlockWaitsTheDoorsAreDisarmedFromTheFirstStep)
{
    UIcontext context{&screen, nullptr, &set};
    // The event list run below acts through the global context, so this one is put in place for
    // the test and the former one returned at the end.
    UIcontext* before = std::exchange(uiContext, &context);
    screen.enter(nullptr);
    // Not everything announced: the profile's record runs ahead of what is earned.
    p().fruitSet.earned = 0x10;
    p().fruitSet.announced = 0x30;
    p().fruitSet.newUnlocks = 0x10;
    // Two seconds, of which the single step of 16 milliseconds takes only a little, so the doors
    // are seen while the delay is still running.
    screen.announceDelay = 2.0f;
    UIwidget* door = set.findWidget(tree::TREE_VOLCANO, wid::W_DOOR_RUN_EASY);
    // Arms the door first and checks it: were its command already negative, the last check would
    // pass without the step having done anything.
    context.runEventList(evl::EVL_VOLCANO_ARM_DOORS);
    ASSERT_GE(door->clickId, 0);
    screen.update(16);
    EXPECT_GT(screen.announceDelay, 0.0f) << "still in the opening delay";
    EXPECT_LT(door->clickId, 0) << "no door takes a click before the unlock is announced";
    uiContext = before;
}

namespace {

// The doors as the game has them: the widgets installed and the profile's
// door display hooked up.
class VolcanoDoors : public VolcanoOnLayout {
protected:
    void SetUp() override
    {
        // Needs the layout from the base, since the widgets are installed onto its tree. The games
        // register their doors before the widgets are installed, and the hooks come last; TearDown
        // removes hooks, then widgets, then the layout.
        VolcanoOnLayout::SetUp();
        registerGames(); // the games' doors, as at start-up
        ASSERT_TRUE(installGameWidgets());
        installVolcanoHooks();
    }
    void TearDown() override
    {
        removeVolcanoHooks();
        removeGameWidgets();
        VolcanoOnLayout::TearDown();
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            screen.update(16);
    }
    UIwidget* widget(int id) { return set.findWidget(tree::TREE_VOLCANO, id); }
    // Takes every tree but the volcano's off the root, as a fresh visit finds it.
    void keepOnlyTheVolcano()
    {
        for (UIwidget* w = root.firstChild; w;) {
            // Read before the removal, because taking a widget out of the list may clear its link
            // to the next one.
            UIwidget* next = w->nextSibling;
            if (w != set.widgetTrees.get(tree::TREE_VOLCANO))
                root.removeChild(w);
            w = next;
        }
    }
    // How many of a door's marks show.
    int marksShown(int marks)
    {
        int n = 0;
        for (UIwidget* m = widget(marks)->firstChild; m; m = m->nextSibling)
            n += m->isVisible();
        return n;
    }
};

} // namespace

TEST_F(VolcanoDoors, WinningTheLevelThatEarnsAChallengeOpensItsDoorOnceAnnounced)
{
    // Levels 4, 8 and 12 of the Smoothie Stall were won and announced on an
    // earlier visit; winning level 16 earns the memory pairs.
    LevelSetProgress& fruit = p().fruitSet;
    // Levels are counted from 0 here, so 3, 7 and 11 are levels 4, 8 and 12, and 15 below is level
    // 16. Their marks are the bits 1, 2 and 4, followed by 8 for level 16.
    for (int i : {3, 7, 11})
        fruit.setCompleted(i);
    fruit.announced = 1 | 2 | 4;
    currentLevelSet = &fruit;
    fruit.current = 15;
    fruit.setCompleted(fruit.current);
    UIcontext context{&screen, nullptr, &set};
    UIcontext* before = std::exchange(uiContext, &context);

    // Entering finds two things that are earned but not announced: the fourth mark, 8, and the
    // door itself, 0x100.
    screen.enter(nullptr);
    VolcanoDoorW* door = volcanoDoorOn(wid::W_DOOR_SNAP);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->parent, widget(wid::W_DOOR_SNAP));
    EXPECT_FALSE(door->isOpen);
    EXPECT_TRUE(widget(wid::W_COVER_SNAP)->isVisible()) << "a locked door is covered";
    EXPECT_EQ(marksShown(wid::W_MARKS_SNAP), 3) << "the marks announced before show at once";

    // 120 steps are 1920 milliseconds, just short of the two seconds; the 60 that follow bring it
    // to 2880, past the first announcement but before the second.
    steps(120);
    EXPECT_FALSE(door->isOpen) << "the first announcement waits two seconds";
    EXPECT_EQ(marksShown(wid::W_MARKS_SNAP), 3);
    steps(60);
    EXPECT_EQ(marksShown(wid::W_MARKS_SNAP), 4) << "the fourth challenge level is announced first";
    EXPECT_FALSE(door->isOpen);
    // 3520 milliseconds in all, by which time the door's own unlock has been told. It counts as
    // open and loses its cover at once, while openness is still growing.
    steps(40);
    EXPECT_TRUE(door->isOpen);
    EXPECT_FALSE(widget(wid::W_COVER_SNAP)->isVisible());
    // Another 1120 milliseconds, a little more than the second the opening takes.
    steps(70);
    EXPECT_EQ(door->openness, 1.0f) << "the door opens over a second";
    // The value reaches exactly 1 and stops there, so it can be compared without a tolerance.
    EXPECT_EQ(fruit.announced, 0x10F);
    // 0x10F is the four marks, 1, 2, 4 and 8, together with the door's 0x100.
    EXPECT_TRUE(p().allUnlocksAnnounced());
    EXPECT_GE(widget(wid::W_DOOR_SNAP)->clickId, 0) << "once all is told the doors take clicks again";
    // Announcing one door must leave the others shut and covered, so all the rest of the table is
    // checked.
    for (const volcano::DoorParts& d : volcano::kDoorParts)
        if (d.door != wid::W_DOOR_SNAP) {
            EXPECT_FALSE(volcanoDoorOn(d.door)->isOpen) << d.door;
            EXPECT_TRUE(widget(d.cover)->isVisible()) << d.door;
        }

    // Coming back, the door is open from the start.
    screen.enter(nullptr);
    EXPECT_TRUE(door->isOpen);
    EXPECT_FALSE(widget(wid::W_COVER_SNAP)->isVisible());
    // With nothing left to announce, the visit begins without the opening delay.
    EXPECT_EQ(screen.announceDelay, 0.0f);
    uiContext = before;
}

TEST_F(VolcanoDoors, TheDoorDisplayIgnoresUnknownDoorsAndMarks)
{
    // 12345 belongs to no door, and a door has the marks 0 to 3, so 4 and -1 lie just outside on
    // either side. All four calls must do nothing.
    volcano::showUnlockWidget(12345, false, true);
    volcano::burstWidgetSparkles(12345, 0, true, true);
    volcano::burstWidgetSparkles(wid::W_DOOR_SNAP, 4, true, true);
    volcano::burstWidgetSparkles(wid::W_DOOR_SNAP, -1, true, true);
    EXPECT_EQ(marksShown(wid::W_MARKS_SNAP), 0);
    // The last valid mark. The count of 1 shows that it appears alone and does not bring the marks
    // before it along.
    volcano::burstWidgetSparkles(wid::W_DOOR_SNAP, 3, true, true);
    EXPECT_EQ(marksShown(wid::W_MARKS_SNAP), 1);
}

namespace {

// The player in frame steps, as the game runs it.
void advance(UISequencePlayer& player, int ms)
{
    // Rounds up to whole frames: 600 milliseconds become 38 steps, 608 in all.
    for (int t = 0; t < ms; t += 16)
        player.advance(16);
}

UIpoint centreOf(const UIwidget* w, const UIwidget* root)
{
    // Starts at half the widget's size and adds the offset of the widget and of each parent below
    // root; root's own offset is left out. A button of 40 by 20 at (10, 20) in a panel at (100,
    // 50) gives (130, 80).
    float x = w->w / 2, y = w->h / 2;
    for (const UIwidget* v = w; v && v != root; v = v->parent)
        x += v->x, y += v->y;
    return UIpoint{static_cast<int>(x), static_cast<int>(y)};
}

} // namespace

// A challenge plays on the board controller until its game exists: its first
// level opens with the introduction, which holds the level until its button
// closes it.
TEST_F(VolcanoDoors, AChallengesFirstLevelIntroducesTheRunAndItsButtonClosesIt)
{
    BoardHarness harness{BoardHarness::Options{}};
    PLGame level;
    UIcontext context{&level, nullptr, &set};
    UISequencePlayer player(&context);
    context.sequencePlayer = &player;
    player.root = &root;
    // The level screen and the UI players in place for this case only.
    struct InPlace {
        // Each exchange puts the test's object into the global and keeps the former one in a
        // member for the destructor. As this is an object and not plain statements, the globals
        // are also restored when an ASSERT leaves the test early.
        InPlace(PLGame* level, UIcontext* c, UISequencePlayer* p, SubGame* stand)
            : context(std::exchange(uiContext, c)), player(std::exchange(uiSequencePlayer, p)), stand(stand)
        {
            ScreenState::subGames[ScreenLevel] = level;
        }
        ~InPlace()
        {
            // The sequences are stopped while the test's player is still the global one; only then
            // do the former player and context return. inPlace is declared after the level and the
            // player, so it is destroyed before them and no global is left pointing at either.
            uiSequencePlayer->stopAll();
            uiSequencePlayer = player;
            uiContext = context;
            ScreenState::subGames[ScreenLevel] = stand;
            freeTilePictureRegistry();
            levelHooks = LevelHooks{};
            // The level hooks were just cleared as a whole, so the volcano's hooks are installed
            // again before the fixture's TearDown removes them.
            installVolcanoHooks();
        }
        UIcontext* context;
        UISequencePlayer* player;
        SubGame* stand;
    } inPlace(&level, &context, &player, &stand[ScreenLevel]);

    screen.enter(nullptr);
    p().fruitSet.earned = 0x10;
    screen.onEvent(223);
    // The real level screen is in its slot this time, so the start itself leads to the
    // introduction and the test does not ask for it.
    screen.onEvent(240);
    ASSERT_EQ(ScreenState::currentScreen, &level);
    ASSERT_EQ(popup(), set.widgetTrees.get(tree::TREE_BUILDER_RUN_INTRO));
    EXPECT_EQ(text(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_TITLE), string(str::STR_BUILDER_RUN_EASY));
    EXPECT_EQ(visible(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_HINT_DORA),
              screen.queue[0] == screen.level(volcano::DoraZivadoz, 0));
    EXPECT_EQ(popupShown, 1) << "the level waits under the popup";

    // Lets the opening sequence run, as the button takes no click until that sequence has armed
    // it.
    advance(player, 600);
    UIwidget* go = set.findWidget(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_GO);
    ASSERT_GE(go->clickId, 0) << "the popup's sequence arms its button";
    ASSERT_EQ(set.widgetTrees.get(tree::TREE_POPUP_HOLDER)->parent, &root);
    root.update(16); // lays the popup out at its full size
    // Goes through the root with a point, as a player's click would, so the button must really lie
    // where it is drawn and not be covered.
    root.click(centreOf(go, &root), context);
    EXPECT_EQ(popupShown, 0);
    // The level is released by the click at once, but the popup needs its closing sequence to
    // leave the root.
    advance(player, 600);
    EXPECT_EQ(set.widgetTrees.get(tree::TREE_POPUP_HOLDER)->parent, nullptr) << "the popup has left";

    // The run's next level has no introduction.
    screen.nextChallenge();
    EXPECT_EQ(screen.runPosition, 1);
    EXPECT_EQ(popupShown, 0);
}

// A builder run's door names its difficulty, so its page offers Start alone
// and Start plays that difficulty; a single challenge's page offers the three.
TEST_F(VolcanoDoors, ARunsPageOffersStartAloneAndASingleChallengesThreeDifficulties)
{
    UIcontext context{&screen, nullptr, &set};
    UISequencePlayer player(&context);
    context.sequencePlayer = &player;
    player.root = &root;
    UIcontext* contextBefore = std::exchange(uiContext, &context);
    UISequencePlayer* playerBefore = std::exchange(uiSequencePlayer, &player);
    // A page counts as shown only if it hangs directly on the root and is visible, since a tree
    // taken off the root may still have its visible flag set.
    auto shown = [&](int t) {
        UIwidget* w = set.widgetTrees.get(t);
        return w->parent == &root && w->isVisible();
    };
    const struct {
        int command, set, bit, difficulty;
        // The doors of the three runs, 223 to 225, are opened by 0x10, 0x20 and 0x40 of the fruit
        // set and carry difficulties 0 to 2. The firework fuses, 231, carry none, hence -1.
        bool run;
    } cases[] = {{223, 1, 0x10, 0, true}, {224, 1, 0x20, 1, true}, {225, 1, 0x40, 2, true}, {231, 0, 0x100, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        screen.enter(nullptr);
        // Earned and announced are made equal and nothing is new, because a waiting unlock would
        // keep the doors disarmed.
        p().set(c.set).earned = p().set(c.set).announced = c.bit;
        p().set(c.set).newUnlocks = 0;
        screen.onEvent(c.command);
        advance(player, 600);
        EXPECT_TRUE(shown(tree::TREE_CHALLENGE_PAGE));
        EXPECT_EQ(shown(tree::TREE_VOLCANO_START), c.run);
        EXPECT_EQ(shown(tree::TREE_VOLCANO_DIFFICULTY), !c.run);
        if (c.run) {
            UIwidget* start = set.findWidget(tree::TREE_VOLCANO_START, wid::W_VOLCANO_START);
            ASSERT_EQ(start->clickId, evl::EVL_VOLCANO_START);
            // The button lies on the page, clear of its scores.
            UIwidget* page = set.widgetTrees.get(tree::TREE_CHALLENGE_PAGE);
            UIwidget* scores = set.findWidget(tree::TREE_CHALLENGE_PAGE, wid::W_CHALLENGE_SCORES);
            // Brings the absolute positions compared below up to date after the page has moved in.
            root.update(16);
            EXPECT_GE(start->absY, page->absY);
            EXPECT_LE(start->absY + start->h, scores->absY);
            EXPECT_EQ(screen.chosenDifficulty, c.difficulty) << "Start plays the door's own difficulty";
        }
        // Clears away this case's page and buttons, so the next one cannot find them still on the
        // root and pass by mistake.
        player.stopAll();
        keepOnlyTheVolcano();
    }
    uiSequencePlayer = playerBefore;
    uiContext = contextBefore;
}

// A challenge page brings its buttons (the difficulties, or Start) and
// nothing more; event 238 drops the chosen kind and difficulty and arms the
// doors again, and starts no sequence of its own.
TEST_F(VolcanoDoors, AChallengePageBringsOnlyItsButtonsAndEvent238ArmsTheDoors)
{
    UIcontext context{&screen, nullptr, &set};
    UISequencePlayer player(&context);
    context.sequencePlayer = &player;
    player.root = &root;
    UIcontext* contextBefore = std::exchange(uiContext, &context);
    UISequencePlayer* playerBefore = std::exchange(uiSequencePlayer, &player);
    // Collects the index of each tree hanging directly on the root; comparing two such sets tells
    // exactly what a command brought in.
    auto onRoot = [&] {
        std::set<int> trees;
        for (int t = 0; t < set.widgetTrees.count; ++t)
            if (const UIwidget* w = set.widgetTrees.get(t); w && w->parent == &root)
                trees.insert(t);
        return trees;
    };
    auto anyRunning = [&] {
        for (int i = 0; i < set.sequences.count; ++i)
            if (const UISequence* q = set.sequences.get(i); q && player.isRunning(q))
                return true;
        return false;
    };
    // The doors open (set after each enter, which counts the unlocks anew).
    auto open = [&] {
        // Earned, announced and new are set together so that both doors are open and no unlock
        // waits.
        p().fireworkSet.earned = p().fireworkSet.announced = 0x100;
        p().fruitSet.earned = p().fruitSet.announced = 0x10;
        p().fireworkSet.newUnlocks = p().fruitSet.newUnlocks = 0;
    };

    const struct {
        int door, command, buttons;
    } cases[] = {
        {wid::W_DOOR_FUSE, evl::EVL_VOLCANO_DOOR_FUSE, tree::TREE_VOLCANO_DIFFICULTY},
        {wid::W_DOOR_RUN_EASY, evl::EVL_VOLCANO_DOOR_RUN_EASY, tree::TREE_VOLCANO_START},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        UIwidget* door = widget(c.door);
        ASSERT_TRUE(door);
        screen.enter(nullptr);
        open();
        context.runEventList(evl::EVL_VOLCANO_ARM_DOORS);
        advance(player, 600);
        // Taken after the arming has played out, so whatever is added later comes from the door's
        // command alone.
        const std::set<int> before = onRoot();
        ASSERT_EQ(door->clickId, c.command);
        screen.onEvent(c.command);
        advance(player, 600);
        std::set<int> added;
        for (int t : onRoot())
            if (!before.count(t))
                added.insert(t);
        EXPECT_EQ(added, (std::set<int>{tree::TREE_CHALLENGE_PAGE, c.buttons}));
        // Nothing may be running before the close event, or the same check after it would not show
        // that the event starts no sequence.
        ASSERT_FALSE(anyRunning());

        // The door is disarmed and a difficulty set by hand, so the checks after the event can
        // hold only if the event itself put them right.
        door->clickId = -1;
        screen.chosenDifficulty = 2;
        screen.onEvent(evl::EVL_VOLCANO_CLOSE_PAGE);
        EXPECT_EQ(screen.chosenKind, -1);
        EXPECT_EQ(screen.chosenDifficulty, -1);
        EXPECT_EQ(door->clickId, c.command) << "the doors take clicks again";
        EXPECT_FALSE(anyRunning()) << "no sequence starts";
        player.stopAll();
        keepOnlyTheVolcano();
    }
    uiSequencePlayer = playerBefore;
    uiContext = contextBefore;
}

// Each door's tooltip names the challenge behind it, locked or open, by the
// title its challenge page shows.
TEST_F(VolcanoOnLayout, EachDoorsTooltipNamesItsChallenge)
{
    const struct {
        int door, title;
    } doors[] = {
        {wid::W_DOOR_RUN_EASY, str::STR_BUILDER_RUN_EASY},
        {wid::W_DOOR_RUN_MEDIUM, str::STR_BUILDER_RUN_MEDIUM},
        {wid::W_DOOR_RUN_HARD, str::STR_BUILDER_RUN_HARD},
        {wid::W_DOOR_SMOOTHIE, str::STR_TITLE_SMOOTHIE_BUILDER},
        {wid::W_DOOR_FIREWORK, str::STR_TITLE_FIREWORK_BUILDER},
        {wid::W_DOOR_TIKI, str::STR_TITLE_DORA_ZIVADOZ},
        {wid::W_DOOR_SNAP, str::STR_TITLE_MEMORY_PAIRS},
        {wid::W_DOOR_POPPING, str::STR_TITLE_POPPING_STACKS},
        {wid::W_DOOR_FUSE, str::STR_TITLE_FIREWORK_FUSES},
    };
    for (const auto& d : doors) {
        const std::u16string title = set.strings.get(d.title);
        // An empty title would be found in any text, and the search below would pass without
        // proving anything.
        ASSERT_FALSE(title.empty());
        // The locked tip is the first of the two texts and the open one its sibling, so the loop
        // checks the title in both.
        UIwidget* locked = set.findWidget(tree::TREE_VOLCANO, d.door)->firstChild->firstChild;
        for (UIwidget* t : {locked, locked->nextSibling}) {
            const std::u16string tip = dynamic_cast<UIwidgetT*>(t)->text;
            EXPECT_NE(tip.find(title), std::u16string::npos) << d.door;
        }
        // Compared as strings because text is a pointer, and two pointers would differ even for
        // the same words.
        EXPECT_NE(std::u16string(dynamic_cast<UIwidgetT*>(locked)->text),
                  std::u16string(dynamic_cast<UIwidgetT*>(locked->nextSibling)->text))
            << d.door << ": the locked and open tips differ";
    }
}
