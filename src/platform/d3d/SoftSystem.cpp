// The graphics system of the software device: adapter 0 is the primary
// display as the display adapter reports it.
#include <memory>

#include "platform/DisplayAdapter.h"
#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftDeviceImpl.h"

namespace {

// Answers queries about a single adapter, number 0, and builds software devices for it. Modes come
// from the system display adapter and pass through fromDisplay, unless the shared state in
// softSeams replaces them; capabilities come from that state or from a default SoftCaps. Because
// the seams are read afresh on each call, a change to them between counting modes and enumerating
// them shows at once. Creating a device relies on the same capability answer that callers get.
SoftFormat formatOfBits(int bits)
{
    switch (bits) {
    // Both depths give one format, so two modes that differ only as 24 and 32 bits come out
    // identical.
    case 24:
    case 32: return SoftFormat::X8R8G8B8;
    case 16: return SoftFormat::R5G6B5;
    case 15: return SoftFormat::X1R5G5B5;
    case 8: return SoftFormat::R3G3B2;
    default: return SoftFormat::Unknown;
    }
}

SoftDisplayMode fromDisplay(const DisplayMode& m)
{
    SoftDisplayMode out;
    // Negative values become 0 before the cast; -1 would otherwise turn into 4294967295.
    out.width = static_cast<std::uint32_t>(m.width > 0 ? m.width : 0);
    out.height = static_cast<std::uint32_t>(m.height > 0 ? m.height : 0);
    out.refreshRate = static_cast<std::uint32_t>(m.refresh > 0 ? m.refresh : 0);
    out.format = formatOfBits(m.bitsPerPixel);
    return out;
}

// Modes with an Unknown format stay in the list, so positions keep matching the adapter's own
// indexes, which enumAdapterModes passes on directly.
std::vector<SoftDisplayMode> displayModes()
{
    std::vector<SoftDisplayMode> modes;
    DisplayAdapter& adapter = systemDisplayAdapter();
    DisplayMode m;
    // A bound keeps a misbehaving adapter from looping forever.
    for (int n = 0; n < 4096 && adapter.enumMode(n, m); ++n)
        modes.push_back(fromDisplay(m));
    return modes;
}

} // namespace

std::unique_ptr<SoftSystem> SoftSystem::create() { return std::unique_ptr<SoftSystem>(new SoftSystem()); }

SoftSystem::~SoftSystem() = default;

std::uint32_t SoftSystem::adapterCount() const { return 1; }

SoftResult SoftSystem::adapterDisplayMode(std::uint32_t adapter, SoftDisplayMode& out) const
{
    if (adapter != 0)
        return SoftResult::InvalidCall;
    SoftSeams& seams = softSeams();
    // A countdown that takes precedence over the override: set to 2, it makes the next two queries
    // for adapter 0 return NotAvailable and leave out untouched.
    if (seams.failDisplayModeQueries > 0) {
        --seams.failDisplayModeQueries;
        return SoftResult::NotAvailable;
    }
    if (seams.overrideModes) {
        out = seams.desktopMode;
        return SoftResult::Ok;
    }
    DisplayMode m;
    if (!systemDisplayAdapter().currentMode(m))
        return SoftResult::NotAvailable;
    out = fromDisplay(m);
    return SoftResult::Ok;
}

SoftResult SoftSystem::deviceCaps(std::uint32_t adapter, SoftCaps& out) const
{
    if (adapter != 0)
        return SoftResult::InvalidCall;
    out = softSeams().overrideCaps ? softSeams().caps : SoftCaps{};
    return SoftResult::Ok;
}

std::uint32_t SoftSystem::adapterModeCount(std::uint32_t adapter) const
{
    if (adapter != 0)
        return 0;
    if (softSeams().overrideModes)
        return static_cast<std::uint32_t>(softSeams().modes.size());
    return static_cast<std::uint32_t>(displayModes().size());
}

SoftResult SoftSystem::enumAdapterModes(std::uint32_t adapter, std::uint32_t index, SoftDisplayMode& out) const
{
    if (adapter != 0)
        return SoftResult::InvalidCall;
    if (softSeams().overrideModes) {
        const auto& modes = softSeams().modes;
        if (index >= modes.size())
            return SoftResult::InvalidCall;
        out = modes[index];
        return SoftResult::Ok;
    }
    DisplayMode m;
    if (!systemDisplayAdapter().enumMode(static_cast<int>(index), m))
        return SoftResult::InvalidCall;
    out = fromDisplay(m);
    return SoftResult::Ok;
}

SoftResult SoftSystem::createDevice(std::uint32_t adapter, SoftWindowHandle window, std::uint32_t behaviour,
                                    SoftPresentParams& params, std::unique_ptr<SoftDevice>& out)
{
    // Cleared first, so every failure return leaves the caller with a null device.
    out.reset();
    if (adapter != 0)
        return SoftResult::InvalidCall;
    const std::uint32_t processing =
        behaviour &
        (kSoftCreateSoftwareVertexProcessing | kSoftCreateHardwareVertexProcessing | kSoftCreateMixedVertexProcessing);
    // Exactly one of the three flags must be set: none or a combination equals no single flag and
    // is refused. Other behaviour bits were masked off and do not matter here.
    if (processing != kSoftCreateSoftwareVertexProcessing && processing != kSoftCreateHardwareVertexProcessing &&
        processing != kSoftCreateMixedVertexProcessing)
        return SoftResult::InvalidCall;
    SoftCaps caps;
    // The result can be ignored, since deviceCaps refuses only adapters other than 0.
    deviceCaps(0, caps);
    // Mixed processing needs the hardware capability too.
    if (processing != kSoftCreateSoftwareVertexProcessing && !caps.hardwareTransformAndLight)
        return SoftResult::NotAvailable;
    // Work happens on a copy, so the caller's params change only on success, when they also
    // receive the window filled in below.
    SoftPresentParams p = params;
    if (!p.deviceWindow)
        p.deviceWindow = window;
    std::unique_ptr<SoftDevice> device = SoftFactory::device();
    SoftDeviceImpl& d = device->impl();
    d.caps = caps;
    const SoftResult built = d.build(p);
    if (built != SoftResult::Ok)
        return built;
    // Chosen only after a successful build, so a failed one never creates a window presenter.
    d.presenter = softSeams().presenter ? softSeams().presenter : softCreateWindowPresenter();
    params = p;
    out = std::move(device);
    return SoftResult::Ok;
}
