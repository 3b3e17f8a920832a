#pragma once
// Top-level windows of the program: the main window (windowed or full screen)
// and the small splash window. Our own vocabulary; the system types stay in
// the .cpp (platform code that needs them uses detail/SdlAccess.h).
#include <cstdint>
#include <memory>
#include <string>

// A 32-bit ARGB picture (alpha in the top byte), row by row, no padding.
struct PixelImage {
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = nullptr;
};

struct WindowDesc {
    std::string title;
    int width = 0; // client area
    int height = 0;
    // Full screen: borderless at (0, 0) with the given size, on the display
    // mode last handed to DisplayAdapter::switchTo. Creation fails when that
    // mode cannot be applied.
    bool fullScreen = false;
    // Windowed only: centred on the desktop, else at (x, y).
    bool centred = true;
    int x = 0;
    int y = 0;
    bool openGL = false; // the GL renderer draws into it
    // Windowed only: the window offers a maximise box, whose request arrives
    // as EventType::Maximised (a full-screen toggle for us). Its frame can
    // then be dragged too, but the client area keeps its size.
    bool maximiseButton = false;
    PixelImage icon; // no icon when empty
};

class Window {
public:
    virtual ~Window() = default; // destroys the system window
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Matches Event::windowId of events aimed at this window.
    virtual std::uint32_t id() const = 0;
    virtual bool isFullScreen() const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimise() = 0;
    virtual void restore() = 0;
    virtual void raise() = 0; // to the top of the stacking order, with focus
    virtual bool isMinimised() const = 0;
    virtual bool isVisible() const = 0;
    // Whether the system offers the user to maximise it (a windowed window
    // made with maximiseButton).
    virtual bool offersMaximise() const { return false; }

    // Moves and sizes the client area (a full-screen window keeps its mode).
    virtual void place(int x, int y, int width, int height) = 0;
    virtual void clientSize(int& width, int& height) const = 0;

    // Pointer position in client coordinates. Also outside the client area
    // (negative or beyond the size) where the system tells positions there;
    // elsewhere the last position seen inside.
    virtual void cursorPosition(int& x, int& y) const = 0;

protected:
    Window() = default;
};

// Null and the reason in *error when the system refuses the window.
std::unique_ptr<Window> createWindow(const WindowDesc& desc, std::string* error = nullptr);

// A small borderless window showing one picture. It never takes the focus,
// so showing it over a full-screen game does not deactivate the game.
class SplashWindow {
public:
    virtual ~SplashWindow() = default;
    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;

    virtual std::uint32_t id() const = 0;
    // Places it centred on an area of the given size at the desktop origin
    // (the desktop, or the display mode of a full-screen game).
    virtual void centreOn(int areaWidth, int areaHeight) = 0;
    virtual void show() = 0; // also draws the picture
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;

protected:
    SplashWindow() = default;
};

std::unique_ptr<SplashWindow> createSplashWindow(const PixelImage& picture, std::string* error = nullptr);

// Hides (false) or shows the system pointer while it is over our windows;
// the game draws its own.
void setSystemCursorVisible(bool visible);

// Keeps mouse events coming while a button is held outside the window.
void setMouseCapture(bool on);

// Drops any capture or grab the program holds; used at exit.
void releaseMouse();
