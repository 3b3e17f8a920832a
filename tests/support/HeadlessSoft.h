#pragma once
// The software device set for a run without a display, shared by the tests
// and the benchmarks that draw on it: no window to present to, display modes
// given rather than asked of one, the shell windowed at 32 bits.
// softSeams().clear() gives the seams back.
#include <memory>

#include "engine/WinShell.h"
#include "platform/d3d/SoftDevice.h"

namespace headless {

struct NullPresenter : SoftPresenter {
    bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
};

inline void softSeamsWithoutDisplay()
{
    softSeams().clear();
    WinShell::resetState();
    WinShell::state().fullScreen = false;
    WinShell::state().colourDepth = 32;
    softSeams().overrideModes = true;
    softSeams().desktopMode = SoftDisplayMode{1024, 768, 60, SoftFormat::X8R8G8B8};
    softSeams().modes = {SoftDisplayMode{800, 600, 60, SoftFormat::X8R8G8B8}};
    softSeams().presenter = std::make_shared<NullPresenter>();
}

} // namespace headless
