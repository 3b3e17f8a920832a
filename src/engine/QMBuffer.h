#pragma once
// The stream interface every binary reader and writer goes through.
//
// Positions are absolute. Throwing reads raise IOException* (see
// engine/Exception.h) when the stream holds too few bytes; try-reads answer
// false instead. Every check happens before anything is read or written, so a
// failed operation leaves the position where it was. Lengths and counts are
// signed in the interface (they often come straight from a file): a negative
// one is refused like a shortfall, and all size arithmetic is done in 64 bits.
#include <cstdint>

class QMBuffer {
public:
    // Public because format readers use them directly: end - position is
    // what is left, end - origin the stream's length.
    int32_t lowerBound = 0; // the smallest position a seek reaches
    int32_t end = 0;        // one past the last byte
    int32_t position = 0;   // where the next read or write happens
    int32_t origin = 0;     // base of seek offsets
    // Byte order; 1 after construction. Its meaning is the implementation's:
    // a file stream reads big-endian under 1, a memory stream little-endian.
    uint8_t byteOrderFlag = 1;

    QMBuffer() = default;
    QMBuffer(const QMBuffer&) = delete;
    QMBuffer& operator=(const QMBuffer&) = delete;
    virtual ~QMBuffer() = default;

    virtual void flush() = 0;
    // 1 for a file stream, 2 for a memory stream.
    virtual int kind() const = 0;

    virtual uint8_t readU8() = 0;
    virtual uint16_t readU16() = 0;
    virtual uint32_t readU32() = 0;
    virtual uint32_t readU24() = 0;
    // The bits of readU32 as an IEEE single.
    float readFloat();

    // position = origin + offset, clamped to lowerBound..end.
    virtual void seek(int32_t offset) = 0;
    // The position such a seek reaches, worked out in 64 bits.
    int32_t seekTarget(int32_t offset) const;

    virtual void readBytes(void* dest, int32_t n) = 0;
    // Copies what is there, up to n bytes; never throws. Answers the count.
    virtual int32_t readSome(void* dest, int32_t n) = 0;

    virtual void writeBytes(const void* src, int32_t n) = 0;
    virtual void writeU32(uint32_t value) = 0;
    virtual void writeU16(uint32_t value) = 0;
    virtual void writeU8(uint32_t value) = 0;

    // false when fewer than elementSize x count bytes are left.
    virtual bool tryRead(void* dest, int32_t elementSize, int32_t count) = 0;
    bool tryReadFloat(float* dest);
    virtual bool tryReadS32(int32_t* dest) = 0;
    virtual bool tryReadU32(uint32_t* dest) = 0;
    virtual bool tryReadS16(int16_t* dest) = 0;
    virtual bool tryReadU16(uint16_t* dest) = 0;
    virtual bool tryReadS8(int8_t* dest) = 0;
    virtual bool tryReadU8(uint8_t* dest) = 0;

    // What is left to read, never negative.
    int64_t remaining() const
    {
        int64_t left = static_cast<int64_t>(end) - position;
        return left > 0 ? left : 0;
    }

protected:
    // true when n bytes (n >= 0) are left.
    bool has(int64_t n) const { return n >= 0 && remaining() >= n; }
};
