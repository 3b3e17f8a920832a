/*
 * Builds WAV files byte by byte in memory and checks what the parser, the loader and the playback
 * types make of them. The helpers wrap the bytes in a stream: one returns the parsed format and
 * raw data, the other the converted wave. Format tests use the first, conversion tests the second.
 * The last two tests need no file: one walks a ring of buffers through filling and playing, the
 * other checks how pitch becomes a playback step.
 */
#include "audio/WavLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "AudioFixtures.h"
#include "audio/QMActiveWave.h"
#include "audio/QMWave.h"
#include "engine/QMByteBuffer.h"

using namespace audiotest;

namespace {

struct Parsed {
    bool ok = false;
    WaveFormat format;
    std::vector<uint8_t> data;
};

// The parser hands back a malloc'd block through data. It is copied out only on success, but freed
// either way, since freeing null does nothing.
Parsed parse(std::vector<uint8_t> file)
{
    QMByteBuffer stream(file.data(), 0, static_cast<int32_t>(file.size()));
    Parsed p;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    p.ok = parseWav(&stream, &p.format, &data, &size);
    if (p.ok)
        p.data.assign(data, data + size);
    std::free(data);
    return p;
}

// The stream and the file bytes are gone on return, so the wave must hold samples of its own. A
// refused file gives a null pointer.
std::unique_ptr<QMWave> load(std::vector<uint8_t> file)
{
    QMByteBuffer stream(file.data(), 0, static_cast<int32_t>(file.size()));
    return std::unique_ptr<QMWave>(loadWav(&stream));
}

// size counts bytes, two to each 16-bit sample.
std::vector<int> samplesOf(const QMWave& w) { return std::vector<int>(w.data, w.data + w.size / 2); }

const std::vector<uint8_t> kPcm16 = fmtRecord(1, 1, 22050, 16);
const std::vector<uint8_t> kData = s16Bytes({1, -2, 300});

// Writes the stated length apart from the payload, so the two can disagree, which a plain chunk
// helper would not allow.
std::vector<uint8_t> withFmtLength(uint32_t length, const std::vector<uint8_t>& payload)
{
    Bytes b;
    b.tag("RIFF").u32(0).tag("WAVE").tag("fmt ").u32(length).raw(payload);
    b.tag("data").u32(static_cast<uint32_t>(kData.size())).raw(kData);
    return b.v;
}

// Appends cbSize and then extraBytes counting up from 0xA0. The record is 18 + extraBytes long
// whatever cbSize claims: (32, 32) gives 50 bytes, (40, 4) only 22.
std::vector<uint8_t> fmtWithExtra(unsigned cbSize, size_t extraBytes)
{
    Bytes b;
    b.raw(kPcm16).u16(cbSize);
    for (size_t i = 0; i < extraBytes; ++i)
        b.u8(static_cast<unsigned>(0xA0 + i));
    return b.v;
}

} // namespace

TEST(ParseWav, RefusesMalformedFiles)
{
    std::vector<uint8_t> good = wavFile(kPcm16, kData);
    // Overwrites one four-byte tag in a copy of the good file, so that tag is the sole reason for
    // refusal.
    auto patched = [&](size_t at, const char* four) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + at, four, 4);
        return f;
    };
    // As a signed 32-bit number this length is -16, so a signed comparison with the bytes left
    // would let it through.
    Bytes hugeData;
    hugeData.tag("RIFF").u32(0).tag("WAVE").chunk("fmt ", kPcm16).tag("data").u32(0xFFFFFFF0u).raw(kData);
    // The LIST body starts at byte 44, and 44 + 0x7FFFFFF0 is more than a signed 32-bit position
    // can hold. The skip has to be checked before it is added.
    Bytes hugeSkip;
    hugeSkip.tag("RIFF").u32(0).tag("WAVE").chunk("fmt ", kPcm16).tag("LIST").u32(0x7FFFFFF0u).raw(kData);
    Bytes noData;
    noData.tag("RIFF").u32(0).tag("WAVE").chunk("fmt ", kPcm16).chunk("LIST", {1, 2, 3, 4});

    struct Bad {
        const char* name;
        std::vector<uint8_t> file;
    };
    const std::vector<Bad> cases = {
        {"not RIFF", patched(0, "RIFX")},
        {"not WAVE", patched(8, "AVI ")},
        {"fmt not first",
         [] {
             Bytes b;
             b.tag("RIFF").u32(0).tag("WAVE").chunk("LIST", {1, 2}).chunk("fmt ", kPcm16).chunk("data", kData);
             return b.v;
         }()},
        {"fmt of 15 bytes", withFmtLength(15, std::vector<uint8_t>(kPcm16.begin(), kPcm16.end() - 1))},
        {"fmt longer than the file", withFmtLength(0xFFFFFFFFu, kPcm16)},
        {"data shorter than stated",
         [&] {
             std::vector<uint8_t> f = good;
             f.pop_back();
             return f;
         }()},
        {"a data length far beyond the file", hugeData.v},
        {"a chunk length beyond the file", hugeSkip.v},
        {"no data chunk", noData.v},
        {"ends inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse(c.file).ok);
    }
}

// The data is compared each time because it comes out right only if the reader stepped over the
// whole format record, whatever its length.
TEST(ParseWav, ReadsFormatRecordsOfEveryLength)
{
    Parsed p16 = parse(wavFile(kPcm16, kData));
    ASSERT_TRUE(p16.ok);
    EXPECT_EQ(p16.format.formatTag, 1);
    EXPECT_EQ(p16.format.channels, 1);
    EXPECT_EQ(p16.format.samplesPerSec, 22050u);
    EXPECT_EQ(p16.format.avgBytesPerSec, 44100u);
    EXPECT_EQ(p16.format.blockAlign, 2);
    EXPECT_EQ(p16.format.bitsPerSample, 16);
    EXPECT_TRUE(p16.format.extra.empty());
    EXPECT_EQ(p16.data, kData);

    Parsed p18 = parse(wavFile(fmtWithExtra(0, 0), kData));
    ASSERT_TRUE(p18.ok);
    EXPECT_TRUE(p18.format.extra.empty());
    EXPECT_EQ(p18.data, kData);

    Parsed p50 = parse(wavFile(fmtWithExtra(32, 32), kData));
    ASSERT_TRUE(p50.ok);
    ASSERT_EQ(p50.format.extra.size(), 32u);
    EXPECT_EQ(p50.format.extra[0], 0xA0);
    EXPECT_EQ(p50.format.extra[31], 0xA0 + 31);
    EXPECT_EQ(p50.data, kData);

    Parsed claimsMore = parse(wavFile(fmtWithExtra(40, 4), kData));
    ASSERT_TRUE(claimsMore.ok);
    EXPECT_EQ(claimsMore.format.extra.size(), 4u) << "only the bytes the record holds";
}

// Rounding the 3 up to 4 would start the next identifier at the "a" of "fact", and the data would
// never be found.
TEST(ParseWav, SkipsChunksByExactlyTheirLength)
{
    // An odd length and no pad byte: the next identifier follows at once.
    Parsed p = parse(wavFile(kPcm16, kData, {{"LIST", {9, 9, 9}}, {"fact", {1, 0, 0, 0}}}));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.data, kData);
}

TEST(LoadWav, ConvertsEveryFileToMono16At22050)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> fmt;
        std::vector<uint8_t> data;
        std::vector<int> expected;
    };
    // 8-bit samples are centred on 128 and scaled by 256, so 255 becomes 127 * 256 = 32512. Stereo
    // and 44100 Hz average pairs, rounding down: -1 and -2 give -2, 30 and 41 give 35. 11025 Hz
    // puts a midpoint after each sample and repeats the last one.
    const std::vector<Case> cases = {
        {"the mixer's own format is copied", kPcm16, s16Bytes({5, -5, 32767, -32768}), {5, -5, 32767, -32768}},
        {"8-bit", fmtRecord(1, 1, 22050, 8), {128, 0, 255}, {0, -32768, 32512}},
        {"stereo", fmtRecord(1, 2, 22050, 16), s16Bytes({100, 200, -1, -2}), {150, -2}},
        {"44100", fmtRecord(1, 1, 44100, 16), s16Bytes({10, 20, 30, 41}), {15, 35}},
        {"11025", fmtRecord(1, 1, 11025, 16), s16Bytes({0, 100}), {0, 50, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = load(wavFile(c.fmt, c.data));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->channels, 1);
        EXPECT_EQ(samplesOf(*w), c.expected);
        EXPECT_EQ(w->loopStart, 0u);
        // Loop points count 1/256ths of a sample: size / 2 samples times 256 is size * 128.
        EXPECT_EQ(w->loopEnd, w->size * 128u);
    }
}

TEST(LoadWav, DecodesMsAdpcmThenConverts)
{
    // One mono block of nine bytes: six frames.
    Bytes fmt;
    // The 32 extra bytes are two 16-bit counts and seven pairs of 16-bit coefficients, 4 + 28.
    fmt.u16(2).u16(1).u32(44100).u32(44100 * 9 / 6).u16(9).u16(4).u16(32);
    fmt.u16(6).u16(7); // samples per block, coefficient pairs
    const int coefs[] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    for (int c : coefs)
        fmt.s16(c);
    Bytes data;
    // The header holds pair index 1, step 16, then the newer frame 100 and the older 50. Pair 1
    // (512, -256) predicts twice the last frame less the one before, so the first nibble gives 2 *
    // 100 - 50 + 1 * 16 = 166. The nibble F counts as -1: 2 * 264 - 166 - 16 = 346.
    data.u8(1).s16(16).s16(100).s16(50).u8(0x12).u8(0xF7);
    auto w = load(wavFile(fmt.v, data.v));
    ASSERT_NE(w, nullptr);
    // Decoded 50, 100, 166, 264, 346, 540 at 44100, then pairs averaged.
    EXPECT_EQ(samplesOf(*w), (std::vector<int>{75, 215, 443}));
}

// The first two hold whole frames of a sample type outside the conversions; the third ends right
// after its tag.
TEST(LoadWav, RefusesWhatItCannotConvert)
{
    auto floatWave = load(wavFile(fmtRecord(3, 1, 22050, 32), std::vector<uint8_t>(16, 0)));
    EXPECT_EQ(floatWave, nullptr);
    auto wide = load(wavFile(fmtRecord(1, 1, 22050, 24), std::vector<uint8_t>(12, 0)));
    EXPECT_EQ(wide, nullptr);
    auto broken = load({'R', 'I', 'F', 'F'});
    EXPECT_EQ(broken, nullptr);
}

// data is the buffer being played, and acquire hands out the next one to fill, or null once that
// would be the playing one. Only advance frees a buffer, by moving play on to the next.
TEST(QMWaveRing, AcquireAdvanceAndClear)
{
    QMBufferedWave ring(true, 2, 8);
    EXPECT_EQ(ring.bufferBytes(), 16u);
    EXPECT_EQ(ring.size, 16u);
    EXPECT_EQ(ring.loopEnd, 16u * 128u);
    EXPECT_EQ(ring.data, ring.buffer(0));
    EXPECT_EQ(ring.acquire(), ring.buffer(1));
    EXPECT_EQ(ring.acquire(), nullptr) << "buffer 0 is still playing";
    ring.advance();
    EXPECT_EQ(ring.data, ring.buffer(1));
    EXPECT_EQ(ring.acquire(), ring.buffer(0));
    EXPECT_EQ(ring.acquire(), nullptr);
    ring.buffer(0)[3] = 77;
    ring.clear();
    EXPECT_EQ(ring.buffer(0)[3], 0);

    QMBufferedWave one(false, 1, 8);
    EXPECT_EQ(one.acquire(), nullptr) << "a single buffer is always the player's";
    one.advance();
    EXPECT_EQ(one.data, one.buffer(0));
}

TEST(QMWavePitch, StepFollowsPitchAndFactor)
{
    QMWave w(false);
    w.pitchFactor = 1.0f;
    QMActiveWave v;
    // A step of 256 is one sample per output sample, so 1.5 * 1.0 * 256 = 384.
    v.start(&w, false, 1.0f, 1.5f);
    EXPECT_EQ(v.step, 384);
    // The new factor takes effect at the next setPitch: 1.0 * 0.5 * 256 = 128.
    w.pitchFactor = 0.5f;
    v.setPitch(1.0f);
    EXPECT_EQ(v.step, 128);
    v.setPitch(-1.0f);
    EXPECT_EQ(v.step, -128) << "truncated toward zero, sign kept";
    // The product is far beyond an integer's range, where a plain conversion is undefined, so the
    // step must come out as 0.
    v.setPitch(1e30f);
    EXPECT_EQ(v.step, 0) << "an absurd pitch holds the voice";
}
