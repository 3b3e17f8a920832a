#pragma once
// The byte form of the software device harness's draw sequences
// (SoftDrawFuzz.cpp), shared with the seed maker, which writes scenes in
// it. An input is a header of three bytes, then operations, each an op
// byte and its operands, read until the input ends (operands past the end
// read as 0).
//
// Header: target size (index into kSoftDrawTargets), depth (0 none, 1 the
// target's size, 2 a depth surface smaller than the target; then the format
// by the byte's bits 2-3), raster threads (bits 0-1 plus one; bit 2: the
// plain kernels on the fast path too).
#include <cstdint>
#include <vector>

namespace softdraw {

struct TargetSize {
    int width, height;
};
// Up to larger than the game's window.
inline constexpr TargetSize kTargets[] = {{64, 48}, {161, 97}, {320, 240}, {800, 600}, {1024, 768}, {1280, 960}};

enum Op : std::uint8_t {
    kState,       // which (0..7), value bytes
    kStage,       // which (0..7), value
    kMakeTexture, // slot, width index, height index, format, render target, pattern
    kRewrite,     // slot, part (0 whole, else left, top, right, bottom bytes), pattern
    kBind,        // slot (4 and up: none)
    kTarget,      // slot (4 and up: the back buffer), depth (0 as made, 1 none)
    kViewport,    // x, y, width, height (each of 255ths of the target)
    kClear,       // flags, colour (4 bytes), z
    kRect,        // shape byte, x0, y0, x1, y1 (s16), texels byte, u0, v0 (s16), colours, z
    kQuad,        // four vertices
    kTriangles,   // count (1..3), three vertices each
    kLine,        // two vertices
    kPresent,     // -
    kRepeat,      // count (1 + byte % 4), moved op (its place in the frame), shift (s8 pixels)
    kOpCount
};

// kRepeat ends the frame (the ops since the last kPresent or kRepeat, or
// since the header) and presents it, then draws it again count times,
// presenting each: the k-th time the frame's op at the moved place (0 its
// first) draws shifted by k x shift pixels right and down. What the tiles
// kept from the frame before must give is then the picture drawn anew.

// A vertex: x, y (s16, 1/16 pixel from the target's centre), z (byte,
// 1/200), rhw (byte: 0 gives 1, else 0.25 + b/128), colour (byte: bit 7
// set, four bytes follow; else one of kColours), u, v (s16, 1/4096).
inline constexpr std::uint32_t kColours[8] = {0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu, 0xFF000000u,
                                              0x7F3F9FCFu, 0xFE123456u, 0x01FFFFFFu, 0xC0FF8040u};

// Texture sizes by index; a texture of more than kMaxTexels is made shorter.
inline constexpr int kTextureSizes[16] = {1, 2, 3, 4, 7, 8, 16, 17, 32, 64, 100, 128, 256, 512, 1024, 2048};
inline constexpr int kMaxTexels = 1 << 18;

// Writes a script.
struct Script {
    std::vector<std::uint8_t> bytes;
    Script(int target, int depth, int threads, bool plainKernels = false)
    {
        u8(target).u8(depth).u8((threads - 1) | (plainKernels ? 4 : 0));
    }
    Script& u8(int v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Script& s16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Script& u32(std::uint32_t v) { return s16(static_cast<int>(v & 0xFFFF)).s16(static_cast<int>(v >> 16)); }
    Script& op(Op o) { return u8(o); }
    // The frame so far presented and drawn again count times, the op at
    // place moved shifted by shift pixels more each time.
    Script& repeat(int count, int moved = 255, int shift = 0) { return op(kRepeat).u8(count - 1).u8(moved).u8(shift); }
    // A colour as its own four bytes.
    Script& colour(std::uint32_t argb) { return u8(0x80).u32(argb); }
    // A vertex dx, dy pixels from the target's centre, at depth z.
    Script& vertex(float dx, float dy, float z, std::uint32_t argb, float u, float v, int rhw = 0)
    {
        return s16(static_cast<int>(dx * 16))
            .s16(static_cast<int>(dy * 16))
            .u8(static_cast<int>(z * 200))
            .u8(rhw)
            .colour(argb)
            .s16(static_cast<int>(u * 4096))
            .s16(static_cast<int>(v * 4096));
    }
    // A rectangle from (dx0, dy0) to (dx1, dy1) pixels from the target's
    // centre, one texel a pixel from texel (s, t) or from (u, v) over
    // (du, dv), in one colour, a gradient from a to b (across when across,
    // else down), at depth z.
    Script& rectOneToOne(float dx0, float dy0, float dx1, float dy1, float s, float t, std::uint32_t argb, float z)
    {
        op(kRect).u8(4).s16(static_cast<int>(dx0 * 8)).s16(static_cast<int>(dy0 * 8));
        s16(static_cast<int>(dx1 * 8)).s16(static_cast<int>(dy1 * 8));
        return s16(static_cast<int>(s * 8)).s16(static_cast<int>(t * 8)).colour(argb).u8(static_cast<int>(z * 200));
    }
    Script& rectScaled(float dx0, float dy0, float dx1, float dy1, float u, float v, float du, float dv,
                       std::uint32_t a, std::uint32_t b, bool across, float z)
    {
        op(kRect).u8(a == b ? 0 : (across ? 1 : 2)).s16(static_cast<int>(dx0 * 8)).s16(static_cast<int>(dy0 * 8));
        s16(static_cast<int>(dx1 * 8)).s16(static_cast<int>(dy1 * 8));
        s16(static_cast<int>(u * 4096)).s16(static_cast<int>(v * 4096));
        s16(static_cast<int>(du * 4096)).s16(static_cast<int>(dv * 4096)).colour(a);
        if (a != b)
            colour(b);
        return u8(static_cast<int>(z * 200));
    }
    // A texture in a slot: sizes by index into kTextureSizes, a format
    // index, filled by a pattern (kind, value).
    Script& texture(int slot, int widthIndex, int heightIndex, int format, bool renderTarget, int kind,
                    std::uint32_t value)
    {
        return op(kMakeTexture)
            .u8(slot)
            .u8(widthIndex)
            .u8(heightIndex)
            .u8(format)
            .u8(renderTarget ? 1 : 0)
            .u8(kind)
            .u32(value);
    }
};

} // namespace softdraw
