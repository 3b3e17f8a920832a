#pragma once
// Sound files made by the tests themselves: WAVE bytes and Ogg Vorbis
// encoded with libvorbisenc.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audiotest {

// Little-endian byte writer for hand-made files.
struct Bytes {
    std::vector<uint8_t> v;

    Bytes& tag(const char* fourcc);
    Bytes& u8(unsigned x);
    Bytes& u16(unsigned x);
    Bytes& u32(uint32_t x);
    Bytes& s16(int x);
    Bytes& raw(const std::vector<uint8_t>& b);
    Bytes& chunk(const char* id, const std::vector<uint8_t>& payload);
    size_t size() const { return v.size(); }
};

// The 16 bytes of a "fmt " record.
std::vector<uint8_t> fmtRecord(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, unsigned blockAlign = 0);

// A whole WAVE file: RIFF header, "fmt ", any other chunks, then "data".
std::vector<uint8_t> wavFile(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data,
                             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& before = {});

std::vector<uint8_t> s16Bytes(const std::vector<int>& samples);

enum class OggPages {
    Natural,   // as libogg lays them out
    Single,    // every audio packet on one page
    PerPacket, // a page for every audio packet
};

struct OggRecipe {
    int channels = 1;
    long rate = 22050;
    int frames = 0;
    OggPages pages = OggPages::Natural;
    // Sample of a channel at a frame, -1..1; a quiet sine by default.
    std::function<float(int channel, int frame)> sample;
};

std::vector<uint8_t> encodeOgg(const OggRecipe& recipe);

} // namespace audiotest
