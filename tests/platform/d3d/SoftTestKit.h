/*
 * Drives a software device from a test and reads back what it drew. A rig builds the system and
 * device, its drawing helpers send pre-transformed vertices from local arrays, and the result is
 * read from the current render target, the depth surface or the last frame presented. The seams
 * are global state shared with the device code, and making or destroying a rig clears them. So a
 * test sets its own seams after making the rig, and a second rig wipes what was set for the first.
 */
#pragma once
// A small software device for pixel tests, and helpers to draw on it.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d/SoftDevice.h"

namespace softtest {

// Remembers the frames presented to it.
class RecordingPresenter : public SoftPresenter {
public:
    bool present(const SoftFrame& frame, SoftWindowHandle window) override
    {
        ++count;
        lastWindow = window;
        // The pitch counts pixels here, not bytes, so any padding at the row ends is copied too.
        // The copy keeps the picture readable after the call returns.
        last.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.pitch) * frame.height);
        return true;
    }
    int count = 0;
    SoftWindowHandle lastWindow = nullptr;
    std::vector<std::uint32_t> last;
};

// The field order has to match kTexFvf: position with rhw, then diffuse colour, then one pair of
// texture coordinates. The draws pass sizeof as the stride, so an added field shifts what the
// device reads.
struct TexVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

struct PlainVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
};

constexpr std::uint32_t kTexFvf = kSoftFvfXyzRhw | kSoftFvfDiffuse | kSoftFvfTex1;
constexpr std::uint32_t kPlainFvf = kSoftFvfXyzRhw | kSoftFvfDiffuse;

// Clears the seams, makes a system and a device of the given size with a
// recording presenter, and undoes the seams when it goes.
class Rig {
public:
    explicit Rig(std::uint32_t width = 32, std::uint32_t height = 32, SoftFormat depth = SoftFormat::D24S8)
    {
        // Clearing comes first, or it would drop the presenter installed two lines below.
        softSeams().clear();
        presenter = std::make_shared<RecordingPresenter>();
        softSeams().presenter = presenter;
        system = SoftSystem::create();
        params.backBufferWidth = width;
        params.backBufferHeight = height;
        params.backBufferFormat = SoftFormat::X8R8G8B8;
        params.windowed = true;
        params.enableAutoDepthStencil = depth != SoftFormat::Unknown;
        params.autoDepthStencilFormat = depth;
        // A constructor cannot use ASSERT, which returns from the function, so a failed creation
        // is only recorded and the test below keeps plainState off a null device.
        EXPECT_EQ(system->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, params, device),
                  SoftResult::Ok);
        if (device)
            plainState();
    }
    ~Rig() { softSeams().clear(); }

    // Blending, alpha test, depth and culling off; linear filtering; black.
    void plainState()
    {
        device->setRenderState(SoftRenderState::ZEnable, 0);
        device->setRenderState(SoftRenderState::CullMode, kSoftCullNone);
        device->setRenderState(SoftRenderState::Lighting, 0);
        device->setTextureStageState(0, SoftStageState::AlphaOp, kSoftTopModulate);
        device->setTextureStageState(0, SoftStageState::MinFilter, kSoftFilterLinear);
        device->setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterLinear);
        device->clear(kSoftClearTarget | kSoftClearZBuffer, 0xFF000000u, 1.0f, 0);
    }

    void alphaBlend()
    {
        // Gives source * alpha + destination * (1 - alpha): alpha 0xC0 keeps about a quarter of
        // what was there. It stays on until a test turns it off.
        device->setRenderState(SoftRenderState::AlphaBlendEnable, 1);
        device->setRenderState(SoftRenderState::SrcBlend, kSoftBlendSrcAlpha);
        device->setRenderState(SoftRenderState::DestBlend, kSoftBlendInvSrcAlpha);
    }

    std::shared_ptr<SoftTexture> texture(int w, int h, const std::vector<std::uint32_t>& argb,
                                         SoftFormat format = SoftFormat::A8R8G8B8)
    {
        std::shared_ptr<SoftTexture> t;
        EXPECT_EQ(device->createTexture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1, 0, format,
                                        SoftPool::Managed, t),
                  SoftResult::Ok);
        SoftLockedRect lr;
        EXPECT_EQ(t->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
        // Other formats are locked and unlocked without a write, and argb is then ignored and may
        // be empty. For these two it must hold w * h texels, row by row.
        if (format == SoftFormat::A8R8G8B8 || format == SoftFormat::X8R8G8B8) {
            // The lock's pitch is in bytes, hence the step through a byte pointer before the cast
            // to texels.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                        argb[static_cast<std::size_t>(y * w + x)];
        }
        EXPECT_EQ(t->unlockRect(0), SoftResult::Ok);
        return t;
    }

    // Axis-aligned textured quad over [x0, x1) x [y0, y1) in strip order.
    void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              std::uint32_t colour = 0xFFFFFFFFu, float z = 0.0f)
    {
        // With pixel centres at whole coordinates, a 16-texel quad from x 5.5 to 21.5 puts pixel 6
        // at u = 0.5 / 16, the middle of texel 0, so linear filtering leaves texels unmixed.
        const TexVertex v[4] = {{x0, y0, z, 1, colour, u0, v0},
                                {x1, y0, z, 1, colour, u1, v0},
                                {x0, y1, z, 1, colour, u0, v1},
                                {x1, y1, z, 1, colour, u1, v1}};
        device->setVertexFormat(kTexFvf);
        EXPECT_EQ(device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof(TexVertex)), SoftResult::Ok);
    }

    void fill(float x0, float y0, float x1, float y1, std::uint32_t colour, float z = 0.0f)
    {
        fill4(x0, y0, x1, y1, colour, colour, colour, colour, z);
    }

    void fill4(float x0, float y0, float x1, float y1, std::uint32_t c0, std::uint32_t c1, std::uint32_t c2,
               std::uint32_t c3, float z = 0.0f)
    {
        // Colours go top left, top right, bottom left, bottom right. Equal c0 and c2 with equal c1
        // and c3 make a purely horizontal gradient.
        const PlainVertex v[4] = {{x0, y0, z, 1, c0}, {x1, y0, z, 1, c1}, {x0, y1, z, 1, c2}, {x1, y1, z, 1, c3}};
        device->setVertexFormat(kPlainFvf);
        EXPECT_EQ(device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof(PlainVertex)), SoftResult::Ok);
    }

    void triangle(const PlainVertex& a, const PlainVertex& b, const PlainVertex& c)
    {
        const PlainVertex v[3] = {a, b, c};
        device->setVertexFormat(kPlainFvf);
        EXPECT_EQ(device->drawPrimitiveUP(SoftPrimitive::TriangleList, 1, v, sizeof(PlainVertex)), SoftResult::Ok);
    }

    void line(float x0, float y0, float x1, float y1, std::uint32_t c0, std::uint32_t c1)
    {
        const PlainVertex v[2] = {{x0, y0, 0, 1, c0}, {x1, y1, 0, 1, c1}};
        device->setVertexFormat(kPlainFvf);
        EXPECT_EQ(device->drawPrimitiveUP(SoftPrimitive::LineList, 1, v, sizeof(PlainVertex)), SoftResult::Ok);
    }

    // Reads whichever target is set now, so after a switch to a texture's surface it is that one,
    // not the back buffer.
    std::uint32_t at(int x, int y) const
    {
        std::shared_ptr<SoftSurface> bb;
        device->getRenderTarget(bb);
        return bb->pixel(x, y);
    }

    std::vector<std::uint32_t> frame() const
    {
        std::shared_ptr<SoftSurface> bb;
        device->getRenderTarget(bb);
        return bb->readPixels();
    }

    float depthAt(int x, int y) const
    {
        std::shared_ptr<SoftSurface> ds;
        device->getDepthStencilSurface(ds);
        // Without a depth surface the answer is -1, outside the 0 to 1 depth range.
        return ds ? ds->depthAt(x, y) : -1.0f;
    }

    // Declared before the device, so the device is destroyed first.
    std::unique_ptr<SoftSystem> system;
    std::unique_ptr<SoftDevice> device;
    // Kept so that a test can change the size and pass it to the device's reset.
    SoftPresentParams params;
    std::shared_ptr<RecordingPresenter> presenter;
};

// Runs a test body with the SIMD path and with the plain one.
class BothPaths : public ::testing::TestWithParam<bool> {
protected:
    // Only remembers the parameter: a seam set here would be cleared by a rig made in the test
    // body.
    void SetUp() override { scalar_ = GetParam(); }
    // Call after making the rig (which clears the seams).
    void choosePath() { softSeams().scalarOnly = scalar_; }
    bool scalar_ = false;
};

} // namespace softtest
