#pragma once
// Display modes of the primary display: enumeration, test and switch.
#include <cstdint>

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // an RGB888 mode reports 24
    int refresh = 0;      // Hz; 0 when the system does not say
    // The system may tag a mode with a rotation; ours never does.
    bool hasOrientation = false;
    int orientation = 0;
};

class DisplayAdapter {
public:
    virtual ~DisplayAdapter() = default;
    // The desktop's mode as it is now.
    virtual bool currentMode(DisplayMode& mode) = 0;
    // Mode number n (0, 1, 2, ...); false past the last one.
    virtual bool enumMode(int n, DisplayMode& mode) = 0;
    // Whether switching to the mode can work.
    virtual bool testMode(const DisplayMode& mode) = 0;
    // Full-screen switch to the mode; the answer is the real result. The
    // mode only takes effect on a full-screen window, so while none exists
    // it is remembered and applied (or refused) when one is created.
    virtual bool switchTo(const DisplayMode& mode) = 0;
    // Back to the desktop's own mode: the full-screen window leaves its mode.
    virtual bool restoreDesktop() = 0;
};

// The adapter of the real display.
DisplayAdapter& systemDisplayAdapter();
