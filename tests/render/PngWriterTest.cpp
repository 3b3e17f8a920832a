// Saving surfaces and sprites as PNG files, read back with our decoder.
#include "DXFixture.h"

#include <cstdio>

#include "render/PngWriter.h"
#include "support/TestSupport.h"

using namespace dxtest;

namespace {

// Gives false both for a file that cannot be opened and for one that fails to decode. The result
// is held in a variable so that the file is closed either way.
bool readBack(const std::string& path, PngImage& image)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const bool ok = image.decodeFile(f);
    std::fclose(f);
    return ok;
}

TEST(PngWriter, WritesBothWordOrdersWithAndWithoutAlphaAndHonoursThePitch)
{
    const auto dir = testsupport::freshDir("pngwriter");
    // 3 x 2 picture in rows of 4 words; the fourth word of each row is not part of it.
    const uint32_t argb[8] = {0x80112233u, 0xFF445566u, 0x00778899u, 0xDEADBEEFu,
                              0xFFAABBCCu, 0x7FDDEEFFu, 0xFF000000u, 0xDEADBEEFu};
    const std::string a = (dir / "argb.png").string();
    ASSERT_TRUE(writePng(a, 3, 2, argb, 4, PngPixelOrder::ARGB, true));
    PngImage image;
    ASSERT_TRUE(readBack(a, image));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels[0], rgba(0x11, 0x22, 0x33, 0x80));
    // Decoded rows have no padding, so index 4 is row 1, column 1 of a picture 3 wide. Had the
    // writer ignored the pitch of 4, the word 0xFFAABBCC would be here instead.
    EXPECT_EQ(image.pixels[4], rgba(0xDD, 0xEE, 0xFF, 0x7F));

    const std::string b = (dir / "rgb.png").string();
    ASSERT_TRUE(writePng(b, 3, 2, argb, 4, PngPixelOrder::ARGB, false));
    ASSERT_TRUE(readBack(b, image));
    // The source word has alpha 0; written without alpha it must come back opaque with its colour
    // intact.
    EXPECT_EQ(image.pixels[2], rgba(0x77, 0x88, 0x99, 255));

    const uint32_t sprite[2] = {rgba(1, 2, 3, 4), rgba(5, 6, 7, 8)};
    const std::string c = (dir / "rgba.png").string();
    // A pitch of 0 is accepted here in place of a row length in words.
    ASSERT_TRUE(writePng(c, 2, 1, sprite, 0, PngPixelOrder::RGBA, true));
    ASSERT_TRUE(readBack(c, image));
    EXPECT_EQ(image.pixels[1], rgba(5, 6, 7, 8));
}

TEST(PngWriter, RefusesWhatItCannotWrite)
{
    const uint32_t one = 0;
    std::string error;
    EXPECT_FALSE(writePng("/nonexistent-dir/x.png", 1, 1, &one, 0, PngPixelOrder::ARGB, true, &error));
    // The message has to name the path, so that a failed save can be traced to its file.
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
    // A zero width is refused, and so on the next line is a pitch of 1 word for rows of 2 pixels.
    EXPECT_FALSE(writePng("x.png", 0, 1, &one, 0, PngPixelOrder::ARGB, true, &error));
    EXPECT_FALSE(writePng("x.png", 2, 1, &one, 1, PngPixelOrder::ARGB, true, &error));
}

class PngWriterSurfaces : public DXTest {};

TEST_F(PngWriterSurfaces, SavesTheBackBufferAndASpriteAndRefusesDepth)
{
    start(32, 16);
    // Covers the left half of the 32-pixel row, so pixel 5 below is inside the fill and pixel 20
    // is outside it.
    g->fillRectColour(0xFF336699u, 0, 0, 16, 16);
    const auto dir = testsupport::freshDir("pngsurface");
    std::shared_ptr<SoftSurface> back = backBuffer();
    const std::string path = (dir / "frame.png").string();
    ASSERT_TRUE(writeSurfacePng(path, *back));
    PngImage image;
    ASSERT_TRUE(readBack(path, image));
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.pixels[5], rgba(0x33, 0x66, 0x99));
    EXPECT_EQ(image.pixels[20], rgba(0, 0, 0));

    std::shared_ptr<SoftSurface> depth;
    ASSERT_TRUE(softSucceeded(dev().getDepthStencilSurface(depth)));
    std::string error;
    // A depth surface holds no colours to save, so the call must fail and say why.
    EXPECT_FALSE(writeSurfacePng((dir / "depth.png").string(), *depth, &error));
    EXPECT_FALSE(error.empty());

    QMSprite* s = picture(
        3, 3, [](int x, int y) { return rgba(static_cast<unsigned>(x * 50), static_cast<unsigned>(y * 50), 9, 200); },
        true);
    ASSERT_TRUE(writeSpritePng((dir / "sprite.png").string(), *s));
    ASSERT_TRUE(readBack((dir / "sprite.png").string(), image));
    EXPECT_EQ(image.width, 3); // the picture, not the padded block
    // Index 4 is x = 1, y = 1 in a picture 3 wide, hence 50 for both red and green.
    EXPECT_EQ(image.pixels[4], rgba(50, 50, 9, 200));
    // The test owns the sprite that picture returned.
    delete s;
}

} // namespace
