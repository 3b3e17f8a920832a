#pragma once
// Shared set-up of the effects tests: a recording renderer that also notes
// blend requests and coloured textured triangles, a seeded generator, the
// default hooks, and the effects made and torn down around each test.
#include <gtest/gtest.h>

#include <string>
#include <cstring>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/FxPool.h"
#include "fx/Particles.h"
#include "platform/CrtRand.h"
#include "render/QMSprite.h"
#include "support/RecordingRenderer.h"

class FxRecorder : public RecordingRenderer {
public:
    std::vector<int> blendRequests;

    void setBlendMode(int mode) override
    {
        blendRequests.push_back(mode);
        RecordingRenderer::setBlendMode(mode);
    }
    void triangleUVColours(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                           float v1, float u2, float v2, Colour c0, Colour c1, Colour c2) override
    {
        calls.push_back(RecordedCall{"triangleUVColours",
                                     nullptr,
                                     c0,
                                     {x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, static_cast<float>(c1 >> 24),
                                      static_cast<float>(c2 >> 24)}});
    }
};

// Little-endian bytes for reader fixtures.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u16(unsigned v)
    {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float f)
    {
        uint32_t v;
        static_assert(sizeof v == sizeof f);
        std::memcpy(&v, &f, sizeof v);
        return u32(v);
    }
    Bytes prefix(size_t n) const
    {
        Bytes b;
        b.data.assign(data.begin(), data.begin() + static_cast<long>(n));
        return b;
    }
};

// A stream over a copy of the bytes that outlives the read.
struct ByteStream {
    std::vector<uint8_t> copy;
    QMByteBuffer buffer;
    explicit ByteStream(const Bytes& b)
        : copy(b.data.empty() ? std::vector<uint8_t>(1) : b.data),
          buffer(copy.data(), 0, static_cast<int32_t>(b.data.size()))
    {
    }
};

class FxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qmSrand(1);
        QMGraphics::rememberedBlendMode = 0;
        resetFxHooks();
        initFx();
    }
    void TearDown() override
    {
        shutdownFx();
        resetFxHooks();
        QMGraphics::rememberedBlendMode = 0;
    }

    FxRecorder g;
};
