// The Direct3D renderer's device life on the software device: choosing the
// display mode, the creation chains, the frame cycle, losing and repairing
// the device, and drawing into a sprite.
#include "DXFixture.h"

#include <chrono>

using namespace dxtest;

namespace {

// Masks off the top byte, so pixel checks compare red, green and blue only, whatever alpha or
// filler the surface holds there.
constexpr uint32_t kRgb = 0x00FFFFFFu;

// Tests that need special modes, refusals or caps set them in softSeams() or WinShell::state()
// before start(), because the device is created from them. Those that need a failed or partial
// start build g by hand instead.
class DXDevice : public DXTest {};

// ---------------------------------------------------------------- display modes

TEST_F(DXDevice, ModeScoring)
{
    // One row of the table: desktop, modes, bits and windowed go in, and the rest is what must
    // come out. When ok is false the chosen and depth fields are placeholders and are not
    // compared.
    struct Case {
        const char* name;
        SoftDisplayMode desktop;
        std::vector<SoftDisplayMode> modes;
        int bits;
        bool windowed;
        bool ok;
        bool windowedAfter;
        SoftDisplayMode chosen;
        SoftFormat depth;
    };
    const auto X8 = SoftFormat::X8R8G8B8, R565 = SoftFormat::R5G6B5;
    // The 16-bit mode stands first, so the row asking for 32 bits has to pass over an earlier
    // entry of the same size to reach X8R8G8B8.
    const std::vector<SoftDisplayMode> both = {mode(800, 600, R565), mode(800, 600, X8)};
    // The choice may override the request: a 640 x 480 desktop cannot hold an 800 x 600 window, so
    // that row asks for windowed, ends in full screen, and takes the exact 800 x 600 mode rather
    // than the smaller or larger one. In the tie row only the refresh rate differs, so getting 60
    // shows that the earlier entry wins.
    const Case cases[] = {
        {"desktop holds the window",
         mode(1024, 768, X8),
         {},
         32,
         true,
         true,
         true,
         mode(1024, 768, X8),
         SoftFormat::D24S8},
        {"16-bit desktop window",
         mode(1024, 768, R565),
         {},
         32,
         true,
         true,
         true,
         mode(1024, 768, R565),
         SoftFormat::D16},
        {"small desktop goes full screen",
         mode(640, 480, X8),
         {mode(640, 480, X8), mode(800, 600, X8), mode(1024, 768, X8)},
         32,
         true,
         true,
         false,
         mode(800, 600, X8),
         SoftFormat::D24S8},
        {"16 bits prefers R5G6B5", mode(640, 480, X8), both, 16, false, true, false, mode(800, 600, R565),
         SoftFormat::D16},
        {"32 bits prefers X8R8G8B8", mode(640, 480, X8), both, 32, false, true, false, mode(800, 600, X8),
         SoftFormat::D24S8},
        {"ties go to the first",
         mode(640, 480, X8),
         {mode(1024, 768, X8, 60), mode(1024, 768, X8, 75)},
         32,
         false,
         true,
         false,
         mode(1024, 768, X8, 60),
         SoftFormat::D24S8},
        {"R3G3B2 desktop fails",
         mode(1024, 768, SoftFormat::R3G3B2),
         {},
         32,
         true,
         false,
         true,
         {},
         SoftFormat::Unknown},
        {"A8 desktop fails", mode(1024, 768, SoftFormat::A8), {}, 32, true, false, true, {}, SoftFormat::Unknown},
        {"A8R3G3B2 desktop fails",
         mode(1024, 768, SoftFormat::A8R3G3B2),
         {},
         32,
         true,
         false,
         true,
         {},
         SoftFormat::Unknown},
        {"no modes at all", mode(640, 480, X8), {}, 32, false, false, false, {}, SoftFormat::Unknown},
    };
    for (const Case& c : cases) {
        softSeams().desktopMode = c.desktop;
        softSeams().modes = c.modes;
        // A new renderer for each row keeps chosenMode from carrying over. The seams are filled in
        // first, so initApi() and the choice both see this row's display.
        QMGraphicsDX r(800, 600);
        ASSERT_TRUE(r.initApi()) << c.name;
        EXPECT_EQ(r.chooseDisplayMode(800, 600, c.bits, 0, c.windowed), c.ok) << c.name;
        if (!c.ok)
            continue;
        // The present parameters live in dxGlobals(), not in the renderer, so they are read only
        // after this row's choice has succeeded.
        const SoftPresentParams& pp = dxGlobals().presentParams;
        EXPECT_EQ(pp.windowed, c.windowedAfter) << c.name;
        EXPECT_EQ(r.chosenMode.width, c.chosen.width) << c.name;
        EXPECT_EQ(r.chosenMode.format, c.chosen.format) << c.name;
        EXPECT_EQ(r.chosenMode.refreshRate, c.chosen.refreshRate) << c.name;
        EXPECT_EQ(pp.backBufferFormat, c.chosen.format) << c.name;
        EXPECT_EQ(pp.autoDepthStencilFormat, c.depth) << c.name;
        EXPECT_TRUE(pp.enableAutoDepthStencil);
        // Whatever mode is taken, the back buffer is the game size.
        EXPECT_EQ(pp.backBufferWidth, 800u) << c.name;
        EXPECT_EQ(pp.backBufferHeight, 600u) << c.name;
    }
}

TEST_F(DXDevice, TheAdapterModeCountNeedsTheGraphicsSystem)
{
    g = std::make_unique<QMGraphicsDX>(800, 600);
    // Before initApi() there is no adapter to ask, and the count is 0 rather than an error. The 3
    // further down comes from the test set-up, since this test lists no modes itself.
    EXPECT_EQ(g->d3dAdapterModeCount(0), 0u);
    ASSERT_TRUE(g->initApi());
    EXPECT_EQ(g->d3dAdapterModeCount(0), 3u);
}

TEST_F(DXDevice, AFullScreenModeOfAnotherSizeKeepsTheGameSizedBackBuffer)
{
    WinShell::state().fullScreen = true;
    // Only one mode is on offer and it is not the game's size, so the display mode and the back
    // buffer must come out different.
    softSeams().modes = {mode(1024, 768, SoftFormat::X8R8G8B8)};
    start();
    EXPECT_EQ(g->chosenMode.width, 1024u);
    auto back = backBuffer();
    EXPECT_EQ(back->desc().width, 800u);
    EXPECT_EQ(back->desc().height, 600u);
    EXPECT_FALSE(dev().presentParams().windowed);
}

TEST_F(DXDevice, DepthFormatsFallBackUntilOneIsAccepted)
{
    // ModeScoring shows D24S8 and D16 as the usual picks; with both refused, D32 is the last of
    // the three formats, and the next test refuses that one too.
    softSeams().refusedDepthFormats = {SoftFormat::D24S8, SoftFormat::D16};
    start();
    EXPECT_EQ(dev().presentParams().autoDepthStencilFormat, SoftFormat::D32);
}

TEST_F(DXDevice, NoDepthFormatAtAllFailsTheCreation)
{
    softSeams().refusedDepthFormats = {SoftFormat::D24S8, SoftFormat::D16, SoftFormat::D32};
    g = std::make_unique<QMGraphicsDX>(800, 600);
    ASSERT_TRUE(g->initApi());
    EXPECT_FALSE(g->createDevice());
    EXPECT_EQ(QMGraphicsDX::device(), nullptr);
    // The failure path must clear this flag as well. Left set, it would make every later
    // createDevice() return at once as a nested call, without making a device.
    EXPECT_FALSE(dxGlobals().creatingDevice);
}

TEST_F(DXDevice, ATierZeroAdapterGoesSixteenBitInFullScreen)
{
    softSeams().overrideCaps = true;
    // Shader versions of zero put the adapter in tier 0. The 32-bit mode is listed first at the
    // same size, so landing on R5G6B5 shows that the tier, not the list order, decided the depth.
    softSeams().caps.vertexShaderVersion = 0;
    softSeams().caps.pixelShaderVersion = 0;
    WinShell::state().fullScreen = true;
    softSeams().modes = {mode(800, 600, SoftFormat::X8R8G8B8), mode(800, 600, SoftFormat::R5G6B5)};
    start();
    EXPECT_EQ(QMGraphicsDX::hardwareTier(), 0);
    EXPECT_EQ(g->chosenMode.format, SoftFormat::R5G6B5);
    EXPECT_TRUE(QMSpriteDX::want16Bit());
}

TEST_F(DXDevice, ANestedCreateReturnsAtOnce)
{
    start();
    SoftDevice* before = QMGraphicsDX::device();
    // Setting the flag by hand imitates a create called from inside another one. It must report
    // success and leave the device alone; the flag is global, so it is cleared again by hand.
    dxGlobals().creatingDevice = true;
    EXPECT_TRUE(g->createDevice());
    dxGlobals().creatingDevice = false;
    EXPECT_EQ(QMGraphicsDX::device(), before);
}

TEST_F(DXDevice, AnUnreadableDesktopIsRetriedThreeTimes)
{
    g = std::make_unique<QMGraphicsDX>(800, 600);
    ASSERT_TRUE(g->initApi());
    // Three failures use up all three tries. The wait falls only between tries, hence two waits
    // and not three; with two failures the third try gets through.
    softSeams().failDisplayModeQueries = 3;
    EXPECT_FALSE(g->createDevice());
    EXPECT_EQ(sleptMs(), 2 * QMGraphicsDX::kDisplayModeWaitMs);
    softSeams().failDisplayModeQueries = 2;
    EXPECT_TRUE(g->createDevice());
}

// ---------------------------------------------------------------- frames

TEST_F(DXDevice, TheFrameShownIsThePreviousOne)
{
    start();
    // Drops whatever start() may have presented, so the counts below cover this test's frames
    // alone.
    presenter->frames.clear();
    g->fillRectColour(0xFFFF0000u, 0, 0, 800, 600);
    g->endFrame();
    // endFrame() only finishes the drawing; the picture reaches the presenter in the next
    // beginFrame(), which then opens the new scene.
    EXPECT_TRUE(presenter->frames.empty());
    g->beginFrame(nullptr, 0, 0);
    ASSERT_EQ(presenter->frames.size(), 1u);
    // At 800 pixels a row, index 1234 is column 434 of row 1, well inside the red fill.
    EXPECT_EQ(presenter->frames[0][1234] & kRgb, 0xFF0000u);
    EXPECT_TRUE(g->sceneOpen);
}

TEST_F(DXDevice, NothingIsPresentedWhileMinimised)
{
    start();
    FakeWindow window;
    presenter->frames.clear();
    presenter->windows.clear();
    window.minimised = true;
    EXPECT_TRUE(g->beginFrame(&window, 0, 0));
    // A minimised window skips the presenting but still opens the scene, so the game's drawing
    // calls and the matching endFrame() work as usual.
    EXPECT_TRUE(g->sceneOpen);
    EXPECT_TRUE(presenter->frames.empty());
    window.minimised = false;
    g->endFrame();
    g->beginFrame(&window, 0, 0);
    ASSERT_EQ(presenter->frames.size(), 1u);
    EXPECT_EQ(presenter->windows[0], &window);
}

TEST_F(DXDevice, OperationsWithoutADeviceDoNothing)
{
    g = std::make_unique<QMGraphicsDX>(800, 600);
    EXPECT_FALSE(g->beginFrame(nullptr, 0, 0));
    EXPECT_FALSE(g->endFrame());
    EXPECT_FALSE(g->resetView());
    EXPECT_FALSE(g->resetState(0, 3));
    EXPECT_FALSE(g->endPass());
    EXPECT_FALSE(g->createDevice()); // no initApi yet
    // These calls return nothing to check; the test is that they get through with no device behind
    // them.
    g->reset(800, 600);
    g->fillRectColour(0xFFFFFFFFu, 0, 0, 10, 10);
    g->drawLine(0, 0, 10, 10);
    g->beginTriangles(3, nullptr);
    g->triangle(0, 0, 1, 1, 0, 1);
    g->endTriangles();
    EXPECT_FALSE(g->setClipRect(10, 10, 20, 20)); // recorded, but no device
    EXPECT_EQ(g->clipRect, (QMGraphics::ClipRect{10, 10, 20, 20}));
}

// ---------------------------------------------------------------- loss and repair

TEST_F(DXDevice, ALostDeviceIsResetAtTheNextFrameWithItsBuffersAndTargetsMadeAgain)
{
    start();
    // Keeps the node addresses, because after the repair the same node objects must be in place
    // with only the buffers inside them replaced.
    DynamicVertexBuffer* nodes[4] = {g->plainBuffer, g->texturedBuffer, g->plain3DBuffer, g->textured3DBuffer};
    // Held weakly: a reset is refused while default-pool objects are held.
    std::weak_ptr<SoftVertexBuffer> buffers[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(nodes[i], nullptr);
        ASSERT_NE(nodes[i]->buffer, nullptr);
        buffers[i] = nodes[i]->buffer;
    }
    QMSprite* target = newSpriteFromPixels(16, 16, nullptr);
    auto* dxTarget = static_cast<QMSpriteDX*>(target);
    ASSERT_NE(dxTarget->texture, nullptr);
    std::weak_ptr<SoftTexture> oldTexture = dxTarget->texture;
    QMSprite* picture1 = picture(4, 4, [](int, int) { return rgba(1, 2, 3); });
    picture1->bind(0);
    // A plain pointer, used only to compare identity afterwards, so it does not keep the texture
    // alive.
    const SoftTexture* pictureTexture = static_cast<QMSpriteDX*>(picture1)->texture.get();
    // Values unlike the defaults are set here, so that finding the defaults after the repair
    // proves they were put back and not merely left as they were.
    g->setCullMode(2);
    g->setAlphaTest(3, 100);

    dev().injectDeviceLoss(2);
    EXPECT_EQ(dev().testCooperativeLevel(), SoftResult::DeviceLost);
    g->endFrame();
    g->beginFrame(nullptr, 0, 0);
    EXPECT_EQ(dev().testCooperativeLevel(), SoftResult::Ok);
    EXPECT_EQ(dev().stats().resets, 1u);
    // The repair may wait for the device inside beginFrame(), but no longer than this product.
    EXPECT_LE(sleptMs(), QMGraphicsDX::kLostWaits * QMGraphicsDX::kLostWaitMs);
    // The same four nodes, each with a new buffer.
    EXPECT_EQ(g->plainBuffer, nodes[0]);
    EXPECT_EQ(g->textured3DBuffer, nodes[3]);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(nodes[i]->buffer, nullptr) << i;
        EXPECT_TRUE(buffers[i].expired()) << i;
    }
    // The render target is back (empty); the managed picture kept its texture.
    ASSERT_NE(dxTarget->texture, nullptr);
    EXPECT_TRUE(oldTexture.expired());
    EXPECT_EQ(static_cast<QMSpriteDX*>(picture1)->texture.get(), pictureTexture);
    // The reset defaults are on the device again.
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaRef), 8u);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaFunc), static_cast<uint32_t>(kSoftCmpGreaterEqual));
    EXPECT_EQ(dev().renderState(SoftRenderState::ZFunc), static_cast<uint32_t>(kSoftCmpLessEqual));
    EXPECT_EQ(g->alphaTestState, QMGraphics::packAlphaTest(2, 1));
    EXPECT_EQ(g->cullMode, 0);
    // Drawing works on the repaired device.
    g->fillRectColour(0xFF00FF00u, 0, 0, 4, 4);
    EXPECT_EQ(px(1, 1) & kRgb, 0x00FF00u);
    delete target;
    delete picture1;
}

TEST_F(DXDevice, ADeviceThatStaysLostNeverHoldsAFrameLong)
{
    start();
    dev().injectDeviceLoss(1000000);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        g->endFrame();
        EXPECT_TRUE(g->beginFrame(nullptr, 0, 0)); // the frame goes on without presenting
        // sleptMs() adds up over the whole test, so the bound grows with each frame: by the third
        // frame (i = 2) three frames' worth of waiting is allowed.
        EXPECT_LE(sleptMs(), (i + 1) * QMGraphicsDX::kLostWaits * QMGraphicsDX::kLostWaitMs);
    }
    // The wall clock is a second check, for time spent other than in the counted waits.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(dev().stats().resets, 0u);
}

TEST_F(DXDevice, AResetThatKeepsFailingGivesUpAfterBoundedAttempts)
{
    start();
    dev().injectDeviceLoss(0);
    // Far more failures than a bounded retry could use up, so restoreLostDevice() has to give up
    // by itself. It must also clear deviceResetting on the way out.
    dev().failResets(1000000);
    EXPECT_FALSE(g->restoreLostDevice());
    EXPECT_FALSE(dxGlobals().deviceResetting);
    EXPECT_EQ(dev().testCooperativeLevel(), SoftResult::DeviceNotReset);
    // Once resets succeed again the next frame repairs the device.
    dev().failResets(0);
    g->endFrame();
    g->beginFrame(nullptr, 0, 0);
    EXPECT_EQ(dev().testCooperativeLevel(), SoftResult::Ok);
}

TEST_F(DXDevice, ResetFailingAFewTimesStillSucceedsInOneRepair)
{
    start();
    dev().injectDeviceLoss(0);
    // Three failures stay within the attempts of one repair, so a single call still ends with a
    // working device.
    dev().failResets(3);
    EXPECT_TRUE(g->restoreLostDevice());
    EXPECT_EQ(dev().testCooperativeLevel(), SoftResult::Ok);
}

TEST_F(DXDevice, AnUnusableDeviceIsNotRepaired)
{
    start();
    dev().makeUnusable();
    EXPECT_FALSE(g->restoreLostDevice());
}

TEST_F(DXDevice, CreateAfterReleaseKeepsTheDevice)
{
    start();
    SoftDevice* before = QMGraphicsDX::device();
    // The release returns false and leaves the device standing, which is why the create that
    // follows finds the same pointer.
    EXPECT_FALSE(g->releaseDevice());
    EXPECT_TRUE(g->createDevice());
    EXPECT_EQ(QMGraphicsDX::device(), before);
    // With a loss in between, the create repairs it.
    dev().injectDeviceLoss(0);
    EXPECT_TRUE(g->createDevice());
    EXPECT_EQ(dev().testCooperativeLevel(), SoftResult::Ok);
}

// ---------------------------------------------------------------- drawing into a sprite

TEST_F(DXDevice, DrawingIntoASpriteLandsInItsTextureAndRestoresTheScreen)
{
    start();
    g->baseScaleX = g->baseScaleY = 1.0f;
    g->reset(800, 600);
    g->fillRectColour(0xFF0000FFu, 0, 0, 800, 600);
    QMSprite* target = newSpriteFromPixels(512, 512, nullptr);
    // This clip is not brought back afterwards: ending the sprite drawing sets the clip to the
    // full 800 x 600 screen, as checked below.
    g->setClipRect(10, 10, 100, 100);
    g->beginRenderToSprite(target);
    ASSERT_EQ(g->renderSprite, target);
    // Screen coordinates are squeezed into the sprite: 400 x 512/800 = 256 across and 300 x
    // 512/600 = 256 down. The red fill therefore covers texels 0 to 255, and (257, 257) stays
    // black.
    EXPECT_FLOAT_EQ(g->scaleX, 512.0f / 800);
    EXPECT_FLOAT_EQ(g->scaleY, 512.0f / 600);
    g->fillRectColour(0xFFFF0000u, 0, 0, 400, 300); // the top-left quarter of the screen
    g->endRenderToSprite();

    EXPECT_EQ(g->renderSprite, nullptr);
    EXPECT_FLOAT_EQ(g->scaleX, 1.0f);
    EXPECT_EQ(g->clipRect, (QMGraphics::ClipRect{0, 0, 800, 600}));
    SoftViewport vp;
    dev().getViewport(vp);
    EXPECT_EQ(vp.width, 800u);
    EXPECT_EQ(vp.height, 600u);
    EXPECT_EQ(px(5, 5) & kRgb, 0x0000FFu); // the screen is untouched

    std::shared_ptr<SoftSurface> level;
    ASSERT_TRUE(softSucceeded(static_cast<QMSpriteDX*>(target)->texture->getSurfaceLevel(0, level)));
    EXPECT_EQ(level->pixel(10, 10) & kRgb, 0xFF0000u);
    EXPECT_EQ(level->pixel(255, 255) & kRgb, 0xFF0000u);
    EXPECT_EQ(level->pixel(257, 257) & kRgb, 0u);
    // Drawing on the screen goes on as before.
    g->fillRectColour(0xFF00FF00u, 0, 0, 4, 4);
    EXPECT_EQ(px(1, 1) & kRgb, 0x00FF00u);
    delete target;
}

TEST_F(DXDevice, ADepthTargetStartsWithClearedDepthEvenWhenLargerThanTheScreensDepth)
{
    start(640, 480); // a depth surface smaller than the 512 x 512 target
    g->setDepth(0);
    // Leaves the nearest depth all over the screen's depth surface. If the target reused it
    // without clearing, the fill at depth 100 would be hidden.
    g->fillRectColour(0xFFFFFFFFu, 0, 0, 640, 480); // depth 0 on the screen
    QMSprite* target = newSpriteFromPixels(512, 512, nullptr);
    // Has to be set before beginRenderToSprite(), which prepares the depth for the target.
    target->depthTarget = 1;
    g->beginRenderToSprite(target);
    ASSERT_EQ(g->renderSprite, target);
    g->setDepth(100); // far, but the cleared depth lets it through
    g->fillRectColour(0xFFFF0000u, 0, 0, 640, 480);
    g->setDepth(200); // farther still: hidden where depth exists
    g->fillRectColour(0xFF00FF00u, 0, 0, 640, 480);
    g->endRenderToSprite();
    std::shared_ptr<SoftSurface> level;
    ASSERT_TRUE(softSucceeded(static_cast<QMSpriteDX*>(target)->texture->getSurfaceLevel(0, level)));
    EXPECT_EQ(level->pixel(100, 100) & kRgb, 0xFF0000u);
    // Row 500 lies below the 480 rows of the depth surface, so which fill wins there is left open;
    // the test asks only that something was drawn.
    EXPECT_NE(level->pixel(300, 500) & kRgb, 0u); // beyond the depth surface: drawn in order
    delete target;
}

TEST_F(DXDevice, ARefusedTargetLeavesDrawingOnTheScreen)
{
    start();
    struct Case {
        const char* name;
        std::function<void()> refuse;
    };
    const Case cases[] = {
        {"no texture", [] { softSeams().failTextureCreates = 2; }},
        {"render target refused", [] { softSeams().failSetRenderTarget = 1; }},
    };
    for (const Case& c : cases) {
        frame();
        // The refusal is armed before the sprite is made, because creating the sprite already asks
        // for its texture.
        c.refuse();
        QMSprite* target = newSpriteFromPixels(64, 64, nullptr);
        g->beginRenderToSprite(target);
        EXPECT_EQ(g->renderSprite, nullptr) << c.name;
        EXPECT_FLOAT_EQ(g->scaleX, 1.0f) << c.name;
        g->fillRectColour(0xFFFF0000u, 0, 0, 10, 10);
        // The begin was refused, so this end has no partner and must change neither the target nor
        // the open scene.
        g->endRenderToSprite(); // nothing to end
        EXPECT_EQ(px(5, 5) & kRgb, 0xFF0000u) << c.name;
        EXPECT_TRUE(g->sceneOpen) << c.name;
        delete target;
        // Clears failures that were not used up, so they cannot spill into the next row or its
        // sprite.
        softSeams().failTextureCreates = 0;
        softSeams().failSetRenderTarget = 0;
    }
}

TEST_F(DXDevice, CaptureCopiesTheBackBuffer)
{
    start();
    g->fillRectColour(0xFF123456u, 0, 0, 800, 600);
    CaptureBitmap bmp;
    ASSERT_TRUE(g->captureScreen(bmp));
    EXPECT_EQ(bmp.width, 800);
    EXPECT_EQ(bmp.height, 600);
    ASSERT_EQ(bmp.pixels.size(), 800u * 600u);
    // The middle pixel, row 300 and column 400, with rows packed 800 to a line. The three channels
    // differ, so a swapped channel order would show.
    EXPECT_EQ(bmp.pixels[800 * 300 + 400] & kRgb, 0x123456u);
}

} // namespace
