#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex& boxMutex()
{
    static std::mutex m;
    return m;
}

MessageBoxSink& sink()
{
    static MessageBoxSink s;
    return s;
}

// SDL's box needs a real display; the offscreen and dummy drivers have none
// and a box there would never be seen or closed.
bool displayAvailable()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

void setMessageBoxSink(MessageBoxSink s)
{
    std::lock_guard<std::mutex> lock(boxMutex());
    sink() = std::move(s);
}

void showErrorBox(const std::string& caption, const std::string& text)
{
    // One box at a time: a second thread waits for the first to be closed.
    std::lock_guard<std::mutex> lock(boxMutex());
    if (sink()) {
        sink()(caption, text);
        return;
    }
    if (displayAvailable() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}
