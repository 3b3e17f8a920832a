#pragma once
// Sprite for the Direct3D renderer: its texture is made lazily on the first
// bind (or by the recreation after loading and after a device reset), always
// on the renderer's thread. Picture textures live in the managed pool and
// survive a device reset; render targets live in the default pool and are
// made again, empty.
#include <memory>

#include "render/QMSprite.h"

class SoftTexture;
class SoftSurface;

class QMSpriteDX : public QMSprite {
public:
    std::shared_ptr<SoftTexture> texture;
    // Released and cleared together with the texture.
    std::shared_ptr<SoftSurface> surface;

    QMSpriteDX() = default;
    ~QMSpriteDX() override;
    QMSprite* cloneRecoloured(const ColourMatrix& matrix) override;
    QMSprite* clone() override;
    bool loadFromMemory(const void* data, unsigned length) override;
    bool loadFromStream(QMBuffer& stream) override;
    bool adoptPngImage(PngImage& image) override;
    void bind(unsigned flags) override;
    // A picture of its own (not a render target, not borrowed pixels) in a
    // 32-bit texture is kept there only, its pixels given back: the texture
    // holds the same bytes in another order. They are read back from it
    // when asked for (ensurePixels), when the texture goes, and before a copy.
    bool ensurePixels() override;
    bool pixelsInTexture = false;

    // Makes the texture (want16: the 16-bit format for pictures). False when
    // there is no device, the size is zero or the upload failed; a texture
    // the device refuses to make leaves the sprite without one and answers true.
    bool makeTexture(bool want16);
    // Makes the texture when there is none, else fills it again from the pixels.
    bool makeOrRefresh();
    // Converts the pixels into level 0 by the format it really has (fresh:
    // a texture just made, whose level 0 is all zero). On any failure the
    // texture is released and the answer is false.
    bool upload(bool fresh = false);
    void releaseTexture();
    // Gives the pixels back when the texture holds them as they are.
    void keepPixelsInTextureOnly();

    // The 16-bit choice: the 16-bit colour setting, or a hardware tier below 2.
    static bool want16Bit();

protected:
    QMSpriteDX(const QMSpriteDX& source) : QMSprite(source) {}
};

// Unbinds stage 0, evicts managed resources, then drops the textures of every
// sprite (all) or of every render target (renderTargets).
void releaseAllSpriteTextures(bool renderTargets, bool all);
// Refreshes or makes every sprite's texture, in list order; stops with false
// at the first sprite for which neither format can be made.
bool recreateAllSpriteTextures(bool want16);
