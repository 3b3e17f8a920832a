/*
 * Tests wave playback at three levels: the queue that hands out bytes, a fake device stepped by
 * hand, and the system's own device. Buffers are passed as header pointers and come back through a
 * callback once they have played, with the header's flags showing whether they are queued or done.
 * A device has to be opened and a header prepared before a write, and a queued header can't be
 * unprepared. Resetting the queue reports what it drops, while closing a device reports nothing.
 */
#include "platform/audio/FakeWaveOut.h"
#include "platform/audio/WaveOut.h"
#include "platform/audio/WaveQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The header points into this object's own bytes and the queue is given the header's address, so a
// buffer must stay in place while it is queued.
struct Buffer {
    std::vector<uint8_t> bytes;
    WaveHeader header;

    Buffer(size_t n, uint8_t fill) : bytes(n, fill)
    {
        header.data = bytes.data();
        header.length = static_cast<uint32_t>(n);
    }
};

// Keeps the headers in the order they were reported. It has no lock, so it suits tests where the
// callback runs inside a call the test itself makes.
struct Recorder {
    std::vector<WaveHeader*> done;
    static void callback(WaveHeader* h, void* user) { static_cast<Recorder*>(user)->done.push_back(h); }
};

} // namespace

TEST(WaveQueue, PlaysBuffersInOrderAndReportsEachOnceWhenItsLastByteIsOut)
{
    WaveQueue q;
    Recorder r;
    q.setCallback(&Recorder::callback, &r);
    Buffer a(6, 1), b(4, 2);
    q.push(&a.header);
    q.push(&b.header);

    std::vector<uint8_t> out(5);
    q.pull(out.data(), 5);
    EXPECT_EQ(out, std::vector<uint8_t>(5, 1));
    EXPECT_TRUE(r.done.empty()) << "one byte of the first buffer is still to play";

    // This pull crosses buffers: the last byte of the first and all four of the second, so both
    // finish within one call.
    q.pull(out.data(), 5);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 2, 2, 2}));
    ASSERT_EQ(r.done.size(), 2u);
    EXPECT_EQ(r.done[0], &a.header);
    EXPECT_EQ(r.done[1], &b.header);
    EXPECT_TRUE(a.header.flags.load() & kWaveHeaderDone);
    EXPECT_FALSE(a.header.flags.load() & kWaveHeaderQueued);

    // Starved: silence, and nothing reported again.
    std::fill(out.begin(), out.end(), 0xAA);
    q.pull(out.data(), 5);
    EXPECT_EQ(out, std::vector<uint8_t>(5, 0));
    EXPECT_EQ(r.done.size(), 2u);
}

TEST(WaveQueue, SilenceFillsTheRestOfAPullThatOutrunsTheQueue)
{
    WaveQueue q;
    Recorder r;
    q.setCallback(&Recorder::callback, &r);
    Buffer a(3, 7);
    q.push(&a.header);
    // Filled with a value other than silence, so the zeros expected below must have been written
    // by the pull.
    std::vector<uint8_t> out(6, 0xAA);
    q.pull(out.data(), out.size());
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7, 0, 0, 0}));
    EXPECT_EQ(r.done.size(), 1u);
}

TEST(WaveQueue, ResetDropsAndReportsEveryQueuedBufferInOrder)
{
    WaveQueue q;
    Recorder r;
    q.setCallback(&Recorder::callback, &r);
    Buffer a(4, 1), b(4, 2), c(4, 3);
    q.push(&a.header);
    q.push(&b.header);
    q.push(&c.header);
    std::vector<uint8_t> out(2);
    q.pull(out.data(), 2); // a half played
    // The half-played buffer counts as queued still, so it is reported first, along with the two
    // never started.
    q.reset();
    ASSERT_EQ(r.done.size(), 3u);
    EXPECT_EQ(r.done[0], &a.header);
    EXPECT_EQ(r.done[2], &c.header);
    EXPECT_EQ(q.queued(), 0u);

    // A buffer written after the reset starts from its first byte.
    q.push(&b.header);
    q.pull(out.data(), 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 2}));
}

TEST(FakeWaveOut, WriteNeedsAnOpenDeviceAndAPreparedHeader)
{
    FakeWaveOut dev;
    Recorder r;
    Buffer a(8, 1);
    EXPECT_FALSE(dev.write(&a.header)) << "closed";
    ASSERT_TRUE(dev.open(WaveFormat::pcm16(2, 22050), &Recorder::callback, &r));
    EXPECT_FALSE(dev.open(WaveFormat::pcm16(2, 22050), &Recorder::callback, &r)) << "already open";
    EXPECT_FALSE(dev.write(&a.header)) << "not prepared";
    ASSERT_TRUE(dev.prepare(&a.header));
    EXPECT_TRUE(dev.write(&a.header));
    EXPECT_FALSE(dev.write(&a.header)) << "already queued";
    EXPECT_FALSE(dev.unprepare(&a.header)) << "still queued";
    // The fake plays nothing by itself; the test finishes each buffer by hand, which runs the
    // callback and lets the header be unprepared.
    EXPECT_TRUE(dev.finishNext());
    EXPECT_EQ(r.done.size(), 1u);
    EXPECT_TRUE(dev.unprepare(&a.header));
    dev.close();
}

TEST(FakeWaveOut, CloseDropsQueuedBuffersWithoutAReport)
{
    FakeWaveOut dev;
    Recorder r;
    Buffer a(8, 1);
    ASSERT_TRUE(dev.open(WaveFormat::pcm16(2, 22050), &Recorder::callback, &r));
    dev.prepare(&a.header);
    dev.write(&a.header);
    dev.close();
    EXPECT_TRUE(r.done.empty());
    // The header must not stay marked as queued after a silent drop, or its owner could never
    // unprepare it.
    EXPECT_FALSE(a.header.flags.load() & kWaveHeaderQueued);
    EXPECT_FALSE(dev.finishNext());
}

TEST(FakeWaveOut, RefusesOddFormatsAndAbsentDevices)
{
    FakeWaveOut dev;
    WaveFormat adpcm = WaveFormat::pcm16(1, 22050);
    adpcm.formatTag = kWaveFormatMsAdpcm;
    EXPECT_FALSE(dev.open(adpcm, nullptr, nullptr));
    EXPECT_FALSE(dev.open(WaveFormat::pcm16(3, 22050), nullptr, nullptr));
    // The stereo format below opens in the tests above, so here only the missing device can refuse
    // it.
    dev.devices = 0;
    EXPECT_FALSE(dev.open(WaveFormat::pcm16(2, 22050), nullptr, nullptr));
    EXPECT_FALSE(dev.isOpen());
}

namespace {

// Atomic fields, because a real device may call back from a thread of its own while the test reads
// them.
struct ThreadRecorder {
    std::atomic<int> done{0};
    std::atomic<bool> closed{false};
    std::atomic<bool> lateCallback{false};
    static void callback(WaveHeader*, void* user)
    {
        auto* self = static_cast<ThreadRecorder*>(user);
        if (self->closed.load())
            self->lateCallback.store(true);
        self->done.fetch_add(1);
    }
};

// Waits at most 400 rounds of 5 ms, about two seconds, and returns as soon as the target is met.
// The last load also counts a callback that came during the final sleep.
bool waitFor(const std::atomic<int>& value, int target)
{
    for (int i = 0; i < 400 && value.load() < target; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return value.load() >= target;
}

} // namespace

// Runs on whatever audio driver the environment gives (the tests set SDL's
// dummy driver); with none the device must say so rather than fail later.
TEST(SystemWaveOut, PlaysWrittenBuffersAndStopsCleanly)
{
    WaveOutDevice& dev = systemWaveOut();
    ThreadRecorder r;
    if (dev.deviceCount() == 0 || !dev.open(WaveFormat::pcm16(2, 22050), &ThreadRecorder::callback, &r)) {
        EXPECT_FALSE(dev.isOpen());
        GTEST_SKIP() << "no audio device here";
    }
    // At 88200 bytes a second the short buffers last about 23 ms each and the long one nearly 12
    // seconds, so it can't finish before the close.
    Buffer a(2048, 0), b(2048, 0), c(1 << 20, 0);
    for (Buffer* buf : {&a, &b, &c})
        ASSERT_TRUE(dev.prepare(&buf->header));
    ASSERT_TRUE(dev.write(&a.header));
    ASSERT_TRUE(dev.write(&b.header));
    EXPECT_TRUE(waitFor(r.done, 2));
    // A long buffer is still playing when the device closes.
    ASSERT_TRUE(dev.write(&c.header));
    dev.close();
    // Set only once close has returned: a callback from then on is late, while one made during the
    // close shows as a count above 2.
    r.closed.store(true);
    // Gives a stray callback time to arrive while the recorder still exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(r.lateCallback.load());
    EXPECT_EQ(r.done.load(), 2);
    // Works only if the close took the unfinished buffer off the queue.
    EXPECT_TRUE(dev.unprepare(&c.header));
}
