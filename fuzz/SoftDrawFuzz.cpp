// The software device's drawing: a random sequence of states, textures
// (made, rewritten, drawn into), clears and draws (rectangles, quads,
// triangles and lines; spans from one pixel to wider than the target, rows
// that wrap round a texture, forced bits, gouraud, depth) on a target up to
// larger than the game's window, drawn twice through the device's own
// calls: once with every shortcut it takes (the vector kernels, one to four
// raster threads, the textures' extents, bilinear blocks, resampled copies
// and one-value marks, strips drawn as one shape), once the plain way
// (SoftSeams::plainReference with the plain kernels and one thread: every
// span sampled from the texels and written pixel by pixel). The back
// buffer at every present and at the end, the textures drawn into and the
// depth surface must be the same bit for bit; a difference aborts and says
// where. Frames drawn again (kRepeat), still or with one draw moved, are
// where the shortcuts keep the tiles whose work is the frame before's, and
// the plain way draws every tile. Each run draws in a thread of its own, so
// the raster threads' working rows start empty every time. The byte form is
// SoftDrawScript.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "SoftDrawScript.h"
#include "platform/d3d/SoftDevice.h"

namespace {

using namespace softdraw;

// Bounds the ops read straight from the input by play(). Ops drawn again inside kRepeat are not
// counted, so one counted op can stand for up to four more drawings of its frame.
constexpr int kMaxOps = 128;
// Presents past this many still happen but are not kept. Both runs drop the same ones, so their
// lists of pictures stay the same length.
constexpr std::size_t kMaxShots = 16;

// Reads past the end give 0 and leave the position where it is, so an op cut short by the end of
// the input still completes, with zeros for its missing operands, and done() then stops the loop
// in play().
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    int s16()
    {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order; two reads in one expression could swap the bytes. Bytes 34 12 give 0x1234, and FF
        // FF gives -1 through the signed cast.
        const int lo = u8();
        return static_cast<int16_t>(static_cast<uint16_t>(lo | (u8() << 8)));
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        // Lowest byte first, one read per turn, so the order of the bytes is fixed: 78 56 34 12
        // gives 0x12345678.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    uint32_t colour()
    {
        const uint8_t b = u8();
        // A first byte with its high bit set is followed by four bytes of free colour; otherwise
        // its low three bits pick from the table, which needs eight entries. A colour therefore
        // takes one byte or five: 0x85 reads four more, 0x05 takes entry 5.
        return (b & 0x80) ? u32() : kColours[b & 7];
    }
};

// The order and sizes of these fields must match kFvf, since draw() hands the device raw vertices
// with sizeof(Vertex) as the stride: position with rhw, then the diffuse colour, then one pair of
// texture coordinates.
struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kFvf = kSoftFvfXyzRhw | kSoftFvfDiffuse | kSoftFvfTex1;

class Shots : public SoftPresenter {
public:
    bool present(const SoftFrame& f, SoftWindowHandle) override
    {
        // Pitch counts pixels here, not bytes, because it is added to the pixel pointer; padding
        // at the row ends, if any, is copied along with the row.
        if (frames.size() < kMaxShots)
            frames.emplace_back(f.pixels, f.pixels + static_cast<std::size_t>(f.pitch) * f.height);
        return true;
    }
    std::vector<std::vector<uint32_t>> frames;
};

// What a run leaves: the presented frames, then the back buffer at the end,
// then each texture that could be drawn into; and depths on a grid.
struct Shot {
    std::vector<uint32_t> pixels;
    // Serves only to turn a pixel's index into a column and row for the message when two pictures
    // differ.
    int width;
};
struct Picture {
    std::vector<Shot> shots;
    std::vector<float> depth;
    int depthWidth = 0;
};

// The level is kept beside its texture so that it can be compared with the current target and read
// back at the end. Width and height are also what kRect divides by when it maps one texel to a
// pixel.
struct Slot {
    std::shared_ptr<SoftTexture> texture;
    std::shared_ptr<SoftSurface> level;
    int width = 1, height = 1;
    SoftFormat format = SoftFormat::A8R8G8B8;
    bool renderTarget = false;
};

// Texels by a pattern read off the input: one value, noise, noise with
// clear runs at the row ends and alpha mostly 0 or 255, a checker, one
// value but for one texel, a gradient.
void fill(Reader& in, const SoftLockedRect& lr, int w, int h, int bpp)
{
    const uint8_t kind = in.u8();
    const uint32_t value = in.u32();
    uint32_t seed = value | 1;
    // A linear congruential step whose result has its halves swapped: the low bits of such a
    // generator repeat quickly, so the better high half is moved down to where the masks and the
    // narrow formats take their bits.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) | (seed << 16);
    };
    // Needs w and h of at least 1. The index lies in the filled area, so the pattern with one
    // different texel always has one.
    const int odd = static_cast<int>(value % static_cast<uint32_t>(w * h));
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(lr.bits) + static_cast<std::ptrdiff_t>(y) * lr.pitch;
        // Gives 0 to w, varying with the row over a cycle of eight. With w 16 and lead 12, case 2
        // clears the alpha of columns 0 to 5 and 12 to 15 and leaves 6 to 11 as drawn from the
        // table.
        const int lead = static_cast<int>((value >> (y % 8)) % static_cast<uint32_t>(w + 1));
        for (int x = 0; x < w; ++x) {
            uint32_t t = value;
            switch (kind % 6) {
            case 0: break;
            case 1: t = next(); break;
            case 2: {
                static constexpr uint32_t kAlphas[8] = {0, 0, 255, 255, 1, 254, 128, 7};
                const uint32_t r = next();
                t = (kAlphas[r & 7] << 24) | (next() & 0xFFFFFFu);
                if (x < lead / 2 || x >= w - lead / 3)
                    t &= 0x00FFFFFFu;
                break;
            }
            // The cells are 1, 2, 4 or 8 texels a side, chosen by two bits for each direction. A
            // value of 5 gives shifts of 1 and 1, so cells of 2 by 2.
            case 3: t = (((x >> (value & 3)) ^ (y >> ((value >> 2) & 3))) & 1) ? value : ~value; break;
            // The xor flips the lowest bit of each of the four bytes, so the odd texel differs
            // whichever of them the format's texel size keeps.
            case 4: t = y * w + x == odd ? value ^ 0x01010101u : value; break;
            default: t = value + static_cast<uint32_t>(x) * 0x01030507u + static_cast<uint32_t>(y) * 0x07050301u; break;
            }
            // Copies only as many bytes as a texel has; on a little-endian machine those are the
            // low ones. memcpy also allows three-byte texels, which are not aligned for a 32-bit
            // store.
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * bpp, &t, static_cast<std::size_t>(bpp));
        }
    }
}

// Plays the script once on a device of its own. What it reads depends on the input and on what the
// device's calls return, never on threads, simd or plain, so two runs over the same bytes make the
// same calls. An op added here has to keep to that, or the two pictures can no longer be compared.
class Run {
public:
    Run(const uint8_t* data, size_t size) : in_{data, size} {}

    Picture play(int threads, bool simd, bool plain)
    {
        // The seams are settings outside this object, so they are cleared first and filled in
        // before the system and device are made, and cleared again at the end. Runs must not
        // overlap; the free play() joins its thread before it returns.
        softSeams().clear();
        softSeams().scalarOnly = !simd;
        softSeams().rasterThreads = threads;
        softSeams().plainReference = plain;
        auto shots = std::make_shared<Shots>();
        softSeams().presenter = shots;
        Picture pic;
        // The first three bytes are settings: target size, depth, and the thread and kernel choice
        // that the entry point reads. They are indexed directly, without the Reader's bounds
        // check, so the input must hold at least three.
        in_.at = 3;
        const TargetSize t = kTargets[in_.data[0] % (sizeof kTargets / sizeof kTargets[0])];
        // 0 is no depth surface, 1 the device's automatic one, 2 a separate one smaller than most
        // targets' full size. The format comes from bits 2 and 3 of the same byte: 7 gives kind 1
        // and format index 1, D16.
        const int depthKind = in_.data[1] % 3;
        static constexpr SoftFormat kDepths[4] = {SoftFormat::D24S8, SoftFormat::D16, SoftFormat::D32,
                                                  SoftFormat::D24S8};
        const SoftFormat depthFormat = kDepths[(in_.data[1] >> 2) & 3];
        system_ = SoftSystem::create();
        SoftPresentParams params;
        params.backBufferWidth = static_cast<std::uint32_t>(t.width);
        params.backBufferHeight = static_cast<std::uint32_t>(t.height);
        params.backBufferFormat = SoftFormat::X8R8G8B8;
        params.windowed = true;
        params.enableAutoDepthStencil = depthKind == 1;
        params.autoDepthStencilFormat = depthFormat;
        if (system_->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, params, device_) != SoftResult::Ok)
            std::abort();
        device_->getBackBuffer(0, back_);
        if (depthKind == 1)
            device_->getDepthStencilSurface(depth_);
        else if (depthKind == 2 && device_->createDepthStencilSurface(static_cast<std::uint32_t>(t.width * 2 / 3 + 1),
                                                                      static_cast<std::uint32_t>(t.height / 2 + 1),
                                                                      depthFormat, depth_) == SoftResult::Ok)
            device_->setRenderTarget(back_, depth_);
        target_ = back_;
        targetW_ = t.width;
        targetH_ = t.height;
        device_->setRenderState(SoftRenderState::CullMode, kSoftCullNone);
        device_->setRenderState(SoftRenderState::Lighting, 0);
        device_->setVertexFormat(kFvf);

        // The first frame starts right after the settings, and kRepeat returns to this place until
        // a present moves it on.
        frameStart_ = in_.at;
        for (int ops = 0; ops < kMaxOps && !in_.done(); ++ops)
            next();

        for (auto& f : shots->frames)
            pic.shots.push_back(Shot{std::move(f), t.width});
        // Read before anything is released. The order of presented frames, back buffer and then
        // slots is the same in each run, which is what lets the pictures be matched by index.
        pic.shots.push_back(Shot{back_->readPixels(), t.width});
        for (const Slot& s : slots_)
            if (s.renderTarget)
                pic.shots.push_back(Shot{s.level->readPixels(), s.width});
        if (depth_) {
            const SoftSurfaceDesc d = depth_->desc();
            // Rounds up, so it equals the number of samples the inner loop takes in a row: a width
            // of 12 gives 3, at x 0, 5 and 10. A reported sample position must be multiplied by 5
            // across and 7 down to get the pixel.
            pic.depthWidth = static_cast<int>((d.width + 4) / 5);
            for (std::uint32_t y = 0; y < d.height; y += 7)
                for (std::uint32_t x = 0; x < d.width; x += 5)
                    pic.depth.push_back(depth_->depthAt(static_cast<int>(x), static_cast<int>(y)));
        }
        // Textures and surfaces are let go before the device, and the device before the system
        // that made it.
        for (Slot& s : slots_)
            s = Slot{};
        bound_ = -1;
        target_.reset();
        depth_.reset();
        back_.reset();
        device_.reset();
        system_.reset();
        softSeams().clear();
        return pic;
    }

private:
    // The next op, counted among the frame's.
    void next()
    {
        // Compares before counting up, so the frame's first op is number 0. movedOp_ is -1 while a
        // frame is drawn the first time, which no op matches.
        moving_ = opInFrame_++ == movedOp_;
        step(static_cast<Op>(in_.u8() % kOpCount));
    }
    // A position's shift: that of the moved op of a frame drawn again.
    float shift() const { return moving_ ? shift_ : 0.0f; }

    Vertex vertex()
    {
        Vertex v;
        // Offsets are in sixteenths of a pixel from the target's centre, about 2048 pixels either
        // way, so vertices fall both on fractions of a pixel and far outside the target.
        v.x = static_cast<float>(targetW_) / 2 + static_cast<float>(in_.s16()) / 16.0f + shift();
        v.y = static_cast<float>(targetH_) / 2 + static_cast<float>(in_.s16()) / 16.0f + shift();
        v.z = static_cast<float>(in_.u8()) / 200.0f;
        const uint8_t r = in_.u8();
        // Half of nothing would be a useless weight, so a zero byte stands for exactly 1; the
        // others give about 0.26 to 2.24, and vertices with unequal values exercise perspective.
        // Texture coordinates below run from -8 to just under 8.
        v.rhw = r ? 0.25f + static_cast<float>(r) / 128.0f : 1.0f;
        v.colour = in_.colour();
        v.u = static_cast<float>(in_.s16()) / 4096.0f;
        v.v = static_cast<float>(in_.s16()) / 4096.0f;
        return v;
    }

    void draw(SoftPrimitive type, std::uint32_t count, const Vertex* v)
    {
        device_->drawPrimitiveUP(type, count, v, sizeof(Vertex));
    }

    // The bound texture's level is never the target it is drawn into.
    void unbindTarget()
    {
        // Called after target_ has changed. kBind refuses the current target from the other side,
        // so the two together keep the rule whichever op comes first.
        if (bound_ >= 0 && slots_[static_cast<std::size_t>(bound_)].level == target_) {
            device_->setTexture(0, nullptr);
            bound_ = -1;
        }
    }

    void rewrite(Slot& s, bool whole)
    {
        SoftRect r{0, 0, s.width, s.height};
        if (!whole) {
            // Left is at most width - 1 and right lies between left + 1 and width, so the
            // rectangle is never empty or outside. With width 64, bytes 128 and 255 give left 32
            // and right 32 + 1 + 31 = 64.
            r.left = in_.u8() * s.width / 256;
            r.top = in_.u8() * s.height / 256;
            r.right = r.left + 1 + in_.u8() * (s.width - r.left - 1) / 255;
            r.bottom = r.top + 1 + in_.u8() * (s.height - r.top - 1) / 255;
        }
        SoftLockedRect lr;
        if (s.texture->lockRect(0, lr, whole ? nullptr : &r, 0) != SoftResult::Ok) {
            // Takes the five bytes fill() would have read, so the following ops start at the same
            // place whether or not the lock succeeds.
            in_.u8();
            in_.u32();
            return;
        }
        fill(in_, lr, r.right - r.left, r.bottom - r.top, static_cast<int>(softFormatBytes(s.format)));
        s.texture->unlockRect(0);
    }

    void step(Op op)
    {
        static constexpr std::uint32_t kFactors[4] = {kSoftBlendZero, kSoftBlendOne, kSoftBlendSrcAlpha,
                                                      kSoftBlendInvSrcAlpha};
        SoftDevice& d = *device_;
        switch (op) {
        case kState: {
            const uint8_t which = in_.u8(), v = in_.u8();
            switch (which % 8) {
            case 0: d.setRenderState(SoftRenderState::ZEnable, v & 1); break;
            case 1: d.setRenderState(SoftRenderState::ZFunc, 1 + v % 8); break;
            case 2: d.setRenderState(SoftRenderState::ZWriteEnable, v & 1); break;
            case 3:
                // Both factors are read even when blending is switched off, so the op's length
                // does not depend on the switch.
                d.setRenderState(SoftRenderState::AlphaBlendEnable, v & 1);
                d.setRenderState(SoftRenderState::SrcBlend, kFactors[in_.u8() % 4]);
                d.setRenderState(SoftRenderState::DestBlend, kFactors[in_.u8() % 4]);
                break;
            case 4:
                d.setRenderState(SoftRenderState::AlphaTestEnable, v & 1);
                d.setRenderState(SoftRenderState::AlphaFunc, 1 + in_.u8() % 8);
                d.setRenderState(SoftRenderState::AlphaRef, in_.u8());
                break;
            case 5: d.setRenderState(SoftRenderState::ShadeMode, (v & 1) ? kSoftShadeFlat : kSoftShadeGouraud); break;
            case 6: d.setRenderState(SoftRenderState::CullMode, 1 + v % 3); break;
            // Puts back the plain states in one op, so a script can leave a combination that hides
            // everything it draws.
            default:
                d.setRenderState(SoftRenderState::AlphaBlendEnable, 0);
                d.setRenderState(SoftRenderState::AlphaTestEnable, 0);
                d.setRenderState(SoftRenderState::ZEnable, 0);
                d.setRenderState(SoftRenderState::CullMode, kSoftCullNone);
                d.setRenderState(SoftRenderState::ShadeMode, kSoftShadeGouraud);
                break;
            }
            break;
        }
        case kStage: {
            static constexpr SoftStageState kWhich[6] = {SoftStageState::ColorOp,   SoftStageState::ColorArg1,
                                                         SoftStageState::ColorArg2, SoftStageState::AlphaOp,
                                                         SoftStageState::AlphaArg1, SoftStageState::AlphaArg2};
            const uint8_t which = in_.u8() % 8, v = in_.u8();
            // The filters are handled before kWhich is indexed, as it has entries for 0 to 5 only.
            // Of those, 0 and 3 are operations and take 1 to 4; the rest are arguments and take 0
            // to 2.
            if (which == 6 || which == 7)
                d.setTextureStageState(0, which == 6 ? SoftStageState::MinFilter : SoftStageState::MagFilter,
                                       (v & 1) ? kSoftFilterLinear : kSoftFilterPoint);
            else if (which == 0 || which == 3)
                d.setTextureStageState(0, kWhich[which], 1 + v % 4);
            else
                d.setTextureStageState(0, kWhich[which], v % 3);
            break;
        }
        case kMakeTexture: {
            Slot& s = slots_[in_.u8() % 4];
            int w = kTextureSizes[in_.u8() % 16], h = kTextureSizes[in_.u8() % 16];
            // Only the height is halved, so the width stays as picked and wide textures keep their
            // long rows.
            while (w * h > kMaxTexels)
                h = h > 1 ? h / 2 : h;
            static constexpr SoftFormat kFormats[8] = {SoftFormat::A8R8G8B8, SoftFormat::X8R8G8B8, SoftFormat::A4R4G4B4,
                                                       SoftFormat::R5G6B5,   SoftFormat::A1R5G5B5, SoftFormat::X1R5G5B5,
                                                       SoftFormat::R8G8B8,   SoftFormat::X4R4G4B4};
            const uint8_t f = in_.u8();
            const bool rt = in_.u8() & 1;
            // A render target takes one of the first two formats, both with 32-bit texels; other
            // textures take any of the eight.
            const SoftFormat format = kFormats[rt ? f % 2 : f % 8];
            std::shared_ptr<SoftTexture> tex;
            if (d.createTexture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1,
                                rt ? kSoftUsageRenderTarget : 0, format, rt ? SoftPool::Default : SoftPool::Managed,
                                tex) != SoftResult::Ok) {
                // Skips the bytes of the fill that will not happen. The slot keeps its former
                // texture.
                in_.u8();
                in_.u32();
                break;
            }
            const int slot = static_cast<int>(&s - slots_);
            // If the old texture was the render target, target_ still holds its surface, so
            // drawing goes on there while the slot already names the new one.
            s = Slot{tex, nullptr, w, h, format, rt};
            tex->getSurfaceLevel(0, s.level);
            rewrite(s, true);
            // The device still has the slot's former texture set, so the new one is set in its
            // place; bound_ keeps its meaning and kRect divides by the right size.
            if (bound_ == slot)
                d.setTexture(0, tex);
            break;
        }
        case kRewrite: {
            Slot& s = slots_[in_.u8() % 4];
            const bool whole = in_.u8() == 0;
            if (s.texture)
                rewrite(s, whole);
            break;
        }
        case kBind: {
            const uint8_t slot = in_.u8();
            if (slot < 4 && slots_[slot].texture && slots_[slot].level != target_) {
                d.setTexture(0, slots_[slot].texture);
                bound_ = slot;
            } else {
                d.setTexture(0, nullptr);
                bound_ = -1;
            }
            break;
        }
        case kTarget: {
            const uint8_t slot = in_.u8(), depth = in_.u8();
            std::shared_ptr<SoftSurface> colour = back_;
            if (slot < 4 && slots_[slot].renderTarget)
                colour = slots_[slot].level;
            // The tracked target and its size change only when the device accepts the change,
            // because later ops scale their positions by them. A slot that is no render target
            // falls back to the back buffer.
            if (d.setRenderTarget(colour, (depth & 1) ? nullptr : depth_) == SoftResult::Ok) {
                target_ = colour;
                const SoftSurfaceDesc desc = colour->desc();
                targetW_ = static_cast<int>(desc.width);
                targetH_ = static_cast<int>(desc.height);
                unbindTarget();
            }
            break;
        }
        case kViewport: {
            SoftViewport v;
            // The origin stays inside the target and the extent ends at its edge at the latest; an
            // extent of 0 is possible. On a width of 640, bytes 128 and 255 give x 320 and width
            // 320.
            v.x = static_cast<std::uint32_t>(in_.u8() * targetW_ / 256);
            v.y = static_cast<std::uint32_t>(in_.u8() * targetH_ / 256);
            v.width = static_cast<std::uint32_t>(in_.u8() * (targetW_ - static_cast<int>(v.x)) / 255);
            v.height = static_cast<std::uint32_t>(in_.u8() * (targetH_ - static_cast<int>(v.y)) / 255);
            d.setViewport(v);
            break;
        }
        case kClear: {
            const uint8_t flags = in_.u8();
            const uint32_t colour = in_.u32();
            d.clear(flags & (kSoftClearTarget | kSoftClearZBuffer), colour, static_cast<float>(in_.u8()) / 200.0f, 0);
            break;
        }
        case kRect: {
            // Bits 0-1: one colour, a left-to-right or a top-to-bottom
            // gradient, four colours; 2: one texel a pixel; 3: one to four
            // pixels wide; 4: depth varying across it.
            const uint8_t shape = in_.u8();
            const float cx = static_cast<float>(targetW_) / 2, cy = static_cast<float>(targetH_) / 2;
            const float x0 = cx + static_cast<float>(in_.s16()) / 8.0f + shift(),
                        y0 = cy + static_cast<float>(in_.s16()) / 8.0f + shift();
            float x1 = cx + static_cast<float>(in_.s16()) / 8.0f + shift();
            const float y1 = cy + static_cast<float>(in_.s16()) / 8.0f + shift();
            // The far edge already read is replaced, not skipped, so this bit adds a byte. x0
            // carries the shift, so the narrow rectangle moves as a whole.
            if (shape & 8)
                x1 = x0 + static_cast<float>(1 + in_.u8() % 4);
            const float tw = bound_ >= 0 ? static_cast<float>(slots_[static_cast<std::size_t>(bound_)].width) : 1.0f;
            const float th = bound_ >= 0 ? static_cast<float>(slots_[static_cast<std::size_t>(bound_)].height) : 1.0f;
            float u0, v0, u1, v1;
            if (shape & 4) {
                u0 = static_cast<float>(in_.s16()) / 8.0f / tw;
                v0 = static_cast<float>(in_.s16()) / 8.0f / th;
                // Span in pixels over texture size in texels: 32 pixels on a 64-texel texture
                // cover 0.5. The shift cancels out in the difference, so a moved rectangle keeps
                // its texels.
                u1 = u0 + (x1 - x0) / tw;
                v1 = v0 + (y1 - y0) / th;
            } else {
                u0 = static_cast<float>(in_.s16()) / 4096.0f;
                v0 = static_cast<float>(in_.s16()) / 4096.0f;
                u1 = u0 + static_cast<float>(in_.s16()) / 4096.0f;
                v1 = v0 + static_cast<float>(in_.s16()) / 4096.0f;
            }
            uint32_t c[4];
            c[0] = in_.colour();
            switch (shape & 3) {
            case 0: c[1] = c[2] = c[3] = c[0]; break;
            case 1:
                // The corners run top left, top right, bottom left, bottom right, as the strip
                // needs them; 1 and 3 are the right side, 2 and 3 the bottom.
                c[1] = c[3] = in_.colour();
                c[2] = c[0];
                break;
            case 2:
                c[2] = c[3] = in_.colour();
                c[1] = c[0];
                break;
            default:
                c[1] = in_.colour();
                c[2] = in_.colour();
                c[3] = in_.colour();
                break;
            }
            const float z = static_cast<float>(in_.u8()) / 200.0f;
            const float z1 = (shape & 16) ? static_cast<float>(in_.u8()) / 200.0f : z;
            const Vertex v[4] = {{x0, y0, z, 1, c[0], u0, v0},
                                 {x1, y0, z1, 1, c[1], u1, v0},
                                 {x0, y1, z, 1, c[2], u0, v1},
                                 {x1, y1, z1, 1, c[3], u1, v1}};
            draw(SoftPrimitive::TriangleStrip, 2, v);
            break;
        }
        case kQuad: {
            Vertex v[4];
            for (Vertex& x : v)
                x = vertex();
            draw(SoftPrimitive::TriangleStrip, 2, v);
            break;
        }
        case kTriangles: {
            // At most three triangles, which is the nine vertices the array holds.
            const int n = 1 + in_.u8() % 3;
            Vertex v[9];
            for (int i = 0; i < 3 * n; ++i)
                v[i] = vertex();
            draw(SoftPrimitive::TriangleList, static_cast<std::uint32_t>(n), v);
            break;
        }
        case kLine: {
            // A braced list is evaluated left to right, so the first vertex takes the first bytes;
            // arguments of a function call would not promise that.
            const Vertex v[2] = {vertex(), vertex()};
            draw(SoftPrimitive::LineList, 1, v);
            break;
        }
        case kPresent:
            d.present(nullptr);
            startFrame();
            break;
        case kRepeat: {
            // One back from the read position is the kRepeat byte itself. With a frame from 3 and
            // this byte at 20, the ops in 3 to 19 are drawn again, the operands are 21 to 23 and
            // reading resumes at 24.
            const std::size_t end = in_.at - 1; // the frame's ops end here
            const int count = 1 + in_.u8() % 4;
            // May exceed the number of ops in the frame, or name one that draws nothing; the frame
            // is then repeated unchanged, as it is when the shift is 0.
            const int moved = in_.u8();
            const float by = static_cast<float>(static_cast<int8_t>(in_.u8()));
            const std::size_t resume = in_.at;
            d.present(nullptr);
            // A frame drawn again draws none again itself (where an op's
            // bytes read otherwise the second time, one may come up).
            for (int k = 1; k <= count && !replaying_; ++k) {
                replaying_ = true;
                // (The ops read their bytes again; one that reads them
                // otherwise, as a rewrite of a slot the frame fills does,
                // is read so in both runs alike.)
                in_.at = frameStart_;
                opInFrame_ = 0;
                movedOp_ = moved;
                // The shift grows from the original place with each repeat: a byte of FE is -2, so
                // three repeats move the op by -2, -4 and -6 pixels.
                shift_ = by * static_cast<float>(k);
                while (in_.at < end)
                    next();
                d.present(nullptr);
                replaying_ = false;
            }
            // Reached with the flag set only for a kRepeat met inside a repeat. It must leave the
            // outer loop's moved op, shift and read position alone.
            if (replaying_)
                break;
            movedOp_ = -1;
            moving_ = false;
            in_.at = resume;
            startFrame();
            break;
        }
        case kOpCount: break;
        }
    }

    void startFrame()
    {
        // A present met during a repeat must not move the frame's start or restart the op count,
        // or the outer kRepeat would go back to the wrong place and move the wrong op.
        if (replaying_)
            return;
        frameStart_ = in_.at;
        opInFrame_ = 0;
    }

    Reader in_;
    std::unique_ptr<SoftSystem> system_;
    std::unique_ptr<SoftDevice> device_;
    std::shared_ptr<SoftSurface> back_, depth_, target_;
    int targetW_ = 0, targetH_ = 0;
    Slot slots_[4];
    int bound_ = -1;
    // The frame being drawn: where its ops start, how many have been drawn,
    // and while it is drawn again the one moved and by how much.
    std::size_t frameStart_ = 0;
    int opInFrame_ = 0;
    int movedOp_ = -1;
    float shift_ = 0;
    bool moving_ = false;
    bool replaying_ = false;
};

// A run in a thread of its own.
Picture play(const uint8_t* data, size_t size, int threads, bool simd, bool plain)
{
    Picture pic;
    // The Run is made and destroyed within the thread. Capturing by reference holds because the
    // join comes before pic is returned.
    std::thread t([&] { pic = Run(data, size).play(threads, simd, plain); });
    t.join();
    return pic;
}

[[noreturn]] void differ(const char* what, std::size_t shot, std::size_t at, int width, double got, double want)
{
    // A width of 0 is passed where there is no position to give; 1 avoids a division by zero.
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 1;
    std::fprintf(stderr, "softdraw: %s %zu differs at (%zu, %zu): %.9g with the shortcuts, %.9g the plain way\n", what,
                 shot, at % w, at / w, got, want);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    if (size < 3)
        return 0;
    // Bits 0 and 1 give one to four threads and bit 2 turns the vector kernels off: 6 means three
    // threads with the plain kernels. The reference run below ignores the byte.
    const int threads = 1 + (data[2] & 3);
    const bool simd = !(data[2] & 4);
    const Picture fast = play(data, size, threads, simd, false);
    const Picture plain = play(data, size, 1, false, true);
    if (fast.shots.size() != plain.shots.size())
        differ("the number of pictures", 0, 0, 0, static_cast<double>(fast.shots.size()),
               static_cast<double>(plain.shots.size()));
    for (std::size_t i = 0; i < fast.shots.size(); ++i) {
        const Shot& a = fast.shots[i];
        const Shot& b = plain.shots[i];
        // Sizes are compared first because the loop below indexes both pictures by the first one's
        // length.
        if (a.pixels.size() != b.pixels.size())
            differ("the size of picture", i, 0, 0, static_cast<double>(a.pixels.size()),
                   static_cast<double>(b.pixels.size()));
        for (std::size_t p = 0; p < a.pixels.size(); ++p)
            if (a.pixels[p] != b.pixels[p]) {
                const std::size_t w = static_cast<std::size_t>(a.width);
                std::fprintf(
                    stderr,
                    "softdraw: picture %zu differs at (%zu, %zu): %08X with the shortcuts, %08X the plain way\n", i,
                    p % w, p / w, a.pixels[p], b.pixels[p]);
                std::abort();
            }
    }
    if (fast.depth.size() != plain.depth.size())
        differ("the depth samples", 0, 0, 0, static_cast<double>(fast.depth.size()),
               static_cast<double>(plain.depth.size()));
    for (std::size_t p = 0; p < fast.depth.size(); ++p)
        if (fast.depth[p] != plain.depth[p])
            differ("depth sample", 0, p, fast.depthWidth, fast.depth[p], plain.depth[p]);
    return 0;
}
