// The software device: states, resources, clears, presentation, loss and
// reset. Drawing is in SoftDeviceDraw.cpp.
#include "platform/d3d/SoftDevice.h"
#include "platform/StateReset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Window.h"
#include "platform/d3d/SoftDeviceImpl.h"

namespace {

// The constructor adds each device and the destructor removes it, so the two functions that walk
// this list meet only devices that still exist.
std::vector<SoftDevice*>& liveDevices()
{
    static std::vector<SoftDevice*> devices;
    return devices;
}

// Uses up one planned failure: a counter of 2 makes the next two calls return true and later ones
// false. Zero is left alone, since decrementing it would wrap round.
bool takeSeam(std::uint32_t& counter)
{
    if (counter == 0)
        return false;
    --counter;
    return true;
}

std::size_t idx(SoftRenderState s) { return static_cast<std::size_t>(s); }
std::size_t idx(SoftStageState s) { return static_cast<std::size_t>(s); }

// Counts the mip levels down to 1 x 1 by halving the longer side: 256 x 64 takes eight halvings of
// 256, which gives 9 levels.
std::uint32_t fullChain(std::uint32_t w, std::uint32_t h)
{
    std::uint32_t levels = 1;
    for (std::uint32_t m = std::max(w, h); m > 1; m >>= 1)
        ++levels;
    return levels;
}

bool refusedDepth(SoftFormat f)
{
    const auto& list = softSeams().refusedDepthFormats;
    return std::find(list.begin(), list.end(), f) != list.end();
}

// Limits back buffers and separate depth surfaces; textures go by the device's caps instead.
constexpr std::uint32_t kMaxSurface = 8192;

} // namespace

void softFlushDevices()
{
    for (SoftDevice* d : liveDevices())
        d->impl().raster.flush();
}

// The flush comes first, so queued work is finished under the states it was queued with; touch
// then outdates those states for later draws.
void softForgetResolvedStates()
{
    for (SoftDevice* d : liveDevices()) {
        d->impl().raster.flush();
        d->impl().touch();
    }
}

// One set of seams serves all devices, so its counters run down across them. Planned reset
// failures are kept per device instead, by failResets.
SoftSeams& softSeams()
{
    static SoftSeams seams;
    return seams;
}

// Bytes per vertex, or 0 for a format that is refused: unknown bits, no position, both kinds of
// position, or more than eight texture sets. A plain position with normal, diffuse colour and two
// texture sets takes 12 + 12 + 4 + 16 = 44 bytes. setVertexFormat relies on the 0.
std::uint32_t softFvfStride(std::uint32_t fvf)
{
    const std::uint32_t known =
        kSoftFvfXyz | kSoftFvfXyzRhw | kSoftFvfNormal | kSoftFvfDiffuse | kSoftFvfSpecular | kSoftFvfTexCountMask;
    if (fvf & ~known)
        return 0;
    std::uint32_t size = 0;
    const std::uint32_t pos = fvf & (kSoftFvfXyz | kSoftFvfXyzRhw);
    if (pos == kSoftFvfXyz)
        size = 12;
    else if (pos == kSoftFvfXyzRhw)
        size = 16;
    else
        return 0;
    if (fvf & kSoftFvfNormal)
        size += 12;
    if (fvf & kSoftFvfDiffuse)
        size += 4;
    if (fvf & kSoftFvfSpecular)
        size += 4;
    const std::uint32_t sets = (fvf & kSoftFvfTexCountMask) >> kSoftFvfTexCountShift;
    if (sets > 8)
        return 0;
    return size + 8 * sets;
}

// Fills in missing back buffer sizes in p itself, then checks the whole request. Malformed
// requests give InvalidCall before the refusal lists are consulted, so NotAvailable means that the
// request was otherwise acceptable. p may have been changed even when the answer is a failure.
SoftResult softCheckPresentParams(SoftPresentParams& p)
{
    // Each side is filled in on its own: 0 x 480 with a client area of 800 x 600 becomes 800 x
    // 480.
    if ((p.backBufferWidth == 0 || p.backBufferHeight == 0) && p.windowed && p.deviceWindow) {
        int w = 0, h = 0;
        p.deviceWindow->clientSize(w, h);
        if (p.backBufferWidth == 0)
            p.backBufferWidth = static_cast<std::uint32_t>(std::max(w, 0));
        if (p.backBufferHeight == 0)
            p.backBufferHeight = static_cast<std::uint32_t>(std::max(h, 0));
    }
    // A client area without width or height leaves its zero in place, and it is refused here.
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0 || p.backBufferWidth > kMaxSurface ||
        p.backBufferHeight > kMaxSurface)
        return SoftResult::InvalidCall;
    if (p.backBufferFormat != SoftFormat::Unknown && !softColourFormat(p.backBufferFormat))
        return SoftResult::InvalidCall;
    if (p.backBufferFormat == SoftFormat::Unknown && !p.windowed)
        return SoftResult::InvalidCall;
    if (p.backBufferCount > 3)
        return SoftResult::InvalidCall;
    if (p.enableAutoDepthStencil && !softIsDepthFormat(p.autoDepthStencilFormat))
        return SoftResult::InvalidCall;
    for (const auto& size : softSeams().refusedBackBufferSizes)
        if (size.first == p.backBufferWidth && size.second == p.backBufferHeight)
            return SoftResult::NotAvailable;
    if (p.enableAutoDepthStencil && refusedDepth(p.autoDepthStencilFormat))
        return SoftResult::NotAvailable;
    return SoftResult::Ok;
}

// ------------------------------------------------------------------ impl

SoftResult SoftDeviceImpl::build(SoftPresentParams& p)
{
    const SoftResult check = softCheckPresentParams(p);
    if (check != SoftResult::Ok)
        return check;
    params = p;
    // Must come while backBuffer is still the old surface: takeBackFrame works on whatever
    // backBuffer points at, and the new surface would have nothing lent to bring back.
    takeBackFrame();
    if (presenter)
        presenter->unlend(this);
    // The surface is X8R8G8B8 whichever backBufferFormat passed the check; params keeps the format
    // that was asked for.
    backBuffer = SoftFactory::surface(SoftFormat::X8R8G8B8, p.backBufferWidth, p.backBufferHeight,
                                      kSoftUsageRenderTarget, SoftPool::Default, true);
    // Emptied first, so a rebuild without automatic depth does not keep the buffer of the build
    // before.
    autoDepth.reset();
    if (p.enableAutoDepthStencil)
        autoDepth = SoftFactory::surface(p.autoDepthStencilFormat, p.backBufferWidth, p.backBufferHeight,
                                         kSoftUsageDepthStencil, SoftPool::Default, true);
    renderTarget = backBuffer;
    depthTarget = autoDepth;
    // Runs last, because the ZEnable default depends on autoDepth and the default viewport on the
    // back buffer's size.
    setDefaults();
    return SoftResult::Ok;
}

// Writes the starting values straight into the arrays instead of going through setRenderState and
// its checks, so the single touch at the end covers all of them. It needs a back buffer, whose
// size becomes the viewport.
void SoftDeviceImpl::setDefaults()
{
    auto set = [this](SoftRenderState s, std::uint32_t v) { states[idx(s)] = v; };
    set(SoftRenderState::FillMode, kSoftFillSolid);
    set(SoftRenderState::ShadeMode, kSoftShadeGouraud);
    set(SoftRenderState::ZEnable, autoDepth ? 1 : 0);
    set(SoftRenderState::ZWriteEnable, 1);
    set(SoftRenderState::ZFunc, kSoftCmpLessEqual);
    set(SoftRenderState::ZBias, 0);
    set(SoftRenderState::AlphaBlendEnable, 0);
    set(SoftRenderState::BlendOp, kSoftBlendOpAdd);
    set(SoftRenderState::SrcBlend, kSoftBlendOne);
    set(SoftRenderState::DestBlend, kSoftBlendZero);
    set(SoftRenderState::AlphaTestEnable, 0);
    set(SoftRenderState::AlphaRef, 0);
    set(SoftRenderState::AlphaFunc, kSoftCmpAlways);
    set(SoftRenderState::CullMode, kSoftCullCCW);
    set(SoftRenderState::Clipping, 1);
    set(SoftRenderState::ClipPlaneEnable, 0);
    set(SoftRenderState::Lighting, 1);
    set(SoftRenderState::Ambient, 0);
    set(SoftRenderState::SpecularEnable, 0);
    set(SoftRenderState::LocalViewer, 1);
    set(SoftRenderState::ColorVertex, 1);
    set(SoftRenderState::DiffuseMaterialSource, kSoftColour1);
    set(SoftRenderState::AmbientMaterialSource, kSoftMaterial);
    set(SoftRenderState::SpecularMaterialSource, kSoftColour2);
    // Only stage 0 starts active: it multiplies the texture with the current colour and takes
    // alpha from the texture. The later stages start disabled, and each stage's coordinate index
    // starts as its own number.
    for (std::uint32_t i = 0; i < kSoftTextureStages; ++i) {
        auto& st = stages[i];
        st[idx(SoftStageState::ColorOp)] = i == 0 ? kSoftTopModulate : kSoftTopDisable;
        st[idx(SoftStageState::ColorArg1)] = kSoftTaTexture;
        st[idx(SoftStageState::ColorArg2)] = kSoftTaCurrent;
        st[idx(SoftStageState::AlphaOp)] = i == 0 ? kSoftTopSelectArg1 : kSoftTopDisable;
        st[idx(SoftStageState::AlphaArg1)] = kSoftTaTexture;
        st[idx(SoftStageState::AlphaArg2)] = kSoftTaCurrent;
        st[idx(SoftStageState::TexCoordIndex)] = i;
        st[idx(SoftStageState::TextureTransformFlags)] = kSoftTransformDisable;
        st[idx(SoftStageState::MinFilter)] = kSoftFilterPoint;
        st[idx(SoftStageState::MagFilter)] = kSoftFilterPoint;
        st[idx(SoftStageState::MipFilter)] = kSoftFilterNone;
        st[idx(SoftStageState::AddressU)] = kSoftAddressWrap;
        st[idx(SoftStageState::AddressV)] = kSoftAddressWrap;
        textures[i].reset();
    }
    transforms = {};
    lights = {};
    lightOn = {};
    stream.reset();
    streamStride = 0;
    fvf = 0;
    viewport = SoftViewport{0, 0, backBuffer->desc().width, backBuffer->desc().height, 0.0f, 1.0f};
    touch();
}

// Remembers a default-pool resource by weak reference, so that tracking does not keep it alive.
// Expired entries are swept out on each call, which keeps the list from growing with every
// resource ever made.
void SoftDeviceImpl::track(const std::shared_ptr<void>& resource)
{
    defaultResources.erase(std::remove_if(defaultResources.begin(), defaultResources.end(),
                                          [](const std::weak_ptr<void>& w) { return w.expired(); }),
                           defaultResources.end());
    defaultResources.push_back(resource);
}

// Counts what stands in the way of a reset. A tracked resource counts as long as it is alive, even
// when only a slot of this device holds it, so reset empties its slots before asking. The device's
// own surfaces count only when somebody else holds them too.
std::size_t SoftDeviceImpl::outstanding() const
{
    std::size_t n = 0;
    for (const auto& w : defaultResources)
        n += w.expired() ? 0 : 1;
    // The device itself holds one reference to each of its own surfaces, and
    // its render-target slots may hold a second.
    auto extra = [this](const std::shared_ptr<SoftSurface>& s) -> std::size_t {
        if (!s)
            return 0;
        // A back buffer that is also the render target has own = 2; a caller holding it from
        // getBackBuffer makes use_count 3, so it counts. A surface adds at most 1, however many
        // outside references it has.
        long own = 1 + (renderTarget == s ? 1 : 0) + (depthTarget == s ? 1 : 0);
        return s.use_count() > own ? 1 : 0;
    };
    return n + extra(backBuffer) + extra(autoDepth);
}

// ---------------------------------------------------------------- device

SoftDevice::SoftDevice() : impl_(std::make_unique<SoftDeviceImpl>()) { liveDevices().push_back(this); }

SoftDevice::~SoftDevice()
{
    // The surfaces may outlive the device; what was drawn must reach them,
    // and the back buffer's pixels its own store.
    impl_->raster.flush();
    impl_->takeBackFrame();
    // The lend carries a callback that refers to this impl, so it has to be withdrawn before the
    // impl is destroyed.
    if (impl_->presenter)
        impl_->presenter->unlend(impl_.get());
    auto& live = liveDevices();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::unique_ptr<SoftDevice> SoftFactory::device() { return std::unique_ptr<SoftDevice>(new SoftDevice()); }

// Polling moves a lost device along: each call uses up one of lostPolls, and the call that finds
// none left switches to NotReset. After injectDeviceLoss(2) the first two polls give DeviceLost,
// and the third and later ones DeviceNotReset until a reset succeeds.
SoftResult SoftDevice::testCooperativeLevel()
{
    SoftDeviceImpl& d = *impl_;
    switch (d.coop) {
    case SoftDeviceImpl::Coop::Ok: return SoftResult::Ok;
    case SoftDeviceImpl::Coop::Unusable: return SoftResult::InvalidCall;
    case SoftDeviceImpl::Coop::Lost:
        if (d.lostPolls > 0) {
            --d.lostPolls;
            return SoftResult::DeviceLost;
        }
        d.coop = SoftDeviceImpl::Coop::NotReset;
        return SoftResult::DeviceNotReset;
    case SoftDeviceImpl::Coop::NotReset: return SoftResult::DeviceNotReset;
    }
    return SoftResult::InvalidCall;
}

// Rebuilds the device for new parameters, once outside references to default-pool resources are
// gone. While the device is unusable or loss polls remain it refuses and drops nothing. Past that
// point the bindings are lost, and a failure leaves the device NotReset, from where reset can be
// tried again. On success params receives the sizes that were filled in.
SoftResult SoftDevice::reset(SoftPresentParams& params)
{
    SoftDeviceImpl& d = *impl_;
    if (d.coop == SoftDeviceImpl::Coop::Unusable)
        return SoftResult::InvalidCall;
    // A lost device with no polls left may be reset at once, without a testCooperativeLevel call
    // to move it to NotReset first.
    if (d.coop == SoftDeviceImpl::Coop::Lost && d.lostPolls > 0)
        return SoftResult::DeviceLost;
    d.raster.flush();
    // A reset always drops what the device holds; whatever happens next, the
    // old state is gone.
    for (auto& t : d.textures)
        t.reset();
    d.touch();
    d.stream.reset();
    d.streamStride = 0;
    d.inScene = false;
    // Placed after the drops, so a planned failure loses the textures and the stream just as the
    // failures below do.
    if (takeSeam(d.failResets)) {
        d.coop = SoftDeviceImpl::Coop::NotReset;
        return d.failResetResult;
    }
    // Going back to the device's own surfaces releases any created surface that only these slots
    // still held; it would otherwise count as outstanding just below.
    d.renderTarget = d.backBuffer;
    d.depthTarget = d.autoDepth;
    if (d.outstanding() > 0) {
        d.coop = SoftDeviceImpl::Coop::NotReset;
        return SoftResult::InvalidCall;
    }
    // Sizes are filled in on a copy, so the caller's params stay unchanged if the check fails.
    SoftPresentParams p = params;
    const SoftResult check = softCheckPresentParams(p);
    if (check != SoftResult::Ok) {
        d.coop = SoftDeviceImpl::Coop::NotReset;
        return check;
    }
    // build repeats the check on values that have just passed it, so its result is not looked at.
    d.build(p);
    params = p;
    d.coop = SoftDeviceImpl::Coop::Ok;
    ++d.stats->resets;
    return SoftResult::Ok;
}

// Shows the back buffer in the given window, or in the device window when that is null, then tries
// to have the next frames drawn straight into that window's surface. Ok means that the device was
// usable; the presenter's own result is not passed on. Without a presenter the call still counts
// and flushes.
SoftResult SoftDevice::present(SoftWindowHandle window)
{
    SoftDeviceImpl& d = *impl_;
    if (d.coop == SoftDeviceImpl::Coop::Unusable)
        return SoftResult::InvalidCall;
    if (d.coop != SoftDeviceImpl::Coop::Ok)
        return SoftResult::DeviceLost;
    ++d.stats->presents;
    // Queued drawing has to reach the pixels before the presenter reads them.
    d.raster.flush();
    if (d.presenter) {
        SoftSurfaceData& b = d.backBuffer->data();
        b.ensureStorage();
        const SoftWindowHandle target = window ? window : d.params.deviceWindow;
        const SoftFrame frame{b.base(), static_cast<int>(b.width), static_cast<int>(b.height),
                              static_cast<int>(b.width)};
        d.presenter->present(frame, target);
        // The next frames are drawn straight into the window's surface where
        // it takes them as they are, so that showing them copies nothing. A
        // locked back buffer stays where its lock points.
        if (!b.locked) {
            // lend may itself give back an earlier lend of this device, which runs takeBackFrame
            // and clears b.lent. That is why b.lent is compared only after the call.
            std::uint32_t* next = d.presenter->lend(&d, target, static_cast<int>(b.width), static_cast<int>(b.height),
                                                    [&d] { d.takeBackFrame(); });
            if (!next) {
                // Copy first, then unlend: once the lend is dropped the presenter no longer warns
                // the device before the window's memory goes. If lend already brought the frame
                // back, this does nothing.
                d.takeBackFrame();
                d.presenter->unlend(&d);
            } else if (next != b.lent) {
                // What the back buffer holds goes with it.
                std::memcpy(next, b.base(), b.pixels.size() * sizeof(std::uint32_t));
                // Switched only after the copy has read the pixels from their old place; touch
                // then outdates the states that still point there.
                b.lent = next;
                d.touch();
            }
        }
    }
    return SoftResult::Ok;
}

// Brings the back buffer home: finishes queued drawing into the lent memory, copies the pixels to
// the surface's own store and forgets the loan. The lent memory must still be valid, so the
// presenter calls this before a surface is freed. With nothing lent it returns at once, so
// repeated calls do no harm.
void SoftDeviceImpl::takeBackFrame()
{
    if (!backBuffer || !backBuffer->data().lent)
        return;
    SoftSurfaceData& b = backBuffer->data();
    // Without this flush before the copy, queued drawing would miss the copied frame and land in
    // memory that is being given up.
    raster.flush();
    std::memcpy(b.pixels.data(), b.lent, b.pixels.size() * sizeof(std::uint32_t));
    b.lent = nullptr;
    // States resolved before point into the lent memory.
    touch();
}

SoftPresentParams SoftDevice::presentParams() const { return impl_->params; }

// Scenes do not nest: a second begin fails until endScene, or a reset that gets past its first two
// checks, clears inScene.
SoftResult SoftDevice::beginScene()
{
    if (impl_->inScene)
        return SoftResult::InvalidCall;
    impl_->inScene = true;
    return SoftResult::Ok;
}

SoftResult SoftDevice::endScene()
{
    if (!impl_->inScene)
        return SoftResult::InvalidCall;
    impl_->inScene = false;
    return SoftResult::Ok;
}

// Clears the viewport's rectangle in the bound targets, not the whole surfaces. Unknown flags are
// refused first; a device that is lost or unusable then answers Ok without clearing or counting.
// The stencil flag is accepted but clears nothing by itself, and the last argument is ignored.
SoftResult SoftDevice::clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t)
{
    SoftDeviceImpl& d = *impl_;
    if (flags & ~(kSoftClearTarget | kSoftClearZBuffer | kSoftClearStencil))
        return SoftResult::InvalidCall;
    if (d.coop != SoftDeviceImpl::Coop::Ok)
        return SoftResult::Ok;
    ++d.stats->clears;
    const SoftViewport& v = d.viewport;
    // Buffers that are not there are left out rather than failing the rest.
    RasterClear c;
    c.x0 = static_cast<int>(v.x);
    c.y0 = static_cast<int>(v.y);
    // The right and bottom edges are exclusive: x 10 with width 100 covers columns 10 to 109.
    c.x1 = static_cast<int>(v.x + v.width);
    c.y1 = static_cast<int>(v.y + v.height);
    if ((flags & kSoftClearTarget) && d.renderTarget) {
        SoftSurfaceData& t = d.renderTarget->data();
        t.ensureStorage();
        t.forgetContents();
        c.colour = t.base();
        c.colourContent = &t.content;
        c.colourPitch = c.colourWidth = static_cast<int>(t.width);
        c.colourHeight = static_cast<int>(t.height);
        c.colourValue = colour | t.alphaForce;
    }
    if ((flags & kSoftClearZBuffer) && d.depthTarget) {
        SoftSurfaceData& t = d.depthTarget->data();
        t.ensureStorage();
        // A z that is NaN or infinite clears to 1.0, because clamp cannot bring NaN into range;
        // other values are held to 0 to 1.
        const double zz = std::isfinite(z) ? std::clamp(static_cast<double>(z), 0.0, 1.0) : 1.0;
        c.depth = t.pixels.data();
        c.depthPitch = c.depthWidth = static_cast<int>(t.width);
        c.depthHeight = static_cast<int>(t.height);
        // Adding 0.5 rounds to the nearest step: with a depthMax of 65535, z 0.5 gives 32767.5 +
        // 0.5 and is stored as 32768.
        c.depthValue = static_cast<std::uint32_t>(zz * t.depthMax + 0.5);
        c.depthKnown = &t.depthKnown;
        c.depthContent = &t.content;
    }
    // An empty viewport, or no buffer to clear, queues nothing; the call has still been counted
    // and returns Ok.
    if ((c.colour || c.depth) && c.x0 < c.x1 && c.y0 < c.y1)
        d.raster.clear(c);
    return SoftResult::Ok;
}

SoftResult SoftDevice::setViewport(const SoftViewport& v)
{
    SoftDeviceImpl& d = *impl_;
    const SoftSurfaceDesc t = d.renderTarget->desc();
    // Added in 64 bits, so a huge offset cannot wrap round to a small sum and pass: in 32 bits
    // 4294967295 + 2 would be 1.
    if (static_cast<std::uint64_t>(v.x) + v.width > t.width || static_cast<std::uint64_t>(v.y) + v.height > t.height)
        return SoftResult::InvalidCall;
    if (!std::isfinite(v.minZ) || !std::isfinite(v.maxZ))
        return SoftResult::InvalidCall;
    d.viewport = v;
    d.touch();
    return SoftResult::Ok;
}

SoftResult SoftDevice::getViewport(SoftViewport& out) const
{
    out = impl_->viewport;
    return SoftResult::Ok;
}

// A refused value leaves the stored one as it was. States without a case below take any value.
SoftResult SoftDevice::setRenderState(SoftRenderState state, std::uint32_t value)
{
    if (state >= SoftRenderState::Count)
        return SoftResult::InvalidCall;
    bool ok = true;
    switch (state) {
    case SoftRenderState::FillMode: ok = value == kSoftFillSolid; break;
    case SoftRenderState::ShadeMode: ok = value == kSoftShadeFlat || value == kSoftShadeGouraud; break;
    case SoftRenderState::ZFunc:
    case SoftRenderState::AlphaFunc: ok = value >= kSoftCmpNever && value <= kSoftCmpAlways; break;
    case SoftRenderState::BlendOp: ok = value == kSoftBlendOpAdd; break;
    case SoftRenderState::SrcBlend:
    case SoftRenderState::DestBlend:
        ok = value == kSoftBlendZero || value == kSoftBlendOne || value == kSoftBlendSrcAlpha ||
             value == kSoftBlendInvSrcAlpha;
        break;
    case SoftRenderState::CullMode: ok = value >= kSoftCullNone && value <= kSoftCullCCW; break;
    // Only the low byte is kept: 0x1FF is stored, and later read back, as 0xFF.
    case SoftRenderState::AlphaRef: value &= 0xFF; break;
    default: break;
    }
    if (!ok)
        return SoftResult::InvalidCall;
    impl_->states[idx(state)] = value;
    impl_->touch();
    return SoftResult::Ok;
}

// An unknown state reads as 0, which looks the same as a stored 0.
std::uint32_t SoftDevice::renderState(SoftRenderState state) const
{
    return state < SoftRenderState::Count ? impl_->states[idx(state)] : 0;
}

SoftResult SoftDevice::setTextureStageState(std::uint32_t stage, SoftStageState state, std::uint32_t value)
{
    if (stage >= kSoftTextureStages || state >= SoftStageState::Count)
        return SoftResult::InvalidCall;
    bool ok = true;
    switch (state) {
    case SoftStageState::ColorOp:
    case SoftStageState::AlphaOp: ok = value >= kSoftTopDisable && value <= kSoftTopModulate; break;
    case SoftStageState::ColorArg1:
    case SoftStageState::ColorArg2:
    case SoftStageState::AlphaArg1:
    case SoftStageState::AlphaArg2: ok = value <= kSoftTaTexture; break;
    case SoftStageState::MinFilter:
    case SoftStageState::MagFilter: ok = value == kSoftFilterPoint || value == kSoftFilterLinear; break;
    case SoftStageState::MipFilter: ok = value <= kSoftFilterLinear; break;
    case SoftStageState::AddressU:
    case SoftStageState::AddressV: ok = value == kSoftAddressWrap; break;
    // Stage 0 can use only coordinate set 0, while later stages take any index.
    case SoftStageState::TexCoordIndex: ok = stage != 0 || value == 0; break;
    case SoftStageState::TextureTransformFlags: ok = value == kSoftTransformDisable; break;
    default: break;
    }
    if (!ok)
        return SoftResult::InvalidCall;
    impl_->stages[stage][idx(state)] = value;
    impl_->touch();
    return SoftResult::Ok;
}

std::uint32_t SoftDevice::textureStageState(std::uint32_t stage, SoftStageState state) const
{
    if (stage >= kSoftTextureStages || state >= SoftStageState::Count)
        return 0;
    return impl_->stages[stage][idx(state)];
}

// Binds a texture, or unbinds the stage when it is null. Only a real texture can use up the
// failSetTexture seam, so unbinding a valid stage succeeds. The slot shares ownership, so a
// default-pool texture stays outstanding until it is replaced here or dropped by reset.
SoftResult SoftDevice::setTexture(std::uint32_t stage, std::shared_ptr<SoftTexture> texture)
{
    if (stage >= kSoftTextureStages)
        return SoftResult::InvalidCall;
    if (texture && takeSeam(softSeams().failSetTexture))
        return SoftResult::InvalidCall;
    impl_->textures[stage] = std::move(texture);
    // The texture is part of the state's key, beside the version: a change
    // of texture alone finds the states queued for the textures before it
    // again instead of queueing a new state for every draw.
    if (stage == 0)
        impl_->dirty = true;
    else
        impl_->touch();
    return SoftResult::Ok;
}

std::shared_ptr<SoftTexture> SoftDevice::texture(std::uint32_t stage) const
{
    return stage < kSoftTextureStages ? impl_->textures[stage] : nullptr;
}

// Stored without touch, as are lights, the stream and the vertex format, so a change here does not
// outdate resolved states.
SoftResult SoftDevice::setTransform(SoftTransform which, const SoftMatrix& matrix)
{
    const auto i = static_cast<std::size_t>(which);
    if (i >= impl_->transforms.size())
        return SoftResult::InvalidCall;
    impl_->transforms[i] = matrix;
    return SoftResult::Ok;
}

SoftResult SoftDevice::getTransform(SoftTransform which, SoftMatrix& out) const
{
    const auto i = static_cast<std::size_t>(which);
    if (i >= impl_->transforms.size())
        return SoftResult::InvalidCall;
    out = impl_->transforms[i];
    return SoftResult::Ok;
}

SoftResult SoftDevice::setLight(std::uint32_t index, const SoftLight& light)
{
    if (index >= kSoftLights || light.type < 1 || light.type > 3)
        return SoftResult::InvalidCall;
    impl_->lights[index] = light;
    return SoftResult::Ok;
}

// Separate from setLight, so a light can be described while off, and switching it off keeps its
// description.
SoftResult SoftDevice::lightEnable(std::uint32_t index, bool on)
{
    if (index >= kSoftLights)
        return SoftResult::InvalidCall;
    impl_->lightOn[index] = on;
    return SoftResult::Ok;
}

// Only stream 0 exists. A null buffer unbinds it and forces the stride to 0, whatever was passed.
// The slot shares ownership of the buffer until another replaces it or reset drops it.
SoftResult SoftDevice::setStreamSource(std::uint32_t stream, std::shared_ptr<SoftVertexBuffer> buffer,
                                       std::uint32_t stride)
{
    if (stream != 0)
        return SoftResult::InvalidCall;
    impl_->stream = std::move(buffer);
    impl_->streamStride = impl_->stream ? stride : 0;
    return SoftResult::Ok;
}

SoftResult SoftDevice::setVertexFormat(std::uint32_t fvf)
{
    // A format of 0 has no position and is refused too, so this call cannot return fvf to its
    // starting value.
    if (softFvfStride(fvf) == 0)
        return SoftResult::InvalidCall;
    impl_->fvf = fvf;
    return SoftResult::Ok;
}

// Builds one surface per mip level and wraps them in a texture. out is emptied first, so it is
// null after any failure. A default-pool texture is tracked, and holds up reset for as long as it
// lives.
SoftResult SoftDevice::createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                     std::uint32_t usage, SoftFormat format, SoftPool pool,
                                     std::shared_ptr<SoftTexture>& out)
{
    out.reset();
    SoftDeviceImpl& d = *impl_;
    const bool rt = (usage & kSoftUsageRenderTarget) != 0;
    if (width == 0 || height == 0 || width > d.caps.maxTextureWidth || height > d.caps.maxTextureHeight)
        return SoftResult::InvalidCall;
    if (usage & ~(kSoftUsageRenderTarget | kSoftUsageDynamic))
        return SoftResult::InvalidCall;
    if (rt ? (pool != SoftPool::Default || !softRenderTargetFormat(format)) : !softTextureFormat(format))
        return SoftResult::InvalidCall;
    const std::uint32_t chain = fullChain(width, height);
    // Zero levels asks for the full chain; asking for more than the chain has is refused.
    if (levels == 0)
        levels = chain;
    if (levels > chain)
        return SoftResult::InvalidCall;
    if (takeSeam(softSeams().failTextureCreates))
        return SoftResult::OutOfMemory;
    auto data = std::make_unique<SoftTextureData>();
    data->renderTarget = rt;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // The sides halve separately and stop at 1: 64 x 16 goes on to 32 x 8, 16 x 4, 8 x 2, 4 x
        // 1, 2 x 1 and 1 x 1.
        auto level =
            SoftFactory::surface(format, std::max(1u, width >> i), std::max(1u, height >> i), usage, pool, i == 0);
        level->data().textureLevel = true;
        data->levels.push_back(std::move(level));
    }
    out = SoftFactory::texture(std::move(data));
    if (pool == SoftPool::Default)
        d.track(out);
    return SoftResult::Ok;
}

// Makes a zero-filled buffer. Dynamic buffers may not be in the managed pool, and a size above the
// seams' cap answers OutOfMemory. Default-pool buffers are tracked, so they must be released
// before a reset.
SoftResult SoftDevice::createVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf, SoftPool pool,
                                          std::shared_ptr<SoftVertexBuffer>& out)
{
    out.reset();
    if (bytes == 0 || (usage & ~(kSoftUsageWriteOnly | kSoftUsageDynamic)))
        return SoftResult::InvalidCall;
    if ((usage & kSoftUsageDynamic) && pool == SoftPool::Managed)
        return SoftResult::InvalidCall;
    if (bytes > softSeams().vertexBufferByteCap)
        return SoftResult::OutOfMemory;
    auto data = std::make_unique<SoftVertexBufferData>();
    data->bytes.assign(bytes, 0);
    data->usage = usage;
    data->fvf = fvf;
    data->pool = pool;
    data->stats = impl_->stats;
    out = SoftFactory::vertexBuffer(std::move(data));
    if (pool == SoftPool::Default)
        impl_->track(out);
    return SoftResult::Ok;
}

SoftResult SoftDevice::createDepthStencilSurface(std::uint32_t width, std::uint32_t height, SoftFormat format,
                                                 std::shared_ptr<SoftSurface>& out)
{
    out.reset();
    if (width == 0 || height == 0 || width > kMaxSurface || height > kMaxSurface || !softIsDepthFormat(format))
        return SoftResult::InvalidCall;
    if (refusedDepth(format))
        return SoftResult::NotAvailable;
    // The pool is fixed to default, so the surface is tracked and must be released before a reset.
    out = SoftFactory::surface(format, width, height, kSoftUsageDepthStencil, SoftPool::Default, true);
    impl_->track(out);
    return SoftResult::Ok;
}

SoftResult SoftDevice::getBackBuffer(std::uint32_t index, std::shared_ptr<SoftSurface>& out)
{
    out.reset();
    if (index != 0)
        return SoftResult::InvalidCall;
    // The caller now shares ownership, and outstanding counts that: reset fails until the
    // reference is let go.
    out = impl_->backBuffer;
    return SoftResult::Ok;
}

SoftResult SoftDevice::getDepthStencilSurface(std::shared_ptr<SoftSurface>& out)
{
    out = impl_->depthTarget;
    return out ? SoftResult::Ok : SoftResult::NotFound;
}

SoftResult SoftDevice::getRenderTarget(std::shared_ptr<SoftSurface>& out)
{
    out = impl_->renderTarget;
    return SoftResult::Ok;
}

// The two arguments treat null differently: a null colour keeps the current target, a null depth
// unbinds the depth buffer. The checks and the seam come before any change, so a failure leaves
// both bindings alone. Success also sets the viewport to the whole colour target, replacing an
// earlier setViewport.
SoftResult SoftDevice::setRenderTarget(std::shared_ptr<SoftSurface> colour, std::shared_ptr<SoftSurface> depth)
{
    SoftDeviceImpl& d = *impl_;
    if (colour) {
        const SoftSurfaceDesc c = colour->desc();
        if (!(c.usage & kSoftUsageRenderTarget) || !softRenderTargetFormat(c.format))
            return SoftResult::InvalidCall;
    }
    if (depth && !depth->data().depth)
        return SoftResult::InvalidCall;
    if (takeSeam(softSeams().failSetRenderTarget))
        return SoftResult::InvalidCall;
    // Queued work is finished before the swap, since replacing a binding may drop the last
    // reference to a surface.
    d.raster.flush();
    if (colour)
        d.renderTarget = std::move(colour);
    d.depthTarget = std::move(depth);
    const SoftSurfaceDesc t = d.renderTarget->desc();
    d.viewport = SoftViewport{0, 0, t.width, t.height, 0.0f, 1.0f};
    d.touch();
    return SoftResult::Ok;
}

SoftResult SoftDevice::evictManagedResources() { return SoftResult::Ok; }

// The frame comes home and the lend ends while the old presenter is still held; a new one can lend
// from the next present on.
void SoftDevice::setPresenter(std::shared_ptr<SoftPresenter> presenter)
{
    impl_->takeBackFrame();
    if (impl_->presenter)
        impl_->presenter->unlend(impl_.get());
    impl_->presenter = std::move(presenter);
}

// lostPolls is how many testCooperativeLevel calls still answer DeviceLost; with 0 the first one
// already answers DeviceNotReset.
void SoftDevice::injectDeviceLoss(std::uint32_t lostPolls)
{
    if (impl_->coop == SoftDeviceImpl::Coop::Unusable)
        return;
    impl_->raster.flush();
    impl_->coop = SoftDeviceImpl::Coop::Lost;
    impl_->lostPolls = lostPolls;
}

// reset and injectDeviceLoss both refuse to move a device out of this state.
void SoftDevice::makeUnusable() { impl_->coop = SoftDeviceImpl::Coop::Unusable; }

// Plans failures for the next count resets. Ok is replaced by InvalidCall, since reset would
// otherwise report success while leaving the device NotReset.
void SoftDevice::failResets(std::uint32_t count, SoftResult result)
{
    impl_->failResets = count;
    impl_->failResetResult = result == SoftResult::Ok ? SoftResult::InvalidCall : result;
}

std::size_t SoftDevice::outstandingDefaultResources() const { return impl_->outstanding(); }

// The tile counts are worked out at each call as the raster's running totals less those saved by
// resetStats: 500 now with a base of 420 gives 80. The reference is to the live object, so later
// calls change what it shows.
const SoftDeviceStats& SoftDevice::stats() const
{
    SoftDeviceImpl& d = *impl_;
    d.stats->tilesDrawn = d.raster.counters.tilesDrawn - d.tilesBase.tilesDrawn;
    d.stats->tilesKept = d.raster.counters.tilesKept - d.tilesBase.tilesKept;
    return *d.stats;
}

// Clears the object in place, because vertex buffers were given the same stats pointer. The
// raster's counters run on, so their present values become the new base.
void SoftDevice::resetStats()
{
    *impl_->stats = SoftDeviceStats{};
    impl_->tilesBase = impl_->raster.counters;
}

void SoftDevice::setDrawObserver(std::function<void(const SoftDrawRecord&)> observer)
{
    impl_->observer = std::move(observer);
}
