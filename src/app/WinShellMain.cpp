#include "app/WinShellMain.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/PApplet.h"
#include "app/ProgramImages.h"
#include "app/QMApplet.h"
#include "app/QMGame.h"
#include "app/RendererFactory.h"
#include "engine/DisplayModes.h"
#include "engine/Exception.h"
#include "engine/QMInput.h"
#include "engine/Semaphore.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "platform/Registry.h"
#include "platform/StateReset.h"
#include "platform/SystemLayer.h"
#include "render/QMGraphics.h"
#include "ui/UIwidget.h"

namespace {

// The fixed texts of the start-up and shut-down boxes; "%s" is the title.
constexpr char kInternalError[] = "Internal Error";
constexpr char kVideoError[] = "Video Error";
constexpr char kLoadError[] = "Load Error";
constexpr char kResourcesText[] =
    "An error occurred creating internal resources.\n\nPlease restart your computer and try launching\n%s again.";
constexpr char kDirectXText[] =
    "Failed to initialise display!\n\n%s requires at least a 16-bit desktop to\nrun in a window or a 640x480 "
    "16/32bit full-screen mode.\nYour video card must also support DirectX (R) 8.1.\nPlease check your display "
    "settings and restart %s.";
constexpr char kDisplayText[] =
    "Failed to initialise display!\n\n%s requires at least a 800x640 16-bit desktop to\nrun in a window or a "
    "640x480 16/32bit full-screen mode.\nYour video card must also support DirectX (R) 8.1 or OpenGL.\nPlease "
    "check your display settings and restart %s.";
constexpr char kStartText[] =
    "An error occurred starting the game.\n\nPlease restart your computer and try launching\n%s again.";
constexpr char kLoadText[] =
    "Your %s installation appears to have become\ncorrupted.  Please re-install %s and try\nlaunching it again";

// Number of window-procedure calls after a minimise before the iconic
// window is suspended again.
constexpr int kIconicDebounce = 20;
constexpr int kSplashDelayMs = 100;
constexpr int kDeviceWaitMs = 1000;
// What startUp answers for a run asked to end before the game started.
constexpr int kEndedBeforeStart = -1;

std::string withTitle(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += WinShell::kTitle;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string lowered(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Run {
    SystemLayer* system = nullptr;
    RendererFactory* renderers = nullptr;
    std::function<QMApplet*(QMGraphics*)> makeApplet;
    std::function<bool()> loadFailed;

    std::unique_ptr<DisplayModes> modes;
    std::unique_ptr<SplashWindow> splash;
    std::unique_ptr<Window> window;
    std::unique_ptr<Semaphore> semaphore;
    ProgramImage splashPicture;
    ProgramImage icon;
    std::unique_ptr<QMGraphics> renderer;
    QMApplet* applet = nullptr;
    int desktopWidth = 0;
    int desktopHeight = 0;
    bool displayLost = false;
};

Run* g_run = nullptr;

WinShell::State& S() { return WinShell::state(); }

void showBox(const char* caption, const char* text) { g_run->system->showErrorBox(caption, withTitle(text)); }

void destroySplash()
{
    if (g_run->splash) {
        g_run->splash->hide();
        g_run->splash.reset();
    }
}

void destroyMainWindow()
{
    S().mainWindow = nullptr;
    if (g_run->window) {
        g_run->window->hide();
        g_run->window.reset();
    }
}

void deleteAppletAndRenderer()
{
    delete g_run->applet;
    g_run->applet = nullptr;
    S().applet = nullptr;
    g_run->renderer.reset();
}

void suspendApplet()
{
    if (g_run->applet)
        g_run->applet->suspend();
}

void resumeApplet()
{
    if (g_run->applet)
        g_run->applet->resume();
}

// A switch or a rebuild that found no way to make a window: the run cannot
// go on without one.
void loseDisplay()
{
    S().errorShown = true;
    g_run->displayLost = true;
    S().quitRequested = true;
    showBox(kVideoError, kDisplayText);
}

// Serves a raised full-screen toggle: the switch itself, then the setting.
void serveToggle()
{
    WinShell::State& s = S();
    s.switching = true;
    s.toggleRequested = false;
    if (s.fullScreen) {
        if (s.windowedAllowed) {
            suspendApplet();
            g_run->modes->restoreDesktop();
            WinShell::switchWindowMode(true);
            resumeApplet();
        }
    } else {
        WinShell::switchWindowMode(true);
    }
    Settings::fullScreen = s.fullScreen ? 1 : 0;
    s.switching = false;
}

// Events reach the window procedure unless they belong to another window
// (the splash, or a main window already replaced). A button or key let go
// always does: a press that asks for a display switch is often let go while
// the switch runs, and the system reports that release for the window it
// replaces. Dropped, the button would stay down in the input state, and the
// next press would make no edge: the click after a switch was lost.
bool forMainWindow(const Event& e)
{
    if (e.windowId == 0 || e.type == EventType::MouseUp || e.type == EventType::KeyUp)
        return true;
    return g_run->window && e.windowId == g_run->window->id();
}

void messageLoop()
{
    SystemLayer& system = *g_run->system;
    WinShell::State& s = S();
    for (;;) {
        if (!system.eventPending()) {
            g_run->applet->runFrame();
            continue;
        }
        if (g_run->splash && g_run->splash->isVisible())
            g_run->splash->hide();
        Event e;
        if (!system.pollEvent(e))
            continue;
        if (forMainWindow(e))
            WinShell::mainWndProc(e);

        if (s.toggleRequested)
            serveToggle();
        if (s.captureRequested) {
            system.setMouseCapture(s.captureOn);
            s.captureRequested = false;
        }
        if (s.quitRequested) {
            s.quitRequested = false;
            return;
        }
    }
}

int shutDown()
{
    WinShell::State& s = S();
    g_run->applet->stop();
    suspendApplet();
    if (s.fullScreen)
        g_run->modes->restoreDesktop();
    // The device lives in the window: it goes first, so that nothing of the
    // renderer refers to a window that is gone.
    g_run->applet->releaseDevice();
    destroyMainWindow();
    Settings::save();
    deleteAppletAndRenderer();
    if (g_run->semaphore) {
        g_run->semaphore->close();
        s.semaphore = nullptr;
        g_run->semaphore.reset();
    }
    WinShell::workerStop.store(true, std::memory_order_release);
    UIroot::shutdown();
    destroySplash();
    int code = g_run->displayLost ? ShellExitDisplayLost : ShellExitOk;
    if (g_run->loadFailed && g_run->loadFailed()) {
        showBox(kLoadError, kLoadText);
        code = ShellExitLoadFailed;
    }
    s.starting = true;
    g_run->system->releaseMouse();
    return code;
}

// Reads the settings the display's choice needs, then decides from them and
// the display's modes whether the run starts in full screen, and at which
// size and depth. The rest of the store is read once the window shows.
void decideDisplay()
{
    WinShell::State& s = S();
    Settings::loadDisplay();
    s.muted = Settings::muteAll != 0;
    s.fullScreen = Settings::fullScreen != 0;
    s.colourDepth = WinShell::colourDepthFor(Settings::bitDepth);

    DisplayModes& modes = *g_run->modes;
    modes.enumerate();
    s.any16Modes = modes.any16();
    s.any32Modes = modes.any32();
    if (modes.desktopBitsPerPixel() < 16) {
        s.fullScreen = true;
        Settings::fullScreen = 1;
        s.windowedAllowed = false;
    }

    if (s.fullScreen) {
        if (modes.hasAny(s.modeIndex)) {
            if (s.colourDepth == 16 && !modes.has16(s.modeIndex))
                s.colourDepth = 32;
            else if (s.colourDepth == 32 && !modes.has32(s.modeIndex))
                s.colourDepth = 16;
        } else if (modes.hasAny(0)) {
            s.modeIndex = 0;
        } else {
            s.fullScreen = false;
            // Without a desktop there is no display at all; opening the window
            // says so.
            if (g_run->desktopWidth > 0)
                std::fprintf(stderr, "pelnora: this display offers no full-screen mode for the game; running in a "
                                     "window\n");
        }
    }
    if (!s.fullScreen) {
        int w = 0, h = 0;
        DisplayModes::gameSize(s.modeIndex, w, h);
        if (w > g_run->desktopWidth || h > g_run->desktopHeight)
            s.modeIndex = modes.fallbackIndex();
    }
    DisplayModes::gameSize(s.modeIndex, s.gameWidth, s.gameHeight);
}

// The renderer the command line asks for, falling back to OpenGL when the
// software device cannot start. Null after the box of a fatal choice has
// been shown.
std::unique_ptr<QMGraphics> chooseRenderer(const std::string& commandLine)
{
    WinShell::State& s = S();
    const WinShell::RendererChoice choice = WinShell::rendererChoiceFor(commandLine);
    if (choice != WinShell::RendererChoice::OpenGL) {
        std::unique_ptr<QMGraphics> dx = g_run->renderers->createDirect3D(s.gameWidth, s.gameHeight);
        if (dx && dx->initApi())
            return dx;
        dx.reset();
        if (choice == WinShell::RendererChoice::Direct3DOnly) {
            s.errorShown = true;
            destroySplash();
            showBox(kVideoError, kDirectXText);
            return nullptr;
        }
    }
    s.useOpenGL = true;
    std::unique_ptr<QMGraphics> gl = g_run->renderers->createOpenGL(s.gameWidth, s.gameHeight);
    if (!gl) {
        s.errorShown = true;
        destroySplash();
        showBox(kVideoError, kDisplayText);
    }
    return gl;
}

int startUp(const std::string& commandLine)
{
    WinShell::State& s = S();
    SystemLayer& system = *g_run->system;

    // Where we started, the desktop, and the splash (hidden until the main
    // window exists).
    s.currentDirectoryPath = system.currentDirectory();
    DisplayMode desktop;
    system.displays().currentMode(desktop);
    g_run->desktopWidth = desktop.width;
    g_run->desktopHeight = desktop.height;
    // A run without a display ends in the video error box; stderr says why
    // first, which the box's text cannot.
    if (const std::string problem = system.displayProblem(); !problem.empty())
        std::fprintf(stderr, "pelnora: %s\n", problem.c_str());
    // A display lost inside the system's event handling cannot be survived
    // there: the settings are written and the run ends with the display-lost
    // code at once.
    system.setDisplayLostWhilePumpingExit([] {
        Settings::save();
        std::fflush(stderr);
        std::_Exit(ShellExitDisplayLost);
    });
    g_run->splashPicture = makeSplashPicture();
    g_run->icon = makeWindowIcon();
    g_run->splash = system.createSplashWindow(
        PixelImage{g_run->splashPicture.width, g_run->splashPicture.height, g_run->splashPicture.pixels.data()},
        nullptr);
    if (g_run->splash)
        g_run->splash->centreOn(desktop.width, desktop.height);

    WinShell::workerStop.store(false, std::memory_order_release);
    g_run->modes = std::make_unique<DisplayModes>(system.displays());
    decideDisplay();

    // The one internal resource that can fail.
    try {
        g_run->semaphore = std::make_unique<Semaphore>(1);
    } catch (RCException* e) {
        deleteException(e);
        destroySplash();
        showBox(kInternalError, kResourcesText);
        return ShellExitStartFailed;
    }
    s.semaphore = g_run->semaphore.get();

    g_run->renderer = chooseRenderer(commandLine);
    if (!g_run->renderer)
        return ShellExitStartFailed;
    g_run->renderer->setCurrent();
    QMGraphics* renderer = g_run->renderer.get();
    g_run->applet = g_run->makeApplet ? g_run->makeApplet(renderer) : createApplet(renderer);
    s.applet = g_run->applet;
    if (!g_run->applet->sleeper)
        g_run->applet->sleeper = [&system](int ms) { system.sleep(ms); };
    g_run->applet->suspend();

    if (!WinShell::createMainWindow()) {
        destroySplash();
        showBox(kVideoError, kDisplayText);
        deleteAppletAndRenderer();
        return ShellExitStartFailed;
    }

    // The splash shows over the game's mode in full screen only; a windowed
    // start (also one whose full screen was refused) shows none.
    if (g_run->splash && s.fullScreen) {
        g_run->splash->centreOn(s.gameWidth, s.gameHeight);
        system.sleep(kSplashDelayMs);
        g_run->splash->show();
    }

    // With the splash on the screen (in full screen), the whole store is read. A SIGTERM or
    // SIGINT that came before it, or that ended it early, ends the run here,
    // before the game starts: nothing is written.
    if (!system.quitPending())
        Settings::loadRest();
    if (regReadStopped() || system.quitPending()) {
        if (s.fullScreen)
            g_run->modes->restoreDesktop();
        destroySplash();
        destroyMainWindow();
        deleteAppletAndRenderer();
        return kEndedBeforeStart;
    }

    // The window settles before the device is made in it.
    system.sleep(kDeviceWaitMs);
    if (!g_run->applet->createDevice()) {
        if (s.fullScreen)
            g_run->modes->restoreDesktop();
        destroySplash();
        s.errorShown = true;
        showBox(kVideoError, kDisplayText);
        destroyMainWindow();
        deleteAppletAndRenderer();
        return ShellExitStartFailed;
    }

    // An exception here is a thread the game could not start, or a read
    // that failed on the way.
    bool started = false;
    try {
        started = g_run->applet->start();
    } catch (RCException* e) {
        deleteException(e);
        started = false;
    } catch (IOException* e) {
        deleteException(e);
        started = false;
    }
    if (!started) {
        destroySplash();
        if (s.fullScreen)
            g_run->modes->restoreDesktop();
        g_run->applet->releaseDevice();
        destroyMainWindow();
        deleteAppletAndRenderer();
        UIroot::shutdown();
        showBox(kInternalError, kStartText);
        return ShellExitStartFailed;
    }

    // Running: the window replaces the splash.
    if (!g_run->window->isMinimised())
        g_run->applet->resume();
    s.starting = false;
    s.shown = true;
    g_run->window->show();
    if (g_run->splash)
        g_run->splash->hide();
    g_run->applet->resume();
    return ShellExitOk;
}

} // namespace

std::string joinCommandLine(int argc, char** argv)
{
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            out += ' ';
        out += argv[i];
    }
    return out;
}

int runApplication(const std::string& commandLine, const ShellServices& services)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Pictures are decoded on the loader thread and given back once their
    // textures hold them: blocks this large are mapped each on its own, so
    // that what is freed leaves the process at once rather than staying in
    // a thread's heap (the allocator would otherwise raise this bound as
    // large blocks are freed, and keep them).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    WinShell::resetState();
    Run run;
    run.system = services.system ? services.system : &realSystemLayer();
    run.renderers = services.renderers ? services.renderers : &programRenderers();
    run.makeApplet = services.createApplet;
    run.loadFailed = services.loadFailed;
    g_run = &run;
    WinShell::state().system = run.system;

    int code = startUp(commandLine);
    if (code == ShellExitOk) {
        messageLoop();
        code = shutDown();
    } else if (code == kEndedBeforeStart) {
        code = ShellExitOk;
    } else {
        WinShell::state().starting = true;
        run.system->releaseMouse();
    }
    WinShell::state().semaphore = nullptr;
    WinShell::state().mainWindow = nullptr;
    WinShell::state().system = nullptr;
    g_run = nullptr;
    // The game's layers back to their start once the run's result is known
    // (it reads the loader's flags), so a later run in this process starts as
    // the first did. The layers below keep what the run left for its caller.
    runStateResets(StateLayer::Fx);
    return code;
}

namespace WinShell {

int colourDepthFor(int bitDepthSetting)
{
    switch (bitDepthSetting) {
    case 0:
    case 16: return 16;
    default: return 32;
    }
}

RendererChoice rendererChoiceFor(const std::string& commandLine)
{
    const std::string cmd = lowered(commandLine);
    if (cmd == "-forcegl" || cmd == "-opengl")
        return RendererChoice::OpenGL;
    if (cmd == "-forcedx" || cmd == "-dx")
        return RendererChoice::Direct3DOnly;
    return RendererChoice::Direct3D;
}

bool createMainWindow()
{
    if (!g_run)
        return false;
    State& s = state();
    WindowDesc desc;
    desc.title = kTitle;
    desc.width = s.gameWidth;
    desc.height = s.gameHeight;
    desc.openGL = s.useOpenGL;
    desc.icon = PixelImage{g_run->icon.width, g_run->icon.height, g_run->icon.pixels.data()};

    std::unique_ptr<Window> window;
    bool refused = false;
    if (s.fullScreen) {
        std::string why = "the display mode cannot be set";
        if (g_run->modes->set(s.modeIndex, s.colourDepth)) {
            desc.fullScreen = true;
            window = g_run->system->createWindow(desc, &why);
            // The mode is only applied to the new window; a refusal then
            // counts as a failed switch.
            if (!window)
                g_run->modes->restoreDesktop();
        }
        if (!window) {
            s.fullScreen = false;
            refused = true;
            if (s.windowedAllowed)
                std::fprintf(stderr, "pelnora: full screen at %dx%d is not available (%s); running in a window\n",
                             s.gameWidth, s.gameHeight, why.c_str());
        }
    }
    if (!window) {
        if (!s.windowedAllowed)
            return false;
        desc.fullScreen = false;
        desc.centred = true;
        desc.maximiseButton = hasFullScreenModes();
        std::string why;
        window = g_run->system->createWindow(desc, &why);
        if (!window) {
            // Said before the box, whose text cannot tell a missing display
            // from a refused window.
            std::fprintf(stderr, "pelnora: the game window cannot be opened: %s\n",
                         why.empty() ? "the system gave no reason" : why.c_str());
            return false;
        }
        s.clientSizeW = s.gameWidth;
        s.clientSizeH = s.gameHeight;
    }
    g_run->window = std::move(window);
    s.mainWindow = g_run->window.get();
    s.fallbackWindow = refused;
    if (s.shown)
        g_run->window->show();
    g_run->system->setSystemCursorVisible(false);
    return true;
}

bool switchWindowMode(bool toggle)
{
    if (!g_run)
        return false;
    State& s = state();
    suspendApplet();
    if (g_run->applet)
        g_run->applet->releaseDevice();
    s.windowReady = false;
    destroyMainWindow();
    const bool previous = s.fullScreen;
    s.fullScreen = toggle ? !previous : false;
    if (createMainWindow()) {
        if (g_run->applet)
            g_run->applet->createDevice();
        s.windowReady = true;
        resumeApplet();
        if (s.fullScreen) {
            g_run->window->place(0, 0, s.gameWidth, s.gameHeight);
            g_run->window->show();
            g_run->window->raise();
        }
        return true;
    }
    // The new form failed: go back to the one that worked, once.
    s.fullScreen = previous;
    const bool recovered = createMainWindow();
    if (recovered && g_run->applet)
        g_run->applet->createDevice();
    s.windowReady = true;
    resumeApplet();
    if (!recovered)
        loseDisplay();
    return false;
}

void onDeactivate()
{
    if (!g_run)
        return;
    State& s = state();
    if (s.switching || s.minimisedByShell)
        return;
    s.switching = true;
    s.active = false;
    // Nothing stays held while we are away: keys and buttons released
    // elsewhere never reach us.
    if (uiInput)
        uiInput->clearHeld();
    if (s.fullScreen) {
        s.minimisedByShell = true;
        suspendApplet();
        g_run->modes->restoreDesktop();
        if (g_run->window)
            g_run->window->minimise();
    }
    s.switching = false;
}

void onReactivate()
{
    if (!g_run)
        return;
    State& s = state();
    if (s.switching)
        return;
    s.active = true;
    if (s.errorShown) {
        if (g_run->window) {
            g_run->window->place(0, 0, s.gameWidth, s.gameHeight);
            g_run->window->hide();
        }
        return;
    }
    if (s.fullScreen) {
        s.minimisedByShell = false;
        if (s.useOpenGL) {
            // The GL context does not survive the mode change: a new window
            // and device.
            s.switching = true;
            suspendApplet();
            if (g_run->applet)
                g_run->applet->releaseDevice();
            s.windowReady = false;
            destroyMainWindow();
            const bool made = createMainWindow();
            if (made && g_run->applet)
                g_run->applet->createDevice();
            s.windowReady = true;
            s.switching = false;
            resumeApplet();
            if (!made) {
                loseDisplay();
                return;
            }
            g_run->window->show();
        }
        if (s.fullScreen) {
            g_run->modes->set(s.modeIndex, s.colourDepth);
            if (g_run->window) {
                g_run->window->place(0, 0, s.gameWidth, s.gameHeight);
                g_run->window->show();
                g_run->window->raise();
            }
        }
    }
    if (s.windowReady && !s.starting)
        resumeApplet();
}

void mainWndProc(const Event& e)
{
    if (!g_run)
        return;
    State& s = state();
    Window* window = g_run->window.get();

    if (window && window->isMinimised() && e.type != EventType::Wake && !s.starting && s.iconicDebounce == 0) {
        suspendApplet();
        s.iconicDebounce = kIconicDebounce;
        onDeactivate();
    } else if (s.iconicDebounce > 0) {
        --s.iconicDebounce;
    }

    switch (e.type) {
    case EventType::Quit:
    case EventType::Close:
        if (g_run->applet && g_run->applet->game && !g_run->applet->game->canClose())
            break;
        s.quitRequested = true;
        if (s.windowReady)
            suspendApplet();
        break;
    case EventType::WindowLost:
        // Another program destroyed the window under us: nothing can be shown
        // any more. The run ends in order, as when the display is lost.
        std::fprintf(stderr, "pelnora: the game window was destroyed by another program; ending the run\n");
        g_run->displayLost = true;
        s.quitRequested = true;
        if (s.windowReady)
            suspendApplet();
        break;
    case EventType::DisplayLost:
        // The display itself is gone (the server ended, or closed our
        // connection): no box can be shown on it either. The run ends in
        // order and the settings are written.
        std::fprintf(stderr, "pelnora: no display any more; ending the run\n");
        g_run->displayLost = true;
        s.quitRequested = true;
        if (s.windowReady)
            suspendApplet();
        break;
    case EventType::Exposed:
        // What the window showed may be gone: the next frame is shown anew.
        ++s.exposures;
        break;
    case EventType::FocusLost:
        onDeactivate();
        s.skipActivation = false;
        break;
    case EventType::FocusGained:
        // A window we make during a switch or a rebuild takes the focus when
        // shown, and the system tells us only later, after the switch is
        // over. Only a return after a deactivation is a re-activation;
        // otherwise each GL rebuild would start the next one.
        if (s.skipActivation)
            s.skipActivation = false;
        else if (!s.active)
            onReactivate();
        break;
    case EventType::Maximised:
        // Only the windowed form has a maximise box; a full-screen window
        // that the system reports as maximised asked for nothing.
        if (s.fullScreen)
            break;
        if (window)
            window->restore();
        // A window manager may maximise the window that a refused full
        // screen left, as some do with a window as large as the screen. Taken
        // for a press, each refusal's window would ask again, for ever; the
        // refusal was tried and told once already.
        if (s.fallbackWindow)
            break;
        requestFullScreenToggle();
        break;
    case EventType::ToggleFullScreen:
        if (canToggleFullScreen())
            s.toggleRequested = true;
        break;
    case EventType::KeyDown:
        if (uiInput)
            uiInput->onKeyMessage(KeyMessage::KeyDown, e.key);
        break;
    case EventType::KeyUp:
        if (uiInput)
            uiInput->onKeyMessage(KeyMessage::KeyUp, e.key);
        break;
    case EventType::Char:
        if (uiInput)
            uiInput->onKeyMessage(KeyMessage::Char, e.ch);
        break;
    case EventType::MouseDown:
    case EventType::MouseUp:
        if (uiInput) {
            const bool down = e.type == EventType::MouseDown;
            switch (e.button) {
            case PointerButton::Left:
                uiInput->onMouseMessage(down ? MouseMessage::LeftDown : MouseMessage::LeftUp);
                break;
            case PointerButton::Middle:
                uiInput->onMouseMessage(down ? MouseMessage::MiddleDown : MouseMessage::MiddleUp);
                break;
            case PointerButton::Right:
                uiInput->onMouseMessage(down ? MouseMessage::RightDown : MouseMessage::RightUp);
                break;
            case PointerButton::Other: break;
            }
        }
        break;
    case EventType::MouseWheel:
        if (uiInput)
            uiInput->onMouseMessage(MouseMessage::Wheel, e.wheel);
        break;
    case EventType::MouseMove:
        if (uiInput)
            uiInput->onMouseMessage(MouseMessage::Move);
        break;
    default: break;
    }
}

} // namespace WinShell
