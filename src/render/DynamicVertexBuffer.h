#pragma once
// The pool of dynamic vertex buffers, one per vertex format: each lock takes
// the next free range of a large buffer without waiting for earlier draws
// (NOOVERWRITE), and a lock that does not fit discards the buffer and starts
// again at its beginning (DISCARD). Main thread only.
#include <cstdint>
#include <memory>

class SoftVertexBuffer;

// Vertex size in bytes for the formats the renderer knows; 0 for any other.
unsigned fvfStride(unsigned fvf);

class DynamicVertexBuffer {
public:
    static constexpr unsigned kLargestSize = 65536;
    static constexpr unsigned kSmallestSize = 128;
    static constexpr unsigned kCapacityWithoutBuffer = 64;

    DynamicVertexBuffer* next = nullptr;
    uint8_t locked = 0;
    uint8_t dynamic = 0;
    unsigned capacity = 0;
    unsigned writeIndex = 0;
    unsigned fvf = 0;
    std::shared_ptr<SoftVertexBuffer> buffer;

    // Pushes the node at the head of the pool, then creates its buffer.
    DynamicVertexBuffer(unsigned fvf, bool dynamic);
    DynamicVertexBuffer(const DynamicVertexBuffer&) = delete;
    DynamicVertexBuffer& operator=(const DynamicVertexBuffer&) = delete;

    // Sizes halve from 65,536 vertices down to 128 until the device accepts one.
    void create();
    // Space for n vertices and the index of the first; null (first 0) when
    // there is no buffer, n is 0 or above the capacity, or the lock is refused.
    void* lock(unsigned n, unsigned& first);
    void unlock();
};

DynamicVertexBuffer* vertexBufferPool();
DynamicVertexBuffer* findOrCreateVertexBuffer(unsigned fvf, unsigned count, bool dynamic);
// Before a device reset: unbinds the stream and drops every dynamic buffer.
void releaseDynamicVertexBuffers();
// After a reset: makes every dynamic buffer again; write positions are kept.
void recreateDynamicVertexBuffers();
// Deletes every node and its buffer.
void destroyVertexBufferPool();
