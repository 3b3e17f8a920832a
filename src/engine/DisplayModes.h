#pragma once
// The fixed table of full-screen sizes and the surface size the game draws at
// for each, measured once per run against the modes the display offers.
#include "platform/DisplayAdapter.h"

class DisplayModes {
public:
    static constexpr int EntryCount = 15;

    struct Entry {
        int modeWidth;
        int modeHeight;
        int gameWidth;
        int gameHeight;
    };
    static const Entry table[EntryCount];

    explicit DisplayModes(DisplayAdapter& adapter) : adapter_(adapter) {}

    // Reads the desktop's mode, then scores every entry; true when at least
    // one entry found a mode.
    bool enumerate();
    // Scores every enumerated mode for one entry and keeps the best 16-bit,
    // non-16-bit and overall ones; true when a best overall was found.
    bool scoreEntry(int index);
    // The score of one mode for an entry; only exact sizes can reach 0.
    int score(int index, const DisplayMode& mode) const;

    int desktopBitsPerPixel() const { return desktop_.bitsPerPixel; }
    int desktopWidth() const { return desktop_.width; }
    int desktopHeight() const { return desktop_.height; }
    const DisplayMode& desktopMode() const { return desktop_; }

    // False above 14 (and below 0), leaving the outputs untouched.
    static bool gameSize(int index, int& width, int& height);
    bool has16(int index) const;
    bool has32(int index) const;
    bool hasAny(int index) const { return has16(index) || has32(index); }
    bool any16() const;
    bool any32() const;
    // Best modes found for an entry; only meaningful when its flag is set.
    const DisplayMode& best16(int index) const { return found_[clampIndex(index)].best16; }
    const DisplayMode& best32(int index) const { return found_[clampIndex(index)].best32; }
    const DisplayMode& bestAny(int index) const { return found_[clampIndex(index)].bestAny; }

    // The first of the entries 6, 5, 4, 3, 2, 1, 0 whose game size fits the
    // desktop; 0 when none does.
    int fallbackIndex() const;

    // Switches to the entry's mode of the asked depth (16, else non-16-bit),
    // or to its best overall when that is missing or fails.
    bool set(int index, int depth);
    // Tests, then switches; the answer is the real result of the switch.
    bool apply(const DisplayMode& mode);
    bool restoreDesktop();

private:
    struct Found {
        DisplayMode best16;
        DisplayMode best32;
        DisplayMode bestAny;
        bool has16 = false;
        bool has32 = false;
        bool hasAny = false;
    };
    static int clampIndex(int index) { return index < 0 ? 0 : (index >= EntryCount ? EntryCount - 1 : index); }
    static bool valid(int index) { return index >= 0 && index < EntryCount; }

    DisplayAdapter& adapter_;
    DisplayMode desktop_;
    Found found_[EntryCount];
};
