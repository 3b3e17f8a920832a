#pragma once
// A stream over a C file. Flag 1 (the default) reads and writes big-endian.
#include <cstdio>

#include "engine/QMBuffer.h"

class QMFileBuffer final : public QMBuffer {
public:
    // Opens "w+b" when write is set, else "rb". Check isOpen(); callers
    // normally use open() instead.
    QMFileBuffer(const char* path, bool write);
    ~QMFileBuffer() override;

    // A new stream, or null when the file cannot be opened (or is larger
    // than a stream can address).
    static QMFileBuffer* open(const char* path, bool write);

    bool isOpen() const { return file_ != nullptr; }

    void flush() override;
    int kind() const override { return 1; }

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
    bool bigEndian() const { return byteOrderFlag != 0; }
    // Reads exactly n bytes at the position; false (position unchanged)
    // when the file delivers fewer.
    bool readExact(void* dest, int64_t n);
    // Writes n bytes at the position; false on a short write.
    bool writeExact(const void* src, int64_t n);
    uint32_t combine(const uint8_t* b, int n) const;

    std::FILE* file_ = nullptr;
    // C streams need a seek between a read and a following write (and back).
    enum class LastOp { None, Read, Write } lastOp_ = LastOp::None;
};
