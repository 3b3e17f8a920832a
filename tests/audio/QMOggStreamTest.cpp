/*
 * Tests the Ogg Vorbis path in three stages: converting decoded float samples to 16-bit frames at
 * 22050 Hz, decoding a whole file to one mono wave, and streaming a file through two buffers that
 * a player empties in turn. The inputs are hand-written samples or files encoded on the spot, so
 * expected lengths can be worked out from the recipe. In the stream tests fill() writes the free
 * buffer, buffer 1 first, and wave.advance() plays the part of the player and frees the other one.
 */
#include "audio/QMOggStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AudioFixtures.h"
#include "engine/QMByteBuffer.h"

using namespace audiotest;

namespace {

struct Converted {
    std::vector<int16_t> out;
    int consumed;
};

// Runs one conversion from a zero phase and keeps just the frames reported as written. It needs at
// least one channel, and channels of equal length, since the first one's length is used for all.
Converted convert(std::vector<std::vector<float>> channels, uint32_t rate, bool stereoOut, int maxFrames = 64)
{
    std::vector<float*> pcm;
    for (auto& c : channels)
        pcm.push_back(c.data());
    Converted r;
    // No expected value in the table is -7, so a frame that is counted but not written shows up in
    // the comparison.
    r.out.assign(static_cast<size_t>(maxFrames) * (stereoOut ? 2 : 1), -7);
    r.consumed = 0;
    uint32_t phase = 0;
    const int n = oggPcmToFrames(pcm.data(), static_cast<int>(channels.size()), static_cast<int>(channels[0].size()),
                                 &r.consumed, &phase, rate, stereoOut, r.out.data(), maxFrames);
    r.out.resize(static_cast<size_t>(n) * (stereoOut ? 2 : 1));
    return r;
}

// The wave belongs to the returned pointer, which is null when the decoder refuses the file.
std::unique_ptr<QMWave> decodeWhole(std::vector<uint8_t> file)
{
    QMByteBuffer stream(file.data(), 0, static_cast<int32_t>(file.size()));
    return std::unique_ptr<QMWave>(decodeOggToWave(&stream, static_cast<int32_t>(file.size())));
}

} // namespace

TEST(OggPcm, FloatToSixteenBitTable)
{
    struct Case {
        const char* name;
        std::vector<std::vector<float>> pcm;
        uint32_t rate;
        bool stereo;
        std::vector<int16_t> expected;
    };
    const float third = 1.0f / 3.0f;
    // Scaling by 32767 cuts towards zero, so 0.5 gives 16383 and -0.25 gives -8191. Clamping
    // differs by sign: -1.2 ends at -32768, while -1.0 gives -32767. Sums are shifted before they
    // must fit 16 bits: four channels of 0.5 add up to 65534, and >> 3 makes 8191. With three at
    // -0.3, -29490 >> 2 is -7373, not -7372.
    const std::vector<Case> cases = {
        {"over full scale clamps, never wraps",
         {{1.2f, -1.2f, 1.0f, -1.0f}},
         22050,
         true,
         {32767, 32767, -32768, -32768, 32767, 32767, -32767, -32767}},
        {"mono clamps the same way", {{1.2f, -1.2f}}, 22050, false, {32767, -32768}},
        {"stereo keeps the pair", {{0.5f, -0.25f}, {-0.5f, 0.125f}}, 22050, true, {16383, -16383, -8191, 4095}},
        {"stereo to mono: trunc((l + r) x 32767) >> 1",
         {{third, -0.1f}, {0.5f, -0.2f}},
         22050,
         false,
         {static_cast<int16_t>(static_cast<int>((third + 0.5f) * 32767.0f) >> 1),
          static_cast<int16_t>(static_cast<int>((-0.1f + -0.2f) * 32767.0f) >> 1)}},
        {"44100 takes every second sample", {{0.0f, 0.9f, 0.1f, 0.9f, 0.2f, 0.9f}}, 44100, false, {0, 3276, 6553}},
        // One bit per channel past the first, not the mean: three channels
        // are quartered, four are cut to an eighth; a negative sum shifts
        // arithmetically (towards minus infinity).
        {"three channels to mono: trunc(sum x 32767) >> 2",
         {{0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, -0.3f}},
         22050,
         false,
         {static_cast<int16_t>(static_cast<int>((0.3f + 0.3f + 0.3f) * 32767.0f) >> 2),
          static_cast<int16_t>(static_cast<int>((-0.3f + -0.3f + -0.3f) * 32767.0f) >> 2)}},
        {"four channels to mono: trunc(sum x 32767) >> 3",
         {{0.5f}, {0.5f}, {0.5f}, {0.5f}},
         22050,
         false,
         {static_cast<int16_t>(static_cast<int>(2.0f * 32767.0f) >> 3)}},
        {"11025 repeats each sample", {{0.5f, -0.5f}}, 11025, false, {16383, 16383, -16383, -16383}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.pcm, c.rate, c.stereo).out, c.expected);
    }
}

TEST(OggPcm, FractionalStepCarriesAcrossCalls)
{
    // 48000 Hz: output frame i reads source sample floor(i x 48000 / 22050).
    std::vector<float> ramp(1000);
    // Each sample scales back to its own index, so an output value tells which source sample was
    // read; truncation may make it one less, hence the tolerance of 1.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 32767.0f;
    float* pcm[] = {ramp.data()};
    std::vector<int16_t> out(600);
    int consumed = 0;
    uint32_t phase = 0;
    // Two calls, as across two packets of 500 samples each.
    int n1 = oggPcmToFrames(pcm, 1, 500, &consumed, &phase, 48000, false, out.data(), 600);
    // The position is relative to the packet, so it moves back by the 500 samples just passed. The
    // step is about 2.177: 230 frames come from the first packet and the next read falls at
    // 500.68, so consumed becomes 0 while phase keeps the fraction.
    consumed -= 500;
    float* second[] = {ramp.data() + 500};
    int n2 = oggPcmToFrames(second, 1, 500, &consumed, &phase, 48000, false, out.data() + n1, 600 - n1);
    ASSERT_EQ(n1 + n2, 460) << "1000 x 22050 / 48000, rounded up";
    for (int i = 0; i < n1 + n2; ++i) {
        const int64_t source = static_cast<int64_t>(i) * 48000 / 22050;
        ASSERT_NEAR(out[i], source, 1) << "frame " << i;
    }
}

TEST(OggDecode, WholeEffectsDecodeToTheirLastFrame)
{
    struct Case {
        const char* name;
        OggRecipe recipe;
        uint32_t frames;
    };
    // Lengths follow from the 22050 Hz output: 20000 frames at 44100 Hz become 10000, and 11025 at
    // 11025 Hz become 22050.
    const std::vector<Case> cases = {
        {"10000 frames", {1, 22050, 10000, OggPages::Natural, {}}, 10000},
        {"30000 frames on one page", {1, 22050, 30000, OggPages::Single, {}}, 30000},
        {"30000 frames on many pages", {1, 22050, 30000, OggPages::PerPacket, {}}, 30000},
        {"exactly one ring buffer", {1, 22050, 8192, OggPages::Natural, {}}, 8192},
        {"stereo 44100 halves", {2, 44100, 20000, OggPages::Natural, {}}, 10000},
        {"48000 keeps its speed", {1, 48000, 48000, OggPages::Natural, {}}, 22050},
        {"11025 keeps its speed", {1, 11025, 11025, OggPages::Natural, {}}, 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = decodeWhole(encodeOgg(c.recipe));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->channels, 1);
        // Two bytes a frame, and loopEnd is the size times 128: 10000 frames give 20000 and
        // 2560000.
        EXPECT_EQ(w->size, c.frames * 2);
        EXPECT_EQ(w->loopStart, 0u);
        EXPECT_EQ(w->loopEnd, c.frames * 2 * 128);
    }
}

TEST(OggDecode, DecodedSoundFollowsTheSource)
{
    // A slow full-scale-ish ramp survives the codec within a small error.
    OggRecipe recipe{1, 22050, 6000, OggPages::Natural,
                     [](int, int f) { return 0.5f * std::sin(static_cast<float>(f) * 0.01f); }};
    auto w = decodeWhole(encodeOgg(recipe));
    ASSERT_NE(w, nullptr);
    double err = 0;
    // The codec is lossy, so samples need only agree within 2000, about an eighth of the 16383
    // peak, and the 100 frames at either end are left out.
    for (int f = 100; f < 5900; ++f)
        err = std::max(err, std::fabs(w->data[f] - 0.5 * 32767 * std::sin(f * 0.01)));
    EXPECT_LT(err, 2000.0);
}

TEST(OggDecode, RefusesWhatIsNotOggVorbis)
{
    std::vector<uint8_t> junk(5000, 0x41);
    EXPECT_EQ(decodeWhole(junk), nullptr);
    std::vector<uint8_t> file = encodeOgg({1, 22050, 5000, OggPages::Natural, {}});
    EXPECT_EQ(decodeWhole(std::vector<uint8_t>(file.begin(), file.begin() + 200)), nullptr) << "headers cut short";

    QMOggStream s(true);
    QMByteBuffer stream(junk.data(), 0, static_cast<int32_t>(junk.size()));
    EXPECT_FALSE(s.attach(&stream, static_cast<int32_t>(junk.size())));
    QMByteBuffer shortStream(file.data(), 0, 100);
    EXPECT_FALSE(s.attach(&shortStream, static_cast<int32_t>(file.size()))) << "fewer bytes than stated";
    EXPECT_TRUE(s.fill(0.0f)) << "an unattached stream fills nothing";
}

TEST(OggDecode, DamageInTheAudioEndsOrSkipsButNeverFails)
{
    std::vector<uint8_t> file = encodeOgg({1, 22050, 20000, OggPages::PerPacket, {}});
    // Past the headers (as long as a file with no audio), into the packets.
    const size_t headers = encodeOgg({1, 22050, 0, OggPages::PerPacket, {}}).size();
    ASSERT_LT(headers + 500, file.size());
    // XOR with a non-zero value changes each byte it touches, so pages in this range fail their
    // Ogg checksum. With one packet a page only some packets are lost, which is why sound must
    // remain, but no more than 20000 frames.
    for (size_t i = headers + 100; i < headers + 500; ++i)
        file[i] ^= 0x5A;
    auto w = decodeWhole(file);
    ASSERT_NE(w, nullptr);
    EXPECT_LE(w->size, 20000u * 2);
    EXPECT_GT(w->size, 0u);
}

namespace {

class StreamTest : public ::testing::Test {
protected:
    void attach(const OggRecipe& recipe, bool stereo)
    {
        file = encodeOgg(recipe);
        stream = std::make_unique<QMOggStream>(stereo);
        QMByteBuffer source(file.data(), 0, static_cast<int32_t>(file.size()));
        ASSERT_TRUE(stream->attach(&source, static_cast<int32_t>(file.size())));
        // The stream keeps its own copy: the file may go.
        std::fill(file.begin(), file.end(), 0);
    }

    // Decodes the start of the recipe with a fresh stereo stream, to give the expected samples of
    // a first buffer. The recipe must yield at least kBufferFrames frames. EXPECT_TRUE is used
    // because ASSERT_TRUE cannot stand in a function that returns a value.
    std::vector<int16_t> reference(const OggRecipe& recipe)
    {
        QMOggStream ref(true);
        std::vector<uint8_t> f = encodeOgg(recipe);
        QMByteBuffer source(f.data(), 0, static_cast<int32_t>(f.size()));
        EXPECT_TRUE(ref.attach(&source, static_cast<int32_t>(f.size())));
        ref.fill(0.0f);
        return std::vector<int16_t>(ref.wave.buffer(1), ref.wave.buffer(1) + 2 * QMOggStream::kBufferFrames);
    }

    std::vector<uint8_t> file;
    std::unique_ptr<QMOggStream> stream;
};

// Counted in frames: a stereo buffer holds 2 * kN samples, a mono one kN.
const int kN = QMOggStream::kBufferFrames;

} // namespace

TEST_F(StreamTest, FillsOneBufferAheadAndWaitsForThePlayer)
{
    OggRecipe recipe{2, 22050, 40000, OggPages::Natural, {}};
    attach(recipe, true);
    stream->fill(0.0f);
    EXPECT_EQ(stream->lastFilledLength(), static_cast<uint32_t>(kN));
    EXPECT_EQ(stream->currentBuffer(), nullptr) << "the other buffer is the player's";
    const std::vector<int16_t> first(stream->wave.buffer(1), stream->wave.buffer(1) + 2 * kN);
    EXPECT_EQ(first, reference(recipe));
    // The player still holds buffer 0 and buffer 1 is full, so this call has nowhere to write.
    stream->fill(0.0f);
    EXPECT_EQ(stream->buffersCompleted(), 1u) << "no free buffer, nothing decoded";
    stream->wave.advance();
    stream->fill(0.0f);
    EXPECT_EQ(stream->buffersCompleted(), 2u);
}

TEST_F(StreamTest, AMonoSourceSoundsOnBothChannels)
{
    attach({1, 22050, 10000, OggPages::Natural, {}}, true);
    stream->fill(0.0f);
    const int16_t* b = stream->wave.buffer(1);
    int differ = 0;
    // Two silent channels would also be equal, so at least one non-zero sample is required.
    bool anySound = false;
    for (int f = 0; f < kN; ++f) {
        differ += b[2 * f] != b[2 * f + 1];
        anySound |= b[2 * f] != 0;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(anySound);
}

TEST_F(StreamTest, ALoopingStreamContinuesItsBufferWithTheFirstSamples)
{
    OggRecipe recipe{2, 22050, 10000, OggPages::Natural, {}};
    attach(recipe, true);
    const std::vector<int16_t> start = reference(recipe);
    stream->fill(0.0f);
    stream->wave.advance();
    stream->fill(0.0f); // the last 1808 frames, then the data run out
    EXPECT_EQ(stream->writePosition(), 10000u - kN);
    EXPECT_EQ(stream->currentBuffer(), stream->wave.buffer(0)) << "a part buffer is kept";
    stream->fill(0.0f); // starts the file again in the same buffer
    EXPECT_EQ(stream->buffersCompleted(), 2u);
    const int16_t* b = stream->wave.buffer(0);
    // 10000 - 8192 leaves 1808 frames, so the restarted file fills the other 6384, and 12768
    // samples are compared with its start.
    const int tail = 10000 - kN;
    for (int i = 0; i < 2 * (kN - tail); ++i)
        ASSERT_EQ(b[2 * tail + i], start[i]) << "sample " << i << " after the wrap";
}

TEST_F(StreamTest, AStreamThatDoesNotLoopEndsWithSilence)
{
    attach({1, 22050, 10000, OggPages::Natural, {}}, false);
    stream->loop = false;
    stream->fill(0.0f);
    stream->wave.advance();
    int16_t* b = stream->wave.buffer(0);
    // A non-zero filling proves that the stream itself writes the silence after the last 1808
    // frames.
    std::fill(b, b + kN, 1234);
    stream->fill(0.0f);
    stream->fill(0.0f);
    EXPECT_TRUE(stream->finished());
    EXPECT_EQ(stream->lastFilledLength(), 10000u - kN);
    EXPECT_EQ(stream->currentBuffer(), nullptr);
    EXPECT_EQ(stream->writePosition(), 0u);
    for (int f = 10000 - kN; f < kN; ++f)
        ASSERT_EQ(b[f], 0) << "frame " << f;
}

TEST_F(StreamTest, ReopenStartsTheTrackAgain)
{
    OggRecipe recipe{2, 22050, 40000, OggPages::Natural, {}};
    attach(recipe, true);
    stream->fill(0.0f);
    stream->wave.advance();
    stream->fill(0.0f);
    // Without this the next fill would go on at frame 16384 instead of the start. It works from
    // the stream's own copy, as the file bytes are already zeroed.
    ASSERT_TRUE(stream->reopen());
    stream->wave.advance();
    stream->fill(0.0f);
    const int16_t* b = stream->wave.buffer(1);
    EXPECT_EQ(std::vector<int16_t>(b, b + 2 * kN), reference(recipe));
}

TEST_F(StreamTest, AFailedAttachLeavesNothingOfTheOldFileBehind)
{
    attach({2, 22050, 40000, OggPages::Natural, {}}, true);
    stream->fill(0.0f);
    std::vector<uint8_t> cut(100, 0);
    QMByteBuffer shortStream(cut.data(), 0, 100);
    EXPECT_FALSE(stream->attach(&shortStream, 5000));
    // Frees a buffer, so that the old track, had it survived, would have room to decode into.
    stream->wave.advance();
    EXPECT_TRUE(stream->fill(0.0f));
    EXPECT_EQ(stream->currentBuffer(), nullptr);
}
