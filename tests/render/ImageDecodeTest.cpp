// Decoding PNG and JPEG files into RGBA pixels, recognition by content, and
// hostile input (truncated, corrupt, oversized). Fixtures are encoded here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ImageFixtures.h"
#include "engine/QMByteBuffer.h"
#include "engine/QMFileBuffer.h"
#include "render/ImageDecode.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "support/TestSupport.h"

using fixtures::Bytes;
using fixtures::rgba;

namespace {

// A 3 x 2 picture with one translucent pixel: decoding must give blendMode 1.
Bytes translucentPng()
{
    // Pixels run row by row, so the one with alpha 100 is the first of the second row, index 3 in
    // a tightly packed image.
    return fixtures::makeRgbaPng(3, 2,
                                 {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255), rgba(0, 0, 255, 255),
                                  rgba(10, 20, 30, 100), rgba(40, 50, 60, 255), rgba(70, 80, 90, 255)});
}

Bytes solidJpeg(int w, int h, unsigned r, unsigned g, unsigned b)
{
    fixtures::JpegRecipe s;
    s.width = w;
    s.height = h;
    // The colours are captured by value because the recipe keeps the function beyond this
    // statement. Component 0 gives red, 1 green and 2 blue.
    s.sample = [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; };
    return fixtures::makeJpeg(s);
}

Bytes withPrefix(std::initializer_list<uint8_t> prefix, const Bytes& body)
{
    Bytes out(prefix);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Red sits in the lowest byte and alpha in the highest, so component 3 is p >> 24.
unsigned channel(uint32_t p, int c) { return (p >> (8 * c)) & 0xFF; }

bool near(uint32_t p, unsigned r, unsigned g, unsigned b, unsigned tolerance)
{
    // The smaller value is taken from the larger because the operands are unsigned: 3 - 5 would
    // wrap to a huge number and fail the comparison.
    auto close = [&](unsigned a, unsigned e) { return (a > e ? a - e : e - a) <= tolerance; };
    // Only the colour gets a tolerance. JPEG carries no alpha, so a decoded pixel has to be
    // exactly opaque.
    return close(channel(p, 0), r) && close(channel(p, 1), g) && close(channel(p, 2), b) && channel(p, 3) == 255;
}

// ---------------------------------------------------------------- PNG layouts

struct PngLayout {
    // The name becomes part of the test's name, so it must be unique and purely letters and
    // digits. Colour types are the PNG numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6
    // RGBA.
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    int paletteSize;  // palette images only
    int alphaEntries; // tRNS entries of a palette image
};

// The encoder and the expected pixels both draw on this pattern, so it has to depend on its
// arguments alone. x, y and c get different weights so that swapped axes or channels give other
// values.
unsigned rawSample(const PngLayout& l, int x, int y, int c)
{
    const unsigned v = static_cast<unsigned>(x * 7 + y * 13 + c * 5);
    // A palette index has to stay below the palette's size, which can be less than the bit depth
    // allows: 200 entries at 8 bits.
    if (l.colourType == 3)
        return v % static_cast<unsigned>(l.paletteSize);
    // The multiplier spreads the small pattern value over both bytes. At x = 1, y = 0, c = 0 the
    // value 7 becomes 22174, or 0x569E, so a decoder that kept the low byte instead of the high
    // one would be caught.
    if (l.bitDepth == 16)
        return (v * 2617u + 0x0F0Fu) & 0xFFFFu;
    return v % (1u << l.bitDepth);
}

unsigned to8(const PngLayout& l, unsigned v)
{
    // Sixteen-bit samples are cut to their high byte without rounding, so 0x569E gives 0x56.
    if (l.bitDepth == 16)
        return v >> 8;
    if (l.bitDepth == 8)
        return v;
    return v * 255u / ((1u << l.bitDepth) - 1u);
}

// The red multiplier 37 is odd, so the 256 possible indices all get different reds and a wrong
// index cannot pass unnoticed. Alpha is left at 0 here and filled in by expectedPixel().
uint32_t paletteEntry(int i)
{
    return rgba(static_cast<unsigned>(i * 37 % 256), static_cast<unsigned>(i * 91 % 256),
                static_cast<unsigned>(i * 53 % 256), 0);
}
unsigned paletteAlpha(int i) { return static_cast<unsigned>(i * 29 % 256); }

// This works out the result directly from the pattern, without the encoded file, so it can stand
// against the decoder. Grey with alpha repeats its single grey value in all three colour channels.
uint32_t expectedPixel(const PngLayout& l, int x, int y)
{
    auto s = [&](int c) { return to8(l, rawSample(l, x, y, c)); };
    switch (l.colourType) {
    case 4: return rgba(s(0), s(0), s(0), s(1));
    case 2: return rgba(s(0), s(1), s(2), 255);
    case 6: return rgba(s(0), s(1), s(2), s(3));
    default: {
        const int i = static_cast<int>(rawSample(l, x, y, 0));
        // A palette may have fewer alpha entries than colours, and the remaining colours are
        // opaque. With 50 entries, index 49 gets 49 * 29 % 256 = 141 and index 50 gets 255.
        const unsigned a = i < l.alphaEntries ? paletteAlpha(i) : 255;
        return (paletteEntry(i) & 0x00FFFFFFu) | (a << 24);
    }
    }
}

class PngLayouts : public ::testing::TestWithParam<PngLayout> {};

TEST_P(PngLayouts, DecodesToRgbaWithTheTranslucencyFlag)
{
    const PngLayout& l = GetParam();
    fixtures::PngRecipe recipe;
    recipe.width = 9; // odd sizes leave partial interlace passes and partial bytes
    recipe.height = 7;
    recipe.colourType = l.colourType;
    recipe.bitDepth = l.bitDepth;
    recipe.interlaced = l.interlaced;
    // Both palette loops do nothing for the other colour types, whose sizes in the table are 0.
    for (int i = 0; i < l.paletteSize; ++i)
        recipe.palette.push_back(paletteEntry(i));
    for (int i = 0; i < l.alphaEntries; ++i)
        recipe.paletteAlpha.push_back(static_cast<uint8_t>(paletteAlpha(i)));
    recipe.sample = [&](int x, int y, int c) { return rawSample(l, x, y, c); };
    const Bytes file = fixtures::makePng(recipe);
    ASSERT_FALSE(file.empty());

    PngImage image;
    if (l.colourType == 0) {
        // Plain grey, at any depth, is refused: nothing is kept of it.
        EXPECT_FALSE(image.decodeMemory(file.data(), file.size()));
        EXPECT_EQ(image.pixels, nullptr);
        return;
    }
    ASSERT_TRUE(image.decodeMemory(file.data(), file.size()));
    ASSERT_EQ(image.width, 9);
    ASSERT_EQ(image.height, 7);
    bool translucent = false;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            const uint32_t want = expectedPixel(l, x, y);
            // The expected flag is gathered from the same pixels that are compared, so the test
            // holds for layouts with and without translucency. One pixel with alpha below 240 is
            // enough to set it.
            translucent |= (want >> 24) < 240;
            // The decoded image is tightly packed, 9 pixels to a row, without the padding a sprite
            // adds to its rows.
            ASSERT_EQ(image.pixels[y * 9 + x], want) << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ((image.flags & PngImage::kTranslucent) != 0, translucent);
}

// Each palette size stays within what its bit depth can index: 2, 4, 16 and at most 256. The two
// entries with a non-zero last number have fewer alpha values than colours, which tests the opaque
// rest.
INSTANTIATE_TEST_SUITE_P(
    AllColourTypes, PngLayouts,
    ::testing::Values(PngLayout{"rgba8", 6, 8, false, 0, 0}, PngLayout{"rgba16", 6, 16, false, 0, 0},
                      PngLayout{"rgb8", 2, 8, false, 0, 0}, PngLayout{"rgb16", 2, 16, false, 0, 0},
                      PngLayout{"grey1", 0, 1, false, 0, 0}, PngLayout{"grey2", 0, 2, false, 0, 0},
                      PngLayout{"grey4", 0, 4, false, 0, 0}, PngLayout{"grey8", 0, 8, false, 0, 0},
                      PngLayout{"grey16", 0, 16, false, 0, 0}, PngLayout{"greyAlpha8", 4, 8, false, 0, 0},
                      PngLayout{"greyAlpha16", 4, 16, false, 0, 0}, PngLayout{"palette1", 3, 1, false, 2, 0},
                      PngLayout{"palette2", 3, 2, false, 4, 0}, PngLayout{"palette4", 3, 4, false, 16, 0},
                      PngLayout{"palette8", 3, 8, false, 200, 0}, PngLayout{"palette8Trns", 3, 8, false, 200, 50},
                      PngLayout{"rgba8Interlaced", 6, 8, true, 0, 0}, PngLayout{"grey4Interlaced", 0, 4, true, 0, 0},
                      PngLayout{"palette4TrnsInterlaced", 3, 4, true, 16, 5},
                      PngLayout{"rgb16Interlaced", 2, 16, true, 0, 0}),
    [](const ::testing::TestParamInfo<PngLayout>& info) { return std::string(info.param.name); });

TEST(PngDecode, AlphaBelow240MakesTheSpriteBlended)
{
    // These are the two values either side of the limit: 239 turns blending on, and 240 still
    // counts as opaque.
    for (unsigned alpha : {239u, 240u}) {
        const Bytes file = fixtures::makeRgbaPng(2, 1, {rgba(1, 2, 3, 255), rgba(4, 5, 6, alpha)});
        QMSpriteSW sprite;
        ASSERT_TRUE(sprite.loadFromMemory(file.data(), static_cast<unsigned>(file.size())));
        EXPECT_EQ(sprite.blendMode, alpha < 240 ? 1 : 0) << "alpha " << alpha;
    }
}

TEST(PngDecode, MemoryLengthLimitsAreInclusive)
{
    Bytes file = translucentPng();
    // Bytes after the end chunk are never read, so padding keeps the file valid.
    file.resize(kMaxPngLength, 0);
    PngImage image;
    EXPECT_TRUE(image.decodeMemory(file.data(), file.size()));
    // The buffer was exactly at the upper limit, so this single byte puts it over. The contents
    // are otherwise unchanged, which means only the length can cause the refusal.
    file.push_back(0);
    EXPECT_FALSE(image.decodeMemory(file.data(), file.size()));
    // The data is real but the stated length is one below the minimum, so the refusal must come
    // from the length passed in.
    EXPECT_FALSE(image.decodeMemory(file.data(), kMinPngLength - 1));
    EXPECT_FALSE(image.decodeMemory(nullptr, 100));
}

// The sizes exist only as claims in the header. 65536 x 65536 is 2^32 pixels, which wraps to 0 in
// 32 bits, so a limit tested on a 32-bit product would let it through. 0x7FFFFFFF is the largest
// side the PNG format permits.
TEST(PngDecode, SidesAreCappedBeforeAnythingIsAllocated)
{
    struct Case {
        uint32_t w, h;
    };
    for (Case c : {Case{kMaxImageSide + 1u, 1}, Case{1, kMaxImageSide + 1u}, Case{100000, 100000},
                   Case{0x7FFFFFFF, 0x7FFFFFFF}, Case{65536, 65536}, Case{4096, 1025}, Case{8192, 8192}}) {
        const Bytes file = fixtures::pngHeaderClaiming(c.w, c.h);
        PngImage image;
        EXPECT_FALSE(image.decodeMemory(file.data(), file.size())) << c.w << "x" << c.h;
        EXPECT_EQ(image.pixels, nullptr);
    }
    // The cap itself is a valid size.
    fixtures::PngRecipe wide;
    wide.width = kMaxImageSide;
    wide.height = 1;
    wide.colourType = 4;
    wide.sample = [](int x, int, int c) { return c == 0 ? static_cast<unsigned>(x & 0xFF) : 255u; };
    const Bytes ok = fixtures::makePng(wide);
    PngImage image;
    ASSERT_TRUE(image.decodeMemory(ok.data(), ok.size()));
    // The last x is the cap minus one, and its low byte is 255 because the cap is a multiple of
    // 256. Reading the final pixel shows that the whole row was decoded.
    EXPECT_EQ(image.pixels[kMaxImageSide - 1], rgba(255, 255, 255, 255));
}

TEST(PngDecode, FromAStdioFile)
{
    const Bytes file = translucentPng();
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    // Writing leaves the position at the end of the file, and C requires repositioning before a
    // stream is read after a write.
    std::rewind(f);
    PngImage image;
    EXPECT_TRUE(image.decodeFile(f));
    EXPECT_EQ(image.pixels[3], rgba(10, 20, 30, 100));
    // decodeFile() leaves the stream open, so closing it stays with the caller.
    std::fclose(f);
    EXPECT_FALSE(image.decodeFile(nullptr));
}

// ---------------------------------------------------------------- JPEG

TEST(JpegDecode, RgbGreyAndCmykAllGiveRgbPixels)
{
    // The picture is 16 x 16 and the colour changes at x = 8, on the edge between two 8 x 8 JPEG
    // blocks. Each block is therefore flat, and compression adds no ripples near the edge that
    // would spoil the sampled pixels.
    struct Case {
        const char* name;
        int components;
        bool progressive;
        std::function<unsigned(int, int, int)> sample;
        unsigned r, g, b; // expected colour of the left half; the right half is darker
    };
    const Case cases[] = {
        {"rgb", 3, false, [](int x, int, int c) { return x < 8 ? (c == 0   ? 200u
                                                                  : c == 1 ? 100u
                                                                           : 50u)
                                                               : 20u; }, 200,
         100, 50},
        {"rgbProgressive", 3, true,
         [](int x, int, int c) { return x < 8 ? (c == 0   ? 200u
                                                 : c == 1 ? 100u
                                                          : 50u)
                                              : 20u; }, 200, 100, 50},
        {"grey", 1, false, [](int x, int, int) { return x < 8 ? 180u : 20u; }, 180, 180, 180},
        // Adobe CMYK is stored inverted: 255 means no ink. Full cyan ink, no other ink.
        {"cmyk", 4, false, [](int x, int, int c) { return x < 8 ? (c == 0 ? 0u : 255u) : (c == 3 ? 40u : 255u); }, 0,
         255, 255},
    };
    for (const Case& c : cases) {
        fixtures::JpegRecipe recipe;
        recipe.width = 16;
        recipe.height = 16;
        recipe.components = c.components;
        recipe.progressive = c.progressive;
        recipe.sample = c.sample;
        const Bytes file = fixtures::makeJpeg(recipe);
        JpegImage image;
        ASSERT_TRUE(image.decodeMemory(file.data(), file.size())) << c.name;
        ASSERT_EQ(image.width, 16);
        ASSERT_EQ(image.height, 16);
        // This is row 4, column 2, well inside the left half. JPEG is lossy, so each channel may
        // be off by 6.
        EXPECT_TRUE(near(image.pixels[16 * 4 + 2], c.r, c.g, c.b, 6))
            << c.name << " got " << std::hex << image.pixels[16 * 4 + 2];
        // Column 13 lies in the right half, where the expected green is 20, or 40 for CMYK with
        // its nearly full black ink. A limit of 60 accepts both and rejects the left half's
        // values.
        EXPECT_LT(channel(image.pixels[16 * 4 + 13], 1), 60u) << c.name;
    }
}

TEST(JpegDecode, ATruncatedBlockEndsAsIfItWereComplete)
{
    fixtures::JpegRecipe recipe;
    recipe.width = 32;
    recipe.height = 64;
    // The top 16 rows are red and the rest blue, so the pixel checked in row 0 belongs to the part
    // of the data that survives each of the cuts.
    recipe.sample = [](int, int y, int c) { return y < 16 ? (c == 0 ? 230u : 10u) : (c == 2 ? 230u : 10u); };
    const Bytes file = fixtures::makeJpeg(recipe);
    size_t scan = 0; // start of the compressed picture, after the tables
    // The bytes FF DA open the scan header. Compressed data cannot imitate them, because JPEG puts
    // a zero after each FF byte it contains there.
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    const size_t data = file.size() - scan;
    // The cuts keep half of the data, three quarters of it, and all but the two-byte end marker.
    for (size_t keep : {scan + data / 2, scan + data * 3 / 4, file.size() - 2}) {
        JpegImage image;
        ASSERT_TRUE(image.decodeMemory(file.data(), keep)) << keep;
        EXPECT_EQ(image.height, 64);
        // The rows that were there decode as they were.
        EXPECT_TRUE(near(image.pixels[5], 230, 10, 10, 8)) << std::hex << image.pixels[5];
    }
}

TEST(JpegDecode, OversizedFramesAreRefused)
{
    // This picture really has the excess width, so the refusal does not depend on a header that
    // disagrees with its data.
    const Bytes wide = solidJpeg(kMaxImageSide + 8, 8, 1, 2, 3);
    JpegImage image;
    EXPECT_FALSE(image.decodeMemory(wide.data(), wide.size()));

    // A small file whose frame header claims 60000 x 60000.
    Bytes claim = solidJpeg(16, 16, 1, 2, 3);
    bool patched = false;
    // FF C0 opens a baseline frame header: two marker bytes, two for the length and one for the
    // sample precision, which puts the height at offset 5 and the width at 7. Both are stored high
    // byte first, so 0xEA60 reads as 60000. The search stops at the first match so that no later
    // bytes are altered.
    for (size_t i = 0; i + 8 < claim.size(); ++i) {
        if (claim[i] == 0xFF && claim[i + 1] == 0xC0) {
            claim[i + 5] = 0xEA, claim[i + 6] = 0x60; // height
            claim[i + 7] = 0xEA, claim[i + 8] = 0x60; // width
            patched = true;
            break;
        }
    }
    // Without this check, a file in which the marker was not found would keep its true size, and
    // the refusal below would no longer be about the claimed one.
    ASSERT_TRUE(patched);
    EXPECT_FALSE(image.decodeMemory(claim.data(), claim.size()));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(image.decodeMemory(claim.data(), 0));
}

namespace {

// The file cut right after its scan header, with its frame claiming w x h.
Bytes headerOnly(Bytes j, int w, int h)
{
    // The file is taken by value, so the caller's bytes stay whole and can be cut again for
    // another claim.
    for (size_t i = 0; i + 8 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xC0) {
            j[i + 5] = static_cast<uint8_t>(h >> 8), j[i + 6] = static_cast<uint8_t>(h);
            j[i + 7] = static_cast<uint8_t>(w >> 8), j[i + 8] = static_cast<uint8_t>(w);
            break;
        }
    for (size_t i = 0; i + 3 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xDA) {
            // The length stored after the marker counts its own two bytes but not the marker's, so
            // the header ends at i + 2 + length. With three components the length is 12 and the
            // file is cut at i + 14, before the first byte of compressed data.
            j.resize(i + 2 + (static_cast<size_t>(j[i + 2]) << 8 | j[i + 3]));
            break;
        }
    return j;
}

} // namespace

TEST(JpegDecode, DataEndingBeforeAQuarterOfTheFirstScanIsRefused)
{
    for (bool progressive : {false, true}) {
        fixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 256;
        recipe.progressive = progressive;
        // The pattern changes at every pixel, so the picture compresses poorly and leaves enough
        // scan data for a cut at one tenth to mean something.
        recipe.sample = [](int x, int y, int c) { return static_cast<unsigned>((x * 37 + y * 11 + c * 70) & 0xFF); };
        const Bytes file = fixtures::makeJpeg(recipe);
        // One claim is far larger than the picture and the other is its true size. Neither has any
        // scan data left, so size alone cannot be the reason for refusing both.
        for (Bytes claim : {headerOnly(file, 2048, 2048), headerOnly(file, 64, 256)}) {
            JpegImage image;
            EXPECT_FALSE(image.decodeMemory(claim.data(), claim.size())) << progressive;
            EXPECT_EQ(image.pixels, nullptr);
            std::FILE* f = std::tmpfile();
            std::fwrite(claim.data(), 1, claim.size(), f);
            // The same bytes go through the file path, which must refuse them as the memory path
            // does; the rewind puts the read position at the start.
            std::rewind(f);
            EXPECT_FALSE(image.decodeFile(f)) << "from a file, progressive " << progressive;
            std::fclose(f);
        }
        size_t scan = 0;
        // A progressive file has several scans, so the search stops at the first one.
        for (size_t i = 0; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == 0xDA) {
                scan = i;
                break;
            }
        ASSERT_GT(scan, 0u);
        // A progressive file cut after its first scan still holds the whole
        // picture at less detail; a baseline one holds a tenth of its rows.
        JpegImage early;
        // The flag is itself the expected result: true for the progressive file and false for the
        // baseline one.
        EXPECT_EQ(early.decodeMemory(file.data(), scan + (file.size() - scan) / 10), progressive);
    }
}

// Every budget whose scope is open pays for a picture, and the smallest one decides. With 32 units
// per picture, outer starts at 128 and inner at 33, so the first picture leaves 96 and 1. The
// second needs 32 and is refused.
TEST(PixelBudget, PicturesDrawOnEveryBudgetInForce)
{
    const Bytes png = fixtures::makeRgbaPng(3, 5, std::vector<uint32_t>(15, rgba(1, 2, 3, 255)));
    const uint64_t held = PixelBudget::held(3, 5);
    EXPECT_EQ(held, 4u * 8u) << "sides rounded up to powers of two";

    PixelBudget outer(4 * held);
    PixelBudget::Scope useOuter(outer);
    {
        // The budget is declared before its scope so that it is destroyed after it, and stays
        // valid for as long as it is in force.
        PixelBudget inner(held + 1);
        PixelBudget::Scope useInner(inner);
        PngImage a;
        EXPECT_TRUE(a.decodeMemory(png.data(), png.size()));
        EXPECT_EQ(inner.left(), 1u);
        EXPECT_EQ(outer.left(), 3 * held);
        PngImage b;
        EXPECT_FALSE(b.decodeMemory(png.data(), png.size())) << "the inner budget is spent";
        EXPECT_EQ(outer.left(), 3 * held) << "a refused picture takes nothing";
        // The single unit left in the inner budget is taken from the outer one too, which drops to
        // 95. The next request fails because inner is at 0, although outer still has plenty.
        EXPECT_TRUE(PixelBudget::take(1));
        EXPECT_FALSE(PixelBudget::take(1));
    }
    // A picture that fails after its size was taken gives it back.
    Bytes broken = png;
    // The closing PNG chunk takes 12 bytes, so cutting 20 reaches into the chunk before it. The
    // header stays intact, which lets the size be taken before the decoding fails.
    broken.resize(broken.size() - 20);
    PngImage c;
    EXPECT_FALSE(c.decodeMemory(broken.data(), broken.size()));
    // 95 units remain. The picture decoded in the block above is destroyed by now, yet its 32
    // units have not come back: a successful decode stays charged, and only a failed one is
    // refunded.
    EXPECT_EQ(outer.left(), 3 * held - 1);
    JpegImage d;
    const Bytes jpeg = solidJpeg(8, 8, 1, 2, 3);
    EXPECT_TRUE(d.decodeMemory(jpeg.data(), jpeg.size()));
    // JPEG pictures draw on the same budget. An 8 x 8 picture holds 64 units, which leaves 95 - 64
    // = 31.
    EXPECT_EQ(outer.left(), 3 * held - 1 - 64);
}

// ---------------------------------------------------------------- recognition

TEST(ImageRecognition, TagsAndSignaturesPickTheDecoder)
{
    // A four-byte tag in either byte order names the decoder: 1 for JPEG, 0 or 2 for PNG. A tag is
    // binding, so data of the other kind behind it is refused and not recognised by its own
    // signature. Only data without a tag is judged by its content.
    const Bytes png = translucentPng();
    const Bytes jpeg = solidJpeg(8, 8, 250, 0, 0);
    struct Case {
        const char* name;
        Bytes data;
        bool loads;
        int blendMode; // after a successful load: 1 for the translucent PNG, 0 for the JPEG
    };
    const Case cases[] = {
        {"tag JPEG", withPrefix({'I', 'M', 'G', 1}, jpeg), true, 0},
        {"tag PNG 0", withPrefix({'I', 'M', 'G', 0}, png), true, 1},
        {"tag PNG 2", withPrefix({'I', 'M', 'G', 2}, png), true, 1},
        {"little-endian tag JPEG", withPrefix({1, 'G', 'M', 'I'}, jpeg), true, 0},
        {"little-endian tag PNG", withPrefix({0, 'G', 'M', 'I'}, png), true, 1},
        {"little-endian tag PNG 2", withPrefix({2, 'G', 'M', 'I'}, png), true, 1},
        {"JPEG tag over PNG data", withPrefix({'I', 'M', 'G', 1}, png), false, 0},
        {"PNG tag over JPEG data", withPrefix({'I', 'M', 'G', 0}, jpeg), false, 0},
        {"bare JPEG", jpeg, true, 0},
        {"bare PNG", png, true, 1},
        {"other bytes", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, false, 0},
        {"three bytes", Bytes{0xFF, 0xD8, 0xFF}, false, 0},
        {"JPEG tag alone", Bytes{'I', 'M', 'G', 1}, false, 0},
        {"PNG tag alone", Bytes{'I', 'M', 'G', 0}, false, 0},
        {"empty", Bytes{}, false, 0},
    };
    for (const Case& c : cases) {
        QMSpriteSW sprite;
        // For the empty case data() may be a null pointer, so the loader has to go by the length
        // before it reads anything.
        const bool loaded = sprite.loadFromMemory(c.data.data(), static_cast<unsigned>(c.data.size()));
        EXPECT_EQ(loaded, c.loads) << c.name;
        if (loaded) {
            EXPECT_EQ(sprite.blendMode, c.blendMode) << c.name;
            // After a successful load the sprite owns its pixel block; the picture does not borrow
            // from the input bytes.
            EXPECT_EQ(sprite.ownsPixels, 1);
        } else {
            // A refused load must leave a new sprite as it was, with no pixels and no size.
            EXPECT_EQ(sprite.pixels, nullptr) << c.name;
            EXPECT_EQ(sprite.width, 0) << c.name;
        }
    }
}

TEST(ImageRecognition, FileStreamsReadTheTagInTheirByteOrder)
{
    const Bytes png = translucentPng();
    const Bytes jpeg = solidJpeg(8, 8, 250, 0, 0);
    struct Case {
        const char* name;
        Bytes data;
        bool littleEndian;
        bool loads;
    };
    const Case cases[] = {
        {"LE tag JPEG", withPrefix({1, 'G', 'M', 'I'}, jpeg), true, true},
        {"BE tag JPEG", withPrefix({'I', 'M', 'G', 1}, jpeg), false, true},
        {"LE tag PNG", withPrefix({0, 'G', 'M', 'I'}, png), true, true},
        {"LE bare JPEG", jpeg, true, true},
        // Read big-endian the signature's bytes do not match, so the PNG decoder gets it.
        {"BE bare JPEG", jpeg, false, false},
        {"LE bare PNG", png, true, true},
        {"BE bare PNG", png, false, true},
        {"short file", Bytes{0xFF, 0xD8}, true, false},
    };
    const auto dir = testsupport::freshDir("imagestream");
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = (dir / ("f" + std::to_string(n++))).string();
        {
            // The inner block closes the output file, which flushes it, before the same path is
            // opened for reading.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.data.data()), static_cast<std::streamsize>(c.data.size()));
        }
        QMFileBuffer stream(path.c_str(), false);
        ASSERT_TRUE(stream.isOpen());
        // The order has to be set before the load, since the tag is read through it: 0 is
        // little-endian and 1 big-endian.
        stream.byteOrderFlag = c.littleEndian ? 0 : 1;
        QMSpriteSW sprite;
        EXPECT_EQ(sprite.loadFromStream(stream), c.loads) << c.name;
    }
}

TEST(ImageRecognition, MemoryStreamsDecodeInPlaceFromTheirPosition)
{
    Bytes block = {9, 9, 9, 9, 9};
    const Bytes png = translucentPng();
    block.insert(block.end(), png.begin(), png.end());
    QMByteBuffer stream(block.data(), 0, static_cast<int32_t>(block.size()));
    // The five filler bytes are no known signature, so a loader that began at the start of the
    // buffer and not at the stream's position would fail.
    stream.seek(5);
    QMSpriteSW sprite;
    ASSERT_TRUE(sprite.loadFromStream(stream));
    EXPECT_EQ(sprite.width, 3);
    EXPECT_EQ(sprite.pixels[5], rgba(40, 50, 60, 255)); // (1, 1) of a 4-wide padded block
}

// ---------------------------------------------------------------- hostile input

TEST(ImageCorpus, TruncatedAndCorruptFilesNeverCrashAndLeaveTheSpriteAlone)
{
    const Bytes good = fixtures::makeRgbaPng(5, 4, std::vector<uint32_t>(20, rgba(1, 2, 3, 4)));
    const Bytes jpeg = solidJpeg(24, 16, 90, 80, 70);
    QMSpriteSW sprite;
    ASSERT_TRUE(sprite.loadFromMemory(good.data(), static_cast<unsigned>(good.size())));
    // The address of the pixels is kept because it shows more than equal contents would: a failed
    // load must not even replace the block.
    const uint32_t* before = sprite.pixels;

    auto attempt = [&](const Bytes& data, size_t length) {
        // Some damaged files may still decode, for instance a JPEG cut near its end, so success is
        // allowed. What matters is that it does not crash and that a failure changes nothing.
        if (sprite.loadFromMemory(data.data(), static_cast<unsigned>(length))) {
            // A success replaces the picture; put the reference picture back.
            ASSERT_TRUE(sprite.loadFromMemory(good.data(), static_cast<unsigned>(good.size())));
            // The reload may put the pixels at another address, so the reference has to follow or
            // the next failed attempt would be compared with a stale one.
            before = sprite.pixels;
            return;
        }
        // An ASSERT inside the lambda only leaves the lambda, so the loops below carry on with the
        // remaining inputs after a failure.
        ASSERT_EQ(sprite.pixels, before);
        ASSERT_EQ(sprite.width, 5);
        ASSERT_EQ(sprite.height, 4);
    };
    for (const Bytes* file : {&good, &jpeg}) {
        // The lengths run from 0 to one byte short of the whole file, so each proper prefix is
        // tried and the intact file is not.
        for (size_t len = 0; len < file->size(); ++len)
            attempt(*file, len);
        for (size_t i = 0; i < file->size(); ++i) {
            Bytes bad = *file;
            // XOR with a non-zero value changes the byte whatever it was, so each round damages
            // exactly one position. The copy is made afresh each time so that the damage does not
            // add up.
            bad[i] ^= 0xA5;
            attempt(bad, bad.size());
        }
    }
}

} // namespace
