/*
 * Checks the audio format converter against samples worked out by hand, for PCM to 16-bit PCM and
 * for MS ADPCM decoding, and checks which formats it refuses. Small builders make formats and
 * little-endian sample bytes; a shared helper opens a stream, sizes the output from the stream's
 * own answer, converts and decodes the result back to integers. Formats are judged when a stream
 * is opened, while faults in the data or too small an output show only when converting.
 */
#include "platform/audio/AcmStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Derives the frame size and byte rate from the other fields: 16 bits and 2 channels at 22050 give
// 4 bytes a frame and 88200 bytes a second.
WaveFormat pcm(uint16_t bits, uint16_t channels, uint32_t rate)
{
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.bitsPerSample = bits;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// Writes the low byte first, so -32768 becomes 00 80. Going through uint16_t keeps the shift on a
// non-negative value.
std::vector<uint8_t> s16Bytes(const std::vector<int>& samples)
{
    std::vector<uint8_t> out;
    for (int s : samples) {
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(s));
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

// Reads only the first n bytes and drops an odd last one. The cast to int16_t brings the sign
// back: FC FF is 0xFFFC, which is -4.
std::vector<int> s16Values(const std::vector<uint8_t>& bytes, size_t n)
{
    std::vector<int> out;
    for (size_t i = 0; i + 1 < n; i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
    return out;
}

// Converts and checks that the stated size bounds what came out.
std::vector<int> convert(const WaveFormat& src, const WaveFormat& dst, const std::vector<uint8_t>& in)
{
    // A fatal ASSERT needs a function returning void, so a refused format is noted with EXPECT and
    // gives an empty result.
    auto stream = AcmStream::open(src, dst);
    EXPECT_NE(stream, nullptr);
    if (!stream)
        return {};
    size_t capacity = stream->destinationSize(in.size());
    // One guard byte beyond the capacity the stream is told about; if it changes, the converter
    // wrote past its stated size.
    std::vector<uint8_t> out(capacity + 1, 0xEE);
    size_t used = 0;
    EXPECT_TRUE(stream->convert(in.data(), in.size(), out.data(), capacity, &used));
    EXPECT_LE(used, capacity);
    EXPECT_EQ(out[capacity], 0xEE) << "wrote past the stated size";
    return s16Values(out, used);
}

// The input is raw bytes in the source format; expected holds 16-bit samples, interleaved when the
// destination is stereo.
struct PcmCase {
    const char* name;
    WaveFormat src;
    WaveFormat dst;
    std::vector<uint8_t> input;
    std::vector<int> expected;
};

std::vector<uint8_t> u8Bytes(const std::vector<int>& v) { return std::vector<uint8_t>(v.begin(), v.end()); }

} // namespace

// Eight-bit samples become (v - 128) * 256, so 255 gives 32512. Means round down, not toward zero:
// 3 and -4 average to -0.5 and give -1. Eight-bit stereo is widened before it is mixed: 0 and 255
// become -32768 and 32512, whose mean is -128.
TEST(AcmStream, PcmConversionsFollowTheirDefinition)
{
    // At 3:2 each output frame spans 1.5 input frames, so the first is (0 + 30 * 0.5) / 1.5 = 10
    // and the second (30 * 0.5 + 60) / 1.5 = 50. At 2:3 the outputs sit at input positions 0, 2/3,
    // 4/3 and 2, which gives 0, 60, 70 and 30.
    const std::vector<PcmCase> cases = {
        {"identity keeps every sample",
         pcm(16, 1, 22050),
         pcm(16, 1, 22050),
         s16Bytes({0, 1, -1, 32767, -32768, 1234}),
         {0, 1, -1, 32767, -32768, 1234}},
        {"8-bit is unsigned around 128",
         pcm(8, 1, 22050),
         pcm(16, 1, 22050),
         u8Bytes({128, 0, 255, 129}),
         {0, -32768, 32512, 256}},
        {"downmix is the floored mean",
         pcm(16, 2, 22050),
         pcm(16, 1, 22050),
         s16Bytes({3, -4, 10, 20, 32767, 32767, -32768, -32768, -1, 0}),
         {-1, 15, 32767, -32768, -1}},
        {"8-bit stereo downmix", pcm(8, 2, 22050), pcm(16, 1, 22050), u8Bytes({128, 130, 0, 255}), {256, -128}},
        {"mono to stereo copies", pcm(16, 1, 22050), pcm(16, 2, 22050), s16Bytes({5, -7}), {5, 5, -7, -7}},
        {"halving the rate averages pairs; a lone last frame is dropped",
         pcm(16, 1, 44100),
         pcm(16, 1, 22050),
         s16Bytes({10, 20, -5, -6, 7, 100, 9}),
         {15, -6, 53}},
        {"halving stereo keeps channels apart",
         pcm(16, 2, 44100),
         pcm(16, 2, 22050),
         s16Bytes({10, -10, 30, -30, 1, 2, 3, 4}),
         {20, -20, 2, 3}},
        {"3:2 box filter weighs the partial overlaps",
         pcm(16, 1, 3),
         pcm(16, 1, 2),
         s16Bytes({0, 30, 60, 90, 120, 150}),
         {10, 50, 100, 140}},
        {"2:3 interpolates linearly and holds the last sample",
         pcm(16, 1, 2),
         pcm(16, 1, 3),
         s16Bytes({0, 90, 30}),
         {0, 60, 70, 30}},
        {"interpolation floors toward minus infinity",
         pcm(16, 1, 1),
         pcm(16, 1, 2),
         s16Bytes({0, -1}),
         {0, -1, -1, -1}},
        {"44100 stereo 8-bit to the mixer's format",
         pcm(8, 2, 44100),
         pcm(16, 1, 22050),
         u8Bytes({128, 128, 129, 129, 0, 0, 0, 0}),
         {128, -32768}},
        {"a part frame at the end is ignored",
         pcm(16, 2, 22050),
         pcm(16, 1, 22050),
         {0x02, 0x00, 0x04, 0x00, 0x01},
         {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.src, c.dst, c.input), c.expected);
    }
}

TEST(AcmStream, StatedSizeIsExactForPcm)
{
    auto stream = AcmStream::open(pcm(16, 2, 44100), pcm(16, 1, 22050));
    ASSERT_NE(stream, nullptr);
    // 1001 four-byte frames halve to 500 whole frames of two bytes; the odd frame adds nothing.
    EXPECT_EQ(stream->destinationSize(4 * 1001), 500u * 2);
    // Three bytes are less than one stereo frame, so there is nothing to convert.
    EXPECT_EQ(stream->destinationSize(3), 0u);
}

TEST(AcmStream, RefusesADestinationThatIsTooSmall)
{
    auto stream = AcmStream::open(pcm(16, 1, 22050), pcm(16, 1, 22050));
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> in = s16Bytes({1, 2, 3});
    // Three samples need six bytes and only four are offered.
    std::vector<uint8_t> out(4);
    // Starts at a value other than 0, so the check below proves that the refused call set it.
    size_t used = 99;
    EXPECT_FALSE(stream->convert(in.data(), in.size(), out.data(), out.size(), &used));
    EXPECT_EQ(used, 0u);
}

namespace {

void putS16(std::vector<uint8_t>& v, int s)
{
    auto b = s16Bytes({s});
    v.insert(v.end(), b.begin(), b.end());
}

// Packs the format's extra bytes as 16-bit values: samples per block, number of coefficient pairs,
// then the pairs. Three pairs make 4 + 12 = 16 bytes.
WaveFormat adpcm(uint16_t channels, uint16_t blockAlign, uint16_t samplesPerBlock, const std::vector<int>& coefPairs)
{
    WaveFormat f;
    f.formatTag = kWaveFormatMsAdpcm;
    f.channels = channels;
    f.samplesPerSec = 22050;
    f.bitsPerSample = 4;
    f.blockAlign = blockAlign;
    putS16(f.extra, samplesPerBlock);
    // The count is of pairs, not of single coefficients.
    putS16(f.extra, static_cast<int>(coefPairs.size() / 2));
    for (int c : coefPairs)
        putS16(f.extra, c);
    return f;
}

// Coefficients are in 1/256ths, as the prediction is shifted right by 8: the first pair repeats
// the newest sample, the second carries on the line through the last two. Valid predictor numbers
// are 0 to 2.
const std::vector<int> kCoefs = {256, 0, 512, -256, 460, -208};

} // namespace

TEST(AcmStream, DecodesHandComputedMonoAdpcmBlocks)
{
    // Nine-byte blocks: a 7-byte header and four codes, six frames each.
    WaveFormat src = adpcm(1, 9, 6, kCoefs);
    std::vector<uint8_t> data;
    // Block 1: predictor 1 (512, -256), delta 16, newest 100, older 50;
    // codes 1, 2, -1, 7.
    data.push_back(1);
    putS16(data, 16);
    putS16(data, 100);
    putS16(data, 50);
    // High code first: (512 * 100 - 256 * 50) >> 8 is 150, plus 1 * 16 gives 166; then 232 + 2 *
    // 16 gives 264.
    data.push_back(0x12);
    data.push_back(0xF7);
    // Block 2: predictor 2 (460, -208) on small negative values, where the
    // prediction's shift must floor: -460 >> 8 is -2, not -1.
    data.push_back(2);
    putS16(data, 16);
    putS16(data, -1);
    putS16(data, 0);
    data.push_back(0x00);
    data.push_back(0x00);
    // A short last block: header and one byte, so four frames.
    data.push_back(0);
    putS16(data, 16);
    putS16(data, 8);
    putS16(data, 4);
    data.push_back(0x10);

    // Each block gives its older header sample before the newest, then one sample per code.
    std::vector<int> expected = {50, 100, 166, 264, 346, 540, // block 1
                                 0,  -1,  -2,  -3,  -4,  -5,  // block 2
                                 4,  8,   24,  24};           // short block
    EXPECT_EQ(convert(src, WaveFormat::pcm16(1, 22050), data), expected);
}

TEST(AcmStream, DecodesHandComputedStereoAdpcm)
{
    // Sixteen bytes hold a 14-byte header and two code bytes, one frame each, with the left code
    // in the high half.
    WaveFormat src = adpcm(2, 16, 4, kCoefs);
    std::vector<uint8_t> data = {0, 0};
    putS16(data, 16);     // left delta
    putS16(data, 20);     // right delta
    putS16(data, -3);     // left newest
    putS16(data, 7);      // right newest
    putS16(data, 1);      // left older
    putS16(data, 2);      // right older
    data.push_back(0x8F); // left -8, right -1
    data.push_back(0x70); // left 7, right 0
    // The step size adapts: left's code -8 gives -3 - 128 = -131 and raises its delta from 16 to
    // 48, so the next code 7 gives -131 + 336 = 205.
    std::vector<int> expected = {1, 2, -3, 7, -131, -13, 205, -13};
    EXPECT_EQ(convert(src, WaveFormat::pcm16(2, 22050), data), expected);
}

TEST(AcmStream, AdpcmWithAPredictorOutsideItsTableFails)
{
    WaveFormat src = adpcm(1, 9, 6, kCoefs);
    // Predictor 3 is one past the three-pair table. It stands in the data, so open succeeds and
    // only convert can refuse it.
    std::vector<uint8_t> data = {3, 16, 0, 0, 0, 0, 0, 0, 0};
    auto stream = AcmStream::open(src, WaveFormat::pcm16(1, 22050));
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> out(stream->destinationSize(data.size()));
    size_t used = 0;
    EXPECT_FALSE(stream->convert(data.data(), data.size(), out.data(), out.size(), &used));
}

TEST(AcmStream, RefusesFormatsItDoesNotConvert)
{
    WaveFormat floatFormat = pcm(32, 1, 22050);
    floatFormat.formatTag = 3;
    WaveFormat extensible = pcm(16, 2, 44100);
    extensible.formatTag = 0xFFFE;
    WaveFormat ima = pcm(4, 1, 22050);
    ima.formatTag = 0x11;
    WaveFormat badAlign = pcm(16, 2, 22050);
    // Two 16-bit channels need 4 bytes a frame.
    badAlign.blockAlign = 3;
    WaveFormat noTable = adpcm(1, 9, 6, {});
    // A 9-byte mono block holds 2 header samples and 4 codes, so 6 samples, not 20.
    WaveFormat blockTooSmall = adpcm(1, 9, 20, kCoefs);
    WaveFormat shortTable = adpcm(1, 9, 6, kCoefs);
    // Keeps the claimed count of three pairs but the bytes of only one.
    shortTable.extra.resize(8);
    // A destination the tests above convert to, so the refusals that use it come from the source.
    const WaveFormat mixer = WaveFormat::pcm16(1, 22050);

    struct Refusal {
        const char* name;
        WaveFormat src;
        WaveFormat dst;
    };
    const std::vector<Refusal> cases = {
        {"float", floatFormat, mixer},
        {"extensible", extensible, mixer},
        {"24-bit", pcm(24, 1, 22050), mixer},
        {"IMA ADPCM", ima, mixer},
        {"three channels", pcm(16, 3, 22050), mixer},
        {"rate 0", pcm(16, 1, 0), mixer},
        {"block alignment that disagrees", badAlign, mixer},
        {"8-bit destination", pcm(16, 1, 22050), pcm(8, 1, 22050)},
        {"ADPCM to another rate", adpcm(1, 9, 6, kCoefs), WaveFormat::pcm16(1, 44100)},
        {"ADPCM to other channels", adpcm(1, 9, 6, kCoefs), WaveFormat::pcm16(2, 22050)},
        {"ADPCM without coefficients", noTable, mixer},
        {"ADPCM with a cut coefficient table", shortTable, mixer},
        {"ADPCM claiming more samples than a block holds", blockTooSmall, mixer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AcmStream::open(c.src, c.dst), nullptr);
    }
}
