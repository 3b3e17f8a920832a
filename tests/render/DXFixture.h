#pragma once
// A Direct3D renderer on the software device, headless: the adapter's modes
// come from the device's seams, presented frames are recorded, and waits
// are counted instead of slept.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/WinShell.h"
#include "platform/Window.h"
#include "platform/d3d/SoftDevice.h"
#include "render/DXGlobals.h"
#include "render/DynamicVertexBuffer.h"
#include "render/GDMath.h"
#include "render/ImageDecode.h"
#include "render/QMGraphicsDX.h"
#include "render/QMSpriteDX.h"
#include "render/UIrect.h"

namespace dxtest {

struct RecordingPresenter : SoftPresenter {
    std::vector<std::vector<uint32_t>> frames;
    std::vector<SoftWindowHandle> windows;
    bool present(const SoftFrame& f, SoftWindowHandle window) override
    {
        std::vector<uint32_t> copy;
        copy.reserve(static_cast<size_t>(f.width) * f.height);
        for (int y = 0; y < f.height; ++y)
            copy.insert(copy.end(), f.pixels + static_cast<size_t>(y) * f.pitch,
                        f.pixels + static_cast<size_t>(y) * f.pitch + f.width);
        frames.push_back(std::move(copy));
        windows.push_back(window);
        return true;
    }
};

// Shows nothing and keeps nothing: for long runs that read the back buffer
// instead of what was presented.
struct NullPresenter : SoftPresenter {
    bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
};

// A window that only answers whether it is minimised.
class FakeWindow : public Window {
public:
    bool minimised = false;
    std::uint32_t id() const override { return 99; }
    bool isFullScreen() const override { return false; }
    void show() override {}
    void hide() override {}
    void minimise() override { minimised = true; }
    void restore() override { minimised = false; }
    void raise() override {}
    bool isMinimised() const override { return minimised; }
    bool isVisible() const override { return !minimised; }
    void place(int, int, int, int) override {}
    void clientSize(int& w, int& h) const override { w = 800, h = 600; }
    void cursorPosition(int& x, int& y) const override { x = y = 0; }
};

inline int& sleptMs()
{
    static int total = 0;
    return total;
}
inline void countSleep(int ms) { sleptMs() += ms; }

inline SoftDisplayMode mode(uint32_t w, uint32_t h, SoftFormat f, uint32_t refresh = 60)
{
    return SoftDisplayMode{w, h, refresh, f};
}

// Sets up the seams and shell state; the renderer is made by start().
class DXTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::unique_ptr<QMGraphicsDX> g;
    int gameWidth = 800;
    int gameHeight = 600;

    void SetUp() override
    {
        softSeams().clear();
        WinShell::resetState();
        WinShell::state().fullScreen = false;
        WinShell::state().colourDepth = 32;
        softSeams().overrideModes = true;
        softSeams().desktopMode = mode(1024, 768, SoftFormat::X8R8G8B8);
        softSeams().modes = {mode(640, 480, SoftFormat::X8R8G8B8), mode(800, 600, SoftFormat::X8R8G8B8),
                             mode(1024, 768, SoftFormat::X8R8G8B8)};
        softSeams().presenter = presenter;
        QMGraphicsDX::sleepFor = countSleep;
        sleptMs() = 0;
        QMGraphics::rememberedBlendMode = 0;
    }

    void TearDown() override
    {
        g.reset();
        softSeams().clear();
        WinShell::resetState();
    }

    // Makes the renderer and its device and opens a frame with the defaults.
    void start(int w = 800, int h = 600)
    {
        gameWidth = w;
        gameHeight = h;
        g = std::make_unique<QMGraphicsDX>(w, h);
        ASSERT_TRUE(g->initApi());
        ASSERT_TRUE(g->createDevice());
        frame();
    }

    // The frame order of the frame loop: end, begin, clear, view, reset, view.
    void frame(Colour clearColour = 0xFF000000u)
    {
        g->endFrame();
        g->beginFrame(nullptr, clearColour, 3);
        g->clearFrame(nullptr, clearColour, 3);
        g->resetView();
        g->reset(gameWidth, gameHeight);
        g->resetView();
    }

    SoftDevice& dev() { return *QMGraphicsDX::device(); }

    std::shared_ptr<SoftSurface> backBuffer()
    {
        std::shared_ptr<SoftSurface> s;
        dev().getBackBuffer(0, s);
        return s;
    }
    uint32_t px(int x, int y) { return backBuffer()->pixel(x, y); }

    // A picture sprite from RGBA words (bytes R, G, B, A), padded as loading pads it.
    QMSprite* picture(int w, int h, const std::function<uint32_t(int, int)>& rgbaAt, bool translucent = false)
    {
        PngImage image;
        image.width = w;
        image.height = h;
        image.flags = translucent ? PngImage::kTranslucent : 0;
        image.pixels = new uint32_t[static_cast<size_t>(w) * h];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.pixels[y * w + x] = rgbaAt(x, y);
        QMSprite* s = newSprite();
        EXPECT_NE(s, nullptr);
        if (s) {
            EXPECT_TRUE(s->adoptPngImage(image));
        }
        return s;
    }
};

inline uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}
// The same colour as the device's ARGB word.
inline uint32_t argbOf(uint32_t rgbaWord)
{
    const uint32_t r = rgbaWord & 0xFF, g = (rgbaWord >> 8) & 0xFF, b = (rgbaWord >> 16) & 0xFF, a = rgbaWord >> 24;
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline unsigned ch(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }
inline unsigned red(uint32_t argb) { return ch(argb, 16); }
inline unsigned green(uint32_t argb) { return ch(argb, 8); }
inline unsigned blue(uint32_t argb) { return ch(argb, 0); }

} // namespace dxtest
