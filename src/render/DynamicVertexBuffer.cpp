/*
 * Hands out vertex space from a linked pool of buffers matched by vertex format and by dynamic or
 * static use. A caller gets a node, locks n vertices, writes them, unlocks, and draws from the
 * first index that lock returned. Each successful lock moves the node's write index on, and a
 * dynamic buffer wraps when it is full. Around a device reset, the dynamic buffers are dropped
 * first and made again afterwards.
 */
#include "render/DynamicVertexBuffer.h"

#include "render/DXGlobals.h"

namespace {
DynamicVertexBuffer* g_pool = nullptr;
} // namespace

unsigned fvfStride(unsigned fvf)
{
    constexpr unsigned xyz = kSoftFvfXyz, rhw = kSoftFvfXyzRhw, normal = kSoftFvfNormal, diffuse = kSoftFvfDiffuse,
                       tex1 = kSoftFvfTex1;
    // Each stride is the sum of its parts: position 12 bytes, or 16 with rhw, normal 12, diffuse
    // 4, texture coordinates 8. The largest is 12 + 12 + 4 + 8 = 36.
    switch (fvf) {
    case xyz: return 12;
    case rhw: return 16;
    case xyz | diffuse: return 16;
    case rhw | diffuse: return 20;
    case xyz | tex1: return 20;
    case xyz | normal: return 24;
    case rhw | tex1: return 24;
    case xyz | diffuse | tex1: return 24;
    case xyz | normal | diffuse: return 28;
    case rhw | diffuse | tex1: return 28;
    case xyz | normal | tex1: return 32;
    case xyz | normal | diffuse | tex1: return 36;
    default: return 0;
    }
}

DynamicVertexBuffer::DynamicVertexBuffer(unsigned format, bool isDynamic)
    : next(g_pool), dynamic(isDynamic ? 1 : 0), fvf(format)
{
    g_pool = this;
    create();
}

void DynamicVertexBuffer::create()
{
    if (buffer || !dxDeviceUsable())
        return;
    SoftDevice& device = *dxGlobals().device;
    const unsigned stride = fvfStride(fvf);
    const uint32_t usage = dynamic ? (kSoftUsageWriteOnly | kSoftUsageDynamic) : kSoftUsageWriteOnly;
    // Direct3D does not allow dynamic usage in the managed pool, and default-pool resources must
    // be released before a reset.
    const SoftPool pool = dynamic ? SoftPool::Default : SoftPool::Managed;
    for (unsigned size = kLargestSize; size >= kSmallestSize; size /= 2) {
        if (stride == 0)
            break;
        std::shared_ptr<SoftVertexBuffer> made;
        if (softSucceeded(device.createVertexBuffer(size * stride, usage, fvf, pool, made)) && made) {
            buffer = std::move(made);
            capacity = size;
            return;
        }
    }
    // A static node without a buffer still matches requests of up to 64 vertices in
    // findOrCreateVertexBuffer, so failures do not add a node each time.
    capacity = kCapacityWithoutBuffer;
}

void* DynamicVertexBuffer::lock(unsigned n, unsigned& first)
{
    first = 0;
    if (!dxDeviceUsable())
        return nullptr;
    if (!buffer)
        create();
    // A lock of nothing would mean "the whole buffer" to the device.
    if (!buffer || n == 0 || n > capacity)
        return nullptr;
    const unsigned stride = fvfStride(fvf);
    void* bits = nullptr;
    SoftResult r;
    // A static buffer never wraps, because its earlier ranges may still be drawn from.
    if (!dynamic) {
        if (writeIndex + n > capacity)
            return nullptr;
        r = buffer->lock(writeIndex * stride, n * stride, &bits, 0);
    } else if (writeIndex + n > capacity) {
        // With capacity 65536 and writeIndex 65000, a lock of 1000 restarts here, returns first 0
        // and leaves writeIndex at 1000.
        writeIndex = 0;
        r = buffer->lock(0, n * stride, &bits, kSoftLockDiscard);
    } else {
        r = buffer->lock(writeIndex * stride, n * stride, &bits, kSoftLockNoOverwrite);
    }
    if (!softSucceeded(r) || !bits)
        return nullptr;
    locked = 1;
    first = writeIndex;
    writeIndex += n;
    return bits;
}

void DynamicVertexBuffer::unlock()
{
    if (!dxDeviceUsable())
        return;
    if (!buffer) {
        create();
        return;
    }
    buffer->unlock();
    locked = 0;
}

DynamicVertexBuffer* vertexBufferPool() { return g_pool; }

DynamicVertexBuffer* findOrCreateVertexBuffer(unsigned fvf, unsigned count, bool dynamic)
{
    if (!dxDeviceUsable())
        return nullptr;
    for (DynamicVertexBuffer* n = g_pool; n; n = n->next) {
        if (n->fvf != fvf)
            continue;
        // Any count matches a dynamic node, since lock can wrap; a static node needs enough room
        // left.
        if (dynamic && n->dynamic)
            return n;
        if (!dynamic && !n->dynamic && n->writeIndex + count <= n->capacity)
            return n;
    }
    // The constructor links the node into the pool, which owns it.
    return new DynamicVertexBuffer(fvf, dynamic);
}

void releaseDynamicVertexBuffers()
{
    if (dxDeviceUsable())
        dxGlobals().device->setStreamSource(0, nullptr, 0);
    for (DynamicVertexBuffer* n = g_pool; n; n = n->next) {
        if (!n->dynamic)
            continue;
        n->buffer.reset();
        n->locked = 0;
    }
}

void recreateDynamicVertexBuffers()
{
    if (!dxDeviceUsable())
        return;
    for (DynamicVertexBuffer* n = g_pool; n; n = n->next)
        if (n->dynamic)
            n->create();
}

void destroyVertexBufferPool()
{
    while (DynamicVertexBuffer* n = g_pool) {
        g_pool = n->next;
        delete n;
    }
}
