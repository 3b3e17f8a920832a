/*
 * Checks the size of the two built-in pictures and the alpha in the top byte of their 32-bit
 * pixels.
 */
#include "app/ProgramImages.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramImages, SplashIsAnOpaque200By147Picture)
{
    const ProgramImage splash = makeSplashPicture();
    ASSERT_EQ(splash.width, 200);
    ASSERT_EQ(splash.height, 147);
    ASSERT_EQ(splash.pixels.size(), 200u * 147u);
    // Set once a pixel differs from the first, so a single flat colour fails.
    bool varied = false;
    for (std::uint32_t p : splash.pixels) {
        ASSERT_EQ(p >> 24, 0xFFu);
        varied = varied || p != splash.pixels[0];
    }
    EXPECT_TRUE(varied);
}

TEST(ProgramImages, IconIsTransparentAroundItsShape)
{
    const ProgramImage icon = makeWindowIcon();
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.pixels.size(), 32u * 32u);
    EXPECT_EQ(icon.pixels[0] >> 24, 0u);               // top-left corner
    EXPECT_EQ(icon.pixels[31] >> 24, 0u);              // top-right corner
    // Pixels lie row by row: row 14, column 16 is index 464.
    EXPECT_EQ(icon.pixels[14 * 32 + 16] >> 24, 0xFFu); // the sun's middle
}

} // namespace
