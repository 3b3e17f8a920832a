// QMGraphicsDX: the device's life. Choosing the display mode, creating the
// device through the fallback chains, the frame cycle, repairing a lost
// device, drawing into a sprite, and releasing everything.
#include "render/QMGraphicsDX.h"
#include "render/RenderState.h"

#include "engine/WinShell.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "render/DXGlobals.h"
#include "render/DynamicVertexBuffer.h"
#include "render/QMSpriteDX.h"

// Built on the first call, so it is ready however early in the program's start someone asks for
// it.
DXGlobals& dxGlobals()
{
    static DXGlobals globals;
    return globals;
}

// The waits in createDevice and restoreLostDevice go through this pointer, so another wait
// function can be put in its place.
void (*QMGraphicsDX::sleepFor)(int ms) = sleepMilliseconds;

namespace {

bool is24Or32(SoftFormat f)
{
    return f == SoftFormat::R8G8B8 || f == SoftFormat::A8R8G8B8 || f == SoftFormat::X8R8G8B8;
}

// Rates how well a format suits the wanted colour depth, from 4 for the best match down to 0. A 0
// does not rule the mode out, because chooseDisplayMode adds points for size and refresh rate.
int formatScore(int bits, SoftFormat f)
{
    switch (bits) {
    case 16:
        if (f == SoftFormat::R5G6B5)
            return 4;
        if (f == SoftFormat::X1R5G5B5 || f == SoftFormat::A1R5G5B5)
            return 3;
        if (f == SoftFormat::A4R4G4B4)
            return 2;
        if (is24Or32(f))
            return 1;
        return 0;
    case 24:
        if (f == SoftFormat::R8G8B8)
            return 4;
        if (f == SoftFormat::A8R8G8B8 || f == SoftFormat::X8R8G8B8)
            return 3;
        return 0;
    case 32:
        if (f == SoftFormat::A8R8G8B8 || f == SoftFormat::X8R8G8B8)
            return 4;
        if (f == SoftFormat::R8G8B8)
            return 3;
        return 0;
    default: return 0;
    }
}

bool isLost(SoftResult r) { return r == SoftResult::DeviceLost || r == SoftResult::DeviceNotReset; }

} // namespace

// Creates no device: initApi and then createDevice must follow. The constructing thread is
// recorded as the render thread, and createDevice refuses to work on another one.
QMGraphicsDX::QMGraphicsDX(int w, int h) : QMGraphics(w, h), surfaceWidth(w), surfaceHeight(h)
{
    // A negative size is taken as 0, since it would wrap to a huge number in the unsigned
    // viewport.
    viewport.width = static_cast<uint32_t>(w > 0 ? w : 0);
    viewport.height = static_cast<uint32_t>(h > 0 ? h : 0);
    DXGlobals& g = dxGlobals();
    g.renderThread = std::this_thread::get_id();
    g.creatingDevice = false;
    g.deviceResetting = false;
    g.rememberedDepthMode = DepthLessEqual;
    g.currentFilter = -1;
    setCurrent();
}

// Tears down from the dependent to the owner: buffers, sprite textures and held surfaces first,
// then the device's own bindings, then the device, and last the system object that made it.
QMGraphicsDX::~QMGraphicsDX()
{
    DXGlobals& g = dxGlobals();
    destroyVertexBufferPool();
    releaseAllSpriteTextures(true, true);
    savedBackBuffer.reset();
    savedDepthSurface.reset();
    targetSurface.reset();
    if (hasDevice()) {
        for (uint32_t stage = 0; stage < kSoftTextureStages; ++stage)
            g.device->setTexture(stage, nullptr);
        g.device->setStreamSource(0, nullptr, 0);
    }
    plainBuffer = texturedBuffer = plain3DBuffer = textured3DBuffer = nullptr;
    g.device.reset();
    g.d3d.reset();
    g.creatingDevice = false;
    g.deviceResetting = false;
}

SoftDevice* QMGraphicsDX::device() { return dxGlobals().device.get(); }
int QMGraphicsDX::hardwareTier() { return dxGlobals().hardwareTier; }

bool QMGraphicsDX::hasDevice() const { return dxDeviceUsable(); }
// Also needs initApi to have succeeded, whereas hasDevice looks at the device alone.
bool QMGraphicsDX::usable() const { return ready && dxDeviceUsable(); }

// May be called again: an existing system object is kept, and a missing one withdraws ready until
// the whole sequence has succeeded.
bool QMGraphicsDX::initApi()
{
    DXGlobals& g = dxGlobals();
    if (ready && !g.d3d)
        ready = 0;
    if (!g.d3d)
        g.d3d = SoftSystem::create();
    if (!g.d3d)
        return false;
    adapterCount = static_cast<int>(g.d3d->adapterCount());
    if (!softSucceeded(g.d3d->adapterDisplayMode(0, desktopMode)))
        return false;
    // Emptied first, so that no value of an earlier query survives into the tier below.
    g.caps = SoftCaps();
    g.d3d->deviceCaps(0, g.caps);
    const unsigned vs = softShaderMajor(g.caps.vertexShaderVersion);
    const unsigned ps = softShaderMajor(g.caps.pixelShaderVersion);
    // Tier 0 has no vertex shaders, tier 1 has vertex but no pixel shaders, and tier 2 has both.
    g.hardwareTier = vs == 0 ? 0 : (ps == 0 ? 1 : 2);
    ready = 1;
    return true;
}

// Picks a mode and writes the present parameters that device creation and reset use; the device
// itself is not touched. desktopMode must have been read before. A window that does not fit the
// desktop falls through to the full-screen search, so the parameters may end up full screen
// although a window was asked for.
bool QMGraphicsDX::chooseDisplayMode(int w, int h, int bits, int refresh, bool windowed)
{
    DXGlobals& g = dxGlobals();
    if (!g.d3d || !ready)
        return false;
    SoftFormat format = SoftFormat::Unknown;
    if (windowed) {
        if (static_cast<int>(desktopMode.width) >= w && static_cast<int>(desktopMode.height) >= h &&
            static_cast<int>(desktopMode.refreshRate) >= refresh) {
            if (!softTextureFormat(desktopMode.format))
                return false;
            format = desktopMode.format;
            chosenMode = desktopMode;
        } else {
            windowed = false; // the desktop cannot hold the window: go full screen
        }
    }
    if (!windowed) {
        // Width and height count 4 each, refresh rate 2 and format up to 4. Asked for 800 x 600 at
        // 32 bits, a mode of that size in A8R8G8B8 gets 14. The same size in R5G6B5 gets 10, as
        // much as 800 x 768 in A8R8G8B8, so an exact size is preferred but not required.
        int best = 0;
        const uint32_t count = d3dAdapterModeCount(0);
        for (uint32_t i = 0; i < count; ++i) {
            SoftDisplayMode mode;
            if (!softSucceeded(g.d3d->enumAdapterModes(0, i, mode)))
                continue;
            int score = 0;
            if (static_cast<int>(mode.width) == w)
                score += 4;
            if (static_cast<int>(mode.height) == h)
                score += 4;
            if (static_cast<int>(mode.refreshRate) >= refresh)
                score += 2;
            score += formatScore(bits, mode.format);
            // Strictly greater, so the first of several equal modes wins.
            if (score > best) {
                best = score;
                chosenMode = mode;
            }
        }
        // With the refresh rate of 0 that createDevice and restoreLostDevice pass, any listed mode
        // scores at least 2, so for them this means that no mode could be read.
        if (best <= 0)
            return false;
        format = chosenMode.format;
    }
    SoftPresentParams pp;
    // The back buffer is always the game size; a full-screen mode of another
    // size is filled by scaling at present.
    pp.backBufferWidth = static_cast<uint32_t>(w);
    pp.backBufferHeight = static_cast<uint32_t>(h);
    pp.backBufferFormat = format;
    pp.backBufferCount = 0;
    pp.multiSampleType = 0;
    pp.swapEffect = SoftSwapEffect::Discard;
    pp.deviceWindow = WinShell::mainWindow();
    pp.windowed = windowed;
    pp.enableAutoDepthStencil = true;
    // Follows the colour depth. createDevice tries other depth formats if the device cannot be
    // made with this one.
    pp.autoDepthStencilFormat = is24Or32(format) ? SoftFormat::D24S8 : SoftFormat::D16;
    pp.flags = 0;
    pp.fullScreenRefreshRate = 0;
    pp.presentationInterval = 0;
    g.presentParams = pp;
    return true;
}

// Tries hardware, mixed and software vertex processing in that order and keeps the first device
// that can be made. Without hardware transform and light only software processing is tried. Needs
// the present parameters from chooseDisplayMode.
bool QMGraphicsDX::createD3DDevice()
{
    DXGlobals& g = dxGlobals();
    if (!g.d3d)
        return false;
    static const uint32_t withTnL[] = {
        kSoftCreateDisableDriverManagement | kSoftCreateHardwareVertexProcessing | kSoftCreateMultithreaded,
        kSoftCreateDisableDriverManagement | kSoftCreateMixedVertexProcessing | kSoftCreateMultithreaded,
        kSoftCreateDisableDriverManagement | kSoftCreateSoftwareVertexProcessing | kSoftCreateMultithreaded,
    };
    static const uint32_t withoutTnL[] = {kSoftCreateSoftwareVertexProcessing | kSoftCreateMultithreaded};
    const bool tnl = g.caps.hardwareTransformAndLight;
    const uint32_t* flags = tnl ? withTnL : withoutTnL;
    const int n = tnl ? 3 : 1;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<SoftDevice> made;
        if (softSucceeded(g.d3d->createDevice(0, WinShell::mainWindow(), flags[i], g.presentParams, made)) && made) {
            g.device = std::move(made);
            return true;
        }
    }
    return false;
}

// Creates the device, or repairs the one that exists, and leaves it with its vertex buffers and a
// cleared screen. Needs initApi first and must run on the render thread.
bool QMGraphicsDX::createDevice()
{
    DXGlobals& g = dxGlobals();
    // A call made from within a running creation reports success and leaves the work to the outer
    // call.
    if (g.creatingDevice)
        return true;
    if (!g.d3d || !ready || g.renderThread != std::this_thread::get_id())
        return false;
    bool haveMode = false;
    // Reading the desktop mode may fail for a moment, so it is retried with a pause before each
    // try but the first.
    for (int attempt = 0; attempt < kDisplayModeTries && !haveMode; ++attempt) {
        if (attempt > 0)
            sleepFor(kDisplayModeWaitMs);
        haveMode = softSucceeded(g.d3d->adapterDisplayMode(0, desktopMode));
    }
    if (!haveMode)
        return false;
    const bool fullScreen = WinShell::isFullScreen();
    // 16 bits when the program asks for it, or in full screen on tier 0 hardware.
    const int bits = (WinShell::is16Bit() || (g.hardwareTier == 0 && fullScreen)) ? 16 : 32;
    if (!chooseDisplayMode(width, height, bits, 0, !fullScreen))
        return false;
    // From here on, each way out has to clear this flag, or later calls would return true without
    // doing anything.
    g.creatingDevice = true;
    if (!g.device) {
        bool made = createD3DDevice();
        // Each depth format runs the whole list in createD3DDevice again, so with hardware
        // transform and light up to 4 x 3 = 12 creations are tried. The format chosen first may
        // come up a second time.
        for (SoftFormat depth : {SoftFormat::D16, SoftFormat::D32, SoftFormat::D24S8}) {
            if (made)
                break;
            g.presentParams.autoDepthStencilFormat = depth;
            made = createD3DDevice();
        }
        if (!made) {
            g.creatingDevice = false;
            return false;
        }
        // Sprites may have been loaded before there was a device, or under an earlier one, so
        // their textures are made now.
        recreateAllSpriteTextures(WinShell::is16Bit());
    } else if (!restoreLostDevice()) {
        g.creatingDevice = false;
        return false;
    }
    // Created only where missing, so a repaired device keeps the buffers it has.
    if (!plainBuffer)
        plainBuffer = findOrCreateVertexBuffer(kFvfPlain, 0, true);
    if (!texturedBuffer)
        texturedBuffer = findOrCreateVertexBuffer(kFvfTextured, 0, true);
    if (!plain3DBuffer)
        plain3DBuffer = findOrCreateVertexBuffer(kFvfPlain3D, 0, true);
    if (!textured3DBuffer)
        textured3DBuffer = findOrCreateVertexBuffer(kFvfTextured3D, 0, true);
    // The remembered cull mode and bound sprite no longer describe the device, so they are put
    // back to values that stand for nothing set.
    cullMode = -1;
    boundSprite = nullptr;
    const uint32_t all = kSoftClearTarget | kSoftClearZBuffer | kSoftClearStencil;
    // Present shows the first cleared buffer. The swap effect is Discard, so the back buffer's
    // contents cannot be relied on afterwards and it is cleared again.
    g.device->clear(all, 0, 1.0f, 0);
    g.device->present(WinShell::mainWindow());
    g.device->clear(all, 0, 1.0f, 0);
    g.creatingDevice = false;
    return true;
}

// Without a device the answer is NotFound, which isLost does not count as a loss.
SoftResult QMGraphicsDX::d3dTestCooperativeLevel()
{
    SoftDevice* d = device();
    return d ? d->testCooperativeLevel() : SoftResult::NotFound;
}

unsigned QMGraphicsDX::d3dAdapterModeCount(unsigned adapter)
{
    SoftSystem* s = dxGlobals().d3d.get();
    return s ? s->adapterModeCount(adapter) : 0;
}

// ---------------------------------------------------------------- frames

bool QMGraphicsDX::beginFrame(Window* window, Colour, int)
{
    // Shows the picture drawn since the last call and then opens the scene for the next one, so a
    // frame reaches the screen at the start of its successor. Nothing is cleared here, and a
    // failed present does not stop the new frame.
    if (!usable())
        return false;
    // The reference survives a repair inside presentFrame, because restoreLostDevice resets the
    // same device object and does not replace it.
    SoftDevice& d = *dxGlobals().device;
    if (sceneOpen)
        d.endScene();
    presentFrame(window);
    viewport = SoftViewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0.0f, 1.0f};
    d.setViewport(viewport);
    d.beginScene();
    sceneOpen = 1;
    return true;
}

// A null window stands for the main window. For a minimised window it returns true at once,
// without presenting or looking for a lost device. Otherwise a lost device is repaired first, and
// a failed repair gives up this present.
bool QMGraphicsDX::presentFrame(Window* window)
{
    const Window* shown = window ? window : WinShell::mainWindow();
    if (shown && shown->isMinimised())
        return true;
    if (!hasDevice())
        return false;
    if (isLost(d3dTestCooperativeLevel()) && !restoreLostDevice())
        return false;
    return softSucceeded(dxGlobals().device->present(shown));
}

// Only closes the scene; the picture is presented by the next beginFrame. A second call finds no
// open scene and still returns true.
bool QMGraphicsDX::endFrame()
{
    if (!usable())
        return false;
    if (sceneOpen) {
        dxGlobals().device->endScene();
        sceneOpen = 0;
    }
    return true;
}

// An open scene is closed around the change and opened again, so the caller's scene state stays as
// it was. The caller must have checked that the device exists.
void QMGraphicsDX::setViewportInScene()
{
    SoftDevice& d = *dxGlobals().device;
    if (sceneOpen) {
        d.endScene();
        d.setViewport(viewport);
        d.beginScene();
    } else {
        d.setViewport(viewport);
    }
}

bool QMGraphicsDX::resetView()
{
    if (!usable())
        return false;
    // Uses the size of the surface being drawn to, which is the sprite's while beginRenderToSprite
    // is in force.
    viewport =
        SoftViewport{0, 0, static_cast<uint32_t>(surfaceWidth), static_cast<uint32_t>(surfaceHeight), 0.0f, 1.0f};
    setViewportInScene();
    return true;
}

bool QMGraphicsDX::clearFrame(Window*, Colour c, int flags)
{
    clear(c, flags);
    return true;
}

bool QMGraphicsDX::resetState(Colour c, int flags)
{
    if (!usable())
        return false;
    clear(c, flags);
    return true;
}

// Ends nothing: it reports whether a scene is open on a usable device.
bool QMGraphicsDX::endPass() { return sceneOpen && usable(); }

// Copies the back buffer. On failure the bitmap is left untouched.
bool QMGraphicsDX::captureScreen(CaptureBitmap& bitmap)
{
    if (!usable())
        return false;
    std::shared_ptr<SoftSurface> back;
    if (!softSucceeded(dxGlobals().device->getBackBuffer(0, back)) || !back)
        return false;
    const SoftSurfaceDesc desc = back->desc();
    bitmap.width = static_cast<int>(desc.width);
    bitmap.height = static_cast<int>(desc.height);
    bitmap.pixels = back->readPixels();
    return true;
}

// ---------------------------------------------------------------- loss and reset

bool QMGraphicsDX::restoreLostDevice()
{
    // Returns true at once when the device is in order, so it can be called freely. Otherwise it
    // releases what blocks a reset, waits for the device, resets it and rebuilds the resources.
    DXGlobals& g = dxGlobals();
    if (!usable())
        return false;
    SoftDevice& d = *g.device;
    SoftResult last = d.testCooperativeLevel();
    if (last == SoftResult::InvalidCall)
        return false;
    if (softSucceeded(last))
        return true;

    // Everything in the default pool must go before the device can reset.
    releaseDynamicVertexBuffers();
    releaseAllSpriteTextures(true, false);
    if (renderSprite) {
        // A loss in the middle of drawing into a sprite ends that pass.
        renderSprite = nullptr;
        scaleX = baseScaleX;
        scaleY = baseScaleY;
    }
    savedBackBuffer.reset();
    savedDepthSurface.reset();
    targetSurface.reset();

    if (!chooseDisplayMode(width, height, WinShell::is16Bit() ? 16 : 32, 0, !WinShell::isFullScreen()))
        return false;
    g.deviceResetting = true;
    // Counted over all attempts together, so the total wait is bounded by kLostWaits pauses
    // however often the reset fails.
    int waits = 0;
    bool done = false;
    for (int attempt = 0; attempt < kResetAttempts && !done; ++attempt) {
        // A device that only needs a reset skips this wait. If a reset reports DeviceLost again,
        // the next attempt waits with the pauses still left.
        while (last == SoftResult::DeviceLost && waits < kLostWaits) {
            sleepFor(kLostWaitMs);
            ++waits;
            last = d.testCooperativeLevel();
        }
        if (last == SoftResult::DeviceLost)
            break; // still lost: try again next frame
        last = d.reset(g.presentParams);
        done = softSucceeded(last);
    }
    g.deviceResetting = false;
    // The released buffers and textures are not rebuilt on this path; a later call starts over,
    // since the device still reports its loss.
    if (!done)
        return false;
    recreateDynamicVertexBuffers();
    recreateAllSpriteTextures(WinShell::is16Bit());
    // The device loses its settings in a reset, so the shared state is set up afresh. No scene is
    // open afterwards either, and beginFrame opens the next one.
    reset(width, height);
    sceneOpen = 0;
    return true;
}

// ---------------------------------------------------------------- drawing into a sprite

void QMGraphicsDX::beginRenderToSprite(QMSprite* sprite)
{
    // Passes do not nest: while one sprite is the target, a further call is ignored and drawing
    // continues into the first.
    if (!usable() || renderSprite)
        return;
    // Null for a null sprite as well as for one of another back end.
    auto* target = dynamic_cast<QMSpriteDX*>(sprite);
    if (!target || !target->renderTarget)
        return;
    if (!target->texture)
        target->makeTexture(false);
    // Without a texture to draw into, drawing stays on the screen.
    std::shared_ptr<SoftSurface> level;
    if (!target->texture || !softSucceeded(target->texture->getSurfaceLevel(0, level)) || !level)
        return;
    SoftDevice& d = *dxGlobals().device;
    std::shared_ptr<SoftSurface> back, depthSurface;
    if (!softSucceeded(d.getBackBuffer(0, back)) || !back)
        return;
    d.getDepthStencilSurface(depthSurface); // none: the pass draws without depth

    // The target is changed outside a scene. If the change fails, the scene is reopened and
    // drawing goes on as before.
    if (sceneOpen)
        d.endScene();
    const bool withDepth = target->depthTarget && depthSurface;
    if (!softSucceeded(d.setRenderTarget(level, withDepth ? depthSurface : nullptr))) {
        if (sceneOpen)
            d.beginScene();
        return;
    }
    // Saved only once the switch has succeeded, so every earlier return leaves the renderer's
    // state unchanged.
    savedBackBuffer = std::move(back);
    savedDepthSurface = std::move(depthSurface);
    renderSprite = sprite;
    surfaceWidth = sprite->width;
    surfaceHeight = sprite->height;
    clipRect = {0, 0, surfaceWidth, surfaceHeight};
    viewport =
        SoftViewport{0, 0, static_cast<uint32_t>(surfaceWidth), static_cast<uint32_t>(surfaceHeight), 0.0f, 1.0f};
    d.setViewport(viewport);
    d.beginScene();
    sceneOpen = 1;
    // Full alpha matters: planClear grants a depth-only clear only from alpha 245 up.
    if (withDepth)
        clear(0xFF000000u, ClearDepth);
    // Maps the whole logical space onto the sprite. With a width of 800 and a sprite 256 wide the
    // scale is 0.32, so without translation x = 400 falls on texel column 128.
    scaleX = static_cast<float>(sprite->width) / static_cast<float>(width);
    scaleY = static_cast<float>(sprite->height) / static_cast<float>(height);
}

// Puts the saved surfaces back and leaves a scene open, even if none was open before the pass.
// Scale and clip return to the base scale and the whole surface, not to what they were before, so
// a narrower clip has to be set again.
void QMGraphicsDX::endRenderToSprite()
{
    if (!usable() || !renderSprite)
        return;
    SoftDevice& d = *dxGlobals().device;
    if (sceneOpen)
        d.endScene();
    d.setRenderTarget(savedBackBuffer, savedDepthSurface);
    d.beginScene();
    sceneOpen = 1;
    // Let go at once, because a reference held to these surfaces would stand in the way of a later
    // device reset.
    savedBackBuffer.reset();
    savedDepthSurface.reset();
    targetSurface.reset();
    renderSprite = nullptr;
    scaleX = baseScaleX;
    scaleY = baseScaleY;
    surfaceWidth = width;
    surfaceHeight = height;
    clipRect = {0, 0, width, height};
    viewport = SoftViewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0.0f, 1.0f};
    d.setViewport(viewport);
}
