#include "engine/QMFileBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <cstring>

#include "engine/Exception.h"

QMFileBuffer::QMFileBuffer(const char* path, bool write)
{
    if (!path)
        return;
    // Only a regular file is opened, and never in a way that waits: a pipe
    // or a device in a file's place (a loose picture the player replaced)
    // would hold open() until a writer came, and the start with it.
    struct stat st;
    if (::stat(path, &st) == 0 ? !S_ISREG(st.st_mode) : !(write && errno == ENOENT))
        return;
    const int flags = (write ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(path, flags, 0666);
    if (fd < 0)
        return;
    // The size from the file itself: seeking to the end and back would let
    // the C library fill its buffer early, hiding later changes to the file.
    // A pipe put in the file's place after the look above is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !(file_ = ::fdopen(fd, write ? "w+b" : "rb"))) {
        ::close(fd);
        return;
    }
    off_t size = st.st_size;
    // A stream addresses its bytes with signed 32-bit positions; a larger
    // file is refused rather than read with wrapped positions.
    if (size < 0 || size > INT32_MAX) {
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    lowerBound = origin = position = 0;
    end = static_cast<int32_t>(size);
    byteOrderFlag = 1;
}

QMFileBuffer::~QMFileBuffer()
{
    if (file_)
        std::fclose(file_);
}

QMFileBuffer* QMFileBuffer::open(const char* path, bool write)
{
    QMFileBuffer* f = new QMFileBuffer(path, write);
    if (!f->isOpen()) {
        delete f;
        return nullptr;
    }
    return f;
}

void QMFileBuffer::flush()
{
    if (file_)
        std::fflush(file_);
}

bool QMFileBuffer::readExact(void* dest, int64_t n)
{
    if (!file_ || !has(n))
        return false;
    if (n == 0)
        return true;
    if (lastOp_ == LastOp::Write && fseeko(file_, position, SEEK_SET) != 0)
        return false;
    lastOp_ = LastOp::Read;
    size_t got = std::fread(dest, 1, static_cast<size_t>(n), file_);
    if (got != static_cast<size_t>(n)) {
        // The file is shorter than it was when opened (or failed): report
        // the shortfall and put the file back where the stream says it is.
        std::clearerr(file_);
        fseeko(file_, position, SEEK_SET);
        return false;
    }
    position += static_cast<int32_t>(n);
    return true;
}

bool QMFileBuffer::writeExact(const void* src, int64_t n)
{
    if (!file_ || n < 0 || static_cast<int64_t>(position) + n > INT32_MAX)
        return false;
    if (n == 0)
        return true;
    if (lastOp_ == LastOp::Read && fseeko(file_, position, SEEK_SET) != 0)
        return false;
    lastOp_ = LastOp::Write;
    size_t put = std::fwrite(src, 1, static_cast<size_t>(n), file_);
    if (put != static_cast<size_t>(n)) {
        std::clearerr(file_);
        fseeko(file_, position, SEEK_SET);
        return false;
    }
    position += static_cast<int32_t>(n);
    if (position > end)
        end = position;
    return true;
}

uint32_t QMFileBuffer::combine(const uint8_t* b, int n) const
{
    uint32_t v = 0;
    if (bigEndian()) {
        for (int i = 0; i < n; ++i)
            v = (v << 8) | b[i];
    } else {
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | b[i];
    }
    return v;
}

uint8_t QMFileBuffer::readU8()
{
    uint8_t b;
    if (!readExact(&b, 1))
        throwIOException();
    return b;
}

uint16_t QMFileBuffer::readU16()
{
    uint8_t b[2];
    if (!readExact(b, 2))
        throwIOException();
    return static_cast<uint16_t>(combine(b, 2));
}

uint32_t QMFileBuffer::readU32()
{
    uint8_t b[4];
    if (!readExact(b, 4))
        throwIOException();
    return combine(b, 4);
}

uint32_t QMFileBuffer::readU24()
{
    uint8_t b[3];
    if (!readExact(b, 3))
        throwIOException();
    return combine(b, 3);
}

void QMFileBuffer::seek(int32_t offset)
{
    position = seekTarget(offset);
    if (file_) {
        fseeko(file_, position, SEEK_SET);
        lastOp_ = LastOp::None;
    }
}

void QMFileBuffer::readBytes(void* dest, int32_t n)
{
    if (!readExact(dest, n))
        throwIOException();
}

int32_t QMFileBuffer::readSome(void* dest, int32_t n)
{
    if (!file_ || n <= 0)
        return 0;
    int64_t take = remaining();
    if (take > n)
        take = n;
    if (take == 0)
        return 0;
    if (lastOp_ == LastOp::Write && fseeko(file_, position, SEEK_SET) != 0)
        return 0;
    lastOp_ = LastOp::Read;
    size_t got = std::fread(dest, 1, static_cast<size_t>(take), file_);
    if (got != static_cast<size_t>(take))
        std::clearerr(file_);
    position += static_cast<int32_t>(got);
    return static_cast<int32_t>(got);
}

void QMFileBuffer::writeBytes(const void* src, int32_t n)
{
    if (!writeExact(src, n))
        throwIOException();
}

void QMFileBuffer::writeU32(uint32_t value)
{
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(value >> (bigEndian() ? 8 * (3 - i) : 8 * i));
    if (!writeExact(b, 4))
        throwIOException();
}

void QMFileBuffer::writeU16(uint32_t value)
{
    uint8_t b[2];
    b[bigEndian() ? 1 : 0] = static_cast<uint8_t>(value);
    b[bigEndian() ? 0 : 1] = static_cast<uint8_t>(value >> 8);
    if (!writeExact(b, 2))
        throwIOException();
}

void QMFileBuffer::writeU8(uint32_t value)
{
    uint8_t b = static_cast<uint8_t>(value);
    if (!writeExact(&b, 1))
        throwIOException();
}

bool QMFileBuffer::tryRead(void* dest, int32_t elementSize, int32_t count)
{
    if (elementSize < 0 || count < 0)
        return false;
    return readExact(dest, static_cast<int64_t>(elementSize) * count);
}

bool QMFileBuffer::tryReadS32(int32_t* dest)
{
    uint8_t b[4];
    if (!readExact(b, 4))
        return false;
    *dest = static_cast<int32_t>(combine(b, 4));
    return true;
}

bool QMFileBuffer::tryReadU32(uint32_t* dest) { return tryReadS32(reinterpret_cast<int32_t*>(dest)); }

bool QMFileBuffer::tryReadS16(int16_t* dest)
{
    uint8_t b[2];
    if (!readExact(b, 2))
        return false;
    *dest = static_cast<int16_t>(combine(b, 2));
    return true;
}

bool QMFileBuffer::tryReadU16(uint16_t* dest) { return tryReadS16(reinterpret_cast<int16_t*>(dest)); }

bool QMFileBuffer::tryReadS8(int8_t* dest)
{
    uint8_t b;
    if (!readExact(&b, 1))
        return false;
    *dest = static_cast<int8_t>(b);
    return true;
}

bool QMFileBuffer::tryReadU8(uint8_t* dest) { return tryReadS8(reinterpret_cast<int8_t*>(dest)); }
