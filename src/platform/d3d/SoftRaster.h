#pragma once
// Platform-internal: the software device's rasteriser. Screen-space vertices
// come in, spans of pixels go through texture x diffuse, alpha test, depth
// test and blending into a 32-bit ARGB target.
#include <cstdint>
#include <vector>

enum class RasterBlend : std::uint8_t { Off, Alpha, Add, Generic };

struct RasterTexture {
    const std::uint32_t* texels = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t widthMask = 0;   // width - 1 for power-of-two sizes
    std::uint32_t heightMask = 0;
    bool pow2 = false;
    bool opaque = false;   // every texel has alpha 0xFF
};

// Everything a draw needs, resolved once per draw call from the device state.
struct RasterState {
    std::uint32_t* target = nullptr;
    int targetPitch = 0;   // pixels
    std::uint32_t alphaForce = 0;

    // Depth is on only with a depth surface and the depth test enabled; it
    // applies to the part of the target the depth surface covers.
    bool depthOn = false;
    std::uint32_t* depth = nullptr;
    int depthPitch = 0;
    int depthWidth = 0;
    int depthHeight = 0;
    std::uint32_t depthMax = 0;
    std::uint32_t depthFunc = 0;
    bool depthWrite = false;

    // The scissor: half-open pixel rectangle inside the target.
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;

    bool textured = false;
    RasterTexture texture;
    bool linearMag = false;
    bool linearMin = false;
    // Stage combine as masks: colour = (texel | texForce) x (diffuse | diffForce).
    std::uint32_t texForce = 0;
    std::uint32_t diffForce = 0;

    RasterBlend blend = RasterBlend::Off;
    std::uint32_t srcFactor = 0;
    std::uint32_t destFactor = 0;

    bool alphaTest = false;
    std::uint32_t alphaFunc = 0;
    std::uint32_t alphaRef = 0;

    bool flat = false;
    std::uint32_t cull = 0;   // the device's cull value
    bool simd = true;
};

// A vertex in screen space. s and t are texel coordinates (u x width,
// v x height); colour channels are 0..255.
struct RasterVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    float r = 255, g = 255, b = 255, a = 255;
    float s = 0, t = 0;
    std::uint32_t argb = 0xFFFFFFFFu;
};

struct RasterCounters {
    std::uint64_t drawn = 0;
    std::uint64_t culled = 0;
    std::uint64_t dropped = 0;
    std::uint64_t lines = 0;
    std::uint64_t rects = 0;
};

class Rasteriser {
public:
    // One triangle in the given winding (strips pass odd triangles turned
    // round). flatColour is the colour flat shading uses.
    void triangle(const RasterState& rs, const RasterVertex& v0, const RasterVertex& v1,
                  const RasterVertex& v2, const RasterVertex& flatColour);
    // A strip of four vertices that may be an axis-aligned rectangle with
    // axis-aligned texturing; false when it is not one (nothing drawn then).
    bool rectangle(const RasterState& rs, const RasterVertex* v);
    void line(const RasterState& rs, const RasterVertex& v0, const RasterVertex& v1);

    RasterCounters counters;

    // One span of pixels with its attributes at its first pixel.
    struct Span {
        int x = 0, y = 0, n = 0;
        // Texel coordinates in 16.16 (wrapping), at the pixel centre.
        std::uint32_t s = 0, t = 0;
        std::int32_t ds = 0, dt = 0;
        bool linear = false;
        // Perspective: s x rhw, t x rhw and rhw, stepped per pixel.
        bool perspective = false;
        double sw = 0, tw = 0, w = 1, dsw = 0, dtw = 0, dw = 0;
        // Colour: constant, or 8.16 channels stepped per pixel.
        bool gouraud = false;
        std::uint32_t colour = 0xFFFFFFFFu;
        std::int32_t cr = 0, cg = 0, cb = 0, ca = 0, dcr = 0, dcg = 0, dcb = 0, dca = 0;
        // Depth: constant quantised value, or 0..1 stepped per pixel.
        bool zConst = true;
        std::uint32_t zq = 0;
        float z = 0, dz = 0;
    };
    void span(const RasterState& rs, const Span& sp);

private:
    void triangleClipped(const RasterState& rs, const RasterVertex* poly, int count,
                         const RasterVertex& flatColour);
    void triangleSnapped(const RasterState& rs, const RasterVertex& v0, const RasterVertex& v1,
                         const RasterVertex& v2, const RasterVertex& flatColour);
    void spanPart(const RasterState& rs, const Span& sp, bool depth);

    std::vector<std::uint32_t> tmp_;
    std::vector<std::uint32_t> colours_;
    std::vector<std::uint32_t> mask_;
    std::vector<std::uint32_t> zvals_;
};

// Span kernels (SoftSpan.cpp). Each has a SIMD and a plain form that give the
// same result.
namespace softspan {

// 0..255 x 0..255 -> the product / 255, rounded.
inline std::uint32_t div255(std::uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// out = texels x colour, per channel (t x (c + 1)) >> 8.
void modulateConst(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour, bool simd);
void modulate(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n, bool simd);
void orConst(std::uint32_t* out, const std::uint32_t* in, int n, std::uint32_t bits);
void gouraud(std::uint32_t* out, int n, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
             std::int32_t dr, std::int32_t dg, std::int32_t db, std::int32_t da);

// Mask words (0 or ~0) of the pixels that pass the alpha test and the depth
// test; depth is written where both pass when write is set. zvals null uses
// zConst. Returns how many passed.
int mask(std::uint32_t* maskOut, const std::uint32_t* src, std::uint32_t constSrc, int n,
         bool alphaTest, std::uint32_t alphaFunc, std::uint32_t alphaRef,
         std::uint32_t* depthRow, const std::uint32_t* zvals, std::uint32_t zConst,
         std::uint32_t depthFunc, bool write, bool simd);

// dst = blend(src, dst) | alphaForce where mask is set (all when null).
void write(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* mask, int n,
           RasterBlend blend, std::uint32_t srcFactor, std::uint32_t destFactor,
           std::uint32_t alphaForce, bool simd);
void writeConst(std::uint32_t* dst, std::uint32_t colour, const std::uint32_t* mask, int n,
                RasterBlend blend, std::uint32_t srcFactor, std::uint32_t destFactor,
                std::uint32_t alphaForce, bool simd);

bool compare(std::uint32_t func, std::uint32_t a, std::uint32_t b);   // a func b

} // namespace softspan
