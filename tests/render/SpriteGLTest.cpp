// Texture names of OpenGL sprites: handed out from a pool that grows past
// its first 256 names, and all given back together; packed pictures go up
// to their textures as decoded.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <set>
#include <vector>

#include "GLTestWindow.h"
#include "ImageFixtures.h"
#include "render/QMSprite.h"

namespace {

TEST(SpriteGL, MoreThan256SpritesGetDistinctNamesAndAllGoBackTogether)
{
    GLTestWindow w(64, 64);
    REQUIRE_GL(w);
    ASSERT_TRUE(w.begin());
    std::vector<QMSprite*> sprites;
    std::set<int> names;
    for (int i = 0; i < 600; ++i) {
        QMSprite* s = newSpriteFromPixels(4, 4, nullptr);
        ASSERT_NE(s, nullptr);
        s->bind(1);
        const int name = static_cast<QMSpriteGL*>(s)->textureName;
        ASSERT_GE(name, 0) << i;
        EXPECT_TRUE(glIsTexture(static_cast<GLuint>(name))) << i;
        names.insert(name);
        sprites.push_back(s);
    }
    EXPECT_EQ(names.size(), 600u);
    EXPECT_EQ(static_cast<QMSpriteGL*>(sprites[0])->dirty, 0);

    deleteAllGLTextures();
    for (QMSprite* s : sprites)
        ASSERT_EQ(static_cast<QMSpriteGL*>(s)->textureName, -1);
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(*names.begin())));
    // The next bind takes the first name of a fresh pool and uploads again.
    sprites[5]->bind(1);
    EXPECT_GE(static_cast<QMSpriteGL*>(sprites[5])->textureName, 0);
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(static_cast<QMSpriteGL*>(sprites[5])->textureName)));
    for (QMSprite* s : sprites)
        delete s;
    deleteAllGLTextures();
    w.gl().endFrame();
}

// A loaded picture is held packed: each upload unpacks it into its texture
// whole (padding zero), with the textures gone as well. Read, it keeps its
// pixels until its next upload packs it again; read a second time, it keeps
// them for good.
TEST(SpriteGL, PackedPicturesGoUpAsDecoded)
{
    GLTestWindow w(64, 64);
    REQUIRE_GL(w);
    ASSERT_TRUE(w.begin());
    std::vector<uint32_t> picture(13 * 7);
    for (int i = 0; i < 13 * 7; ++i)
        picture[static_cast<size_t>(i)] = fixtures::rgba(i * 19 % 256, i * 36 % 256, (i * i) & 0xFF, 40 + i);
    std::vector<uint32_t> block(16 * 8, 0u);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            block[static_cast<size_t>(y * 16 + x)] = picture[static_cast<size_t>(y * 13 + x)];
    const auto file = fixtures::makeRgbaPng(13, 7, picture);
    QMSprite* s = newSprite();
    ASSERT_TRUE(s->loadFromMemory(file.data(), static_cast<unsigned>(file.size())));
    ASSERT_EQ(s->pixels, nullptr);
    auto texels = [s] {
        s->bind(1);
        std::vector<uint32_t> out(16 * 8, 0xDEADBEEFu);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    EXPECT_EQ(texels(), block);
    EXPECT_EQ(s->pixels, nullptr);
    deleteAllGLTextures();
    EXPECT_EQ(texels(), block);

    ASSERT_TRUE(s->ensurePixels());
    s->pixels[0] = fixtures::rgba(1, 2, 3, 4);
    block[0] = s->pixels[0];
    s->dirty = 1;
    EXPECT_EQ(texels(), block);
    EXPECT_EQ(s->pixels, nullptr);
    ASSERT_TRUE(s->ensurePixels());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), s->pixels));
    s->dirty = 1;
    EXPECT_EQ(texels(), block);
    EXPECT_NE(s->pixels, nullptr);
    delete s;
    deleteAllGLTextures();
    w.gl().endFrame();
}

} // namespace
