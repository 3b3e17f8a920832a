/*
 * Keeps the shared list of sprites and moves their pictures between decoded, plain and compressed
 * form. Loading recognises a PNG or JPEG, decodes it and passes the block to adoptBlock, which
 * pads it to power-of-two sides and swaps it in. packPixels trades the plain block for a zlib
 * stream in packed, and the clone methods read through pixelsForReading, which inflates such a
 * stream into a scratch block. Clones and factory sprites are linked into the list only as the
 * last step. One recursive lock guards the list and also the moment when packPixels or adoptBlock
 * exchanges a sprite's pixels.
 */
#include "render/QMSprite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <zlib.h>

#include "engine/QMBuffer.h"
#include "engine/QMByteBuffer.h"
#include "render/ImageDecode.h"
#include "render/QMGraphics.h"
#include "render/SpriteList.h"

// ---------------------------------------------------------------- sprite list

namespace {
// Recursive, so that a visitor called during a walk can link, unlink or count sprites on the same
// thread without blocking itself.
std::recursive_mutex g_listLock;
QMSprite* g_spriteList = nullptr;
} // namespace

std::recursive_mutex& spriteListLock() { return g_listLock; }

// Puts the sprite at the head, so one linked during a walk is not visited by that walk. A sprite
// must not be linked twice: linking the head again would make its next point to itself and a walk
// would never end.
void linkSprite(QMSprite* sprite)
{
    std::lock_guard<std::recursive_mutex> hold(g_listLock);
    sprite->next = g_spriteList;
    g_spriteList = sprite;
}

void unlinkSprite(QMSprite* sprite)
{
    std::lock_guard<std::recursive_mutex> hold(g_listLock);
    // Walks the links rather than the sprites, so removing the head needs no case of its own. A
    // sprite that is not in the list is left as it is, which lets the destructor run on one that
    // was never linked.
    for (QMSprite** link = &g_spriteList; *link; link = &(*link)->next) {
        if (*link == sprite) {
            *link = sprite->next;
            sprite->next = nullptr;
            return;
        }
    }
}

// The lock is held through every call of visit, so other threads wait to change the list. The next
// link is read after visit returns, so the visitor must not unlink or delete the sprite it was
// given.
void forEachSprite(const std::function<void(QMSprite*)>& visit)
{
    std::lock_guard<std::recursive_mutex> hold(g_listLock);
    for (QMSprite* s = g_spriteList; s; s = s->next)
        visit(s);
}

// Stops at the first visitor that returns false and passes that on; an empty list gives true.
bool forEachSpriteUntil(const std::function<bool(QMSprite*)>& visit)
{
    std::lock_guard<std::recursive_mutex> hold(g_listLock);
    for (QMSprite* s = g_spriteList; s; s = s->next)
        if (!visit(s))
            return false;
    return true;
}

int spriteCount()
{
    std::lock_guard<std::recursive_mutex> hold(g_listLock);
    int n = 0;
    for (QMSprite* s = g_spriteList; s; s = s->next)
        ++n;
    return n;
}

// ---------------------------------------------------------------- colour matrix

namespace {
unsigned clampChannel(float v)
{
    // The negated comparison also sends NaN to 0.
    if (!(v > 0.0f))
        return 0;
    // Tested before the cast, because converting a float too large for unsigned is undefined.
    // Smaller values are cut, not rounded: 254.9 gives 254.
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned>(v);
}
} // namespace

// Red is the lowest byte, then green, blue and alpha, and alpha passes through unchanged. All
// three results come from the original channels: with a first row of 0.5, 0.5, 0.5, a pixel of red
// 200, green 100 and blue 50 gets red 175.
uint32_t ColourMatrix::apply(uint32_t pixel) const
{
    const float r = static_cast<float>(pixel & 0xFF);
    const float g = static_cast<float>((pixel >> 8) & 0xFF);
    const float b = static_cast<float>((pixel >> 16) & 0xFF);
    const unsigned r2 = clampChannel(m[0] * r + m[1] * g + m[2] * b);
    const unsigned g2 = clampChannel(m[3] * r + m[4] * g + m[5] * b);
    const unsigned b2 = clampChannel(m[6] * r + m[7] * g + m[8] * b);
    return (pixel & 0xFF000000u) | r2 | (g2 << 8) | (b2 << 16);
}

// ---------------------------------------------------------------- QMSprite

QMSprite::QMSprite() = default;

// Copies the measurements and settings but no picture: pixels stays null until copyPixelsFrom or
// recolourPixelsFrom fills it. The copy owns its future block even when the source only borrows
// its own.
QMSprite::QMSprite(const QMSprite& source)
    : ownsPixels(1), width(source.width), height(source.height), pixels(nullptr), blendMode(source.blendMode),
      texWidth(source.texWidth), texHeight(source.texHeight), bilinear(source.bilinear), dirty(source.dirty),
      pixelFormat(1), uScale(source.uScale), vScale(source.vScale), renderTarget(0), depthTarget(0)
{
}

QMSprite::~QMSprite()
{
    // Unlinked before the pixels go, so a walk of the list can't reach a sprite whose block is
    // already freed.
    unlinkSprite(this);
    if (ownsPixels)
        freePixels(pixels);
    pixels = nullptr;
}

// Rounds up and leaves exact powers alone: 300 gives 512 and 256 stays 256. Zero or less gives 0,
// and the result stops at 1 << 30, where another shift would overflow an int.
int QMSprite::nextPowerOfTwo(int n)
{
    if (n <= 0)
        return 0;
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// An empty size gives null, while running out of memory throws. The block comes from calloc, so it
// must be released with freePixels and never with delete.
uint32_t* QMSprite::allocatePixels(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    // Zeroed by the system for large blocks: rows never written (the padding
    // below a picture) take no memory.
    void* block = std::calloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(uint32_t));
    if (!block)
        throw std::bad_alloc();
    return static_cast<uint32_t*>(block);
}

void QMSprite::freePixels(uint32_t* block) { std::free(block); }

// Replaces the plain block by a compressed copy of the picture area alone. On every false return
// the sprite still has its pixels; borrowed blocks and render targets are refused.
bool QMSprite::packPixels()
{
    if (!pixels || !ownsPixels || renderTarget || width <= 0 || height <= 0 || width > texWidth || height > texHeight)
        return false;
    const size_t stride = static_cast<size_t>(texWidth);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // The padding must be zero for the unpacked block to be the same block.
    for (int y = 0; y < texHeight; ++y) {
        const uint32_t* row = pixels + stride * static_cast<size_t>(y);
        // Within the picture only the columns right of width are checked; below it the whole row
        // is. A 300 by 200 picture in a 512 by 256 block has columns 300 to 511 checked in rows 0
        // to 199, then all of rows 200 to 255.
        const uint32_t* from = y < height ? row + width : row;
        if (!std::all_of(from, row + stride, [](uint32_t p) { return p == 0; }))
            return false;
    }
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK)
        return false;
    // Out through a small window, so that packing a large picture never
    // holds a second block of its size.
    std::vector<uint8_t> out;
    std::vector<uint8_t> window(64 * 1024);
    int result = Z_OK;
    for (int y = 0; y < height && result == Z_OK; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(pixels + stride * static_cast<size_t>(y));
        z.avail_in = static_cast<uInt>(rowBytes);
        // The last row finishes the stream; without that deflate would never report Z_STREAM_END
        // and the result would be thrown away.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        // A window filled to the end may mean that more output is waiting, so deflate is called
        // again before the next row replaces the input.
        do {
            z.next_out = window.data();
            z.avail_out = static_cast<uInt>(window.size());
            result = deflate(&z, flush);
            out.insert(out.end(), window.data(), z.next_out);
        } while (result == Z_OK && z.avail_out == 0);
    }
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return false;
    // Copied at its final size, to drop the spare capacity that out gained while growing.
    std::vector<uint8_t> kept(out.begin(), out.end());
    uint32_t* old = nullptr;
    {
        // Both fields change under one lock, so a walk of the list finds either the plain block or
        // the packed one. The freeing is left until the lock is released.
        std::lock_guard<std::recursive_mutex> hold(spriteListLock());
        packed.swap(kept);
        old = pixels;
        pixels = nullptr;
    }
    freePixels(old);
    return true;
}

// Writes only the picture area, one row at a time to skip the padding, so the caller must pass a
// zeroed block of texWidth by texHeight, as allocatePixels returns. After a failure the block may
// be partly written.
bool QMSprite::unpackInto(uint32_t* block) const
{
    if (!block || packed.empty() || width <= 0 || height <= 0 || width > texWidth || height > texHeight)
        return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    int result = Z_OK;
    for (int y = 0; y < height && (result == Z_OK || result == Z_STREAM_END); ++y) {
        z.next_out = reinterpret_cast<Bytef*>(block + static_cast<size_t>(texWidth) * static_cast<size_t>(y));
        z.avail_out = static_cast<uInt>(rowBytes);
        result = inflate(&z, Z_NO_FLUSH);
        // Each call must fill its row exactly. A stream that ends early leaves room here and
        // becomes an error, even if inflate itself reported a normal end.
        if (z.avail_out != 0)
            result = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

// Returns the sprite's own block, or an unpacked copy that is also stored in scratch. The caller
// must free scratch afterwards in either case, which does nothing when it is null. The result is
// null if there is no picture or unpacking fails.
const uint32_t* QMSprite::pixelsForReading(uint32_t*& scratch) const
{
    scratch = nullptr;
    if (pixels || packed.empty())
        return pixels;
    scratch = allocatePixels(texWidth, texHeight);
    if (!unpackInto(scratch)) {
        freePixels(scratch);
        scratch = nullptr;
    }
    return scratch;
}

// Meant for a sprite just made by the copy constructor: the old pixels pointer is overwritten
// without being freed, and the source is read with this sprite's texWidth and texHeight. If the
// source can't be read, the new block stays zeroed.
void QMSprite::copyPixelsFrom(const QMSprite& source)
{
    pixels = allocatePixels(texWidth, texHeight);
    uint32_t* scratch = nullptr;
    const uint32_t* from = source.pixelsForReading(scratch);
    if (!pixels || !from) {
        freePixels(scratch);
        return;
    }
    const size_t row = static_cast<size_t>(texWidth);
    for (int y = 0; y < texHeight; ++y) {
        const uint32_t* in = from + row * static_cast<size_t>(y);
        // Clear rows below the picture stay unwritten (and cost nothing).
        if (y >= height && std::all_of(in, in + row, [](uint32_t p) { return p == 0; }))
            continue;
        std::memcpy(pixels + row * static_cast<size_t>(y), in, row * 4);
    }
    freePixels(scratch);
}

void QMSprite::recolourPixelsFrom(const QMSprite& source, const ColourMatrix& matrix)
{
    pixels = allocatePixels(texWidth, texHeight);
    uint32_t* scratch = nullptr;
    const uint32_t* from = source.pixelsForReading(scratch);
    if (!pixels || !from) {
        freePixels(scratch);
        return;
    }
    // Only the picture is recoloured; the padding keeps the zeros of the new block, which
    // packPixels later requires.
    const int w = width < texWidth ? width : texWidth;
    const int h = height < texHeight ? height : texHeight;
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = from + static_cast<size_t>(y) * texWidth;
        uint32_t* out = pixels + static_cast<size_t>(y) * texWidth;
        for (int x = 0; x < w; ++x)
            out[x] = matrix.apply(in[x]);
    }
    freePixels(scratch);
}

// Takes over block, which must come from new[], and deletes it on failure as well as success. A
// 300 by 200 picture gets a 512 by 256 block with uScale 1/512 and vScale 1/256. When memory runs
// out the sprite keeps its old picture and the result is false.
bool QMSprite::adoptBlock(uint32_t* block, int w, int h, int blend)
{
    if (!block || w <= 0 || h <= 0) {
        delete[] block;
        return false;
    }
    const int tw = nextPowerOfTwo(w);
    const int th = nextPowerOfTwo(h);
    // Into a block of the sprites' own kind, padded; the padding is never written.
    uint32_t* adopted = nullptr;
    try {
        adopted = allocatePixels(tw, th);
    } catch (const std::bad_alloc&) {
        adopted = nullptr;
    }
    if (!adopted) {
        delete[] block;
        return false;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(adopted + static_cast<size_t>(y) * tw, block + static_cast<size_t>(y) * w,
                    static_cast<size_t>(w) * 4);
    delete[] block;
    uint32_t* old = nullptr;
    {
        // A walk of the sprite list on the main thread sees the old picture
        // or the new one, never half of each.
        std::lock_guard<std::recursive_mutex> hold(spriteListLock());
        // A borrowed block is only let go of, not freed, since old stays null.
        if (ownsPixels)
            old = pixels;
        pixels = adopted;
        ownsPixels = 1;
        // Swapping with an empty vector releases the memory of the old packed picture, where clear
        // would keep its capacity.
        std::vector<uint8_t>().swap(packed);
        width = w;
        height = h;
        texWidth = tw;
        texHeight = th;
        blendMode = blend;
        pixelFormat = 1;
        uScale = 1.0f / static_cast<float>(tw);
        vScale = 1.0f / static_cast<float>(th);
        dirty = 1;
    }
    freePixels(old);
    return true;
}

bool QMSprite::adoptPngImage(PngImage& image)
{
    const int w = image.width;
    const int h = image.height;
    const int blend = (image.flags & PngImage::kTranslucent) ? BlendAlpha : BlendOpaque;
    return adoptBlock(image.takePixels(), w, h, blend);
}

bool QMSprite::adoptJpegImage(JpegImage& image)
{
    const int w = image.width;
    const int h = image.height;
    return adoptBlock(image.takePixels(), w, h, BlendOpaque);
}

bool QMSprite::loadFromMemory(const void* data, unsigned length)
{
    ImageKind kind;
    if (!recogniseImage(data, length, kind))
        return false;
    if (kind.jpeg) {
        JpegImage image;
        if (!image.decodeMemory(kind.data, kind.length))
            return false;
        return adoptJpegImage(image);
    }
    PngImage image;
    if (!image.decodeMemory(kind.data, kind.length))
        return false;
    return adoptPngImage(image);
}

// Kind 2 is decoded straight from memory at the current position; kind 1 is read through the
// stream, and other kinds fail.
bool QMSprite::loadFromStream(QMBuffer& stream)
{
    if (stream.kind() == 2) {
        auto* memory = dynamic_cast<QMByteBuffer*>(&stream);
        if (!memory || !memory->memory())
            return false;
        const int64_t left = stream.remaining();
        return loadFromMemory(memory->memory() + stream.position, static_cast<unsigned>(left));
    }
    if (stream.kind() != 1)
        return false;
    uint32_t value = 0;
    if (!stream.tryReadU32(&value))
        return false;
    bool jpeg;
    // A tag names the format in its low byte and stays consumed, so decoding starts after it.
    // Without a tag the four bytes belong to the image, so the stream goes back before the decoder
    // runs. FF D8 FF marks a JPEG; everything else is tried as PNG.
    if ((value & ImageTag::kMask) == ImageTag::kValue) {
        jpeg = (value & 0xFF) == ImageTag::kJpeg;
    } else {
        stream.seek(stream.position - 4 - stream.origin);
        jpeg = (value & 0xFFFFFFu) == 0xFFD8FFu;
    }
    if (jpeg) {
        JpegImage image;
        if (!image.decodeStream(stream))
            return false;
        return adoptJpegImage(image);
    }
    PngImage image;
    if (!image.decodeStream(stream))
        return false;
    return adoptPngImage(image);
}

// ---------------------------------------------------------------- QMSpriteSW

QMSprite* QMSpriteSW::clone()
{
    auto* copy = new QMSpriteSW(*this);
    copy->copyPixelsFrom(*this);
    linkSprite(copy);
    return copy;
}

QMSprite* QMSpriteSW::cloneRecoloured(const ColourMatrix& matrix)
{
    auto* copy = new QMSpriteSW(*this);
    copy->recolourPixelsFrom(*this, matrix);
    linkSprite(copy);
    return copy;
}

bool QMSpriteSW::loadFromMemory(const void* data, unsigned length) { return QMSprite::loadFromMemory(data, length); }

bool QMSpriteSW::loadFromStream(QMBuffer& stream) { return QMSprite::loadFromStream(stream); }

void QMSpriteSW::bind(unsigned) {}

// ---------------------------------------------------------------- factory

QMSprite* makeSpriteForType(int type)
{
    QMSprite* sprite = nullptr;
    switch (type) {
    case RendererOpenGL: sprite = new (std::nothrow) QMSpriteGL(); break;
    case RendererDirect3D: sprite = makeSpriteDX(); break;
    case RendererSoftware: sprite = new (std::nothrow) QMSpriteSW(); break;
    default: return nullptr;
    }
    // Linked only once fully made, so that a walk on the main thread never
    // meets a sprite still under construction on the loader thread.
    if (sprite)
        linkSprite(sprite);
    return sprite;
}

QMSprite* newSprite() { return makeSpriteForType(QMGraphics::currentType()); }

// Makes a sprite whose texture size is exactly the given size, with no rounding to powers of two.
// A block passed in is borrowed: the caller keeps ownership and must keep it alive while the
// sprite uses it.
QMSprite* newSpriteFromPixels(int width, int height, uint32_t* pixels)
{
    const int type = QMGraphics::currentType();
    if (type != RendererOpenGL && type != RendererDirect3D && type != RendererSoftware)
        return nullptr;
    QMSprite* sprite = nullptr;
    switch (type) {
    case RendererOpenGL: sprite = new (std::nothrow) QMSpriteGL(); break;
    case RendererDirect3D: sprite = makeSpriteDX(); break;
    default: sprite = new (std::nothrow) QMSpriteSW(); break;
    }
    if (!sprite)
        return nullptr;
    if (pixels) {
        sprite->pixels = pixels;
        sprite->ownsPixels = 0;
    } else {
        // Cleared, since such sprites may be shown before anything is drawn into them.
        try {
            sprite->pixels = QMSprite::allocatePixels(width, height);
        } catch (...) {
            delete sprite;
            throw;
        }
        sprite->ownsPixels = 1;
    }
    sprite->width = width;
    sprite->height = height;
    sprite->texWidth = width;
    sprite->texHeight = height;
    // An empty side gets a scale of 1, which avoids dividing by zero.
    sprite->uScale = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
    sprite->vScale = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    sprite->blendMode = BlendOpaque;
    sprite->pixelFormat = 1;
    sprite->dirty = 1;
    if (type == RendererDirect3D) {
        sprite->renderTarget = 1;
        madeRenderTargetDX(sprite);
    }
    linkSprite(sprite);
    return sprite;
}

// Compares every texel with the first one and skips the bytes between the end of a row and pitch.
// With 3 texels of 4 bytes and a pitch of 16, bytes 12 to 15 of each row are ignored. Empty input
// gives false, not true.
bool sameTexelEverywhere(const void* rows, int count, int rowCount, int pitch, int texelBytes)
{
    if (!rows || count <= 0 || rowCount <= 0 || texelBytes <= 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(rows);
    const auto size = static_cast<std::size_t>(texelBytes);
    for (int y = 0; y < rowCount; ++y) {
        const uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < count; ++x)
            if (std::memcmp(row + static_cast<std::ptrdiff_t>(x) * texelBytes, bytes, size) != 0)
                return false;
    }
    return true;
}
