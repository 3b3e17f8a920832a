/*
 * Implements the stream over plain memory. Fixed-size reads and writes first ask has() whether
 * enough bytes are left, then touch memory_ at position, and only then advance. Writes are held to
 * the same end as reads and do not extend it. Multi-byte values are put together byte by byte, so
 * neither the host's byte order nor the alignment of position matters.
 */
#include "engine/QMByteBuffer.h"

#include <cstring>

QMByteBuffer::QMByteBuffer(void* memory, int32_t start, int32_t length) : memory_(static_cast<uint8_t*>(memory))
{
    // A view that would reach past what a position can address is cut at
    // that limit rather than wrapping.
    if (start < 0)
        start = 0;
    // A null block gives an empty stream: has() then refuses even one byte, so memory_ is not
    // dereferenced.
    if (length < 0 || !memory)
        length = 0;
    int64_t last = static_cast<int64_t>(start) + length;
    if (last > INT32_MAX)
        last = INT32_MAX;
    // With origin at start, seek(0) returns to the first byte of the view, not of the block.
    lowerBound = origin = position = start;
    end = static_cast<int32_t>(last);
    byteOrderFlag = 1;
}

// Neither checks nor advances: callers ask has(n) first and move position afterwards. The bytes
// 0x12 0x34 give 0x3412 in little-endian order and 0x1234 in big-endian.
uint32_t QMByteBuffer::combine(int n) const
{
    const uint8_t* p = memory_ + position;
    uint32_t v = 0;
    if (littleEndian()) {
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | p[i];
    } else {
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
    }
    return v;
}

uint8_t QMByteBuffer::readU8()
{
    if (!has(1))
        throwIOException();
    return memory_[position++];
}

uint16_t QMByteBuffer::readU16()
{
    if (!has(2))
        throwIOException();
    uint16_t v = static_cast<uint16_t>(combine(2));
    position += 2;
    return v;
}

uint32_t QMByteBuffer::readU32()
{
    if (!has(4))
        throwIOException();
    uint32_t v = combine(4);
    position += 4;
    return v;
}

uint32_t QMByteBuffer::readU24()
{
    if (!has(3))
        throwIOException();
    uint32_t v = combine(3);
    position += 3;
    return v;
}

void QMByteBuffer::seek(int32_t offset) { position = seekTarget(offset); }

void QMByteBuffer::readBytes(void* dest, int32_t n)
{
    if (!has(n))
        throwIOException();
    // memcpy must not be given a null pointer even for no bytes, so an empty read skips it.
    if (n > 0)
        std::memcpy(dest, memory_ + position, static_cast<size_t>(n));
    position += n;
}

int32_t QMByteBuffer::readSome(void* dest, int32_t n)
{
    // A negative n would otherwise end up in take and move position backwards.
    if (n <= 0)
        return 0;
    int64_t take = remaining();
    if (take > n)
        take = n;
    if (take > 0)
        std::memcpy(dest, memory_ + position, static_cast<size_t>(take));
    position += static_cast<int32_t>(take);
    return static_cast<int32_t>(take);
}

void QMByteBuffer::writeBytes(const void* src, int32_t n)
{
    if (!has(n))
        throwIOException();
    // memmove, unlike memcpy, allows src to overlap the bytes being written, as when it points
    // into the same block.
    if (n > 0)
        std::memmove(memory_ + position, src, static_cast<size_t>(n));
    position += n;
}

void QMByteBuffer::writeU32(uint32_t value)
{
    if (!has(4))
        throwIOException();
    uint8_t* p = memory_ + position;
    for (int i = 0; i < 4; ++i) {
        // The shifts run 0, 8, 16, 24 for little-endian and 24, 16, 8, 0 for big-endian.
        int shift = littleEndian() ? 8 * i : 8 * (3 - i);
        p[i] = static_cast<uint8_t>(value >> shift);
    }
    position += 4;
}

void QMByteBuffer::writeU16(uint32_t value)
{
    if (!has(2))
        throwIOException();
    uint8_t* p = memory_ + position;
    // Only the low 16 bits are stored: 0x12345 is written as 0x2345.
    p[littleEndian() ? 0 : 1] = static_cast<uint8_t>(value);
    p[littleEndian() ? 1 : 0] = static_cast<uint8_t>(value >> 8);
    position += 2;
}

void QMByteBuffer::writeU8(uint32_t value)
{
    if (!has(1))
        throwIOException();
    memory_[position++] = static_cast<uint8_t>(value);
}

bool QMByteBuffer::tryRead(void* dest, int32_t elementSize, int32_t count)
{
    // Signs are tested before multiplying, since -2 x -4 would give 8 and could pass has().
    if (elementSize < 0 || count < 0)
        return false;
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (!has(n))
        return false;
    if (n > 0)
        std::memcpy(dest, memory_ + position, static_cast<size_t>(n));
    position += static_cast<int32_t>(n);
    return true;
}

bool QMByteBuffer::tryReadS32(int32_t* dest)
{
    if (!has(4))
        return false;
    *dest = static_cast<int32_t>(combine(4));
    position += 4;
    return true;
}

bool QMByteBuffer::tryReadU32(uint32_t* dest) { return tryReadS32(reinterpret_cast<int32_t*>(dest)); }

bool QMByteBuffer::tryReadS16(int16_t* dest)
{
    if (!has(2))
        return false;
    *dest = static_cast<int16_t>(combine(2));
    position += 2;
    return true;
}

bool QMByteBuffer::tryReadU16(uint16_t* dest) { return tryReadS16(reinterpret_cast<int16_t*>(dest)); }

bool QMByteBuffer::tryReadS8(int8_t* dest)
{
    if (!has(1))
        return false;
    *dest = static_cast<int8_t>(memory_[position++]);
    return true;
}

bool QMByteBuffer::tryReadU8(uint8_t* dest) { return tryReadS8(reinterpret_cast<int8_t*>(dest)); }
