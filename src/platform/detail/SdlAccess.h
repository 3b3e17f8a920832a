#pragma once
// Platform-internal: how other platform code (the software device's
// presenter, the GL context) reaches the system objects behind our types.
// Never include this outside src/platform.
#include <cstdint>
#include <string>

struct SDL_Window;
class Window;

namespace sdl {

// Starts SDL's video (and event) subsystem once; later calls only report
// whether that worked. Sets our hints first: a full-screen window is not
// minimised on focus loss (the shell decides that itself). SDL's handlers
// for SIGINT and SIGTERM stay, so those arrive as a Quit event.
bool ensureVideo(std::string* error = nullptr);

// The SDL window behind one of ours; null for windows made otherwise
// (test doubles).
SDL_Window* windowHandle(const Window& window);

// The window is about to be destroyed, and its surface with it: every frame
// the software device draws straight into the surface goes back to the
// device first (d3d/PresenterSdl.cpp).
void windowSurfaceGoing(SDL_Window* window);

// Marks our live main window behind a system window that another program
// destroyed as lost (nothing is asked of the system window any more, and it
// is not destroyed again), and gives its id (Event::windowId); 0 when it is
// none of ours.
std::uint32_t loseNativeWindow(unsigned long native);

// A window of ours that offers a maximise box is sizable for the system, so
// that a window manager offers maximising; when its size changes other than
// by maximising, it takes back the client size it was given.
void holdClientSize(std::uint32_t windowId);

} // namespace sdl
