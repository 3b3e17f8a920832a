#pragma once
// The two devices the frame benches draw on, headless, in the same run: the
// threaded software device at 800 x 600 windowed with its frames presented
// nowhere, and GL on an SDL window (the offscreen video driver where there is
// no display, so Mesa's llvmpipe draws). Each runs the bench's body with the
// device's first frame begun and gives the device back afterwards.
#include <GL/gl.h>

#include <cstdlib>
#include <memory>

#include "engine/WinShell.h"
#include "platform/Window.h"
#include "platform/d3d/SoftDevice.h"
#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"
#include "support/HeadlessSoft.h"

namespace benchdev {

constexpr int kW = 800, kH = 600;
constexpr double kStepMs = 16.0;

// The start of a drawn frame: the whole target, its view reset, cleared to black.
inline void clearFrame(QMGraphics& g)
{
    g.reset(kW, kH);
    g.resetView();
    g.clear(0xFF000000u, 3);
}

// The software device set for a run without a display (see
// support/HeadlessSoft.h).
using headless::NullPresenter;
inline void headlessSoftSeams() { headless::softSeamsWithoutDisplay(); }

// Runs body(device) on the software device; answers what body answers, or
// false when the device does not start.
template <class Body>
bool onSoftDevice(Body body)
{
    headlessSoftSeams();
    bool ok = false;
    {
        auto g = std::make_unique<QMGraphicsDX>(kW, kH);
        if (g->initApi() && g->createDevice()) {
            g->beginFrame(nullptr, 0, 0);
            ok = body(*g);
        }
    }
    softSeams().clear();
    return ok;
}

// The software device's frame ended (its queue drawn there) and the next begun.
inline void nextSoftFrame(QMGraphicsDX& g)
{
    g.endFrame();
    g.beginFrame(nullptr, 0, 0);
}

// The GL window, made once and kept to the end of the run, for every bench
// of the binary.
inline Window* glWindow()
{
    static std::unique_ptr<Window>* keep = nullptr;
    if (!keep) {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowDesc d;
        d.title = "pelnora bench";
        d.width = kW;
        d.height = kH;
        d.openGL = true;
        keep = new std::unique_ptr<Window>(createWindow(d));
    }
    return keep->get();
}

// Runs body(device, window) on GL; answers what body answers, or false when
// there is no window or device.
template <class Body>
bool onGLDevice(Body body)
{
    Window* w = glWindow();
    if (!w)
        return false;
    WinShell::state().mainWindow = w;
    bool ok = false;
    {
        auto g = std::make_unique<QMGraphicsGL>(kW, kH);
        if (g->createDevice() && g->beginFrame(w, 0, 0))
            ok = body(*g, w);
    }
    WinShell::state().mainWindow = nullptr;
    return ok;
}

// The GL frame ended and the next begun on the window.
inline void nextGLFrame(QMGraphicsGL& g, Window* w)
{
    g.endFrame();
    g.beginFrame(w, 0, 0);
}

} // namespace benchdev
