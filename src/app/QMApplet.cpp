/*
 * Drives the frame loop: the time since the last frame is smoothed and turned into game updates of
 * fixed length, then one picture is drawn and the rest of the period slept away. setGame() must
 * come before start(), which runs the game's init and sets the clock; runFrame() then does one
 * round per call. The timing variables are in a namespace, so they are shared by the whole process
 * and not kept per applet. The report and the heartbeat exist only when the environment asks for
 * them.
 */
#include "app/QMApplet.h"
#include "app/AppState.h"

#include <chrono>
#include <cstdio>

#include "app/QMGame.h"
#include "engine/GameClock.h"
#include "engine/Semaphore.h"
#include "engine/WinShell.h"
#include "platform/d3d/SoftDevice.h"
#include "platform/Clock.h"
#include "render/PictureMemory.h"
#include "ui/UIwidget.h"

namespace FrameClock {
std::int64_t lastTime = 0;
std::int64_t prevTime = 0;
int delta = 0;
float smoothedDelta = 0.0f;
int stepAccumulator = 0;
bool suspended = false;

// Moves the clock to now, so that the next delta leaves out the time gone by; the average and the
// accumulator are kept.
void reset()
{
    lastTime = GameClock::now();
    prevTime = lastTime;
    delta = 0;
}
} // namespace FrameClock

using namespace FrameClock;

QMApplet::QMApplet(QMGraphics* g) : graphics(g), width(g ? g->width : 0), height(g ? g->height : 0)
{
    if (FrameReport::wanted()) {
        frameReport = std::make_unique<FrameReport>();
        // runFrame() leaves out frames that began before this moment.
        reportFrom_ = micros() + static_cast<std::int64_t>(FrameReport::skipSeconds() * 1e6);
    }
    const std::string beat = Heartbeat::wantedPath();
    if (!beat.empty())
        heartbeat = std::make_unique<Heartbeat>(beat);
}

QMApplet::~QMApplet()
{
    if (frameReport) {
        std::fprintf(stderr, "%s\n", frameReport->text().c_str());
        // Which renderer drew the frames, and with which of the software
        // device's kernels: figures of other kernels are not alike.
        if (graphics && graphics->getRendererType() == RendererDirect3D)
            std::fprintf(stderr, "renderer report: the software device, %s kernels\n", softKernelsName());
        else if (graphics)
            std::fprintf(stderr, "renderer report: OpenGL\n");
        // The picture figures are those of the last count made in runFrame(); nothing is measured
        // here.
        std::fprintf(stderr, "memory report: resident peak %.1f MiB; pictures at the end: %s\n",
                     static_cast<double>(residentPeakKiB()) / 1024.0, pictureMemory.text().c_str());
    }
}

std::int64_t QMApplet::micros() const
{
    if (microClock)
        return microClock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void QMApplet::setGame(QMGame* g, int stepsPerSecond)
{
    game = g;
    // Whole milliseconds: 60 steps a second give 16, which is in effect 62.5 steps. A rate over
    // 1000 would give 0, and runFrame() then makes no updates.
    if (stepsPerSecond > 0)
        framePeriod = 1000 / stepsPerSecond;
}

bool QMApplet::createDevice() { return graphics && graphics->createDevice(); }

bool QMApplet::releaseDevice() { return graphics && graphics->releaseDevice(); }

bool QMApplet::start()
{
    UIroot::startup(width, height);
    lastTime = prevTime = 0;
    delta = 0;
    smoothedDelta = 0.0f;
    stepAccumulator = 0;
    // Set before init() runs, so it also holds after an init that failed.
    initStarted_ = true;
    if (!game || !game->init())
        return false;
    // With a full period in hand the first frame updates and draws at once. The clock is reset
    // after init(), so loading time does not count as a long frame.
    stepAccumulator = framePeriod;
    FrameClock::reset();
    return true;
}

void QMApplet::sleepFor(int ms)
{
    if (sleeper)
        sleeper(ms);
    else
        sleepMilliseconds(ms);
}

void QMApplet::runFrame()
{
    // While suspended neither the clock nor the accumulator moves; the game only idles.
    if (suspended) {
        if (game)
            game->idle();
        if (graphics)
            graphics->endFrame();
        sleepFor(SuspendedNapMs);
        return;
    }

    const std::int64_t busyStart = frameReport ? micros() : 0;
    const std::int64_t now = GameClock::now();
    delta = static_cast<int>(now - lastTime);
    prevTime = lastTime;
    lastTime = now;

    // A single long frame (a stall, a window drag) is not let into the
    // average; it only adds the capped catch-up below.
    if (delta > MaxCatchUpMs)
        delta = MaxCatchUpMs;
    else
        smoothedDelta = static_cast<float>(0.1 * delta + 0.9 * static_cast<double>(smoothedDelta));

    // The smoothed time feeds the steps, not the measured one: with an average of 10, a frame of
    // 20 ms gives 0.1 x 20 + 0.9 x 10 = 11 ms.
    stepAccumulator += static_cast<int>(static_cast<double>(smoothedDelta) + 0.5);
    if (stepAccumulator > MaxCatchUpMs)
        stepAccumulator = MaxCatchUpMs;

    // With 40 ms in hand and a period of 16, two updates run, one of them late, and 8 ms carry
    // over. A period of 0 must not get in, as the loop below would never end.
    if (stepAccumulator >= framePeriod && framePeriod > 0) {
        uiPointerOverClickable = false;
        if (game)
            game->update(framePeriod, true);
        stepAccumulator -= framePeriod;
        int lateSteps = 0;
        while (stepAccumulator >= framePeriod) {
            if (game)
                game->update(framePeriod, false);
            stepAccumulator -= framePeriod;
            ++lateSteps;
        }

        if (graphics) {
            Window* window = WinShell::mainWindow();
            // Ends the frame drawn last time; the one begun here stays open until the next drawing
            // or the suspended branch ends it.
            graphics->endFrame();
            graphics->beginFrame(window, clearColour, clearFlags);
            graphics->clearFrame(window, clearColour, clearFlags);
            graphics->resetView();
            if (game)
                game->preDraw(graphics);
            if (game)
                game->renderScene();
            // Reset again so that draw() does not depend on the view the scene left behind.
            graphics->resetView();
            if (game) {
                game->draw(graphics);
                game->postDraw(graphics);
            }
        }
        if (heartbeat)
            heartbeat->frame(micros(), game ? game->screenName() : nullptr, game ? game->levelGameName() : nullptr);
        if (frameReport && busyStart >= reportFrom_)
            frameReport->add(micros() - busyStart, lateSteps, busyStart);
        // The pictures' memory, looked at twice a second, outside the frame's timing.
        if (frameReport && ++framesSincePictureCount_ >= 30) {
            framesSincePictureCount_ = 0;
            pictureMemory = measurePictureMemory();
        }
    }

    // 5 ms of work in a period of 16 leaves 11 to sleep; an overrun gives 0, not a negative time.
    const std::int64_t rest = framePeriod + now - GameClock::now();
    sleepFor(rest > 0 ? static_cast<int>(rest) : 0);
}

bool QMApplet::stop()
{
    if (game)
        game->stop();
    return true;
}

void QMApplet::suspend()
{
    // The flag is set with the semaphore held, so not in the middle of work done under it; without
    // a semaphore it is set directly.
    Semaphore* semaphore = WinShell::state().semaphore;
    if (semaphore)
        semaphore->wait();
    suspended = true;
    if (semaphore)
        semaphore->release();
}

void QMApplet::resume()
{
    // Otherwise the time spent suspended would enter the next delta.
    FrameClock::reset();
    suspended = false;
}
