#pragma once
// PNG and JPEG decoding into 32-bit pixels (bytes R, G, B, A), through libpng
// and libjpeg. Files are recognised by content, never by name, and may carry a
// four-byte ImageTag in front.
//
// Both decoders take untrusted data (loose files and pack contents): every
// layout is converted to RGBA rather than read as something it is not, each
// side is capped at kMaxImageSide, and sizes are computed in size_t.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class QMBuffer;

// Optional tag: the value 0x494D4700 | type ('I','M','G',type read big-endian,
// or type,'G','M','I' stored little-endian). Type 1 is JPEG, any other PNG.
namespace ImageTag {
constexpr uint32_t kValue = 0x494D4700u;
constexpr uint32_t kMask = 0xFFFFFF00u;
constexpr int kJpeg = 1;
} // namespace ImageTag

constexpr int kMaxImageSide = 8192;
// A PNG held in memory must lie within these lengths.
constexpr size_t kMinPngLength = 8;
constexpr size_t kMaxPngLength = 10000000;

struct PngImage {
    int width = 0;
    int height = 0;
    int flags = 0;  // bit 0: some pixel has alpha below 240
    uint32_t* pixels = nullptr;
    // Read state while decoding from memory.
    const uint8_t* start = nullptr;
    size_t cursor = 0;
    size_t length = 0;

    static constexpr int kTranslucent = 1;
    static constexpr int kOpaqueAlpha = 240;

    PngImage() = default;
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    ~PngImage();

    // Decode from the file's current position.
    bool decodeFile(FILE* file);
    bool decodeMemory(const void* data, size_t length);
    // Decode from a stream's current position, reading it as it goes.
    bool decodeStream(QMBuffer& stream);
    // Gives up the pixel block (allocated with new[]) to the caller.
    uint32_t* takePixels();
};

struct JpegImage {
    uint32_t* pixels = nullptr;
    int height = 0;
    int width = 0;

    JpegImage() = default;
    JpegImage(const JpegImage&) = delete;
    JpegImage& operator=(const JpegImage&) = delete;
    ~JpegImage();

    bool decodeFile(FILE* file);
    // A block that ends early is finished as if an end marker followed.
    bool decodeMemory(const void* data, size_t length);
    bool decodeStream(QMBuffer& stream);
    uint32_t* takePixels();
};

// Kind of an image recognised in memory: the data start and length after any
// tag, and whether it is a JPEG. False for a block shorter than 4 bytes.
struct ImageKind {
    const uint8_t* data = nullptr;
    size_t length = 0;
    bool jpeg = false;
};
bool recogniseImage(const void* data, size_t length, ImageKind& kind);
