#pragma once
// Error boxes with a caption and a text, owned by no window. Callable from any
// thread, before the first window exists and after the last one is gone.
// Without a display (no X11/Wayland, or the offscreen/dummy video drivers the
// tests use) the box is written to stderr instead, so nothing ever blocks.
// While a box shows, SIGINT and SIGTERM close it (its text then goes to
// stderr too) and the call returns as after a click.
#include <functional>
#include <string>

void showErrorBox(const std::string& caption, const std::string& text);

// Test seam: while a sink is set, boxes go to it instead of the screen or
// stderr. Pass an empty function to restore the normal behaviour.
using MessageBoxSink = std::function<void(const std::string& caption, const std::string& text)>;
void setMessageBoxSink(MessageBoxSink sink);
