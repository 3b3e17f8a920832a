#pragma once
// The real Game on the software device with the sample data pack, driven the
// way a player drives it: one fixed step per frame, the mouse moved and its
// button pressed and released through the window's messages, and, where a
// test asks, the frame drawn and compared with a stored picture. Every step's
// state checksum is kept, so a whole run can be compared with a stored trace.
//
// Drawing reads the game and never changes it, so a run draws only the
// frames whose pictures it checks, the first frame of every screen it enters
// and a frame every drawEvery steps: enough for the sanitizers to see every
// screen's drawing. Each draw is checked to leave the game's random sequence
// where it found it.
//
// With PELNORA_UPDATE_GOLDENS=1 the pictures and traces are stored instead of
// compared (tests/expected/playthrough_*.txt and *.png); look at the pictures
// before committing them. A run starts from program start whatever ran before
// it in the process: the tests' main resets every layer's program-wide state
// after each test (platform/StateReset.h), and PlayThroughLevelsTwiceInOneProcess
// holds levels of every game played one after another to the rows they get
// alone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/FakeMidiOut.h"
#include "platform/audio/FakeWaveOut.h"
#include "render/DXFixture.h"
#include "shell/Game.h"
#include "shell/ShellGlobals.h"
#include "support/FakeInput.h"
#include "support/TestRegistry.h"
#include "ui/UIwidget.h"

class LevelSetProgress;
class StackGame;
class UIwidget;

class FlowHost : public GameHost {
public:
    int width() const override { return 800; }
    int height() const override { return 600; }
    void setClearFlags(int flags) override { clearFlags = flags; }
    void setClearColour(std::uint32_t colour) override { clearColour = colour; }
    int clearFlags = 3;
    std::uint32_t clearColour = 0xFF000000u;
};

// A visible, enabled widget of the live trees that sends `clickId`, or null.
UIwidget* findClickable(int clickId);
// The first visible, enabled widget below `root` that sends anything, or null.
UIwidget* findClickableIn(UIwidget* root);
// Whether the screen (ScreenFrontend, ScreenMap, ...) is the current one,
// its fade over.
bool onScreen(int screen);

// The buttons of the live roots (the main root's and the game's) behind the
// boxes that hold the clicks (SubGame::modalBoxes), each with a point of it
// on the screen that a click would reach were the boxes not there, under a
// box or beside it, and on no button of theirs.
struct ButtonBehind {
    UIwidget* button;
    UIpoint at;
};
std::vector<ButtonBehind> buttonsBehind(const std::vector<UIwidget*>& boxes);

class PelnoraProfile;
class LevelDef;
// The first campaign level of the game kind past each set's first level
// (the lessons), made the set's current one, or null; setIndex gets its set.
LevelDef* levelOfKind(PelnoraProfile& p, int kind, int& setIndex);

class FlowRun : public dxtest::DXTest {
protected:
    // The generator's seed at the end of the load: the run starts from it
    // whatever ran before in the process.
    static constexpr unsigned kSeed = 1;
    // The level's drawing is the costly part of a step on the software
    // device; a frame is drawn every this many steps (and before a picture,
    // and on entering a screen).
    static constexpr int kDrawEvery = 64;
    // Long stretches of play may draw less often. 0 draws only the pictures
    // asked for and the screens entered.
    int drawEvery = kDrawEvery;
    // When 0 or more, the frames are drawn every this many steps (0: only
    // the pictures) whatever the test sets drawEvery to, and a screen entered
    // is not drawn for itself: a run drawn at any cadence gives the same
    // trace and pictures.
    int forcedDrawEvery = -1;
    // Whether each step's checksum is kept for compareTrace; a long replay
    // that keeps its own small record turns it off.
    bool tracing = true;

    void SetUp() override;
    void TearDown() override;

    // Starts the game on the sample pack and steps until it is loaded.
    void load();
    void shutdownGame();

    // One frame: a step of the game, its checksum, and every drawEvery-th a drawing.
    void frame();
    void frames(int n);
    // Frames until done() holds; false when maxFrames pass first.
    bool framesUntil(const std::function<bool()>& done, int maxFrames);

    // The pointer moves to (x, y) over a few frames.
    void moveTo(int x, int y, int over = 4);
    // Press, a frame, release, a frame, at (x, y).
    void click(int x, int y);
    // Clicks the middle of a widget; false (and a failure) when the widget
    // there for the mouse is another or there is none.
    bool clickWidget(UIwidget* w);
    bool clickId(int clickId);
    // Clicks the widget when the mouse would reach it (nothing covers its
    // middle); false, and no failure, when not.
    bool tryClickWidget(UIwidget* w);
    // Press at one point, carry to another over `over` frames, release.
    void drag(int x0, int y0, int x1, int y1, int over = 6);

    // The results page of an ended level: waits for its continue button and
    // for the panel to finish its count and light its stars, takes the
    // picture when one is named, and clicks continue. Answers the stars the
    // panel earned (0 for a volcano challenge's panel); a failure when the
    // page does not come.
    int continueFromResults(const std::string& picture = "", int maxFrames = 3000);
    // Waits for a won stall or tiki level's between-levels page to have come
    // in, then takes its picture when named; a failure when it does not come.
    bool betweenLevelsPage(const std::string& picture = "", int maxFrames = 600);

    // The running board controller while the level screen is up, or null.
    static StackGame* board();
    // One move that piles tiles onto the first column; false when none.
    bool playPilingMove();
    // The button of a page the firework game shows (the lesson's pages, the
    // full-column help), when one shows.
    static UIwidget* tutorialButton();
    // Clicks the push button of the tube holding the most tiles, when the
    // firework game takes pushes and none is under way.
    bool pushFullestTube(StackGame* game);

    // The map after a won level: the leg "unlock", frames (each calling
    // closePopup first) until the set's level `level` is unlocked and its
    // unlock shown, and two seconds on, the picture `picture`. A failure
    // when the unlock does not come.
    void untilUnlocked(const LevelSetProgress& set, int level, const std::function<void()>& closePopup,
                       const std::string& picture);

    // Draws this frame and compares it with tests/expected/<name>.png.
    void screenshot(const std::string& name);
    // Labels the steps from here on in the trace.
    void leg(const std::string& name) { leg_ = name; }
    // Compares the run's per-step checksums with tests/expected/<name>.txt.
    void compareTrace(const std::string& name);

    static uint32_t checksum();
    // Steps run since the game was made.
    long frameCount() const { return frameCount_; }

    testsupport::ScopedRegistryHome home{"playthrough"};
    std::optional<FakeInput> input;
    FakeWaveOut waveOut;
    FakeMidiOut midiOut;
    FlowHost host;
    std::optional<Game> game;
    bool shutDown_ = false;

private:
    void draw();
    bool frameOpen_ = false;
    int lastScreen_ = -1;
    bool drawMovedGenerator_ = false;
    std::string leg_ = "start";
    long frameCount_ = 0;
    struct Step {
        std::string leg;
        uint32_t sum;
    };
    std::vector<Step> trace_;
};
