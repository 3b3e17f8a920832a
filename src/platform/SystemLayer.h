#pragma once
// Everything the start-up shell asks of the system, behind one interface so
// that the shell can run on a fake in tests. The real layer forwards to the
// free functions of Window.h, Events.h, Clock.h, MessageBox.h and
// DisplayAdapter.h.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DisplayAdapter.h"
#include "platform/Events.h"
#include "platform/Window.h"

class SystemLayer {
public:
    virtual ~SystemLayer() = default;

    virtual std::string currentDirectory() = 0;
    virtual DisplayAdapter& displays() = 0;
    // Why no display can be used (none named, or it refused the connection),
    // or empty when one can.
    virtual std::string displayProblem() { return {}; }

    virtual std::unique_ptr<Window> createWindow(const WindowDesc& desc, std::string* error) = 0;
    virtual std::unique_ptr<SplashWindow> createSplashWindow(const PixelImage& picture, std::string* error) = 0;
    virtual void setSystemCursorVisible(bool visible) = 0;
    virtual void setMouseCapture(bool on) = 0;
    virtual void releaseMouse() = 0;

    virtual bool pollEvent(Event& event) = 0;
    virtual bool eventPending() = 0;
    // Whether a Quit waits among the events, without taking any.
    virtual bool quitPending() { return false; }
    virtual void postWake() = 0; // any thread
    // What ends the run when the display breaks inside the system's event
    // handling (see setDisplayLostWhilePumpingExit in platform/Events.h).
    virtual void setDisplayLostWhilePumpingExit(void (*)()) {}

    virtual void showErrorBox(const std::string& caption, const std::string& text) = 0;
    virtual std::uint32_t milliseconds() = 0;
    virtual void sleep(int ms) = 0;
};

// The layer over the real system (SDL).
SystemLayer& realSystemLayer();
