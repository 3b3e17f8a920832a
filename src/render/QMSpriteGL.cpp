/*
 * Uploads sprite pictures to OpenGL textures and keeps the memory copy packed between uploads.
 * bind calls upload when a sprite has no texture name or is dirty; upload takes a name from a
 * shared pool, unpacks the picture into a scratch block if needed and frees that block afterwards.
 * ensurePixels unpacks for longer, and packAfterUpload marks a block to be packed again. Deleting
 * the textures empties the pool and resets each GL sprite's name, so later binds start afresh.
 */
#include <GL/gl.h>

#include <mutex>
#include <new>
#include <vector>

#include "render/QMGraphics.h"
#include "render/QMGraphicsGL.h"
#include "render/QMSprite.h"
#include "render/SpriteList.h"

namespace {

// Texture names are generated in blocks of 256 and handed out in order. The
// pool grows by another block when it runs out, and every name generated is
// given back together by deleteAllGLTextures. Main thread only.
struct GLTexturePool {
    std::vector<GLuint> names;
    size_t nextIndex = 0;
    bool made = false;
};
GLTexturePool g_pool;
std::uint64_t g_textureGeneration = 0;

// The renderer may be keeping calls that must reach GL before this one.
void sendKeptCalls()
{
    if (auto* g = dynamic_cast<QMGraphicsGL*>(QMGraphics::current()))
        g->sendKeptCalls();
}
constexpr GLsizei kPoolBlock = 256;

GLuint takeName()
{
    // The first call fills indices 0 to 255; the 257th name finds nextIndex at 256 and appends
    // indices 256 to 511. Names already handed out stay valid.
    if (!g_pool.made || g_pool.nextIndex >= g_pool.names.size()) {
        const size_t first = g_pool.names.size();
        g_pool.names.resize(first + kPoolBlock, 0);
        glGenTextures(kPoolBlock, g_pool.names.data() + first);
        (void)glGetError();
        g_pool.made = true;
    }
    return g_pool.names[g_pool.nextIndex++];
}

} // namespace

QMSpriteGL::~QMSpriteGL()
{
    // Names go back to the pool only all at once.
    unlinkSprite(this);
}

QMSprite* QMSpriteGL::clone()
{
    auto* copy = new QMSpriteGL(*this);
    copy->copyPixelsFrom(*this);
    // The copy takes its own name at its first bind; sharing one would let either sprite's upload
    // replace the other's picture.
    copy->textureName = -1;
    linkSprite(copy);
    return copy;
}

QMSprite* QMSpriteGL::cloneRecoloured(const ColourMatrix& matrix)
{
    auto* copy = new QMSpriteGL(*this);
    copy->recolourPixelsFrom(*this, matrix);
    copy->textureName = -1;
    // A recoloured picture is a loaded picture of its own.
    copy->packPixels();
    linkSprite(copy);
    return copy;
}

bool QMSpriteGL::loadFromMemory(const void* data, unsigned length) { return QMSprite::loadFromMemory(data, length); }

bool QMSpriteGL::loadFromStream(QMBuffer& stream) { return QMSprite::loadFromStream(stream); }

bool QMSpriteGL::adoptJpegImage(JpegImage& image)
{
    if (!QMSprite::adoptJpegImage(image))
        return false;
    // The result is not needed: if packing fails the block stays as it was, and the picture is
    // still loaded.
    packPixels();
    return true;
}

bool QMSpriteGL::adoptPngImage(PngImage& image)
{
    if (!QMSprite::adoptPngImage(image))
        return false;
    packPixels();
    return true;
}

bool QMSpriteGL::ensurePixels()
{
    if (pixels)
        return true;
    if (packed.empty())
        return false;
    // If this throws, the sprite has not been changed and still has its packed copy.
    uint32_t* block = allocatePixels(texWidth, texHeight);
    if (!unpackInto(block)) {
        freePixels(block);
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(spriteListLock());
        pixels = block;
        ownsPixels = 1;
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<uint8_t>().swap(packed);
    }
    // Stops at 255, because wrapping round to 0 would make a later read count as the first again.
    // The first read sets packAfterUpload, the second clears it.
    if (unpacks < 255)
        ++unpacks;
    packAfterUpload = unpacks == 1;
    return true;
}

void QMSpriteGL::upload()
{
    // Draws still held back must reach GL first, or they would use the new contents of this
    // texture.
    sendKeptCalls();
    ++g_textureGeneration;
    if (textureName < 0)
        textureName = static_cast<int>(takeName());
    dirty = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureName));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    oneColour = 0;
    if (texWidth > 0 && texHeight > 0) {
        // A packed picture is unpacked for the upload only.
        uint32_t* scratch = nullptr;
        const uint32_t* from = pixelsForReading(scratch);
        oneColour = sameTexelEverywhere(from, texWidth, texHeight, texWidth * 4, 4) ? 1 : 0;
        glTexImage2D(GL_TEXTURE_2D, 0, 4, texWidth, texHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, from);
        // scratch stays null when the sprite's own block was read, so that block is not freed
        // here.
        freePixels(scratch);
    }
    const GLint filter = bilinear && !oneColour ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    (void)glGetError();
    if (packAfterUpload) {
        packAfterUpload = 0;
        packPixels();
    }
}

void QMSpriteGL::bind(unsigned flags)
{
    if (textureName < 0 || dirty)
        upload();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureName));
    // A draw before may have left the texture sampling nearest.
    const GLint filter = bilinear && !oneColour ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    if (!(flags & 1u)) {
        if (QMGraphics* g = QMGraphics::current())
            g->setBlendMode(blendMode);
    }
}

void repackReadPictures()
{
    forEachSprite([](QMSprite* s) {
        auto* gl = dynamic_cast<QMSpriteGL*>(s);
        // Sprites that already have a name are left to upload, which does its own packing. unpacks
        // stays at 1, so another read keeps the pixels.
        if (gl && gl->packAfterUpload && gl->textureName < 0) {
            gl->packAfterUpload = 0;
            gl->packPixels();
        }
    });
}

std::uint64_t glTextureGeneration() { return g_textureGeneration; }

void deleteAllGLTextures()
{
    ++g_textureGeneration;
    if (!g_pool.made)
        return;
    sendKeptCalls();
    // Covers the whole pool, including names generated but not yet taken.
    glDeleteTextures(static_cast<GLsizei>(g_pool.names.size()), g_pool.names.data());
    (void)glGetError();
    // The old names are gone from GL, so a sprite still holding one would bind a texture without
    // its picture.
    forEachSprite([](QMSprite* s) {
        if (auto* gl = dynamic_cast<QMSpriteGL*>(s))
            gl->textureName = -1;
    });
    g_pool.names.clear();
    g_pool.nextIndex = 0;
    g_pool.made = false;
}
