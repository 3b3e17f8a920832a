#pragma once
// RIFF WAVE files, and their conversion into the one format the mixer plays
// (mono, 16-bit, 22050 Hz).
#include <cstdint>

#include "platform/audio/WaveFormat.h"

class QMBuffer;
class QMWave;

// Reads a WAVE file from the stream's position: "RIFF", size, "WAVE", then
// "fmt " first, other chunks skipped by their length up to "data". On success
// *data is a block from std::malloc of *size bytes, owned by the caller.
// false for a malformed or truncated file, or one that claims more data than
// it holds.
bool parseWav(QMBuffer* stream, WaveFormat* format, uint8_t** data, uint32_t* size);

// The file as a new mono 16-bit 22050 Hz wave, or null when it cannot be read
// or converted (never throws, even when memory runs out).
QMWave* loadWav(QMBuffer* stream);

// Converts size bytes of data from src to dst into a new wave (flagged mono
// whatever dst says; the caller knows what the bytes are), or null.
QMWave* acmConvertToWave(const WaveFormat& src, const WaveFormat& dst, const uint8_t* data, uint32_t size);

// The longest sample data a wave can hold: positions are 24.8 fixed point in
// 32 bits, so 2^24 samples.
inline constexpr uint32_t kMaxWaveBytes = (1u << 24) * 2u - 2u;
