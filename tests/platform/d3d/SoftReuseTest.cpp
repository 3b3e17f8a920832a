// Tiles kept from the frame before: a sequence of frames drawn by a device
// that keeps the tiles whose work is unchanged and by one that draws every
// tile, compared frame by frame, colour and depth, whole.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SoftTestKit.h"
#include "platform/d3d/SoftDevice.h"

using namespace softtest;

namespace {

std::vector<std::uint32_t> pattern(int w, int h, std::uint32_t seed)
{
    std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t a = (x + y) % 5 == 0 ? 0u : (x * 37 + y * 11) & 0xFF;
            p[static_cast<std::size_t>(y * w + x)] = (a << 24) | ((seed >> 8) & 0xFFFFFFu);
        }
    return p;
}

// What a frame of the sequence shows, by its number.
struct Look {
    bool clear = true;         // cleared first (otherwise drawn over the frame before)
    int sprite = 10;           // the moving sprite's x
    float band = 34.5f;        // the x of a large sprite with clear sides, stretched and filtered
    int backdrop = 0;          // which pixels the backdrop texture holds
    int target = 0;            // what is drawn into the render-target texture
    bool sharedDepth = false;  // the render target drawn with the screen's depth surface
    float deepZ = 0.3f;        // the depth of the sprite the depth test sorts
    bool halfClear = false;    // a clear of the viewport's left half only, after the full one
    bool lockMidFrame = false; // the sprite texture written again between two of its draws
    bool drawnLocked = false;  // two textures drawn while locked, written before they are unlocked
    bool resize = false;       // the back buffer remade at another size first
    bool lose = false;         // the device lost and reset first
};

constexpr int kFrames = 26;
// The frames whose work is the frame before's.
bool still(int frame)
{
    for (int f : {1, 2, 7, 9, 10, 21, 22, 24, 25})
        if (frame == f)
            return true;
    return false;
}

Look lookOf(int frame)
{
    Look l;
    if (frame >= 3 && frame <= 5) {
        l.sprite = 10 + 7 * (frame - 2);
        l.band = 34.5f + 0.2f * static_cast<float>(frame - 2);
        return l;
    }
    if (frame > 5) {
        l.sprite = 31;
        l.band = 35.1f;
    }
    l.backdrop = frame >= 6 ? 1 : 0; // the picture's pixels change
    l.target = frame >= 8 ? 1 : 0;   // the render-to-sprite picture changes
    l.sharedDepth = frame == 11 || frame == 12;
    if (frame == 12)
        l.deepZ = 0.7f;
    l.clear = frame != 13 && frame != 14;
    l.halfClear = frame == 15;
    l.lockMidFrame = frame == 16;
    l.drawnLocked = frame == 18;
    l.resize = frame == 20;
    l.lose = frame == 23;
    return l;
}

// The large sprite with clear sides (columns 0 to 3 and 12 to 15 of 16),
// stretched over 80 x 40 pixels and moved a fifth of a pixel a frame: which
// of its rows are opaque, and which texel rows it samples. Each case is a
// way of looking at the rows that the tiles at its edges sample which leaves
// out a tile the band draws in, so that tile is kept with stale pixels.
struct BandCase {
    const char* name;
    int height;         // texel rows
    std::uint64_t rows; // bit y: row y holds the opaque columns (rows past 63 as row 63)
    float v0, v1;       // the texture's v at the band's top and bottom
};

const BandCase kBands[] = {
    // Drawn from a quarter of the way down and wrapped round: the last tile
    // row of the band samples the clear rows 12 to 15 first and the rows 0
    // to 3 after them (a look at the first row alone, or a step round the
    // height that sticks at the last row, misses them).
    {"clear rows between, wrapped", 16, 0x0F0F, 0.25f, 1.25f},
    // Only the last row before the wrap and one above it opaque (a step
    // round made a row early, or a first row left unwrapped, misses them).
    {"rows 11 and 15, wrapped", 16, 0x8800, 0.25f, 1.25f},
    // Every pixel samples texel row 2^31 less a half: rows either side of
    // 2^31, past an int.
    {"rows either side of 2^31", 16, ~0ull, 134217728.0f, 134217728.0f},
    // Rows 7e16 down a texture whose height is no power of two, where
    // wrapping in doubles is no longer exact (it can give row -8).
    {"rows 7e16 down, 242 high", 242, ~0ull, 287640469372928.0f, 287640469372928.0f},
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

// One device and what it draws with.
class Scene {
public:
    explicit Scene(const BandCase& band) : rig_(160, 96), bandCase_(band)
    {
        makeResources();
        rig_.device->getBackBuffer(0, back_);
        rig_.device->getDepthStencilSurface(depth_);
    }

    SoftDevice& device() { return *rig_.device; }

    // Draws the frame and presents it; the frame as presented, and the
    // depth surface's values, row by row.
    void frame(int n, std::vector<std::uint32_t>& colour, std::vector<float>& depth)
    {
        const Look look = lookOf(n);
        SoftDevice& d = *rig_.device;
        if (look.resize || look.lose) {
            // Reset needs the default-pool resources gone.
            target_.reset();
            targetLevel_.reset();
            back_.reset();
            depth_.reset();
            if (look.lose) {
                d.injectDeviceLoss();
                EXPECT_EQ(d.present(), SoftResult::DeviceLost);
                EXPECT_EQ(d.testCooperativeLevel(), SoftResult::DeviceNotReset);
            }
            if (look.resize) {
                rig_.params.backBufferWidth = 136;
                rig_.params.backBufferHeight = 100;
            }
            ASSERT_EQ(d.reset(rig_.params), SoftResult::Ok);
            rig_.plainState();
            makeTarget();
            d.getBackBuffer(0, back_);
            d.getDepthStencilSurface(depth_);
        }
        const int w = static_cast<int>(rig_.params.backBufferWidth), h = static_cast<int>(rig_.params.backBufferHeight);
        SoftLockedRect locked32, locked16;
        if (look.drawnLocked) {
            ASSERT_EQ(tex32_->lockRect(0, locked32, nullptr, 0), SoftResult::Ok);
            ASSERT_EQ(tex16_->lockRect(0, locked16, nullptr, 0), SoftResult::Ok);
        }
        d.beginScene();

        // Into the render-target texture.
        d.setRenderTarget(targetLevel_, look.sharedDepth ? depth_ : nullptr);
        d.setRenderState(SoftRenderState::ZEnable, look.sharedDepth ? 1 : 0);
        d.setRenderState(SoftRenderState::AlphaBlendEnable, 0);
        d.clear(kSoftClearTarget | (look.sharedDepth ? kSoftClearZBuffer : 0u), look.target ? 0xFF304010u : 0xFF102030u,
                1.0f, 0);
        d.setTexture(0, nullptr);
        rig_.triangle({2, 2, 0.5f, 1, 0xFFFF0000u}, {44, 8, 0.5f, 1, 0xFF00FF00u}, {10, 37, 0.5f, 1, 0xFF0000FFu});
        rig_.alphaBlend();
        d.setTexture(0, sprite_);
        rig_.quad(20.5f, 10.5f, 36.5f, 26.5f, 0, 0, 1, 1, look.target ? 0xC0FFFFFFu : 0xFFFFFFFFu);
        d.setRenderTarget(back_, depth_);

        // The screen.
        d.setRenderState(SoftRenderState::ZEnable, 0);
        d.setRenderState(SoftRenderState::AlphaBlendEnable, 0);
        if (look.clear)
            d.clear(kSoftClearTarget | kSoftClearZBuffer, 0xFF203040u, 1.0f, 0);
        if (look.halfClear) {
            d.setViewport(SoftViewport{0, 0, static_cast<std::uint32_t>(w / 2), static_cast<std::uint32_t>(h), 0, 1});
            d.clear(kSoftClearTarget, 0xFF400000u, 1.0f, 0);
            d.setViewport(SoftViewport{0, 0, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 0, 1});
        }
        rig_.alphaBlend();
        d.setTexture(0, backdrop_[look.backdrop]);
        rig_.quad(-0.5f, -0.5f, w - 0.5f, h - 0.5f, 0, 0, 1, 1); // stretched, filtered
        d.setTexture(0, sprite_);
        for (int i = 0; i < 6; ++i)
            rig_.quad(5.5f + 23 * i, 60.5f, 21.5f + 23 * i, 76.5f, 0, 0, 1, 1); // one texel a pixel
        if (look.lockMidFrame)
            writeSprite(0x5A5A5A5Au);
        rig_.quad(100.5f, 5.5f, 116.5f, 21.5f, 0, 0, 1, 1, 0xA0FFFFFFu);
        d.setTexture(0, target_);
        rig_.quad(70.5f, 30.5f, 118.5f, 70.5f, 0, 0, 1, 1); // the render target, sampled
        turned(135, 14, 9, 1.1f);
        d.setTexture(0, sprite_);
        turned(40, 30, 14, 0.6f);
        d.setTexture(0, tex32_);
        rig_.quad(120.5f, 75.5f, 136.5f, 91.5f, 0, 0, 1, 1);
        d.setTexture(0, tex16_);
        rig_.quad(4.5f, 78.5f, 20.5f, 94.5f, 0, 0, 1, 1);
        d.setTexture(0, nullptr);
        rig_.triangle({120, 60, 0, 1, 0x80FF8000u}, {150, 90, 0, 1, 0x4000FF80u}, {110, 95, 0, 1, 0xFF8080FFu});
        rig_.line(3, 90, 150, 40, 0xFFFFFF00u, 0xFF00FFFFu);

        // Depth-tested: two plates and a sprite between or behind them.
        d.setRenderState(SoftRenderState::ZEnable, 1);
        d.setRenderState(SoftRenderState::ZWriteEnable, 1);
        d.setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
        rig_.fill(10, 30, 60, 55, 0xFF806040u, 0.5f);
        rig_.fill(30, 40, 90, 70, 0x80406080u, 0.2f);
        d.setTexture(0, sprite_);
        rig_.quad(40.5f, 35.5f, 56.5f, 51.5f, 0, 0, 1, 1, 0xFFFFFFFFu, look.deepZ);
        d.setRenderState(SoftRenderState::ZEnable, 0);

        // The ones that move: the second five pixels a texel, its clear
        // sides just past a tile's edge (at 96) but for the filter's
        // reach, which moves the edge's pixels.
        rig_.quad(look.sprite + 0.5f, 20.5f, look.sprite + 16.5f, 36.5f, 0, 0, 1, 1);
        d.setTexture(0, band_);
        rig_.quad(look.band, 52, look.band + 80, 92, 0, bandCase_.v0, 1, bandCase_.v1);
        d.endScene();
        if (look.lockMidFrame)
            writeSprite(1);
        if (look.drawnLocked) {
            // Written in place (32 bits) and through the lock's own copy (16
            // bits), whose texels the texture takes as it is unlocked.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked32.bits) +
                                                     y * locked32.pitch)[x] =
                        0xFF000000u | static_cast<std::uint32_t>(x * 16 + y);
                    reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(locked16.bits) +
                                                     y * locked16.pitch)[x] =
                        static_cast<std::uint16_t>(0xF800u | (y << 5));
                }
            ASSERT_EQ(tex32_->unlockRect(0), SoftResult::Ok);
            ASSERT_EQ(tex16_->unlockRect(0), SoftResult::Ok);
        }
        ASSERT_EQ(d.present(), SoftResult::Ok);
        colour = rig_.presenter->last;
        depth.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                depth.push_back(rig_.depthAt(x, y));
    }

private:
    void makeResources()
    {
        backdrop_[0] = rig_.texture(64, 64, pattern(64, 64, 3));
        backdrop_[1] = rig_.texture(64, 64, pattern(64, 64, 4));
        sprite_ = rig_.texture(16, 16, pattern(16, 16, 1));
        tex32_ = rig_.texture(16, 16, pattern(16, 16, 5));
        tex16_ = rig_.texture(16, 16, {}, SoftFormat::R5G6B5); // its lock's copy is zeros: black
        const int bh = bandCase_.height;
        std::vector<std::uint32_t> band(static_cast<std::size_t>(16 * bh), 0);
        for (int y = 0; y < bh; ++y)
            for (int x = 4; x < 12 && ((bandCase_.rows >> std::min(y, 63)) & 1); ++x)
                band[static_cast<std::size_t>(y * 16 + x)] = 0xFF000000u | static_cast<std::uint32_t>(x * 0x151515);
        band_ = rig_.texture(16, bh, band);
        makeTarget();
    }
    void makeTarget()
    {
        // Not a whole number of tiles, so that the screen's depth surface
        // reaches beyond it.
        ASSERT_EQ(rig_.device->createTexture(48, 40, 1, kSoftUsageRenderTarget, SoftFormat::X8R8G8B8, SoftPool::Default,
                                             target_),
                  SoftResult::Ok);
        target_->getSurfaceLevel(0, targetLevel_);
    }
    void writeSprite(std::uint32_t seed)
    {
        const std::vector<std::uint32_t> px = pattern(16, 16, seed);
        SoftLockedRect lr;
        ASSERT_EQ(sprite_->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    px[static_cast<std::size_t>(y * 16 + x)];
        ASSERT_EQ(sprite_->unlockRect(0), SoftResult::Ok);
    }
    // The sprite turned by angle radians about (cx, cy).
    void turned(float cx, float cy, float half, float angle)
    {
        const float c = std::cos(angle) * half, s = std::sin(angle) * half;
        const TexVertex v[4] = {{cx - c + s, cy - s - c, 0, 1, 0xFFFFFFFFu, 0, 0},
                                {cx + c + s, cy + s - c, 0, 1, 0xFFFFFFFFu, 1, 0},
                                {cx - c - s, cy - s + c, 0, 1, 0xFFFFFFFFu, 0, 1},
                                {cx + c - s, cy + s + c, 0, 1, 0xFFFFFFFFu, 1, 1}};
        rig_.device->setVertexFormat(kTexFvf);
        rig_.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof(TexVertex));
    }

    Rig rig_;
    BandCase bandCase_;
    std::shared_ptr<SoftTexture> backdrop_[2], sprite_, tex32_, tex16_, band_, target_;
    std::shared_ptr<SoftSurface> targetLevel_, back_, depth_;
};

} // namespace

class SoftReuse : public ::testing::TestWithParam<BandCase> {};

// Each frame is the picture drawing every tile gives, and the device keeps
// the tiles of a still frame and draws the ones that change.
TEST_P(SoftReuse, EveryFrameIsTheOneDrawingEveryTileGives)
{
    Scene keeping(GetParam()), drawing(GetParam());
    std::vector<std::uint32_t> kept, drawn;
    std::vector<float> keptDepth, drawnDepth;
    for (int n = 0; n < kFrames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const SoftDeviceStats before = keeping.device().stats();
        softSeams().drawUnchanged = false;
        keeping.frame(n, kept, keptDepth);
        const SoftDeviceStats after = keeping.device().stats();
        softSeams().drawUnchanged = true;
        drawing.frame(n, drawn, drawnDepth);
        ASSERT_FALSE(kept.empty());
        ASSERT_EQ(kept.size(), drawn.size());
        std::size_t differ = 0, first = kept.size();
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i] != drawn[i]) {
                ++differ;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "first at pixel " << first;
        EXPECT_EQ(keptDepth, drawnDepth);
        const std::uint64_t drew = after.tilesDrawn - before.tilesDrawn, keptTiles = after.tilesKept - before.tilesKept;
        const Look look = lookOf(n);
        if (still(n)) {
            EXPECT_EQ(drew, 0u) << "a still frame draws no tile";
        }
        if (n == 0 || look.resize || look.lose) {
            EXPECT_EQ(keptTiles, 0u) << "nothing to keep yet";
        }
        if (n >= 3 && n <= 5) {
            EXPECT_TRUE(drew > 0 && keptTiles > drew) << drew << " drawn, " << keptTiles << " kept";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, SoftReuse, ::testing::ValuesIn(kBands));
