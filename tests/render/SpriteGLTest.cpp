// Texture names of OpenGL sprites: handed out from a pool that grows past
// its first 256 names, and all given back together.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <set>
#include <vector>

#include "GLTestWindow.h"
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

} // namespace
