// The busy effects scene drawn by the Direct3D renderer on the software
// device and by the GL renderer on Mesa must give the same picture within a
// small tolerance, except in two areas, where the two must differ: the
// wipe's soft edge (the wipe draws the opaque snapshot with colours fading
// to nothing, which the other renderer blends and GL draws opaque), and the
// left of the scene, where the snapshot's discs and the sun's glow are drawn
// scaled up: their filtered edges fade through alpha 2 to 7, which GL's
// alpha test after a reset passes (greater than 1) and the other renderer's
// device drops (at least 8). When it fails, both pictures are written under
// the test's folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "BusyScene.h"
#include "engine/WinShell.h"
#include "platform/d3d/SoftDevice.h"
#include "render/GLTestWindow.h"
#include "render/PngWriter.h"
#include "render/QMGraphicsDX.h"
#include "support/HeadlessSoft.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 800, kH = 600;

void frameStart(QMGraphics& g)
{
    g.reset(kW, kH);
    g.resetView();
    g.clear(0xFF000000u, 3);
    g.setDepth(100);
    g.resetState(0, 0);
}

float wipeEdge = 0; // of the last scene drawn, in pixels

// Builds the scene on the renderer, runs it and draws one frame.
bool drawBusy(QMGraphics& g, CaptureBitmap& out)
{
    QMGraphics::rememberedBlendMode = 0;
    resetFxHooks();
    busy::Kit kit;
    busy::makeKit(kit);
    frameStart(g);
    busy::startScene(g, kit, false);
    for (int i = 0; i < 10; ++i)
        busy::stepScene();
    frameStart(g);
    busy::drawScene(g);
    wipeEdge = busy::wipe->t * static_cast<float>(fxScreenWidth());
    return g.captureScreen(out);
}

bool onDirect3D(CaptureBitmap& out, std::string& why)
{
    headless::softSeamsWithoutDisplay();
    bool ok = false;
    {
        auto g = std::make_unique<QMGraphicsDX>(kW, kH);
        if (!g->initApi() || !g->createDevice()) {
            why = "the software device did not start";
        } else {
            g->beginFrame(nullptr, 0, 0);
            ok = drawBusy(*g, out);
        }
    }
    softSeams().clear();
    WinShell::resetState();
    return ok;
}

void save(const char* name, const CaptureBitmap& b)
{
    auto dir = testsupport::freshDir(std::string("fx-cross-") + name);
    writePng((dir / "picture.png").string(), b.width, b.height, b.pixels.data(), 0, PngPixelOrder::ARGB, false);
    std::printf("picture in %s\n", dir.string().c_str());
}

TEST(FxCrossRenderer, ABusySceneLooksTheSameOnBothRenderers)
{
    CaptureBitmap gl;
    {
        GLTestWindow w(kW, kH);
        REQUIRE_GL(w);
        ASSERT_TRUE(w.gl().beginFrame(w.window(), 0, 0));
        ASSERT_TRUE(drawBusy(w.gl(), gl));
    }
    CaptureBitmap dx;
    std::string why;
    ASSERT_TRUE(onDirect3D(dx, why)) << why;
    ASSERT_EQ(dx.pixels.size(), gl.pixels.size());
    // The soft edge: the 64 pixels left of the wipe's edge, a pixel more
    // each side for the filtering.
    const float edge = wipeEdge;
    const int softFrom = static_cast<int>(std::floor(edge - 64.0f)) - 1, softTo = static_cast<int>(std::ceil(edge)) + 1;
    ASSERT_GT(softFrom, 0);
    // The faint edges on the left, up to the wipe's soft edge and beyond it.
    const int faintTo = 200;
    int over = 0, lit = 0, overSoft = 0, soft = 0, overFaint = 0, faint = 0, counted = 0;
    long long total = 0;
    for (size_t i = 0; i < dx.pixels.size(); ++i) {
        int d = 0;
        for (int s : {0, 8, 16}) {
            int a = static_cast<int>((dx.pixels[i] >> s) & 0xFF), b = static_cast<int>((gl.pixels[i] >> s) & 0xFF);
            d = std::max(d, std::abs(a - b));
            lit += s == 8 && a > 16;
        }
        const int x = static_cast<int>(i % static_cast<size_t>(dx.width));
        if (x >= softFrom && x <= softTo) {
            ++soft;
            overSoft += d > 8;
            continue;
        }
        if (x < faintTo) {
            ++faint;
            overFaint += d > 8;
            continue;
        }
        ++counted;
        total += d;
        over += d > 8;
    }
    const double mean = static_cast<double>(total) / static_cast<double>(counted);
    EXPECT_GE(overSoft * 2, soft) << "the renderers agree over the wipe's soft edge";
    EXPECT_GE(overFaint * 4, faint) << "the renderers agree over the faint edges on the left";
    // The scene covers the screen, so a blank or misplaced layer shows at once.
    EXPECT_GT(lit, static_cast<int>(dx.pixels.size() / 2));
    // Edges of rotated quads and the rounding of many overlapping additive
    // puffs may fall either way on some pixels.
    EXPECT_LT(over, static_cast<int>(dx.pixels.size() / 50)) << "pixels beyond the tolerance";
    EXPECT_LT(mean, 2.0);
    if (HasFailure()) {
        save("direct3d", dx);
        save("gl", gl);
    }
}

} // namespace
