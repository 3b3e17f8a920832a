// Sprite textures on the Direct3D renderer: uploads by format, refusals,
// binding with its filter cache, lazy making on the renderer's thread, and
// the program-wide release and recreation.
#include "DXFixture.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "render/PictureMemory.h"

using namespace dxtest;

namespace {

constexpr uint32_t kRgb = 0x00FFFFFFu;

class DXUpload : public DXTest {
protected:
    QMSpriteDX* make(bool translucent)
    {
        return static_cast<QMSpriteDX*>(picture(
            4, 2,
            [&](int x, int y) {
                return x == 0 && y == 0 ? rgba(0x12, 0x34, 0x56, translucent ? 0x78 : 0xFF) : rgba(200, 100, 50);
            },
            translucent));
    }
};

TEST_F(DXUpload, ConvertsIntoTheFormatLevelZeroHasAndRefusesWhatItCannotHold)
{
    start();
    struct Case {
        SoftFormat format;
        bool translucent;
        bool ok;
        uint32_t mask; // bits of ARGB kept by the format
    };
    const Case cases[] = {
        {SoftFormat::A8R8G8B8, true, true, 0xFFFFFFFFu},
        {SoftFormat::A4R4G4B4, true, true, 0xF0F0F0F0u},
        {SoftFormat::A1R5G5B5, false, true, 0x80F8F8F8u},
        {SoftFormat::R8G8B8, false, true, 0x00FFFFFFu},
        {SoftFormat::R5G6B5, false, true, 0x00F8FCF8u},
        {SoftFormat::R8G8B8, true, false, 0},
        {SoftFormat::R5G6B5, true, false, 0},
        {SoftFormat::X8R8G8B8, false, false, 0},
        {SoftFormat::X1R5G5B5, false, false, 0},
        {SoftFormat::X4R4G4B4, false, false, 0},
    };
    for (const Case& c : cases) {
        QMSpriteDX* s = make(c.translucent);
        std::shared_ptr<SoftTexture> tex;
        ASSERT_TRUE(softSucceeded(dev().createTexture(4, 2, 1, 0, c.format, SoftPool::Managed, tex)))
            << static_cast<int>(c.format);
        s->texture = tex;
        EXPECT_EQ(s->upload(), c.ok) << static_cast<int>(c.format);
        EXPECT_EQ(s->texture != nullptr, c.ok) << static_cast<int>(c.format);
        if (c.ok) {
            std::shared_ptr<SoftSurface> level;
            ASSERT_TRUE(softSucceeded(tex->getSurfaceLevel(0, level)));
            const uint32_t want = 0x78123456u | (c.translucent ? 0 : 0xFF000000u);
            EXPECT_EQ(level->pixel(0, 0) & c.mask, want & c.mask) << static_cast<int>(c.format);
            EXPECT_EQ(level->pixel(1, 0) & c.mask & kRgb, 0xC86432u & c.mask) << static_cast<int>(c.format);
        }
        delete s;
    }
}

TEST_F(DXUpload, AFailedLockReportsFailureAndKeepsTheSpriteDirty)
{
    start();
    QMSpriteDX* s = make(false);
    softSeams().failTextureLocks = 1;
    EXPECT_FALSE(s->makeTexture(false));
    EXPECT_EQ(s->texture, nullptr);
    EXPECT_EQ(s->dirty, 1);
    // The next bind makes it properly.
    s->bind(0);
    ASSERT_NE(s->texture, nullptr);
    EXPECT_EQ(s->dirty, 0);
    EXPECT_EQ(g->boundSprite, s);
    delete s;
}

TEST_F(DXUpload, AFailedUnlockReleasesTheTexture)
{
    start();
    QMSpriteDX* s = make(false);
    softSeams().failTextureUnlocks = 1;
    EXPECT_FALSE(s->makeTexture(false));
    EXPECT_EQ(s->texture, nullptr);
    EXPECT_EQ(s->dirty, 1);
    delete s;
}

TEST_F(DXUpload, ABoundPictureWhoseRefreshFailsShowsItsNewPixelsOnceMadeAgain)
{
    start();
    QMSpriteDX* s = make(false);
    g->drawSpriteRect(s, UIrect{0, 0, 4, 2});
    ASSERT_EQ(g->boundSprite, s);
    // A drawn picture lives in its texture only: its pixels are asked back before they are written.
    EXPECT_EQ(s->pixels, nullptr);
    ASSERT_TRUE(s->ensurePixels());
    for (int i = 0; i < s->texWidth * s->texHeight; ++i)
        s->pixels[i] = rgba(0, 255, 0);
    s->dirty = 1;
    softSeams().failTextureLocks = 1;
    g->drawSpriteRect(s, UIrect{10, 0, 4, 2}); // the refresh fails and drops the texture
    EXPECT_EQ(s->texture, nullptr);
    EXPECT_NE(px(11, 1) & kRgb, 0xC86432u); // not the old picture
    g->drawSpriteRect(s, UIrect{20, 0, 4, 2});
    ASSERT_NE(s->texture, nullptr);
    EXPECT_EQ(dev().texture(0), s->texture);
    EXPECT_EQ(px(21, 1) & kRgb, 0x00FF00u);
    delete s;
}

TEST_F(DXUpload, ARefusedCreationLeavesTheSpriteUntexturedAndTriesAgainAtTheNextBind)
{
    start();
    QMSpriteDX* s = make(false);
    softSeams().failTextureCreates = 1;
    s->bind(0);
    EXPECT_EQ(s->texture, nullptr);
    EXPECT_EQ(g->boundSprite, nullptr);
    EXPECT_EQ(dev().texture(0), nullptr);
    s->bind(0);
    EXPECT_NE(s->texture, nullptr);
    EXPECT_EQ(g->boundSprite, s);
    delete s;
}

TEST_F(DXUpload, ARefusedBindIsMadeAgainAndSetAgain)
{
    start();
    QMSpriteDX* a = make(false);
    QMSprite* b = picture(4, 2, [](int, int) { return rgba(0, 255, 0); });
    g->drawSpriteRect(b, UIrect{0, 0, 4, 2});
    softSeams().failSetTexture = 1;
    g->drawSpriteRect(a, UIrect{10, 0, 4, 2});
    EXPECT_EQ(g->boundSprite, a);
    EXPECT_EQ(dev().texture(0), a->texture);
    // The picture drawn is a's own, not the texture that was set before.
    EXPECT_EQ(px(11, 1) & kRgb, 0xC86432u);
    g->drawSpriteRect(a, UIrect{20, 0, 4, 2});
    EXPECT_EQ(px(21, 1) & kRgb, 0xC86432u);
    delete a;
    delete b;
}

TEST_F(DXUpload, AlwaysRefusedBindsRecordNoBoundSprite)
{
    start();
    QMSpriteDX* a = make(false);
    softSeams().failSetTexture = 2;
    a->bind(0);
    EXPECT_EQ(g->boundSprite, nullptr);
    a->bind(0); // the next bind sets it
    EXPECT_EQ(g->boundSprite, a);
    EXPECT_EQ(dev().texture(0), a->texture);
    delete a;
}

TEST_F(DXUpload, TheFilterCacheSkipsRepeats)
{
    start();
    QMSpriteDX* linearA = make(false);
    QMSpriteDX* linearB = make(false);
    QMSpriteDX* point = make(false);
    point->bilinear = 0;
    // The device's filter is changed behind the renderer's back before each
    // bind, so what the bind sends (or not) shows.
    auto minFilter = [&] { return dev().textureStageState(0, SoftStageState::MinFilter); };
    auto tamper = [&](uint32_t f) { dev().setTextureStageState(0, SoftStageState::MinFilter, f); };
    tamper(kSoftFilterPoint);
    linearA->bind(0); // reset recorded linear: nothing to send
    linearB->bind(0);
    EXPECT_EQ(minFilter(), static_cast<uint32_t>(kSoftFilterPoint));
    tamper(kSoftFilterLinear);
    point->bind(0);
    EXPECT_EQ(minFilter(), static_cast<uint32_t>(kSoftFilterPoint));
    EXPECT_EQ(dev().textureStageState(0, SoftStageState::MagFilter), static_cast<uint32_t>(kSoftFilterPoint));
    tamper(kSoftFilterLinear);
    point->bind(0); // a repeat
    EXPECT_EQ(minFilter(), static_cast<uint32_t>(kSoftFilterLinear));
    tamper(kSoftFilterPoint);
    linearA->bind(0);
    EXPECT_EQ(minFilter(), static_cast<uint32_t>(kSoftFilterLinear));
    delete linearA;
    delete linearB;
    delete point;
}

TEST_F(DXUpload, BindSetsTheBlendModeUnlessAskedNotTo)
{
    start();
    QMSpriteDX* s = make(true);
    ASSERT_EQ(s->blendMode, 1);
    g->setBlendMode(0);
    s->bind(1);
    EXPECT_EQ(QMGraphics::rememberedBlendMode, 0);
    s->bind(0);
    EXPECT_EQ(QMGraphics::rememberedBlendMode, 1);
    delete s;
}

TEST_F(DXUpload, RenderTargetsAreNeverUploaded)
{
    start();
    QMSprite* target = newSpriteFromPixels(8, 8, nullptr);
    auto* dx = static_cast<QMSpriteDX*>(target);
    ASSERT_NE(dx->texture, nullptr);
    EXPECT_EQ(dx->renderTarget, 1);
    EXPECT_EQ(dx->dirty, 0);
    target->pixels[0] = 0xFFFFFFFFu;
    dx->dirty = 1;
    target->bind(0);
    EXPECT_EQ(dx->dirty, 0);
    std::shared_ptr<SoftSurface> level;
    ASSERT_TRUE(softSucceeded(dx->texture->getSurfaceLevel(0, level)));
    EXPECT_EQ(level->pixel(0, 0) & kRgb, 0u);
    delete target;
}

TEST_F(DXUpload, SixteenBitColourChoosesTheSixteenBitFormat)
{
    WinShell::state().colourDepth = 16;
    start();
    QMSpriteDX* s = make(true);
    s->bind(0);
    ASSERT_NE(s->texture, nullptr);
    SoftSurfaceDesc desc;
    ASSERT_TRUE(softSucceeded(s->texture->getLevelDesc(0, desc)));
    EXPECT_EQ(desc.format, SoftFormat::A4R4G4B4);
    delete s;
}

TEST_F(DXUpload, NoThreadButTheRenderersTouchesTheDevice)
{
    start();
    QMSpriteDX* s = nullptr;
    std::thread loader([&] {
        s = make(false);
        s->bind(0);
        s->makeTexture(false);
        recreateAllSpriteTextures(false);
        releaseAllSpriteTextures(true, true);
    });
    loader.join();
    EXPECT_EQ(s->texture, nullptr);
    EXPECT_EQ(s->dirty, 1);
    EXPECT_EQ(g->boundSprite, nullptr);
    // Made lazily on the first bind on the renderer's thread.
    g->drawSpriteRect(s, UIrect{0, 0, 4, 2});
    EXPECT_NE(s->texture, nullptr);
    EXPECT_EQ(px(1, 1) & kRgb, 0xC86432u);
    delete s;
}

TEST_F(DXUpload, RecreationStopsAtASpriteNoFormatCanHold)
{
    start();
    QMSpriteDX* older = make(false);
    QMSprite* empty = newSprite();
    QMSpriteDX* newer = make(false);
    EXPECT_FALSE(recreateAllSpriteTextures(false));
    EXPECT_NE(newer->texture, nullptr);
    EXPECT_EQ(older->texture, nullptr);
    delete empty;
    EXPECT_TRUE(recreateAllSpriteTextures(false));
    EXPECT_NE(older->texture, nullptr);
    delete older;
    delete newer;
}

TEST_F(DXUpload, ReleaseDropsRenderTargetsOrEverything)
{
    start();
    QMSpriteDX* pictureSprite = make(false);
    pictureSprite->bind(0);
    auto* target = static_cast<QMSpriteDX*>(newSpriteFromPixels(8, 8, nullptr));
    struct Case {
        bool renderTargets, all;
        bool pictureKept, targetKept;
    };
    const Case cases[] = {{false, false, true, true}, {true, false, true, false}, {true, true, false, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(recreateAllSpriteTextures(false));
        pictureSprite->bind(0);
        releaseAllSpriteTextures(c.renderTargets, c.all);
        EXPECT_EQ(g->boundSprite, nullptr);
        EXPECT_EQ(dev().texture(0), nullptr);
        EXPECT_EQ(pictureSprite->texture != nullptr, c.pictureKept);
        EXPECT_EQ(target->texture != nullptr, c.targetKept);
    }
    delete pictureSprite;
    delete target;
}

TEST_F(DXUpload, ADeletedBoundSpriteIsNoLongerTakenForBound)
{
    start();
    QMSpriteDX* a = make(false);
    g->drawSpriteRect(a, UIrect{0, 0, 4, 2});
    ASSERT_EQ(g->boundSprite, a);
    delete a;
    EXPECT_EQ(g->boundSprite, nullptr);
    EXPECT_EQ(dev().texture(0), nullptr);
    // A new sprite (possibly at the same address) draws its own picture.
    QMSprite* b = picture(4, 2, [](int, int) { return rgba(0, 255, 0); });
    g->drawSpriteRect(b, UIrect{10, 0, 4, 2});
    EXPECT_EQ(px(11, 1) & kRgb, 0x00FF00u);
    delete b;
}

TEST_F(DXUpload, ClonesAreDirtyCopiesWithoutTextures)
{
    start();
    QMSpriteDX* a = make(false);
    a->bind(0);
    auto* b = static_cast<QMSpriteDX*>(a->clone());
    auto* c = static_cast<QMSpriteDX*>(a->cloneRecoloured(ColourMatrix{{0, 0, 0, 0, 1, 0, 0, 0, 0}}));
    EXPECT_EQ(b->texture, nullptr);
    EXPECT_EQ(b->dirty, 1);
    EXPECT_EQ(c->dirty, 1);
    g->drawSpriteRect(c, UIrect{0, 0, 4, 2});
    EXPECT_EQ(px(1, 1) & kRgb, 0x006400u); // only green kept
    delete a;
    delete b;
    delete c;
}

// A picture in a 32-bit texture is kept there only: its pixels go back to
// memory when asked for, when its texture goes and before a copy, the same
// bytes as before, and it draws the same picture all the while.
TEST_F(DXUpload, ADrawnPictureLivesInItsTextureAndComesBackTheSame)
{
    start();
    QMSprite* s = picture(
        13, 7, [](int x, int y) { return rgba(x * 19, y * 36, (x * y) & 0xFF, 40 + x * 15); }, true);
    auto* dx = static_cast<QMSpriteDX*>(s);
    const std::vector<uint32_t> original(s->pixels, s->pixels + s->texWidth * s->texHeight);
    auto drawn = [&] {
        frame();
        g->drawSpriteCoords(s, 3, 2, 3 + 40, 2 + 30, 0, 0, 13, 7); // scaled: every texel and its neighbours
        return backBuffer()->readPixels();
    };
    auto same = [&] { return s->pixels && std::equal(original.begin(), original.end(), s->pixels); };
    const std::vector<uint32_t> first = drawn();
    ASSERT_NE(dx->texture, nullptr);
    EXPECT_EQ(s->pixels, nullptr);
    EXPECT_TRUE(dx->pixelsInTexture);
    EXPECT_EQ(measurePictureMemory().copyBytes, 0u);
    EXPECT_EQ(drawn(), first);

    // Asked for: the same bytes, kept until the next upload (after a write) gives them back again.
    ASSERT_TRUE(s->ensurePixels());
    EXPECT_TRUE(same());
    EXPECT_EQ(drawn(), first);
    EXPECT_TRUE(same());
    s->dirty = 1;
    EXPECT_EQ(drawn(), first);
    EXPECT_EQ(s->pixels, nullptr);

    // A copy of it is the same picture.
    QMSprite* copy = s->clone();
    ASSERT_NE(copy->pixels, nullptr);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), copy->pixels));
    delete copy;

    // Every texture released (the renderer going): the pixels are back in
    // memory, and a texture made from them draws the same.
    releaseAllSpriteTextures(true, true);
    EXPECT_EQ(dx->texture, nullptr);
    EXPECT_TRUE(same());
    EXPECT_EQ(drawn(), first);
    delete s;
}

TEST_F(DXUpload, PicturesInTexturesThatCannotHoldThemExactlyKeepTheirPixels)
{
    WinShell::state().colourDepth = 16;
    start();
    QMSprite* sixteen = make(true);
    sixteen->bind(0);
    EXPECT_NE(sixteen->pixels, nullptr);
    delete sixteen;
    // Borrowed pixels are their owner's.
    std::vector<uint32_t> block(16 * 16, rgba(1, 2, 3));
    QMSprite* borrowed = newSpriteFromPixels(16, 16, block.data());
    borrowed->bind(0);
    EXPECT_EQ(borrowed->pixels, block.data());
    delete borrowed;
}

} // namespace
