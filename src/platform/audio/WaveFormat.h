#pragma once
// The description of a block of sampled sound, as a RIFF "fmt " chunk holds it.
#include <cstdint>
#include <vector>

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatMsAdpcm = 2;

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // The bytes that follow the 18-byte record (its size field is extra.size()).
    // Compressed formats keep their parameters here.
    std::vector<uint8_t> extra;

    // 16-bit PCM with the block alignment and byte rate that follow from it.
    static WaveFormat pcm16(uint16_t channels, uint32_t rate)
    {
        WaveFormat f;
        f.formatTag = kWaveFormatPcm;
        f.channels = channels;
        f.samplesPerSec = rate;
        f.bitsPerSample = 16;
        f.blockAlign = static_cast<uint16_t>(channels * 2);
        f.avgBytesPerSec = rate * f.blockAlign;
        return f;
    }
};
