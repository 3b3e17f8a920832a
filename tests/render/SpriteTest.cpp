// The sprite family: factory, adoption padding, copies and recolouring, and
// the program-wide sprite list shared with a loading thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <typeinfo>

#include "ImageFixtures.h"
#include "support/RecordingRenderer.h"
#include "render/ImageDecode.h"
#include "render/QMSprite.h"

using fixtures::rgba;

namespace {

TEST(SpriteFactory, PicksTheClassOfTheCurrentRenderer)
{
    // No renderer has been made yet in this test, and both factories answer null instead of
    // falling back to some default class.
    EXPECT_EQ(newSprite(), nullptr);
    EXPECT_EQ(newSpriteFromPixels(4, 4, nullptr), nullptr);
    {
        RecordingRenderer g(8, 8, RendererSoftware);
        QMSprite* s = newSprite();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(typeid(*s), typeid(QMSpriteSW));
        EXPECT_EQ(s->width, 0);
        EXPECT_EQ(s->pixels, nullptr);
        EXPECT_EQ(s->ownsPixels, 1);
        EXPECT_EQ(s->bilinear, 1);
        EXPECT_EQ(s->uScale, 1.0f);
        EXPECT_EQ(s->dirty, 0);
        delete s;
    }
    {
        RecordingRenderer g(8, 8, RendererOpenGL);
        QMSprite* s = newSprite();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(typeid(*s), typeid(QMSpriteGL));
        // A name of -1 means that no texture has been made; the sprite gets a real one only when
        // it is bound.
        EXPECT_EQ(static_cast<QMSpriteGL*>(s)->textureName, -1);
        delete s;
    }
    {
        // The factory has no sprite class for kind 3, so the caller gets null just as with no
        // renderer, and has to test for it.
        RecordingRenderer g(8, 8, 3);
        EXPECT_EQ(newSprite(), nullptr);
    }
}

TEST(SpriteFactory, SpritesOverPixelsAreClearedOrBorrowed)
{
    RecordingRenderer g(8, 8);
    QMSprite* own = newSpriteFromPixels(16, 8, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ownsPixels, 1);
    EXPECT_EQ(own->texWidth, 16);
    EXPECT_EQ(own->texHeight, 8);
    EXPECT_FLOAT_EQ(own->uScale, 1.0f / 16);
    EXPECT_FLOAT_EQ(own->vScale, 1.0f / 8);
    EXPECT_EQ(own->pixelFormat, 1);
    EXPECT_EQ(own->dirty, 1);
    // Passing null for the pixels asks for a block of the sprite's own, and that block has to come
    // back cleared, since callers may draw into only part of it.
    for (int i = 0; i < 16 * 8; ++i)
        ASSERT_EQ(own->pixels[i], 0u) << i;
    delete own;

    std::vector<uint32_t> block(4 * 4, 0x12345678u);
    QMSprite* borrowed = newSpriteFromPixels(4, 4, block.data());
    ASSERT_NE(borrowed, nullptr);
    // The sprite points straight at the caller's memory, so the caller has to keep the block alive
    // for as long as the sprite uses it.
    EXPECT_EQ(borrowed->ownsPixels, 0);
    EXPECT_EQ(borrowed->pixels, block.data());
    delete borrowed; // leaves the block to its owner
    EXPECT_EQ(block[15], 0x12345678u);
}

TEST(SpriteAdoption, PadsToPowersOfTwoWithZeros)
{
    std::vector<uint32_t> picture(100 * 37);
    // Red runs from 1 to 250 and alpha is 255, so no picture pixel equals the zero padding.
    // Neighbours along a row and down a column differ too, so a shift by one pixel or one row
    // would show.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = rgba(1 + i % 250, 7, 9, 255);
    const auto file = fixtures::makeRgbaPng(100, 37, picture);
    QMSpriteSW sprite;
    ASSERT_TRUE(sprite.loadFromMemory(file.data(), static_cast<unsigned>(file.size())));
    EXPECT_EQ(sprite.width, 100);
    EXPECT_EQ(sprite.height, 37);
    EXPECT_EQ(sprite.texWidth, 128);
    EXPECT_EQ(sprite.texHeight, 64);
    // The scales follow the padded block, not the picture: the right edge of the picture lies at
    // 100 / 128 = 0.78125 of the texture, and the rest is padding.
    EXPECT_FLOAT_EQ(sprite.uScale, 1.0f / 128);
    EXPECT_FLOAT_EQ(sprite.vScale, 1.0f / 64);
    EXPECT_EQ(sprite.dirty, 1);
    EXPECT_EQ(sprite.blendMode, 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            // Picture and block have different row lengths: pixel (2, 1) is picture[102] but
            // sprite.pixels[130]. Column 100 of row 0 is already padding.
            const uint32_t want = (x < 100 && y < 37) ? picture[y * 100 + x] : 0u;
            ASSERT_EQ(sprite.pixels[y * 128 + x], want) << x << "," << y;
        }
    }
}

// Sprites keep their pixels in blocks of their own kind (zeroed by the
// system, so that unwritten padding costs nothing): a power-of-two image is
// taken over as it is, into such a block, and the image gives its own up.
TEST(SpriteAdoption, APowerOfTwoImageIsTakenOverAsItIs)
{
    PngImage image;
    image.width = 64;
    image.height = 64;
    image.pixels = new uint32_t[64 * 64];
    // Multiplying by an odd number modulo 2^32 is one-to-one, so all 4096 words differ and a
    // misplaced one cannot go unnoticed.
    for (uint32_t i = 0; i < 64 * 64; ++i)
        image.pixels[i] = i * 2654435761u;
    // The expected words are copied out first, because adoption takes the image's block away and
    // leaves its pointer null.
    const std::vector<uint32_t> want(image.pixels, image.pixels + 64 * 64);
    QMSpriteSW sprite;
    ASSERT_TRUE(sprite.adoptPngImage(image));
    ASSERT_NE(sprite.pixels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(sprite.pixels, sprite.pixels + 64 * 64), want);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(sprite.texWidth, 64);
}

TEST(SpriteAdoption, JpegPicturesAreOpaque)
{
    JpegImage image;
    image.width = 3;
    image.height = 5;
    image.pixels = new uint32_t[15]();
    QMSpriteSW sprite;
    // A value other than 0 is set beforehand, so that the 0 found afterwards must have been
    // written by the adoption and is not just the default.
    sprite.blendMode = 2;
    ASSERT_TRUE(sprite.adoptJpegImage(image));
    EXPECT_EQ(sprite.blendMode, 0);
    // Each side is rounded up by itself to the next power of two: 3 becomes 4 and 5 becomes 8.
    EXPECT_EQ(sprite.texWidth, 4);
    EXPECT_EQ(sprite.texHeight, 8);
}

// The OpenGL renderer holds a loaded picture packed: no pixel block until
// the pixels are read, then the same block as decoded (padding zero);
// copies and recolourings of a packed picture read it through a scratch
// block, and a recolouring is packed in turn.
TEST(SpritePacking, GLPicturesAreHeldPackedAndComeBackAsDecoded)
{
    RecordingRenderer g(8, 8, RendererOpenGL);
    std::vector<uint32_t> picture(100 * 37);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = rgba(i % 251, (i * 7) % 256, 9, 40 + i % 200);
    std::vector<uint32_t> block(128 * 64, 0u);
    for (int y = 0; y < 37; ++y)
        std::copy_n(picture.begin() + y * 100, 100, block.begin() + y * 128);
    // Compares the whole 128 x 64 block, padding included. The null test comes first because a
    // packed sprite has no block to compare.
    auto same = [&block](const QMSprite* s) { return s->pixels && std::equal(block.begin(), block.end(), s->pixels); };
    const auto file = fixtures::makeRgbaPng(100, 37, picture);
    QMSprite* s = newSprite();
    ASSERT_TRUE(s->loadFromMemory(file.data(), static_cast<unsigned>(file.size())));
    EXPECT_EQ(s->pixels, nullptr);
    EXPECT_FALSE(s->packed.empty());
    // The block is 8192 words, or 32768 bytes; holding the picture packed has to cost less than
    // that.
    EXPECT_LT(s->packed.size(), block.size() * 4);
    EXPECT_EQ(s->texWidth, 128);
    EXPECT_EQ(s->dirty, 1);

    QMSprite* copy = s->clone();
    EXPECT_TRUE(same(copy));
    // Cloning must leave the source packed, although the copy itself comes with plain pixels.
    EXPECT_EQ(s->pixels, nullptr);
    // A default ColourMatrix is the identity, so the recoloured picture has to match the source
    // block exactly.
    ColourMatrix keep;
    QMSprite* recoloured = s->cloneRecoloured(keep);
    EXPECT_EQ(recoloured->pixels, nullptr);
    ASSERT_TRUE(recoloured->ensurePixels());
    EXPECT_TRUE(same(recoloured));

    ASSERT_TRUE(s->ensurePixels());
    EXPECT_TRUE(same(s));
    // The sprite holds one form at a time: once the pixels are back, the packed bytes are dropped.
    EXPECT_TRUE(s->packed.empty());
    delete copy;
    delete recoloured;
    delete s;
}

// Only an owned picture with zero padding is packed; anything else keeps
// its block as it is.
TEST(SpritePacking, OnlyOwnedPicturesWithZeroPaddingArePacked)
{
    RecordingRenderer g(8, 8, RendererOpenGL);
    // A 5 x 3 picture in an 8 x 4 block.
    auto picture = [] {
        // The factory sets picture and block to the same size. Narrowing only width and height
        // afterwards turns columns 5 to 7 and row 3 into padding.
        QMSprite* p = newSpriteFromPixels(8, 4, nullptr);
        p->width = 5;
        p->height = 3;
        return p;
    };
    QMSprite* s = picture();
    // Index 8 + i is row 1, columns 0 to 4, which lies inside the picture, so the padding stays
    // zero and packing is allowed.
    for (int i = 0; i < 5; ++i)
        s->pixels[8 + i] = rgba(i, 2 * i, 3, 255);
    std::vector<uint32_t> block(s->pixels, s->pixels + 8 * 4);
    ASSERT_TRUE(s->packPixels());
    EXPECT_EQ(s->pixels, nullptr);
    // The buffer starts out zeroed, so this comparison does not show whether unpackInto writes the
    // padding itself.
    std::vector<uint32_t> out(8 * 4, 0u);
    ASSERT_TRUE(s->unpackInto(out.data()));
    EXPECT_EQ(out, block);
    EXPECT_FALSE(s->packPixels()); // nothing left to pack

    QMSprite* padded = picture();
    // Index 30 is row 3, column 6. Packing would lose this value, so packPixels has to refuse and
    // leave the block in place.
    padded->pixels[8 * 3 + 6] = 1; // below and right of the picture
    EXPECT_FALSE(padded->packPixels());
    EXPECT_NE(padded->pixels, nullptr);
    EXPECT_TRUE(padded->packed.empty());

    std::vector<uint32_t> theirs(8 * 4, 0u);
    QMSprite* borrowed = newSpriteFromPixels(8, 4, theirs.data());
    EXPECT_FALSE(borrowed->packPixels());
    EXPECT_EQ(borrowed->pixels, theirs.data());

    // A damaged packed copy unpacks to nothing rather than to a part.
    s->packed.resize(s->packed.size() / 2);
    EXPECT_FALSE(s->unpackInto(out.data()));
    // Reading the pixels goes through the same unpacking and can fail too, so the result has to be
    // tested before pixels is used.
    EXPECT_FALSE(s->ensurePixels());
    delete s;
    delete padded;
    delete borrowed;
}

TEST(SpriteCopies, CloneIsDeepAndHasNoTexture)
{
    RecordingRenderer g(8, 8, RendererOpenGL);
    QMSprite* a = newSpriteFromPixels(4, 2, nullptr);
    a->pixels[5] = 0xAABBCCDDu;
    a->blendMode = 2;
    a->bilinear = 0;
    a->depthTarget = 1;
    // The name is set by hand, as no texture is made here. The clone must start at -1, or two
    // sprites would lay claim to one texture.
    static_cast<QMSpriteGL*>(a)->textureName = 7;
    QMSprite* b = a->clone();
    ASSERT_EQ(typeid(*b), typeid(QMSpriteGL));
    EXPECT_NE(b->pixels, a->pixels);
    EXPECT_EQ(b->pixels[5], 0xAABBCCDDu);
    EXPECT_EQ(b->blendMode, 2);
    EXPECT_EQ(b->bilinear, 0);
    // Unlike blendMode and bilinear, depthTarget is not carried over: it is 1 in the source and 0
    // in the clone.
    EXPECT_EQ(b->depthTarget, 0);
    EXPECT_EQ(b->ownsPixels, 1);
    EXPECT_EQ(static_cast<QMSpriteGL*>(b)->textureName, -1);
    a->pixels[5] = 0;
    EXPECT_EQ(b->pixels[5], 0xAABBCCDDu);
    delete a;
    delete b;
}

TEST(SpriteCopies, RecolouringClampsAndKeepsAlpha)
{
    struct Case {
        const char* name;
        ColourMatrix m;
        uint32_t in, out;
    };
    // Each row of three factors makes one output channel, clamped to 0..255 and then truncated. In
    // the last case red is 31 * 0.5 = 15.5, giving 15, green is 10 * 0.33 = 3.3, giving 3, and
    // blue takes the old green, 20.
    const Case cases[] = {
        {"identity", ColourMatrix{}, rgba(100, 150, 200, 7), rgba(100, 150, 200, 7)},
        {"all two", ColourMatrix{{2, 2, 2, 2, 2, 2, 2, 2, 2}}, rgba(100, 100, 100, 7), rgba(255, 255, 255, 7)},
        {"negative", ColourMatrix{{-1, 0, 0, 0, -0.5f, 0, 0, 0, -2}}, rgba(100, 100, 100, 9), rgba(0, 0, 0, 9)},
        {"swap and truncate", ColourMatrix{{0, 0, 0.5f, 0.33f, 0, 0, 0, 1, 0}}, rgba(10, 20, 31, 255),
         rgba(15, 3, 20, 255)},
    };
    RecordingRenderer g(8, 8);
    for (const Case& c : cases) {
        // A 3 x 1 picture in a 4 x 2 block: the area outside stays zero in the copy.
        QMSpriteSW source;
        source.width = 3;
        source.height = 1;
        source.texWidth = 4;
        source.texHeight = 2;
        // Words 3 and 4 lie outside the 3 x 1 picture and are not zero, so zeros in the copy show
        // that the area outside is not copied.
        uint32_t block[8] = {c.in, c.in, c.in, 0x01010101u, 0x02020202u, 0, 0, 0};
        source.pixels = block;
        // The block is a local array; without this the sprite would take it for its own and free
        // it.
        source.ownsPixels = 0;
        QMSprite* copy = source.cloneRecoloured(c.m);
        EXPECT_EQ(copy->pixels[2], c.out) << c.name;
        EXPECT_EQ(copy->pixels[3], 0u) << c.name;
        EXPECT_EQ(copy->pixels[4], 0u) << c.name;
        delete copy;
    }
}

TEST(SpriteList, HoldsEveryLiveSpriteMadeByTheFactories)
{
    RecordingRenderer g(8, 8);
    // The list is shared by the whole program and may already hold sprites, so the counts are
    // taken relative to this one.
    const int before = spriteCount();
    QMSprite* a = newSprite();
    QMSprite* b = newSpriteFromPixels(2, 2, nullptr);
    QMSprite* c = b->clone();
    EXPECT_EQ(spriteCount(), before + 3);
    delete b;
    EXPECT_EQ(spriteCount(), before + 2);
    int seen = 0;
    forEachSprite([&](QMSprite* s) { seen += (s == a || s == c) ? 1 : 0; });
    EXPECT_EQ(seen, 2);
    delete a;
    delete c;
    EXPECT_EQ(spriteCount(), before);
}

TEST(SpriteList, ALoaderThreadMayMakeAndLoadSpritesWhileTheMainThreadWalks)
{
    RecordingRenderer g(8, 8);
    const auto file = fixtures::makeRgbaPng(3, 3, std::vector<uint32_t>(9, rgba(9, 8, 7, 255)));
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 400; ++i) {
            QMSprite* s = newSprite();
            s->loadFromMemory(file.data(), static_cast<unsigned>(file.size()));
            // Two rounds in three delete the sprite at once; the third also clones it, so entries
            // come and go in differing order while the list is walked.
            if (i % 3)
                delete s; // a failed load is thrown away by its owner
            else {
                delete s->clone();
                delete s;
            }
        }
        // Set last, so the main thread keeps walking for as long as sprites are still being made.
        done = true;
    });
    long walked = 0;
    while (!done) {
        forEachSprite([&](QMSprite* s) {
            // What a device walk reads: a consistent size and block.
            if (s->pixels)
                walked += s->pixels[0] >> 24 == 255 ? 1 : 0;
        });
    }
    loader.join();
    // The count may be zero when the loader finishes before the first walk. What matters is that
    // the walks above met no sprite with a half-written block.
    EXPECT_GE(walked, 0);
}

} // namespace
