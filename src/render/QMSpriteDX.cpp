/*
 * Moves pictures between a sprite's pixel block and its Direct3D texture. When a sprite is dirty
 * or has no texture, bind runs makeOrRefresh, which makes a texture or refills the present one
 * through upload; the block of an owned picture in a 32-bit texture is then freed and
 * pixelsInTexture set. ensurePixels goes the other way, and releaseTexture calls it before letting
 * such a texture go. Making and binding textures need dxDeviceUsable, and the pixels pointer is
 * swapped under the sprite list's lock.
 */
#include "render/QMSpriteDX.h"

#include <cstring>
#include <new>

#include "engine/WinShell.h"
#include "render/DXGlobals.h"
#include "render/QMGraphics.h"
#include "render/SpriteList.h"

namespace {

// Sprite pixels are the bytes R, G, B, A; texels are written by the format
// level 0 really has. False for a format the picture cannot go into.
// Into a fresh texture (whose storage starts zeroed) zero words are not
// written, so that its padding never takes memory.
bool convertInto(const QMSprite& s, SoftFormat format, uint8_t* bits, int32_t pitch, bool fresh)
{
    const int w = s.texWidth;
    const int h = s.texHeight;
    const bool opaque = s.blendMode == 0;
    // These two formats have no alpha bits, so only a picture with blend mode 0 may go into them.
    if ((format == SoftFormat::R8G8B8 || format == SoftFormat::R5G6B5) && !opaque)
        return false;
    if (format != SoftFormat::A8R8G8B8 && format != SoftFormat::A4R4G4B4 && format != SoftFormat::R8G8B8 &&
        format != SoftFormat::R5G6B5 && format != SoftFormat::A1R5G5B5)
        return false;
    for (int y = 0; y < h; ++y) {
        // Without a pixel block every word counts as zero, which clears a texture that held
        // something before.
        const uint32_t* in = s.pixels ? s.pixels + static_cast<size_t>(y) * w : nullptr;
        uint8_t* row = bits + static_cast<ptrdiff_t>(pitch) * y;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = in ? in[x] : 0u;
            const uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF, a = p >> 24;
            switch (format) {
            case SoftFormat::A8R8G8B8: {
                // R 0x11, G 0x22, B 0x33, A 0xFF is the word 0xFF332211 in the block and
                // 0xFF112233 here: red and blue change places, and ensurePixels swaps them back.
                const uint32_t argb = (a << 24) | (r << 16) | (g << 8) | b;
                // A texture being refilled must get its zeros too, or texels of the former picture
                // would remain.
                if (argb || !fresh)
                    std::memcpy(row + 4 * x, &argb, 4);
                break;
            }
            case SoftFormat::A4R4G4B4: {
                // Keeps the top four bits of each channel: A 0xFF, R 0x80, G 0x4F, B 0x10 give
                // 0xF841.
                const uint16_t v =
                    static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            case SoftFormat::R8G8B8:
                row[3 * x] = static_cast<uint8_t>(b);
                row[3 * x + 1] = static_cast<uint8_t>(g);
                row[3 * x + 2] = static_cast<uint8_t>(r);
                break;
            case SoftFormat::R5G6B5: {
                // R 255, G 128, B 8 become 31, 32 and 1, packed as 0xFC01.
                const uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            default: { // A1R5G5B5
                // One bit of alpha is left: 128 and above set it, 127 and below do not.
                const uint16_t v =
                    static_cast<uint16_t>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            }
        }
    }
    return true;
}

} // namespace

// False on any thread but the renderer's, even with a working device, so work asked for elsewhere
// is left to a later bind.
bool dxDeviceUsable()
{
    DXGlobals& g = dxGlobals();
    return g.d3d && g.device && g.renderThread == std::this_thread::get_id();
}

QMSprite* makeSpriteDX() { return new (std::nothrow) QMSpriteDX(); }

// The cast is unchecked, so the sprite must be a QMSpriteDX. Where the device is not usable
// nothing is made and the first bind does it. The argument false does not matter for a render
// target, whose format makeTexture fixes.
void madeRenderTargetDX(QMSprite* sprite)
{
    auto* dx = static_cast<QMSpriteDX*>(sprite);
    if (dxDeviceUsable())
        dx->makeTexture(false);
}

QMSpriteDX::~QMSpriteDX()
{
    // Leaves the list first, so that a walk over the sprites cannot meet one that is being taken
    // apart.
    unlinkSprite(this);
    pixelsInTexture = false; // going with the texture: nothing to read back
    // Also forgets this sprite as the bound one, so that a later sprite at
    // the same address does not pass for it.
    releaseTexture();
}

bool QMSpriteDX::want16Bit() { return WinShell::is16Bit() || dxGlobals().hardwareTier < 2; }

QMSprite* QMSpriteDX::clone()
{
    // The picture may be in the texture only, so it is read back before the copy. The copy itself
    // starts without a texture and with pixelsInTexture false, and is linked only once its pixels
    // are filled in.
    ensurePixels();
    auto* copy = new QMSpriteDX(*this);
    copy->copyPixelsFrom(*this);
    copy->dirty = 1;
    linkSprite(copy);
    return copy;
}

QMSprite* QMSpriteDX::cloneRecoloured(const ColourMatrix& matrix)
{
    ensurePixels();
    auto* copy = new QMSpriteDX(*this);
    copy->recolourPixelsFrom(*this, matrix);
    copy->dirty = 1;
    linkSprite(copy);
    return copy;
}

bool QMSpriteDX::loadFromMemory(const void* data, unsigned length)
{
    if (!QMSprite::loadFromMemory(data, length))
        return false;
    // A texture filled from an earlier picture is now out of date; the flag sends the next bind
    // through makeOrRefresh.
    dirty = 1;
    return true;
}

bool QMSpriteDX::loadFromStream(QMBuffer& stream)
{
    if (!QMSprite::loadFromStream(stream))
        return false;
    dirty = 1;
    return true;
}

bool QMSpriteDX::adoptPngImage(PngImage& image)
{
    if (!QMSprite::adoptPngImage(image))
        return false;
    dirty = 1;
    return true;
}

// Rebuilds the block from level 0 of the texture. pixelsInTexture is set only for 32-bit textures,
// so each texel can be read as one word. On failure the flag stays set and the texture remains the
// only copy; on success both exist until a later upload lets the block go again.
bool QMSpriteDX::ensurePixels()
{
    if (pixels)
        return true;
    if (!pixelsInTexture || !texture)
        return false;
    SoftLockedRect locked;
    if (!softSucceeded(texture->lockRect(0, locked, nullptr, kSoftLockReadOnly)) || !locked.bits)
        return false;
    uint32_t* block = nullptr;
    try {
        block = allocatePixels(texWidth, texHeight);
    } catch (const std::bad_alloc&) {
        // Caught here so that the texture is still unlocked below before the failure is reported.
        block = nullptr;
    }
    if (block) {
        for (int y = 0; y < texHeight; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) +
                                                               static_cast<ptrdiff_t>(locked.pitch) * y);
            uint32_t* out = block + static_cast<size_t>(y) * texWidth;
            for (int x = 0; x < texWidth; ++x) {
                // Clear texels stay unwritten in the zeroed block.
                if (const uint32_t argb = in[x])
                    out[x] = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
            }
        }
    }
    texture->unlockRect(0);
    if (!block)
        return false;
    {
        // The block is published only when complete, so whoever holds this lock sees either no
        // block or a finished one.
        std::lock_guard<std::recursive_mutex> hold(spriteListLock());
        pixels = block;
        ownsPixels = 1;
    }
    pixelsInTexture = false;
    return true;
}

// Only A8R8G8B8 can give every byte back; a 16-bit texture has dropped the low bits, so its sprite
// keeps the block. The pointer is cleared under the lock before the block is freed, so a holder of
// the lock cannot pick up freed memory.
void QMSpriteDX::keepPixelsInTextureOnly()
{
    SoftSurfaceDesc desc;
    if (!pixels || !ownsPixels || renderTarget || !texture || !softSucceeded(texture->getLevelDesc(0, desc)) ||
        desc.format != SoftFormat::A8R8G8B8)
        return;
    uint32_t* old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(spriteListLock());
        old = pixels;
        pixels = nullptr;
    }
    freePixels(old);
    pixelsInTexture = true;
}

void QMSpriteDX::releaseTexture()
{
    // Must come before the reset below. makeTexture depends on it too: it releases the old texture
    // and then fills the new one from the block.
    if (pixelsInTexture && !pixels)
        ensurePixels();
    // Stage 0 may still hold the texture being dropped; while this sprite
    // passes for the bound one, the texture made next would never be set.
    // Only the renderer's thread binds, so no other thread looks.
    QMGraphics* g = QMGraphics::current();
    if (g && dxDeviceUsable() && g->boundSprite == this) {
        g->boundSprite = nullptr;
        dxGlobals().device->setTexture(0, nullptr);
    }
    texture.reset();
    surface.reset();
}

bool QMSpriteDX::upload(bool fresh)
{
    if (renderTarget)
        return true;
    if (!texture)
        return false;
    SoftSurfaceDesc desc;
    SoftLockedRect locked;
    // The format is asked of the texture itself, since it may differ from the one makeTexture
    // requested.
    if (!softSucceeded(texture->getLevelDesc(0, desc)) || !softSucceeded(texture->lockRect(0, locked, nullptr, 0)) ||
        !locked.bits) {
        // Nothing was written: keep no texture of undefined contents.
        releaseTexture();
        return false;
    }
    const bool converted = convertInto(*this, desc.format, static_cast<uint8_t*>(locked.bits), locked.pitch, fresh);
    // Unlocks before looking at converted, so a format the picture cannot go into does not leave
    // the texture locked.
    const bool unlocked = softSucceeded(texture->unlockRect(0));
    if (!converted || !unlocked) {
        releaseTexture();
        return false;
    }
    return true;
}

bool QMSpriteDX::makeTexture(bool want16)
{
    if (!dxDeviceUsable())
        return false;
    if (texWidth <= 0 || texHeight <= 0)
        return false;
    // Stands before the release, so during a reset an existing texture is left alone. A sprite
    // without one answers true and is tried again at its next bind.
    if (dxGlobals().deviceResetting)
        return true;
    releaseTexture();
    SoftDevice& device = *dxGlobals().device;
    std::shared_ptr<SoftTexture> made;
    const auto w = static_cast<uint32_t>(texWidth);
    const auto h = static_cast<uint32_t>(texHeight);
    SoftResult r;
    if (renderTarget)
        r = device.createTexture(w, h, 1, kSoftUsageRenderTarget, SoftFormat::X8R8G8B8, SoftPool::Default, made);
    else
        r = device.createTexture(w, h, 0, 0, want16 ? SoftFormat::A4R4G4B4 : SoftFormat::A8R8G8B8, SoftPool::Managed,
                                 made);
    if (!softSucceeded(r) || !made)
        return true; // drawn untextured; the next bind tries again
    texture = std::move(made);
    // On failure upload has already released the texture, so the sprite is left without one.
    if (!renderTarget && !upload(true))
        return false;
    dirty = 0;
    surface.reset();
    // Must follow the upload, which reads the block that this call may free.
    keepPixelsInTextureOnly();
    return true;
}

bool QMSpriteDX::makeOrRefresh()
{
    if (!texture)
        return makeTexture(want16Bit());
    if (renderTarget) {
        dirty = 0;
        return true;
    }
    if (!dxDeviceUsable())
        return false;
    // Going on to upload without a block would write zeros over the only copy of the picture.
    if (!pixels && pixelsInTexture) {
        dirty = 0; // the texture is all there is, and holds the picture
        return true;
    }
    if (!upload())
        return false;
    dirty = 0;
    keepPixelsInTextureOnly();
    return true;
}

void QMSpriteDX::bind(unsigned flags)
{
    if (!dxDeviceUsable())
        return;
    QMGraphics* g = QMGraphics::current();
    if (dirty || !texture)
        makeOrRefresh();
    SoftDevice& device = *dxGlobals().device;
    // The texture is set only when another sprite was bound last. Refilling keeps the same texture
    // object, so it needs no new call, while remaking goes through releaseTexture, which clears
    // boundSprite and so leads in here.
    if (!g || g->boundSprite != this) {
        bool set = texture && softSucceeded(device.setTexture(0, texture));
        if (texture && !set) {
            // The device refused this texture: make it again and set it again.
            releaseTexture();
            makeTexture(want16Bit());
            set = texture && softSucceeded(device.setTexture(0, texture));
        }
        // Draws untextured rather than with the previous sprite's picture.
        if (!set)
            device.setTexture(0, nullptr);
        if (g)
            g->boundSprite = set ? this : nullptr;
    }
    // currentFilter remembers the filter last set on the device, shared by all sprites, so the
    // stage states change only when bit 0 of it disagrees with this sprite.
    int& filter = dxGlobals().currentFilter;
    if (bilinear != filter) {
        if (bilinear) {
            if (!(filter & 1)) {
                device.setTextureStageState(0, SoftStageState::MinFilter, kSoftFilterLinear);
                device.setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterLinear);
            }
        } else if (filter & 1) {
            device.setTextureStageState(0, SoftStageState::MinFilter, kSoftFilterPoint);
            device.setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
        }
        filter = bilinear;
    }
    if (!(flags & 1u) && g)
        g->setBlendMode(blendMode);
}

void releaseAllSpriteTextures(bool renderTargets, bool all)
{
    if (!dxDeviceUsable())
        return;
    dxGlobals().device->setTexture(0, nullptr);
    if (QMGraphics* g = QMGraphics::current())
        g->boundSprite = nullptr;
    dxGlobals().device->evictManagedResources();
    if (!renderTargets && !all)
        return;
    // The walk holds the list's lock and releaseTexture may take it again through ensurePixels,
    // which works because the mutex is recursive.
    forEachSprite([&](QMSprite* s) {
        auto* dx = dynamic_cast<QMSpriteDX*>(s);
        if (dx && (all || dx->renderTarget))
            dx->releaseTexture();
    });
}

bool recreateAllSpriteTextures(bool want16)
{
    if (!dxDeviceUsable())
        return false;
    dxGlobals().device->evictManagedResources();
    return forEachSpriteUntil([&](QMSprite* s) {
        auto* dx = dynamic_cast<QMSpriteDX*>(s);
        if (!dx)
            return true;
        // A failed refresh does not stop the walk; only a sprite that had no texture can end it.
        if (dx->texture) {
            dx->makeOrRefresh();
            return true;
        }
        return dx->makeTexture(want16) || dx->makeTexture(!want16);
    });
}
