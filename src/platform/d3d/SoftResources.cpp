// Surfaces, textures and vertex buffers of the software device.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/SoftInternal.h"
#include "platform/d3d/SoftRaster.h"

// Sizes one texel as a lock presents it; the surface itself stores 32 bits per texel whatever the
// format. Unknown gives 0.
std::uint32_t softFormatBytes(SoftFormat format)
{
    switch (format) {
    case SoftFormat::R8G8B8: return 3;
    case SoftFormat::A8R8G8B8:
    case SoftFormat::X8R8G8B8:
    case SoftFormat::D24S8:
    case SoftFormat::D32: return 4;
    case SoftFormat::R5G6B5:
    case SoftFormat::X1R5G5B5:
    case SoftFormat::A1R5G5B5:
    case SoftFormat::A4R4G4B4:
    case SoftFormat::X4R4G4B4:
    case SoftFormat::A8R3G3B2:
    case SoftFormat::D16: return 2;
    case SoftFormat::R3G3B2:
    case SoftFormat::A8: return 1;
    case SoftFormat::Unknown: break;
    }
    return 0;
}

bool softIsDepthFormat(SoftFormat format)
{
    return format == SoftFormat::D16 || format == SoftFormat::D24S8 || format == SoftFormat::D32;
}

bool softTextureFormat(SoftFormat format)
{
    switch (format) {
    case SoftFormat::R8G8B8:
    case SoftFormat::A8R8G8B8:
    case SoftFormat::X8R8G8B8:
    case SoftFormat::R5G6B5:
    case SoftFormat::X1R5G5B5:
    case SoftFormat::A1R5G5B5:
    case SoftFormat::A4R4G4B4:
    case SoftFormat::X4R4G4B4: return true;
    default: return false;
    }
}

bool softRenderTargetFormat(SoftFormat format)
{
    return format == SoftFormat::A8R8G8B8 || format == SoftFormat::X8R8G8B8;
}

bool softColourFormat(SoftFormat format)
{
    return softTextureFormat(format) || format == SoftFormat::R3G3B2 || format == SoftFormat::A8 ||
           format == SoftFormat::A8R3G3B2;
}

namespace {

// Repeating the top bits in the low ones maps the full range onto 0 to 255: 31 becomes 248 | 7 =
// 255 and 16 becomes 128 | 4 = 132, where a plain shift would stop at 248.
std::uint32_t expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }
std::uint32_t expand6(std::uint32_t v) { return (v << 2) | (v >> 4); }
std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

bool hasAlpha(SoftFormat format)
{
    return format == SoftFormat::A8R8G8B8 || format == SoftFormat::A1R5G5B5 || format == SoftFormat::A4R4G4B4 ||
           format == SoftFormat::A8 || format == SoftFormat::A8R3G3B2;
}

bool validRect(const SoftRect& r, std::uint32_t w, std::uint32_t h)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<std::uint32_t>(r.right) <= w && static_cast<std::uint32_t>(r.bottom) <= h;
}

// Uses up one planned failure: a counter of 2 makes the next two calls return true, and after that
// it stays at 0.
bool takeSeam(std::uint32_t& counter)
{
    if (counter == 0)
        return false;
    --counter;
    return true;
}

} // namespace

// Expands one little-endian texel to ARGB with blue in the low byte. X formats have no alpha and
// come out opaque, a one-bit alpha becomes 0 or 255, and four-bit channels are multiplied by 17,
// so 15 gives 255 and 8 gives 136.
std::uint32_t softToArgb(SoftFormat format, const std::uint8_t* t)
{
    const std::uint32_t v16 = static_cast<std::uint32_t>(t[0]) | (static_cast<std::uint32_t>(t[1]) << 8);
    switch (format) {
    case SoftFormat::A8R8G8B8:
    case SoftFormat::X8R8G8B8: {
        std::uint32_t v;
        std::memcpy(&v, t, 4);
        return format == SoftFormat::X8R8G8B8 ? (v | 0xFF000000u) : v;
    }
    case SoftFormat::R8G8B8: return argb(0xFF, t[2], t[1], t[0]);
    case SoftFormat::R5G6B5: return argb(0xFF, expand5(v16 >> 11), expand6((v16 >> 5) & 63), expand5(v16 & 31));
    case SoftFormat::X1R5G5B5:
    case SoftFormat::A1R5G5B5: {
        const std::uint32_t a = (format == SoftFormat::X1R5G5B5 || (v16 & 0x8000)) ? 0xFF : 0;
        return argb(a, expand5((v16 >> 10) & 31), expand5((v16 >> 5) & 31), expand5(v16 & 31));
    }
    case SoftFormat::A4R4G4B4:
    case SoftFormat::X4R4G4B4: {
        const std::uint32_t a = format == SoftFormat::X4R4G4B4 ? 0xFF : ((v16 >> 12) & 15) * 17;
        return argb(a, ((v16 >> 8) & 15) * 17, ((v16 >> 4) & 15) * 17, (v16 & 15) * 17);
    }
    default: return 0;
    }
}

// Low bits are cut off, not rounded, which exactly undoes the bit repetition in softToArgb: 16
// expands to 132, and 132 >> 3 is 16 again. A texel therefore survives a lock and unlock without
// edits. One-bit alpha is set from 128 upwards.
void softFromArgb(SoftFormat format, std::uint32_t c, std::uint8_t* t)
{
    const std::uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    std::uint32_t v16 = 0;
    switch (format) {
    case SoftFormat::A8R8G8B8:
    case SoftFormat::X8R8G8B8: std::memcpy(t, &c, 4); return;
    case SoftFormat::R8G8B8:
        t[0] = static_cast<std::uint8_t>(b);
        t[1] = static_cast<std::uint8_t>(g);
        t[2] = static_cast<std::uint8_t>(r);
        return;
    case SoftFormat::R5G6B5: v16 = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
    case SoftFormat::X1R5G5B5:
    case SoftFormat::A1R5G5B5: v16 = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    case SoftFormat::A4R4G4B4:
    case SoftFormat::X4R4G4B4: v16 = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    default: return;
    }
    t[0] = static_cast<std::uint8_t>(v16 & 0xFF);
    t[1] = static_cast<std::uint8_t>(v16 >> 8);
}

// ---------------------------------------------------------------- surfaces

void SoftSurfaceData::ensureStorage()
{
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (pixels.size() == count)
        return;
    // Fresh depth starts at its maximum, and colour starts at alphaForce, so formats without alpha
    // read as opaque black and the others as transparent.
    const std::uint32_t value = depth ? depthMax : alphaForce;
    if (value == 0) {
        // Fresh zeroed storage, written only where drawn or uploaded.
        SoftPixelStore().swap(pixels);
        pixels.resize(count);
    } else {
        pixels.assign(count, value);
    }
    if (depth)
        depthKnown = RasterDepthKnown{true, value, value, static_cast<int>(width), static_cast<int>(height)};
    content.width = static_cast<int>(width);
    content.height = static_cast<int>(height);
    content.changed();
    forgetContents();
}

// Drops what refreshExtents and bilinearBlocks derived from the pixels. It has to run when the
// contents are replaced, or the row data and blocks would go on describing the old ones.
void SoftSurfaceData::forgetContents()
{
    extents.clear();
    opaqueRuns.clear();
    uniformRows.clear();
    // Resolved states hold the blocks' address and the uniform value.
    if (!blocks.empty() || uniform || minAlpha || !resampled.empty()) {
        // The states go first, while the blocks they point to still exist; the swap then releases
        // the memory, which clear would keep.
        softForgetResolvedStates();
        std::vector<std::uint32_t>().swap(blocks);
        uniform = false;
        minAlpha = 0;
        resampled.clear();
    }
}

// Returns null for surfaces the blocks do not cover. Filled extents are the sign that
// refreshExtents has run since the contents were last forgotten, so no blocks are built before
// that. They are built on first demand, four entries per texel, and last until forgetContents.
const std::uint32_t* SoftSurfaceData::bilinearBlocks()
{
    const bool pow2 = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
    if (depth || !pow2 || pixels.empty() || static_cast<std::size_t>(width) * height > kRasterBlockTexels ||
        extents.size() != static_cast<std::size_t>(height) * 2)
        return nullptr;
    if (blocks.empty()) {
        blocks.resize(pixels.size() * 4);
        rasterBilinearBlocks(pixels.data(), static_cast<int>(width), static_cast<int>(height), blocks.data());
    }
    return blocks.data();
}

// Summarises each row: the stretch from the first to the last texel with any alpha, the longest
// opaque run, and whether the row is one value. A row with alphas 0, 255, 255, 128, 0 gets extents
// 1 to 4 and opaque run 1 to 3, ends exclusive. Ends are kept in 16 bits, hence the width limit of
// 0xFFFF.
void SoftSurfaceData::refreshExtents()
{
    forgetContents();
    if (depth || width > 0xFFFF || pixels.empty())
        return;
    extents.resize(static_cast<std::size_t>(height) * 2);
    opaqueRuns.resize(static_cast<std::size_t>(height) * 2);
    uniformRows.resize(height);
    std::uint32_t least = 255;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* p = row(y);
        uniformRows[y] = std::all_of(p, p + width, [p](std::uint32_t x) { return x == p[0]; }) ? 1 : 0;
        std::uint32_t best = 0, bestEnd = 0;
        for (std::uint32_t x = 0; x < width;) {
            if ((p[x] >> 24) != 255) {
                ++x;
                continue;
            }
            const std::uint32_t from = x;
            while (x < width && (p[x] >> 24) == 255)
                ++x;
            if (x - from > bestEnd - best) {
                best = from;
                bestEnd = x;
            }
        }
        opaqueRuns[2 * y] = static_cast<std::uint16_t>(best);
        opaqueRuns[2 * y + 1] = static_cast<std::uint16_t>(bestEnd);
        for (std::uint32_t x = 0; x < width && least; ++x)
            least = std::min(least, p[x] >> 24);
        std::uint32_t first = 0, last = width;
        while (first < width && (p[first] >> 24) == 0)
            ++first;
        while (last > first && (p[last - 1] >> 24) == 0)
            --last;
        // A fully transparent row leaves both ends at width; it is stored as 0, 0.
        if (first == last)
            first = last = 0;
        extents[2 * y] = static_cast<std::uint16_t>(first);
        extents[2 * y + 1] = static_cast<std::uint16_t>(last);
    }
    if (least) {
        softForgetResolvedStates(); // they take the least alpha as they resolve
        minAlpha = static_cast<std::uint8_t>(least);
    }
    const std::uint32_t* all = base();
    const std::uint32_t first = all[0];
    if (std::all_of(all, all + pixels.size(), [first](std::uint32_t p) { return p == first; })) {
        // A state resolved before now samples the texture as it did.
        softForgetResolvedStates();
        uniform = true;
        uniformTexel = first;
    }
}

std::shared_ptr<SoftSurface> SoftFactory::surface(SoftFormat format, std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t usage, SoftPool pool, bool allocate)
{
    auto d = std::make_unique<SoftSurfaceData>();
    d->format = format;
    d->usage = usage;
    d->pool = pool;
    d->width = width;
    d->height = height;
    d->depth = softIsDepthFormat(format);
    d->depthMax = format == SoftFormat::D16 ? 0xFFFFu : 0xFFFFFFu;
    d->alphaForce = (!d->depth && !hasAlpha(format)) ? 0xFF000000u : 0;
    // depthMax and alphaForce must be set by now, because ensureStorage fills new storage from
    // them. Without allocate, the storage waits until ensureStorage is next called.
    if (allocate)
        d->ensureStorage();
    return std::shared_ptr<SoftSurface>(new SoftSurface(std::move(d)));
}

SoftSurface::SoftSurface(std::unique_ptr<SoftSurfaceData> d) : d_(std::move(d)) {}
SoftSurface::~SoftSurface() = default;

SoftSurfaceDesc SoftSurface::desc() const
{
    return SoftSurfaceDesc{d_->format, d_->usage, d_->pool, d_->width, d_->height};
}

// Hands out the 32-bit formats in place and the others through a staging copy in their own layout,
// which unlockRect converts back. out is cleared before the checks, so a refused call leaves no
// stale pointer. One lock at a time is allowed, and depth surfaces refuse.
SoftResult SoftSurface::lockRect(SoftLockedRect& out, const SoftRect* rect, std::uint32_t flags)
{
    softFlushDevices();
    SoftSurfaceData& d = *d_;
    out = SoftLockedRect{};
    if (d.depth || d.locked)
        return SoftResult::InvalidCall;
    SoftRect r{0, 0, static_cast<std::int32_t>(d.width), static_cast<std::int32_t>(d.height)};
    if (rect) {
        if (!validRect(*rect, d.width, d.height))
            return SoftResult::InvalidCall;
        r = *rect;
    }
    // Tested after the arguments, so an invalid call does not use up a planned failure.
    if (d.textureLevel && takeSeam(softSeams().failTextureLocks))
        return SoftResult::InvalidCall;
    d.ensureStorage();
    d.locked = true;
    d.lockReadOnly = (flags & kSoftLockReadOnly) != 0;
    // What is drawn while it is locked must not be taken for what was
    // drawn before: the pixels may change from now on.
    if (!d.lockReadOnly)
        d.content.changed();
    d.lockRect = r;
    const std::uint32_t rw = static_cast<std::uint32_t>(r.right - r.left);
    const std::uint32_t rh = static_cast<std::uint32_t>(r.bottom - r.top);
    if (d.format == SoftFormat::A8R8G8B8 || d.format == SoftFormat::X8R8G8B8) {
        // The pitch is that of the full surface even for a partial rectangle, because the pointer
        // goes into the surface itself.
        out.pitch = static_cast<std::int32_t>(d.width * 4);
        out.bits = d.row(static_cast<std::uint32_t>(r.top)) + r.left;
        return SoftResult::Ok;
    }
    const std::uint32_t bpp = softFormatBytes(d.format);
    d.staging.assign(static_cast<std::size_t>(rw) * rh * bpp, 0);
    for (std::uint32_t y = 0; y < rh; ++y) {
        const std::uint32_t* src = d.row(static_cast<std::uint32_t>(r.top) + y) + r.left;
        std::uint8_t* dst = d.staging.data() + static_cast<std::size_t>(y) * rw * bpp;
        for (std::uint32_t x = 0; x < rw; ++x)
            softFromArgb(d.format, src[x], dst + x * bpp);
    }
    // Staging holds just the rectangle, packed without padding: a 10 by 4 lock of R5G6B5 has a
    // pitch of 20 bytes and takes 80 bytes in total.
    out.pitch = static_cast<std::int32_t>(rw * bpp);
    out.bits = d.staging.data();
    return SoftResult::Ok;
}

SoftResult SoftSurface::unlockRect()
{
    softFlushDevices();
    SoftSurfaceData& d = *d_;
    if (!d.locked)
        return SoftResult::InvalidCall;
    d.locked = false;
    const SoftRect r = d.lockRect;
    // A read-only lock skips the write-back, so edits to a staging copy are dropped and the row
    // data derived earlier is kept.
    if (!d.lockReadOnly) {
        const bool direct = d.format == SoftFormat::A8R8G8B8 || d.format == SoftFormat::X8R8G8B8;
        const std::uint32_t bpp = softFormatBytes(d.format);
        const std::uint32_t rw = static_cast<std::uint32_t>(r.right - r.left);
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            std::uint32_t* p = d.row(static_cast<std::uint32_t>(y)) + r.left;
            if (direct) {
                // In-place edits need no conversion, but the caller may have written anything to
                // the unused byte of X8R8G8B8, so its alpha is set to 255 again.
                if (d.alphaForce)
                    for (std::uint32_t x = 0; x < rw; ++x)
                        p[x] |= d.alphaForce;
            } else {
                const std::uint8_t* s = d.staging.data() + static_cast<std::size_t>(y - r.top) * rw * bpp;
                for (std::uint32_t x = 0; x < rw; ++x)
                    p[x] = softToArgb(d.format, s + x * bpp);
            }
        }
        d.content.changed();
        d.refreshExtents();
    }
    d.staging.clear();
    d.staging.shrink_to_fit();
    // A planned failure changes only the result: by now the lock is released and the edits are
    // stored.
    if (d.textureLevel && takeSeam(softSeams().failTextureUnlocks))
        return SoftResult::InvalidCall;
    return SoftResult::Ok;
}

// Returns a copy in ARGB whatever the colour format; depth surfaces give an empty vector. Despite
// being const it may create the storage, so an untouched surface reads as its initial fill.
std::vector<std::uint32_t> SoftSurface::readPixels() const
{
    softFlushDevices();
    if (d_->depth)
        return {};
    d_->ensureStorage();
    return {d_->base(), d_->base() + d_->pixels.size()};
}

std::uint32_t SoftSurface::pixel(int x, int y) const
{
    softFlushDevices();
    if (d_->depth || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= d_->width ||
        static_cast<std::uint32_t>(y) >= d_->height)
        return 0;
    d_->ensureStorage();
    return d_->base()[static_cast<std::size_t>(y) * d_->width + static_cast<std::size_t>(x)];
}

// Divides the stored integer by depthMax, so 0xFFFFFF in a 24-bit surface gives 1. Colour surfaces
// and points outside also give 1, the value of fresh depth.
float SoftSurface::depthAt(int x, int y) const
{
    softFlushDevices();
    if (!d_->depth || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= d_->width ||
        static_cast<std::uint32_t>(y) >= d_->height)
        return 1.0f;
    d_->ensureStorage();
    const std::uint32_t v = d_->pixels[static_cast<std::size_t>(y) * d_->width + static_cast<std::size_t>(x)];
    return static_cast<float>(static_cast<double>(v) / d_->depthMax);
}

// ---------------------------------------------------------------- textures

std::shared_ptr<SoftTexture> SoftFactory::texture(std::unique_ptr<SoftTextureData> d)
{
    return std::shared_ptr<SoftTexture>(new SoftTexture(std::move(d)));
}

SoftTexture::SoftTexture(std::unique_ptr<SoftTextureData> d) : d_(std::move(d)) {}
SoftTexture::~SoftTexture() = default;

std::size_t SoftTexture::storageBytes() const
{
    std::size_t bytes = 0;
    for (const auto& level : d_->levels)
        bytes += level->data().pixels.capacity() * sizeof(std::uint32_t) + level->data().staging.capacity() +
                 level->data().extents.capacity() * sizeof(std::uint16_t) +
                 level->data().blocks.capacity() * sizeof(std::uint32_t) + level->data().resampled.bytes();
    return bytes;
}

std::uint32_t SoftTexture::levelCount() const { return static_cast<std::uint32_t>(d_->levels.size()); }

SoftResult SoftTexture::getLevelDesc(std::uint32_t level, SoftSurfaceDesc& out) const
{
    if (level >= d_->levels.size())
        return SoftResult::InvalidCall;
    out = d_->levels[level]->desc();
    return SoftResult::Ok;
}

SoftResult SoftTexture::lockRect(std::uint32_t level, SoftLockedRect& out, const SoftRect* rect, std::uint32_t flags)
{
    if (level >= d_->levels.size()) {
        out = SoftLockedRect{};
        return SoftResult::InvalidCall;
    }
    return d_->levels[level]->lockRect(out, rect, flags);
}

SoftResult SoftTexture::unlockRect(std::uint32_t level)
{
    if (level >= d_->levels.size())
        return SoftResult::InvalidCall;
    return d_->levels[level]->unlockRect();
}

SoftResult SoftTexture::getSurfaceLevel(std::uint32_t level, std::shared_ptr<SoftSurface>& out)
{
    out.reset();
    if (level >= d_->levels.size())
        return SoftResult::InvalidCall;
    // The caller shares ownership of the level, so the surface outlives the texture if it is still
    // held.
    out = d_->levels[level];
    return SoftResult::Ok;
}

// ---------------------------------------------------------- vertex buffers

std::shared_ptr<SoftVertexBuffer> SoftFactory::vertexBuffer(std::unique_ptr<SoftVertexBufferData> d)
{
    return std::shared_ptr<SoftVertexBuffer>(new SoftVertexBuffer(std::move(d)));
}

SoftVertexBuffer::SoftVertexBuffer(std::unique_ptr<SoftVertexBufferData> d) : d_(std::move(d)) {}
SoftVertexBuffer::~SoftVertexBuffer() = default;

SoftResult SoftVertexBuffer::lock(std::uint32_t offset, std::uint32_t size, void** out, std::uint32_t flags)
{
    SoftVertexBufferData& d = *d_;
    if (out)
        *out = nullptr;
    const std::uint64_t total = d.bytes.size();
    if (!out || d.locked || offset > total)
        return SoftResult::InvalidCall;
    // A size of 0 means the rest of the buffer. The sums are 64-bit: offset 16 with size
    // 0xFFFFFFF0 would wrap to 0 in 32 bits and pass the bound. Locking at the very end with size
    // 0 gives length 0 and is refused.
    const std::uint64_t length = size == 0 ? total - offset : size;
    if (offset + length > total || length == 0)
        return SoftResult::InvalidCall;
    if (flags & kSoftLockDiscard) {
        // Discarding gives up the old contents, so the range that earlier draws read is emptied.
        // The bytes stay as they were unless poisoning is on, which overwrites the entire buffer,
        // even for a partial lock, and so exposes code that still relies on old data.
        d.drawnLo = d.drawnHi = 0;
        if (softSeams().poisonOnDiscard)
            std::fill(d.bytes.begin(), d.bytes.end(), std::uint8_t{0xFF});
    } else if ((flags & kSoftLockNoOverwrite) && d.drawnLo < d.drawnHi) {
        // The caller promised not to touch what earlier draws read.
        if (offset < d.drawnHi && offset + length > d.drawnLo && d.stats)
            ++d.stats->noOverwriteHazards;
    }
    d.locked = true;
    *out = d.bytes.data() + offset;
    return SoftResult::Ok;
}

// The caller wrote straight into the buffer, so there is nothing to copy back; unlocking only
// clears the flag, and a second unlock in a row is refused.
SoftResult SoftVertexBuffer::unlock()
{
    if (!d_->locked)
        return SoftResult::InvalidCall;
    d_->locked = false;
    return SoftResult::Ok;
}
