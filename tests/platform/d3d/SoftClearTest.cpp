// A depth clear of part of the depth surface, on the SIMD and on the plain
// path: what it leaves of the rest of the surface still decides later depth
// tests there, however the rasteriser keeps count of the surface's values.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "SoftTestKit.h"

using namespace softtest;

class SoftClear : public BothPaths {};
INSTANTIATE_TEST_SUITE_P(Paths, SoftClear, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Plain") : std::string("Simd"); });

// The whole depth surface is cleared near, then one band of it far; a
// rectangle between the two over the whole target passes the depth test in
// the band alone. Each band touches a different edge of the surface, so that
// a clear of part of it is never taken for a clear of all of it.
TEST_P(SoftClear, ADepthClearOfPartOfTheSurfaceLeavesTheRestAsItWas)
{
    struct Band {
        const char* edge;
        SoftViewport view;
    };
    const Band bands[] = {
        {"top rows", {0, 0, 16, 6, 0, 1}},
        {"bottom rows", {0, 10, 16, 6, 0, 1}},
        {"left columns", {0, 0, 6, 16, 0, 1}},
        {"right columns", {10, 0, 6, 16, 0, 1}},
    };
    for (const Band& b : bands) {
        SCOPED_TRACE(b.edge);
        Rig rig(16, 16);
        choosePath();
        rig.device->clear(kSoftClearZBuffer, 0, 0.0f, 0);
        ASSERT_EQ(rig.device->setViewport(b.view), SoftResult::Ok);
        rig.device->clear(kSoftClearZBuffer, 0, 1.0f, 0);
        ASSERT_EQ(rig.device->setViewport(SoftViewport{0, 0, 16, 16, 0, 1}), SoftResult::Ok);
        rig.device->setRenderState(SoftRenderState::ZEnable, 1);
        rig.device->setRenderState(SoftRenderState::ZFunc, kSoftCmpLess);
        rig.fill(0, 0, 16, 16, 0xFFFFFFFFu, 0.5f);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inBand = x >= static_cast<int>(b.view.x) && x < static_cast<int>(b.view.x + b.view.width) &&
                                    y >= static_cast<int>(b.view.y) && y < static_cast<int>(b.view.y + b.view.height);
                ASSERT_EQ(rig.at(x, y), inBand ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
            }
    }
}

// Depth written before a clear of the depth surface is left out only where
// the clear writes over all of it before anything tests against it: a draw
// reading it in between, or a clear of part of the surface, keeps it.
TEST_P(SoftClear, DepthWrittenBeforeAClearCountsWhereItIsReadFirst)
{
    constexpr std::uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    struct Case {
        const char* name;
        bool readBetween;   // a draw tests the depth between the writes and the clear
        SoftViewport clear; // the later depth clear's part of the surface
    };
    const Case cases[] = {
        {"a clear of the whole surface", false, {0, 0, 16, 16, 0, 1}},
        {"a clear of its right half", false, {8, 0, 8, 16, 0, 1}},
        {"a clear of its left half", false, {0, 0, 8, 16, 0, 1}},
        {"a clear of its bottom half", false, {0, 8, 16, 8, 0, 1}},
        {"a read before the clear", true, {0, 0, 16, 16, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(16, 16);
        choosePath();
        rig.device->clear(kSoftClearTarget | kSoftClearZBuffer, kBlack, 1.0f, 0);
        rig.device->setRenderState(SoftRenderState::ZEnable, 1);
        rig.device->setRenderState(SoftRenderState::ZFunc, kSoftCmpLess);
        rig.fill(0, 0, 16, 16, kWhite, 0.2f);
        // Behind the white: drawn nowhere, as only the depth it left says.
        if (c.readBetween)
            rig.fill(0, 0, 16, 8, kGreen, 0.6f);
        ASSERT_EQ(rig.device->setViewport(c.clear), SoftResult::Ok);
        rig.device->clear(kSoftClearZBuffer, 0, 1.0f, 0);
        ASSERT_EQ(rig.device->setViewport(SoftViewport{0, 0, 16, 16, 0, 1}), SoftResult::Ok);
        // Drawn where the clear reached, behind the white elsewhere.
        rig.fill(0, 8, 16, 16, kRed, 0.5f);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool cleared =
                    x >= static_cast<int>(c.clear.x) && x < static_cast<int>(c.clear.x + c.clear.width) &&
                    y >= static_cast<int>(c.clear.y) && y < static_cast<int>(c.clear.y + c.clear.height);
                ASSERT_EQ(rig.at(x, y), y >= 8 && cleared ? kRed : kWhite) << x << "," << y;
            }
    }
}
