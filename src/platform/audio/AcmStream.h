#pragma once
// Our sound format converter: Microsoft ADPCM to 16-bit PCM, and 8- or
// 16-bit PCM of any rate and one or two channels to 16-bit PCM of another
// rate and channel count. The arithmetic is integer and exact, so the same
// input gives the same bytes everywhere:
//
// - 8-bit samples are unsigned around 128: s16 = (u8 - 128) x 256.
// - Two channels to one: floor((left + right) / 2). One to two: the sample
//   is copied to both.
// - Rate, per channel, after the channel step. Write r = source rate and
//   d = destination rate, N source frames; the output has floor(N x d / r)
//   frames.
//   Lower rate (r > d): output frame i covers the source span
//   [i x r / d, (i + 1) x r / d) and is the floor of the overlap-weighted
//   mean of the source samples in it (a box filter); halving the rate
//   averages pairs: floor((x[2i] + x[2i+1]) / 2).
//   Higher rate (r < d): output frame i lies at source position i x r / d
//   = k + f (k whole, 0 <= f < 1) and is x[k] + floor((x[k+1] - x[k]) x f),
//   linear interpolation, with x[N] taken as x[N-1].
//   Equal rates copy.
// - MS-ADPCM follows the format's block layout: per block and channel a
//   predictor index, a delta and the two newest samples (the older one is
//   output first), then 4-bit codes high nibble first, channels
//   interleaved; each code predicts (s1 x c1 + s2 x c2) >> 8 from the
//   coefficient pair the index picks in the table the format carries, adds
//   the signed code x delta, clamps to 16 bits, and adapts delta by the
//   format's fixed table as (table[code] x delta) >> 8, kept within
//   16 .. 2^31 / 768 (the upper bound only guards against overflow on
//   hostile data). A short final block yields the whole frames its bytes hold.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio/WaveFormat.h"

class AcmStream {
public:
    // A stream from src to dst, or null for a pair it does not convert:
    // anything but MS-ADPCM (to 16-bit PCM of the same channels and rate) or
    // 8/16-bit PCM of 1-2 channels (to 16-bit PCM of 1-2 channels); float,
    // extensible, 24-bit, IMA ADPCM and the rest are refused.
    static std::unique_ptr<AcmStream> open(const WaveFormat& src, const WaveFormat& dst);

    virtual ~AcmStream() = default;

    // An upper bound of the bytes that converting srcBytes produces.
    virtual size_t destinationSize(size_t srcBytes) const = 0;

    // Converts srcBytes of source (a trailing part frame is ignored) into
    // dst; answers the bytes written in *used. false when dst is too small
    // or the source is malformed.
    virtual bool convert(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstCapacity, size_t* used) = 0;
};
