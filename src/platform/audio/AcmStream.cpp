/*
 * Decodes or resamples sound into 16-bit PCM through two stream classes that AcmStream::open picks
 * by the source's format tag. The constructors check nothing: the divisors used later (rates,
 * channel count, block size) are nonzero because the open path refused other values first. Both
 * classes compare the whole output size with the destination's capacity before writing a byte. No
 * sound state passes from one convert call to the next, so a source cut into pieces is treated as
 * separate sounds.
 */
#include "platform/audio/AcmStream.h"

#include <algorithm>
#include <cstring>

namespace {

// Rates beyond this are not sound; the bound keeps every position product
// (frames x rate) well inside 64 bits.
constexpr uint32_t kMaxRate = 1000000;

// C++ division truncates toward zero, so an inexact negative quotient is stepped down by one: -3 /
// 2 gives -1 and becomes -2. b must not be zero.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Low byte first; the cast through 16 bits brings the sign back, so FF FF reads as -1.
int16_t readS16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Wraps rather than clamps, so v must already fit 16 bits. Averages and interpolated values lie
// between their inputs, and the ADPCM decoder clamps beforehand.
void writeS16(uint8_t* p, int32_t v)
{
    uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

bool isPcm16Out(const WaveFormat& f)
{
    return f.formatTag == kWaveFormatPcm && f.bitsPerSample == 16 && f.channels >= 1 && f.channels <= 2 &&
           f.samplesPerSec >= 1 && f.samplesPerSec <= kMaxRate;
}

class PcmStream final : public AcmStream {
public:
    PcmStream(const WaveFormat& src, const WaveFormat& dst)
        : srcChannels_(src.channels), srcBytesPerSample_(src.bitsPerSample / 8), srcRate_(src.samplesPerSec),
          dstChannels_(dst.channels), dstRate_(dst.samplesPerSec)
    {
    }

    size_t destinationSize(size_t srcBytes) const override
    {
        return static_cast<size_t>(outFrames(inFrames(srcBytes))) * dstChannels_ * 2;
    }

    bool convert(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstCapacity, size_t* used) override
    {
        *used = 0;
        // Kept beside the output count because interpolation needs to know where the source ends.
        const uint64_t n = inFrames(srcBytes);
        const uint64_t out = outFrames(n);
        if (out * dstChannels_ * 2 > dstCapacity)
            return false;
        // Borrowed from the caller for raw() to read during this call, so one object cannot run
        // two conversions at once.
        src_ = src;
        const int64_t r = srcRate_;
        const int64_t d = dstRate_;
        uint8_t* o = dst;
        for (uint64_t i = 0; i < out; ++i) {
            for (uint32_t c = 0; c < dstChannels_; ++c) {
                int64_t v;
                if (r == d) {
                    v = sample(i, c);
                } else if (r > d) {
                    // Box filter over the output frame's source span, in
                    // units where a source frame is d long and an output
                    // frame r long.
                    int64_t pos = static_cast<int64_t>(i) * r;
                    // Output frames exist only while (i + 1) x r <= n x d, so the span never
                    // reaches past the last source frame. With r = 3, d = 2 and three frames,
                    // frame 0 is (2 x0 + x1) / 3 and frame 1 is (x1 + 2 x2) / 3.
                    const int64_t stop = pos + r;
                    uint64_t k = static_cast<uint64_t>(pos / d);
                    int64_t sum = 0;
                    while (pos < stop) {
                        const int64_t kEnd = static_cast<int64_t>(k + 1) * d;
                        const int64_t segEnd = std::min(kEnd, stop);
                        sum += sample(k, c) * (segEnd - pos);
                        pos = segEnd;
                        // A segment cut short by stop leaves k alone; the next output frame works
                        // out its own k and takes the rest of that source frame.
                        if (pos == kEnd)
                            ++k;
                    }
                    // The segment lengths add up to r, which makes this the weighted mean.
                    v = floorDiv(sum, r);
                } else {
                    // Taken from i afresh, so rounding does not build up along the sound. With r =
                    // 2 and d = 3, frame 1 has pos 2, hence k = 0 and frac = 2, two thirds of the
                    // way to the next sample.
                    const int64_t pos = static_cast<int64_t>(i) * r;
                    const uint64_t k = static_cast<uint64_t>(pos / d);
                    const int64_t frac = pos % d;
                    const int64_t a = sample(k, c);
                    const int64_t b = k + 1 < n ? sample(k + 1, c) : a;
                    v = a + floorDiv((b - a) * frac, d);
                }
                writeS16(o, static_cast<int32_t>(v));
                o += 2;
            }
        }
        *used = static_cast<size_t>(o - dst);
        return true;
    }

private:
    uint64_t inFrames(size_t srcBytes) const { return srcBytes / (srcChannels_ * srcBytesPerSample_); }
    // Multiplies before dividing to keep the fraction: 3 frames from rate 3 to rate 2 give 6 / 3 =
    // 2.
    uint64_t outFrames(uint64_t n) const { return n * dstRate_ / srcRate_; }

    int32_t raw(uint64_t frame, uint32_t channel) const
    {
        const uint8_t* p = src_ + (frame * srcChannels_ + channel) * srcBytesPerSample_;
        if (srcBytesPerSample_ == 1)
            return (static_cast<int32_t>(*p) - 128) * 256;
        return readS16(p);
    }

    // Mixes channels before the rate step sees the sample. A mono source ignores the channel asked
    // for, so both outputs get the same value.
    int64_t sample(uint64_t frame, uint32_t channel) const
    {
        if (srcChannels_ == dstChannels_)
            return raw(frame, channel);
        if (srcChannels_ == 2)
            return floorDiv(static_cast<int64_t>(raw(frame, 0)) + raw(frame, 1), 2);
        return raw(frame, 0);
    }

    uint32_t srcChannels_;
    uint32_t srcBytesPerSample_;
    uint32_t srcRate_;
    uint32_t dstChannels_;
    uint32_t dstRate_;
    const uint8_t* src_ = nullptr;
};

// The format's fixed step-size adaptation, indexed by the 4-bit code.
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// Keeps delta x 768 inside 32 bits on hostile data; real streams stay far below.
constexpr int32_t kMaxDelta = 0x7FFFFFFF / 768;

// Each block's header carries its full starting state, so blocks decode independently and the
// object holds only the format's constants.
class AdpcmStream final : public AcmStream {
public:
    AdpcmStream(const WaveFormat& src, uint32_t samplesPerBlock, std::vector<int32_t> coefs)
        : channels_(src.channels), blockAlign_(src.blockAlign), samplesPerBlock_(samplesPerBlock),
          coefs_(std::move(coefs))
    {
    }

    size_t destinationSize(size_t srcBytes) const override
    {
        return static_cast<size_t>(frames(srcBytes)) * channels_ * 2;
    }

    bool convert(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstCapacity, size_t* used) override
    {
        *used = 0;
        if (destinationSize(srcBytes) > dstCapacity)
            return false;
        uint8_t* o = dst;
        size_t at = 0;
        while (at < srcBytes) {
            const size_t blockBytes = std::min<size_t>(blockAlign_, srcBytes - at);
            const uint32_t n = blockFrames(blockBytes);
            // Only a tail shorter than a header gives zero here, as openAdpcm requires full blocks
            // to hold one. The tail is dropped without an error.
            if (n == 0)
                break;
            // Earlier blocks are already in dst at this point, but *used stays 0.
            if (!decodeBlock(src + at, n, o))
                return false;
            o += static_cast<size_t>(n) * channels_ * 2;
            at += blockBytes;
        }
        *used = static_cast<size_t>(o - dst);
        return true;
    }

private:
    uint32_t header() const { return 7u * channels_; }

    // Frames a block of this many bytes yields (whole frames only).
    uint32_t blockFrames(size_t bytes) const
    {
        if (bytes < header())
            return 0;
        // Two codes per byte, shared among the channels: 15 stereo bytes leave 1 after the header,
        // so 2 codes, one frame, three with the header's two. The cap below ignores padding after
        // the last code.
        const size_t codes = (bytes - header()) * 2 / channels_;
        return static_cast<uint32_t>(std::min<size_t>(samplesPerBlock_, 2 + codes));
    }

    uint64_t frames(size_t srcBytes) const
    {
        // Whole blocks count in full without measuring, since openAdpcm checked that blockAlign
        // has room for samplesPerBlock.
        return static_cast<uint64_t>(srcBytes / blockAlign_) * samplesPerBlock_ + blockFrames(srcBytes % blockAlign_);
    }

    // Needs bytes for n frames at p and room for them at out; the caller has established both.
    bool decodeBlock(const uint8_t* p, uint32_t n, uint8_t* out) const
    {
        const uint32_t ch = channels_;
        int32_t c1[2], c2[2], delta[2], s1[2], s2[2];
        for (uint32_t c = 0; c < ch; ++c) {
            const uint32_t index = p[c];
            // The index comes from the data. One coefficient pair makes the size 2, so index 1
            // gives 3 and is refused.
            if (index * 2 + 1 >= coefs_.size())
                return false;
            c1[c] = coefs_[index * 2];
            c2[c] = coefs_[index * 2 + 1];
            // Fields are grouped by kind, then channel. In stereo the indices are at 0 and 1,
            // deltas at 2 and 4, newest samples at 6 and 8, older ones at 10 and 12, codes from
            // 14.
            delta[c] = readS16(p + ch + 2 * c);
            s1[c] = readS16(p + 3 * ch + 2 * c);
            s2[c] = readS16(p + 5 * ch + 2 * c);
        }
        for (uint32_t c = 0; c < ch; ++c)
            writeS16(out + 2 * c, s2[c]);
        if (n > 1)
            for (uint32_t c = 0; c < ch; ++c)
                writeS16(out + 2 * (ch + c), s1[c]);
        const uint8_t* codes = p + header();
        // Runs on across channels and frames, so stereo puts left and right in one byte while mono
        // puts two successive frames there.
        size_t nibble = 0;
        uint8_t* o = out + 4 * ch;
        for (uint32_t f = 2; f < n; ++f) {
            for (uint32_t c = 0; c < ch; ++c, ++nibble) {
                const uint8_t byte = codes[nibble / 2];
                const int32_t code = (nibble % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
                // Four-bit two's complement: 7 stays 7, 8 becomes -8, 15 becomes -1.
                const int32_t e = code >= 8 ? code - 16 : code;
                const int64_t predict =
                    (static_cast<int64_t>(s1[c]) * c1[c] + static_cast<int64_t>(s2[c]) * c2[c]) >> 8;
                int64_t v = predict + static_cast<int64_t>(e) * delta[c];
                v = std::clamp<int64_t>(v, -32768, 32767);
                // The old s1 must move down before the new sample replaces it.
                s2[c] = s1[c];
                s1[c] = static_cast<int32_t>(v);
                writeS16(o, s1[c]);
                o += 2;
                // Changes after use, so it affects this channel's next code. The table takes the
                // unsigned code: delta 16 with code 7 gives 614 x 16 >> 8 = 38, while code 0 gives
                // 14, raised to 16.
                delta[c] = std::clamp((kAdaptation[code] * delta[c]) >> 8, 16, kMaxDelta);
            }
        }
        return true;
    }

    uint32_t channels_;
    uint32_t blockAlign_;
    uint32_t samplesPerBlock_;
    std::vector<int32_t> coefs_; // c1, c2 per predictor
};

// Reads the format's extra bytes as frames per block, pair count, then four bytes per coefficient
// pair.
std::unique_ptr<AcmStream> openAdpcm(const WaveFormat& src, const WaveFormat& dst)
{
    if (src.channels < 1 || src.channels > 2 || src.samplesPerSec < 1 || src.samplesPerSec > kMaxRate ||
        src.bitsPerSample != 4)
        return nullptr;
    if (!isPcm16Out(dst) || dst.channels != src.channels || dst.samplesPerSec != src.samplesPerSec)
        return nullptr;
    const std::vector<uint8_t>& x = src.extra;
    if (x.size() < 4)
        return nullptr;
    const uint32_t spb = static_cast<uint32_t>(x[0] | (x[1] << 8));
    const uint32_t numCoef = static_cast<uint32_t>(x[2] | (x[3] << 8));
    if (numCoef == 0 || x.size() < 4 + 4 * static_cast<size_t>(numCoef))
        return nullptr;
    const uint32_t head = 7u * src.channels;
    // The first two tests must come first, because the unsigned subtractions after them would
    // wrap. A mono block of 256 bytes holds at most 2 + 249 x 2 = 500 frames.
    if (src.blockAlign < head || spb < 2 ||
        static_cast<uint64_t>(spb - 2) * src.channels > 2ull * (src.blockAlign - head))
        return nullptr;
    std::vector<int32_t> coefs(numCoef * 2);
    for (uint32_t i = 0; i < numCoef * 2; ++i)
        coefs[i] = readS16(x.data() + 4 + 2 * i);
    return std::make_unique<AdpcmStream>(src, spb, std::move(coefs));
}

} // namespace

std::unique_ptr<AcmStream> AcmStream::open(const WaveFormat& src, const WaveFormat& dst)
{
    // Branches off before the PCM checks, which would refuse its 4-bit samples.
    if (src.formatTag == kWaveFormatMsAdpcm)
        return openAdpcm(src, dst);
    if (src.formatTag != kWaveFormatPcm)
        return nullptr;
    if ((src.bitsPerSample != 8 && src.bitsPerSample != 16) || src.channels < 1 || src.channels > 2 ||
        src.samplesPerSec < 1 || src.samplesPerSec > kMaxRate)
        return nullptr;
    // A block alignment that disagrees with the sample layout is not a
    // stream we can walk frame by frame.
    if (src.blockAlign != src.channels * (src.bitsPerSample / 8))
        return nullptr;
    if (!isPcm16Out(dst))
        return nullptr;
    return std::make_unique<PcmStream>(src, dst);
}
