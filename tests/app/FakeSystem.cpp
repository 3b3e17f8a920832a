/*
 * Plays the window system in memory: windows, splash and display write what is asked of them to
 * the log of the FakeSystem they refer to, so that object must outlive them. The game clock reads
 * the fake's `now`, which sleep() moves on. Events wait in one queue, and finding it empty in
 * eventPending() is what gives the test its turn through onIdle.
 */
#include "app/FakeSystem.h"

#include <algorithm>

#include "engine/GameClock.h"

namespace {
// The timer is a plain function without an object, so it finds the fake here; the one constructed
// last is read.
FakeSystem* g_fake = nullptr;
}

std::uint32_t fakeSystemTimer() { return g_fake ? g_fake->now : 0; }

FakeWindow::FakeWindow(FakeSystem& system, std::uint32_t id, const WindowDesc& d) : desc(d), system_(system), id_(id)
{
    // A windowed OpenGL request of 800 by 600 logs "create window gl 800x600".
    system_.log.push_back(std::string("create ") + (desc.fullScreen ? "fullscreen" : "window") +
                          (desc.openGL ? " gl" : "") + " " + std::to_string(desc.width) + "x" +
                          std::to_string(desc.height));
}

FakeWindow::~FakeWindow()
{
    system_.log.push_back("destroy window");
    // A replacement may already have been created, and then mainWindow points to it and must stay.
    if (system_.mainWindow == this)
        system_.mainWindow = nullptr;
}

void FakeWindow::show()
{
    // Only a change from hidden to shown uses up a count, hence the test before `visible` is set.
    // The event is queued, so the caller meets it on a later poll; focus comes ahead of maximising
    // when both are due.
    if (!visible && system_.focusOnShow > 0) {
        --system_.focusOnShow;
        Event e;
        e.type = EventType::FocusGained;
        e.windowId = id_;
        system_.push(e);
    }
    if (!visible && system_.maximiseOnShow > 0 && desc.maximiseButton) {
        --system_.maximiseOnShow;
        Event e;
        e.type = EventType::Maximised;
        e.windowId = id_;
        system_.push(e);
    }
    visible = true;
    minimised = false;
    system_.log.push_back("show window");
}

void FakeWindow::hide()
{
    visible = false;
    system_.log.push_back("hide window");
}

void FakeWindow::minimise()
{
    // Leaves `visible` alone: a minimised window still counts as shown.
    minimised = true;
    system_.log.push_back("minimise window");
}

void FakeWindow::restore()
{
    minimised = false;
    system_.log.push_back("restore window");
}

void FakeWindow::raise() { system_.log.push_back("raise window"); }

void FakeWindow::place(int x, int y, int width, int height)
{
    // The request is logged but `desc` is unchanged, so clientSize() goes on giving the size from
    // creation.
    system_.log.push_back("place " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                          std::to_string(height));
}

void FakeWindow::clientSize(int& width, int& height) const
{
    width = desc.width;
    height = desc.height;
}

void FakeWindow::cursorPosition(int& x, int& y) const
{
    x = 0;
    y = 0;
}

FakeSplash::~FakeSplash()
{
    system_.log.push_back("destroy splash");
    if (system_.splash == this)
        system_.splash = nullptr;
}

void FakeSplash::centreOn(int w, int h)
{
    system_.log.push_back("centre splash on " + std::to_string(w) + "x" + std::to_string(h));
}

void FakeSplash::show()
{
    visible = true;
    system_.log.push_back("show splash");
}

void FakeSplash::hide()
{
    // Hiding a hidden splash logs nothing, so the entries count real changes.
    if (visible)
        system_.log.push_back("hide splash");
    visible = false;
}

bool FakeDisplay::currentMode(DisplayMode& mode)
{
    mode = desktop;
    return true;
}

bool FakeDisplay::enumMode(int n, DisplayMode& mode)
{
    // Valid numbers run from 0 to size - 1; with the three default modes, 3 gives false and `mode`
    // stays untouched.
    if (n < 0 || n >= static_cast<int>(modes.size()))
        return false;
    mode = modes[n];
    return true;
}

bool FakeDisplay::testMode(const DisplayMode& mode)
{
    // The refresh rate is not compared: by default 800x600 at 32 bits passes at any rate, and at
    // 16 bits fails.
    return std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
        return m.width == mode.width && m.height == mode.height && m.bitsPerPixel == mode.bitsPerPixel;
    });
}

bool FakeDisplay::switchTo(const DisplayMode& mode)
{
    // Logged before the answer, so refused switches show too. `desktop` does not change, and
    // currentMode() keeps reporting it.
    system_.log.push_back("mode " + std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
                          std::to_string(mode.bitsPerPixel));
    return !refuseSwitch;
}

bool FakeDisplay::restoreDesktop()
{
    system_.log.push_back("restore desktop");
    return true;
}

FakeSystem::FakeSystem() : display(*this)
{
    setDisplay(1024, 768, 32, {{640, 480}, {800, 600}, {1024, 768}});
    // Set before the timer is installed, so a reading through it gives `now` (5000 at first) and
    // not 0.
    g_fake = this;
    GameClock::setTimer(fakeSystemTimer);
    GameClock::reset();
}

FakeSystem::~FakeSystem()
{
    // Cleared so that fakeSystemTimer() answers 0 instead of reading a destroyed object.
    g_fake = nullptr;
    GameClock::setTimer(nullptr);
    GameClock::reset();
}

void FakeSystem::setDisplay(int w, int h, int bpp, const std::vector<std::pair<int, int>>& sizes, int modeBpp)
{
    // The desktop's depth and the modes' depth are separate: a bpp of 16 with modeBpp left out
    // gives a 16-bit desktop with 32-bit modes.
    display.desktop = DisplayMode{w, h, bpp, 60, false, 0};
    display.modes.clear();
    for (const auto& [mw, mh] : sizes)
        display.modes.push_back(DisplayMode{mw, mh, modeBpp, 60, false, 0});
}

std::unique_ptr<Window> FakeSystem::createWindow(const WindowDesc& desc, std::string* error)
{
    // A refusal uses up no id and leaves mainWindow as it was.
    if (refuseWindow && refuseWindow(desc)) {
        log.push_back(std::string("refuse ") + (desc.fullScreen ? "fullscreen" : "window"));
        if (error)
            *error = "refused";
        return nullptr;
    }
    // Windows and splashes draw ids from the same counter, starting at 10. The caller owns the
    // window; mainWindow only points to it.
    auto w = std::make_unique<FakeWindow>(*this, nextId++, desc);
    mainWindow = w.get();
    return w;
}

std::unique_ptr<SplashWindow> FakeSystem::createSplashWindow(const PixelImage& picture, std::string*)
{
    log.push_back("create splash " + std::to_string(picture.width) + "x" + std::to_string(picture.height));
    auto s = std::make_unique<FakeSplash>(*this, nextId++);
    splash = s.get();
    return s;
}

void FakeSystem::setSystemCursorVisible(bool visible) { cursorVisible = visible; }

void FakeSystem::setMouseCapture(bool on)
{
    captured = on;
    log.push_back(on ? "capture on" : "capture off");
}

void FakeSystem::releaseMouse()
{
    captured = false;
    log.push_back("release mouse");
}

bool FakeSystem::eventPending()
{
    // Only a call that finds the queue empty counts as a turn. onIdle may push events, so the
    // queue is tested again before giving up, and gaveUp limits the forced Close to one.
    if (events.empty()) {
        ++turns;
        if (onIdle)
            onIdle(*this);
        if (events.empty() && turns >= turnLimit && !gaveUp) {
            gaveUp = true;
            push(EventType::Close);
        }
    }
    return !events.empty();
}

bool FakeSystem::pollEvent(Event& event)
{
    if (events.empty())
        return false;
    event = events.front();
    events.pop_front();
    return true;
}

void FakeSystem::postWake()
{
    Event e;
    e.type = EventType::Wake;
    events.push_back(e);
}

void FakeSystem::showErrorBox(const std::string& caption, const std::string& text)
{
    log.push_back("box " + caption);
    boxes.emplace_back(caption, text);
}

void FakeSystem::sleep(int ms)
{
    // A negative wait must be dropped: cast to unsigned, -1 would move the clock on by 4294967295
    // ms.
    if (ms > 0)
        now += static_cast<std::uint32_t>(ms);
}

void FakeSystem::push(EventType type)
{
    Event e;
    e.type = type;
    // The id is taken at the time of pushing, 0 without a main window.
    e.windowId = mainWindow ? mainWindow->id() : 0;
    events.push_back(e);
}

void FakeSystem::push(const Event& event) { events.push_back(event); }

bool FakeSystem::logged(const std::string& entry) const { return count(entry) > 0; }

int FakeSystem::count(const std::string& entry) const
{
    // Entries must match whole: "create window" does not count "create window 800x600".
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}
