/*
 * Exercises the window, display adapter, splash window and message box seams against a live video
 * driver, then checks in a child process that software frames load no GL driver. The display
 * adapter and the message box sink outlive a single test, so tests that change them put them back
 * before they end. Creating a window also brings up the event system, which has to happen before
 * events are pumped. Display variables taken away for one test come back through a destructor.
 */
#include "platform/DisplayAdapter.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/d3d/SoftDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// These run on SDL's offscreen video driver (set for every test run).

namespace {

// Polls for up to 200 rounds with a 5 ms sleep after each, so a missing event costs about a second
// before false comes back. A windowId of 0 matches an event of any window. Events that don't match
// are taken off the queue and lost, so wait for events in the order they are expected.
bool waitFor(EventType type, std::uint32_t windowId = 0)
{
    for (int i = 0; i < 200; ++i) {
        Event e;
        while (pollEvent(e))
            if (e.type == type && (windowId == 0 || e.windowId == windowId))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(Window, MadeHiddenThenShownWithTheClientSize)
{
    WindowDesc desc;
    desc.title = "test";
    desc.width = 640;
    desc.height = 480;
    std::string error;
    auto window = createWindow(desc, &error);
    ASSERT_TRUE(window) << error;
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_TRUE(window->isVisible());
    int w = 0, h = 0;
    window->clientSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    window->hide();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isFullScreen());
}

// A window manager offers the maximise box only to a window it may size:
// a window asked with one is made so, a full-screen one never is.
TEST(Window, AMaximiseBoxIsOfferedToAWindowThatAsksForOne)
{
    struct Case {
        bool maximiseButton, fullScreen, offered;
    };
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        WindowDesc desc;
        desc.width = 320;
        desc.height = 240;
        desc.maximiseButton = c.maximiseButton;
        desc.fullScreen = c.fullScreen;
        std::string error;
        auto window = createWindow(desc, &error);
        ASSERT_TRUE(window) << error;
        // On failure the two flags print as digits, so "10" means a windowed case that asked for
        // the box.
        EXPECT_EQ(window->offersMaximise(), c.offered) << c.maximiseButton << c.fullScreen;
        int w = 0, h = 0;
        window->clientSize(w, h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
    }
    // The last case was full screen; the shared adapter goes back to the desktop mode before other
    // tests use it.
    systemDisplayAdapter().restoreDesktop();
}

TEST(Window, WakeFromAnotherThreadReachesThePump)
{
    WindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    auto window = createWindow(desc); // brings the event system up
    ASSERT_TRUE(window);
    Event e;
    // Empties the queue first: an event left from creating the window would make eventPending()
    // true without any wake.
    while (pollEvent(e)) {
    }
    // Joining before the checks means the wake has been posted by then, so eventPending() needs no
    // waiting.
    std::thread([] { postWakeEvent(); }).join();
    EXPECT_TRUE(eventPending());
    EXPECT_TRUE(waitFor(EventType::Wake));
}

TEST(Window, FullScreenWithoutAModeKeepsTheDesktopMode)
{
    DisplayAdapter& adapter = systemDisplayAdapter();
    EXPECT_TRUE(adapter.restoreDesktop()); // no window: only forgets a mode
    WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.fullScreen = true;
    std::string error;
    auto window = createWindow(desc, &error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(window->isFullScreen());
    window->show();
    EXPECT_TRUE(adapter.restoreDesktop());
}

TEST(Window, FullScreenTakesTheModeGivenBeforeIt)
{
    DisplayAdapter& adapter = systemDisplayAdapter();
    DisplayMode listed;
    ASSERT_TRUE(adapter.enumMode(0, listed));
    // A listed mode without a real size can't be used to make a window, so the rest of the test
    // would prove nothing.
    if (listed.width <= 0 || listed.height <= 0)
        GTEST_SKIP() << "the video driver lists no real modes";
    EXPECT_TRUE(adapter.testMode(listed));
    EXPECT_TRUE(adapter.switchTo(listed)); // no full-screen window yet: remembered

    WindowDesc desc;
    desc.width = listed.width;
    desc.height = listed.height;
    desc.fullScreen = true;
    std::string error;
    auto window = createWindow(desc, &error);
    ASSERT_TRUE(window) << error;
    window->show();
    // Going back to the desktop while the window lives makes the next switchTo start from the
    // desktop mode, so it takes the path for an existing window rather than the remembered one.
    EXPECT_TRUE(adapter.restoreDesktop());
    EXPECT_TRUE(adapter.switchTo(listed)); // the window exists: applied now
    window.reset();
    // Leaves no remembered mode behind for the next full-screen window, whichever test makes it.
    adapter.restoreDesktop();
}

TEST(Window, UnknownModeIsRefused)
{
    DisplayAdapter& adapter = systemDisplayAdapter();
    DisplayMode odd;
    odd.width = 333;
    odd.height = 222;
    odd.bitsPerPixel = 32;
    odd.refresh = 60;
    EXPECT_FALSE(adapter.testMode(odd));
    EXPECT_FALSE(adapter.switchTo(odd));
}

TEST(Window, SplashShowsItsPictureAndHides)
{
    // Declared before the splash, so the pixels the image points to are destroyed after it.
    std::vector<std::uint32_t> pixels(20 * 10, 0xFF336699u);
    std::string error;
    auto splash = createSplashWindow(PixelImage{20, 10, pixels.data()}, &error);
    ASSERT_TRUE(splash) << error;
    splash->centreOn(200, 100);
    splash->show();
    EXPECT_TRUE(splash->isVisible());
    splash->hide();
    EXPECT_FALSE(splash->isVisible());
    // An image with no size and no pixels gives a null splash, not an empty window.
    EXPECT_FALSE(createSplashWindow(PixelImage{}, &error));
}

TEST(MessageBox, SinkReceivesTheBoxFromAnyThread)
{
    std::vector<std::pair<std::string, std::string>> seen;
    // The sink holds a reference to the local vector, so it must be cleared before this test
    // returns.
    setMessageBoxSink([&](const std::string& c, const std::string& t) { seen.emplace_back(c, t); });
    // The join orders the other thread's push before the reads below, so the vector needs no lock.
    std::thread([] { showErrorBox("Video Error", "text"); }).join();
    setMessageBoxSink({});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "Video Error");
    EXPECT_EQ(seen[0].second, "text");
}

// Takes the display away for the length of one test.
class NoDisplay {
public:
    NoDisplay()
    {
        save("DISPLAY", display_);
        save("WAYLAND_DISPLAY", wayland_);
    }
    ~NoDisplay()
    {
        put("DISPLAY", display_);
        put("WAYLAND_DISPLAY", wayland_);
    }

private:
    // Copies the value before unsetenv, which may invalidate the pointer getenv returned. An unset
    // variable and an empty one are both kept as an empty string.
    static void save(const char* name, std::string& value)
    {
        const char* v = std::getenv(name);
        value = v ? v : "";
        unsetenv(name);
    }
    // An empty saved value leaves the variable unset, so one that was set but empty does not come
    // back.
    static void put(const char* name, const std::string& value)
    {
        if (!value.empty())
            setenv(name, value.c_str(), 1);
    }
    std::string display_;
    std::string wayland_;
};

TEST(MessageBox, WithoutADisplayTheBoxGoesToStderr)
{
    // Must come before showErrorBox, and restores the variables at the end of the scope even when
    // a check fails.
    NoDisplay noDisplay;
    ::testing::internal::CaptureStderr();
    showErrorBox("Load Error", "broken");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Load Error"), std::string::npos);
    EXPECT_NE(err.find("broken"), std::string::npos);
}

} // namespace

namespace {

// Shows one software frame in a fresh process, then exits 0 when no GL
// driver was loaded into it, else names the driver on stderr and exits 1.
[[noreturn]] void presentSoftwareFrameAndCheckForGL()
{
    // Each way out has its own code: 1 for a driver found, 2 for no window, 3 for a frame not
    // presented. _Exit skips destructors and exit handlers, so teardown can't change the result.
    WindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    auto window = createWindow(desc);
    if (!window)
        std::_Exit(2);
    window->show();
    std::vector<std::uint32_t> pixels(64 * 48, 0xFF336699u);
    const SoftFrame frame{pixels.data(), 64, 48, 64};
    if (!softCreateWindowPresenter()->present(frame, window.get()))
        std::_Exit(3);
    // Linux lists each mapped file's path here. It is read only after the present, so libraries
    // loaded by making the window or by showing the frame are both seen.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* driver : {"_dri.so", "libgallium", "libGLX_mesa", "libEGL_mesa", "libLLVM"}) {
            if (line.find(driver) != std::string::npos) {
                std::fprintf(stderr, "GL driver loaded: %s\n", line.c_str());
                std::_Exit(1);
            }
        }
    }
    std::_Exit(0);
}

} // namespace

// The software renderer's frames reach the window without OpenGL: no GL
// driver (nor the threads it starts) is loaded for them.
TEST(WindowDeathTest, SoftwareFramesLoadNoGLDriver)
{
    // The threadsafe style runs the test binary again for the child. A plain fork would inherit
    // every library earlier tests had loaded into this process, and the scan could blame the
    // software path for them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(presentSoftwareFrameAndCheckForGL(), ::testing::ExitedWithCode(0), "");
}
