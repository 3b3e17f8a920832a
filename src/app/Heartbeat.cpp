/*
 * Counts drawn frames and, when a period has passed, writes a small text file with the count, the
 * screen, the click targets and the game. frame() decides whether a write is due; write() gathers
 * the targets at that moment by walking both widget roots and asking routeClick() about each
 * candidate's centre.
 */
#include "app/Heartbeat.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/ShellGlobals.h"
#include "shell/SubGame.h"
#include "ui/UIwidget.h"

Heartbeat::Heartbeat(std::string path) : path_(std::move(path)) {}

std::string Heartbeat::wantedPath()
{
    const char* v = std::getenv("PELNORA_HEARTBEAT");
    return v ? std::string(v) : std::string();
}

void Heartbeat::frame(std::int64_t micros, const char* screen, const char* game)
{
    ++frames_;
    // The first frame is written whatever the clock says, as lastWrite_ holds no real time yet.
    if (frames_ > 1 && micros - lastWrite_ < PeriodMicros)
        return;
    lastWrite_ = micros;
    write(screen, game);
}

namespace {

void collect(UIwidget* w, std::string& out, int& count)
{
    // Returning here leaves out the whole subtree, so the children of a hidden or disabled widget
    // are not listed either.
    if (!w || count >= Heartbeat::MaxTargets || !w->isVisible() || !w->isEnabled() || (w->flags & UIwidget::FlagNoHit))
        return;
    if (w->clickId >= 0) {
        const UIpoint centre{static_cast<int>(w->absX + w->w / 2), static_cast<int>(w->absY + w->h / 2)};
        // Another widget may take the click at this point; then this one is not a target.
        if (routeClick(centre).target == w) {
            char item[48];
            std::snprintf(item, sizeof item, "%s%d,%d,%d", out.empty() ? "" : " ", centre.x, centre.y,
                          static_cast<int>(w->clickId));
            out += item;
            ++count;
        }
    }
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        collect(c, out, count);
}

} // namespace

std::string Heartbeat::clickTargets()
{
    std::string out;
    int count = 0;
    // Both roots share one count, and so one limit; a null root adds nothing.
    for (UIwidget* root : {uiMainRoot, uiGameRoot})
        collect(root, out, count);
    return out;
}

void Heartbeat::write(const char* screen, const char* game) const
{
    // Written beside the file and renamed over it, so a reader never sees
    // half a heartbeat.
    const std::string temporary = path_ + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return;
    std::fprintf(f, "frames %llu\nscreen %s\ntargets %s\ngame %s\n", static_cast<unsigned long long>(frames_),
                 screen && *screen ? screen : "none", clickTargets().c_str(), game && *game ? game : "none");
    // fclose flushes what is buffered, so a failed write may show only here; the former file then
    // stays in place.
    const bool written = std::fclose(f) == 0;
    if (written)
        std::rename(temporary.c_str(), path_.c_str());
}
