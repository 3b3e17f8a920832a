#pragma once
// A hidden GL window and a GL renderer on it, for tests that need a real
// context (Mesa under the offscreen video driver). When no context can be
// made, reason() says why and the test skips.
//
// The window is made once and kept for the whole test run: destroying the
// last GL window unloads the GL driver, whose own allocations the leak
// checker would then report without a name to match them by.
#include <memory>
#include <string>

#include "engine/WinShell.h"
#include "platform/Window.h"
#include "render/QMGraphicsGL.h"

class GLTestWindow {
public:
    GLTestWindow(int width = 800, int height = 600)
    {
        renderer_ = std::make_unique<QMGraphicsGL>(width, height);
        window_ = sharedWindow(&reason_);
        if (!window_) {
            reason_ = "no GL window: " + reason_;
            return;
        }
        window_->place(0, 0, width, height);
        WinShell::state().mainWindow = window_;
        if (!renderer_->createDevice()) {
            reason_ = "no OpenGL context could be made on this system";
            return;
        }
        ok_ = true;
    }
    ~GLTestWindow()
    {
        if (renderer_)
            renderer_->endFrame();
        renderer_.reset();
        if (WinShell::state().mainWindow == window_)
            WinShell::state().mainWindow = nullptr;
    }

    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }
    QMGraphicsGL& gl() { return *renderer_; }
    Window* window() { return window_; }

    // A frame as the game starts one: begin, view, the per-frame reset.
    bool begin(unsigned clearColour = 0xFF000000u)
    {
        if (!renderer_->beginFrame(window_, 0, 0))
            return false;
        renderer_->resetView();
        renderer_->reset(renderer_->width, renderer_->height);
        renderer_->resetView();
        renderer_->clear(clearColour, 3);
        return true;
    }

private:
    static Window* sharedWindow(std::string* error)
    {
        static std::unique_ptr<Window>* keep = nullptr;
        static std::string failure;
        if (!keep) {
            WindowDesc desc;
            desc.title = "gl test";
            desc.width = 800;
            desc.height = 600;
            desc.openGL = true;
            keep = new std::unique_ptr<Window>(createWindow(desc, &failure));
        }
        if (!*keep && error)
            *error = failure;
        return keep->get();
    }

    std::unique_ptr<QMGraphicsGL> renderer_;
    Window* window_ = nullptr;
    std::string reason_;
    bool ok_ = false;
};

#define REQUIRE_GL(w)                                                                                                  \
    do {                                                                                                               \
        if (!(w).ok())                                                                                                 \
            GTEST_SKIP() << (w).reason();                                                                              \
    } while (0)
