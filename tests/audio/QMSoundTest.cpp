/*
 * Checks mixing, voice pools, buffer hand-over, category levels and positional gains by comparing
 * mixed samples and voice state with worked values. A typical test plays a wave built in memory
 * and calls refill, which has the fake device finish its oldest buffer and returns what the next
 * update mixed into it. The first accepted play hands two zeroed buffers to the device, so a play
 * must come before the first refill. QMSound is static and shared between tests: the fixture opens
 * and closes it around each one, and tests without the fixture do that themselves. A stopped or
 * ended voice returns to its pool only at a later update, hence the stop and update(0.0f) that
 * close many loops.
 */
#include "SoundTestSupport.h"

#include <cmath>

using namespace audiotest;

namespace {

// One row of the mixer table: the wave and play arguments, and the output pairs they must give.
// The defaults describe a mono one-shot at its natural pitch with no delay.
struct MixCase {
    const char* name;
    std::vector<int> samples;
    bool stereo = false;
    bool loop = false;
    float pitch = 1.0f;
    uint32_t delay = 0;
    // Expected (left, right) from frame `from` on.
    int from = 0;
    std::vector<std::pair<int, int>> expected;
};

// Each sample's value is its own index, so an output value tells which sample the mixer read. Keep
// n at or below 32768, as makeWave narrows the values to 16 bits.
std::vector<int> ramp(int n)
{
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

std::vector<int> stereoFrames(int frames)
{
    // Left +100 x frame, right -(100 x frame + 1): a swap shows at once.
    std::vector<int> v;
    for (int i = 0; i < frames; ++i) {
        v.push_back(100 * i);
        // The extra 1 keeps the channels distinct even in frame 0, where the left is 0 and the
        // right is -1. That survives the clip: 32760 x -1 / 16385 is -1.99, which truncates to -1.
        v.push_back(-(100 * i + 1));
    }
    return v;
}

// The pair expected of a mono sample at full gain, which reaches both sides equally.
std::pair<int, int> same(float s) { return {softClip(s), softClip(s)}; }

} // namespace

TEST_F(SoundTest, MixerNumerics)
{
    // Positions advance by the pitch and the fraction is dropped when reading. In the last row the
    // three-frame loop at 1.25 goes 0, 1.25, 2.5, then 3.75 wraps to 0.75, then 2.0, then 3.25
    // wraps to 0.25, so frames 0, 1, 2, 0, 2, 0 are heard. The wrap has to keep the fraction:
    // restarting at exactly 0 would give frame 1 in fifth place. In the first row 32767 becomes
    // 32760 x 32767 / 49151 = 21839.
    const std::vector<MixCase> cases = {
        {"full scale bends through the soft clip",
         {32767, -32767, 0},
         false,
         false,
         1.0f,
         0,
         0,
         {{21839, 21839}, {-21839, -21839}, {0, 0}}},
        {"a looping 1000-sample wave plays 999 then 0",
         ramp(1000),
         false,
         true,
         1.0f,
         0,
         998,
         {same(998), same(999), same(0), same(1)}},
        {"a start delay counts output frames",
         {5000, 6000},
         false,
         false,
         1.0f,
         3,
         0,
         {{0, 0}, {0, 0}, {0, 0}, same(5000), same(6000), {0, 0}}},
        {"a one-shot ends with silence", {7000, 7000}, false, false, 1.0f, 0, 1, {same(7000), {0, 0}, {0, 0}}},
        // Nothing to loop over: taking the loop's length off the position
        // would leave it at the end for ever, reading past the data.
        {"a looping wave with no samples ends as a one-shot", {}, false, true, 1.0f, 0, 0, {{0, 0}, {0, 0}}},
        {"pitch 2 takes every second sample",
         ramp(10),
         false,
         false,
         2.0f,
         0,
         0,
         {same(0), same(2), same(4), same(6), same(8), {0, 0}}},
        {"stereo keeps its channels",
         stereoFrames(3),
         true,
         false,
         1.0f,
         0,
         0,
         {{softClip(0), softClip(-1)}, {softClip(100), softClip(-101)}, {softClip(200), softClip(-201)}, {0, 0}}},
        {"stereo at pitch 1.5 reads whole frames",
         stereoFrames(8),
         true,
         false,
         1.5f,
         0,
         0,
         {{softClip(0), softClip(-1)},
          {softClip(100), softClip(-101)},
          {softClip(300), softClip(-301)},
          {softClip(400), softClip(-401)},
          {softClip(600), softClip(-601)},
          {softClip(700), softClip(-701)},
          {0, 0}}},
        {"looping stereo at pitch 1.25 wraps onto a frame",
         stereoFrames(3),
         true,
         true,
         1.25f,
         0,
         0,
         {{softClip(0), softClip(-1)},
          {softClip(100), softClip(-101)},
          {softClip(200), softClip(-201)},
          {softClip(0), softClip(-1)},
          {softClip(200), softClip(-201)},
          {softClip(0), softClip(-1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto wave = makeWave(c.samples, c.stereo);
        // The test clock stands still at the time of the last submit, so no latency pad is added
        // and c.delay alone decides where the wave starts in the buffer.
        VoiceHandle v = QMSound::play(wave.get(), c.loop, 1.0f, c.pitch, -1, true, nullptr, c.delay);
        ASSERT_TRUE(v);
        std::vector<int16_t> out = refill();
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // The output is interleaved, so frame f has its left at 2f and its right at 2f + 1. A
            // row with from = 998 starts comparing at element 1996.
            const size_t f = static_cast<size_t>(c.from) + i;
            EXPECT_EQ(out[2 * f], c.expected[i].first) << "left of frame " << f;
            EXPECT_EQ(out[2 * f + 1], c.expected[i].second) << "right of frame " << f;
        }
        QMSound::stop(v);
        QMSound::update(0.0f);
        // A voice still held here would be mixed into the next row's buffer and spoil its values,
        // so the test stops at once.
        ASSERT_EQ(QMSound::freePlainVoices(), QMSound::kPoolSize);
    }
}

TEST_F(SoundTest, AnEmptyMixIsSilence)
{
    auto wave = constantWave(10, 1000);
    // Even a play stopped at once starts the output. Without it the device would hold no buffer
    // for refill to finish.
    QMSound::stop(QMSound::play(wave.get(), false, 1.0f, 1.0f));
    std::vector<int16_t> out = refill();
    EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
}

TEST_F(SoundTest, TwoVoicesSumBeforeTheClip)
{
    // Two voices at 16384 sum to 32768, and 32760 x 32768 / 49152 is 21840. The sum goes beyond 16
    // bits, so it must not be narrowed before the clip.
    auto wave = constantWave(4, 16384);
    QMSound::play(wave.get(), false, 1.0f, 1.0f);
    QMSound::play(wave.get(), false, 1.0f, 1.0f);
    std::vector<int16_t> out = refill();
    // Clipped separately they would give 2 x 16380.
    EXPECT_EQ(out[0], 21840);
    EXPECT_EQ(out[1], 21840);
}

TEST_F(SoundTest, AVoiceEndingReleasesItselfOnlyWhenAutoRelease)
{
    auto wave = constantWave(4, 1000);
    // The sixth argument is auto-release. Both waves last four frames, so both voices end inside
    // the one refill below and differ only in what happens afterwards.
    VoiceHandle kept = QMSound::play(wave.get(), false, 1.0f, 1.0f, -1, false);
    VoiceHandle freed = QMSound::play(wave.get(), false, 1.0f, 1.0f, -1, true);
    refill();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept.get()->playing);
    EXPECT_EQ(kept.get()->wave, wave.get());
    // The mix itself drops the wave of an auto-release voice, yet its handle stays usable until
    // the update that follows.
    EXPECT_EQ(freed.get()->wave, nullptr);
    QMSound::update(0.0f);
    EXPECT_FALSE(freed) << "the next update gives the voice back";
    EXPECT_TRUE(kept) << "a voice that does not auto-release waits for stop";
    EXPECT_EQ(QMSound::activeVoices(), 1);
    QMSound::stop(kept);
    QMSound::update(0.0f);
    EXPECT_EQ(QMSound::freePlainVoices(), QMSound::kPoolSize);
}

TEST_F(SoundTest, TheOddByteOfAWaveIsNeverPlayed)
{
    auto wave = std::make_unique<QMWave>(false);
    // Exactly 1001 bytes are allocated, so that a read of the 501st sample would cross the end of
    // the block.
    auto* block = static_cast<int16_t*>(std::malloc(1001));
    std::memset(block, 0x11, 1001);
    wave->adopt(block, 1001);
    VoiceHandle v = QMSound::play(wave.get(), true, 1.0f, 1.0f);
    // Positions count 256 to a 16-bit sample, which is 128 to a byte. The odd byte is dropped
    // first, leaving 1000 bytes or 500 samples, and so an end of 128000.
    EXPECT_EQ(v.get()->end, 1000u * 128u);
    refill(); // a looping voice crosses the end several times; ASan watches the reads
}

TEST_F(SoundTest, StereoWithAPartFrameEndsOnTheLastWholeFrame)
{
    // Five samples are two stereo frames and a left sample without its right. The end falls after
    // 8 bytes, four samples in, so the fifth is never paired with whatever lies behind it. Pitch
    // 1.5 makes the position arrive at that end off a whole frame.
    auto wave = makeWave({1, 2, 3, 4, 5}, true);
    VoiceHandle v = QMSound::play(wave.get(), false, 1.0f, 1.5f);
    EXPECT_EQ(v.get()->end, 8u * 128u);
    refill();
}

TEST_F(SoundTest, EndCallbackCanKeepOrStopALoop)
{
    static int calls;
    // The static outlives the test body, so a repeated run in the same process would otherwise
    // start from the old count.
    calls = 0;
    auto stopAtSecondWrap = [](QMActiveWave* v, int) {
        // The callback runs at each loop end and may clear playing to finish the voice there. With
        // two samples the wraps come after frames 1 and 3, so frame 3 is the last one heard and
        // frame 4 is silent.
        if (++calls == 2)
            v->playing = 0;
    };
    auto wave = makeWave({1000, 2000});
    QMSound::play(wave.get(), true, 1.0f, 1.0f, -1, true, stopAtSecondWrap);
    std::vector<int16_t> out = refill();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(out[2 * 3], softClip(2000));
    EXPECT_EQ(out[2 * 4], 0);
}

TEST_F(SoundTest, ABufferedWaveMovesItsRingOnAtTheLoopEnd)
{
    // The last argument is a buffer's size in bytes: 4 bytes are two mono samples.
    QMBufferedWave ring(false, 2, 4); // two buffers of two samples
    ring.buffer(0)[0] = ring.buffer(0)[1] = 100;
    ring.buffer(1)[0] = ring.buffer(1)[1] = 200;
    QMSound::play(&ring, true, 1.0f, 1.0f);
    std::vector<int16_t> out = refill();
    // Each loop end switches to the other buffer rather than replaying the same one, and after the
    // second the ring comes round to the first again.
    const int expected[] = {100, 100, 200, 200, 100, 100};
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(out[2 * f], softClip(static_cast<float>(expected[f]))) << f;
}

TEST_F(SoundTest, MutingMixesSilenceAndKeepsPositions)
{
    auto wave = makeWave(ramp(10000));
    VoiceHandle v = QMSound::play(wave.get(), true, 1.0f, 1.0f);
    refill();
    // Kept to show that the muted refill leaves the position alone. As the wave is a ramp, at /
    // 256 is both the index and the value of the sample due next, which the last check uses.
    const uint32_t at = v.get()->position;
    QMSound::setMuted(true);
    EXPECT_FALSE(QMSound::play(wave.get(), false, 1.0f, 1.0f)) << "plays are refused while muted";
    std::vector<int16_t> silent = refill();
    EXPECT_EQ(silent, std::vector<int16_t>(silent.size(), 0));
    EXPECT_EQ(v.get()->position, at);
    QMSound::setMuted(false);
    std::vector<int16_t> out = refill();
    EXPECT_EQ(out[0], softClip(static_cast<float>(at / 256)));
}

TEST_F(SoundTest, FirstPlayZeroesAndSubmitsBothBuffersThenEachReturnGetsOneRefill)
{
    EXPECT_TRUE(dev.written.empty());
    EXPECT_FALSE(QMSound::isStarted());
    // Dirties the first buffer beforehand, so that the zeros read back from the device below prove
    // that the first play cleared it.
    std::memset(QMSound::outputHeader(0)->data, 0x55, QMSound::kBufferBytes);
    auto wave = constantWave(30000, 1000);
    QMSound::play(wave.get(), false, 1.0f, 1.0f);
    ASSERT_EQ(dev.written.size(), 2u);
    EXPECT_EQ(dev.written[0], QMSound::outputHeader(0));
    EXPECT_EQ(dev.written[1], QMSound::outputHeader(1));
    // Playing one buffer's length of bytes also finishes that buffer, which is the return that the
    // next update answers.
    EXPECT_EQ(dev.play(QMSound::kBufferBytes), std::vector<uint8_t>(QMSound::kBufferBytes, 0));
    QMSound::play(wave.get(), false, 1.0f, 1.0f);
    EXPECT_EQ(dev.written.size(), 2u) << "started once";

    QMSound::update(0.0f);
    ASSERT_EQ(dev.written.size(), 3u) << "the returned buffer is refilled";
    EXPECT_EQ(dev.written[2], QMSound::outputHeader(0));
    QMSound::update(0.0f);
    EXPECT_EQ(dev.written.size(), 3u) << "nothing returned, nothing submitted";

    // The device now holds buffer 1 and the refilled buffer 0. Finishing both before an update
    // fills both finished slots, and that single update has to empty the two of them.
    dev.finishNext();
    dev.finishNext();
    QMSound::update(0.0f);
    EXPECT_EQ(dev.written.size(), 5u) << "two returns, two refills in one update";
    EXPECT_EQ(QMSound::finishedSlot(0), nullptr);
    EXPECT_EQ(QMSound::finishedSlot(1), nullptr);
}

TEST_F(SoundTest, TheCallbackNeverOverwritesAFullFirstSlot)
{
    WaveHeader* a = QMSound::outputHeader(0);
    WaveHeader* b = QMSound::outputHeader(1);
    // The callback is called by hand, with nothing submitted, to return two buffers with no update
    // in between. The first takes slot 0, and the second must go to slot 1 because slot 0 is still
    // full.
    QMSound::waveOutCallback(a, nullptr);
    QMSound::waveOutCallback(b, nullptr);
    EXPECT_EQ(QMSound::finishedSlot(0), a);
    EXPECT_EQ(QMSound::finishedSlot(1), b);
    QMSound::update(0.0f);
    EXPECT_EQ(QMSound::finishedSlot(0), nullptr);
}

namespace {

// A device that has played a buffer through by the time the caller gets back
// from handing it over, as happens when the main thread is held up for a
// buffer's length between the submit and what follows it.
class InstantWaveOut final : public WaveOutDevice {
public:
    std::vector<WaveHeader*> written;

    int deviceCount() override { return 1; }
    bool open(const WaveFormat&, WaveDoneCallback cb, void* u) override
    {
        // The stored callback doubles as the open flag: isOpen tests it and close clears it.
        done = cb;
        user = u;
        return true;
    }
    bool isOpen() const override { return done != nullptr; }
    bool prepare(WaveHeader* h) override { return h && h->data; }
    bool unprepare(WaveHeader*) override { return true; }
    bool write(WaveHeader* h) override
    {
        written.push_back(h);
        // Called before write returns, so the finished slot is filled while the caller is still
        // inside its submit. The header is recorded first, which keeps written in submit order.
        done(h, user);
        return true;
    }
    void restart() override {}
    void reset() override {}
    void close() override { done = nullptr; }

private:
    WaveDoneCallback done = nullptr;
    void* user = nullptr;
};

} // namespace

// Each finished-buffer slot is emptied before its buffer goes back to the
// device: were it emptied after the submit, a buffer already back in that
// window would find the first slot still holding it, take the second slot
// over the other buffer waiting there, and that buffer would never be played
// again.
TEST(SoundOutput, ABufferBackBeforeItsSlotIsEmptiedIsNotLost)
{
    // The fixture would install the ordinary fake device, so this test opens and closes the output
    // itself. The device lives on the stack and must be detached at the end, after shutdown has
    // finished with it.
    InstantWaveOut device;
    QMSound::useDevice(&device);
    ASSERT_TRUE(QMSound::init());
    auto wave = constantWave(100000, 1000);
    ASSERT_TRUE(QMSound::play(wave.get(), true, 1.0f, 1.0f)); // both buffers out, both back at once
    ASSERT_EQ(QMSound::finishedSlot(0), QMSound::outputHeader(0));
    ASSERT_EQ(QMSound::finishedSlot(1), QMSound::outputHeader(1));
    // Both slots are full on entry. The update empties slot 0 and submits buffer 0, which lands in
    // slot 0 again at once, and then does the same with slot 1. Each buffer is submitted once per
    // update, which makes four writes with the two from the play.
    QMSound::update(0.0f);
    ASSERT_EQ(device.written.size(), 4u);
    EXPECT_EQ(device.written[2], QMSound::outputHeader(0));
    EXPECT_EQ(device.written[3], QMSound::outputHeader(1)) << "the second buffer is refilled too";
    EXPECT_EQ(QMSound::finishedSlot(0), QMSound::outputHeader(0));
    EXPECT_EQ(QMSound::finishedSlot(1), QMSound::outputHeader(1)) << "both buffers stay in the ring";
    QMSound::shutdown();
    QMSound::useDevice(nullptr);
}

TEST_F(SoundTest, ShutdownReturnsBuffersWithoutRecordingThem)
{
    auto wave = constantWave(100, 1000);
    VoiceHandle v = QMSound::play(wave.get(), true, 1.0f, 1.0f);
    // Closing resets the device, which hands back the buffers still out. These returns must leave
    // the slots empty, or the next run would start with buffers recorded as finished that it never
    // submitted.
    QMSound::shutdown();
    EXPECT_EQ(dev.resets, 1);
    EXPECT_EQ(dev.closes, 1);
    EXPECT_EQ(QMSound::finishedSlot(0), nullptr);
    EXPECT_EQ(QMSound::finishedSlot(1), nullptr);
    EXPECT_FALSE(QMSound::outputHeader(0)->flags.load() & kWaveHeaderPrepared);
    EXPECT_FALSE(QMSound::isOpen());
    EXPECT_FALSE(v) << "handles of the closed output are retired without touching their voices";
    EXPECT_FALSE(QMSound::play(wave.get(), false, 1.0f, 1.0f));
    // Opens again for a new run.
    ASSERT_TRUE(QMSound::init());
    QMSound::play(wave.get(), false, 1.0f, 1.0f);
    EXPECT_EQ(dev.written.size(), 4u);
}

TEST(SoundOutput, RunsSilentWithoutADevice)
{
    // The two ways opening can fail are tried in turn: no device at all, then a device that
    // refuses to open. After either, play, update and shutdown must still be callable and do
    // nothing harmful to the caller.
    FakeWaveOut none;
    none.devices = 0;
    QMSound::useDevice(&none);
    EXPECT_FALSE(QMSound::init());
    FakeWaveOut broken;
    broken.failOpen = true;
    QMSound::useDevice(&broken);
    EXPECT_FALSE(QMSound::init());
    EXPECT_FALSE(QMSound::isOpen());
    auto wave = constantWave(10, 1);
    EXPECT_FALSE(QMSound::play(wave.get(), false, 1.0f, 1.0f));
    QMSound::update(0.016f);
    QMSound::shutdown();
    QMSound::useDevice(nullptr);
}

TEST_F(SoundTest, PlayRefusals)
{
    auto wave = constantWave(10, 1);
    // The refusals in order: no wave, zero volume, a category past the last one, and a negative
    // category other than -1. The value -1 selects the wave's own category, which is why setting
    // that to 7 refuses a play that names none.
    EXPECT_FALSE(QMSound::play(nullptr, false, 1.0f, 1.0f));
    EXPECT_FALSE(QMSound::play(wave.get(), false, 0.0f, 1.0f));
    EXPECT_FALSE(QMSound::play(wave.get(), false, 1.0f, 1.0f, 3));
    EXPECT_FALSE(QMSound::play3d(wave.get(), {}, 1, 10, false, 1.0f, 1.0f, -2));
    wave->category = 7;
    EXPECT_FALSE(QMSound::play(wave.get(), false, 1.0f, 1.0f)) << "a wave's own category is checked too";
    EXPECT_EQ(QMSound::freePlainVoices(), QMSound::kPoolSize);
    EXPECT_EQ(QMSound::freePositionalVoices(), QMSound::kPoolSize);
    EXPECT_TRUE(dev.written.empty()) << "a refused play starts nothing";
}

TEST_F(SoundTest, PoolsRunOutAndRefillAfterStop)
{
    auto wave = constantWave(100000, 1);
    std::vector<VoiceHandle> voices;
    // The handles are kept so that one voice can be stopped by name. The wave is long enough that
    // none ends by itself meanwhile.
    for (int i = 0; i < QMSound::kPoolSize; ++i)
        voices.push_back(QMSound::play(wave.get(), false, 1.0f, 1.0f));
    EXPECT_FALSE(QMSound::play(wave.get(), false, 1.0f, 1.0f));
    QMSound::stop(voices[5]);
    EXPECT_FALSE(QMSound::play(wave.get(), false, 1.0f, 1.0f)) << "freed only by the next update";
    QMSound::update(0.0f);
    EXPECT_TRUE(QMSound::play(wave.get(), false, 1.0f, 1.0f));

    // The plain pool is full again here, but positional voices have a pool of their own. With a
    // maximum of 100, a sound at exactly 100 is already culled, like the one at 150. The last play
    // passes false as its final argument, which turns culling off and so gets a voice at 150.
    QMSound::setListener({0, 0, 0});
    EXPECT_FALSE(QMSound::play3d(wave.get(), {100, 0, 0}, 10, 100, false, 1.0f, 1.0f));
    EXPECT_FALSE(QMSound::play3d(wave.get(), {0, 150, 0}, 10, 100, false, 1.0f, 1.0f));
    EXPECT_EQ(QMSound::freePositionalVoices(), QMSound::kPoolSize) << "culled plays take no voice";
    EXPECT_TRUE(QMSound::play3d(wave.get(), {0, 150, 0}, 10, 100, false, 1.0f, 1.0f, -1, true, false));
}

TEST_F(SoundTest, AStaleHandleCannotTouchTheVoiceThatReplacedIt)
{
    auto shortWave = constantWave(4, 1000);
    auto longWave = constantWave(100000, 1000);
    VoiceHandle old = QMSound::play(shortWave.get(), false, 1.0f, 1.0f);
    refill();
    // The refill ended the voice, but only this update returns it to the pool and retires the old
    // handle.
    QMSound::update(0.0f); // the ended voice goes back to its pool
    VoiceHandle now = QMSound::play(longWave.get(), true, 1.0f, 1.0f);
    ASSERT_TRUE(now);
    EXPECT_FALSE(old);
    QMSound::stop(old);
    EXPECT_FALSE(QMSound::setPitch(old, 3.0f));
    EXPECT_TRUE(now.get()->playing);
    // The step is the pitch in 1/256ths of a sample: 256 for 1.0 and 384 for 1.5. Had the stale
    // call at pitch 3 got through, it would read 768.
    EXPECT_EQ(now.get()->step, 256);
    EXPECT_TRUE(QMSound::setPitch(now, 1.5f));
    EXPECT_EQ(now.get()->step, 384);
}

TEST_F(SoundTest, LatencyPad)
{
    auto wave = constantWave(100000, 1);
    QMSound::play(wave.get(), false, 1.0f, 1.0f); // submits at 1000 ms
    struct Pad {
        uint32_t after;
        uint32_t frames;
    };
    // The pad shrinks by about 22 frames for each millisecond since the last submit and is gone at
    // 125 ms: 2733 after 1 ms, 2094 after 30. A play in the same millisecond as the submit gets
    // none, which is why the other tests find their waves at frame 0. The caller's own delay of 5
    // is added on top.
    for (Pad p : {Pad{0, 0}, Pad{1, 2733}, Pad{30, 2094}, Pad{124, 22}, Pad{125, 0}, Pad{400, 0}}) {
        g_testMs = 1000 + p.after;
        VoiceHandle v = QMSound::play(wave.get(), false, 1.0f, 1.0f, -1, true, nullptr, 5);
        EXPECT_EQ(v.get()->startDelayFrames, 5 + p.frames) << p.after << " ms after the submit";
        // Puts the timer back to the submit time and restarts the game clock on it, as SetUp does,
        // so every row is measured from the same submit.
        g_testMs = 1000;
        GameClock::reset();
    }
    QMSound::play3d(wave.get(), {}, 10, 100, false, 1.0f, 1.0f);
    g_testMs = 1030;
    VoiceHandle v3b = QMSound::play3d(wave.get(), {}, 10, 100, false, 1.0f, 1.0f);
    EXPECT_EQ(v3b.get()->startDelayFrames, 0u) << "positional plays get no pad";
}

TEST_F(SoundTest, CategoryVolumesAndFades)
{
    // Levels are bent when set: 0.5 reads back as 0.75, while 0 and 1 stay as they are. The calls
    // for categories 3 and -1 are out of range and must change nothing; reading category 3 answers
    // 0.
    QMSound::setCategoryVolume(kSoundSfx, 0.5f);
    QMSound::setCategoryVolume(kSoundAmbient, 2.0f);
    QMSound::setCategoryVolume(kSoundStream, -1.0f);
    QMSound::setCategoryVolume(3, 0.5f);
    QMSound::setCategoryFadeNow(-1, 0.5f);
    QMSound::update(0.0f);
    EXPECT_FLOAT_EQ(QMSound::categoryVolume(kSoundSfx), 0.75f);
    EXPECT_FLOAT_EQ(QMSound::categoryVolume(kSoundAmbient), 1.0f) << "levels above 1 are clamped";
    EXPECT_FLOAT_EQ(QMSound::categoryVolume(kSoundStream), 0.0f) << "levels below 0 are clamped";
    EXPECT_EQ(QMSound::categoryVolume(3), 0.0f);

    QMSound::setCategoryFadeTarget(kSoundAmbient, 0.0f);
    // A power of two is exact in binary, so 64 steps add up to exactly one second and the level
    // can be compared with 0 without a tolerance.
    const float dt = 1.0f / 64.0f;
    for (int i = 0; i < 63; ++i)
        QMSound::update(dt);
    EXPECT_FLOAT_EQ(QMSound::categoryFadeLevel(kSoundAmbient), dt);
    QMSound::update(dt);
    EXPECT_EQ(QMSound::categoryFadeLevel(kSoundAmbient), 0.0f) << "one second at speed 1";
    QMSound::update(dt);
    EXPECT_EQ(QMSound::categoryFadeLevel(kSoundAmbient), 0.0f) << "and no further";

    QMSound::setCategoryFadeTarget(kSoundAmbient, 1.0f);
    // A running fade moves in a straight line, so half a second from 0 gives 0.5. A fade level set
    // directly is bent like a volume, and the same 0.5 then reads 0.75.
    QMSound::update(0.5f);
    EXPECT_FLOAT_EQ(QMSound::categoryVolume(kSoundAmbient), 0.5f);
    QMSound::setCategoryFadeNow(kSoundAmbient, 0.5f);
    QMSound::update(0.0f);
    EXPECT_FLOAT_EQ(QMSound::categoryFadeLevel(kSoundAmbient), 0.75f);
}

TEST_F(SoundTest, CategoryVolumeScalesTheMix)
{
    auto wave = constantWave(10, 20000);
    wave->volume = 0.5f;
    QMSound::setCategoryVolume(kSoundAmbient, 0.5f); // gain 0.75
    QMSound::playAmbient(wave.get(), false, 0.8f, 1.0f);
    std::vector<int16_t> out = refill();
    // The play's volume 0.8 times the wave's 0.5 is 0.4, and the category's 0.75 brings it to 0.3.
    // The sample enters the clip at about 6000 and leaves it at 8781.
    EXPECT_EQ(out[0], softClip(20000.0f * (0.75f * 0.4f)));
}

namespace {

// The cast is unchecked: pass only handles that came from play3d.
QMActiveWave3d* positional(const VoiceHandle& v) { return static_cast<QMActiveWave3d*>(v.get()); }

// One placement and the gains it must give, relative to a listener at the origin. Distances
// default to a range of 100 to 500.
struct PlaceCase {
    const char* name;
    SoundVec3 at;
    float left;
    float right;
    bool audible;
    float minDistance = 100;
    float maxDistance = 500;
};

} // namespace

TEST_F(SoundTest, PositionalGainAndPan)
{
    // The fall-off expected at distance 300 in the range 100 to 500, about 0.444.
    const float inBetween = (2.0f / 3.0f) * (2.0f / 3.0f);
    // The side away from the sound is scaled by 1 - |x| / maximum, even within the minimum
    // distance: x = 50 gives 1 - 50 / 500 = 0.9 on the left. At x = 300 the left gets 0.444 x 0.4,
    // about 0.178, and the right keeps 0.444. Height and depth do not pan.
    const std::vector<PlaceCase> cases = {
        {"inside the minimum distance", {50, 0, 0}, 1.0f - 50.0f / 500.0f, 1.0f, true},
        {"exactly the minimum distance", {0, 100, 0}, 1.0f, 1.0f, true},
        {"between, on the right: quieter on the left", {300, 0, 0}, inBetween * (1.0f - 0.6f), inBetween, true},
        {"between, on the left: quieter on the right", {-300, 0, 0}, inBetween, inBetween * (1.0f - 0.6f), true},
        {"between, in depth", {0, 0, 300}, inBetween, inBetween, true},
        // No fall-off range: at that one distance the voice is inside it,
        // not 0 / 0, which would turn the whole mix to nothing.
        {"at the distance where minimum and maximum meet", {0, 100, 0}, 1.0f, 1.0f, true, 100, 100},
    };
    auto wave = constantWave(100000, 10000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceHandle v =
            QMSound::play3d(wave.get(), c.at, c.minDistance, c.maxDistance, false, 1.0f, 1.0f, -1, true, false);
        ASSERT_TRUE(v);
        std::vector<int16_t> out = refill();
        EXPECT_EQ(positional(v)->audible != 0, c.audible);
        EXPECT_NEAR(v.get()->leftGain, c.left, 1e-5);
        EXPECT_NEAR(v.get()->rightGain, c.right, 1e-5);
        // Uses the voice's actual gain, not the table's: the clip truncates to an integer, so a
        // difference within the 1e-5 tolerance could still shift the sample by one.
        EXPECT_EQ(out[0], softClip(10000.0f * v.get()->leftGain));
        EXPECT_EQ(out[1], softClip(10000.0f * v.get()->rightGain));
        QMSound::stop(v);
        QMSound::update(0.0f);
    }
}

TEST_F(SoundTest, AtOrBeyondTheMaximumDistanceAVoiceKeepsTimeSilently)
{
    auto wave = constantWave(100000, 10000);
    // 500 is exactly the maximum and already silent. Culling is off, since such a play would
    // otherwise be refused and there would be no voice to watch.
    for (float x : {500.0f, 800.0f}) {
        SCOPED_TRACE(x);
        VoiceHandle v = QMSound::play3d(wave.get(), {x, 0, 0}, 100, 500, false, 1.0f, 1.0f, -1, true, false);
        std::vector<int16_t> out = refill();
        EXPECT_EQ(QMSound::mixedVoices(), 1);
        EXPECT_FALSE(positional(v)->audible);
        // At pitch 1 a voice moves 256 per output frame, so it has advanced by the whole buffer
        // although nothing was heard.
        EXPECT_EQ(v.get()->position, 256u * QMSound::kBufferFrames);
        EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
        QMSound::stop(v);
        QMSound::update(0.0f);
    }
    // A voice set not to keep running is left out and waits where it is.
    VoiceHandle v = QMSound::play3d(wave.get(), {800, 0, 0}, 100, 500, false, 1.0f, 1.0f, -1, true, false);
    positional(v)->keepRunningWhileSilent = 0;
    refill();
    EXPECT_EQ(QMSound::mixedVoices(), 0);
    EXPECT_EQ(v.get()->position, 0u);
}

TEST_F(SoundTest, ASilentVoiceReachingItsEndLoopsOrStops)
{
    // Shorter than one buffer, so both voices reach their end within the single refill. The
    // looping one comes out at position 0 and still playing; the one-shot is stopped.
    auto wave = constantWave(1000, 10000);
    VoiceHandle looping = QMSound::play3d(wave.get(), {900, 0, 0}, 100, 500, true, 1.0f, 1.0f, -1, true, false);
    VoiceHandle once = QMSound::play3d(wave.get(), {900, 0, 0}, 100, 500, false, 1.0f, 1.0f, -1, true, false);
    refill();
    EXPECT_EQ(looping.get()->position, 0u);
    EXPECT_TRUE(looping.get()->playing);
    EXPECT_FALSE(once.get()->playing);
}

// Long mono waves at bent pitches take the mixer's gathering path (several
// frames per step); every frame must still be the sample under its 24.8
// position, including at the data's end, where the gather has to stop.
TEST_F(SoundTest, BentPitchesOnLongMonoWavesReadTheSampleUnderEachPosition)
{
    const int frames = QMSound::kBufferFrames;
    for (float pitch : {0.5f, 0.95f, 1.15f, 1.5f, 1.99f}) {
        for (bool endsInside : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pitch " << pitch << (endsInside ? ", ends inside" : ""));
            // The pitch is cut to 1/256ths and the expected index has to be worked out from that
            // step. At 1.15 the step is 294, so frame 100 reads sample 114 (29400 / 256), where
            // the uncut pitch would give 115.
            const int32_t step = static_cast<int32_t>(pitch * 256.0f);
            // Long enough for the whole buffer, or ending part-way through it.
            const int length = endsInside ? static_cast<int>(int64_t{frames / 2} * step / 256) + 3
                                          : static_cast<int>(int64_t{frames} * step / 256) + 64;
            std::vector<int> samples(static_cast<size_t>(length));
            for (int i = 0; i < length; ++i)
                samples[static_cast<size_t>(i)] = (i * 37) % 20000 - 10000;
            auto wave = makeWave(samples);
            VoiceHandle v = QMSound::play(wave.get(), false, 1.0f, pitch);
            ASSERT_TRUE(v);
            std::vector<int16_t> out = refill();
            int played = 0;
            for (int f = 0; f < frames; ++f) {
                const int64_t at = int64_t{f} * step / 256;
                if (at >= length)
                    break;
                const int16_t want = softClip(static_cast<float>(samples[static_cast<size_t>(at)]));
                ASSERT_EQ(out[2 * static_cast<size_t>(f)], want) << "frame " << f;
                ASSERT_EQ(out[2 * static_cast<size_t>(f) + 1], want) << "frame " << f;
                ++played;
            }
            for (int f = played; f < frames; ++f)
                ASSERT_EQ(out[2 * static_cast<size_t>(f)], 0) << "after the end, frame " << f;
            QMSound::stop(v);
            QMSound::update(0.0f);
        }
    }
}

// Every read path of the mixer (whole steps, strided steps and bent pitches,
// mono and stereo, with and without the gathering form) keeps the left and
// the right apart: a stereo wave's channels hold different content, and each
// voice weighs its left and right with different gains.
struct ChannelCase {
    const char* name;
    bool stereo;
    float pitch;
    int frames; // frames of the wave
};

// Found by googletest through the argument's type. It prints the case's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class MixerChannels : public SoundTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(MixerChannels, EachSideReadsItsOwnSampleAtItsOwnGain)
{
    const ChannelCase& c = GetParam();
    const int channels = c.stereo ? 2 : 1;
    std::vector<int> samples(static_cast<size_t>(c.frames * channels));
    for (int i = 0; i < c.frames; ++i) {
        // The left rises by 37 a frame while the right falls by 53, so a swapped or shared channel
        // cannot match for long.
        samples[static_cast<size_t>(i * channels)] = (i * 37) % 20000 - 10000;
        if (c.stereo)
            samples[static_cast<size_t>(i * 2 + 1)] = 9000 - (i * 53) % 18000;
    }
    auto wave = makeWave(samples, c.stereo);
    VoiceHandle v = QMSound::play(wave.get(), false, 1.0f, c.pitch);
    ASSERT_TRUE(v);
    // Set on the voice itself, between the play and the refill that mixes it, because play takes
    // one volume for both sides.
    v.get()->leftGain = 0.25f;
    v.get()->rightGain = 0.75f;
    std::vector<int16_t> out = refill();
    const int64_t step = static_cast<int64_t>(c.pitch * 256.0f);
    int played = 0;
    for (int f = 0; f < QMSound::kBufferFrames; ++f, ++played) {
        const int64_t at = int64_t{f} * step / 256;
        if (at >= c.frames)
            break;
        const size_t i = static_cast<size_t>(at * channels);
        const float left = static_cast<float>(samples[i]);
        // A mono wave has no second channel, so both sides read the same sample and differ only in
        // gain.
        const float right = static_cast<float>(samples[c.stereo ? i + 1 : i]);
        ASSERT_EQ(out[2 * static_cast<size_t>(f)], softClip(left * 0.25f)) << "left of frame " << f;
        ASSERT_EQ(out[2 * static_cast<size_t>(f) + 1], softClip(right * 0.75f)) << "right of frame " << f;
    }
    // Guards against a pass with next to nothing compared. The shortest case, 15 frames at pitch
    // 1.5, plays 10: frame 9 reads 13 and frame 10 would read 15, past the end.
    EXPECT_GT(played, 8);
    for (int f = played; f < QMSound::kBufferFrames; ++f) {
        ASSERT_EQ(out[2 * static_cast<size_t>(f)], 0) << "after the end, frame " << f;
        ASSERT_EQ(out[2 * static_cast<size_t>(f) + 1], 0) << "after the end, frame " << f;
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, MixerChannels,
    ::testing::Values(ChannelCase{"MonoWhole", false, 1.0f, 300}, ChannelCase{"MonoStrided", false, 2.0f, 300},
                      ChannelCase{"MonoBentShort", false, 1.5f, 15}, ChannelCase{"MonoBentLong", false, 1.15f, 2000},
                      ChannelCase{"StereoWhole", true, 1.0f, 300}, ChannelCase{"StereoStrided", true, 2.0f, 300},
                      ChannelCase{"StereoBent", true, 1.5f, 300}),
    [](const auto& info) { return std::string(info.param.name); });
