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

// Once, for the display connection behind `window`: when the connection
// breaks (the server ends, or kills our client as `xdotool windowkill`
// does), the loss is recorded and every later request on it fails quietly,
// instead of Xlib ending the process with exit 1. The program sees the loss
// through connectionLost() and ends its run in order. Where this Xlib has no
// way to survive the loss (before 1.7) its own exit stays.
void watchConnection(SDL_Window* window);

// Stops the root window's property events that SDL asks for with each
// window (it watches them for colour profile changes, which the game does
// not use). SDL handles each one by asking the server for the property's
// name and reads the answer unchecked: when the connection broke just
// then, the program crashed instead of ending its run in order.
void ignoreRootProperties(SDL_Window* window);

// Maps `window` (or withdraws it, when `mapped` is false) and waits, for at
// most `timeoutMs`, until the server reports it so; true once it is, or once
// the connection broke. SDL's own show and hide wait for the map or unmap
// event without end, and when the connection broke in between that wait
// never ended; a window already in the state asked for it does not wait
// for. False on other video drivers, or when the time ran out (a window
// manager that is slow to take the window): SDL then does it as before.
bool setMapped(SDL_Window* window, bool mapped, int timeoutMs);

// Marks the stretch in which SDL reads its events from the connection, and
// what ends the run when the connection breaks inside it (see
// setDisplayLostWhilePumpingExit).
void setPumping(bool pumping);
void setLostWhilePumpingExit(void (*endRun)());

// Whether the display connection broke; any thread.
bool connectionLost();

// Lets go, for SDL and so for us, of the mouse buttons SDL still counts as
// held where the server says they are up. A button let go while no window of
// ours was under the pointer (the window it was pressed in was destroyed by
// a display switch, the next one not yet mapped) is never reported: SDL then
// drops the next press of that button as no change, and that click is lost.
// Each such button gets a release sent to `window`, which SDL reads as the
// server's. Nothing happens on other video drivers.
void releaseStaleButtons(SDL_Window* window);

// The X window behind an SDL window; 0 when there is none.
unsigned long nativeWindow(SDL_Window* window);

// The X window that an SDL system event reports destroyed; 0 for any other event.
unsigned long destroyedWindow(const SDL_Event& event);

} // namespace x11
