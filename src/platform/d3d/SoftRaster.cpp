// Triangle, rectangle and line set-up of the software rasteriser, the work
// queue and its tiles.
//
// Positions are snapped to 1/256 pixel. A pixel belongs to a triangle when
// its centre (integer coordinates) lies inside, or on a left or top edge:
// rows run from ceil(top) to ceil(bottom) - 1 and each row from ceil(left) to
// ceil(right) - 1, with the edge positions computed exactly in integers, so a
// shared edge splits the pixels between its two triangles without gaps or
// double hits. Attributes are plane equations over the snapped positions,
// sampled at pixel centres; fixed-point values start at the primitive's own
// first pixel of a row, wherever a clip or tile begins.
#include "platform/d3d/SoftRaster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftSpanKernel.h"

namespace {

constexpr double kSub = 256.0;
// Snapped coordinates stay within this many pixels so that the exact edge
// arithmetic fits 64 bits; larger triangles are clipped to it first.
constexpr float kGuard = 2097152.0f;

std::int64_t floorDiv(std::int64_t n, std::int64_t d)
{
    std::int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// The first pixel centre at or after a position in 1/256 pixel: the
// ceiling of n / 256, by an arithmetic shift instead of a division.
constexpr std::int64_t ceilPixel(std::int64_t n) { return (n + 255) >> 8; }
static_assert(ceilPixel(-257) == -1 && ceilPixel(-256) == -1 && ceilPixel(-255) == 0 && ceilPixel(0) == 0 &&
                  ceilPixel(1) == 1 && ceilPixel(256) == 1 && ceilPixel(257) == 2,
              "ceilPixel is the ceiling");

// Nearest 1/256 pixel, halves away from zero (callers keep |v| within the guard).
std::int64_t snap(float v)
{
    const double d = static_cast<double>(v) * kSub;
    return static_cast<std::int64_t>(d + (d >= 0 ? 0.5 : -0.5));
}

__attribute__((always_inline)) inline bool finite(const RasterVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::isfinite(v.s) && std::isfinite(v.t);
}

bool insideGuard(const RasterVertex& v) { return std::fabs(v.x) <= kGuard && std::fabs(v.y) <= kGuard; }

// The x of an edge at successive pixel-centre rows, as exact ceilings
// (start() sets every field: a walk is made for each clip of a shape).
struct EdgeWalk {
    std::int64_t q, rem, den, qs, rs;

    void start(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t row)
    {
        const std::int64_t dx = xb - xa, dy = yb - ya;
        den = dy * 256;
        const std::int64_t num = xa * dy + (row * 256 - ya) * dx;
        q = floorDiv(num, den);
        rem = num - q * den;
        const std::int64_t step = 256 * dx;
        qs = floorDiv(step, den);
        rs = step - qs * den;
    }
    std::int64_t ceilX() const { return q + (rem != 0 ? 1 : 0); }
    // (Without a branch: whether the remainder carries changes from row
    // to row with no pattern a predictor learns.)
    void step()
    {
        rem += rs;
        const std::int64_t carry = rem >= den ? 1 : 0;
        q += qs + carry;
        rem -= den & -carry;
    }
};

// (makePlane sets every field: a shape's set-up leaves the planes it has no
// use for as they are.)
struct Plane {
    double c, dx, dy;
    double at(double x, double y) const { return c + dx * x + dy * y; }
};

Plane makePlane(double x0, double y0, double x1, double y1, double x2, double y2, double a0, double a1, double a2,
                double area)
{
    Plane p;
    p.dx = ((a1 - a0) * (y2 - y0) - (a2 - a0) * (y1 - y0)) / area;
    p.dy = ((a2 - a0) * (x1 - x0) - (a1 - a0) * (x2 - x0)) / area;
    p.c = a0 - p.dx * x0 - p.dy * y0;
    return p;
}

// 16.16 texel coordinate, first wrapped into one period of the texture
// (power-of-two sizes keep wrapping exactly in 32 bits after that).
__attribute__((always_inline)) inline std::uint32_t texFix(double v, int period)
{
    // (Within the period already, as most are, it is neither infinite nor
    // NaN, and the period is positive.)
    if (!(v >= 0 && v < period)) {
        if (!std::isfinite(v) || period <= 0)
            return 0;
        v -= std::floor(v / period) * period;
    }
    // v is not negative now, so truncation is the floor.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v * 65536.0));
}

__attribute__((always_inline)) inline std::int32_t stepFix(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v * 65536.0, -2147483647.0, 2147483647.0);
    return static_cast<std::int32_t>(rasterRoundHalfAway(v));
}

__attribute__((always_inline)) inline std::int32_t colourFix(double v)
{
    v = std::clamp(v, -1.0, 256.0);
    return static_cast<std::int32_t>(rasterRoundHalfAway(v * 65536.0));
}

std::uint32_t quantiseDepth(double z, std::uint32_t max)
{
    if (!(z > 0.0))
        return 0;
    if (z >= 1.0)
        return max;
    return static_cast<std::uint32_t>(z * max + 0.5);
}

std::uint32_t packColour(double r, double g, double b, double a)
{
    auto c = [](double v) {
        const long x = std::lround(v);
        return static_cast<std::uint32_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
    };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

bool culled(std::uint32_t cull, double area)
{
    // y grows downwards, so a positive area winds clockwise on the screen.
    if (cull == kSoftCullCW)
        return area > 0;
    if (cull == kSoftCullCCW)
        return area < 0;
    return false;
}

RasterVertex lerp(const RasterVertex& a, const RasterVertex& b, float t)
{
    RasterVertex v;
    auto mix = [t](float x, float y) { return x + (y - x) * t; };
    v.x = mix(a.x, b.x);
    v.y = mix(a.y, b.y);
    v.z = mix(a.z, b.z);
    v.rhw = mix(a.rhw, b.rhw);
    v.r = mix(a.r, b.r);
    v.g = mix(a.g, b.g);
    v.b = mix(a.b, b.b);
    v.a = mix(a.a, b.a);
    // Texture coordinates divided by w are what varies linearly on screen.
    const float sw = mix(a.s * a.rhw, b.s * b.rhw), tw = mix(a.t * a.rhw, b.t * b.rhw);
    v.s = v.rhw != 0 ? sw / v.rhw : mix(a.s, b.s);
    v.t = v.rhw != 0 ? tw / v.rhw : mix(a.t, b.t);
    v.argb = packColour(v.r, v.g, v.b, v.a);
    return v;
}

// Keeps the part of a polygon with sign * coordinate <= kGuard.
int clipGuard(const RasterVertex* in, int n, RasterVertex* out, int axis, float sign)
{
    auto value = [axis, sign](const RasterVertex& v) { return sign * (axis == 0 ? v.x : v.y) - kGuard; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const RasterVertex& a = in[i];
        const RasterVertex& b = in[(i + 1) % n];
        const float da = value(a), db = value(b);
        if (da <= 0)
            out[m++] = a;
        if ((da < 0 && db > 0) || (da > 0 && db < 0))
            out[m++] = lerp(a, b, da / (da - db));
    }
    return m;
}

// One thread draws the queue band by band, each band's colour and depth
// (4 + 4 bytes a pixel) held within this much of the second-level cache
// while the whole queue goes over it, with the rest left for the textures:
// 64 rows of an 800-pixel target.
constexpr int kTileWidth = 8192;
constexpr std::size_t kBandBytes = 400 * 1024;
int oneThreadBandHeight(int width)
{
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(width, 1)) * 8;
    return std::clamp(static_cast<int>(kBandBytes / rowBytes), 16, 128);
}
// Bands when the threads share the queue, and the queue too short to share.
constexpr int kSharedTileHeight = 32;
constexpr std::size_t kFewJobs = 16;
constexpr std::uint64_t kPixelsPerThread = 1024 * 1024;

std::int64_t colourSteps(std::int64_t start, std::int64_t step, std::int64_t k)
{
    return std::clamp<std::int64_t>(start + step * k, -(1LL << 30), 1LL << 30);
}

// The edges of a scaled rectangle (a strip of four vertices) in pixels, and
// the reciprocals of its width and height.
struct RectEdges {
    std::int64_t X0, X1, Y0, Y1; // snapped
    int ox;                      // its own first pixel column
    double x0, y0, dfx, dfy;
    explicit RectEdges(const RasterVertex* v)
        : X0(snap(v[0].x)), X1(snap(v[1].x)), Y0(snap(v[0].y)), Y1(snap(v[2].y)),
          ox(static_cast<int>(ceilPixel(std::min(X0, X1)))), x0(X0 / kSub), y0(Y0 / kSub), dfx(1.0 / (X1 / kSub - x0)),
          dfy(1.0 / (Y1 / kSub - y0))
    {
    }
};

// A scaled rectangle's texel step along its rows, its filter and s at
// column x, where its spans there start.
void rectSpanTexels(const RasterState& rs, const RasterVertex* v, const RectEdges& e, int x, Rasteriser::Span& sp)
{
    const double ds = (static_cast<double>(v[1].s) - v[0].s) * e.dfx;
    const double dtRow = (static_cast<double>(v[2].t) - v[0].t) * e.dfy;
    sp.ds = stepFix(ds);
    sp.dt = 0;
    sp.s = rasterTexAdvance(
        texFix(v[0].s + (static_cast<double>(v[1].s) - v[0].s) * ((e.ox - e.x0) * e.dfx), rs.texture.width), sp.ds,
        x - e.ox, rs.texture.width, rs.texture.pow2);
    sp.linear = std::fabs(ds * dtRow) > 1.0 ? rs.linearMin : rs.linearMag;
}

// A scaled rectangle's t on a row.
std::uint32_t rectRowT(const RasterState& rs, const RasterVertex* v, const RectEdges& e, int row)
{
    return texFix(v[0].t + (static_cast<double>(v[2].t) - v[0].t) * ((row - e.y0) * e.dfy), rs.texture.height);
}

// Whether a depth test of z passes against every stored value within
// [lo, hi] (the kernels' comparison: z func stored).
bool depthPassesAll(std::uint32_t func, std::uint32_t z, std::uint32_t lo, std::uint32_t hi)
{
    switch (func) {
    case kSoftCmpNever: return false;
    case kSoftCmpLess: return z < lo;
    case kSoftCmpEqual: return z == lo && z == hi;
    case kSoftCmpLessEqual: return z <= lo;
    case kSoftCmpGreater: return z > hi;
    case kSoftCmpNotEqual: return z < lo || z > hi;
    case kSoftCmpGreaterEqual: return z >= hi;
    default: return true;
    }
}

// The keys' hash: 64 bits, each word mixed in so that the order counts.
constexpr std::uint64_t kKeySeed = 0x243F6A8885A308D3ull;
std::uint64_t keyStep(std::uint64_t h, std::uint64_t v)
{
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}
// The final mix (that of MurmurHash3); never 0, which keys keep for "not
// known".
std::uint64_t keyDone(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x ? x : 1;
}

struct KeyHash {
    std::uint64_t h = kKeySeed;
    void add(std::uint64_t v) { h = keyStep(h, v); }
    // Bytes, in four interleaved runs of eight-byte words (the multiplies
    // of one run wait for each other, those of four do not), then eight at
    // a time, and a last four alone.
    void addBytes(const void* p, std::size_t bytes)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        std::size_t i = 0;
        if (bytes >= 32) {
            std::uint64_t run[4] = {h, h ^ 0x13198A2E03707344ull, h ^ 0xA4093822299F31D0ull, h ^ 0x082EFA98EC4E6C89ull};
            for (; i + 32 <= bytes; i += 32)
                for (int k = 0; k < 4; ++k) {
                    std::uint64_t w;
                    std::memcpy(&w, b + i + 8 * k, 8);
                    run[k] = keyStep(run[k], w);
                }
            h = run[0];
            for (int k = 1; k < 4; ++k)
                add(run[k]);
        }
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, b + i, 8);
            add(w);
        }
        if (i + 4 <= bytes) {
            std::uint32_t w;
            std::memcpy(&w, b + i, 4);
            add(w);
        }
    }
    std::uint64_t done() const { return keyDone(h); }
};

static_assert(sizeof(RasterVertex) % 4 == 0, "a vertex is hashed whole, in words");

// Whether a triangle or the two of a quad may cover a pixel centre in a
// rectangle of them: a tile's pixels are no work of a turned shape whose
// box only meets it.
struct ShapeReach {
    int triangles = 0;
    // Per triangle, its edges as a x + b y + c, at least 0 inside (set by
    // add, for the triangles added).
    double edge[2][3][3];
    void add(const RasterVertex* v)
    {
        const double area = (static_cast<double>(v[1].x) - v[0].x) * (static_cast<double>(v[2].y) - v[0].y) -
                            (static_cast<double>(v[2].x) - v[0].x) * (static_cast<double>(v[1].y) - v[0].y);
        const double sign = area < 0 ? -1.0 : 1.0;
        double(*e)[3] = edge[triangles++];
        for (int i = 0; i < 3; ++i) {
            const RasterVertex& a = v[i];
            const RasterVertex& b = v[(i + 1) % 3];
            e[i][0] = -sign * (static_cast<double>(b.y) - a.y);
            e[i][1] = sign * (static_cast<double>(b.x) - a.x);
            e[i][2] = -(e[i][0] * a.x + e[i][1] * a.y);
        }
    }
    // The centres within [x0, x1] x [y0, y1], widened by a pixel against
    // the rounding of the shape's snapped edges.
    bool reaches(double x0, double y0, double x1, double y1) const
    {
        x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;
        for (int t = 0; t < triangles; ++t) {
            bool inside = true;
            for (const double* e : edge[t])
                if (e[0] * (e[0] > 0 ? x1 : x0) + e[1] * (e[1] > 0 ? y1 : y0) + e[2] < 0) {
                    inside = false;
                    break;
                }
            if (inside)
                return true;
        }
        return false;
    }
};

// Where a textured shape's texels of alpha 0 change nothing (refused by the
// alpha test, or blended away without a depth write), whether all it
// samples in a rectangle of pixel centres is such texels, by the texture's
// rows' extents: a tile's pixels are no work of a sprite whose clear part
// alone meets it.
struct TexelReach {
    int triangles = 0;
    // Per triangle, s and t as a x + b y + c.
    double s[2][3] = {}, t[2][3] = {};
    // Texels of room around what the centres sample: the filter's
    // neighbour, and a pixel's worth against the snapping of the shape's
    // positions.
    double margin = 0;
    const RasterTexture* tx = nullptr;

    // Nothing left out.
    TexelReach() = default;
    TexelReach(const RasterState& rs, const RasterVertex* v, int count)
    {
        const softspan::AlphaRange alpha = softspan::alphaRange(rs.alphaTest, rs.alphaFunc, rs.alphaRef);
        const bool refused = !alpha.passes(0);
        const bool blendedAway =
            (rs.blend == RasterBlend::Alpha || rs.blend == RasterBlend::Add) && !(rs.depthOn && rs.depthWrite);
        // (A texture without a clear texel has nothing to leave out.)
        if (!rs.textured || !rs.texture.extents || rs.texture.minAlpha || (rs.texForce & 0xFF000000u) ||
            !(refused || blendedAway))
            return;
        tx = &rs.texture;
        for (int k = 0; k < count; ++k) {
            const RasterVertex* p = v + 4 * k;
            if (!(p[0].rhw == p[1].rhw && p[1].rhw == p[2].rhw)) {
                triangles = 0; // perspective: not affine on the screen
                return;
            }
            const double area = (static_cast<double>(p[1].x) - p[0].x) * (static_cast<double>(p[2].y) - p[0].y) -
                                (static_cast<double>(p[2].x) - p[0].x) * (static_cast<double>(p[1].y) - p[0].y);
            if (!(std::fabs(area) > 1e-9)) {
                triangles = 0;
                return;
            }
            const Plane ps = makePlane(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[0].s, p[1].s, p[2].s, area);
            const Plane pt = makePlane(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[0].t, p[1].t, p[2].t, area);
            s[k][0] = ps.dx, s[k][1] = ps.dy, s[k][2] = ps.c;
            t[k][0] = pt.dx, t[k][1] = pt.dy, t[k][2] = pt.c;
            margin = std::max(margin, 2 + std::fabs(ps.dx) + std::fabs(ps.dy) + std::fabs(pt.dx) + std::fabs(pt.dy));
            ++triangles;
        }
        if (!std::isfinite(margin))
            triangles = 0;
    }

    bool clearIn(double x0, double y0, double x1, double y1) const
    {
        double s0 = 0, s1 = 0, t0 = 0, t1 = 0;
        for (int k = 0; k < triangles; ++k) {
            auto range = [&](const double* p, double& lo, double& hi) {
                const double a = p[0] * x0, b = p[0] * x1, c = p[1] * y0, d = p[1] * y1;
                const double l = std::min(a, b) + std::min(c, d) + p[2], h = std::max(a, b) + std::max(c, d) + p[2];
                lo = k ? std::min(lo, l) : l;
                hi = k ? std::max(hi, h) : h;
            };
            range(s[k], s0, s1);
            range(t[k], t0, t1);
        }
        const double c0 = std::floor(s0 - margin), c1 = std::floor(s1 + margin);
        const double r0 = std::floor(t0 - margin), r1 = std::floor(t1 + margin);
        // Rows past a few or every column: not worth the look, or not clear.
        if (!(c1 - c0 + 1 < tx->width) || !(r1 - r0 + 1 <= std::min(tx->height, 64)))
            return false;
        // Texels further out than 2^30 are no sprite's, and wrapping them in
        // doubles is not exact there (a row could land outside the texture):
        // not looked at.
        constexpr double kFar = 1073741824.0;
        if (!(std::fabs(c0) < kFar && std::fabs(c1) < kFar && std::fabs(r0) < kFar && std::fabs(r1) < kFar))
            return false;
        const int w = tx->width, h = tx->height;
        auto wrap = [](double v, int n) { return static_cast<int>(v - std::floor(v / n) * n); };
        const int a = wrap(c0, w), len = static_cast<int>(c1 - c0) + 1;
        // The first row wrapped once, the next ones stepped round the height
        // (a division a row cost more than the rest of the look).
        const int rows = static_cast<int>(r1 - r0) + 1;
        for (int k = 0, row = wrap(r0, h); k < rows; ++k, row = row + 1 == h ? 0 : row + 1) {
            const int first = tx->extents[2 * row], last = tx->extents[2 * row + 1];
            if (first >= last)
                continue;
            // The columns [a, a + len), wrapped round the texture's width.
            if (a < last && std::min(a + len, w) > first)
                return false;
            if (a + len > w && first < a + len - w)
                return false;
        }
        return true;
    }
};

} // namespace

std::uint64_t rasterNewGeneration()
{
    // Never reset with the rest of the platform's state: a number given
    // again could be a surface's still, and only equal numbers count (a run
    // after another draws the same pixels whatever the numbers are).
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// ------------------------------------------------------------------ queue

std::uint64_t Rasteriser::jobKey(Kind kind, const RasterVertex* v, int count, std::uint64_t variant)
{
    KeyHash k;
    k.add(static_cast<std::uint64_t>(kind));
    k.add(variant);
    k.addBytes(v, static_cast<std::size_t>(count) * sizeof(RasterVertex));
    return k.done();
}

std::uint64_t Rasteriser::clearKey(const RasterClear& c)
{
    KeyHash k;
    k.add(static_cast<std::uint64_t>(Kind::Clear));
    for (const int v : {c.x0, c.y0, c.x1, c.y1})
        k.add(static_cast<std::uint32_t>(v));
    // Each surface it clears: whether, the value, and the surface's layout.
    auto surface = [&k](bool on, std::uint32_t value, int pitch, int width, int height) {
        k.add(on ? 1 : 0);
        if (on)
            for (const std::uint32_t v : {value, static_cast<std::uint32_t>(pitch), static_cast<std::uint32_t>(width),
                                          static_cast<std::uint32_t>(height)})
                k.add(v);
    };
    surface(c.colour != nullptr, c.colourValue, c.colourPitch, c.colourWidth, c.colourHeight);
    surface(c.depth != nullptr, c.depthValue, c.depthPitch, c.depthWidth, c.depthHeight);
    return k.done();
}

std::uint64_t Rasteriser::stateKey(const RasterState& rs)
{
    KeyHash k;
    auto add = [&k](std::int64_t v) { k.add(static_cast<std::uint64_t>(v)); };
    add(rs.targetPitch);
    add(rs.alphaForce);
    add(rs.depthOn);
    if (rs.depthOn)
        for (const std::int64_t v :
             {std::int64_t{rs.depthPitch}, std::int64_t{rs.depthWidth}, std::int64_t{rs.depthHeight},
              std::int64_t{rs.depthMax}, std::int64_t{rs.depthFunc}, std::int64_t{rs.depthWrite}})
            add(v);
    for (const int v : {rs.clipX0, rs.clipY0, rs.clipX1, rs.clipY1})
        add(v);
    add(rs.textured);
    if (rs.textured) {
        if (!rs.texture.content)
            return 0;
        const RasterTexture& t = rs.texture;
        for (const std::int64_t v :
             {std::int64_t{t.width}, std::int64_t{t.height}, std::int64_t{rs.linearMag}, std::int64_t{rs.linearMin}})
            add(v);
        k.add(t.content->generation);
    }
    for (const std::int64_t v :
         {std::int64_t{rs.texForce}, std::int64_t{rs.diffForce}, static_cast<std::int64_t>(rs.blend),
          std::int64_t{rs.srcFactor}, std::int64_t{rs.destFactor}, std::int64_t{rs.alphaTest},
          std::int64_t{rs.alphaFunc}, std::int64_t{rs.alphaRef}, std::int64_t{rs.flat}, std::int64_t{rs.cull}})
        add(v);
    return k.done();
}

void Rasteriser::useState(const RasterState& rs, std::shared_ptr<void> keep)
{
    // (The current state may be one of an earlier target still, when only
    // a clear has been queued since the target changed.)
    if (pending() && queueTarget_ && rs.target != queueTarget_)
        flush();
    states_.push_back(rs);
    // A texture all of whose texels read opaque white (with the forced bits)
    // samples as no texture does: white times a colour is that colour.
    RasterState& added = states_.back();
    if (added.textured && added.texture.uniform && (added.texture.uniformTexel | added.texForce) == 0xFFFFFFFFu)
        added.texForce = 0xFFFFFFFFu;
    keep_.push_back(std::move(keep));
    current_ = static_cast<std::uint32_t>(states_.size() - 1);
}

void Rasteriser::queue(Kind kind, std::uint32_t data, int x0, int y0, int x1, int y1, std::uint64_t key,
                       std::uint8_t depth)
{
    const RasterState& rs = state();
    x0 = std::max(x0, rs.clipX0);
    y0 = std::max(y0, rs.clipY0);
    x1 = std::min(x1, rs.clipX1);
    y1 = std::min(y1, rs.clipY1);
    if (x0 >= x1 || y0 >= y1)
        return;
    queueTarget_ = rs.target;
    jobs_.push_back(Job{kind, depth, current_, data, x0, y0, x1, y1, key});
}

std::uint8_t Rasteriser::depthUse(bool zConst, float z, bool covers)
{
    const RasterState& rs = state();
    if (!rs.depthOn)
        return 0;
    const std::uint8_t writes = rs.depthWrite ? kDepthWrites : 0;
    RasterDepthKnown* known = rs.depthKnown;
    if (known)
        noteDepthStart(known);
    if (!known || !known->known)
        return writes;
    if (!zConst) {
        if (rs.depthWrite)
            known->known = false;
        return writes;
    }
    const std::uint32_t zq = quantiseDepth(z, rs.depthMax);
    const bool passes = depthPassesAll(rs.depthFunc, zq, known->lo, known->hi);
    const bool same = known->lo == zq && known->hi == zq;
    if (passes && covers && rs.depthWrite)
        known->lo = known->hi = zq;
    else if (rs.depthWrite)
        known->widen(zq);
    if (!passes || !rs.depthShortcuts)
        return writes;
    if (!rs.depthWrite || same)
        return writes | kDepthPasses | kDepthSkipped;
    return writes | kDepthPasses | (covers ? kDepthCovers : 0);
}

bool Rasteriser::rectWritesEveryPixel(const RasterVertex* v) const
{
    const RasterState& rs = state();
    if (!(rs.flat || (v[0].argb == v[1].argb && v[0].argb == v[2].argb && v[0].argb == v[3].argb)))
        return false;
    if (!rs.alphaTest)
        return true;
    const softspan::AlphaRange alpha = softspan::alphaRange(rs.alphaTest, rs.alphaFunc, rs.alphaRef);
    if (alpha.invert || alpha.hi < 255)
        return false;
    // The least alpha of the source: modulation and filtering keep the
    // order of alphas, and a bilinear mix is never below its least texel.
    const std::uint32_t colourAlpha = ((v[0].argb | rs.diffForce) >> 24) & 0xFF;
    std::uint32_t least = colourAlpha;
    if (rs.textured && rs.texForce != 0xFFFFFFFFu) {
        const std::uint32_t texAlpha = (rs.texForce & 0xFF000000u) ? 255u : rs.texture.minAlpha;
        least = (texAlpha * (colourAlpha + 1)) >> 8;
    }
    return static_cast<std::int32_t>(least) >= alpha.lo;
}

bool Rasteriser::opaqueSource(const RasterState& rs, const RasterVertex* v)
{
    if (rs.blend != RasterBlend::Off && rs.blend != RasterBlend::Alpha)
        return false;
    if (rs.blend == RasterBlend::Off && !rs.alphaTest)
        return true;
    // The source's least alpha: the colour's (one alpha at every corner,
    // so that shading keeps it exact), times the texture's least.
    const std::uint32_t colourAlpha = ((v[0].argb | rs.diffForce) >> 24) & 0xFF;
    for (int i = 1; i < 4; ++i)
        if ((((v[i].argb | rs.diffForce) >> 24) & 0xFF) != colourAlpha && !rs.flat)
            return false;
    if (rs.flat && (((v[1].argb | rs.diffForce) >> 24) & 0xFF) != colourAlpha)
        return false;
    std::uint32_t least = colourAlpha;
    if (rs.textured && rs.texForce != 0xFFFFFFFFu) {
        const std::uint32_t texAlpha = (rs.texForce & 0xFF000000u) ? 255u : rs.texture.minAlpha;
        least = (texAlpha * (colourAlpha + 1)) >> 8;
    }
    if (rs.blend == RasterBlend::Alpha && least != 255)
        return false;
    if (!rs.alphaTest)
        return true;
    const softspan::AlphaRange alpha = softspan::alphaRange(rs.alphaTest, rs.alphaFunc, rs.alphaRef);
    return !alpha.invert && alpha.hi >= 255 && static_cast<std::int32_t>(least) >= alpha.lo;
}

void Rasteriser::noteDepthStart(RasterDepthKnown* known)
{
    for (const auto& [surface, start] : depthStart_)
        if (surface == known)
            return;
    depthStart_.emplace_back(known, *known);
}

void Rasteriser::markOpaque(const RasterState& rs, RectPlan& plan, const RasterVertex* v, int width)
{
    plan.opaque = !(plan.fast && plan.skip) && opaqueSource(rs, v);
    plan.opaqueRows = false;
    if (plan.opaque || !plan.fast || plan.skip || !plan.textured || plan.copy || !rs.texture.opaqueRuns ||
        (rs.blend != RasterBlend::Off && rs.blend != RasterBlend::Alpha) || (rs.texForce & 0xFF000000u) ||
        ((v[0].argb | rs.diffForce) >> 24) != 255 ||
        !softspan::alphaRange(rs.alphaTest, rs.alphaFunc, rs.alphaRef).passes(255))
        return;
    // Texels one to one: a row's run lies at the same place on every row of
    // the rectangle that takes that texel row, unless the rows wrap.
    const int col0 = static_cast<int>((plan.s0 >> 16) & rs.texture.widthMask);
    plan.opaqueRows = col0 + width <= rs.texture.width;
}

void Rasteriser::skipDepth()
{
    // Backwards: after a draw that writes one value over the whole depth
    // surface (and before any test that may fail), every earlier write to
    // that surface is written over before anything reads it, and the tests
    // between pass everywhere whatever the earlier writes left. The draw
    // itself then writes that value everywhere: a fill of the surface,
    // which is left out too when nothing before it wrote the surface and
    // the surface held that value alone before the queue. A clear of the
    // whole surface writes over every earlier write in the same way, and
    // is kept as it is.
    const std::uint32_t* covered = nullptr;
    std::size_t cover = 0;
    bool coverIsClear = false;
    std::vector<std::pair<std::size_t, RasterClear>> fills; // each before its job
    auto endStretch = [&](bool fromStart) {
        if (!covered)
            return;
        if (coverIsClear) {
            covered = nullptr;
            coverIsClear = false;
            return;
        }
        Job& c = jobs_[cover];
        const RasterState& rs = states_[c.state];
        const std::uint32_t z = quantiseDepth(verts_[rects_[c.data].vert].z, rs.depthMax);
        c.depth |= kDepthSkipped;
        covered = nullptr;
        for (const auto& [surface, start] : depthStart_)
            if (fromStart && surface == rs.depthKnown && start.known && start.lo == z && start.hi == z)
                return;
        RasterClear f;
        f.depth = rs.depth;
        f.depthPitch = rs.depthPitch;
        f.depthWidth = rs.depthKnown->width;
        f.depthHeight = rs.depthKnown->height;
        f.depthValue = z;
        f.x1 = f.depthWidth;
        f.y1 = f.depthHeight;
        fills.emplace_back(cover, f);
    };
    for (std::size_t i = jobs_.size(); i-- > 0;) {
        Job& j = jobs_[i];
        if (j.kind == Kind::Clear) {
            RasterClear& c = clears_[j.data];
            if (covered && c.depth == covered) {
                c.depth = nullptr; // written over before it is read
            } else if (const RasterDepthKnown* known = c.depth ? c.depthKnown : nullptr;
                       known && c.x0 <= 0 && c.y0 <= 0 && c.x1 >= known->width && c.y1 >= known->height) {
                endStretch(false);
                covered = c.depth;
                coverIsClear = true;
            }
            continue;
        }
        const RasterState& rs = states_[j.state];
        if (!rs.depthOn)
            continue;
        if (!(j.depth & kDepthPasses)) {
            if (rs.depth == covered)
                endStretch(false);
            continue;
        }
        if (rs.depth == covered) {
            if (j.depth & kDepthWrites) {
                j.depth |= kDepthSkipped;
            }
            continue;
        }
        if (j.depth & kDepthCovers) {
            endStretch(false);
            covered = rs.depth;
            cover = i;
        }
    }
    endStretch(true);
    depthStart_.clear();
    if (!fills.empty()) {
        std::vector<Job> jobs;
        jobs.reserve(jobs_.size() + fills.size());
        std::size_t next = fills.size(); // fills are in reverse job order
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            while (next > 0 && fills[next - 1].first == i) {
                const RasterClear& f = fills[--next].second;
                clears_.push_back(f);
                jobs.push_back(Job{Kind::Clear, 0, jobs_[i].state, static_cast<std::uint32_t>(clears_.size() - 1), 0, 0,
                                   f.x1, f.y1, 0});
            }
            jobs.push_back(jobs_[i]);
        }
        jobs_.swap(jobs);
    }
    // The states without depth, and those whose test passes everywhere
    // with the test left out (the function Always), made once each.
    std::vector<std::uint32_t> twin(states_.size(), 0), untested(states_.size(), 0);
    for (Job& j : jobs_) {
        const RasterState& rs = states_[j.state];
        if (j.kind == Kind::Clear || !rs.depthOn)
            continue;
        if (j.depth & kDepthSkipped)
            j.state = twinOf(j.state, twin, [](RasterState& s) { s.depthOn = false; });
        else if ((j.depth & kDepthPasses) && rs.depthFunc != kSoftCmpAlways)
            j.state = twinOf(j.state, untested, [](RasterState& s) { s.depthFunc = kSoftCmpAlways; });
        else
            continue;
        // (A rectangle planned with the old state is planned again.)
        if (j.kind == Kind::Rectangle)
            replanRectangle(j);
    }
}

void Rasteriser::replanRectangle(const Job& j)
{
    RectPlan& plan = rects_[j.data];
    // One the general path draws stays on it, which reads the state as it
    // draws: without depth it could take the fast path, whose texel for a
    // pixel is not always the one the general path's stepped coordinates
    // find, and its pixels would no longer be those it gives with depth.
    if (!plan.fast)
        return;
    const RasterVertex* v = &verts_[plan.vert];
    RectPlan fresh;
    planRectangle(states_[j.state], fresh, v, snap(v[0].x), snap(v[1].x), snap(v[0].y), snap(v[2].y), plan.copy);
    fresh.vert = plan.vert;
    markOpaque(states_[j.state], fresh, v,
               static_cast<int>(ceilPixel(std::max(snap(v[0].x), snap(v[1].x))) -
                                ceilPixel(std::min(snap(v[0].x), snap(v[1].x)))));
    plan = fresh;
}

void Rasteriser::triangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                          const RasterVertex& flatColour)
{
    if (!finite(v0) || !finite(v1) || !finite(v2)) {
        ++counters.dropped;
        return;
    }
    if (insideGuard(v0) && insideGuard(v1) && insideGuard(v2)) {
        queueTriangle(v0, v1, v2, flatColour);
        return;
    }
    triangleGuarded(v0, v1, v2, flatColour);
}

void Rasteriser::triangleGuarded(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                                 const RasterVertex& flatColour)
{
    // Culling needs the winding before the clipper can change it.
    const double area = (static_cast<double>(v1.x) - v0.x) * (static_cast<double>(v2.y) - v0.y) -
                        (static_cast<double>(v2.x) - v0.x) * (static_cast<double>(v1.y) - v0.y);
    if (culled(state().cull, area)) {
        ++counters.culled;
        return;
    }
    RasterVertex a[16], b[16];
    a[0] = v0;
    a[1] = v1;
    a[2] = v2;
    int n = 3;
    n = clipGuard(a, n, b, 0, 1.0f);
    n = clipGuard(b, n, a, 0, -1.0f);
    n = clipGuard(a, n, b, 1, 1.0f);
    n = clipGuard(b, n, a, 1, -1.0f);
    // The pieces keep the winding that passed; make them face the cull.
    const std::uint32_t cull = state().cull;
    RasterState open = state();
    open.cull = kSoftCullNone;
    useState(open, keep_[current_]);
    for (int i = 1; i + 1 < n; ++i)
        queueTriangle(a[0], a[i], a[i + 1], flatColour);
    open.cull = cull;
    useState(open, keep_[current_]);
}

void Rasteriser::queueTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                               const RasterVertex& flatColour)
{
    const std::int64_t X0 = snap(v0.x), Y0 = snap(v0.y), X1 = snap(v1.x), Y1 = snap(v1.y), X2 = snap(v2.x),
                       Y2 = snap(v2.y);
    const std::int64_t area2 = (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
    if (area2 == 0) {
        ++counters.dropped;
        return;
    }
    if (culled(state().cull, static_cast<double>(area2))) {
        ++counters.culled;
        return;
    }
    ++counters.drawn;
    const std::uint32_t first = static_cast<std::uint32_t>(verts_.size());
    verts_.push_back(v0);
    verts_.push_back(v1);
    verts_.push_back(v2);
    verts_.push_back(flatColour);
    queue(Kind::Triangle, first, static_cast<int>(ceilPixel(std::min({X0, X1, X2}))),
          static_cast<int>(ceilPixel(std::min({Y0, Y1, Y2}))), static_cast<int>(ceilPixel(std::max({X0, X1, X2}))),
          static_cast<int>(ceilPixel(std::max({Y0, Y1, Y2}))), jobKey(Kind::Triangle, &verts_[first], 4),
          depthUse(v0.z == v1.z && v1.z == v2.z, v0.z, false));
}

bool Rasteriser::rectangle(const RasterVertex* v)
{
    const RasterState& rs = state();
    // Strip order: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    // (or any mirror of it).
    if (!(v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[2].x && v[1].x == v[3].x))
        return false;
    if (!(v[0].z == v[1].z && v[0].z == v[2].z && v[0].z == v[3].z))
        return false;
    if (!(v[0].rhw == v[1].rhw && v[0].rhw == v[2].rhw && v[0].rhw == v[3].rhw))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!finite(v[i]) || !insideGuard(v[i]))
            return false;
    if (rs.textured && !(v[0].s == v[2].s && v[1].s == v[3].s && v[0].t == v[1].t && v[2].t == v[3].t))
        return false;
    // Flat shading colours the two triangles by vertices 0 and 1; Gouraud
    // colours must lie in one plane for the two triangles to shade alike.
    if (rs.flat && v[0].argb != v[1].argb)
        return false;
    if (!rs.flat && !(v[0].argb == v[1].argb && v[0].argb == v[2].argb && v[0].argb == v[3].argb)) {
        for (int sh = 0; sh < 32; sh += 8) {
            auto c = [sh](const RasterVertex& x) { return static_cast<int>((x.argb >> sh) & 0xFF); };
            if (c(v[0]) + c(v[3]) != c(v[1]) + c(v[2]))
                return false;
        }
    }
    const std::int64_t X0 = snap(v[0].x), X1 = snap(v[1].x), Y0 = snap(v[0].y), Y1 = snap(v[2].y);
    const std::int64_t area2 = (X1 - X0) * (Y1 - Y0);
    if (area2 == 0) {
        counters.dropped += 2;
        return true;
    }
    if (culled(rs.cull, static_cast<double>(area2))) {
        counters.culled += 2;
        return true;
    }
    counters.drawn += 2;
    ++counters.rects;
    bool covers = false;
    if (rs.depthOn && rs.depthKnown) {
        const RasterDepthKnown& known = *rs.depthKnown;
        covers = std::max(static_cast<int>(ceilPixel(std::min(X0, X1))), rs.clipX0) <= 0 &&
                 std::max(static_cast<int>(ceilPixel(std::min(Y0, Y1))), rs.clipY0) <= 0 &&
                 std::min(static_cast<int>(ceilPixel(std::max(X0, X1))), rs.clipX1) >= known.width &&
                 std::min(static_cast<int>(ceilPixel(std::max(Y0, Y1))), rs.clipY1) >= known.height &&
                 rectWritesEveryPixel(v);
    }
    RectPlan plan;
    planRectangle(rs, plan, v, X0, X1, Y0, Y1);

    if (!plan.fast && rs.textured && rs.texForce != 0xFFFFFFFFu && rs.texture.resampled && rs.texture.pow2 &&
        !rs.texture.uniform &&
        (rs.flat || (v[0].argb == v[1].argb && v[0].argb == v[2].argb && v[0].argb == v[3].argb)))
        if (const RasterResampled::Copy* copy = resampledCopy(v, X0, X1, Y0, Y1)) {
            plan = RectPlan{};
            planRectangle(rs, plan, v, X0, X1, Y0, Y1, copy);
        }
    const std::uint8_t depth = depthUse(true, v[0].z, covers);
    markOpaque(state(), plan, v, static_cast<int>(ceilPixel(std::max(X0, X1)) - ceilPixel(std::min(X0, X1))));
    // (A rectangle that may be drawn without depth is planned again then,
    // and a large one's clear texels are looked at as its tiles are keyed.)
    const bool large = std::max(X0, X1) - std::min(X0, X1) > 2 * 256 * kRasterKeyTileWidth &&
                       std::max(Y0, Y1) - std::min(Y0, Y1) > 2 * 256 * kRasterKeyTileHeight;
    if (!plan.fast || (depth & kDepthPasses) || large) {
        plan.vert = static_cast<std::uint32_t>(verts_.size());
        verts_.insert(verts_.end(), v, v + 4);
    }
    rects_.push_back(plan);
    queue(Kind::Rectangle, static_cast<std::uint32_t>(rects_.size() - 1), static_cast<int>(ceilPixel(std::min(X0, X1))),
          static_cast<int>(ceilPixel(std::min(Y0, Y1))), static_cast<int>(ceilPixel(std::max(X0, X1))),
          static_cast<int>(ceilPixel(std::max(Y0, Y1))), jobKey(Kind::Rectangle, v, 4), depth);
    return true;
}

bool Rasteriser::quad(const RasterVertex* v, bool fromList)
{
    // The strip's two triangles as it draws them: 0 1 2, then 2 1 3 turned
    // round to wind like the first, flat-coloured by vertices 0 and 1; a
    // list's second triangle is 1 3 2, the same one from another corner.
    for (int i = 0; i < 4; ++i)
        if (!finite(v[i]) || !insideGuard(v[i]))
            return false;
    const std::int64_t X[4] = {snap(v[0].x), snap(v[1].x), snap(v[2].x), snap(v[3].x)};
    const std::int64_t Y[4] = {snap(v[0].y), snap(v[1].y), snap(v[2].y), snap(v[3].y)};
    const std::int64_t areaA = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    const std::int64_t areaB = (X[1] - X[2]) * (Y[3] - Y[2]) - (X[3] - X[2]) * (Y[1] - Y[2]);
    // Both drawn, or the triangles count what they drop and cull themselves.
    if (areaA == 0 || areaB == 0 || (areaA > 0) != (areaB > 0) || culled(state().cull, static_cast<double>(areaA)))
        return false;
    counters.drawn += 2;
    const std::uint32_t first = static_cast<std::uint32_t>(verts_.size());
    if (fromList)
        verts_.insert(verts_.end(), {v[0], v[1], v[2], v[0], v[1], v[3], v[2], v[1]});
    else
        verts_.insert(verts_.end(), {v[0], v[1], v[2], v[0], v[2], v[1], v[3], v[1]});
    queue(Kind::Quad, first, static_cast<int>(ceilPixel(std::min({X[0], X[1], X[2], X[3]}))),
          static_cast<int>(ceilPixel(std::min({Y[0], Y[1], Y[2], Y[3]}))),
          static_cast<int>(ceilPixel(std::max({X[0], X[1], X[2], X[3]}))),
          static_cast<int>(ceilPixel(std::max({Y[0], Y[1], Y[2], Y[3]}))), jobKey(Kind::Quad, v, 4, fromList ? 1 : 0),
          depthUse(v[0].z == v[1].z && v[0].z == v[2].z && v[0].z == v[3].z, v[0].z, false));
    return true;
}

const RasterResampled::Copy* Rasteriser::resampledCopy(const RasterVertex* v, std::int64_t X0, std::int64_t X1,
                                                       std::int64_t Y0, std::int64_t Y1)
{
    RasterResampled& cache = *state().texture.resampled;
    // The pixels as the queue clips them to the scissor.
    const RasterState& st = state();
    const int x0 = std::max(static_cast<int>(ceilPixel(std::min(X0, X1))), st.clipX0);
    const int x1 = std::min(static_cast<int>(ceilPixel(std::max(X0, X1))), st.clipX1);
    const int y0 = std::max(static_cast<int>(ceilPixel(std::min(Y0, Y1))), st.clipY0);
    const int y1 = std::min(static_cast<int>(ceilPixel(std::max(Y0, Y1))), st.clipY1);
    if (x0 >= x1 || y0 >= y1 || static_cast<std::size_t>(x1 - x0) * (y1 - y0) > RasterResampled::kMaxPixels)
        return nullptr;
    float corners[16];
    for (int i = 0; i < 4; ++i) {
        corners[4 * i] = v[i].x;
        corners[4 * i + 1] = v[i].y;
        corners[4 * i + 2] = v[i].s;
        corners[4 * i + 3] = v[i].t;
    }
    // Queued draws point into the copies: they never move (the room is
    // there from the start) and none a queued draw reads is dropped.
    cache.copies.reserve(RasterResampled::kMaxNoted);
    ++cache.clock;
    RasterResampled::Copy* found = nullptr;
    for (RasterResampled::Copy& c : cache.copies)
        if (std::equal(corners, corners + 16, c.corners) && c.x0 == x0 && c.y0 == y0 && c.x1 == x1 && c.y1 == y1 &&
            c.texForce == st.texForce && c.linearMag == st.linearMag && c.linearMin == st.linearMin) {
            found = &c;
            break;
        }
    auto oldest = [&](bool kept) {
        RasterResampled::Copy* o = nullptr;
        for (RasterResampled::Copy& c : cache.copies)
            if (c.texels.empty() != kept && (!o || c.used < o->used))
                o = &c;
        return o;
    };
    if (!found) {
        RasterResampled::Copy* slot = nullptr;
        if (cache.copies.size() < RasterResampled::kMaxNoted)
            slot = &cache.copies.emplace_back();
        else if (!(slot = oldest(false)))
            return nullptr;
        std::copy(corners, corners + 16, slot->corners);
        slot->x0 = x0;
        slot->y0 = y0;
        slot->x1 = x1;
        slot->y1 = y1;
        slot->texForce = st.texForce;
        slot->linearMag = st.linearMag;
        slot->linearMin = st.linearMin;
        slot->used = cache.clock;
        return nullptr;
    }
    found->used = cache.clock;
    if (!found->texels.empty()) {
        found->queuedIn = epoch_;
        return found;
    }
    std::size_t kept = 0;
    for (const RasterResampled::Copy& c : cache.copies)
        kept += !c.texels.empty();
    if (kept >= RasterResampled::kMaxKept) {
        // A copy still in use stays: more rectangles of one texture than it
        // keeps (a sheet of pictures) are filtered as before, not made
        // again each frame in turn. One unused for a while gives way.
        // One the queued draws read stays until they are drawn.
        RasterResampled::Copy* stale = oldest(true);
        if (stale->used + RasterResampled::kStaleAfter > cache.clock || stale->queuedIn == epoch_)
            return nullptr;
        std::vector<std::uint32_t>().swap(stale->texels);
    }
    // Sampled as the rectangle's own spans sample them (scanRectangleGeneral).
    const RasterState& rs = state();
    const RectEdges e(v);
    const int w = x1 - x0;
    found->texels.resize(static_cast<std::size_t>(w) * (y1 - y0));
    Span sp;
    sp.x = x0;
    sp.n = w;
    rectSpanTexels(rs, v, e, x0, sp);
    for (int row = y0; row < y1; ++row) {
        sp.y = row;
        sp.t = rectRowT(rs, v, e, row);
        sampleSpan(rs, sp, found->texels.data() + static_cast<std::size_t>(row - y0) * w);
    }
    found->queuedIn = epoch_;
    return found;
}

void Rasteriser::planRectangle(const RasterState& rs, RectPlan& plan, const RasterVertex* v, std::int64_t X0,
                               std::int64_t X1, std::int64_t Y0, std::int64_t Y1, const RasterResampled::Copy* copy)
{
    using namespace softspan;
    plan.ox = static_cast<int>(ceilPixel(std::min(X0, X1)));
    plan.oy = static_cast<int>(ceilPixel(std::min(Y0, Y1)));
    const int ex = static_cast<int>(ceilPixel(std::max(X0, X1)));
    const int ey = static_cast<int>(ceilPixel(std::max(Y0, Y1)));
    const bool sameColour = rs.flat || (v[0].argb == v[1].argb && v[0].argb == v[2].argb && v[0].argb == v[3].argb);
    if (!sameColour)
        return;
    const RasterTexture& tx = rs.texture;
    const bool textured = rs.textured && rs.texForce != 0xFFFFFFFFu;
    if (textured && copy) {
        plan.copy = copy; // its texels are the rectangle's, one per pixel
    } else if (textured) {
        // One texel per pixel, both ways, in the texture's own direction.
        const double x0 = X0 / kSub, x1 = X1 / kSub, y0 = Y0 / kSub, y1 = Y1 / kSub;
        if (!tx.pow2 || static_cast<double>(v[1].s) - v[0].s != x1 - x0 ||
            static_cast<double>(v[2].t) - v[0].t != y1 - y0)
            return;
        plan.s0 = texFix(v[0].s + (plan.ox - x0), tx.width);
        plan.t0 = texFix(v[0].t + (plan.oy - y0), tx.height);
        if (rs.linearMag && ((plan.s0 & 0xFFFFu) != 0x8000u || (plan.t0 & 0xFFFFu) != 0x8000u))
            return; // between texel centres: the general path filters
    }
    bool depth = rs.depthOn;
    if (depth) {
        if (plan.ox >= rs.depthWidth || plan.oy >= rs.depthHeight)
            depth = false;
        else if (std::min(ex, rs.clipX1) > rs.depthWidth || std::min(ey, rs.clipY1) > rs.depthHeight)
            return; // what is drawn of it lies partly over the depth surface
    }
    plan.fast = true;
    plan.textured = textured;
    plan.depth = depth;
    const std::uint32_t colour = v[0].argb | rs.diffForce;
    AlphaRange alpha = alphaRange(rs.alphaTest, rs.alphaFunc, rs.alphaRef);
    RasterBlend blend = rs.blend;
    if (!textured) {
        if (!alpha.passes(colour >> 24)) {
            plan.skip = true;
            return;
        }
        alpha.on = false;
        const std::uint32_t a = colour >> 24;
        if (blend == RasterBlend::Alpha && a == 255)
            blend = RasterBlend::Off;
        if ((blend == RasterBlend::Alpha || blend == RasterBlend::Add) && a == 0 && !depth) {
            plan.skip = true;
            return;
        }
        if (blend == RasterBlend::Off && !depth) {
            plan.fill = true;
            plan.fillColour = colour | rs.alphaForce;
            return;
        }
    }
    const bool modulate = textured && colour != 0xFFFFFFFFu;
    KernelArgs& ka = plan.args;
    ka.blend = blend;
    ka.dstPitch = rs.targetPitch;
    ka.constSrc = colour;
    ka.modulate = colour;
    ka.srcFactor = rs.srcFactor;
    ka.destFactor = rs.destFactor;
    ka.force = rs.alphaForce;
    ka.alpha = alpha;
    ka.depthPitch = rs.depthPitch;
    ka.depthFunc = rs.depthFunc;
    ka.z = quantiseDepth(v[0].z, rs.depthMax);
    ka.prefetchSource = textured && (copy || static_cast<std::size_t>(tx.width) * tx.height >= 65536);
    // A texel of alpha 0 changes nothing when the alpha test refuses it, or
    // when it blends without writing depth; modulation keeps alpha 0.
    const bool refusedByTest = alpha.on && ((0 >= alpha.lo && 0 <= alpha.hi) == alpha.invert);
    const bool blendsToNothing =
        (blend == RasterBlend::Alpha || blend == RasterBlend::Add) && !(depth && rs.depthWrite);
    plan.trimClear =
        textured && !copy && tx.extents && (rs.texForce & 0xFF000000u) == 0 && (refusedByTest || blendsToNothing);
    plan.kernel = kernels(rs.simd).pickWrite(blend, alpha, depth ? constDepthKind(rs.depthFunc) : DepthKind::None,
                                             rs.depthWrite, modulate, !textured);
}

void Rasteriser::line(const RasterVertex& v0, const RasterVertex& v1)
{
    if (!finite(v0) || !finite(v1) || !insideGuard(v0) || !insideGuard(v1) || (v0.x == v1.x && v0.y == v1.y)) {
        ++counters.dropped;
        return;
    }
    ++counters.lines;
    const std::uint32_t first = static_cast<std::uint32_t>(verts_.size());
    verts_.push_back(v0);
    verts_.push_back(v1);
    // Rounding on the minor axis may reach half a pixel beyond the ends.
    queue(Kind::Line, first, static_cast<int>(std::floor(std::min(v0.x, v1.x))) - 1,
          static_cast<int>(std::floor(std::min(v0.y, v1.y))) - 1, static_cast<int>(std::ceil(std::max(v0.x, v1.x))) + 2,
          static_cast<int>(std::ceil(std::max(v0.y, v1.y))) + 2, jobKey(Kind::Line, &verts_[first], 2),
          depthUse(v0.z == v1.z, v0.z, false));
}

void Rasteriser::clear(const RasterClear& c)
{
    clears_.push_back(c);
    const std::uint32_t index = static_cast<std::uint32_t>(clears_.size() - 1);
    // A clear is not limited by the scissor of the state queued with it.
    jobs_.push_back(Job{Kind::Clear, 0, current_, index, c.x0, c.y0, c.x1, c.y1, clearKey(c)});
    if (c.colour)
        queueTarget_ = c.colour;
    if (RasterDepthKnown* known = c.depth ? c.depthKnown : nullptr) {
        noteDepthStart(known);
        if (c.x0 <= 0 && c.y0 <= 0 && c.x1 >= known->width && c.y1 >= known->height) {
            known->known = true;
            known->lo = known->hi = c.depthValue;
        } else {
            known->widen(c.depthValue);
        }
    }
}

// Helper threads that take bands from a shared counter alongside the caller.
class BandPool {
public:
    explicit BandPool(int helpers)
    {
        for (int i = 0; i < helpers; ++i)
            threads_.emplace_back([this] { loop(); });
    }
    ~BandPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    int threads() const { return static_cast<int>(threads_.size()) + 1; }

    // work(band) for every band in [0, count), returning when all are drawn.
    void run(int count, const std::function<void(int)>& work)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &work;
            count_ = count;
            next_.store(0);
            busy_ = static_cast<int>(threads_.size());
            ++generation_;
        }
        wake_.notify_all();
        take(work, count);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        work_ = nullptr;
    }

private:
    void take(const std::function<void(int)>& work, int count)
    {
        for (int band = next_.fetch_add(1); band < count; band = next_.fetch_add(1))
            work(band);
    }
    void loop()
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(int)>* work = nullptr;
            int count = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                work = work_;
                count = count_;
            }
            take(*work, count);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0)
                done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* work_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
};

namespace {

// PELNORA_SOFT_THREADS as a count, or 0 when unset or not one.
int threadsFromEnvironment()
{
    static const int named = [] {
        const char* forced = std::getenv("PELNORA_SOFT_THREADS");
        const int n = forced ? std::atoi(forced) : 0;
        return n > 0 ? std::min(n, 64) : 0;
    }();
    return named;
}

} // namespace

int rasterThreadCount()
{
    if (softSeams().rasterThreads > 0)
        return softSeams().rasterThreads;
    if (const int named = threadsFromEnvironment())
        return named;
    static const int chosen = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    return chosen;
}

bool rasterThreadsNamed() { return softSeams().rasterThreads > 0 || threadsFromEnvironment() > 0; }

void Rasteriser::Scratch::grow(std::size_t n)
{
    size_ = n;
    for (std::vector<std::uint32_t>* row : {&tmp_, &colours_, &zvals_, &joined_})
        row->resize(size_);
}

Rasteriser::Scratch& Rasteriser::scratch(int n)
{
    thread_local Scratch rows;
    rows.reserve(n);
    return rows;
}

void Rasteriser::findCover()
{
    cover_.assign(jobs_.size(), 0);
    hides_ = false;
    if (softSeams().plainReference)
        return;
    // A job that hides depth hides it on its own depth surface: with more
    // than one in the queue, a job that writes depth is always drawn.
    const std::uint32_t* surface = nullptr;
    bool oneSurface = true;
    auto uses = [&](const std::uint32_t* depth) {
        if (surface && depth != surface)
            oneSurface = false;
        surface = depth;
    };
    for (const Job& j : jobs_) {
        if (j.kind == Kind::Clear) {
            if (clears_[j.data].depth)
                uses(clears_[j.data].depth);
        } else if (states_[j.state].depthOn) {
            uses(states_[j.state].depth);
        }
    }
    bool hiding = false;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        Job& j = jobs_[i];
        const RasterState& rs = states_[j.state];
        std::uint8_t c = 0;
        if (j.kind == Kind::Clear) {
            const RasterClear& cl = clears_[j.data];
            if (cl.depth)
                c |= kWritesDepth;
            if (cl.colour && cl.colour == queueTarget_)
                c |= kHidesColour | (cl.depth && oneSurface ? kHidesDepth : 0);
            // A clear of another target than the queue's neither hides nor
            // is hidden.
            if (cl.colour && cl.colour != queueTarget_)
                c |= kShown;
        } else {
            const bool passes = !rs.depthOn || (j.depth & kDepthPasses);
            if (rs.depthOn && rs.depthWrite)
                c |= kWritesDepth;
            if (j.kind == Kind::Rectangle && passes && (rects_[j.data].opaque || rects_[j.data].opaqueRows)) {
                c |= kHidesColour | (rects_[j.data].opaqueRows ? kByRows : 0);
                // One that writes depth hides the depth too, where it writes
                // colour over. Its test passes at every pixel only given the
                // values the jobs before it leave; the depth writes it hides
                // are not made, so it is drawn without the test (which gives
                // the same pixels where those values are there): skipDepth
                // gave every job whose test passes everywhere the function
                // Always already.
                if (rs.depthOn && rs.depthWrite && oneSurface)
                    c |= kHidesDepth;
            }
        }
        if ((c & kWritesDepth) && !oneSurface)
            c |= kShown;
        cover_[i] = c;
        hiding = hiding || (c & kHidesColour);
    }
    hides_ = hiding;
}

std::uint32_t Rasteriser::twinOf(std::uint32_t state, std::vector<std::uint32_t>& twins, void (*change)(RasterState&))
{
    if (twins.size() < states_.size())
        twins.resize(states_.size(), 0);
    if (!twins[state]) {
        RasterState twin = states_[state];
        change(twin);
        states_.push_back(twin);
        keep_.push_back(keep_[state]);
        twins[state] = static_cast<std::uint32_t>(states_.size() - 1);
    }
    return twins[state];
}

void Rasteriser::drawBand(int ty, int bandHeight, int tilesX)
{
    thread_local std::vector<Clip> rects;
    for (int tx = 0; tx < tilesX; ++tx) {
        std::vector<std::uint32_t>& bin = bins_[static_cast<std::size_t>(ty * tilesX + tx)];
        bandRects(ty, bandHeight, tx, rects);
        for (const Clip& rect : rects)
            drawRect(bin, rect);
        bin.clear();
    }
}

void Rasteriser::bandRects(int ty, int bandHeight, int tx, std::vector<Clip>& out) const
{
    out.clear();
    const int bandY0 = ty * bandHeight, bandY1 = bandY0 + bandHeight;
    const int tileX0 = tx * kTileWidth, tileX1 = tileX0 + kTileWidth;
    if (!keyed_) {
        out.push_back(Clip{tileX0, bandY0, tileX1, bandY1});
        return;
    }
    // Runs of key tiles to draw along each key row the band meets, a run
    // going on down the rows while the rows below draw the same columns.
    static_assert(kTileWidth % kRasterKeyTileWidth == 0, "a tile holds whole key tiles");
    const int kx0 = tileX0 / kRasterKeyTileWidth;
    const int kx1 = std::min(tileX1 / kRasterKeyTileWidth, keyTilesX_);
    const int ky1 = std::min((bandY1 - 1) / kRasterKeyTileHeight + 1, keyTilesY_);
    for (int ky = bandY0 / kRasterKeyTileHeight; ky < ky1; ++ky) {
        const int y0 = std::max(ky * kRasterKeyTileHeight, bandY0);
        const int y1 = std::min((ky + 1) * kRasterKeyTileHeight, bandY1);
        const KeyTile* row = &keyTiles_[static_cast<std::size_t>(ky) * static_cast<std::size_t>(keyTilesX_)];
        for (int kx = kx0; kx < kx1;) {
            if (!row[kx].draw) {
                ++kx;
                continue;
            }
            const int from = kx;
            while (kx < kx1 && row[kx].draw)
                ++kx;
            const Clip run{from * kRasterKeyTileWidth, y0, kx * kRasterKeyTileWidth, y1};
            auto above = std::find_if(out.begin(), out.end(),
                                      [&](const Clip& c) { return c.x0 == run.x0 && c.x1 == run.x1 && c.y1 == y0; });
            if (above != out.end())
                above->y1 = y1;
            else
                out.push_back(run);
        }
    }
}

void Rasteriser::drawRect(const std::vector<std::uint32_t>& bin, const Clip& rect)
{
    // Per row of the rectangle, the run of pixels that the jobs after the
    // one at hand write over whatever it leaves there (one run a row: the
    // longest, or those joined where they meet), and the pieces of the
    // jobs left to draw, found from the last job back.
    struct Run {
        int x0, x1;
    };
    struct Piece {
        std::uint32_t job;
        Clip clip;
    };
    thread_local std::vector<Run> colourRuns, depthRuns;
    thread_local std::vector<Piece> pieces;
    {
        const int tileX0 = rect.x0, tileY0 = rect.y0;
        const int bandHeight = rect.y1 - rect.y0;
        auto clipOf = [&](const Job& j) {
            return Clip{std::max(j.x0, tileX0), std::max(j.y0, tileY0), std::min(j.x1, rect.x1),
                        std::min(j.y1, tileY0 + bandHeight)};
        };
        if (!hides_) {
            for (const std::uint32_t i : bin) {
                const Clip clip = clipOf(jobs_[i]);
                if (clip.x0 < clip.x1 && clip.y0 < clip.y1)
                    drawJob(i, clip);
            }
            return;
        }
        // Two sets of runs: where colour is written over, for the jobs
        // that write colour alone, and where depth is too, for those that
        // write depth.
        colourRuns.assign(static_cast<std::size_t>(bandHeight), Run{0, 0});
        depthRuns.assign(static_cast<std::size_t>(bandHeight), Run{0, 0});
        pieces.clear();
        auto add = [](Run& r, int x0, int x1) {
            if (x0 >= x1)
                return;
            if (r.x0 >= r.x1)
                r = Run{x0, x1};
            else if (x0 <= r.x1 && x1 >= r.x0)
                r = Run{std::min(r.x0, x0), std::max(r.x1, x1)};
            else if (x1 - x0 > r.x1 - r.x0)
                r = Run{x0, x1};
        };
        for (std::size_t b = bin.size(); b-- > 0;) {
            const std::uint32_t i = bin[b];
            const Job& j = jobs_[i];
            const Clip clip = clipOf(j);
            if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
                continue;
            const std::uint8_t c = cover_[i];
            if (c & kShown) {
                pieces.push_back(Piece{i, clip});
            } else {
                // The runs of rows not wholly written over, each narrowed
                // by what is written over at its ends on all of its rows.
                std::vector<Run>& runs = (c & kWritesDepth) ? depthRuns : colourRuns;
                auto run = [&](int y) -> const Run& { return runs[static_cast<std::size_t>(y - tileY0)]; };
                auto hidden = [&](int y) { return run(y).x0 <= clip.x0 && run(y).x1 >= clip.x1; };
                for (int y = clip.y0; y < clip.y1;) {
                    if (hidden(y)) {
                        ++y;
                        continue;
                    }
                    int x0 = clip.x1, x1 = clip.x0;
                    bool left = true, right = true;
                    int end = y;
                    for (; end < clip.y1 && !hidden(end); ++end) {
                        const Run& r = run(end);
                        if (r.x0 <= clip.x0 && r.x1 > clip.x0)
                            x0 = std::min(x0, r.x1);
                        else
                            left = false;
                        if (r.x1 >= clip.x1 && r.x0 < clip.x1)
                            x1 = std::max(x1, r.x0);
                        else
                            right = false;
                    }
                    pieces.push_back(Piece{i, Clip{left ? x0 : clip.x0, y, right ? x1 : clip.x1, end}});
                    y = end;
                }
            }
            if (!(c & kHidesColour))
                continue;
            int y1 = clip.y1;
            int x1 = clip.x1;
            if (j.kind == Kind::Clear) {
                const RasterClear& cl = clears_[j.data];
                x1 = std::min(x1, cl.colourWidth);
                y1 = std::min(y1, cl.colourHeight);
            }
            const RectPlan* plan = (c & kByRows) ? &rects_[j.data] : nullptr;
            const RasterTexture& tx = states_[j.state].texture;
            const int col0 = plan ? static_cast<int>((plan->s0 >> 16) & tx.widthMask) : 0;
            for (int y = clip.y0; y < y1; ++y) {
                int a = clip.x0, e = x1;
                if (plan) {
                    // The row's opaque texels, one to one from the rectangle's first column.
                    const std::uint32_t texRow =
                        ((plan->t0 >> 16) + static_cast<std::uint32_t>(y - plan->oy)) & tx.heightMask;
                    a = std::max(a, plan->ox + tx.opaqueRuns[2 * texRow] - col0);
                    e = std::min(e, plan->ox + tx.opaqueRuns[2 * texRow + 1] - col0);
                }
                const std::size_t r = static_cast<std::size_t>(y - tileY0);
                add(colourRuns[r], a, e);
                if (c & kHidesDepth)
                    add(depthRuns[r], a, e);
            }
        }
        for (std::size_t p = pieces.size(); p-- > 0;)
            drawJob(pieces[p].job, pieces[p].clip);
    }
}

void Rasteriser::keyTiles()
{
    keyed_ = false;
    keyTarget_ = keyDepth_ = nullptr;
    keyTilesX_ = keyTilesY_ = 0;
    // Drawing every tile, the queue keys none (the next keyed queue draws
    // them all once more).
    if (softSeams().drawUnchanged || softSeams().plainReference)
        return;
    // The one target and depth surface of the queue's work, if it has
    // only one of each, and every state's key.
    RasterContent* target = nullptr;
    RasterContent* depth = nullptr;
    bool one = true;
    auto take = [&one](RasterContent*& slot, RasterContent* c) {
        if (!c || (slot && slot != c))
            one = false;
        if (c)
            slot = c;
    };
    std::vector<std::uint64_t>& stateKeys = stateKeys_;
    stateKeys.assign(states_.size(), 0);
    for (const Job& j : jobs_) {
        if (j.kind == Kind::Clear) {
            const RasterClear& c = clears_[j.data];
            if (c.colour)
                take(target, c.colourContent);
            if (c.depth)
                take(depth, c.depthContent);
            continue;
        }
        const RasterState& rs = states_[j.state];
        take(target, rs.targetContent);
        if (rs.depthOn)
            take(depth, rs.depthContent);
        std::uint64_t& key = stateKeys[j.state];
        if (!key)
            key = stateKey(rs);
        // A state that cannot be keyed, or that samples the target or
        // the depth surface themselves, keys nothing.
        if (!key || (rs.textured && (rs.texture.content == rs.targetContent || rs.texture.content == rs.depthContent)))
            one = false;
    }
    keyTarget_ = target;
    keyDepth_ = depth;
    if (!one || !target || target->width <= 0 || target->height <= 0)
        return;
    keyed_ = true;
    keyTilesX_ = target->tilesX();
    keyTilesY_ = target->tilesY();
    keyTiles_.assign(static_cast<std::size_t>(keyTilesX_) * static_cast<std::size_t>(keyTilesY_), KeyTile{});
    for (KeyTile& t : keyTiles_)
        t.key = kKeySeed;
    const int tw = target->width, th = target->height;
    const int dw = depth ? depth->width : 0, dh = depth ? depth->height : 0;
    for (const Job& j : jobs_) {
        const bool isClear = j.kind == Kind::Clear;
        const RasterClear* c = isClear ? &clears_[j.data] : nullptr;
        const std::uint64_t key = isClear ? j.key : keyStep(j.key, stateKeys[j.state]);
        const bool writesColour = !isClear || c->colour;
        const bool usesDepth = isClear ? c->depth != nullptr : states_[j.state].depthOn;
        ShapeReach shape;
        if (j.kind == Kind::Triangle || j.kind == Kind::Quad) {
            shape.add(&verts_[j.data]);
            if (j.kind == Kind::Quad)
                shape.add(&verts_[j.data + 4]);
        }
        // The clear texels are looked at where the shape's box ends, for
        // a shape of more than two key tiles each way: a smaller one leaves
        // few tiles out, and a look costs.
        const bool large = j.x1 - j.x0 > 2 * kRasterKeyTileWidth && j.y1 - j.y0 > 2 * kRasterKeyTileHeight;
        const RasterVertex* texVerts = nullptr;
        if (large && j.kind == Kind::Rectangle)
            texVerts = &verts_[rects_[j.data].vert];
        else if (large && (j.kind == Kind::Triangle || j.kind == Kind::Quad))
            texVerts = &verts_[j.data];
        const TexelReach texels =
            texVerts ? TexelReach(states_[j.state], texVerts, j.kind == Kind::Quad ? 2 : 1) : TexelReach();
        const int kx0 = j.x0 / kRasterKeyTileWidth, ky0 = j.y0 / kRasterKeyTileHeight;
        const int kx1 = std::min((j.x1 - 1) / kRasterKeyTileWidth + 1, keyTilesX_);
        const int ky1 = std::min((j.y1 - 1) / kRasterKeyTileHeight + 1, keyTilesY_);
        // One tile the job reaches (inlined: as a call it made the keying
        // slower than the one loop it replaces).
        // clang-format off
        auto touch = [&] [[gnu::always_inline]] (KeyTile& t, int x0, int y0, int x1, int y1) {
            // clang-format on
            if (!t.jobs) {
                // Drawn from a clear of the whole tile, its pixels
                // depend on nothing the tile held before.
                t.jobs = true;
                t.covered = c && c->colour && c->x0 <= x0 && c->y0 <= y0 && c->x1 >= x1 && c->y1 >= y1;
                t.coveredDepth = c && c->depth && c->x0 <= x0 && c->y0 <= y0 && c->x1 >= std::min(x1, dw) &&
                                 c->y1 >= std::min(y1, dh);
            }
            t.key = keyStep(t.key, key);
            const std::uint64_t area = static_cast<std::uint64_t>(std::min(j.x1, x1) - std::max(j.x0, x0)) *
                                       static_cast<std::uint64_t>(std::min(j.y1, y1) - std::max(j.y0, y0));
            t.work += isClear ? area / 4 : area;
            t.colour |= writesColour;
            t.depth |= usesDepth && x0 < dw && y0 < dh;
        };
        const bool looks = shape.triangles || texels.triangles;
        for (int ky = ky0; ky < ky1; ++ky) {
            const int y0 = ky * kRasterKeyTileHeight, y1 = std::min(y0 + kRasterKeyTileHeight, th);
            KeyTile* row = &keyTiles_[static_cast<std::size_t>(ky * keyTilesX_)];
            if (!looks) {
                // (Nothing to look at, no shape's edges and no clear
                // texels: every tile of the box.)
                for (int kx = kx0; kx < kx1; ++kx) {
                    const int x0 = kx * kRasterKeyTileWidth;
                    touch(row[kx], x0, y0, std::min(x0 + kRasterKeyTileWidth, tw), y1);
                }
                continue;
            }
            for (int kx = kx0; kx < kx1; ++kx) {
                const int x0 = kx * kRasterKeyTileWidth, x1 = std::min(x0 + kRasterKeyTileWidth, tw);
                if (shape.triangles && !shape.reaches(x0, y0, x1 - 1, y1 - 1))
                    continue;
                // (Most jobs have no clear texels to look at: that is asked first.)
                if (texels.triangles && (ky == ky0 || ky == ky1 - 1 || kx == kx0 || kx == kx1 - 1) &&
                    texels.clearIn(std::max(x0, j.x0), std::max(y0, j.y0), std::min(x1, j.x1) - 1,
                                   std::min(y1, j.y1) - 1))
                    continue;
                touch(row[kx], x0, y0, x1, y1);
            }
        }
    }
    // A tile is kept when its work is the work whose pixels it holds (a
    // key is only held where the work was drawn from a clear of the tile).
    const bool targetKeys = target->keys.size() == keyTiles_.size();
    const int dtx = depth ? depth->tilesX() : 0, dty = depth ? depth->tilesY() : 0;
    const bool depthKeys = depth && depth->keys.size() == static_cast<std::size_t>(dtx) * static_cast<std::size_t>(dty);
    for (int ky = 0; ky < keyTilesY_; ++ky)
        for (int kx = 0; kx < keyTilesX_; ++kx) {
            const std::size_t i = static_cast<std::size_t>(ky * keyTilesX_ + kx);
            KeyTile& t = keyTiles_[i];
            if (!t.jobs)
                continue;
            t.key = keyDone(t.key);
            const bool held = targetKeys && target->keys[i] == t.key &&
                              (!t.depth || (depthKeys && kx < dtx && ky < dty &&
                                            depth->keys[static_cast<std::size_t>(ky * dtx + kx)] == t.key));
            t.draw = !held;
        }
}

void Rasteriser::storeKeys()
{
    if (!keyed_) {
        // Pixels that may have changed, whose keys are not known.
        RasterContent* seen[4] = {};
        for (const Job& j : jobs_) {
            RasterContent* colour = nullptr;
            RasterContent* depth = nullptr;
            if (j.kind == Kind::Clear) {
                colour = clears_[j.data].colour ? clears_[j.data].colourContent : nullptr;
                depth = clears_[j.data].depth ? clears_[j.data].depthContent : nullptr;
            } else {
                colour = states_[j.state].targetContent;
                depth = states_[j.state].depthOn ? states_[j.state].depthContent : nullptr;
            }
            for (RasterContent* c : {colour, depth}) {
                if (!c || std::find(std::begin(seen), std::end(seen), c) != std::end(seen))
                    continue;
                c->changed();
                std::rotate(std::begin(seen), std::end(seen) - 1, std::end(seen));
                seen[0] = c;
            }
        }
        return;
    }
    RasterContent& target = *keyTarget_;
    RasterContent* depth = keyDepth_;
    if (target.keys.size() != keyTiles_.size())
        target.keys.assign(keyTiles_.size(), 0);
    const int dtx = depth ? depth->tilesX() : 0, dty = depth ? depth->tilesY() : 0;
    if (depth && depth->keys.size() != static_cast<std::size_t>(dtx) * static_cast<std::size_t>(dty))
        depth->keys.assign(static_cast<std::size_t>(dtx) * static_cast<std::size_t>(dty), 0);
    bool colourDrawn = false, depthDrawn = false;
    for (int ky = 0; ky < keyTilesY_; ++ky)
        for (int kx = 0; kx < keyTilesX_; ++kx) {
            const std::size_t i = static_cast<std::size_t>(ky * keyTilesX_ + kx);
            const KeyTile& t = keyTiles_[i];
            if (!t.jobs)
                continue;
            if (t.colour)
                target.keys[i] = t.valid() ? t.key : 0;
            if (t.depth && kx < dtx && ky < dty) {
                // The depth surface's tile takes the key only when the
                // target covers all of it: its pixels beyond the target
                // are not the work's.
                const int x1 = std::min((kx + 1) * kRasterKeyTileWidth, depth->width);
                const int y1 = std::min((ky + 1) * kRasterKeyTileHeight, depth->height);
                const bool inside = x1 <= target.width && y1 <= target.height;
                depth->keys[static_cast<std::size_t>(ky * dtx + kx)] = t.valid() && inside ? t.key : 0;
            }
            if (t.draw) {
                ++counters.tilesDrawn;
                colourDrawn = colourDrawn || t.colour;
                depthDrawn = depthDrawn || t.depth;
            } else {
                ++counters.tilesKept;
            }
        }
    if (colourDrawn)
        target.generation = rasterNewGeneration();
    if (depthDrawn && depth)
        depth->generation = rasterNewGeneration();
}

void Rasteriser::flush()
{
    if (jobs_.empty())
        return;
    keyTiles();
    skipDepth();
    findCover();
    int width = 0, height = 0;
    for (const Job& j : jobs_) {
        width = std::max(width, j.x1);
        height = std::max(height, j.y1);
    }
    // Shared out, the bands are narrower so that every thread gets some;
    // the pixels do not depend on where a band starts. A helper thread
    // costs its wake-up, its caches' filling with the queue's textures and
    // the set-up of every shape again in each band it draws: it is given at
    // least kPixelsPerThread of the queue's pixels (clears, a plain fill,
    // counted at a quarter), and a small queue is drawn by the caller alone.
    // (Only the tiles drawn count.)
    std::uint64_t work = 0;
    if (keyed_) {
        for (const KeyTile& t : keyTiles_)
            work += t.draw ? t.work : 0;
    } else {
        for (const Job& j : jobs_) {
            const std::uint64_t area =
                static_cast<std::uint64_t>(j.x1 - j.x0) * static_cast<std::uint64_t>(j.y1 - j.y0);
            work += j.kind == Kind::Clear ? area / 4 : area;
        }
    }
    // A count named by the setting or PELNORA_SOFT_THREADS is kept.
    int threads = jobs_.size() < kFewJobs ? 1 : rasterThreadCount();
    if (!rasterThreadsNamed())
        threads = static_cast<int>(
            std::clamp<std::uint64_t>(work / kPixelsPerThread, 1, static_cast<std::uint64_t>(threads)));
    const int bandHeight = threads > 1 ? kSharedTileHeight : oneThreadBandHeight(std::min(width, kTileWidth));
    const int tilesX = (width + kTileWidth - 1) / kTileWidth;
    const int tilesY = (height + bandHeight - 1) / bandHeight;
    threads = std::min(threads, tilesY);
    // The bands with a tile to draw.
    std::vector<std::uint8_t>& bands = bandDraws_;
    bands.assign(static_cast<std::size_t>(tilesY), keyed_ ? 0 : 1);
    if (keyed_)
        for (int ky = 0; ky < keyTilesY_; ++ky)
            for (int kx = 0; kx < keyTilesX_; ++kx)
                if (keyTiles_[static_cast<std::size_t>(ky * keyTilesX_ + kx)].draw) {
                    const int y0 = ky * kRasterKeyTileHeight;
                    for (int ty = y0 / bandHeight; ty <= (y0 + kRasterKeyTileHeight - 1) / bandHeight && ty < tilesY;
                         ++ty)
                        bands[static_cast<std::size_t>(ty)] = 1;
                    break;
                }
    const bool any = std::find(bands.begin(), bands.end(), 1) != bands.end();
    if (any)
        setUpShapes(bandHeight);
    if (bins_.size() < static_cast<std::size_t>(tilesX * tilesY))
        bins_.resize(static_cast<std::size_t>(tilesX * tilesY));
    for (std::uint32_t i = 0; i < jobs_.size() && any; ++i) {
        const Job& j = jobs_[i];
        for (int ty = j.y0 / bandHeight; ty <= (j.y1 - 1) / bandHeight; ++ty) {
            if (!bands[static_cast<std::size_t>(ty)])
                continue;
            for (int tx = j.x0 / kTileWidth; tx <= (j.x1 - 1) / kTileWidth; ++tx)
                bins_[static_cast<std::size_t>(ty * tilesX + tx)].push_back(i);
        }
    }
    if (!any) {
        // Every tile is kept: nothing to draw.
    } else if (threads > 1) {
        if (!pool_ || pool_->threads() != threads)
            pool_ = std::make_unique<BandPool>(threads - 1);
        pool_->run(tilesY, [&](int ty) {
            if (bands[static_cast<std::size_t>(ty)])
                drawBand(ty, bandHeight, tilesX);
        });
    } else {
        for (int ty = 0; ty < tilesY; ++ty)
            if (bands[static_cast<std::size_t>(ty)])
                drawBand(ty, bandHeight, tilesX);
    }
    storeKeys();
    queueTarget_ = nullptr;
    jobs_.clear();
    verts_.clear();
    clears_.clear();
    rects_.clear();
    states_[0] = states_[current_];
    keep_[0] = std::move(keep_[current_]);
    states_.resize(1);
    keep_.resize(1);
    current_ = 0;
    ++epoch_;
}

// ------------------------------------------------------------------ scans

void Rasteriser::scanClear(const RasterClear& c, const Clip& clip)
{
    // One row is filled; the others are copies of it, which the C library
    // makes with the widest stores the processor has. A whole-frame
    // clear is most of what an idle frame costs.
    auto fill = [&clip](std::uint32_t* base, int pitch, int w, int h, std::uint32_t value) {
        const int x0 = clip.x0, x1 = std::min(clip.x1, w), y1 = std::min(clip.y1, h);
        if (x0 >= x1 || clip.y0 >= y1)
            return;
        std::uint32_t* first = base + static_cast<std::size_t>(clip.y0) * pitch + x0;
        rasterFill(first, x1 - x0, value);
        const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
        for (int y = clip.y0 + 1; y < y1; ++y)
            std::memcpy(base + static_cast<std::size_t>(y) * pitch + x0, first, bytes);
    };
    if (c.colour)
        fill(c.colour, c.colourPitch, c.colourWidth, c.colourHeight, c.colourValue);
    if (c.depth)
        fill(c.depth, c.depthPitch, c.depthWidth, c.depthHeight, c.depthValue);
}

// A triangle set up for scanning: its attribute planes, its vertices in walk
// order and the attributes its rows share. One set-up serves every clip of
// the triangle, each walked row by row by a TriangleWalk of its own.
struct Rasteriser::TriangleScan {
    std::int64_t xa, ya, xb, yb, xc, yc;
    int rowMid;
    bool perspective = false, longLeft = false;
    // Only those setUp has a use for are set.
    Plane ps, pt, pw, pr, pg, pb, pa, pz;
    Span sp;

    int top, bottom; // the triangle's own first row and one past its last

    // The vertices' snapped positions, in their own order.
    struct Snapped {
        std::int64_t X[3], Y[3];
    };

    // False when no row of the triangle lies inside the clip.
    bool start(const RasterState& rs, const RasterVertex* v, const Clip& clip)
    {
        const Snapped p = order(v);
        if (std::max(top, clip.y0) >= std::min(bottom, clip.y1))
            return false;
        setUp(rs, v, p);
        return true;
    }

    // The vertices sorted for the walk, and the rows the triangle spans.
    Snapped order(const RasterVertex* v)
    {
        Snapped p;
        std::int64_t* X = p.X;
        std::int64_t* Y = p.Y;
        for (int i = 0; i < 3; ++i) {
            X[i] = snap(v[i].x);
            Y[i] = snap(v[i].y);
        }
        // Sort by y (then x) for the walk; the attribute planes do not care.
        // (Three compare-and-swaps: vertices that compare equal share
        // their position, so any sort gives the same walk.)
        int o[3] = {0, 1, 2};
        auto before = [&](int a, int b) { return Y[a] != Y[b] ? Y[a] < Y[b] : X[a] < X[b]; };
        auto order2 = [&](int i, int j) {
            if (before(o[j], o[i]))
                std::swap(o[i], o[j]);
        };
        order2(0, 1);
        order2(1, 2);
        order2(0, 1);
        xa = X[o[0]];
        ya = Y[o[0]];
        xb = X[o[1]];
        yb = Y[o[1]];
        xc = X[o[2]];
        yc = Y[o[2]];
        top = static_cast<int>(ceilPixel(ya));
        bottom = static_cast<int>(ceilPixel(yc));
        rowMid = static_cast<int>(ceilPixel(yb));
        return p;
    }

    // The attribute planes and what the rows share (after order, which
    // gave the snapped positions p).
    void setUp(const RasterState& rs, const RasterVertex* v, const Snapped& p)
    {
        const RasterVertex& v0 = v[0];
        const RasterVertex& v1 = v[1];
        const RasterVertex& v2 = v[2];
        const RasterVertex& flatColour = v[3];
        const std::int64_t* X = p.X;
        const std::int64_t* Y = p.Y;
        const std::int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);

        // Planes over snapped positions in pixels.
        const double px[3] = {X[0] / kSub, X[1] / kSub, X[2] / kSub};
        const double py[3] = {Y[0] / kSub, Y[1] / kSub, Y[2] / kSub};
        const double area = static_cast<double>(area2) / (kSub * kSub);
        auto plane = [&](double a0, double a1, double a2) {
            return makePlane(px[0], py[0], px[1], py[1], px[2], py[2], a0, a1, a2, area);
        };

        perspective = rs.textured && !(v0.rhw == v1.rhw && v1.rhw == v2.rhw);
        if (rs.textured) {
            if (perspective) {
                ps = plane(v0.s * v0.rhw, v1.s * v1.rhw, v2.s * v2.rhw);
                pt = plane(v0.t * v0.rhw, v1.t * v1.rhw, v2.t * v2.rhw);
                pw = plane(v0.rhw, v1.rhw, v2.rhw);
                sp.dsw = ps.dx;
                sp.dtw = pt.dx;
                sp.dw = pw.dx;
            } else {
                ps = plane(v0.s, v1.s, v2.s);
                pt = plane(v0.t, v1.t, v2.t);
                sp.ds = stepFix(ps.dx);
                sp.dt = stepFix(pt.dx);
            }
            // Minification when a pixel covers more than one texel.
            const double texelsPerPixel = perspective ? 1.0 : std::fabs(ps.dx * pt.dy - ps.dy * pt.dx);
            sp.linear = texelsPerPixel > 1.0 ? rs.linearMin : rs.linearMag;
            sp.perspective = perspective;
        }
        if (rs.flat || (v0.argb == v1.argb && v1.argb == v2.argb)) {
            sp.colour = rs.flat ? flatColour.argb : v0.argb;
        } else {
            sp.gouraud = true;
            pr = plane(v0.r, v1.r, v2.r);
            pg = plane(v0.g, v1.g, v2.g);
            pb = plane(v0.b, v1.b, v2.b);
            pa = plane(v0.a, v1.a, v2.a);
            sp.dcr = stepFix(pr.dx);
            sp.dcg = stepFix(pg.dx);
            sp.dcb = stepFix(pb.dx);
            sp.dca = stepFix(pa.dx);
        }
        if (rs.depthOn) {
            if (v0.z == v1.z && v1.z == v2.z) {
                sp.zConst = true;
                sp.zq = quantiseDepth(v0.z, rs.depthMax);
            } else {
                sp.zConst = false;
                pz = plane(v0.z, v1.z, v2.z);
                sp.dz = pz.dx;
            }
        }

        // Middle vertex right of the long edge: the long edge is the left one.
        longLeft = (xb - xa) * (yc - ya) - (xc - xa) * (yb - ya) > 0;
    }
};

// One clip of a set-up triangle, walked row by row: its edges stepped from
// the clip's first row, and the span of the row at hand (the set-up's shared
// attributes, with the row's own start, length and first values).
struct Rasteriser::TriangleWalk {
    const TriangleScan& t;
    int rowStart = 0, rowEnd = 0;
    bool upper = false;
    EdgeWalk longEdge, shortEdge;
    Span sp;

    explicit TriangleWalk(const TriangleScan& scan) : t(scan), sp(scan.sp) {}

    // The edges started at the clip's first row of the triangle; false when
    // no row of it lies inside the clip.
    bool begin(const Clip& clip)
    {
        rowStart = std::max(t.top, clip.y0);
        rowEnd = std::min(t.bottom, clip.y1);
        if (rowStart >= rowEnd)
            return false;
        longEdge.start(t.xa, t.ya, t.xc, t.yc, rowStart);
        upper = rowStart < t.rowMid;
        if (upper)
            shortEdge.start(t.xa, t.ya, t.xb, t.yb, rowStart);
        else
            shortEdge.start(t.xb, t.yb, t.xc, t.yc, rowStart);
        return true;
    }

    // The span of the given row (rows in order from rowStart, each once),
    // in sp; false when the row has no pixel inside the clip. (Inlined into
    // the scans' row loops: as a call, its register saves and the walk's
    // state stored back and loaded again each row were a sixth of its cost.)
    __attribute__((always_inline)) bool row(const RasterState& rs, int row, const Clip& clip)
    {
        if (upper && row >= t.rowMid) {
            upper = false;
            shortEdge.start(t.xb, t.yb, t.xc, t.yc, row);
        }
        const std::int64_t l = t.longLeft ? longEdge.ceilX() : shortEdge.ceilX();
        const std::int64_t r = t.longLeft ? shortEdge.ceilX() : longEdge.ceilX();
        longEdge.step();
        shortEdge.step();
        const int x0 = static_cast<int>(std::max<std::int64_t>(l, clip.x0));
        const int x1 = static_cast<int>(std::min<std::int64_t>(r, clip.x1));
        if (x0 >= x1)
            return false;
        // Values at the row's own first pixel, then stepped to the clip.
        const double fl = static_cast<double>(l), fy = row;
        const std::int64_t k = x0 - l;
        sp.x = x0;
        sp.y = row;
        sp.n = x1 - x0;
        if (rs.textured) {
            if (t.perspective) {
                sp.sw = t.ps.c + t.ps.dy * fy;
                sp.tw = t.pt.c + t.pt.dy * fy;
                sp.w = t.pw.c + t.pw.dy * fy;
            } else {
                const RasterTexture& tx = rs.texture;
                sp.s = rasterTexAdvance(texFix(t.ps.at(fl, fy), tx.width), sp.ds, k, tx.width, tx.pow2);
                sp.t = rasterTexAdvance(texFix(t.pt.at(fl, fy), tx.height), sp.dt, k, tx.height, tx.pow2);
            }
        }
        if (sp.gouraud) {
            sp.cr = static_cast<std::int32_t>(colourSteps(colourFix(t.pr.at(fl, fy)), sp.dcr, k));
            sp.cg = static_cast<std::int32_t>(colourSteps(colourFix(t.pg.at(fl, fy)), sp.dcg, k));
            sp.cb = static_cast<std::int32_t>(colourSteps(colourFix(t.pb.at(fl, fy)), sp.dcb, k));
            sp.ca = static_cast<std::int32_t>(colourSteps(colourFix(t.pa.at(fl, fy)), sp.dca, k));
        }
        if (rs.depthOn && !sp.zConst)
            sp.z = t.pz.c + t.pz.dy * fy;
        return true;
    }
};

// The write of a shape's textured rows, worked out once for the shape: what
// spanPart picks for each of its spans, which all share one colour and one
// depth, with the texels filtered straight into the row where the sampler
// would filter them. Spans it cannot take (other samplers, rows that copy
// texels as they are, depth that varies) go through span() as before, and
// so do all spans on the plain path: the reference these shortcuts are held to.
struct Rasteriser::ShapeRows {
    const RasterState& rs;
    const softspan::KernelSet& ks;
    bool on = false;
    // Whether a pixel whose texels all have alpha 0 changes nothing (its
    // spans' ends may be left out, trim()).
    bool trims = false;
    // Whether texels copied as they are may be read from the texture itself.
    bool inPlace = false;
    softspan::KernelArgs flatArgs, depthArgs;
    softspan::WriteKernel flatKernel = nullptr, depthKernel = nullptr;

    // sp: a span of the shape, for what its spans share.
    ShapeRows(const RasterState& state, const Span& sp) : rs(state), ks(softspan::kernels(state.simd))
    {
        using namespace softspan;
        const std::uint32_t modulateBy = sp.colour | rs.diffForce;
        const AlphaRange alpha = alphaRange(rs.alphaTest, rs.alphaFunc, rs.alphaRef);
        // A uniform texture's spans take their one texel in spanPart.
        on = rs.simd && rs.textured && rs.texForce != 0xFFFFFFFFu && rs.texture.pow2 && !rs.texture.uniform &&
             !sp.perspective && !sp.gouraud && (!rs.depthOn || sp.zConst) &&
             !(rs.blend == RasterBlend::Off && !alpha.on && !rs.alphaForce && modulateBy == 0xFFFFFFFFu);
        if (!on)
            return;
        flatArgs.blend = rs.blend;
        flatArgs.modulate = modulateBy;
        flatArgs.srcFactor = rs.srcFactor;
        flatArgs.destFactor = rs.destFactor;
        flatArgs.force = rs.alphaForce;
        flatArgs.alpha = alpha;
        depthArgs = flatArgs;
        depthArgs.depthFunc = rs.depthFunc;
        depthArgs.z = sp.zq;
        const bool modulates = modulateBy != 0xFFFFFFFFu;
        flatKernel = ks.pickWrite(rs.blend, alpha, DepthKind::None, rs.depthWrite, modulates, false);
        if (rs.depthOn)
            depthKernel = ks.pickWrite(rs.blend, alpha, constDepthKind(rs.depthFunc), rs.depthWrite, modulates, false);
        // A texel of alpha 0, filtered or modulated, stays 0: such a pixel is
        // refused by an alpha test that asks for more, and else blended
        // away (alpha and additive blends keep the target as it is), unless
        // it still writes its depth. (The target's forced alpha bits are in
        // every pixel of it already: its storage starts with them, and every
        // clear, draw and upload sets them.)
        const bool refused = alpha.on && !alpha.invert && alpha.lo > 0;
        const bool blendedAway =
            (rs.blend == RasterBlend::Alpha || rs.blend == RasterBlend::Add) && !(rs.depthOn && rs.depthWrite);
        trims = rs.texture.extents && !rs.texForce && sp.linear && (refused || blendedAway);
        // A texture that is not the target may be read where it lies.
        const auto lo = [](const std::uint32_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
        const std::uintptr_t texEnd =
            lo(rs.texture.texels + static_cast<std::size_t>(rs.texture.width) * rs.texture.height);
        const std::uintptr_t targetEnd =
            lo(rs.target + static_cast<std::size_t>(rs.targetPitch) * static_cast<std::size_t>(rs.targetHeight));
        inPlace = !rs.texForce && (texEnd <= lo(rs.target) || targetEnd <= lo(rs.texture.texels));
    }
    // Whether the filter's four texels at (s, t), the sample position, all
    // have alpha 0, by the texture's rows' extents.
    // (Without branches: a turned shape's pixels meet and leave the
    // texels above alpha 0 with no pattern a predictor learns.)
    bool clearAt(std::uint32_t s, std::uint32_t t) const
    {
        const RasterTexture& tx = rs.texture;
        const std::uint32_t x0 = (s >> 16) & tx.widthMask, x1 = (x0 + 1) & tx.widthMask;
        const std::uint32_t y0 = (t >> 16) & tx.heightMask, y1 = (y0 + 1) & tx.heightMask;
        // x in [first, last) as one unsigned comparison (none where first >= last).
        auto in = [](std::uint32_t x, std::uint32_t first, std::uint32_t last) {
            return (x - first < (last > first ? last - first : 0u)) ? 1u : 0u;
        };
        const std::uint32_t f0 = tx.extents[2 * y0], l0 = tx.extents[2 * y0 + 1];
        const std::uint32_t f1 = tx.extents[2 * y1], l1 = tx.extents[2 * y1 + 1];
        return (in(x0, f0, l0) | in(x1, f0, l0) | in(x0, f1, l1) | in(x1, f1, l1)) == 0;
    }
    // The columns [first, last) of a texture at most 64 texels wide, as bits.
    static std::uint64_t columnBits(std::uint32_t first, std::uint32_t last)
    {
        if (first >= last)
            return 0;
        const std::uint64_t below = last >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << last) - 1;
        return below & ~((std::uint64_t{1} << first) - 1);
    }
    // The span less its pixels at either end whose texels all have alpha 0,
    // which change nothing (trims); false when none is left.
    bool trim(Span& h) const
    {
        if (!trims || !h.linear)
            return true;
        const std::uint32_t s0 = h.s - 0x8000u, t0 = h.t - 0x8000u;
        const std::uint32_t ds = static_cast<std::uint32_t>(h.ds), dt = static_cast<std::uint32_t>(h.dt);
        const RasterTexture& tx = rs.texture;
        if (dt == 0 && tx.width <= 64) {
            // The span's pixels all read the same two texel rows: the
            // columns whose filter reads a texel above alpha 0 there (it
            // reads x and x + 1, wrapped), as bits, looked up per pixel.
            const std::uint32_t y0 = (t0 >> 16) & tx.heightMask, y1 = (y0 + 1) & tx.heightMask;
            const std::uint64_t above = columnBits(tx.extents[2 * y0], tx.extents[2 * y0 + 1]) |
                                        columnBits(tx.extents[2 * y1], tx.extents[2 * y1 + 1]);
            const std::uint64_t shown = above | (above >> 1) | ((above & 1) << tx.widthMask);
            return trimWith(h, [&](int i) {
                return !((shown >> (((s0 + ds * static_cast<std::uint32_t>(i)) >> 16) & tx.widthMask)) & 1);
            });
        }
        return trimWith(h, [&](int i) {
            return clearAt(s0 + ds * static_cast<std::uint32_t>(i), t0 + dt * static_cast<std::uint32_t>(i));
        });
    }
    // trim() by clear(i): whether the span's pixel i changes nothing.
    template <class Clear>
    static bool trimWith(Span& h, Clear&& clear)
    {
        const std::uint32_t ds = static_cast<std::uint32_t>(h.ds), dt = static_cast<std::uint32_t>(h.dt);
        int a = 0;
        while (a < h.n && clear(a))
            ++a;
        if (a == h.n)
            return false;
        int b = h.n;
        while (clear(b - 1))
            --b;
        h.x += a;
        h.n = b - a;
        h.s += ds * static_cast<std::uint32_t>(a);
        h.t += dt * static_cast<std::uint32_t>(a);
        return true;
    }
    // Whether the span's texels are the texture's own, one to one.
    static bool copiesTexels(const Span& h)
    {
        return h.ds == 0x10000 && h.dt == 0 &&
               (!h.linear || ((h.s & 0xFFFFu) == 0x8000u && (h.t & 0xFFFFu) == 0x8000u));
    }
    // The texels of a span into out.
    void sample(const Span& h, std::uint32_t* out) const
    {
        const bool copies = copiesTexels(h);
        if (h.linear && !copies && !rs.texForce && !rs.texture.uniform)
            ks.bilinear(rs.texture, h.s - 0x8000u, h.t - 0x8000u, h.ds, h.dt, h.n, out);
        else
            sampleSpan(rs, h, out);
    }
    // The texels of two spans of a row, the second after the first, into out.
    void sampleTwo(const Span& l, const Span& r, std::uint32_t* out) const
    {
        if (l.ds == r.ds && l.dt == r.dt && filters(l) && filters(r)) {
            ks.bilinearTwo(rs.texture, l.s - 0x8000u, l.t - 0x8000u, l.n, r.s - 0x8000u, r.t - 0x8000u, r.n, l.ds, l.dt,
                           out);
            return;
        }
        sample(l, out);
        sample(r, out + l.n);
    }
    // The texels of a span: the texture's own row where they are its texels
    // one to one within that row, else sampled into out.
    const std::uint32_t* texels(const Span& h, std::uint32_t* out) const
    {
        const RasterTexture& tx = rs.texture;
        if (inPlace && copiesTexels(h)) {
            const std::uint32_t col = (h.s >> 16) & tx.widthMask;
            if (col + static_cast<std::uint32_t>(h.n) <= static_cast<std::uint32_t>(tx.width))
                return tx.texels + static_cast<std::size_t>((h.t >> 16) & tx.heightMask) * tx.width + col;
        }
        sample(h, out);
        return out;
    }
    // Whether sample() filters the span's texels bilinearly from the
    // texture's own (neither copied one to one nor through sampleSpan).
    bool filters(const Span& h) const { return h.linear && !copiesTexels(h) && !rs.texForce && !rs.texture.uniform; }
    // True when the span (or the n pixels of row y from x on) crosses the
    // depth surface's edge: span() splits it.
    bool splits(const Span& sp) const { return splits(sp.y, sp.x, sp.n); }
    bool splits(int y, int x, int n) const
    {
        return rs.depthOn && y < rs.depthHeight && x < rs.depthWidth && x + n > rs.depthWidth;
    }
    // The span's pixels from its texels in src.
    void write(const Span& sp, const std::uint32_t* src) { write(sp.y, sp.x, sp.n, src); }
    // The n pixels of row y from x on, from their texels in src.
    void write(int y, int x, int n, const std::uint32_t* src)
    {
        const bool depth = rs.depthOn && y < rs.depthHeight && x < rs.depthWidth;
        softspan::KernelArgs& ka = depth ? depthArgs : flatArgs;
        ka.dst = rs.target + static_cast<std::size_t>(y) * rs.targetPitch + x;
        ka.src = src;
        ka.n = n;
        if (depth)
            ka.depthRow = rs.depth + static_cast<std::size_t>(y) * rs.depthPitch + x;
        (depth ? depthKernel : flatKernel)(ka);
    }
};

// The two passes of the bilinear filter over a rectangle's rows, which share
// their s (and so each texel row's horizontal pass): the passes of the two
// texel rows last mixed, kept in the slot of their row's parity (a row and
// the next, wrapped, never share one).
struct Rasteriser::RowPasses {
    bool on = false;
    const softspan::KernelSet* ks = nullptr;
    const RasterTexture* tx = nullptr;
    std::uint32_t s = 0;
    std::int32_t ds = 0;
    int n = 0;
    std::uint32_t* slot[2] = {nullptr, nullptr};
    std::int64_t held[2] = {-1, -1};

    void start(const softspan::KernelSet& set, const RasterTexture& texture, const Span& sp)
    {
        // Room for lerpRows' reads past the end.
        static thread_local std::vector<std::uint32_t> room;
        const std::size_t pitch = static_cast<std::size_t>(sp.n) + 16;
        if (room.size() < 2 * pitch)
            room.resize(2 * pitch);
        ks = &set;
        tx = &texture;
        s = sp.s - 0x8000u;
        ds = sp.ds;
        n = sp.n;
        slot[0] = room.data();
        slot[1] = room.data() + pitch;
        on = true;
    }
    const std::uint32_t* pass(std::uint32_t y)
    {
        const int k = static_cast<int>(y & 1);
        if (held[k] != y) {
            ks->bilinearRow(*tx, s, y << 16, ds, n, slot[k]);
            held[k] = y;
        }
        return slot[k];
    }
    // The filtered row at t (the sample position, half a texel back): the
    // pass of its texel row where it has no fraction, else the two mixed
    // into out.
    const std::uint32_t* row(std::uint32_t t, std::uint32_t* out)
    {
        const std::uint32_t y0 = (t >> 16) & tx->heightMask, fy = (t >> 8) & 0xFF;
        const std::uint32_t* a = pass(y0);
        if (fy == 0)
            return a;
        const std::uint32_t* b = pass((y0 + 1) & tx->heightMask);
        ks->lerpRows(out, a, b, n, fy);
        return out;
    }
};

void Rasteriser::setUpShapes(int bandHeight)
{
    shapeOf_.assign(jobs_.size(), 0);
    shapes_.clear();
    // The plain way sets every shape up again in each band it touches.
    if (softSeams().plainReference)
        return;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const Job& j = jobs_[i];
        // (Where tiles are kept, a band draws its runs of tiles apart: a
        // shape across more than one column of them is drawn in pieces.)
        const bool oneBand = j.y0 / bandHeight == (j.y1 - 1) / bandHeight;
        const bool oneColumn = !keyed_ || j.x0 / kRasterKeyTileWidth == (j.x1 - 1) / kRasterKeyTileWidth;
        if ((j.kind != Kind::Triangle && j.kind != Kind::Quad) || (oneBand && oneColumn))
            continue;
        shapeOf_[i] = static_cast<std::uint32_t>(shapes_.size() + 1);
        const RasterState& rs = states_[j.state];
        for (int half = 0; half < (j.kind == Kind::Quad ? 2 : 1); ++half) {
            const RasterVertex* v = &verts_[j.data + 4 * static_cast<std::uint32_t>(half)];
            TriangleScan& t = shapes_.emplace_back();
            t.setUp(rs, v, t.order(v));
        }
    }
}

void Rasteriser::scanTriangle(const RasterState& rs, const RasterVertex* v, const Clip& clip,
                              const TriangleScan* shared)
{
    TriangleScan own;
    if (!shared) {
        if (!own.start(rs, v, clip))
            return;
        shared = &own;
    }
    TriangleWalk tri(*shared);
    if (!tri.begin(clip))
        return;
    ShapeRows rows(rs, tri.sp);
    // Rows as long as the clip: no span of it asks for more, and they stay
    // where they are.
    std::uint32_t* buf = rows.on ? scratch(clip.x1 - clip.x0).joined() : nullptr;
    // (row() sets each row's start, length and texel coordinates anew: the
    // trim of the row before is gone.)
    Span& h = tri.sp;
    for (int row = tri.rowStart; row < tri.rowEnd; ++row) {
        if (!tri.row(rs, row, clip))
            continue;
        if (!rows.on || rows.splits(h)) {
            span(rs, h);
            continue;
        }
        if (!rows.trim(h))
            continue;
        rows.write(h, rows.texels(h, buf));
    }
}

// The two triangles of a quad, row by row. Each triangle's spans are the
// ones it gives alone (its own planes, edges and fixed-point starts); where
// both meet on a row with the same colour and depth, the row goes through
// the pixel pipeline once, its texels sampled in one run where the second
// triangle's coordinates carry on from the first's, else in two.
void Rasteriser::scanQuad(const RasterState& rs, const RasterVertex* v, const Clip& clip, const TriangleScan* shared)
{
    TriangleScan own[2];
    if (!shared) {
        // (A half with no row in the clip is left without its planes: its
        // walk begins on no row.)
        own[0].start(rs, v, clip);
        own[1].start(rs, v + 4, clip);
        shared = own;
    }
    TriangleWalk a(shared[0]), b(shared[1]);
    const bool hasA = a.begin(clip);
    const bool hasB = b.begin(clip);
    if (!hasA || !hasB) {
        if (hasA)
            for (int row = a.rowStart; row < a.rowEnd; ++row)
                if (a.row(rs, row, clip))
                    span(rs, a.sp);
        if (hasB)
            for (int row = b.rowStart; row < b.rowEnd; ++row)
                if (b.row(rs, row, clip))
                    span(rs, b.sp);
        return;
    }
    const RasterTexture& tx = rs.texture;
    // Rows may be joined when both halves share everything but their texel
    // coordinates, and those step alike (affine, power-of-two texture).
    const bool joinable =
        a.sp.colour == b.sp.colour && !a.sp.gouraud && !b.sp.gouraud &&
        (!rs.depthOn || (a.sp.zConst && b.sp.zConst && a.sp.zq == b.sp.zq)) &&
        (!rs.textured || (tx.pow2 && !a.t.perspective && !b.t.perspective && a.sp.linear == b.sp.linear));
    const bool sampled = joinable && rs.textured && rs.texForce != 0xFFFFFFFFu && !tx.uniform;
    ShapeRows rows(rs, a.sp);
    auto halfRow = [&](Span& h) {
        if (!joinable || !rows.on || rows.splits(h)) {
            span(rs, h);
            return;
        }
        rows.write(h, rows.texels(h, scratch(h.n).joined()));
    };
    const int first = std::min(a.rowStart, b.rowStart), last = std::max(a.rowEnd, b.rowEnd);
    for (int row = first; row < last; ++row) {
        const bool inA = row >= a.rowStart && row < a.rowEnd && a.row(rs, row, clip);
        const bool inB = row >= b.rowStart && row < b.rowEnd && b.row(rs, row, clip);
        if (inA && inB && joinable) {
            const Span& l = a.sp.x < b.sp.x ? a.sp : b.sp;
            const Span& r = a.sp.x < b.sp.x ? b.sp : a.sp;
            const int n = r.x + r.n - l.x;
            if (l.x + l.n == r.x && !rows.splits(row, l.x, n)) {
                // The row as one span, made where a path takes one.
                auto whole = [&] {
                    Span w = l;
                    w.n = n;
                    return w;
                };
                if (!sampled) {
                    span(rs, whole());
                    continue;
                }
                const bool oneRun = l.ds == r.ds && l.dt == r.dt &&
                                    rasterTexAdvance(l.s, l.ds, l.n, tx.width, true) == r.s &&
                                    rasterTexAdvance(l.t, l.dt, l.n, tx.height, true) == r.t;
                if (oneRun && rows.on) {
                    // One run: its clear ends left out, the rest filtered and written.
                    Span w = whole();
                    if (!rows.trim(w))
                        continue;
                    rows.write(w, rows.texels(w, scratch(w.n).joined()));
                    continue;
                }
                // Rows of n at least: spanPart's own rows then stay where they are.
                std::uint32_t* buf = scratch(n).joined();
                if (oneRun)
                    rows.sample(whole(), buf);
                else
                    rows.sampleTwo(l, r, buf);
                if (rows.on) {
                    rows.write(row, l.x, n, buf);
                } else {
                    const bool depth = rs.depthOn && row < rs.depthHeight && l.x < rs.depthWidth;
                    spanPart(rs, whole(), depth, buf);
                }
                continue;
            }
        }
        // A row of one half alone (or of two that do not meet) as a lone
        // triangle's: through the shape's write where both halves share it.
        if (inA)
            halfRow(a.sp);
        if (inB)
            halfRow(b.sp);
    }
}

void Rasteriser::scanRectangle(const RasterState& rs, const RectPlan& plan, const Clip& clip)
{
    if (plan.fast)
        scanRectangleFast(rs, plan, clip);
    else
        scanRectangleGeneral(rs, &verts_[plan.vert], clip);
}

void Rasteriser::scanRectangleGeneral(const RasterState& state, const RasterVertex* v, const Clip& clip)
{
    const std::int64_t X0 = snap(v[0].x), X1 = snap(v[1].x), Y0 = snap(v[0].y), Y1 = snap(v[2].y);
    // The rectangle's own first pixel column and row, and the clipped ones.
    const int ox = static_cast<int>(ceilPixel(std::min(X0, X1)));
    const int cx0 = std::max(ox, clip.x0);
    const int cx1 = std::min(static_cast<int>(ceilPixel(std::max(X0, X1))), clip.x1);
    const int cy0 = std::max(static_cast<int>(ceilPixel(std::min(Y0, Y1))), clip.y0);
    const int cy1 = std::min(static_cast<int>(ceilPixel(std::max(Y0, Y1))), clip.y1);
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    RasterState simpler;
    const RasterState& rs = simplerWrites(state, v, Clip{cx0, cy0, cx1, cy1}, simpler);

    const RectEdges e(v);
    const double x0 = e.x0, y0 = e.y0, dfx = e.dfx, dfy = e.dfy;
    const std::int64_t k = cx0 - ox;

    Span sp;
    sp.x = cx0;
    sp.n = cx1 - cx0;
    if (rs.textured)
        rectSpanTexels(rs, v, e, cx0, sp);
    const bool sameColour = rs.flat || (v[0].argb == v[1].argb && v[0].argb == v[2].argb && v[0].argb == v[3].argb);
    double dxc[4] = {0, 0, 0, 0}, dyc[4] = {0, 0, 0, 0}, c0[4] = {0, 0, 0, 0};
    const int shifts[4] = {16, 8, 0, 24}; // r, g, b, a
    if (sameColour) {
        sp.colour = v[0].argb;
    } else {
        sp.gouraud = true;
        auto c = [](const RasterVertex& x, int sh) { return static_cast<double>((x.argb >> sh) & 0xFF); };
        std::int32_t* steps[4] = {&sp.dcr, &sp.dcg, &sp.dcb, &sp.dca};
        for (int i = 0; i < 4; ++i) {
            dxc[i] = (c(v[1], shifts[i]) - c(v[0], shifts[i])) * dfx;
            dyc[i] = (c(v[2], shifts[i]) - c(v[0], shifts[i])) * dfy;
            c0[i] = c(v[0], shifts[i]);
            *steps[i] = stepFix(dxc[i]);
        }
    }
    if (rs.depthOn) {
        sp.zConst = true;
        sp.zq = quantiseDepth(v[0].z, rs.depthMax);
    }
    ShapeRows rows(rs, sp);
    // Rows of sp.n: the spans below (span() asks for no more) leave them where they are.
    std::uint32_t* buf = scratch(sp.n).joined();
    // A rectangle whose rows step by at most a texel through the texture
    // (one drawn as large as its texels or larger) filters bilinearly in two
    // passes, which give the filter's pixels exactly: each texel row's
    // horizontal pass made once, for every screen row that mixes it, and the
    // rows that lie on a texel row taking its pass as it is.
    // Rows the shortcuts do not write (coloured from the corners, or copied
    // as they are) take the passes' texels through the pixel pipeline.
    RowPasses passes;
    const bool piped = !rows.on && rs.simd && rs.textured && rs.texForce != 0xFFFFFFFFu && rs.texture.pow2 &&
                       !rs.texture.uniform && !sp.perspective;
    if ((rows.on || piped) && rs.textured && cy1 - cy0 >= 2 && rs.texture.height >= 2) {
        sp.t = rectRowT(rs, v, e, cy0);
        const std::int32_t step = static_cast<std::int32_t>(rectRowT(rs, v, e, cy0 + 1) - sp.t);
        if (step >= -0x10000 && step <= 0x10000 && sp.dt == 0 && rows.filters(sp))
            passes.start(rows.ks, rs.texture, sp);
    }
    // A row that filters two texel rows of one value each (a gradient's),
    // in one colour along its length, has one colour at every pixel: the
    // texel the filter gives its first pixel times the colour there. It is
    // written as an untextured row of that colour.
    const bool oneColourRows = rs.simd && rs.textured && rs.texture.uniformRows && !rs.texForce && rs.texture.pow2 &&
                               !rs.texture.uniform && sp.linear && sp.dt == 0 && !sp.perspective &&
                               rs.texture.height >= 2 &&
                               (!sp.gouraud || (sp.dcr == 0 && sp.dcg == 0 && sp.dcb == 0 && sp.dca == 0));
    RasterState untextured;
    if (oneColourRows) {
        untextured = rs;
        untextured.textured = false;
        untextured.diffForce = 0;
    }
    for (int row = cy0; row < cy1; ++row) {
        sp.y = row;
        if (rs.textured)
            sp.t = rectRowT(rs, v, e, row);
        if (sp.gouraud) {
            std::int32_t* chans[4] = {&sp.cr, &sp.cg, &sp.cb, &sp.ca};
            const std::int32_t steps[4] = {sp.dcr, sp.dcg, sp.dcb, sp.dca};
            for (int i = 0; i < 4; ++i) {
                const double start = c0[i] + dxc[i] * (ox - x0) + dyc[i] * (row - y0);
                *chans[i] = static_cast<std::int32_t>(colourSteps(colourFix(start), steps[i], k));
            }
        }
        if (oneColourRows) {
            const std::uint32_t t = sp.t - 0x8000u;
            const std::uint32_t ty = (t >> 16) & rs.texture.heightMask;
            if (rs.texture.uniformRows[ty] && rs.texture.uniformRows[(ty + 1) & rs.texture.heightMask]) {
                // (A pixel's worth of each kernel: their plain forms, inline.)
                std::uint32_t texel = 0, colour = sp.colour;
                softspan::bilinearPlain(rs.texture, sp.s - 0x8000u, t, sp.ds, 0, 1, &texel);
                if (sp.gouraud)
                    softspan::gouraudPlain(&colour, 1, sp.cr, sp.cg, sp.cb, sp.ca, 0, 0, 0, 0);
                Span flat = sp;
                flat.gouraud = false;
                flat.colour = softspan::modulatePixel(texel, colour | rs.diffForce);
                span(untextured, flat);
                continue;
            }
        }
        if (rows.on && !rows.splits(sp)) {
            if (passes.on && rows.filters(sp)) {
                rows.write(sp, passes.row(sp.t - 0x8000u, buf));
                continue;
            }
            rows.write(sp, rows.texels(sp, buf));
            continue;
        }
        if (passes.on && !rows.on && rows.filters(sp) && !rows.splits(sp)) {
            const bool depth = rs.depthOn && sp.y < rs.depthHeight && sp.x < rs.depthWidth;
            spanPart(rs, sp, depth, passes.row(sp.t - 0x8000u, buf));
            continue;
        }
        span(rs, sp);
    }
}

const RasterState& Rasteriser::simplerWrites(const RasterState& rs, const RasterVertex* v, const Clip& pixels,
                                             RasterState& simpler)
{
    // (The plain kernels keep every test: the picture these writes are held to.)
    if (!rs.simd)
        return rs;
    // An opaque source passes its alpha test at every pixel, and a test of
    // one depth that always passes writes that depth wherever the colour is
    // written: the depth is filled apart, and the colour written without
    // either test.
    const bool dropAlpha = rs.alphaTest && rs.blend == RasterBlend::Off && opaqueSource(rs, v);
    const bool dropDepth = rs.depthOn && rs.depthFunc == kSoftCmpAlways && (!rs.alphaTest || dropAlpha);
    if (!dropAlpha && !dropDepth)
        return rs;
    simpler = rs;
    simpler.alphaTest = simpler.alphaTest && !dropAlpha;
    if (dropDepth) {
        simpler.depthOn = false;
        if (rs.depthWrite) {
            // A clear of the depth alone, over the rectangle's pixels.
            RasterClear fill;
            fill.depth = rs.depth;
            fill.depthPitch = rs.depthPitch;
            fill.depthWidth = rs.depthWidth;
            fill.depthHeight = rs.depthHeight;
            fill.depthValue = quantiseDepth(v[0].z, rs.depthMax);
            scanClear(fill, pixels);
        }
    }
    return simpler;
}

// A piece of a planned rectangle: the clip is exactly its pixels.
void Rasteriser::scanRectangleFast(const RasterState& rs, const RectPlan& plan, const Clip& clip)
{
    if (plan.skip)
        return;
    const int n = clip.x1 - clip.x0;
    const int cy0 = clip.y0, cy1 = clip.y1;
    if (plan.fill) {
        for (int row = cy0; row < cy1; ++row) {
            std::uint32_t* dst = rs.target + static_cast<std::size_t>(row) * rs.targetPitch + clip.x0;
            rasterFill(dst, n, plan.fillColour);
        }
        return;
    }
    softspan::KernelArgs ka = plan.args;
    ka.n = n;
    auto run = [&](int row, int rows, const std::uint32_t* src, std::ptrdiff_t srcPitch) {
        ka.dst = rs.target + static_cast<std::size_t>(row) * rs.targetPitch + clip.x0;
        ka.depthRow = plan.depth ? rs.depth + static_cast<std::size_t>(row) * rs.depthPitch + clip.x0 : nullptr;
        ka.src = src;
        ka.srcPitch = srcPitch;
        ka.rows = rows;
        plan.kernel(ka);
    };
    if (!plan.textured) {
        run(cy0, cy1 - cy0, nullptr, 0);
        return;
    }
    if (plan.copy) {
        const RasterResampled::Copy& c = *plan.copy;
        const std::ptrdiff_t pitch = c.x1 - c.x0;
        run(cy0, cy1 - cy0, c.texels.data() + (cy0 - c.y0) * pitch + (clip.x0 - c.x0), pitch);
        return;
    }
    const RasterTexture& tx = rs.texture;
    const std::uint32_t s = plan.s0 + static_cast<std::uint32_t>(clip.x0 - plan.ox) * 0x10000u;
    const std::uint32_t t0 = plan.t0 + static_cast<std::uint32_t>(cy0 - plan.oy) * 0x10000u;
    const int col0 = static_cast<int>((s >> 16) & tx.widthMask);
    if (col0 + n <= tx.width && !rs.texForce) {
        // Whole runs of texture rows at once, split where the texture wraps.
        int texRow = static_cast<int>((t0 >> 16) & tx.heightMask);
        ka.extentBase = col0;
        for (int row = cy0; row < cy1;) {
            const int rows = std::min(cy1 - row, tx.height - texRow);
            ka.extents = plan.trimClear ? tx.extents + 2 * static_cast<std::size_t>(texRow) : nullptr;
            run(row, rows, tx.texels + static_cast<std::size_t>(texRow) * tx.width + col0, tx.width);
            row += rows;
            texRow = 0;
        }
        return;
    }
    // Rows that wrap round the texture's side edge, or need forced bits.
    std::uint32_t* tmp = scratch(n).tmp();
    std::uint32_t t = t0;
    for (int row = cy0; row < cy1; ++row, t += 0x10000u) {
        const std::uint32_t* texRow = tx.texels + static_cast<std::size_t>((t >> 16) & tx.heightMask) * tx.width;
        int col = col0;
        for (int i = 0; i < n;) {
            const int k = std::min(n - i, tx.width - col);
            std::memcpy(tmp + i, texRow + col, static_cast<std::size_t>(k) * 4);
            i += k;
            col = 0;
        }
        if (rs.texForce)
            softspan::orConst(tmp, tmp, n, rs.texForce);
        run(row, 1, tmp, 0);
    }
}

void Rasteriser::scanLine(const RasterState& rs, const RasterVertex* v, const Clip& clip)
{
    const RasterVertex& v0 = v[0];
    const RasterVertex& v1 = v[1];
    const double dx = static_cast<double>(v1.x) - v0.x, dy = static_cast<double>(v1.y) - v0.y;
    // Steps along the major axis over the pixel centres from the start
    // (included) to the end (left out); the minor axis rounds half up.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double a0 = xMajor ? v0.x : v0.y, a1 = xMajor ? v1.x : v1.y;
    const double b0 = xMajor ? v0.y : v0.x, db = xMajor ? dy : dx;
    const double da = a1 - a0;
    long first, last;
    int dir;
    if (da > 0) {
        first = static_cast<long>(std::ceil(a0));
        last = static_cast<long>(std::ceil(a1)) - 1;
        dir = 1;
    } else {
        first = static_cast<long>(std::floor(a0));
        last = static_cast<long>(std::floor(a1)) + 1;
        dir = -1;
    }
    // Only the steps whose major coordinate lies inside the clip.
    const long lo = xMajor ? clip.x0 : clip.y0, hi = (xMajor ? clip.x1 : clip.y1) - 1;
    if (dir > 0) {
        first = std::max(first, lo);
        last = std::min(last, hi);
    } else {
        first = std::min(first, hi);
        last = std::max(last, lo);
    }
    const bool sameColour = rs.flat || v0.argb == v1.argb;
    Span sp;
    sp.n = 1;
    for (long m = first; dir > 0 ? m <= last : m >= last; m += dir) {
        const double t = (m - a0) / da;
        const long minor = static_cast<long>(std::floor(b0 + db * t + 0.5));
        const long px = xMajor ? m : minor, py = xMajor ? minor : m;
        if (px < clip.x0 || px >= clip.x1 || py < clip.y0 || py >= clip.y1)
            continue;
        sp.x = static_cast<int>(px);
        sp.y = static_cast<int>(py);
        auto mix = [t](double a, double b) { return a + (b - a) * t; };
        if (rs.textured) {
            const double w = mix(v0.rhw, v1.rhw);
            const double s = w != 0 ? mix(v0.s * v0.rhw, v1.s * v1.rhw) / w : mix(v0.s, v1.s);
            const double tt = w != 0 ? mix(v0.t * v0.rhw, v1.t * v1.rhw) / w : mix(v0.t, v1.t);
            sp.s = texFix(s, rs.texture.width);
            sp.t = texFix(tt, rs.texture.height);
            sp.linear = rs.linearMag;
        }
        if (sameColour)
            sp.colour = v0.argb;
        else
            sp.colour = packColour(mix(v0.r, v1.r), mix(v0.g, v1.g), mix(v0.b, v1.b), mix(v0.a, v1.a));
        if (rs.depthOn)
            sp.zq = quantiseDepth(mix(v0.z, v1.z), rs.depthMax);
        span(rs, sp);
    }
}

// (Here, where the shapes' set-ups are complete types.)
Rasteriser::Rasteriser() = default;
Rasteriser::~Rasteriser() = default;

void Rasteriser::drawJob(std::uint32_t job, const Clip& clip)
{
    const Job& j = jobs_[job];
    const RasterState& rs = states_[j.state];
    const TriangleScan* shared = shapeOf_[job] ? &shapes_[shapeOf_[job] - 1] : nullptr;
    switch (j.kind) {
    case Kind::Triangle: scanTriangle(rs, &verts_[j.data], clip, shared); break;
    case Kind::Quad: scanQuad(rs, &verts_[j.data], clip, shared); break;
    case Kind::Rectangle: scanRectangle(rs, rects_[j.data], clip); break;
    case Kind::Line: scanLine(rs, &verts_[j.data], clip); break;
    case Kind::Clear: scanClear(clears_[j.data], clip); break;
    }
}
