/*
 * Matches a fixed list of screen sizes against the modes the adapter reports, and switches between
 * them. enumerate() has to run first: it records the desktop mode, which score() and the size
 * checks compare with, and fills found_ through scoreEntry(). The queries and set() then work from
 * found_ without searching again. An entry's index is its identity throughout, so the order of the
 * table matters.
 */
#include "engine/DisplayModes.h"

// From index 7 on, the game draws smaller than the mode: entry 7 sets 720x480 but draws 640x480.
// fallbackIndex() relies on the first seven entries.
const DisplayModes::Entry DisplayModes::table[EntryCount] = {
    {640, 480, 640, 480},     {800, 600, 800, 600},     {1024, 768, 1024, 768}, {1152, 864, 1152, 864},
    {1280, 1024, 1280, 1024}, {1600, 1200, 1600, 1200}, {512, 384, 512, 384},   {720, 480, 640, 480},
    {720, 576, 640, 480},     {1280, 720, 800, 600},    {1280, 768, 1024, 768}, {1280, 960, 1152, 864},
    {1360, 768, 1152, 864},   {1360, 1024, 1280, 1024}, {1440, 900, 1152, 864},
};

bool DisplayModes::enumerate()
{
    desktop_ = DisplayMode();
    adapter_.currentMode(desktop_);
    bool any = false;
    // scoreEntry() stands on the left so that it runs for every entry; the other way round, the
    // first success would skip the rest.
    for (int i = 0; i < EntryCount; ++i)
        any = scoreEntry(i) || any;
    return any;
}

int DisplayModes::score(int index, const DisplayMode& mode) const
{
    const Entry& e = table[index];
    // On a 32-bit desktop, an exact 32-bit mode scores 50 at 60 Hz and 45 at 75 Hz, and a 16-bit
    // one at 60 Hz scores 35. One wrong dimension turns 50 into -60.
    int s = 0;
    s += mode.width == e.modeWidth ? 10 : -100;
    s += mode.height == e.modeHeight ? 10 : -100;
    if (mode.bitsPerPixel == desktop_.bitsPerPixel)
        s += 10;
    if (mode.bitsPerPixel == 16)
        s += 5;
    else if (mode.bitsPerPixel == 24 || mode.bitsPerPixel == 32)
        s += 10;
    else
        s -= 100;
    if (mode.refresh == 60)
        s += 10;
    else if (mode.refresh > 60)
        s += 5;
    return s;
}

bool DisplayModes::scoreEntry(int index)
{
    if (!valid(index))
        return false;
    Found& f = found_[index];
    f = Found();
    const Entry& e = table[index];
    DisplayMode mode;
    // A size larger than the desktop leaves the entry cleared, so set() fails for it later.
    if (e.modeWidth > desktop_.width || e.modeHeight > desktop_.height || !adapter_.enumMode(0, mode))
        return false;

    // Starting at -1 shuts out negative scores, and the strict comparisons below keep the earlier
    // of two equal modes.
    int bestAny = -1, best16 = -1, best32 = -1;
    int anyN = -1, n16 = -1, n32 = -1;
    for (int n = 0; adapter_.enumMode(n, mode); ++n) {
        if (mode.hasOrientation && mode.orientation != desktop_.orientation)
            continue;
        const int s = score(index, mode);
        if (s > bestAny) {
            bestAny = s;
            anyN = n;
        }
        if (mode.bitsPerPixel == 16) {
            if (s > best16) {
                best16 = s;
                n16 = n;
            }
        } else if (s > best32) {
            // This group takes every depth but 16, so 24-bit modes compete here too.
            best32 = s;
            n32 = n;
        }
    }
    // The winners are read again by number, as the list gave them.
    if (n16 >= 0 && adapter_.enumMode(n16, f.best16))
        f.has16 = true;
    if (n32 >= 0 && adapter_.enumMode(n32, f.best32))
        f.has32 = true;
    if (anyN >= 0 && adapter_.enumMode(anyN, f.bestAny))
        f.hasAny = true;
    return f.hasAny;
}

bool DisplayModes::gameSize(int index, int& width, int& height)
{
    if (!valid(index))
        return false;
    width = table[index].gameWidth;
    height = table[index].gameHeight;
    return true;
}

bool DisplayModes::has16(int index) const { return valid(index) && found_[index].has16; }

bool DisplayModes::has32(int index) const { return valid(index) && found_[index].has32; }

bool DisplayModes::any16() const
{
    for (const Found& f : found_)
        if (f.has16)
            return true;
    return false;
}

bool DisplayModes::any32() const
{
    for (const Found& f : found_)
        if (f.has32)
            return true;
    return false;
}

int DisplayModes::fallbackIndex() const
{
    for (int i = 6; i >= 0; --i)
        if (table[i].gameWidth <= desktop_.width && table[i].gameHeight <= desktop_.height)
            return i;
    return 0;
}

bool DisplayModes::set(int index, int depth)
{
    if (!valid(index))
        return false;
    const Found& f = found_[index];
    // A missing or failed choice falls through to the best overall mode, as does a depth other
    // than 16 or 32. Before enumeration no flag is set and the answer is false.
    if (depth == 16 && f.has16 && apply(f.best16))
        return true;
    if (depth == 32 && f.has32 && apply(f.best32))
        return true;
    return f.hasAny && apply(f.bestAny);
}

bool DisplayModes::apply(const DisplayMode& mode)
{
    if (!adapter_.testMode(mode))
        return false;
    return adapter_.switchTo(mode);
}

bool DisplayModes::restoreDesktop() { return adapter_.restoreDesktop(); }
