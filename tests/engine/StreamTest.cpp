/*
 * Runs the same checks on two stream classes, one over memory and one over a file, mostly through
 * their common base QMBuffer. Fixture builds either kind over the same bytes and sets
 * byteOrderFlag, which has opposite meanings in the two. The tests pin down how calls fail: plain
 * reads and writes throw IOException, the try reads return false, and readSome answers the count
 * of bytes that arrived. A failed read or write must leave the position where it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Exception.h"
#include "engine/QMByteBuffer.h"
#include "engine/QMFileBuffer.h"
#include "support/TestSupport.h"

namespace {

// The exception is thrown as a pointer, so it is caught as one and handed to deleteException. An
// exception of another type is not caught here and fails the test.
bool throwsIO(const std::function<void()>& f)
{
    try {
        f();
    } catch (IOException* e) {
        deleteException(e);
        return true;
    }
    return false;
}

std::string writeBytes(const std::string& tag, const std::vector<uint8_t>& bytes)
{
    std::string path = (testsupport::freshDir(tag) / "data.bin").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the bytes, which must be in the file before a stream opens it by the
    // returned path.
    std::fclose(f);
    return path;
}

enum class Kind { Memory, File };

// One stream of either class over the same bytes.
struct Fixture {
    // Declared before stream, because the memory stream is built on bytes.data(): members are
    // constructed in this order and destroyed in reverse, so the bytes are there first and go
    // last.
    std::vector<uint8_t> bytes;
    std::unique_ptr<QMBuffer> stream;

    Fixture(Kind kind, std::vector<uint8_t> data, uint8_t flag) : bytes(std::move(data))
    {
        if (kind == Kind::Memory) {
            stream.reset(new QMByteBuffer(bytes.data(), 0, static_cast<int32_t>(bytes.size())));
        } else {
            stream.reset(QMFileBuffer::open(writeBytes("stream", bytes).c_str(), false));
        }
        // Neither kind is told its byte order when it is made, so the flag has to be set before
        // the first read.
        stream->byteOrderFlag = flag;
    }
};

// Flag 1 means low byte first in memory but high byte first in a file, and flag 0 swaps the two.
// With flag 1 the bytes 01 02 03 04 are thus 0x04030201 from memory and 0x01020304 from a file.
TEST(Streams, ByteOrderFollowsClassAndFlag)
{
    struct Case {
        Kind kind;
        uint8_t flag;
        uint32_t u32;
        uint16_t u16;
        uint32_t u24;
    };
    // Bytes 01 02 03 04 in every case.
    const Case cases[] = {
        {Kind::Memory, 1, 0x04030201, 0x0201, 0x030201},
        {Kind::Memory, 0, 0x01020304, 0x0102, 0x010203},
        {Kind::File, 1, 0x01020304, 0x0102, 0x010203},
        {Kind::File, 0, 0x04030201, 0x0201, 0x030201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == Kind::Memory ? "memory" : "file") << " flag " << int(c.flag));
        Fixture fx(c.kind, {1, 2, 3, 4}, c.flag);
        QMBuffer& s = *fx.stream;
        EXPECT_EQ(s.readU32(), c.u32);
        s.seek(0);
        EXPECT_EQ(s.readU16(), c.u16);
        s.seek(0);
        EXPECT_EQ(s.readU24(), c.u24);
        s.seek(0);
        uint32_t v = 0;
        ASSERT_TRUE(s.tryReadU32(&v));
        EXPECT_EQ(v, c.u32);
    }
}

TEST(Streams, WritesFollowTheSameOrderAsReads)
{
    for (Kind kind : {Kind::Memory, Kind::File})
        for (uint8_t flag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << int(kind) << " flag " << int(flag));
            std::unique_ptr<QMBuffer> s;
            // Exactly the room the writes below need: 4 + 2 + 1 bytes.
            std::vector<uint8_t> mem(7);
            std::string path;
            if (kind == Kind::Memory) {
                s.reset(new QMByteBuffer(mem.data(), 0, 7));
            } else {
                path = (testsupport::freshDir("write") / "w.bin").string();
                s.reset(QMFileBuffer::open(path.c_str(), true));
                ASSERT_TRUE(s);
            }
            s->byteOrderFlag = flag;
            s->writeU32(0xA1B2C3D4);
            s->writeU16(0xE5F6);
            s->writeU8(0x77);
            EXPECT_EQ(s->position, 7);
            // The memory stream has this end from the start; the new file's end has to grow with
            // the writes.
            EXPECT_EQ(s->end, 7);
            // A file opened for writing must also let its bytes be read back.
            s->seek(0);
            EXPECT_EQ(s->readU32(), 0xA1B2C3D4u);
            EXPECT_EQ(s->readU16(), 0xE5F6u);
            EXPECT_EQ(s->readU8(), 0x77u);
        }
}

TEST(Streams, FailedOperationsLeaveThePositionAlone)
{
    for (Kind kind : {Kind::Memory, Kind::File}) {
        SCOPED_TRACE(kind == Kind::Memory ? "memory" : "file");
        Fixture fx(kind, {1, 2, 3, 4, 5}, 1);
        QMBuffer& s = *fx.stream;
        s.seek(2); // three bytes left
        // A recognisable value, to show that a failed try read leaves its output alone.
        uint32_t u32 = 0xDEAD;
        EXPECT_FALSE(s.tryReadU32(&u32));
        EXPECT_EQ(u32, 0xDEADu);
        EXPECT_TRUE(throwsIO([&] { s.readU32(); }));
        uint8_t dst[8] = {};
        EXPECT_TRUE(throwsIO([&] { s.readBytes(dst, 4); }));
        // Two items of two bytes need 4, and 3 are left. One item would fit, but tryRead takes all
        // or nothing.
        EXPECT_FALSE(s.tryRead(dst, 2, 2));
        EXPECT_EQ(s.position, 2);
        // The failed calls used up nothing: 03 04 05 can still be read, in the order that flag 1
        // means for each kind.
        EXPECT_EQ(s.readU24(), kind == Kind::Memory ? 0x050403u : 0x030405u);
        EXPECT_TRUE(throwsIO([&] { s.readU8(); }));
        EXPECT_EQ(s.position, 5);
    }
}

TEST(Streams, NegativeAndOverflowingLengthsAreRefused)
{
    for (Kind kind : {Kind::Memory, Kind::File}) {
        Fixture fx(kind, std::vector<uint8_t>(16, 0xAB), 1);
        QMBuffer& s = *fx.stream;
        uint8_t dst[16] = {};
        // tryRead multiplies its two numbers into a length, so each has to be checked before the
        // product. -4 times -4 would be 16, just the size of this buffer, and 0x10000 times
        // 0x10000 is 0 in 32 bits.
        EXPECT_TRUE(throwsIO([&] { s.readBytes(dst, -1); }));
        EXPECT_EQ(s.readSome(dst, -5), 0);
        EXPECT_FALSE(s.tryRead(dst, -4, -4)) << "a product of two negatives is not a length";
        EXPECT_FALSE(s.tryRead(dst, 0x10000, 0x10000)) << "2^32 must not wrap to 0";
        EXPECT_FALSE(s.tryRead(dst, 4, -1));
        EXPECT_EQ(s.position, 0);
        EXPECT_EQ(dst[0], 0);
    }
    std::vector<uint8_t> mem(4);
    QMByteBuffer m(mem.data(), 0, 4);
    EXPECT_TRUE(throwsIO([&] { m.writeBytes(mem.data(), -1); }));
}

TEST(Streams, MemoryWriteWithoutRoomWritesNothing)
{
    std::vector<uint8_t> mem = {9, 9, 9, 9, 9};
    QMByteBuffer s(mem.data(), 0, 5);
    s.seek(2);
    // Three bytes are left and four are wanted. The room is checked before the first byte goes
    // out, so the block keeps its nines instead of taking part of the number.
    EXPECT_TRUE(throwsIO([&] { s.writeU32(0x01020304); }));
    EXPECT_EQ(mem, (std::vector<uint8_t>{9, 9, 9, 9, 9}));
    EXPECT_EQ(s.position, 2);
    const uint8_t src[4] = {1, 2, 3, 4};
    EXPECT_TRUE(throwsIO([&] { s.writeBytes(src, 4); }));
    EXPECT_EQ(mem, (std::vector<uint8_t>{9, 9, 9, 9, 9}));
}

TEST(Streams, SeekClampsAndReadSomeTakesWhatIsLeft)
{
    for (Kind kind : {Kind::Memory, Kind::File}) {
        Fixture fx(kind, {10, 11, 12, 13, 14, 15}, 1);
        QMBuffer& s = *fx.stream;
        s.seek(1000);
        EXPECT_EQ(s.position, 6);
        s.seek(-3);
        EXPECT_EQ(s.position, 0);
        s.seek(0x7FFFFFFF); // origin + offset must not wrap
        EXPECT_EQ(s.position, 6);
        s.seek(4);
        uint8_t dst[10] = {};
        // From offset 4 two of the six bytes remain. At the end the answer is 0, and nothing is
        // thrown.
        EXPECT_EQ(s.readSome(dst, 10), 2);
        EXPECT_EQ(dst[0], 14);
        EXPECT_EQ(dst[1], 15);
        EXPECT_EQ(s.readSome(dst, 10), 0);
    }
}

TEST(Streams, SignedTryReadsKeepTheStreamBytes)
{
    Fixture fx(Kind::Memory, {0x01, 0x80, 0xFF}, 0); // big-endian
    int16_t v = 0;
    ASSERT_TRUE(fx.stream->tryReadS16(&v));
    // High byte first, 01 80 is 0x0180, or 384. The low byte has its top bit set, so widening it
    // as a signed number before joining the two would spoil the result.
    EXPECT_EQ(v, 384);
    int8_t b = 0;
    ASSERT_TRUE(fx.stream->tryReadS8(&b));
    EXPECT_EQ(b, -1);
    EXPECT_FALSE(fx.stream->tryReadS8(&b));
}

TEST(Streams, SixteenBitTryReadsOfBothSignsGiveTheSameBytes)
{
    struct Case {
        Kind kind;
        uint8_t flag;
        uint16_t value; // of the bytes 01 80
    };
    const Case cases[] = {
        {Kind::Memory, 1, 0x8001},
        {Kind::Memory, 0, 0x0180},
        {Kind::File, 1, 0x0180},
        {Kind::File, 0, 0x8001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == Kind::Memory ? "memory" : "file") << " flag " << int(c.flag));
        // Five bytes make two 16-bit values with one left over, so the third read must fail and
        // leave the position at 4.
        Fixture fx(c.kind, {0x01, 0x80, 0x01, 0x80, 0x7F}, c.flag);
        uint16_t u = 0;
        ASSERT_TRUE(fx.stream->tryReadU16(&u));
        EXPECT_EQ(u, c.value);
        int16_t s = 0;
        ASSERT_TRUE(fx.stream->tryReadS16(&s));
        // 0x8001 is negative as a signed number, so it is cast back to compare the bits.
        EXPECT_EQ(static_cast<uint16_t>(s), c.value);
        EXPECT_FALSE(fx.stream->tryReadU16(&u)) << "one byte left";
        EXPECT_EQ(fx.stream->position, 4);
    }
}

TEST(Streams, MemoryViewStartsAtItsStartOffset)
{
    std::vector<uint8_t> mem = {1, 2, 3, 4, 5, 6};
    QMByteBuffer s(mem.data(), 2, 3);
    // Positions count from the start of the memory block, not of the view: three bytes from index
    // 2 end at 5, and the first byte read is 3.
    EXPECT_EQ(s.position, 2);
    EXPECT_EQ(s.end, 5);
    EXPECT_EQ(s.readU8(), 3);
    s.seek(-1);
    EXPECT_EQ(s.position, 2) << "the start is the lower bound";
    s.seek(10);
    EXPECT_EQ(s.position, 5);
}

TEST(Streams, FileShorterThanItsBookkeepingIsAShortRead)
{
    std::string path = writeBytes("shrink", {1, 2, 3, 4, 5, 6, 7, 8});
    std::unique_ptr<QMFileBuffer> s(QMFileBuffer::open(path.c_str(), false));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->end, 8);
    // Another writer cuts the file after the stream measured it.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite("\x01\x02", 1, 2, f);
    std::fclose(f);
    uint8_t dst[8];
    // The stream still believes in 8 bytes while the file holds 2, so the shortage shows only when
    // the file is read. Even then the position must stay at 0.
    EXPECT_TRUE(throwsIO([&] { s->readBytes(dst, 8); }));
    EXPECT_EQ(s->position, 0);
    uint32_t v;
    EXPECT_FALSE(s->tryReadU32(&v));
    EXPECT_EQ(s->readSome(dst, 8), 2) << "readSome answers what really arrived";
}

TEST(Streams, FileOpenFailsCleanly)
{
    std::string missing = (testsupport::freshDir("missing") / "nope.bin").string();
    // A missing file and a null path both give a null pointer rather than an exception.
    EXPECT_EQ(QMFileBuffer::open(missing.c_str(), false), nullptr);
    EXPECT_EQ(QMFileBuffer::open(nullptr, false), nullptr);
}

TEST(Streams, FloatsTravelAsTheirBits)
{
    std::vector<uint8_t> mem(8);
    QMByteBuffer s(mem.data(), 0, 8);
    // The bits go in as whole numbers: 0x3FC00000 has sign 0, exponent 127 and fraction one half,
    // which is 1.5. The flag is left as it is, since writes and reads follow the same order.
    s.writeU32(0x3FC00000); // 1.5
    s.writeU32(0xC0200000); // -2.5
    s.seek(0);
    EXPECT_EQ(s.readFloat(), 1.5f);
    float f = 0;
    ASSERT_TRUE(s.tryReadFloat(&f));
    EXPECT_EQ(f, -2.5f);
    // The eight bytes held two floats, so a third has nothing left to read.
    EXPECT_FALSE(s.tryReadFloat(&f));
}

} // namespace
