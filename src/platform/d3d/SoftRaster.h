#pragma once
// Platform-internal: the software device's rasteriser. Screen-space vertices
// come in, spans of pixels go through texture x diffuse, alpha test, depth
// test and blending into a 32-bit ARGB target.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

enum class RasterBlend : std::uint8_t { Off, Alpha, Add, Generic };

// A texture's scaled rectangles drawn the same way again and again (a
// backdrop stretched to the window): for each, its texels as sampled at
// every pixel it covers, before the colour modulates them, so that later
// draws of it copy them one to one instead of filtering. A rectangle is
// first only noted, and sampled the next time it comes; the copies go when
// the texture's texels change (the owner calls clear).
class RasterResampled {
public:
    struct Copy {
        float corners[16] = {};             // x, y, s and t of the strip's four vertices
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the pixels, inside the scissor
        std::uint32_t texForce = 0;
        bool linearMag = false, linearMin = false;
        std::vector<std::uint32_t> texels; // empty while only noted
        std::uint64_t used = 0;
        // The rasteriser's epoch when a queued draw last took it: while
        // the draws of that queue wait, its texels stay.
        std::uint64_t queuedIn = ~0ull;
    };
    // At most this many rectangles noted or kept, of which this many kept,
    // each of at most kMaxPixels.
    static constexpr std::size_t kMaxNoted = 8, kMaxKept = 2;
    static constexpr std::size_t kMaxPixels = 1024 * 1024;
    // A kept copy not drawn in this many of the texture's rectangles gives
    // way to another.
    static constexpr std::uint64_t kStaleAfter = 64;

    std::vector<Copy> copies;
    std::uint64_t clock = 0;

    bool empty() const { return copies.empty(); }
    void clear() { std::vector<Copy>().swap(copies); }
    std::size_t bytes() const
    {
        std::size_t n = copies.capacity() * sizeof(Copy);
        for (const Copy& c : copies)
            n += c.texels.capacity() * sizeof(std::uint32_t);
        return n;
    }
};

// A number no surface's pixels have had before: each surface takes a new
// one whenever its pixels change, so that equal numbers are equal pixels.
std::uint64_t rasterNewGeneration();

// The key tiles: the target's pixels in tiles of this size from its top
// left corner. A queue draws nothing in a tile whose work is the work that
// gave the pixels the tile holds.
constexpr int kRasterKeyTileWidth = 32;
constexpr int kRasterKeyTileHeight = 16;

// What the rasteriser knows of a surface's pixels between its queues.
struct RasterContent {
    // Changes whenever the pixels do (rasterNewGeneration).
    std::uint64_t generation = rasterNewGeneration();
    int width = 0, height = 0; // the surface's size
    // Per key tile of the surface, row by row, the key of the work whose
    // pixels it holds, drawn from a clear of the whole tile (of its colour,
    // and of its depth when the work tests or writes depth); 0 when not
    // known. Empty until a queue keys its tiles.
    std::vector<std::uint64_t> keys;
    int tilesX() const { return (width + kRasterKeyTileWidth - 1) / kRasterKeyTileWidth; }
    int tilesY() const { return (height + kRasterKeyTileHeight - 1) / kRasterKeyTileHeight; }
    // The pixels changed outside the rasteriser's queues (an upload, new
    // storage): a new generation, and no tile's key known.
    void changed()
    {
        generation = rasterNewGeneration();
        keys.clear();
    }
};

struct RasterTexture {
    const std::uint32_t* texels = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t widthMask = 0; // width - 1 for power-of-two sizes
    std::uint32_t heightMask = 0;
    bool pow2 = false;
    // Per row: first and one past the last texel with alpha above 0, or null.
    const std::uint16_t* extents = nullptr;
    // For small power-of-two textures filtered bilinearly, or null: per
    // texel (x, y) the four texels a bilinear sample there reads, (x, y),
    // (x + 1, y), (x, y + 1) and (x + 1, y + 1), wrapped, so that the vector
    // filter fetches each pixel's four with one load (rasterBilinearBlocks).
    const std::uint32_t* blocks = nullptr;
    // Every texel holds uniformTexel: any sampler gives that value at any
    // position (a bilinear mix of four equal texels is the texel), so spans
    // take it without fetching.
    bool uniform = false;
    std::uint32_t uniformTexel = 0;
    // No texel's alpha is below this (0 when not known).
    std::uint8_t minAlpha = 0;
    // Per row: first and one past the last texel of its longest run of
    // texels of full alpha (equal when none), or null.
    const std::uint16_t* opaqueRuns = nullptr;
    // Per row: 1 where every texel of the row holds one value, or null.
    const std::uint8_t* uniformRows = nullptr;
    // The texture's resampled rectangles, or null when it keeps none.
    RasterResampled* resampled = nullptr;
    // The texels' generation is part of every key the texture is drawn in
    // (read when the queue is drawn), or null: then no tile drawn with it is
    // kept.
    const RasterContent* content = nullptr;
};

// Textures of at most this many texels get bilinear blocks (16 bytes a
// texel: 512 KB at 256 x 128).
constexpr int kRasterBlockTexels = 256 * 128;

// The bilinear blocks of a power-of-two texture: four words a texel, as
// RasterTexture::blocks describes.
void rasterBilinearBlocks(const std::uint32_t* texels, int width, int height, std::uint32_t* out);

// What a depth surface holds once the work queued so far is drawn: when
// known, every value lies within [lo, hi]. The rasteriser keeps it as it
// queues clears and draws, so that a draw whose depth test passes at every
// pixel and whose writes change nothing is queued without depth.
struct RasterDepthKnown {
    bool known = false;
    std::uint32_t lo = 0, hi = 0;
    int width = 0, height = 0; // the surface's own size
    void widen(std::uint32_t z)
    {
        lo = z < lo ? z : lo;
        hi = z > hi ? z : hi;
    }
};

// Everything a draw needs, resolved once per draw call from the device state.
struct RasterState {
    std::uint32_t* target = nullptr;
    int targetPitch = 0; // pixels
    int targetWidth = 0;
    int targetHeight = 0;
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
    // The depth surface's known values, kept up to date by every draw; the
    // shortcuts take them only when depthShortcuts is set.
    RasterDepthKnown* depthKnown = nullptr;
    bool depthShortcuts = false;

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
    std::uint32_t cull = 0; // the device's cull value
    bool simd = true;

    // The target's and the depth surface's content records, or null: then
    // the queue keys no tile.
    RasterContent* targetContent = nullptr;
    RasterContent* depthContent = nullptr;
};

// A vertex in screen space. s and t are texel coordinates (u x width,
// v x height); colour channels are 0..255.
struct RasterVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    float r = 255, g = 255, b = 255, a = 255;
    float s = 0, t = 0;
    std::uint32_t argb = 0xFFFFFFFFu;
};

// n pixels of one value, eight at a time: a block of eight copied whole
// becomes the widest stores the build allows, where a loop of single words
// is left a word at a time.
inline void rasterFill(std::uint32_t* dst, int n, std::uint32_t value)
{
    const std::uint32_t block[8] = {value, value, value, value, value, value, value, value};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(dst + i, block, sizeof block);
    for (; i < n; ++i)
        dst[i] = value;
}

// std::llround (halves away from zero), without the call where |v| < 2^52:
// v less its truncation is exact there. The spans' starts and steps take
// several a row.
inline std::int64_t rasterRoundHalfAway(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0))
        return std::llround(v);
    const auto whole = static_cast<std::int64_t>(v);
    const double rest = v - static_cast<double>(whole);
    return whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

// A 16.16 texel coordinate moved k steps: power-of-two sizes wrap in 32
// bits by themselves; other sizes are brought back into one period.
inline std::uint32_t rasterTexAdvance(std::uint32_t start, std::int32_t step, std::int64_t k, int period, bool pow2)
{
    if (pow2 || period <= 0)
        return start + static_cast<std::uint32_t>(static_cast<std::int64_t>(step) * k);
    const std::int64_t m = static_cast<std::int64_t>(period) * 65536;
    std::int64_t v = (static_cast<std::int64_t>(start) + static_cast<std::int64_t>(step) * k) % m;
    if (v < 0)
        v += m;
    return static_cast<std::uint32_t>(v);
}

struct RasterCounters {
    std::uint64_t drawn = 0;
    std::uint64_t culled = 0;
    std::uint64_t dropped = 0;
    std::uint64_t lines = 0;
    std::uint64_t rects = 0;
    // Key tiles that queues drew, and those they kept as they were.
    std::uint64_t tilesDrawn = 0;
    std::uint64_t tilesKept = 0;
};

// A clear of part of a colour surface, a depth surface or both.
struct RasterClear {
    std::uint32_t* colour = nullptr;
    int colourPitch = 0, colourWidth = 0, colourHeight = 0;
    std::uint32_t colourValue = 0;
    std::uint32_t* depth = nullptr;
    int depthPitch = 0, depthWidth = 0, depthHeight = 0;
    std::uint32_t depthValue = 0;
    RasterDepthKnown* depthKnown = nullptr; // the depth surface's
    RasterContent* colourContent = nullptr; // the surfaces' content records, or null
    RasterContent* depthContent = nullptr;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the viewport
};

// Span kernels (SoftSpan.cpp). Each has a SIMD and a plain form that give the
// same result.
namespace softspan {

// out = texels x colour, per channel (t x (c + 1)) >> 8.
void modulateConst(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour, bool simd);
void modulate(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n, bool simd);
void orConst(std::uint32_t* out, const std::uint32_t* in, int n, std::uint32_t bits);
// Colours stepped along a span: 8.16 channels, clamped to 0..255.
void gouraud(std::uint32_t* out, int n, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a, std::int32_t dr,
             std::int32_t dg, std::int32_t db, std::int32_t da, bool simd);
// Bilinear samples of a power-of-two texture along an affine span; s and t
// are the 16.16 sample positions of the first pixel (texel centres at i + 0.5
// already taken off), stepped by ds and dt.
void bilinear(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, std::int32_t dt, int n,
              std::uint32_t* out, bool simd);

// The alpha test as a range: a pixel passes when lo <= alpha <= hi, or
// outside it when invert is set. Every source takes the test from here:
// constant colours by passes(), the kernels by the same range.
struct AlphaRange {
    bool on = false;
    std::int32_t lo = 0;
    std::int32_t hi = 255;
    bool invert = false;
    bool passes(std::uint32_t alpha) const
    {
        const std::int32_t a = static_cast<std::int32_t>(alpha);
        return !on || (a >= lo && a <= hi) != invert;
    }
};
// The range of a comparison func against ref (alpha func ref passes).
AlphaRange alphaRange(bool enabled, std::uint32_t func, std::uint32_t ref);

// One run of a write kernel: rows of n pixels. Per pixel: the source (src,
// or constSrc when src is null), times modulate when the kernel modulates,
// then the alpha test, the depth test and depth write when the kernel has
// them, then the blend into dst, or'ed with force.
struct KernelArgs {
    RasterBlend blend = RasterBlend::Off; // read by the plain kernels
    std::uint32_t* dst = nullptr;
    std::ptrdiff_t dstPitch = 0; // pixels
    const std::uint32_t* src = nullptr;
    std::ptrdiff_t srcPitch = 0;
    std::uint32_t constSrc = 0;
    std::uint32_t modulate = 0xFFFFFFFFu;
    int n = 0;
    int rows = 1;
    std::uint32_t srcFactor = 0;
    std::uint32_t destFactor = 0;
    std::uint32_t force = 0;
    AlphaRange alpha;
    std::uint32_t* depthRow = nullptr;
    std::ptrdiff_t depthPitch = 0;
    const std::uint32_t* zvals = nullptr; // one row only
    std::uint32_t z = 0;
    std::uint32_t depthFunc = 8;
    // Fetch source rows ahead too (large textures; small ones stay cached).
    bool prefetchSource = false;
    // When set, pixels whose source alpha is 0 change nothing, and per source
    // row these are the columns outside [first, last) of the texture, whose
    // column extentBase the run's first pixel takes.
    const std::uint16_t* extents = nullptr;
    int extentBase = 0;
};

// How a span meets depth: not at all, one value tested, a value a pixel
// tested, or one value whose test is known to pass at every pixel (the
// depth function Always): written where the colour is, or with no writes
// not looked at. The plain kernels take Passes as Const, test and all.
enum class DepthKind { None, Const, Array, Passes };

// The kind of a span of one depth value under the depth function func.
inline DepthKind constDepthKind(std::uint32_t func) { return func == 8 ? DepthKind::Passes : DepthKind::Const; }

using WriteKernel = void (*)(const KernelArgs& args);

// The kernels of one instruction set.
struct KernelSet {
    WriteKernel (*pickWrite)(RasterBlend blend, const AlphaRange& alpha, DepthKind depth, bool depthWrite,
                             bool modulate, bool constSource);
    void (*modulateConst)(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour);
    void (*modulate)(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n);
    void (*bilinear)(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, std::int32_t dt, int n,
                     std::uint32_t* out);
    void (*gouraud)(std::uint32_t* out, int n, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                    std::int32_t dr, std::int32_t dg, std::int32_t db, std::int32_t da);
    // The bilinear filter in two passes, which together give bilinear's
    // pixels exactly: bilinearRow mixes each pixel's two texels of the row
    // of t by their weight in s (the whole filter where t has no fraction),
    // and lerpRows mixes two such rows by fy (0..255). lerpRows may read
    // a and b up to 16 pixels past n.
    void (*bilinearRow)(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, int n,
                        std::uint32_t* out);
    void (*lerpRows)(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int n, std::uint32_t fy);
    // Two runs of the bilinear filter one after the other into out, n1
    // pixels from (s1, t1) and n2 from (s2, t2) (n1, n2 at least 0), by the
    // same steps: the two calls' pixels, the filter set up once.
    void (*bilinearTwo)(const RasterTexture& tx, std::uint32_t s1, std::uint32_t t1, int n1, std::uint32_t s2,
                        std::uint32_t t2, int n2, std::int32_t ds, std::int32_t dt, std::uint32_t* out);
};

// The best kernels this processor runs (AVX-512, else AVX2, else SSE2), or
// the set PELNORA_SOFT_KERNELS names (plain, sse2, avx2, avx512) where the
// processor runs it; with simd false, the plain ones.
const KernelSet& kernels(bool simd);
// The name of the set the SIMD path takes now (kernels(true)).
const char* kernelsName();
// For the benches: the SIMD path takes this set (one of availableKernels())
// in place of the best one until it is called with null. Set between
// frames, while no queue is being drawn.
void forceKernels(const KernelSet* set);
// The AVX2 kernels, or null when the processor lacks AVX2 (SoftSpanAvx2.cpp).
const KernelSet* avx2Kernels();
// The AVX-512 kernels, or null without AVX-512BW (SoftSpanAvx512.cpp).
const KernelSet* avx512Kernels();

// Every kernel set this processor runs, the plain one first: what tests hold
// against the plain kernels.
struct NamedKernels {
    const char* name;
    const KernelSet* set;
};
std::vector<NamedKernels> availableKernels();

} // namespace softspan

// Takes primitives, culls and counts them at once, and queues what is left.
// flush() then draws the queue tile by tile, each tile once through all the
// queued work in order, so the target and depth of a tile stay in the
// caches; the picture is exactly what drawing at once would give (every
// attribute is computed from the primitive, never from where a clip starts).
class BandPool;

// How many threads may draw the queue: the setting when one is made
// (softSeams().rasterThreads), else PELNORA_SOFT_THREADS, else one per core
// up to eight; one on a single core. Unless the count is named (the setting
// or the variable), a queue takes fewer, as many as its work fills.
int rasterThreadCount();
bool rasterThreadsNamed();

class Rasteriser {
public:
    Rasteriser();
    ~Rasteriser();
    Rasteriser(const Rasteriser&) = delete;
    Rasteriser& operator=(const Rasteriser&) = delete;

    // The state of the primitives that follow (copied); keep holds what the
    // state's pointers point into until the queue is drawn. A state for
    // another target or depth surface than the queued work draws the queue first.
    void useState(const RasterState& rs, std::shared_ptr<void> keep);
    const RasterState& state() const { return states_[current_]; }
    // Queued states stay valid until the queue is drawn; epoch() changes then.
    std::uint32_t currentIndex() const { return current_; }
    void selectState(std::uint32_t index) { current_ = index; }
    std::uint64_t epoch() const { return epoch_; }
    // The current state's texture takes these bilinear blocks (of its own
    // texels, kept until the queue is drawn), for its queued work too.
    void useBlocks(const std::uint32_t* blocks) { states_[current_].texture.blocks = blocks; }

    // One triangle in the given winding (strips pass odd triangles turned
    // round). flatColour is the colour flat shading uses.
    void triangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                  const RasterVertex& flatColour);
    // A strip of four vertices that may be an axis-aligned rectangle with
    // axis-aligned texturing; false when it is not one (nothing queued then).
    bool rectangle(const RasterVertex* v);
    // A strip of four vertices drawn as one shape: the two triangles'
    // pixels, with each row through the pipeline once where the halves
    // allow; false when a triangle of it would be dropped or culled, or
    // needs clipping to the guard band (nothing queued then). A list's two
    // triangles a b c and b d c come as a b c d with fromList set: its
    // second triangle is then drawn from b, as the list draws it, where a
    // strip's is drawn from c.
    bool quad(const RasterVertex* v, bool fromList = false);
    void line(const RasterVertex& v0, const RasterVertex& v1);
    void clear(const RasterClear& c);

    bool pending() const { return !jobs_.empty(); }
    // Draws the queue band by band. Bands of rows never overlap, so they are
    // shared out among the threads without locks on pixels; within a band the
    // work goes in queue order, so the picture is the one-thread picture.
    // Where the queue's work in a key tile (its draws with their vertices,
    // states and textures' generations, and its clears) is the work whose
    // pixels the tile holds, from a clear of the whole tile, the tile is
    // left as it is: drawing it again would give the same pixels.
    void flush();

    RasterCounters counters;

    // One span of pixels with its attributes at its first pixel.
    struct Span {
        int x = 0, y = 0, n = 0;
        // Texel coordinates in 16.16 (wrapping), at the pixel centre.
        std::uint32_t s = 0, t = 0;
        std::int32_t ds = 0, dt = 0;
        bool linear = false;
        // Perspective: s x rhw, t x rhw and rhw at x = 0 of the row, and
        // their change per pixel.
        bool perspective = false;
        double sw = 0, tw = 0, w = 1, dsw = 0, dtw = 0, dw = 0;
        // Colour: constant, or 8.16 channels stepped per pixel.
        bool gouraud = false;
        std::uint32_t colour = 0xFFFFFFFFu;
        std::int32_t cr = 0, cg = 0, cb = 0, ca = 0, dcr = 0, dcg = 0, dcb = 0, dca = 0;
        // Depth: constant quantised value, or 0..1 at x = 0 of the row and
        // its change per pixel.
        bool zConst = true;
        std::uint32_t zq = 0;
        double z = 0, dz = 0;
    };

private:
    struct Clip {
        int x0, y0, x1, y1;
    };
    enum class Kind : std::uint8_t { Triangle, Quad, Rectangle, Line, Clear };
    // A job's depth, as far as the queue knows it (bits).
    enum DepthUse : std::uint8_t {
        kDepthWrites = 1,  // writes depth
        kDepthPasses = 2,  // its test passes at every pixel of the depth surface
        kDepthCovers = 4,  // and it writes one value at every pixel of the surface
        kDepthSkipped = 8, // drawn without depth: its writes change nothing the picture or the surface keeps
    };
    struct Job {
        Kind kind;
        std::uint8_t depth; // DepthUse bits
        std::uint32_t state;
        std::uint32_t data; // first vertex, or the clear
        int x0, y0, x1, y1; // pixels touched, inside the scissor
        // What the job draws, apart from its state: its kind and vertices,
        // or its clear (a hash, jobKey).
        std::uint64_t key;
    };

    void queue(Kind kind, std::uint32_t data, int x0, int y0, int x1, int y1, std::uint64_t key,
               std::uint8_t depth = 0);
    static std::uint64_t jobKey(Kind kind, const RasterVertex* v, int count, std::uint64_t variant = 0);
    static std::uint64_t clearKey(const RasterClear& c);
    // A hash of what the state draws with (its textures' generations as
    // they are now), or 0 when no tile it draws in can be kept.
    static std::uint64_t stateKey(const RasterState& rs);

    // The key tiles of the queue's target, found before the queue is drawn:
    // for each, whether it is drawn (tileDraw_), with the keys the target
    // and depth surface take for it once it is. keyed_ is false when the
    // queue's work cannot be keyed (no content records, more than one
    // target or depth surface, a texture that is its own target): then
    // every tile is drawn and the surfaces keep no key.
    void keyTiles();
    // After the queue is drawn: the keys and generations brought up to date.
    void storeKeys();
    bool keyed_ = false;
    RasterContent* keyTarget_ = nullptr;
    RasterContent* keyDepth_ = nullptr;
    int keyTilesX_ = 0, keyTilesY_ = 0;
    struct KeyTile {
        std::uint64_t key = 0;
        std::uint64_t work = 0;    // pixels of work, as flush counts them
        bool jobs = false;         // any job touches it
        bool covered = false;      // its first job clears all of its colour
        bool coveredDepth = false; // and all of its depth
        bool colour = false;       // a job writes colour there
        bool depth = false;        // a job tests or writes depth there
        bool draw = false;
        // Its pixels are the key's alone, whatever the tile held before.
        bool valid() const { return covered && (!depth || coveredDepth); }
    };
    std::vector<KeyTile> keyTiles_;
    std::vector<std::uint64_t> stateKeys_;
    std::vector<std::uint8_t> bandDraws_; // per band of the flush, whether it draws
    // The target of the queued work: every job's (a change of target draws
    // the queue first).
    const std::uint32_t* queueTarget_ = nullptr;
    // The rectangles of band ty and tile column tx to draw, into out: the
    // whole of the band's part of the tile, or where the queue is keyed its
    // key tiles to draw, in runs.
    void bandRects(int ty, int bandHeight, int tx, std::vector<Clip>& out) const;
    // The jobs of a bin drawn inside one rectangle.
    void drawRect(const std::vector<std::uint32_t>& bin, const Clip& rect);
    // The DepthUse of a draw of the current state at one depth z (zConst)
    // or a varying one, and the surface's known values brought up to date;
    // covers: it is a rectangle over the whole depth surface that writes
    // every pixel it covers.
    std::uint8_t depthUse(bool zConst, float z, bool covers);
    // Whether the rectangle of the current state writes every pixel its
    // strip covers (no pixel refused by the alpha test).
    bool rectWritesEveryPixel(const RasterVertex* v) const;
    // Before the queue is drawn: the depth writes a later draw over the
    // whole surface makes over again are left out, with the tests between
    // that pass everywhere; jobs drawn without depth take a state without it.
    void skipDepth();
    // The depth surfaces the queue touches, as each was before it.
    std::vector<std::pair<RasterDepthKnown*, RasterDepthKnown>> depthStart_;
    void noteDepthStart(RasterDepthKnown* known);
    // Whether a rectangle of the state writes each of its pixels with a
    // value that does not depend on what the target held there: drawn over
    // or blended at full alpha, with no pixel refused by the alpha test
    // (the depth test aside).
    static bool opaqueSource(const RasterState& rs, const RasterVertex* v);
    // Per job, found as the queue is drawn: what it writes over whatever
    // the target held (kHidesColour: the colour of every pixel of its box,
    // or with kByRows of its rows' opaque runs, whatever the colour and
    // depth held there; kHidesDepth: the depth there too), and whether it
    // writes depth (kWritesDepth: it can be left out only where a later job
    // hides depth too) or can never be left out (kShown).
    enum CoverUse : std::uint8_t {
        kHidesColour = 1,
        kHidesDepth = 2,
        kByRows = 4,
        kWritesDepth = 8,
        kShown = 16,
    };
    std::vector<std::uint8_t> cover_;
    bool hides_ = false;
    void triangleGuarded(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                         const RasterVertex& flatColour);
    void queueTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                       const RasterVertex& flatColour);

    // A rectangle worked out when it is queued: those that copy texels one
    // to one (or have no texture) with one colour only need their pointers
    // found for each piece.
    struct RectPlan {
        std::uint32_t vert = 0;
        int ox = 0, oy = 0; // the rectangle's first pixel column and row
        bool fast = false;
        bool skip = false; // nothing to draw
        // Every pixel written whatever the target held there, unless the
        // state tests depth (see opaqueSource); or, for one texel a pixel,
        // the pixels of each row's run of texels of full alpha.
        bool opaque = false;
        bool opaqueRows = false;
        bool fill = false; // a plain fill, no kernel
        bool textured = false;
        bool depth = false;
        bool trimClear = false;       // clear texels at row ends may be left out
        std::uint32_t s0 = 0, t0 = 0; // texel coordinates at (ox, oy)
        std::uint32_t fillColour = 0;
        // The rectangle's texels from its resampled copy (they start at
        // the copy's first pixel), or null.
        const RasterResampled::Copy* copy = nullptr;
        softspan::WriteKernel kernel = nullptr;
        softspan::KernelArgs args;
    };
    // The plan's opaque and opaqueRows for the rectangle v of width pixels.
    static void markOpaque(const RasterState& rs, RectPlan& plan, const RasterVertex* v, int width);
    void planRectangle(const RasterState& rs, RectPlan& plan, const RasterVertex* v, std::int64_t X0, std::int64_t X1,
                       std::int64_t Y0, std::int64_t Y1, const RasterResampled::Copy* copy = nullptr);
    // The resampled copy a scaled rectangle of the current state's texture
    // is drawn from, made if it was noted before; null when it has none yet
    // (it is noted then).
    const RasterResampled::Copy* resampledCopy(const RasterVertex* v, std::int64_t X0, std::int64_t X1, std::int64_t Y0,
                                               std::int64_t Y1);

    struct TriangleScan;
    struct TriangleWalk;
    struct ShapeRows;
    struct RowPasses;
    // shared: the shape's set-up, made once for all of its bands, or null.
    void scanTriangle(const RasterState& rs, const RasterVertex* v, const Clip& clip,
                      const TriangleScan* shared = nullptr);
    void scanQuad(const RasterState& rs, const RasterVertex* v, const Clip& clip, const TriangleScan* shared = nullptr);
    // The set-ups of the triangles and quads (two each) that span more
    // than one band (or, where tiles are keyed, more than one column of
    // key tiles), made before the bands are drawn; per job the first one's
    // index plus one, or 0.
    std::vector<TriangleScan> shapes_;
    std::vector<std::uint32_t> shapeOf_;
    void setUpShapes(int bandHeight);
    void scanRectangle(const RasterState& rs, const RectPlan& plan, const Clip& clip);
    void scanRectangleGeneral(const RasterState& state, const RasterVertex* v, const Clip& clip);
    // The state a rectangle's pixels are written with: rs, or simpler, set
    // to rs less the tests that pass at every one of its pixels (a depth
    // test left out has its depth written there first).
    const RasterState& simplerWrites(const RasterState& rs, const RasterVertex* v, const Clip& pixels,
                                     RasterState& simpler);
    void scanRectangleFast(const RasterState& rs, const RectPlan& plan, const Clip& clip);
    void scanLine(const RasterState& rs, const RasterVertex* v, const Clip& clip);
    void scanClear(const RasterClear& c, const Clip& clip);
    void drawBand(int band, int bandHeight, int tilesX);
    void drawJob(std::uint32_t job, const Clip& clip);
    void findCover();
    // The twin of `state`, a copy of it that `change` alters, added to the
    // states the first time it is asked for (twins: such states by state,
    // 0 while none is made).
    std::uint32_t twinOf(std::uint32_t state, std::vector<std::uint32_t>& twins, void (*change)(RasterState&));
    // The job's rectangle planned again for the job's state (its vertices
    // are kept: it was queued with a depth test that passes everywhere).
    void replanRectangle(const Job& j);
    void span(const RasterState& rs, const Span& sp);
    // src, when given, holds the span's texels already sampled.
    void spanPart(const RasterState& rs, const Span& sp, bool depth, const std::uint32_t* src = nullptr);
    // The span's texels (texture bits forced in) into out.
    static void sampleSpan(const RasterState& rs, const Span& sp, std::uint32_t* out);

    std::vector<RasterState> states_{RasterState{}};
    std::vector<std::shared_ptr<void>> keep_{nullptr};
    std::uint32_t current_ = 0;
    std::uint64_t epoch_ = 0;
    std::vector<Job> jobs_;
    std::vector<RasterVertex> verts_;
    std::vector<RasterClear> clears_;
    std::vector<RectPlan> rects_;
    std::vector<std::vector<std::uint32_t>> bins_;

    std::unique_ptr<BandPool> pool_;

    // Per-thread working rows of the span code, which grow only all
    // together: whatever path asks for rows of n pixels gets every row of n,
    // so a row grown by one path is never too short for another.
    class Scratch {
    public:
        // Every row holds at least n pixels. Growing moves the rows: their
        // addresses are taken after it (a caller handing a row to code that
        // asks for rows again asks first for at least as many).
        void reserve(int n)
        {
            if (n > 0 && static_cast<std::size_t>(n) > size_)
                grow(static_cast<std::size_t>(n));
        }
        std::uint32_t* tmp() { return tmp_.data(); }
        std::uint32_t* colours() { return colours_.data(); }
        std::uint32_t* zvals() { return zvals_.data(); }
        std::uint32_t* joined() { return joined_.data(); }

    private:
        void grow(std::size_t n);
        std::size_t size_ = 0;
        std::vector<std::uint32_t> tmp_, colours_, zvals_, joined_;
    };
    // This thread's rows, each of at least n pixels.
    static Scratch& scratch(int n);
};
