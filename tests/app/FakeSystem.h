#pragma once
// A scripted system for running the start-up shell headless: windows that
// only remember what was done to them, a display with a table of modes, an
// event queue the test fills, a clock that moves only when the shell sleeps,
// and error boxes that are recorded instead of shown. Everything done is
// written to one log.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SystemLayer.h"

class FakeSystem;

class FakeWindow final : public Window {
public:
    FakeWindow(FakeSystem& system, std::uint32_t id, const WindowDesc& desc);
    ~FakeWindow() override;

    std::uint32_t id() const override { return id_; }
    bool isFullScreen() const override { return desc.fullScreen; }
    void show() override;
    void hide() override;
    void minimise() override;
    void restore() override;
    void raise() override;
    bool isMinimised() const override { return minimised; }
    bool isVisible() const override { return visible; }
    void place(int x, int y, int width, int height) override;
    void clientSize(int& width, int& height) const override;
    void cursorPosition(int& x, int& y) const override;

    WindowDesc desc;
    bool visible = false;
    bool minimised = false;

private:
    FakeSystem& system_;
    std::uint32_t id_;
};

class FakeSplash final : public SplashWindow {
public:
    FakeSplash(FakeSystem& system, std::uint32_t id) : system_(system), id_(id) {}
    ~FakeSplash() override;
    std::uint32_t id() const override { return id_; }
    void centreOn(int areaWidth, int areaHeight) override;
    void show() override;
    void hide() override;
    bool isVisible() const override { return visible; }
    bool visible = false;

private:
    FakeSystem& system_;
    std::uint32_t id_;
};

class FakeDisplay final : public DisplayAdapter {
public:
    explicit FakeDisplay(FakeSystem& system) : system_(system) {}
    bool currentMode(DisplayMode& mode) override;
    bool enumMode(int n, DisplayMode& mode) override;
    bool testMode(const DisplayMode& mode) override;
    bool switchTo(const DisplayMode& mode) override;
    bool restoreDesktop() override;

    DisplayMode desktop;
    std::vector<DisplayMode> modes;
    bool refuseSwitch = false;

private:
    FakeSystem& system_;
};

class FakeSystem final : public SystemLayer {
public:
    FakeSystem();
    ~FakeSystem() override;

    std::string currentDirectory() override { return "/games/pelnora"; }
    DisplayAdapter& displays() override { return display; }
    std::unique_ptr<Window> createWindow(const WindowDesc& desc, std::string* error) override;
    std::unique_ptr<SplashWindow> createSplashWindow(const PixelImage& picture, std::string* error) override;
    void setSystemCursorVisible(bool visible) override;
    void setMouseCapture(bool on) override;
    void releaseMouse() override;
    bool pollEvent(Event& event) override;
    bool eventPending() override;
    void postWake() override;
    void showErrorBox(const std::string& caption, const std::string& text) override;
    std::uint32_t milliseconds() override { return now; }
    void sleep(int ms) override;

    // A desktop of w x h at bpp bits with the given modes (all 60 Hz).
    void setDisplay(int w, int h, int bpp, const std::vector<std::pair<int, int>>& sizes, int modeBpp = 32);

    // Adds an event for the current main window.
    void push(EventType type);
    void push(const Event& event);

    std::vector<std::string> log;
    bool logged(const std::string& entry) const;
    int count(const std::string& entry) const;

    FakeDisplay display;
    std::deque<Event> events;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::uint32_t now = 5000;
    // Refuses window creations while it answers true.
    std::function<bool(const WindowDesc&)> refuseWindow;
    // Called whenever the shell finds no event waiting (before it runs a
    // frame); `turns` counts those calls.
    std::function<void(FakeSystem&)> onIdle;
    long turns = 0;
    // After this many idle turns a close is sent, so a broken shell cannot
    // keep a test running; `gaveUp` then tells.
    long turnLimit = 100000;
    bool gaveUp = false;
    FakeWindow* mainWindow = nullptr; // the latest window made
    FakeSplash* splash = nullptr;
    std::uint32_t nextId = 10;
    bool cursorVisible = true;
    bool captured = false;
    // The next this many windows shown get the focus, reported as an event
    // afterwards, the way a window system focuses a newly mapped window.
    int focusOnShow = 0;
    // A window manager that maximises the next this many sizable windows
    // (with a maximise box) when they are first shown, as some do with a
    // window as large as the screen; reported as an event afterwards.
    int maximiseOnShow = 0;
};

// The game clock reads the fake's time while one exists.
std::uint32_t fakeSystemTimer();
