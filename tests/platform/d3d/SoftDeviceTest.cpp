// The software device's life: adapter modes and caps, creation refusals,
// loss and reset, render targets, vertex buffer locks, texture formats and
// presentation.
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "SoftTestKit.h"
#include "platform/d3d/SoftRaster.h"
#include "platform/Window.h"

using namespace softtest;

namespace {

SoftPresentParams params(std::uint32_t w, std::uint32_t h, SoftFormat depth)
{
    SoftPresentParams p;
    p.backBufferWidth = w;
    p.backBufferHeight = h;
    p.backBufferFormat = SoftFormat::X8R8G8B8;
    p.windowed = true;
    p.enableAutoDepthStencil = depth != SoftFormat::Unknown;
    p.autoDepthStencilFormat = depth;
    return p;
}

} // namespace

TEST(SoftAdapter, ReportsTheSeamModesAndShaderVersions)
{
    Rig rig;
    SoftSeams& seams = softSeams();
    seams.overrideModes = true;
    seams.desktopMode = {1024, 768, 60, SoftFormat::X8R8G8B8};
    seams.modes = {{640, 480, 60, SoftFormat::R5G6B5}, {800, 600, 75, SoftFormat::X8R8G8B8}};
    SoftDisplayMode m;
    ASSERT_EQ(rig.system->adapterDisplayMode(0, m), SoftResult::Ok);
    EXPECT_EQ(m.width, 1024u);
    ASSERT_EQ(rig.system->adapterModeCount(0), 2u);
    ASSERT_EQ(rig.system->enumAdapterModes(0, 1, m), SoftResult::Ok);
    EXPECT_EQ(m.refreshRate, 75u);
    EXPECT_EQ(rig.system->enumAdapterModes(0, 2, m), SoftResult::InvalidCall);
    seams.failDisplayModeQueries = 1;
    EXPECT_EQ(rig.system->adapterDisplayMode(0, m), SoftResult::NotAvailable);
    EXPECT_EQ(rig.system->adapterDisplayMode(0, m), SoftResult::Ok);
    SoftCaps caps;
    ASSERT_EQ(rig.system->deviceCaps(0, caps), SoftResult::Ok);
    EXPECT_EQ(softShaderMajor(caps.vertexShaderVersion), 1u);
    EXPECT_EQ(softShaderMajor(caps.pixelShaderVersion), 1u);
    EXPECT_FALSE(caps.hardwareTransformAndLight);
}

TEST(SoftAdapter, CreationRefusesWhatTheSeamsRefuse)
{
    Rig rig;
    std::unique_ptr<SoftDevice> dev;
    softSeams().refusedDepthFormats = {SoftFormat::D24S8, SoftFormat::D16};
    for (SoftFormat f : {SoftFormat::D24S8, SoftFormat::D16}) {
        SoftPresentParams p = params(64, 48, f);
        EXPECT_EQ(rig.system->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, p, dev),
                  SoftResult::NotAvailable);
        EXPECT_FALSE(dev);
    }
    SoftPresentParams p = params(64, 48, SoftFormat::D32);
    ASSERT_EQ(rig.system->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, p, dev), SoftResult::Ok);
    std::shared_ptr<SoftSurface> depth;
    ASSERT_EQ(dev->getDepthStencilSurface(depth), SoftResult::Ok);
    EXPECT_EQ(depth->desc().format, SoftFormat::D32);

    softSeams().refusedBackBufferSizes = {{800, 600}};
    SoftPresentParams big = params(800, 600, SoftFormat::D32);
    EXPECT_EQ(rig.system->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, big, dev),
              SoftResult::NotAvailable);
    // Without hardware transform and lighting only software processing works.
    SoftPresentParams q = params(64, 48, SoftFormat::D32);
    EXPECT_EQ(
        rig.system->createDevice(0, nullptr, kSoftCreateHardwareVertexProcessing | kSoftCreateMultithreaded, q, dev),
        SoftResult::NotAvailable);
    EXPECT_EQ(rig.system->createDevice(0, nullptr, kSoftCreateMixedVertexProcessing, q, dev), SoftResult::NotAvailable);
    EXPECT_EQ(rig.system->createDevice(0, nullptr, 0, q, dev), SoftResult::InvalidCall);
    softSeams().overrideCaps = true;
    softSeams().caps.hardwareTransformAndLight = true;
    EXPECT_EQ(rig.system->createDevice(0, nullptr, kSoftCreateHardwareVertexProcessing, q, dev), SoftResult::Ok);
}

TEST(SoftAdapter, BackBufferIsThirtyTwoBitsAndBlackWhateverIsAsked)
{
    Rig rig;
    std::unique_ptr<SoftDevice> dev;
    SoftPresentParams p = params(40, 30, SoftFormat::D16);
    p.backBufferFormat = SoftFormat::R5G6B5;
    ASSERT_EQ(rig.system->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, p, dev), SoftResult::Ok);
    std::shared_ptr<SoftSurface> bb;
    dev->getBackBuffer(0, bb);
    EXPECT_EQ(bb->desc().format, SoftFormat::X8R8G8B8);
    EXPECT_EQ(bb->desc().width, 40u);
    EXPECT_EQ(bb->pixel(39, 29), 0xFF000000u);
    EXPECT_EQ(dev->presentParams().backBufferFormat, SoftFormat::R5G6B5);
    p.backBufferFormat = SoftFormat::D16;
    EXPECT_EQ(rig.system->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, p, dev),
              SoftResult::InvalidCall);
}

TEST(SoftLoss, LostThenNotResetThenResetRestoresDefaults)
{
    Rig rig(16, 16);
    SoftDevice& d = *rig.device;
    d.setRenderState(SoftRenderState::AlphaBlendEnable, 1);
    d.injectDeviceLoss(2);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceLost);
    EXPECT_EQ(d.present(), SoftResult::DeviceLost);
    EXPECT_EQ(d.reset(rig.params), SoftResult::DeviceLost);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceLost);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceNotReset);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceNotReset);
    // Drawing while lost is accepted and changes nothing.
    rig.fill(0, 0, 16, 16, 0xFFFFFFFFu);
    EXPECT_EQ(rig.at(3, 3), 0xFF000000u);
    const int presented = rig.presenter->count;
    EXPECT_EQ(d.present(), SoftResult::DeviceLost);
    EXPECT_EQ(rig.presenter->count, presented);

    ASSERT_EQ(d.reset(rig.params), SoftResult::Ok);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::Ok);
    EXPECT_EQ(d.renderState(SoftRenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(d.renderState(SoftRenderState::ZEnable), 1u);
    EXPECT_EQ(d.renderState(SoftRenderState::CullMode), kSoftCullCCW);
    EXPECT_EQ(d.textureStageState(0, SoftStageState::ColorOp), kSoftTopModulate);
    EXPECT_EQ(d.textureStageState(0, SoftStageState::AlphaOp), kSoftTopSelectArg1);
    EXPECT_EQ(d.present(), SoftResult::Ok);
}

TEST(SoftLoss, ResetWaitsForDefaultPoolResourcesToGo)
{
    Rig rig(16, 16);
    SoftDevice& d = *rig.device;
    std::shared_ptr<SoftTexture> target, picture;
    std::shared_ptr<SoftVertexBuffer> vb;
    std::shared_ptr<SoftSurface> bb;
    ASSERT_EQ(d.createTexture(8, 8, 1, kSoftUsageRenderTarget, SoftFormat::X8R8G8B8, SoftPool::Default, target),
              SoftResult::Ok);
    ASSERT_EQ(d.createTexture(8, 8, 0, 0, SoftFormat::A8R8G8B8, SoftPool::Managed, picture), SoftResult::Ok);
    ASSERT_EQ(d.createVertexBuffer(1024, kSoftUsageWriteOnly | kSoftUsageDynamic, kTexFvf, SoftPool::Default, vb),
              SoftResult::Ok);
    d.getBackBuffer(0, bb);
    d.setTexture(0, picture);
    EXPECT_EQ(d.outstandingDefaultResources(), 3u);
    d.injectDeviceLoss();
    EXPECT_EQ(d.reset(rig.params), SoftResult::InvalidCall);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceNotReset);
    target.reset();
    vb.reset();
    EXPECT_EQ(d.reset(rig.params), SoftResult::InvalidCall); // the back buffer reference
    bb.reset();
    EXPECT_EQ(d.outstandingDefaultResources(), 0u);
    ASSERT_EQ(d.reset(rig.params), SoftResult::Ok);
    // Managed textures survive; bindings do not.
    EXPECT_EQ(d.texture(0), nullptr);
    EXPECT_EQ(picture->levelCount(), 4u);
}

TEST(SoftLoss, ResetFailuresAndUnusableDevices)
{
    Rig rig(16, 16);
    SoftDevice& d = *rig.device;
    d.injectDeviceLoss();
    d.failResets(2, SoftResult::DeviceLost);
    EXPECT_EQ(d.reset(rig.params), SoftResult::DeviceLost);
    EXPECT_EQ(d.reset(rig.params), SoftResult::DeviceLost);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceNotReset);
    EXPECT_EQ(d.reset(rig.params), SoftResult::Ok);
    // A reset can change the size; a refused size leaves the device waiting.
    SoftPresentParams bigger = rig.params;
    bigger.backBufferWidth = 24;
    ASSERT_EQ(d.reset(bigger), SoftResult::Ok);
    std::shared_ptr<SoftSurface> bb;
    d.getBackBuffer(0, bb);
    EXPECT_EQ(bb->desc().width, 24u);
    bb.reset();
    softSeams().refusedBackBufferSizes = {{32, 16}};
    bigger.backBufferWidth = 32;
    EXPECT_EQ(d.reset(bigger), SoftResult::NotAvailable);
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceNotReset);
    d.makeUnusable();
    EXPECT_EQ(d.testCooperativeLevel(), SoftResult::InvalidCall);
    EXPECT_EQ(d.reset(rig.params), SoftResult::InvalidCall);
    EXPECT_EQ(d.present(), SoftResult::InvalidCall);
}

TEST(SoftTargets, RenderTargetTakesDrawingAndResetsTheViewport)
{
    Rig rig(32, 24);
    SoftDevice& d = *rig.device;
    rig.fill(0, 0, 32, 24, 0xFF0000FFu);
    std::shared_ptr<SoftTexture> tex;
    ASSERT_EQ(d.createTexture(16, 16, 1, kSoftUsageRenderTarget, SoftFormat::X8R8G8B8, SoftPool::Default, tex),
              SoftResult::Ok);
    std::shared_ptr<SoftSurface> level, bb, depth;
    ASSERT_EQ(tex->getSurfaceLevel(0, level), SoftResult::Ok);
    d.getBackBuffer(0, bb);
    d.getDepthStencilSurface(depth);
    d.setViewport(SoftViewport{2, 2, 4, 4, 0, 1});
    ASSERT_EQ(d.setRenderTarget(level, nullptr), SoftResult::Ok);
    SoftViewport v;
    d.getViewport(v);
    EXPECT_EQ(v.width, 16u);
    EXPECT_EQ(v.height, 16u);
    EXPECT_EQ(d.getDepthStencilSurface(depth), SoftResult::NotFound);
    d.setRenderState(SoftRenderState::ZEnable, 1); // no depth surface: no depth work
    rig.fill(0, 0, 40, 40, 0x80FF0000u, 0.5f);
    EXPECT_EQ(level->pixel(15, 15), 0xFFFF0000u); // alpha is not kept in X8R8G8B8
    EXPECT_EQ(bb->pixel(20, 20), 0xFF0000FFu);
    // Sampling the target afterwards.
    ASSERT_EQ(d.setRenderTarget(bb, depth), SoftResult::Ok);
    d.getViewport(v);
    EXPECT_EQ(v.width, 32u);
    d.setRenderState(SoftRenderState::ZEnable, 0);
    d.setTexture(0, tex);
    rig.quad(-0.5f, -0.5f, 15.5f, 15.5f, 0, 0, 1, 1);
    EXPECT_EQ(rig.at(3, 3), 0xFFFF0000u);
    // Only render-target surfaces can be targets.
    std::shared_ptr<SoftTexture> picture;
    d.createTexture(4, 4, 1, 0, SoftFormat::A8R8G8B8, SoftPool::Managed, picture);
    std::shared_ptr<SoftSurface> pictureLevel;
    picture->getSurfaceLevel(0, pictureLevel);
    EXPECT_EQ(d.setRenderTarget(pictureLevel, nullptr), SoftResult::InvalidCall);
    EXPECT_EQ(d.setRenderTarget(bb, bb), SoftResult::InvalidCall);
    softSeams().failSetRenderTarget = 1;
    EXPECT_EQ(d.setRenderTarget(level, nullptr), SoftResult::InvalidCall);
    std::shared_ptr<SoftSurface> current;
    d.getRenderTarget(current);
    EXPECT_EQ(current, bb);
}

TEST(SoftBuffers, LockRangesAndDrawRefusals)
{
    Rig rig(16, 16);
    SoftDevice& d = *rig.device;
    std::shared_ptr<SoftVertexBuffer> vb;
    const std::uint32_t stride = sizeof(PlainVertex);
    ASSERT_EQ(
        d.createVertexBuffer(stride * 8, kSoftUsageWriteOnly | kSoftUsageDynamic, kPlainFvf, SoftPool::Default, vb),
        SoftResult::Ok);
    void* p = nullptr;
    EXPECT_EQ(vb->lock(stride * 4, stride * 5, &p, kSoftLockNoOverwrite), SoftResult::InvalidCall);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(vb->lock(stride * 9, 0, &p, 0), SoftResult::InvalidCall);
    ASSERT_EQ(vb->lock(0, 0, &p, kSoftLockDiscard), SoftResult::Ok); // 0: the whole buffer
    void* again = nullptr;
    EXPECT_EQ(vb->lock(0, stride, &again, 0), SoftResult::InvalidCall); // already locked
    const PlainVertex quad[4] = {
        {0, 0, 0, 1, 0xFFFF0000u}, {8, 0, 0, 1, 0xFFFF0000u}, {0, 8, 0, 1, 0xFFFF0000u}, {8, 8, 0, 1, 0xFFFF0000u}};
    d.setStreamSource(0, vb, stride);
    d.setVertexFormat(kPlainFvf);
    EXPECT_EQ(d.drawPrimitive(SoftPrimitive::TriangleStrip, 0, 2), SoftResult::InvalidCall); // locked
    std::memcpy(static_cast<char*>(p) + stride * 4, quad, sizeof quad);
    ASSERT_EQ(vb->unlock(), SoftResult::Ok);
    EXPECT_EQ(d.drawPrimitive(SoftPrimitive::TriangleStrip, 4, 0), SoftResult::InvalidCall); // no primitives
    EXPECT_EQ(d.drawPrimitive(SoftPrimitive::TriangleStrip, 5, 2), SoftResult::InvalidCall); // past the end
    // Counts whose vertices pass 32 bits (a product that would wrap round
    // to a few vertices), from the buffer and from the caller's memory.
    const struct {
        SoftPrimitive type;
        std::uint32_t primitives;
    } huge[] = {{SoftPrimitive::TriangleList, 0x55555556u},
                {SoftPrimitive::LineList, 0x80000001u},
                {SoftPrimitive::TriangleStrip, 0xFFFFFFFFu}};
    for (const auto& h : huge) {
        EXPECT_EQ(d.drawPrimitive(h.type, 4, h.primitives), SoftResult::InvalidCall) << h.primitives;
        EXPECT_EQ(d.drawPrimitiveUP(h.type, h.primitives, quad, stride), SoftResult::InvalidCall) << h.primitives;
    }
    d.setStreamSource(0, vb, stride);
    EXPECT_EQ(d.drawPrimitive(SoftPrimitive::TriangleStrip, 4, 2), SoftResult::Ok);
    EXPECT_EQ(rig.at(3, 3), 0xFFFF0000u);
    d.setStreamSource(0, vb, stride - 4); // shorter than the format
    EXPECT_EQ(d.drawPrimitive(SoftPrimitive::TriangleStrip, 4, 2), SoftResult::InvalidCall);
    EXPECT_EQ(d.setVertexFormat(kSoftFvfDiffuse), SoftResult::InvalidCall); // no position
}

TEST(SoftBuffers, NoOverwriteHazardsAreCountedAndDiscardStartsOver)
{
    Rig rig(16, 16);
    SoftDevice& d = *rig.device;
    std::shared_ptr<SoftVertexBuffer> vb;
    const std::uint32_t stride = sizeof(PlainVertex);
    ASSERT_EQ(
        d.createVertexBuffer(stride * 16, kSoftUsageWriteOnly | kSoftUsageDynamic, kPlainFvf, SoftPool::Default, vb),
        SoftResult::Ok);
    d.setStreamSource(0, vb, stride);
    d.setVertexFormat(kPlainFvf);
    void* p = nullptr;
    auto lockDraw = [&](std::uint32_t first, std::uint32_t flags) {
        ASSERT_EQ(vb->lock(first * stride, 4 * stride, &p, flags), SoftResult::Ok);
        vb->unlock();
        d.drawPrimitive(SoftPrimitive::TriangleStrip, first, 2);
    };
    lockDraw(0, kSoftLockDiscard);
    lockDraw(4, kSoftLockNoOverwrite);
    lockDraw(8, kSoftLockNoOverwrite);
    EXPECT_EQ(d.stats().noOverwriteHazards, 0u);
    lockDraw(6, kSoftLockNoOverwrite); // over vertices drawn this round
    EXPECT_EQ(d.stats().noOverwriteHazards, 1u);
    lockDraw(0, kSoftLockDiscard);
    lockDraw(4, kSoftLockNoOverwrite);
    EXPECT_EQ(d.stats().noOverwriteHazards, 1u);
    // Poisoned discards show a caller that relies on old contents.
    softSeams().poisonOnDiscard = true;
    ASSERT_EQ(vb->lock(0, 4 * stride, &p, kSoftLockDiscard), SoftResult::Ok);
    float x;
    std::memcpy(&x, static_cast<char*>(p) + 8 * stride, 4);
    EXPECT_TRUE(x != x);
    vb->unlock();
    // The cap refuses larger buffers.
    softSeams().vertexBufferByteCap = 4096;
    std::shared_ptr<SoftVertexBuffer> big;
    EXPECT_EQ(d.createVertexBuffer(8192, kSoftUsageDynamic, kPlainFvf, SoftPool::Default, big),
              SoftResult::OutOfMemory);
    EXPECT_EQ(d.createVertexBuffer(4096, kSoftUsageDynamic, kPlainFvf, SoftPool::Default, big), SoftResult::Ok);
}

TEST(SoftTextures, FormatsConvertOnUnlock)
{
    struct Case {
        SoftFormat format;
        std::vector<std::uint8_t> bytes; // one texel as locked
        std::uint32_t argb;              // what sampling sees
    };
    const Case cases[] = {
        {SoftFormat::A8R8G8B8, {0x56, 0x34, 0x12, 0x80}, 0x80123456u},
        {SoftFormat::X8R8G8B8, {0x56, 0x34, 0x12, 0x00}, 0xFF123456u},
        {SoftFormat::R8G8B8, {0x56, 0x34, 0x12}, 0xFF123456u},
        {SoftFormat::A4R4G4B4, {0x21, 0x83}, 0x88332211u},
        {SoftFormat::R5G6B5, {0x1F, 0xF8}, 0xFFFF00FFu},
        {SoftFormat::A1R5G5B5, {0xE0, 0x03}, 0x0000FF00u},
    };
    for (const Case& c : cases) {
        Rig rig(4, 4);
        std::shared_ptr<SoftTexture> t;
        ASSERT_EQ(rig.device->createTexture(2, 2, 1, 0, c.format, SoftPool::Managed, t), SoftResult::Ok);
        SoftLockedRect lr;
        ASSERT_EQ(t->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
        EXPECT_EQ(lr.pitch, static_cast<int>(2 * c.bytes.size()));
        for (int i = 0; i < 4; ++i)
            std::memcpy(static_cast<std::uint8_t*>(lr.bits) + (i / 2) * lr.pitch + (i % 2) * c.bytes.size(),
                        c.bytes.data(), c.bytes.size());
        ASSERT_EQ(t->unlockRect(0), SoftResult::Ok);
        std::shared_ptr<SoftSurface> level;
        t->getSurfaceLevel(0, level);
        EXPECT_EQ(level->pixel(1, 1), c.argb) << static_cast<int>(c.format);
        SoftSurfaceDesc desc;
        t->getLevelDesc(0, desc);
        EXPECT_EQ(desc.format, c.format);
    }
    Rig rig(4, 4);
    std::shared_ptr<SoftTexture> t;
    EXPECT_EQ(rig.device->createTexture(4, 4, 1, 0, SoftFormat::R3G3B2, SoftPool::Managed, t), SoftResult::InvalidCall);
    EXPECT_EQ(rig.device->createTexture(4, 4, 1, kSoftUsageRenderTarget, SoftFormat::A4R4G4B4, SoftPool::Default, t),
              SoftResult::InvalidCall);
    EXPECT_EQ(rig.device->createTexture(4, 4, 1, kSoftUsageRenderTarget, SoftFormat::X8R8G8B8, SoftPool::Managed, t),
              SoftResult::InvalidCall);
    EXPECT_EQ(rig.device->createTexture(4, 4, 4, 0, SoftFormat::A8R8G8B8, SoftPool::Managed, t),
              SoftResult::InvalidCall);
}

// A texture whose texels are all one value is drawn from that value; each
// upload that changes the texels, to another single value or to many, shows
// in the next draw, the texture bound all along.
TEST(SoftTextures, OneValueTexturesShowEachUpload)
{
    Rig rig(32, 24);
    SoftDevice& d = *rig.device;
    std::shared_ptr<SoftTexture> t;
    ASSERT_EQ(d.createTexture(8, 8, 1, 0, SoftFormat::A8R8G8B8, SoftPool::Managed, t), SoftResult::Ok);
    auto upload = [&](std::uint32_t value, std::uint32_t corner) {
        SoftLockedRect lr;
        ASSERT_EQ(t->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                static_cast<std::uint32_t*>(lr.bits)[y * lr.pitch / 4 + x] = x == 0 && y == 0 ? corner : value;
        ASSERT_EQ(t->unlockRect(0), SoftResult::Ok);
    };
    // Each channel (t x (c + 1)) >> 8, the colour 0xFF808080.
    auto tinted = [](std::uint32_t texel) {
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            const std::uint32_t c = sh == 24 ? 0xFF : 0x80;
            out |= ((((texel >> sh) & 0xFF) * (c + 1)) >> 8) << sh;
        }
        return out;
    };
    d.setTexture(0, t);
    d.setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
    // Point sampled, four pixels a texel: pixel (1, 1) shows texel (0, 0).
    auto draw = [&] { rig.quad(-0.5f, -0.5f, 31.5f, 31.5f, 0, 0, 1, 1, 0xFF808080u); };
    upload(0xFF20C040u, 0xFF20C040u);
    draw();
    EXPECT_EQ(rig.at(1, 1), tinted(0xFF20C040u));
    EXPECT_EQ(rig.at(20, 20), tinted(0xFF20C040u));
    upload(0xFFFFFFFFu, 0xFFFFFFFFu);
    draw();
    EXPECT_EQ(rig.at(1, 1), 0xFF808080u);
    EXPECT_EQ(rig.at(20, 20), 0xFF808080u);
    upload(0xFFFFFFFFu, 0xFF20C040u);
    draw();
    EXPECT_EQ(rig.at(1, 1), tinted(0xFF20C040u));
    EXPECT_EQ(rig.at(20, 20), 0xFF808080u);
    upload(0xFF4080FFu, 0xFF4080FFu);
    draw();
    EXPECT_EQ(rig.at(1, 1), tinted(0xFF4080FFu));
    EXPECT_EQ(rig.at(20, 20), tinted(0xFF4080FFu));
}

// A backdrop stretched the same way every frame is drawn from a resampled
// copy after its first frames; an upload that changes the texture shows at
// once, as on a texture never drawn before.
TEST(SoftTextures, StretchedBackdropsShowEachUpload)
{
    Rig rig(40, 30);
    SoftDevice& d = *rig.device;
    auto upload = [&](std::shared_ptr<SoftTexture>& t, std::uint32_t salt) {
        if (!t) {
            ASSERT_EQ(d.createTexture(8, 8, 1, 0, SoftFormat::A8R8G8B8, SoftPool::Managed, t), SoftResult::Ok);
        }
        SoftLockedRect lr;
        ASSERT_EQ(t->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 8; ++x)
                static_cast<std::uint32_t*>(lr.bits)[y * lr.pitch / 4 + x] =
                    0xFF000000u | ((x * 31 + salt) & 0xFF) << 16 | ((y * 29) & 0xFF) << 8 | ((x * y + salt) & 0xFF);
        ASSERT_EQ(t->unlockRect(0), SoftResult::Ok);
    };
    auto frame = [&](const std::shared_ptr<SoftTexture>& t) {
        d.setTexture(0, t);
        d.setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterLinear);
        rig.quad(-0.5f, -0.5f, 39.5f, 29.5f, 0, 0, 1, 1, 0xFFC0A080u);
        return rig.frame();
    };
    std::shared_ptr<SoftTexture> fresh, backdrop;
    upload(fresh, 0);
    const std::vector<std::uint32_t> first = frame(fresh);
    fresh.reset();
    upload(fresh, 90);
    const std::vector<std::uint32_t> second = frame(fresh);
    ASSERT_NE(first, second);
    upload(backdrop, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame(backdrop), first) << "frame " << i;
    upload(backdrop, 90);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame(backdrop), second) << "frame " << i << " after the upload";
}

// A backdrop whose resampled copy is made only once the queue before it is
// drawn (its texture keeps two copies already, one of them unused for a
// while): it still writes its depth over the whole surface, under a sprite
// at that depth queued after it (whose queue starts with the backdrop).
TEST(SoftTextures, ABackdropCopiedAfterTheQueueIsDrawnWritesItsDepth)
{
    Rig rig(40, 30);
    SoftDevice& d = *rig.device;
    std::vector<std::uint32_t> texels(64);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x030507u);
    d.setTexture(0, rig.texture(8, 8, texels));
    d.setRenderState(SoftRenderState::ZEnable, 1);
    d.setRenderState(SoftRenderState::ZWriteEnable, 1);
    d.setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
    // Two small scaled sprites, each drawn twice (so copied); the second
    // then long enough for the first's copy to be unused.
    for (int i = 0; i < 2; ++i)
        rig.quad(1, 1, 9, 7, 0, 0, 0.5f, 0.5f, 0xFFFFFFFFu, 1.0f);
    for (int i = 0; i < 2 + static_cast<int>(RasterResampled::kStaleAfter); ++i)
        rig.quad(11, 1, 19, 7, 0.5f, 0, 1, 0.5f, 0xFFFFFFFFu, 1.0f);
    const auto backdrop = [&](float z) { rig.quad(-0.5f, -0.5f, 39.5f, 29.5f, 0, 0, 1, 1, 0xFFFFFFFFu, z); };
    backdrop(1.0f); // noted
    ASSERT_EQ(d.present(), SoftResult::Ok);
    rig.quad(11, 1, 19, 7, 0.5f, 0, 1, 0.5f, 0xFFFFFFFFu, 1.0f);
    backdrop(0.5f); // copied, giving up the first sprite's copy: the sprite before it is drawn first
    rig.quad(20, 10, 28, 16, 0, 0, 0.5f, 0.5f, 0xFFFFFFFFu, 0.5f);
    ASSERT_EQ(d.present(), SoftResult::Ok);
    EXPECT_NEAR(rig.depthAt(2, 2), 0.5f, 1e-6f);
    EXPECT_NEAR(rig.depthAt(35, 25), 0.5f, 1e-6f);
}

TEST(SoftTextures, SeamsRefuseCreationLocksUnlocksAndBinds)
{
    Rig rig(4, 4);
    SoftDevice& d = *rig.device;
    std::shared_ptr<SoftTexture> t;
    softSeams().failTextureCreates = 1;
    EXPECT_EQ(d.createTexture(4, 4, 1, 0, SoftFormat::A8R8G8B8, SoftPool::Managed, t), SoftResult::OutOfMemory);
    EXPECT_FALSE(t);
    ASSERT_EQ(d.createTexture(4, 4, 1, 0, SoftFormat::A8R8G8B8, SoftPool::Managed, t), SoftResult::Ok);
    SoftLockedRect lr;
    softSeams().failTextureLocks = 1;
    EXPECT_EQ(t->lockRect(0, lr, nullptr, 0), SoftResult::InvalidCall);
    EXPECT_EQ(lr.bits, nullptr);
    ASSERT_EQ(t->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
    softSeams().failTextureUnlocks = 1;
    EXPECT_EQ(t->unlockRect(0), SoftResult::InvalidCall);
    EXPECT_EQ(t->unlockRect(0), SoftResult::InvalidCall); // it did unlock
    softSeams().failSetTexture = 1;
    EXPECT_EQ(d.setTexture(0, t), SoftResult::InvalidCall);
    EXPECT_EQ(d.texture(0), nullptr);
    EXPECT_EQ(d.setTexture(0, t), SoftResult::Ok);
    EXPECT_EQ(d.texture(0), t);
    // A sub-rectangle lock and a bad one.
    const SoftRect r{1, 1, 3, 2};
    ASSERT_EQ(t->lockRect(0, lr, &r, 0), SoftResult::Ok);
    static_cast<std::uint32_t*>(lr.bits)[1] = 0xFFABCDEFu;
    t->unlockRect(0);
    std::shared_ptr<SoftSurface> level;
    t->getSurfaceLevel(0, level);
    EXPECT_EQ(level->pixel(2, 1), 0xFFABCDEFu);
    const SoftRect outside{2, 2, 5, 3};
    EXPECT_EQ(t->lockRect(0, lr, &outside, 0), SoftResult::InvalidCall);
}

TEST(SoftStates, RefusesValuesItCannotHonour)
{
    Rig rig(4, 4);
    SoftDevice& d = *rig.device;
    EXPECT_EQ(d.setRenderState(SoftRenderState::FillMode, kSoftFillWireframe), SoftResult::InvalidCall);
    EXPECT_EQ(d.setRenderState(SoftRenderState::SrcBlend, 3), SoftResult::InvalidCall);
    EXPECT_EQ(d.setRenderState(SoftRenderState::BlendOp, 2), SoftResult::InvalidCall);
    EXPECT_EQ(d.setRenderState(SoftRenderState::ZFunc, 9), SoftResult::InvalidCall);
    EXPECT_EQ(d.renderState(SoftRenderState::ZFunc), kSoftCmpLessEqual);
    EXPECT_EQ(d.setTextureStageState(0, SoftStageState::AddressU, 3), SoftResult::InvalidCall);
    EXPECT_EQ(d.setTextureStageState(0, SoftStageState::TexCoordIndex, 1), SoftResult::InvalidCall);
    EXPECT_EQ(d.setTextureStageState(8, SoftStageState::ColorOp, kSoftTopModulate), SoftResult::InvalidCall);
    // Accepted without effect on the picture.
    EXPECT_EQ(d.setRenderState(SoftRenderState::Lighting, 1), SoftResult::Ok);
    SoftLight light;
    EXPECT_EQ(d.setLight(3, light), SoftResult::Ok);
    EXPECT_EQ(d.lightEnable(3, true), SoftResult::Ok);
    EXPECT_EQ(d.setLight(8, light), SoftResult::InvalidCall);
}

TEST(SoftPresent, HandsTheBackBufferToThePresenter)
{
    Rig rig(8, 6);
    SoftDevice& d = *rig.device;
    rig.fill(0, 0, 8, 6, 0xFF445566u);
    d.beginScene();
    EXPECT_EQ(d.beginScene(), SoftResult::InvalidCall);
    d.endScene();
    EXPECT_EQ(d.endScene(), SoftResult::InvalidCall);
    ASSERT_EQ(d.present(), SoftResult::Ok);
    ASSERT_EQ(rig.presenter->count, 1);
    ASSERT_EQ(rig.presenter->last.size(), 48u);
    EXPECT_EQ(rig.presenter->last[47], 0xFF445566u);
    EXPECT_EQ(d.stats().drawsOutsideScene, 1u);
}

TEST(SoftPresent, WindowPresenterCopiesScalesAndSkips)
{
    // On SDL's offscreen driver: the window's own surface takes the frame.
    const auto presenter = softCreateWindowPresenter();
    std::vector<std::uint32_t> pixels(80 * 60, 0xFF336699u);
    const SoftFrame frame{pixels.data(), 80, 60, 80};
    EXPECT_FALSE(presenter->present(frame, nullptr));
    WindowDesc desc;
    desc.title = "present";
    desc.width = 80;
    desc.height = 60;
    std::string error;
    auto window = createWindow(desc, &error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(presenter->present(frame, window.get())); // hidden: nothing to show
    window->show();
    EXPECT_TRUE(presenter->present(frame, window.get()));
    // Another size (and shape) goes through the scaler and the bars.
    window->place(0, 0, 200, 100);
    EXPECT_TRUE(presenter->present(frame, window.get()));
    // A device presents into the window it is given, over its own.
    Rig rig(80, 60);
    rig.device->setPresenter(presenter);
    EXPECT_EQ(rig.device->present(window.get()), SoftResult::Ok);
}

// Where the window's surface has the frame's size and the device's pixel
// format, the device draws straight into it: a frame drawn shows there
// before any present, and presenting copies nothing. A surface that goes
// (the window resized or destroyed) hands the frame back to the device
// whole first, and a surface of another size gets the scaled copy again.
TEST(SoftPresent, AFrameOfTheWindowsOwnSizeIsDrawnStraightIntoItsSurface)
{
    WindowDesc desc;
    desc.title = "straight";
    desc.width = 80;
    desc.height = 60;
    std::string error;
    auto window = createWindow(desc, &error);
    ASSERT_TRUE(window) << error;
    window->show();
    Rig rig(80, 60);
    rig.device->setPresenter(softCreateWindowPresenter());
    std::shared_ptr<SoftSurface> back;
    ASSERT_EQ(rig.device->getBackBuffer(0, back), SoftResult::Ok);
    SDL_Window* sdlWindow = SDL_GetWindowFromID(window->id());
    ASSERT_NE(sdlWindow, nullptr);
    // The window's pixels as ARGB words, alpha set as the frame has it.
    auto shown = [&] {
        SDL_Surface* s = SDL_GetWindowSurface(sdlWindow);
        std::vector<std::uint32_t> px;
        if (!s || s->format->BytesPerPixel != 4)
            return px;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                px.push_back(static_cast<const std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x] | 0xFF000000u);
        return px;
    };
    auto present = [&] { ASSERT_EQ(rig.device->present(window.get()), SoftResult::Ok); };

    rig.fill(0, 0, 80, 60, 0xFF112233u);
    present();
    EXPECT_EQ(shown(), back->readPixels());
    // Drawn (and read back, which draws the queue) but not presented: the
    // window's surface already holds it, and the rest of the last frame.
    rig.fill(0, 0, 40, 60, 0xFF445566u);
    const std::vector<std::uint32_t> halves = back->readPixels();
    ASSERT_EQ(halves[0], 0xFF445566u);
    ASSERT_EQ(halves[79], 0xFF112233u);
    EXPECT_EQ(shown(), halves);
    present();
    EXPECT_EQ(shown(), halves);

    // Another size: the frame comes back whole, and is scaled into the
    // window; drawing no longer reaches the window's surface.
    window->place(0, 0, 160, 120);
    EXPECT_EQ(back->readPixels(), halves);
    present();
    const std::vector<std::uint32_t> scaled = shown();
    ASSERT_EQ(scaled.size(), 160u * 120u);
    EXPECT_EQ(scaled[0], 0xFF445566u);
    EXPECT_EQ(scaled[159], 0xFF112233u);
    rig.fill(0, 0, 80, 60, 0xFF778899u);
    const std::vector<std::uint32_t> grey = back->readPixels();
    EXPECT_EQ(shown(), scaled);

    // Its own size again: drawn straight into it from the next present on,
    // holding what the back buffer held.
    window->place(0, 0, 80, 60);
    present();
    EXPECT_EQ(shown(), grey);
    rig.fill(60, 0, 80, 60, 0xFF000000u);
    EXPECT_EQ(shown(), back->readPixels());

    // The window goes while the device draws into its surface: the frame
    // stays the device's, and drawing goes on into its own pixels.
    const std::vector<std::uint32_t> last = back->readPixels();
    window.reset();
    EXPECT_EQ(back->readPixels(), last);
    rig.fill(0, 0, 10, 10, 0xFFFFFFFFu);
    EXPECT_EQ(back->pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(back->pixel(70, 5), 0xFF000000u);
    EXPECT_EQ(rig.device->present(), SoftResult::Ok);
}
