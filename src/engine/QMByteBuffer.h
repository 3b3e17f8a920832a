#pragma once
// A stream over a memory block it does not own; the block must outlive it.
// Flag 1 (the default) reads and writes little-endian.
#include <cstdint>
#include <cstring>

#include "engine/Exception.h"
#include "engine/QMBuffer.h"

class QMByteBuffer final : public QMBuffer {
public:
    // The stream covers bytes start .. start + length of the block; positions
    // index the block directly.
    QMByteBuffer(void* memory, int32_t start, int32_t length);
    ~QMByteBuffer() override = default;

    uint8_t* memory() const { return memory_; }

    void flush() override {}
    int kind() const override { return 2; }

    uint8_t readU8() override;
    uint16_t readU16() override;
    uint32_t readU32() override;
    uint32_t readU24() override;
    void seek(int32_t offset) override;
    void readBytes(void* dest, int32_t n) override;
    int32_t readSome(void* dest, int32_t n) override;
    void writeBytes(const void* src, int32_t n) override;
    void writeU32(uint32_t value) override;
    void writeU16(uint32_t value) override;
    void writeU8(uint32_t value) override;
    bool tryRead(void* dest, int32_t elementSize, int32_t count) override;
    bool tryReadS32(int32_t* dest) override;
    bool tryReadU32(uint32_t* dest) override;
    bool tryReadS16(int16_t* dest) override;
    bool tryReadU16(uint16_t* dest) override;
    bool tryReadS8(int8_t* dest) override;
    bool tryReadU8(uint8_t* dest) override;

private:
    bool littleEndian() const { return byteOrderFlag != 0; }
    uint32_t combine(int n) const;

    uint8_t* memory_;
};
