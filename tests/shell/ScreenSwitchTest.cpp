// Screen switching and the screen fade, on recording screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/ShapeSet.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/SubGame.h"
#include "support/RecordingRenderer.h"

namespace {

// Drives screen switching and the fade with logging screens, stepping time by hand so that a fade
// can be checked to the millisecond. The fixture resets the shared shell state and puts a
// LoggingScreen in each table slot; the tests then call switchSubGame and pump updateScreenSwitch.
// Screens append their enters and leaves to this journal, so its order shows which switches took
// place and when. The fade tests further down need no screens: they call startFade and updateFade
// directly and reset the shell state themselves.
std::vector<std::string> journal;

class LoggingScreen : public SubGame {
public:
    // The number is the screen's slot in the table, so "enter 3" in the journal means ScreenLevel
    // was entered.
    explicit LoggingScreen(int n) : n(n) {}
    int onEvent(int) override { return 0; }
    void enter(void* param) override
    {
        journal.push_back("enter " + std::to_string(n));
        lastParam = param;
    }
    void leave(int) override { journal.push_back("leave " + std::to_string(n)); }
    void update(int) override {}
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics*) override {}
    int n;
    void* lastParam = nullptr;
};

class ScreenSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        journal.clear();
        for (int i = 0; i < ScreenCount; ++i) {
            screens[i] = std::make_unique<LoggingScreen>(i);
            // The table gets a raw pointer only; the fixture keeps ownership, so the screens must
            // outlive every switch a test makes.
            ScreenState::subGames[i] = screens[i].get();
        }
    }
    // Runs before the fixture's members are destroyed, so the screens still exist during the
    // reset.
    void TearDown() override { resetShellState(); }

    // Runs the per-step check for n steps of 16 ms; answers whether any step asked to quit.
    bool steps(int n)
    {
        bool quit = false;
        // Stops at the first step that asks to quit, so no further step runs after a quit.
        for (int i = 0; i < n && !quit; ++i)
            quit = updateScreenSwitch(16);
        return quit;
    }
    // Runs steps until the fades are over (at most 10 s of them).
    bool settle()
    {
        // 625 steps of 16 ms make the 10 s. True means a step asked to quit, false that all came
        // to rest; running out of steps also returns false but records a failure.
        for (int i = 0; i < 625; ++i) {
            if (updateScreenSwitch(16))
                return true;
            // A finished fade alone is not the end: a switch may still be pending or a second fade
            // queued behind it.
            if (fadeFinished() && !ScreenState::pendingScreen && !ScreenFade::queued)
                return false;
        }
        ADD_FAILURE() << "the fades never ended";
        return false;
    }

    std::unique_ptr<LoggingScreen> screens[ScreenCount];
};

TEST_F(ScreenSwitch, ImmediateSwitchLeavesAndEntersAtOnceAndPassesTheParameter)
{
    int level = 0;
    switchSubGame(ScreenLevel, &level, true);
    EXPECT_EQ(ScreenState::currentScreen, screens[ScreenLevel].get());
    EXPECT_EQ(screens[ScreenLevel]->lastParam, &level);
    EXPECT_EQ(previousSubGame(), -1) << "nothing was current before the first switch";
    switchSubGame(ScreenMap, nullptr, true);
    EXPECT_EQ(previousSubGame(), ScreenLevel);
    // The first switch logs no leave because no screen was current; the second leaves the old
    // screen before it enters the new one.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter 3", "leave 3", "enter 1"}));
    EXPECT_TRUE(fadeFinished()) << "an immediate switch starts no fade";
}

TEST_F(ScreenSwitch, DeferredSwitchFadesOutSwitchesThenFadesIn)
{
    switchSubGame(ScreenFrontend, nullptr, true);
    journal.clear();
    switchSubGame(ScreenMap, nullptr, false);
    EXPECT_FALSE(fadeFinished());
    EXPECT_EQ(fadeDirection(), 0);
    // 62 steps of 16 ms are 992 ms of the 1000 ms fade, so the old screen must still be current;
    // the 63rd step reaches 1008 ms and makes the switch.
    EXPECT_FALSE(steps(62)) << "992 ms into the fade-out";
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(steps(1));
    EXPECT_EQ(journal, (std::vector<std::string>{"leave 0", "enter 1"}));
    EXPECT_EQ(fadeDirection(), 1);
    // The fade-in starts with its full length: the 8 ms by which the fade-out overran are not
    // taken off.
    EXPECT_EQ(ScreenFade::remaining, 1000);
    EXPECT_FALSE(settle());
    EXPECT_EQ(previousSubGame(), ScreenFrontend);
}

TEST_F(ScreenSwitch, DeferredSwitchDuringAFadeOutTakesTheLatestTargetAfterASecondFadeOut)
{
    switchSubGame(ScreenFrontend, nullptr, true);
    switchSubGame(ScreenMap, nullptr, false);
    // 30 steps are 480 ms, so the second request arrives in the middle of the first fade-out.
    steps(30);
    switchSubGame(ScreenVolcano, nullptr, false);
    EXPECT_TRUE(ScreenFade::queued);
    journal.clear();
    // 480 ms and 33 more steps make 1008 ms, just past the end of the first fade-out.
    steps(33); // the first fade-out ends and the queued one starts
    EXPECT_TRUE(journal.empty()) << "no switch between the two fade-outs";
    EXPECT_EQ(fadeDirection(), 0);
    EXPECT_GT(ScreenFade::remaining, 900);
    EXPECT_FALSE(settle());
    EXPECT_EQ(journal, (std::vector<std::string>{"leave 0", "enter 4"}));
    EXPECT_EQ(ScreenState::currentScreen, screens[ScreenVolcano].get());
}

struct QuitCase {
    const char* name;
    int target;          // of the deferred switch after the first screen
    int immediateDuring; // an immediate switch during the fade-out, or -1
    bool quits;
};

// Derives from the fixture as well, so the cases have its screens and settle().
class ScreenSwitchQuit : public ScreenSwitch, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(ScreenSwitchQuit, AFadeOutEndingWithNothingPendingQuitsOnlyWhenAQuitWasAsked)
{
    const QuitCase& c = GetParam();
    switchSubGame(ScreenFrontend, nullptr, true);
    // The second immediate switch gives the quit cases a previous screen; without one, a fade-out
    // to no screen does not quit.
    switchSubGame(ScreenMap, nullptr, true);
    switchSubGame(c.target, nullptr, false);
    steps(20);
    // This lands 320 ms into the fade-out, which still has to run to its end; the screen entered
    // here must then stay without a quit, even if the fade-out was started by a quit request.
    if (c.immediateDuring >= 0)
        switchSubGame(c.immediateDuring, nullptr, true);
    EXPECT_EQ(settle(), c.quits);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenSwitchQuit,
                         ::testing::Values(QuitCase{"noScreen", 7, -1, true}, QuitCase{"negative", -1, -1, true},
                                           QuitCase{"realScreen", ScreenProfile, -1, false},
                                           QuitCase{"immediateDuringFadeOut", ScreenProfile, ScreenLevel, false},
                                           QuitCase{"immediateAfterQuitRequest", 9, ScreenLevel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenSwitch, FadeOutToNoScreenBeforeASecondScreenExistedDoesNotQuit)
{
    switchSubGame(ScreenFrontend, nullptr, true);
    switchSubGame(-1, nullptr, false);
    EXPECT_FALSE(settle()) << "with no previous screen there is nothing to quit from";
}

TEST_F(ScreenSwitch, DeferredSwitchWithNoScreenCurrentCompletesAtTheNextStep)
{
    // With no screen to fade out, one step is enough to enter the target and start the fade-in,
    // and no leave is logged.
    switchSubGame(ScreenProfile, nullptr, false);
    EXPECT_TRUE(journal.empty());
    steps(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter 2"}));
    EXPECT_EQ(fadeDirection(), 1);
}

TEST(ScreenFadeState, AHugeStepEndsAFreshFadeAndTheNextStartsNormally)
{
    resetShellState();
    startFade(nullptr, 1);
    updateFade(100000);
    EXPECT_TRUE(fadeFinished());
    // The remaining time is not clamped at zero: 1000 - 100000 gives -99000. The next start must
    // set it afresh and must not queue behind the ended fade.
    EXPECT_EQ(ScreenFade::remaining, -99000);
    startFade(nullptr, 0);
    EXPECT_EQ(ScreenFade::remaining, 1000);
    EXPECT_FALSE(ScreenFade::queued);
    resetShellState();
}

struct FadeDrawCase {
    int direction;
    int elapsed; // ms into the fade
    // Alpha is the covered part of 255, rounded down: 250 ms into a fade-out gives 250 * 255 /
    // 1000 = 63. A fresh fade-out still draws a quad with alpha 0, which differs from -1.
    int alpha;   // of the black quad; -1: nothing drawn
};

class BlackFade : public ::testing::TestWithParam<FadeDrawCase> {};

TEST_P(BlackFade, QuadAlphaFollowsTheFade)
{
    const FadeDrawCase& c = GetParam();
    resetShellState();
    RecordingRenderer g;
    startFade(nullptr, c.direction);
    updateFade(c.elapsed);
    drawFade(&g);
    const auto quads = g.callsOf("fillRectColour");
    if (c.alpha < 0) {
        EXPECT_TRUE(quads.empty());
    } else {
        ASSERT_EQ(quads.size(), 1u);
        // Alpha sits in the top byte and the colour bytes stay zero, so alpha 63 is 0x3F000000.
        EXPECT_EQ(quads[0].colour, static_cast<Colour>(c.alpha) << 24);
        EXPECT_EQ(quads[0].args, (std::vector<float>{0.0f, 0.0f, 800.0f, 600.0f}));
    }
    resetShellState();
}

INSTANTIATE_TEST_SUITE_P(Times, BlackFade,
                         ::testing::Values(FadeDrawCase{0, 0, 0}, FadeDrawCase{0, 250, 63}, FadeDrawCase{0, 999, 254},
                                           FadeDrawCase{0, 1000, -1}, FadeDrawCase{1, 0, 255}, FadeDrawCase{1, 750, 63},
                                           FadeDrawCase{1, 1000, -1}));

TEST(ShapedFade, TheFadeInOpensTheShapeWithTheSquareOfItsProgress)
{
    resetShellState();
    ShapeSet shape;
    RecordingRenderer g;
    startFade(&shape, 1);
    const std::pair<int, float> cases[] = {{500, 0.25f}, {750, 0.5625f}, {900, 0.81f}};
    int elapsed = 0;
    for (auto [at, factor] : cases) {
        // updateFade takes the time since the last call, so the steps are 500, 250 and 150 ms.
        updateFade(at - elapsed);
        elapsed = at;
        // The opening itself grows linearly, and its square is the expected factor: at 750 ms,
        // 0.75 * 0.75 = 0.5625.
        EXPECT_NEAR(fadeOpening() * fadeOpening(), factor, 1e-5f) << at;
    }
    // At 900 ms the fade is still running, so the missing quad is due to the shape and not to a
    // finished fade.
    drawFade(&g);
    EXPECT_EQ(g.count("fillRectColour"), 0) << "a shaped fade draws no black quad";
    resetShellState();
}

} // namespace
