#pragma once
// The application object: turns the message loop's idle turns into a
// fixed-step simulation of the game and orders each frame's drawing.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/FrameReport.h"
#include "app/Heartbeat.h"
#include "render/PictureMemory.h"
#include "render/QMGraphics.h"

class QMGame;

// Frame clock of the loop, program-wide. The times are game-clock ms.
namespace FrameClock {
extern std::int64_t lastTime;
extern std::int64_t prevTime;
extern int delta; // ms between the two, at most 250
extern float smoothedDelta;
extern int stepAccumulator; // ms of simulation owed
extern bool suspended;

// Both times to the game clock's now and delta to 0; the smoothing and the
// owed time stay, so the first frame after a start still runs its step.
void reset();
} // namespace FrameClock

class QMApplet {
public:
    // Catch-up limit: neither one frame's time nor the owed time goes past it.
    static constexpr int MaxCatchUpMs = 250;
    // While suspended a frame naps this long instead of spinning.
    static constexpr int SuspendedNapMs = 5;

    explicit QMApplet(QMGraphics* graphics);
    virtual ~QMApplet();
    QMApplet(const QMApplet&) = delete;
    QMApplet& operator=(const QMApplet&) = delete;

    // Frame period := 1000 / stepsPerSecond (whole ms).
    void setGame(QMGame* game, int stepsPerSecond);
    bool createDevice();
    bool releaseDevice();

    // The UI runtime, then the game's init; false when the init fails.
    bool start();
    void runFrame();
    bool stop();
    // Virtual so that a test can watch the shell suspend and resume.
    virtual void suspend();
    virtual void resume();

    // Whether start reached the game's init (so the game has something to
    // shut down).
    bool gameInitStarted() const { return initStarted_; }

    QMGraphics* graphics;
    int width;
    int height;
    int framePeriod = 20;
    QMGame* game = nullptr;
    Colour clearColour = 0xFF000000u;
    int clearFlags = ClearDepth;

    // Test seam: how the loop sleeps; empty means the system's sleep.
    std::function<void(int ms)> sleeper;

    // The busy time of every drawn frame, when kept: made when
    // PELNORA_FRAME_REPORT asks (or by a test), printed to stderr when the
    // applet ends.
    std::unique_ptr<FrameReport> frameReport;
    // With the frame report: the pictures' memory as last looked at.
    PictureMemory pictureMemory;
    // Written after drawn frames when PELNORA_HEARTBEAT names a file (or a
    // test makes one).
    std::unique_ptr<Heartbeat> heartbeat;
    // Test seam: the microsecond clock the report reads; empty means the
    // system's monotonic clock.
    std::function<std::int64_t()> microClock;

private:
    void sleepFor(int ms);
    std::int64_t micros() const;
    std::int64_t reportFrom_ = 0; // frames that start earlier are left out
    int framesSincePictureCount_ = 0;
    bool initStarted_ = false;
};
