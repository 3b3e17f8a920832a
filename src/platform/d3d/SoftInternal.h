#pragma once
// Platform-internal: the data behind the software device's objects.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftRaster.h"

// Surface storage comes zeroed from the system and growing into it writes
// nothing, so pages never written (a texture's padding to its power-of-two
// size, clear texels of a fresh texture) take no memory.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        void* p = std::calloc(n, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    // A value-initialised element of zeroed storage is already zero.
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};
using SoftPixelStore = std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>>;

// Depth surfaces keep 24 bits whatever they are called (D16 keeps 16), so
// equal depths written by two draws compare equal.
struct SoftSurfaceData {
    SoftFormat format = SoftFormat::Unknown;
    std::uint32_t usage = 0;
    SoftPool pool = SoftPool::Default;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool depth = false;
    bool textureLevel = false; // lock seams apply to texture levels only

    // Colour: ARGB words; depth: quantised depths 0..depthMax. Allocated on
    // first use for the lower levels of a mip chain.
    SoftPixelStore pixels;
    // Where the back buffer's pixels are while it is drawn straight into the
    // window's surface (SoftPresenter::lend): width x height words at a pitch
    // of width, in place of the store, which is kept for when they come
    // back. Null while they live in the store.
    std::uint32_t* lent = nullptr;
    std::uint32_t depthMax = 0;
    // 0xFF000000 for formats without alpha: their pixels always read opaque.
    std::uint32_t alphaForce = 0;
    // For each row, the first and one past the last pixel whose alpha is not
    // 0 (recomputed on unlock; empty when unknown, as for render targets).
    std::vector<std::uint16_t> extents;
    // For each row, its longest run of pixels of full alpha (RasterTexture::
    // opaqueRuns), found and dropped with the extents.
    std::vector<std::uint16_t> opaqueRuns;
    // For each row, 1 where all its pixels hold one value (RasterTexture::
    // uniformRows), found and dropped with the extents.
    std::vector<std::uint8_t> uniformRows;
    // The bilinear blocks of a small power-of-two texture (RasterTexture::
    // blocks), made the first time a shape other than a rectangle is drawn
    // with it filtered after an upload, and dropped with the extents; empty
    // when not made.
    std::vector<std::uint32_t> blocks;
    // Whether every texel holds one value, uniformTexel (found on unlock
    // with the extents and dropped with them).
    bool uniform = false;
    std::uint32_t uniformTexel = 0;
    // No texel's alpha is below this (found on unlock with the extents and
    // dropped with them; 0 when not known).
    std::uint8_t minAlpha = 0;
    // A depth surface's values as the work queued so far leaves them.
    RasterDepthKnown depthKnown;
    // The pixels' generation and the keys of the work they were drawn by
    // (the rasteriser's); every change made from outside the rasteriser
    // (new storage, a lock that may write) renews it.
    RasterContent content;
    // The scaled rectangles drawn from it, resampled (RasterResampled), for
    // a texture whose contents are known from an upload; dropped with the
    // extents.
    RasterResampled resampled;

    bool locked = false;
    bool lockReadOnly = false;
    SoftRect lockRect;
    std::vector<std::uint8_t> staging; // locked memory of non-32-bit formats

    void ensureStorage();
    // The pixels, wherever they are (the store or the lent memory).
    std::uint32_t* base() { return lent ? lent : pixels.data(); }
    const std::uint32_t* base() const { return lent ? lent : pixels.data(); }
    std::uint32_t* row(std::uint32_t y) { return base() + static_cast<std::size_t>(y) * width; }
    void refreshExtents();
    // The extents, blocks, uniform value and resampled copies forgotten, as when the pixels are drawn over;
    // the queued draws that may read the blocks are drawn first.
    void forgetContents();
    // The bilinear blocks, made if need be, or null when the texture takes
    // none (not a power of two, too large, or its contents not known from
    // an upload).
    const std::uint32_t* bilinearBlocks();
};

struct SoftTextureData {
    std::vector<std::shared_ptr<SoftSurface>> levels;
    bool renderTarget = false;
};

struct SoftVertexBufferData {
    std::vector<std::uint8_t> bytes;
    std::uint32_t usage = 0;
    std::uint32_t fvf = 0;
    SoftPool pool = SoftPool::Default;
    bool locked = false;
    // Byte range drawn from since the last DISCARD (empty when lo >= hi).
    std::uint32_t drawnLo = 0;
    std::uint32_t drawnHi = 0;
    std::shared_ptr<SoftDeviceStats> stats; // the making device's counters
};

struct SoftFactory {
    static std::shared_ptr<SoftSurface> surface(SoftFormat format, std::uint32_t width, std::uint32_t height,
                                                std::uint32_t usage, SoftPool pool, bool allocate);
    static std::shared_ptr<SoftTexture> texture(std::unique_ptr<SoftTextureData> d);
    static std::shared_ptr<SoftVertexBuffer> vertexBuffer(std::unique_ptr<SoftVertexBufferData> d);
    static std::unique_ptr<SoftDevice> device();
};

// Draws the queued work of every device, before surface memory is looked at
// or changed from outside the rasteriser.
void softFlushDevices();
// The same, and every device's resolved states dropped, so that no draw
// after this uses a pointer a state held into a surface's side data.
void softForgetResolvedStates();

// Colour formats a render target may have (those of textures: SoftDevice.h).
bool softRenderTargetFormat(SoftFormat format);
bool softColourFormat(SoftFormat format); // any colour format the device knows

// Converts between a format's memory and ARGB words.
std::uint32_t softToArgb(SoftFormat format, const std::uint8_t* texel);
void softFromArgb(SoftFormat format, std::uint32_t argb, std::uint8_t* texel);
