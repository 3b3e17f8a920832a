#pragma once
// Platform-internal: the few X11 calls SDL does not make for us, kept apart
// because the X headers' names (Window, None, Status, ...) clash with ours.
// Every function does nothing on other video drivers.
struct SDL_Window;
union SDL_Event;

namespace x11 {

// Request errors about windows and drawables that are gone are expected
// once another program destroys one of our windows (the requests already
// on their way fail): they are noted once instead of ending the program,
// as Xlib's own handler would. Other errors go to the handler before ours.
void tolerateVanishedWindows();

// The X window behind an SDL window; 0 when there is none.
unsigned long nativeWindow(SDL_Window* window);

// The X window that an SDL system event reports destroyed; 0 for any other event.
unsigned long destroyedWindow(const SDL_Event& event);

} // namespace x11
