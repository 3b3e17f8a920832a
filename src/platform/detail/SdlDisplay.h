#pragma once
// Platform-internal link between the display adapter and the windows: SDL
// applies a display mode only to a full-screen window, so the adapter keeps
// the mode it was asked for and the window code applies it.
#include <SDL.h>

namespace sdl {

// The mode the next full-screen window must take; false when the desktop's
// own mode is wanted.
bool pendingMode(SDL_DisplayMode& mode);

// The full-screen window that switches act on; null when there is none.
void setFullScreenWindow(SDL_Window* window);
SDL_Window* fullScreenWindow();

// The thread that started SDL's video and events, the only one that may
// pump its events; noted once they are up.
void noteVideoThread();
bool onVideoThread();

} // namespace sdl
