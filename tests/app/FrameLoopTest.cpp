#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/FrameReport.h"
#include "app/Heartbeat.h"
#include "app/Recorders.h"
#include "engine/GameClock.h"
#include "shell/ShellGlobals.h"
#include "shell/QuietScreen.h"
#include "shell/SubGame.h"
#include "support/TestSupport.h"
#include "ui/UIwidget.h"

namespace {

std::uint32_t g_time = 0;
std::uint32_t fakeTime() { return g_time; }

// An applet on a recording game and renderer whose sleep moves a fake
// clock: a frame that sleeps out its period lasts exactly one period.
class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_time = 100000;
        GameClock::setTimer(fakeTime);
        GameClock::reset();
        renderer = std::make_unique<FrameRenderer>(trace, "r", 800, 600);
        auto g = std::make_unique<RecordingGame>(trace);
        game = g.get();
        applet = std::make_unique<PApplet>(renderer.get(), std::move(g));
        applet->sleeper = [this](int ms) {
            sleeps.push_back(ms);
            if (ms > 0)
                g_time += static_cast<std::uint32_t>(ms);
        };
        ASSERT_TRUE(applet->start());
        trace.calls.clear();
    }
    void TearDown() override
    {
        applet.reset();
        UIroot::shutdown();
        GameClock::setTimer(nullptr);
        GameClock::reset();
    }

    int stepsOfNextFrame()
    {
        const int before = static_cast<int>(trace.starting("update").size());
        applet->runFrame();
        return static_cast<int>(trace.starting("update").size()) - before;
    }

    Trace trace;
    std::unique_ptr<FrameRenderer> renderer;
    RecordingGame* game = nullptr;
    std::unique_ptr<PApplet> applet;
    std::vector<int> sleeps;
};

TEST_F(FrameLoop, PeriodIsSixteenMilliseconds) { EXPECT_EQ(applet->framePeriod, 16); }

TEST_F(FrameLoop, FirstFrameRunsExactlyOneFirstStep)
{
    applet->runFrame();
    EXPECT_EQ(trace.starting("update"), std::vector<std::string>{"update 16 first"});
}

TEST_F(FrameLoop, DrawsInOrderAfterTheSteps)
{
    applet->runFrame();
    const std::vector<std::string> expected = {
        "update 16 first", "endFrame",    "beginFrame", "clearFrame", "resetView",
        "preDraw",         "renderScene", "resetView",  "draw",       "postDraw"};
    EXPECT_EQ(trace.calls, expected);
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.back(), 16); // no time passed inside the frame
}

TEST_F(FrameLoop, FrameWithoutAStepDrawsNothing)
{
    applet->runFrame(); // the first step uses up the owed time
    trace.calls.clear();
    g_time -= 16; // pretend the frame's sleep took no time
    applet->runFrame();
    EXPECT_TRUE(trace.calls.empty()) << trace.calls.front();
}

TEST_F(FrameLoop, SteadyFramesConvergeToOneStepEach)
{
    for (int i = 0; i < 120; ++i)
        applet->runFrame();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(stepsOfNextFrame(), 1) << "frame " << i;
    EXPECT_NEAR(FrameClock::smoothedDelta, 16.0f, 0.01f);
}

TEST_F(FrameLoop, StallIsCappedAndLeftOutOfTheSmoothing)
{
    for (int i = 0; i < 120; ++i)
        applet->runFrame();
    const float before = FrameClock::smoothedDelta;
    g_time += 2000;
    const int steps = stepsOfNextFrame();
    EXPECT_LE(steps, 15);
    EXPECT_GE(steps, 1);
    EXPECT_EQ(FrameClock::smoothedDelta, before);
    EXPECT_EQ(FrameClock::delta, 250);
    EXPECT_LT(FrameClock::stepAccumulator, 16);
}

TEST_F(FrameLoop, OwedTimeNeverPassesTheCap)
{
    // Long frames that still enter the average (each below the 250 ms limit)
    // make the owed time grow, but one frame never runs more than 15 steps.
    for (int i = 0; i < 60; ++i) {
        g_time += 233; // plus the 16 ms the frame sleeps: 249 ms frames
        const int steps = stepsOfNextFrame();
        ASSERT_LE(steps, 15);
        ASSERT_LE(FrameClock::stepAccumulator, 250);
    }
}

TEST_F(FrameLoop, OwedTimeGrowsByTheSmoothedDeltaRoundedInDoublePrecision)
{
    // Just below a half, where adding 0.5 in single precision rounds up to 1.
    struct Case {
        float smoothed;
        int owed;
    };
    const Case cases[] = {{std::nextafter(0.5f, 0.0f), 0}, {0.5f, 1}, {std::nextafter(1.5f, 0.0f), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.smoothed);
        FrameClock::stepAccumulator = 0;
        FrameClock::smoothedDelta = c.smoothed;
        g_time += 1000; // a frame too long to enter the average
        applet->runFrame();
        EXPECT_EQ(FrameClock::smoothedDelta, c.smoothed);
        EXPECT_EQ(FrameClock::stepAccumulator, c.owed);
    }
}

TEST_F(FrameLoop, SuspendedFramesOnlyIdleAndEndTheFrame)
{
    applet->suspend();
    for (int i = 0; i < 3; ++i)
        applet->runFrame();
    const std::vector<std::string> expected = {"idle", "endFrame", "idle", "endFrame", "idle", "endFrame"};
    EXPECT_EQ(trace.calls, expected);
    for (int ms : sleeps)
        EXPECT_GT(ms, 0); // a suspended loop naps instead of spinning

    // Suspended time is not owed afterwards.
    g_time += 5000;
    applet->resume();
    applet->runFrame();
    EXPECT_EQ(FrameClock::delta, 0);
}

// The report times a frame from its start to its sleep: the steps and the
// drawing, with the steps run as catch-up counted as late.
TEST_F(FrameLoop, FrameReportTimesEachDrawnFrameAndCountsLateSteps)
{
    std::int64_t micros = 0;
    applet->frameReport = std::make_unique<FrameReport>();
    applet->microClock = [&micros] { return micros; };
    game->onUpdate = [&micros](int, bool) { micros += 1000; }; // every step costs 1 ms
    applet->runFrame();
    g_time -= 16; // a frame without a step draws nothing, and is not counted
    applet->runFrame();
    int steps = 1, most = 1, drawn = 1;
    for (int i = 0; i < 30; ++i) {
        g_time += 100; // slow frames: the owed steps run late
        const int n = stepsOfNextFrame();
        steps += n;
        drawn += n > 0 ? 1 : 0;
        most = std::max(most, n);
    }
    const FrameReport& r = *applet->frameReport;
    EXPECT_EQ(r.frames(), static_cast<std::uint64_t>(drawn));
    EXPECT_EQ(r.lateSteps(), static_cast<std::uint64_t>(steps - drawn));
    EXPECT_GT(most, 1);
    EXPECT_EQ(r.maxMicros(), 1000 * most);
    EXPECT_EQ(r.percentileMicros(0.0), 1010); // the first frame's one step, to the bin's edge
}

// The heartbeat is written on the first drawn frame and then once a second
// of the applet's clock: the frames drawn, the game's screen (with the game of its level), and the
// centres of the buttons a click at their centre reaches (not a hidden one,
// nor one under another button).
TEST_F(FrameLoop, HeartbeatWritesFramesScreenAndReachableButtonsOnceASecond)
{
    for (int i = 0; i < 120; ++i) // until every frame draws
        applet->runFrame();
    const std::filesystem::path file = testsupport::freshDir("heartbeat") / "beat";
    std::int64_t micros = 0;
    applet->microClock = [&micros] { return micros; };
    applet->heartbeat = std::make_unique<Heartbeat>(file.string());
    game->screen = "level";
    game->levelGame = "fuses";
    std::vector<std::unique_ptr<UIwidget>> buttons;
    const auto button = [&buttons](float x, float y, float w, float h, int id) {
        buttons.push_back(std::make_unique<UIwidget>(UIrect{x, y, w, h}));
        buttons.back()->clickId = static_cast<std::int16_t>(id);
        uiMainRoot->addChild(buttons.back().get());
        return buttons.back().get();
    };
    button(100, 200, 40, 20, 3);
    button(300, 300, 10, 10, 4)->setVisible(false);
    button(500, 100, 40, 40, 5); // its centre lies under the next one
    button(500, 100, 80, 80, 6);
    uiMainRoot->update(0);

    applet->runFrame();
    EXPECT_EQ(testsupport::readFile(file), "frames 1\nscreen level\ntargets 120,210,3 540,140,6\ngame fuses\n");
    game->screen = nullptr;
    game->levelGame = nullptr;
    for (int i = 0; i < 9; ++i) {
        micros += 100000;
        applet->runFrame();
    }
    EXPECT_EQ(testsupport::readFile(file), "frames 1\nscreen level\ntargets 120,210,3 540,140,6\ngame fuses\n");
    micros += 100000;
    applet->runFrame();
    EXPECT_EQ(testsupport::readFile(file), "frames 11\nscreen none\ntargets 120,210,3 540,140,6\ngame none\n");
    for (auto& b : buttons)
        uiMainRoot->removeChild(b.get());
}

// While a box that takes every click shows, the heartbeat lists its buttons
// and those stacked over it, none beside it or under it; a box that does
// not take them (no flag) hides only what lies under its own buttons.
TEST_F(FrameLoop, HeartbeatListsOnlyTheButtonsABoxThatTakesEveryClickLetsThrough)
{
    for (int i = 0; i < 120; ++i)
        applet->runFrame();
    const std::filesystem::path file = testsupport::freshDir("heartbeat-box") / "beat";
    std::int64_t micros = 0;
    applet->microClock = [&micros] { return micros; };
    applet->heartbeat = std::make_unique<Heartbeat>(file.string());
    game->screen = "map";
    QuietScreen screen; // the main root's trees as they stand
    ScreenState::currentScreen = &screen;
    std::vector<std::unique_ptr<UIwidget>> widgets;
    const auto widget = [&widgets](UIwidget* parent, float x, float y, float w, float h, int id) {
        widgets.push_back(std::make_unique<UIwidget>(UIrect{x, y, w, h}));
        widgets.back()->clickId = static_cast<std::int16_t>(id);
        parent->addChild(widgets.back().get());
        return widgets.back().get();
    };
    widget(uiMainRoot, 100, 200, 40, 20, 3); // beside the box
    widget(uiMainRoot, 500, 100, 80, 80, 4); // under it
    UIwidget* box = widget(uiMainRoot, 480, 80, 200, 200, -1);
    UIwidget* own = widget(box, 10, 150, 40, 20, 5); // its own button, at 510,240
    widget(uiMainRoot, 600, 400, 20, 20, 6);         // a tree stacked over it
    const auto beat = [&] {
        uiMainRoot->update(0);
        micros += Heartbeat::PeriodMicros;
        applet->runFrame();
        const std::string text = testsupport::readFile(file);
        const size_t at = text.find("targets ");
        return text.substr(at + 8, text.find('\n', at) - at - 8);
    };
    EXPECT_EQ(beat(), "120,210,3 510,240,5 610,410,6") << "a plain box holds nothing";
    box->flags |= UIwidget::FlagModal;
    EXPECT_EQ(beat(), "510,240,5 610,410,6") << "only the box's button and what stacks over it";
    box->setVisible(false);
    EXPECT_EQ(beat(), "120,210,3 540,140,4 610,410,6") << "a hidden box holds nothing";
    ScreenState::currentScreen = nullptr;
    game->screen = nullptr;
    box->removeChild(own);
    while (uiMainRoot->firstChild)
        uiMainRoot->removeChild(uiMainRoot->firstChild);
}

TEST_F(FrameLoop, HeartbeatOnlyWhenTheEnvironmentNamesAFile)
{
    EXPECT_FALSE(applet->heartbeat);
    setenv("PELNORA_HEARTBEAT", "beat", 1);
    PApplet asked(renderer.get(), std::make_unique<RecordingGame>(trace));
    setenv("PELNORA_HEARTBEAT", "", 1);
    PApplet empty(renderer.get(), std::make_unique<RecordingGame>(trace));
    unsetenv("PELNORA_HEARTBEAT");
    ASSERT_TRUE(asked.heartbeat);
    EXPECT_FALSE(empty.heartbeat);
}

TEST_F(FrameLoop, StopStopsTheGame)
{
    EXPECT_TRUE(applet->stop());
    EXPECT_EQ(trace.calls, std::vector<std::string>{"stop"});
}

TEST(Applet, FailedInitFailsTheStartAndShutdownFollowsOnlyAfterInit)
{
    Trace trace;
    FrameRenderer renderer(trace, "r", 640, 480);
    {
        auto g = std::make_unique<RecordingGame>(trace);
        PApplet never(&renderer, std::move(g));
    }
    EXPECT_TRUE(trace.has("game deleted"));
    EXPECT_FALSE(trace.has("shutdown before init"));

    trace.calls.clear();
    {
        auto g = std::make_unique<RecordingGame>(trace);
        g->initResult = false;
        PApplet failing(&renderer, std::move(g));
        EXPECT_FALSE(failing.start());
    }
    UIroot::shutdown();
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"init", "shutdown", "game deleted"}));
}

TEST(FrameReport, PercentilesAndTheText)
{
    FrameReport r;
    EXPECT_EQ(r.percentileMicros(0.95), 0);
    // 100 frames: 90 of 1 ms, 9 of 5 ms, one of 250 ms (past the bins).
    for (int i = 0; i < 90; ++i)
        r.add(1000, 0);
    for (int i = 0; i < 9; ++i)
        r.add(5000, 1);
    r.add(250000, 3);
    struct Case {
        double share;
        std::int64_t micros;
    };
    for (const Case c :
         {Case{0.0, 1010}, Case{0.5, 1010}, Case{0.9, 1010}, Case{0.95, 5010}, Case{0.99, 5010}, Case{1.0, 250000}})
        EXPECT_EQ(r.percentileMicros(c.share), c.micros) << c.share;
    EXPECT_EQ(r.maxMicros(), 250000);
    EXPECT_EQ(r.lateSteps(), 12u);
    EXPECT_EQ(r.text(), "frame report: 100 frames, busy p50 1.01 ms, p95 5.01 ms, max 250.00 ms, 12 late steps");
}

// Frames given their start span the time from the first start to the last:
// a driver outside reads the rate the loop itself counted.
TEST(FrameReport, FramesWithTheirStartsGiveTheSpanAndTheRate)
{
    FrameReport r;
    r.add(2000, 0, 5000);
    EXPECT_EQ(r.spanMicros(), 0) << "one frame spans no time";
    EXPECT_EQ(r.framesPerSecond(), 0);
    for (int i = 1; i <= 60; ++i)
        r.add(2000, 0, 5000 + 16000 * i);
    EXPECT_EQ(r.spanMicros(), 960000);
    EXPECT_DOUBLE_EQ(r.framesPerSecond(), 62.5);
    EXPECT_EQ(r.text(), "frame report: 61 frames, busy p50 2.00 ms, p95 2.00 ms, max 2.00 ms, 0 late steps, over "
                        "0.96 s at 62.50 frames a second");
}

} // namespace
