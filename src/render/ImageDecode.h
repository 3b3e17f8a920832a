#pragma once
// PNG and JPEG decoding into 32-bit pixels (bytes R, G, B, A), through libpng
// and libjpeg. Files are recognised by content, never by name, and may carry a
// four-byte ImageTag in front.
//
// Both decoders take untrusted data (loose files and pack contents): every
// layout is converted to RGBA rather than read as something it is not, each
// side is capped at kMaxImageSide and the whole picture at kMaxImagePixels
// (both checked before anything the size of the picture is allocated), sizes
// are computed in size_t, and every picture draws on the pixel budgets in
// force on its thread (PixelBudget).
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
// Pixels of one picture: a game of 800 x 600 needs no picture beyond a
// screen or two, so a frame header claiming more is damage, not data.
constexpr uint64_t kMaxImagePixels = uint64_t{4} << 20;
// A JPEG whose data ends before this share of its rows (1 / n) is refused
// instead of being finished in grey: a header alone must not buy a picture.
constexpr int kMinJpegRowShare = 4;

// Pixels that the pictures made while loading one thing (a UI file, the
// contents of a pack) may hold together. While a Scope lives, every picture
// decoded or copied on its thread takes its pixels (each side rounded up to
// a power of two, as the sprite keeps them) from that budget and from every
// scope around it; a picture that does not fit in all of them fails to load,
// and the load fails cleanly instead of exhausting memory.
class PixelBudget {
public:
    explicit PixelBudget(uint64_t pixels) : left_(pixels) {}
    PixelBudget(const PixelBudget&) = delete;
    PixelBudget& operator=(const PixelBudget&) = delete;

    uint64_t left() const { return left_; }

    // Takes n pixels from every budget in force on this thread; false, and
    // nothing taken, when one of them has less left.
    static bool take(uint64_t n);
    // Gives back what a take handed to a picture that then failed.
    static void giveBack(uint64_t n);
    // The pixels a w x h picture holds once its sides are powers of two.
    static uint64_t held(uint64_t w, uint64_t h);

    class Scope {
    public:
        explicit Scope(PixelBudget& budget);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class PixelBudget;
        PixelBudget& budget_;
        Scope* outer_;
    };

private:
    uint64_t left_;
};

// The budget of everything the game loads from one pack: far above what our
// data needs, far below what the machine has.
constexpr uint64_t kPackPixelBudget = uint64_t{64} << 20;
// A PNG held in memory must lie within these lengths.
constexpr size_t kMinPngLength = 8;
constexpr size_t kMaxPngLength = 10000000;

struct PngImage {
    int width = 0;
    int height = 0;
    int flags = 0; // bit 0: some pixel has alpha below 240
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
