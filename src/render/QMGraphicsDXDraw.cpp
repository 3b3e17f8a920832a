// QMGraphicsDX: what each state and drawing operation sends to the device.
// 2D drawing uses pre-transformed vertices in surface pixels (pixel centres
// on integers): sprites are shifted by -0.5 so that texels land exactly on
// pixels, lines by -0.5 in y only, fills and triangles not at all.
#include <cmath>
#include <cstring>

#include "render/DXGlobals.h"
#include "render/DeviceLight.h"
#include "render/DynamicVertexBuffer.h"
#include "render/GDMath.h"
#include "render/QMGraphicsDX.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"

namespace {

// Pre-transformed vertex for kFvfPlain. The member order is the order the format prescribes,
// position, rhw, then diffuse colour, so members must not be moved.
struct PlainVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
// The same with texture coordinates last, for kFvfTextured. Here u and v are in texture units,
// where 1.0 is the full texture, not in sprite pixels.
struct TexturedVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// World-space vertex for kFvfPlain3D. Without rhw the device transforms it, so neither the 2D
// scale and translation nor setDepth apply to it.
struct Plain3DVertex {
    float x, y, z;
    uint32_t colour;
};
struct Textured3DVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Padding or an added member would make the record differ from the stride that drawFrom takes from
// the format, and each vertex after the first would be read from the wrong place.
static_assert(sizeof(PlainVertex) == 20 && sizeof(TexturedVertex) == 28 && sizeof(Plain3DVertex) == 16 &&
                  sizeof(Textured3DVertex) == 24,
              "vertex records match their formats");

// The alpha sits in the top byte of a colour, so 0x80FFFFFF gives 128.
inline unsigned alphaOf(Colour c) { return c >> 24; }

// Needs a device to exist; callers have already returned if hasDevice() or usable() said no.
SoftDevice& dev() { return *dxGlobals().device; }

// Gives null both for a missing buffer and for a failed lock, so callers need one test only. On
// success, first is the index of the locked range within the buffer, and the caller must unlock
// before it draws.
template <class V>
V* lockVertices(DynamicVertexBuffer* buffer, unsigned n, unsigned& first)
{
    if (!buffer)
        return nullptr;
    return static_cast<V*>(buffer->lock(n, first));
}

// first counts vertices while count counts primitives: a strip of four vertices is drawn with
// count 2. The buffer must be unlocked by now. Texture and blend state are not touched here, so
// they have to be set before the call.
void drawFrom(DynamicVertexBuffer* buffer, unsigned fvf, SoftPrimitive type, unsigned first, unsigned count)
{
    SoftDevice& d = dev();
    // Stream and format are sent on every draw, because draws switch freely between the four
    // buffers and their strides.
    d.setStreamSource(0, buffer->buffer, fvfStride(fvf));
    d.setVertexFormat(fvf);
    d.drawPrimitive(type, first, count);
}

} // namespace

// ---------------------------------------------------------------- state

void QMGraphicsDX::resetClip()
{
    // During a pass into a sprite the surface is the sprite.
    if (!renderSprite) {
        // Outside a sprite pass the surface follows the game size, so a changed width or height
        // takes effect here.
        surfaceWidth = width;
        surfaceHeight = height;
    }
    // Changes only the remembered rectangle; the device viewport is not sent from here.
    clipRect = {0, 0, surfaceWidth, surfaceHeight};
}

// Brings the device and the remembered values to one known state. Each group of device calls is
// followed by the matching remembered value, because the setters skip calls they believe to be
// unneeded: a value out of step would leave the device in the wrong state until a different one is
// asked for.
void QMGraphicsDX::reset(int w, int h)
{
    // Has to come first, since the lines below copy the translation and the surface size.
    QMGraphics::reset(w, h);
    DXGlobals& g = dxGlobals();
    surfaceTranslateX = translateX;
    surfaceTranslateY = translateY;
    // Filled in even when the device is not usable, so the remembered viewport still fits the
    // surface.
    viewport =
        SoftViewport{0, 0, static_cast<uint32_t>(surfaceWidth), static_cast<uint32_t>(surfaceHeight), 0.0f, 1.0f};
    if (!usable())
        return;
    SoftDevice& d = dev();
    d.setTexture(0, nullptr);
    boundSprite = nullptr;
    d.setViewport(viewport);

    d.setRenderState(SoftRenderState::FillMode, kSoftFillSolid);
    d.setRenderState(SoftRenderState::Clipping, 1);
    d.setRenderState(SoftRenderState::ClipPlaneEnable, 0);
    d.setRenderState(SoftRenderState::Lighting, 0);
    d.setRenderState(SoftRenderState::Ambient, 0);
    d.setRenderState(SoftRenderState::SpecularEnable, 0);
    d.setRenderState(SoftRenderState::LocalViewer, 0);
    // Must match the Lighting and Ambient states just sent, or enableLighting and setAmbient would
    // skip a change that is needed.
    lightingFlags = 0;
    ambientColour = 0;
    d.setRenderState(SoftRenderState::ShadeMode, kSoftShadeGouraud);
    d.setRenderState(SoftRenderState::ColorVertex, 1);
    d.setRenderState(SoftRenderState::DiffuseMaterialSource, kSoftColour1);
    d.setRenderState(SoftRenderState::AmbientMaterialSource, kSoftColour1);
    d.setRenderState(SoftRenderState::SpecularMaterialSource, kSoftMaterial);

    d.setTextureStageState(0, SoftStageState::TextureTransformFlags, kSoftTransformDisable);
    // Texel and vertex colour are multiplied, in alpha as well. A white vertex shows the picture
    // unchanged, and 0x80FFFFFF shows it at about half strength; the sprite methods rely on this
    // for tint and fading.
    d.setTextureStageState(0, SoftStageState::ColorOp, kSoftTopModulate);
    d.setTextureStageState(0, SoftStageState::ColorArg1, kSoftTaTexture);
    d.setTextureStageState(0, SoftStageState::ColorArg2, kSoftTaDiffuse);
    d.setTextureStageState(0, SoftStageState::AlphaOp, kSoftTopModulate);
    d.setTextureStageState(0, SoftStageState::MinFilter, kSoftFilterLinear);
    d.setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterLinear);
    d.setTextureStageState(0, SoftStageState::MipFilter, kSoftFilterNone);
    g.currentFilter = 1;

    d.setRenderState(SoftRenderState::ZEnable, 1);
    d.setRenderState(SoftRenderState::ZWriteEnable, 1);
    d.setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
    d.setRenderState(SoftRenderState::ZBias, 0);
    // Stands for depth test on, writing on and less-or-equal, exactly the states sent above.
    // setDepthMode works out its changes from this value.
    g.rememberedDepthMode = DepthLessEqual;

    d.setRenderState(SoftRenderState::AlphaBlendEnable, 1);
    // BlendOp and SrcBlend are set here and not by setBlendMode, which switches only the enable
    // flag and the destination factor. Its modes are right only while these two stay as they are.
    d.setRenderState(SoftRenderState::BlendOp, kSoftBlendOpAdd);
    d.setRenderState(SoftRenderState::SrcBlend, kSoftBlendSrcAlpha);
    d.setRenderState(SoftRenderState::DestBlend, kSoftBlendInvSrcAlpha);
    rememberedBlendMode = BlendAlpha;

    // The cache keeps the (2, 1) of the base reset while the device tests
    // alpha >= 8, so a following setAlphaTest (2, 1) changes nothing.
    d.setRenderState(SoftRenderState::AlphaTestEnable, 1);
    d.setRenderState(SoftRenderState::AlphaRef, 8);
    d.setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);

    d.setTexture(0, nullptr);
    boundSprite = nullptr;
}

// Maps a distance to the 0 to 1 depth range, with nearer values smaller: z 0 gives rhw 1 and depth
// 0, z 1 gives 0.5 and 0.5, z 3 gives 0.25 and 0.75. Large distances approach 1, the value clear
// writes, without reaching it in exact arithmetic. z must stay above -1, where the divisor is
// zero.
void QMGraphicsDX::setDepth(float z)
{
    depth = z;
    vertexRhw = 1.0f / (z + 1.0f);
    vertexZ = 1.0f - vertexRhw;
}

// Sends the state directly and leaves rememberedDepthMode as it was.
void QMGraphicsDX::setDepthWrite(bool on)
{
    if (hasDevice())
        dev().setRenderState(SoftRenderState::ZWriteEnable, on ? 1 : 0);
}

// Turns the clip from surface pixels back into the caller's units by undoing the scale; the
// translation plays no part, as in setClipRect. Fractions are cut off: at scale 2 a width of 101
// pixels comes back as 50. Both scales must be nonzero.
void QMGraphicsDX::getClipRect(int& x, int& y, int& w, int& h)
{
    const float ix = 1.0f / scaleX;
    const float iy = 1.0f / scaleY;
    x = static_cast<int>(static_cast<float>(clipRect.x) * ix);
    w = static_cast<int>(static_cast<float>(clipRect.w) * ix);
    y = static_cast<int>(static_cast<float>(clipRect.y) * iy);
    h = static_cast<int>(static_cast<float>(clipRect.h) * iy);
}

void QMGraphicsDX::setColour(Colour c)
{
    // Adding 1 to globalAlpha lets the shift by 8 stand in for a division by 255. With globalAlpha
    // 255 the alpha stays exact, as 255 * 256 >> 8 is 255; with 127 a full alpha becomes 255 * 128
    // >> 8 = 127.
    const unsigned a = (alphaOf(c) * (static_cast<unsigned>(globalAlpha) + 1)) >> 8;
    // An alpha of 245 or more counts as opaque and turns blending off. The same limit is used by
    // the fills and lines, so they agree with this choice.
    setBlendMode(a < 245 ? BlendAlpha : BlendOpaque);
    // The stored colour already contains globalAlpha, so methods that draw with it must not apply
    // globalAlpha again.
    colour = (static_cast<Colour>(a) << 24) | (c & 0x00FFFFFFu);
}

// The offsets are surface pixels, because drawing adds the translation after scaling. They add up
// until reset.
void QMGraphicsDX::translate(float dx, float dy)
{
    translateX += dx;
    translateY += dy;
    surfaceTranslateX += dx;
    surfaceTranslateY += dy;
}

// Scales the rectangle, cuts it to the surface and applies it as the viewport. On an 800 by 600
// surface at scale 1, (-10, 20, 100, 50) becomes (0, 20, 90, 50), and (750, 0, 100, 50) becomes
// (750, 0, 50, 50). The translation is not added, so the clip stays put when drawing is moved.
bool QMGraphicsDX::setClipRect(int x, int y, int w, int h)
{
    int X = static_cast<int>(scaleX * static_cast<float>(x));
    int Y = static_cast<int>(scaleY * static_cast<float>(y));
    int W = static_cast<int>(scaleX * static_cast<float>(w));
    int H = static_cast<int>(scaleY * static_cast<float>(h));
    if (X < 0) {
        // X is negative here, so this takes the part left of the surface off the width and keeps
        // the right edge in place. It has to happen before X is set to 0.
        W += X;
        if (W < 0)
            W = 0;
        X = 0;
    }
    if (Y < 0) {
        H += Y;
        if (H < 0)
            H = 0;
        Y = 0;
    }
    // A rectangle wholly to the right ends with X at the surface edge, so the width computed below
    // becomes 0 and the empty test rejects it.
    if (X > surfaceWidth)
        X = surfaceWidth;
    if (Y > surfaceHeight)
        Y = surfaceHeight;
    if (X + W > surfaceWidth)
        W = surfaceWidth - X;
    if (Y + H > surfaceHeight)
        H = surfaceHeight - Y;
    // An empty result leaves the earlier clip in force, so a caller that gets false should skip
    // its drawing.
    if (W < 1 || H < 1)
        return false;
    const ClipRect wanted{X, Y, W, H};
    if (wanted == clipRect)
        return true;
    clipRect = wanted;
    if (!usable())
        return false;
    // Only position and size are replaced; the depth range set by reset is kept.
    viewport.x = static_cast<uint32_t>(X);
    viewport.y = static_cast<uint32_t>(Y);
    viewport.width = static_cast<uint32_t>(W);
    viewport.height = static_cast<uint32_t>(H);
    setViewportInScene();
    return true;
}

// Sends only what differs from the remembered mode. Two flags turn test and writing off, and a
// separate two-bit field picks the comparison. Turning a flag off again works through the old
// mode: after a mode with DepthWriteOff, one without it sends ZWriteEnable 1, while two modes
// without it send nothing for writing.
void QMGraphicsDX::setDepthMode(int flags)
{
    DXGlobals& g = dxGlobals();
    if (flags == g.rememberedDepthMode || !usable())
        return;
    SoftDevice& d = dev();
    const int old = g.rememberedDepthMode;
    if (flags & DepthTestOff)
        d.setRenderState(SoftRenderState::ZEnable, 0);
    else if (old & DepthTestOff)
        d.setRenderState(SoftRenderState::ZEnable, 1);
    // The mask 6 isolates the comparison bits from the two off flags. If they match neither case,
    // the device keeps the comparison it had.
    if ((flags & 6) == DepthLess)
        d.setRenderState(SoftRenderState::ZFunc, kSoftCmpLess);
    else if ((flags & 6) == DepthLessEqual)
        d.setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
    if (flags & DepthWriteOff)
        d.setRenderState(SoftRenderState::ZWriteEnable, 0);
    else if (old & DepthWriteOff)
        d.setRenderState(SoftRenderState::ZWriteEnable, 1);
    // Stored last, because the tests above compare against the old mode.
    g.rememberedDepthMode = flags;
}

// With the source factor fixed at source alpha, the modes differ in what remains of the
// background. For a source of 200 at alpha 128 over 100, BlendAlpha gives about 100 + 50 = 150 and
// BlendAdditive about 100 + 100 = 200. When takeBlendMode returns false nothing is sent.
void QMGraphicsDX::setBlendMode(int mode)
{
    if (!takeBlendMode(mode) || !usable())
        return;
    SoftDevice& d = dev();
    // BlendAlpha is tested first, so it wins if both bits are set. A mode with neither bit only
    // disables blending, since the destination factor then has no effect.
    if (mode & BlendAlpha) {
        d.setRenderState(SoftRenderState::AlphaBlendEnable, 1);
        d.setRenderState(SoftRenderState::DestBlend, kSoftBlendInvSrcAlpha);
    } else if (mode & BlendAdditive) {
        d.setRenderState(SoftRenderState::AlphaBlendEnable, 1);
        d.setRenderState(SoftRenderState::DestBlend, kSoftBlendOne);
    } else {
        d.setRenderState(SoftRenderState::AlphaBlendEnable, 0);
    }
}

// Function and reference are kept as one packed value, the function above bit 16 and the reference
// in the low byte, so one comparison detects an unchanged request. After a change only the
// differing half goes to the device. Functions other than AlphaTestGreater and AlphaTestLess
// switch the test off.
void QMGraphicsDX::setAlphaTest(int function, int reference)
{
    if (!hasDevice())
        return;
    const int packed = packAlphaTest(function, reference);
    if (packed == alphaTestState)
        return;
    const int old = alphaTestState;
    alphaTestState = packed;
    SoftDevice& d = dev();
    // An unset cache holds no function or reference to compare with, so both halves have to be
    // sent.
    const bool known = old != kUnsetState;
    if (!known || (old >> 16) != function) {
        d.setRenderState(SoftRenderState::AlphaTestEnable, function == AlphaTestGreater || function == AlphaTestLess);
        d.setRenderState(SoftRenderState::AlphaFunc, function == AlphaTestGreater ? kSoftCmpGreater
                                                     : function == AlphaTestLess  ? kSoftCmpLess
                                                                                  : kSoftCmpAlways);
    }
    if (!known || (old & 0xFF) != (reference & 0xFF))
        d.setRenderState(SoftRenderState::AlphaRef, static_cast<uint32_t>(reference & 0xFF));
}

// Any mode other than the two named directions draws both faces. cullMode is updated only when the
// state was really sent, so a call without a device can be repeated later.
void QMGraphicsDX::setCullMode(int mode)
{
    if (!hasDevice() || mode == cullMode)
        return;
    dev().setRenderState(SoftRenderState::CullMode, mode == CullClockwise          ? kSoftCullCW
                                                    : mode == CullCounterClockwise ? kSoftCullCCW
                                                                                   : kSoftCullNone);
    cullMode = mode;
}

// Bit 0 of lightingFlags mirrors the device state and makes repeated calls free; other bits are
// left untouched.
void QMGraphicsDX::enableLighting()
{
    if (!hasDevice() || (lightingFlags & 1))
        return;
    dev().setRenderState(SoftRenderState::Lighting, 1);
    lightingFlags |= 1;
}

// The flag is tested first because the 3D drawing helpers call this before every draw, mostly with
// lighting already off.
void QMGraphicsDX::disableLighting()
{
    if (!(lightingFlags & 1) || !hasDevice())
        return;
    dev().setRenderState(SoftRenderState::Lighting, 0);
    lightingFlags &= ~1;
}

// Stores the light and switches it on, but it shows only while lighting itself is enabled. A
// negative index is refused because the cast to unsigned would turn it into a huge one.
void QMGraphicsDX::setLight(int index, const DeviceLight& light)
{
    if (!hasDevice() || index < 0)
        return;
    // The bytes are copied as they are, so the members must also agree in order and type; this
    // check can only compare the sizes.
    static_assert(sizeof(SoftLight) == sizeof(DeviceLight), "light records share one layout");
    SoftLight record;
    std::memcpy(static_cast<void*>(&record), &light, sizeof record);
    dev().setLight(static_cast<uint32_t>(index), record);
    dev().lightEnable(static_cast<uint32_t>(index), true);
}

void QMGraphicsDX::disableLight(int index)
{
    if (hasDevice() && index >= 0)
        dev().lightEnable(static_cast<uint32_t>(index), false);
}

// Works only between enableLighting and disableLighting. With lighting off the colour is dropped
// and not remembered, so it has to be given again after lighting is turned on.
void QMGraphicsDX::setAmbient(Colour c)
{
    if (!hasDevice() || !(lightingFlags & 1) || static_cast<int64_t>(c) == ambientColour)
        return;
    dev().setRenderState(SoftRenderState::Ambient, c);
    ambientColour = c;
}

// Clears colour, depth or both; with neither flag it does nothing. planClear decides which part
// the device clears and whether the colour is painted as a rectangle instead.
void QMGraphicsDX::clear(Colour c, int flags)
{
    if (!usable() || (flags & (ClearColour | ClearDepth)) == 0)
        return;
    const ClearPlan plan = planClear(c, flags);
    uint32_t deviceFlags = 0;
    if (plan.deviceColour)
        deviceFlags |= kSoftClearTarget;
    // A pass into a sprite without depth has no depth buffer to clear.
    const bool hasDepth = !renderSprite || renderSprite->depthTarget;
    if (plan.deviceDepth && hasDepth)
        deviceFlags |= kSoftClearZBuffer;
    // Depth is cleared to 1.0, the far end, so everything setDepth can place in front passes the
    // less-or-equal test. The call is left out if neither buffer is to be cleared.
    if (deviceFlags)
        dev().clear(deviceFlags, c, 1.0f, 0);
    // Painted after the depth clear, so that old depth values cannot hide the rectangle. It goes
    // through normal drawing and is therefore subject to scale, translation and an open scene.
    if (plan.fill)
        fillRectColour(c, 0, 0, static_cast<float>(width), static_cast<float>(height));
}

// ---------------------------------------------------------------- sprites

void QMGraphicsDX::unbindSprite()
{
    // Saves a device call when several plain draws follow each other.
    if (!boundSprite)
        return;
    // A texture left in place would be multiplied into the colours of plain vertices, which carry
    // no texture coordinates.
    dev().setTexture(0, nullptr);
    boundSprite = nullptr;
}

// Last step of every 2D sprite draw. Corners arrive as finished surface pixels in the order top
// left, top right, bottom left, bottom right, which a strip turns into two triangles sharing the
// middle edge. Source edges arrive in sprite pixels.
void QMGraphicsDX::drawSpriteQuad(QMSprite* sprite, const float xs[4], const float ys[4], float u0, float v0, float u1,
                                  float v1, const Colour colours[4], bool translucent)
{
    unsigned first = 0;
    // Locked before the sprite is bound, so a failed lock leaves texture and blend mode as they
    // were.
    auto* v = lockVertices<TexturedVertex>(texturedBuffer, 4, first);
    if (!v)
        return;
    // uScale and vScale turn sprite pixels into texture units: with a scale of 1/256, pixel 64
    // becomes 0.25.
    const float tu0 = u0 * sprite->uScale, tu1 = u1 * sprite->uScale;
    const float tv0 = v0 * sprite->vScale, tv1 = v1 * sprite->vScale;
    const float us[4] = {tu0, tu1, tu0, tu1};
    const float vs[4] = {tv0, tv0, tv1, tv1};
    for (int i = 0; i < 4; ++i)
        v[i] = TexturedVertex{xs[i], ys[i], vertexZ, vertexRhw, colours[i], us[i], vs[i]};
    texturedBuffer->unlock();
    // An opaque picture drawn translucent blends for this draw only.
    const int ownMode = sprite->blendMode;
    if (ownMode == BlendOpaque && translucent)
        sprite->blendMode = BlendAlpha;
    sprite->bind(0);
    // bind has used the mode by now, so the sprite gets its own back before the draw and later
    // draws see no change.
    sprite->blendMode = ownMode;
    drawFrom(texturedBuffer, kFvfTextured, SoftPrimitive::TriangleStrip, first, 2);
}

// Draws a sprite given by its edges, or hands it to the depth queue. If the queue is on but does
// not accept it, the sprite is drawn at once like any other.
void QMGraphicsDX::spriteCoords(QMSprite* sprite, const Colour colours[4], Colour queueColour, bool queueWithColour,
                                bool translucent, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                                float v1)
{
    if (!hasDevice() || !sprite)
        return;
    const float X0 = scaleX * x0, Y0 = scaleY * y0, X1 = scaleX * x1, Y1 = scaleY * y1;
    if (depthQueueEnabled) {
        // The queue takes a source rectangle, so the far edges are turned into a width and a
        // height.
        const UIrect src{u0, v0, u1 - u0, v1 - v0};
        const bool queued = queueWithColour ? enqueueRectColour(sprite, queueColour, X0, Y0, X1, Y1, src)
                                            : enqueueRect(sprite, X0, Y0, X1, Y1, src);
        if (queued)
            return;
    }
    // Shifting by half a pixel puts texel centres on pixel centres. A sprite at x 10 starts at
    // 9.5, so pixel 10 lies 0.5 into the picture, the middle of texel 0; without the shift linear
    // filtering would blend neighbouring texels.
    const float l = X0 + translateX - 0.5f, r = X1 + translateX - 0.5f;
    const float t = Y0 + translateY - 0.5f, b = Y1 + translateY - 0.5f;
    const float xs[4] = {l, r, l, r};
    const float ys[4] = {t, t, b, b};
    drawSpriteQuad(sprite, xs, ys, u0, v0, u1, v1, colours, translucent);
}

// Like spriteCoords, but from a position and a size. The right and bottom edges are derived from
// the shifted left and top ones, so the half-pixel shift is applied once and the size stays exact.
void QMGraphicsDX::spriteRect(QMSprite* sprite, const Colour colours[4], bool translucent, const UIrect& dest, float u0,
                              float v0, float u1, float v1)
{
    if (!hasDevice() || !sprite)
        return;
    const float X0 = scaleX * dest.x + translateX - 0.5f;
    const float Y0 = scaleY * dest.y + translateY - 0.5f;
    const float X1 = X0 + scaleX * dest.w;
    const float Y1 = Y0 + scaleY * dest.h;
    if (depthQueueEnabled && enqueueRect(sprite, X0, Y0, X1, Y1, UIrect{u0, v0, u1 - u0, v1 - v0}))
        return;
    const float xs[4] = {X0, X1, X0, X1};
    const float ys[4] = {Y0, Y0, Y1, Y1};
    drawSpriteQuad(sprite, xs, ys, u0, v0, u1, v1, colours, translucent);
}

// For four free corners, such as a rotated picture. They must come in strip order, p0 and p1 along
// the top of the picture, then p2 and p3 along the bottom; going round the outline instead would
// give crossed triangles.
void QMGraphicsDX::spritePoints(QMSprite* sprite, const Colour colours[4], Colour queueColour, bool queueWithColour,
                                bool translucent, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                                float u0, float v0, float u1, float v1)
{
    if (!hasDevice() || !sprite)
        return;
    const Vec2* p[4] = {&p0, &p1, &p2, &p3};
    Vec2 s[4];
    // Every corner gets scale, translation and half-pixel shift by itself, so no shape is assumed.
    for (int i = 0; i < 4; ++i)
        s[i] = Vec2(scaleX * p[i]->x + translateX - 0.5f, scaleY * p[i]->y + translateY - 0.5f);
    if (depthQueueEnabled) {
        const UIrect src{u0, v0, u1 - u0, v1 - v0};
        const bool queued = queueWithColour ? enqueueQuadColour(sprite, queueColour, s[0], s[1], s[2], s[3], src)
                                            : enqueueQuad(sprite, s[0], s[1], s[2], s[3], src);
        if (queued)
            return;
    }
    const float xs[4] = {s[0].x, s[1].x, s[2].x, s[3].x};
    const float ys[4] = {s[0].y, s[1].y, s[2].y, s[3].y};
    drawSpriteQuad(sprite, xs, ys, u0, v0, u1, v1, colours, translucent);
}

namespace {
// Spreads one colour over four corners. A temporary Tint lives until the end of the full call it
// is written in, so its array may be passed on but must not be kept by the callee.
struct Tint {
    Colour c[4];
    explicit Tint(Colour one) : c{one, one, one, one} {}
    explicit Tint(const Colour four[4]) : c{four[0], four[1], four[2], four[3]} {}
};
// White with the global alpha, so the picture keeps its own colours and is only faded: 128 gives
// 0x80FFFFFF.
Colour plainColour(uint8_t globalAlpha) { return (static_cast<Colour>(globalAlpha) << 24) | 0x00FFFFFFu; }
bool fourTranslucent(const Colour c[4]) { return alphaOf(c[0]) < 255 || alphaOf(c[1]) < 255; }
} // namespace

// Takes corners that are already final surface pixels: no scale, translation or half-pixel shift
// is applied here, and the depth queue is not consulted again.
void QMGraphicsDX::drawQueuedQuad(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                  const Vec2& p3, const UIrect& src)
{
    if (!hasDevice() || !sprite)
        return;
    const float xs[4] = {p0.x, p1.x, p2.x, p3.x};
    const float ys[4] = {p0.y, p1.y, p2.y, p3.y};
    drawSpriteQuad(sprite, xs, ys, src.x, src.y, src.x + src.w, src.y + src.h, Tint(c).c, alphaOf(c) < 245);
}

void QMGraphicsDX::drawSpriteCoordsColours(QMSprite* sprite, const Colour colours[4], float x0, float y0, float x1,
                                           float y1, float u0, float v0, float u1, float v1)
{
    spriteCoords(sprite, colours, 0, false, fourTranslucent(colours), x0, y0, x1, y1, u0, v0, u1, v1);
}

// The colour is used exactly as given; globalAlpha is not mixed in.
void QMGraphicsDX::drawSpriteCoordsColour(QMSprite* sprite, Colour c, float x0, float y0, float x1, float y1, float u0,
                                          float v0, float u1, float v1)
{
    spriteCoords(sprite, Tint(c).c, c, true, alphaOf(c) < 245, x0, y0, x1, y1, u0, v0, u1, v1);
}

// Without a colour argument the sprite methods draw in white at globalAlpha. The colour of
// setColour does not tint them.
void QMGraphicsDX::drawSpriteCoords(QMSprite* sprite, float x0, float y0, float x1, float y1, float u0, float v0,
                                    float u1, float v1)
{
    spriteCoords(sprite, Tint(plainColour(globalAlpha)).c, 0, false, globalAlpha < 245, x0, y0, x1, y1, u0, v0, u1, v1);
}

void QMGraphicsDX::drawSpriteRectSubColours(QMSprite* sprite, const Colour colours[4], const UIrect& dest,
                                            const UIrect& src)
{
    spriteRect(sprite, colours, fourTranslucent(colours), dest, src.x, src.y, src.x + src.w, src.y + src.h);
}

// Source edges are worked out from position and size: x 16 with width 32 samples from 16 to 48.
void QMGraphicsDX::drawSpriteRectSubColour(QMSprite* sprite, Colour c, const UIrect& dest, const UIrect& src)
{
    spriteRect(sprite, Tint(c).c, alphaOf(c) < 245, dest, src.x, src.y, src.x + src.w, src.y + src.h);
}

void QMGraphicsDX::drawSpriteRectSub(QMSprite* sprite, const UIrect& dest, const UIrect& src)
{
    spriteRect(sprite, Tint(plainColour(globalAlpha)).c, globalAlpha < 245, dest, src.x, src.y, src.x + src.w,
               src.y + src.h);
}

// The null test is needed here although spriteRect has one, because the sprite's size is read to
// build the arguments. The other whole-picture overloads do the same.
void QMGraphicsDX::drawSpriteRectColours(QMSprite* sprite, const Colour colours[4], const UIrect& dest)
{
    if (!sprite)
        return;
    spriteRect(sprite, colours, fourTranslucent(colours), dest, 0, 0, static_cast<float>(sprite->width),
               static_cast<float>(sprite->height));
}

void QMGraphicsDX::drawSpriteRectColour(QMSprite* sprite, Colour c, const UIrect& dest)
{
    if (!sprite)
        return;
    spriteRect(sprite, Tint(c).c, alphaOf(c) < 245, dest, 0, 0, static_cast<float>(sprite->width),
               static_cast<float>(sprite->height));
}

void QMGraphicsDX::drawSpriteRect(QMSprite* sprite, const UIrect& dest)
{
    if (!sprite)
        return;
    spriteRect(sprite, Tint(plainColour(globalAlpha)).c, globalAlpha < 245, dest, 0, 0,
               static_cast<float>(sprite->width), static_cast<float>(sprite->height));
}

// The queue can carry one colour only, so a queued quad takes that of the first corner. Drawn at
// once, it shows all four.
void QMGraphicsDX::drawSpritePointsSubColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                              const Vec2& p2, const Vec2& p3, const UIrect& src)
{
    spritePoints(sprite, colours, colours[0], true, fourTranslucent(colours), p0, p1, p2, p3, src.x, src.y,
                 src.x + src.w, src.y + src.h);
}

void QMGraphicsDX::drawSpritePointsSubColour(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                             const Vec2& p3, const UIrect& src)
{
    spritePoints(sprite, Tint(c).c, c, true, alphaOf(c) < 245, p0, p1, p2, p3, src.x, src.y, src.x + src.w,
                 src.y + src.h);
}

void QMGraphicsDX::drawSpritePointsSub(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                                       const UIrect& src)
{
    spritePoints(sprite, Tint(plainColour(globalAlpha)).c, 0, false, globalAlpha < 245, p0, p1, p2, p3, src.x, src.y,
                 src.x + src.w, src.y + src.h);
}

void QMGraphicsDX::drawSpritePointsColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                           const Vec2& p2, const Vec2& p3)
{
    if (!sprite)
        return;
    spritePoints(sprite, colours, colours[0], true, fourTranslucent(colours), p0, p1, p2, p3, 0, 0,
                 static_cast<float>(sprite->width), static_cast<float>(sprite->height));
}

void QMGraphicsDX::drawSpritePointsColour(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                          const Vec2& p3)
{
    if (!sprite)
        return;
    spritePoints(sprite, Tint(c).c, c, true, alphaOf(c) < 245, p0, p1, p2, p3, 0, 0, static_cast<float>(sprite->width),
                 static_cast<float>(sprite->height));
}

void QMGraphicsDX::drawSpritePoints(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3)
{
    if (!sprite)
        return;
    spritePoints(sprite, Tint(plainColour(globalAlpha)).c, 0, false, globalAlpha < 245, p0, p1, p2, p3, 0, 0,
                 static_cast<float>(sprite->width), static_cast<float>(sprite->height));
}

// ---------------------------------------------------------------- fills

void QMGraphicsDX::drawPlainStrip(const float xs[4], const float ys[4], const Colour colours[4], Colour blendColour)
{
    // Comes before the lock, and stays in effect even if the lock fails; boundSprite and the
    // device agree either way.
    unbindSprite();
    unsigned first = 0;
    auto* v = lockVertices<PlainVertex>(plainBuffer, 4, first);
    if (!v)
        return;
    for (int i = 0; i < 4; ++i)
        v[i] = PlainVertex{xs[i], ys[i], vertexZ, vertexRhw, colours[i]};
    plainBuffer->unlock();
    // One mode covers the whole strip, whatever the alphas of its corners, so the caller picks the
    // colour that decides.
    setBlendMode(alphaOf(blendColour) < 245 ? BlendAlpha : BlendOpaque);
    drawFrom(plainBuffer, kFvfPlain, SoftPrimitive::TriangleStrip, first, 2);
}

namespace {
// Returns corners in strip order. The size is scaled but not translated: x 10 and width 20 at
// scale 2 and translation 5 give edges 25 and 65.
void fillCorners(const QMGraphicsDX& g, float x, float y, float w, float h, float xs[4], float ys[4])
{
    const float X0 = g.translateX + g.scaleX * x, Y0 = g.translateY + g.scaleY * y;
    const float X1 = X0 + g.scaleX * w, Y1 = Y0 + g.scaleY * h;
    xs[0] = X0, xs[1] = X1, xs[2] = X0, xs[3] = X1;
    ys[0] = Y0, ys[1] = Y0, ys[2] = Y1, ys[3] = Y1;
}
} // namespace

// The first corner's alpha decides whether the whole rectangle blends, so a gradient that fades
// out should start with its translucent colour.
void QMGraphicsDX::fillRectColours(const Colour colours[4], float x, float y, float w, float h)
{
    if (!hasDevice())
        return;
    float xs[4], ys[4];
    fillCorners(*this, x, y, w, h, xs, ys);
    drawPlainStrip(xs, ys, colours, colours[0]);
}

// Unlike the other two fills, this one also needs an open scene. clear uses it for its painted
// colour.
void QMGraphicsDX::fillRectColour(Colour c, float x, float y, float w, float h)
{
    if (!hasDevice() || !sceneOpen)
        return;
    float xs[4], ys[4];
    fillCorners(*this, x, y, w, h, xs, ys);
    drawPlainStrip(xs, ys, Tint(c).c, c);
}

// Draws in the colour of setColour, whose alpha already includes globalAlpha.
void QMGraphicsDX::fillRect(float x, float y, float w, float h)
{
    if (!hasDevice())
        return;
    float xs[4], ys[4];
    fillCorners(*this, x, y, w, h, xs, ys);
    drawPlainStrip(xs, ys, Tint(colour).c, colour);
}

// ---------------------------------------------------------------- 2D lines

void QMGraphicsDX::drawThinLine(Colour c0, Colour c1, float x0, float y0, float x1, float y1)
{
    if (!hasDevice())
        return;
    // The vertices below carry no texture coordinates, so the line must be drawn without a
    // texture.
    unbindSprite();
    unsigned first = 0;
    auto* v = lockVertices<PlainVertex>(plainBuffer, 2, first);
    if (!v)
        return;
    v[0] = PlainVertex{scaleX * x0 + translateX, scaleY * y0 + translateY - 0.5f, vertexZ, vertexRhw, c0};
    v[1] = PlainVertex{scaleX * x1 + translateX, scaleY * y1 + translateY - 0.5f, vertexZ, vertexRhw, c1};
    plainBuffer->unlock();
    // The start colour alone selects blending, even when the other end has a different alpha.
    setBlendMode(alphaOf(c0) < 245 ? BlendAlpha : BlendOpaque);
    drawFrom(plainBuffer, kFvfPlain, SoftPrimitive::LineList, first, 1);
}

void QMGraphicsDX::drawWideLine(Colour c0, Colour c1, float x0, float y0, float x1, float y1, float lineWidth)
{
    if (!hasDevice())
        return;
    // The width uses the mean of both scales whatever the line's direction: scales 2 and 1 turn a
    // width of 4 into 6 pixels.
    const float w = (scaleX + scaleY) / 2.0f * lineWidth;
    // A width of one pixel or less becomes a device line. Written as a negation, the test also
    // sends a NaN width this way.
    if (!(w > 1.0f)) {
        drawThinLine(c0, c1, x0, y0, x1, y1);
        return;
    }
    const float P0x = scaleX * x0 + translateX, P0y = scaleY * y0 + translateY - 0.5f;
    const float P1x = scaleX * x1 + translateX, P1y = scaleY * y1 + translateY - 0.5f;
    const float dx = P1x - P0x, dy = P1y - P0y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line of no length has no direction to widen across: nothing to draw.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    unbindSprite();
    // Scales the direction to half the line width. The corner offsets (-t, o) and (t, -o) are that
    // vector turned by a right angle, one to each side.
    const float k = (w / 2.0f) / length;
    const float t = dy * k, o = dx * k;
    unsigned first = 0;
    auto* v = lockVertices<PlainVertex>(plainBuffer, 4, first);
    if (!v)
        return;
    // Both corners of the first end come before those of the second, which gives valid strip order
    // and lets the colour run along the line, not across it.
    v[0] = PlainVertex{P0x - t, P0y + o, vertexZ, vertexRhw, c0};
    v[1] = PlainVertex{P0x + t, P0y - o, vertexZ, vertexRhw, c0};
    v[2] = PlainVertex{P1x - t, P1y + o, vertexZ, vertexRhw, c1};
    v[3] = PlainVertex{P1x + t, P1y - o, vertexZ, vertexRhw, c1};
    plainBuffer->unlock();
    setBlendMode(alphaOf(c0) < 245 ? BlendAlpha : BlendOpaque);
    drawFrom(plainBuffer, kFvfPlain, SoftPrimitive::TriangleStrip, first, 2);
}

void QMGraphicsDX::drawLineGradientWidth(Colour c0, Colour c1, float x0, float y0, float x1, float y1, float w)
{
    drawWideLine(c0, c1, x0, y0, x1, y1, w);
}
void QMGraphicsDX::drawLineGradient(Colour c0, Colour c1, float x0, float y0, float x1, float y1)
{
    drawThinLine(c0, c1, x0, y0, x1, y1);
}
void QMGraphicsDX::drawLineColourWidth(Colour c, float x0, float y0, float x1, float y1, float w)
{
    drawWideLine(c, c, x0, y0, x1, y1, w);
}
void QMGraphicsDX::drawLineColour(Colour c, float x0, float y0, float x1, float y1)
{
    drawThinLine(c, c, x0, y0, x1, y1);
}
// The width overloads without a colour use the one from setColour, with globalAlpha already in its
// alpha.
void QMGraphicsDX::drawLineWidth(float x0, float y0, float x1, float y1, float w)
{
    drawWideLine(colour, colour, x0, y0, x1, y1, w);
}
void QMGraphicsDX::drawLine(float x0, float y0, float x1, float y1) { drawThinLine(colour, colour, x0, y0, x1, y1); }

// ---------------------------------------------------------------- world space

void QMGraphicsDX::drawPlain3D(SoftPrimitive type, unsigned primitives, const Vec3* q, const Colour* colours, int count,
                               bool setBlend)
{
    if (!hasDevice())
        return;
    unbindSprite();
    // With lighting on, the device would work out the colour from lights instead of showing the
    // vertex colours. It stays off after the draw, so lit drawing has to enable it again.
    disableLighting();
    unsigned first = 0;
    auto* v = lockVertices<Plain3DVertex>(plain3DBuffer, static_cast<unsigned>(count), first);
    if (!v)
        return;
    for (int i = 0; i < count; ++i)
        v[i] = Plain3DVertex{q[i].x, q[i].y, q[i].z, colours[i]};
    plain3DBuffer->unlock();
    // Skipped for quads with four colours, which are drawn in whatever blend mode is current.
    if (setBlend)
        setBlendMode(alphaOf(colours[0]) < 245 ? BlendAlpha : BlendOpaque);
    dev().setRenderState(SoftRenderState::ColorVertex, 1);
    drawFrom(plain3DBuffer, kFvfPlain3D, type, first, primitives);
}

// The width is not used: world-space lines come out as plain device lines. drawLine3DWidth ignores
// it as well.
void QMGraphicsDX::drawLine3DGradientWidth(Colour c0, Colour c1, const Vec3& q0, const Vec3& q1, float)
{
    drawLine3DGradient(c0, c1, q0, q1);
}
void QMGraphicsDX::drawLine3DWidth(Colour c, const Vec3& q0, const Vec3& q1, float)
{
    drawLine3DGradient(c, c, q0, q1);
}
void QMGraphicsDX::drawLine3DGradient(Colour c0, Colour c1, const Vec3& q0, const Vec3& q1)
{
    const Vec3 q[2] = {q0, q1};
    const Colour c[2] = {c0, c1};
    drawPlain3D(SoftPrimitive::LineList, 1, q, c, 2, true);
}
void QMGraphicsDX::drawLine3D(Colour c, const Vec3& q0, const Vec3& q1) { drawLine3DGradient(c, c, q0, q1); }

// Three vertices form a strip of exactly one triangle, so the shared strip path serves here too.
void QMGraphicsDX::drawTriangle3D(Colour c, const Vec3& q0, const Vec3& q1, const Vec3& q2)
{
    const Vec3 q[3] = {q0, q1, q2};
    const Colour cs[3] = {c, c, c};
    drawPlain3D(SoftPrimitive::TriangleStrip, 1, q, cs, 3, true);
}

// Leaves blending to the caller, who has to choose a mode with setBlendMode beforehand if any
// corner is translucent.
void QMGraphicsDX::drawQuad3DColours(const Colour colours[4], const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                     const Vec3& q3)
{
    const Vec3 q[4] = {q0, q1, q2, q3};
    drawPlain3D(SoftPrimitive::TriangleStrip, 2, q, colours, 4, false);
}

void QMGraphicsDX::drawQuad3D(Colour c, const Vec3& q0, const Vec3& q1, const Vec3& q2, const Vec3& q3)
{
    const Vec3 q[4] = {q0, q1, q2, q3};
    drawPlain3D(SoftPrimitive::TriangleStrip, 2, q, Tint(c).c, 4, true);
}

// Positions are in world space, and uv goes into the vertices as given, without the sprite's
// uScale and vScale. So uv is in texture units, unlike the sprite pixels of the 2D methods.
// Blending is not chosen from the colours here.
void QMGraphicsDX::drawTexQuad3DImpl(const Colour colours[4], QMSprite* sprite, const Vec3* q, const float uv[4])
{
    if (!hasDevice() || !sprite)
        return;
    sprite->bind(0);
    disableLighting();
    unsigned first = 0;
    auto* v = lockVertices<Textured3DVertex>(textured3DBuffer, 4, first);
    if (!v)
        return;
    // Spreads the two u and two v values over the corners in strip order: q0 gets (uv[0], uv[1])
    // and q3 gets (uv[2], uv[3]).
    const float us[4] = {uv[0], uv[2], uv[0], uv[2]};
    const float vs[4] = {uv[1], uv[1], uv[3], uv[3]};
    for (int i = 0; i < 4; ++i)
        v[i] = Textured3DVertex{q[i].x, q[i].y, q[i].z, colours[i], us[i], vs[i]};
    textured3DBuffer->unlock();
    SoftDevice& d = dev();
    d.setRenderState(SoftRenderState::ColorVertex, 1);
    // Makes the device use the coordinates in the vertices. Generated coordinates or a texture
    // transform left over from other 3D drawing would shift the picture.
    d.setTextureStageState(0, SoftStageState::TexCoordIndex, 0);
    d.setTextureStageState(0, SoftStageState::TextureTransformFlags, kSoftTransformDisable);
    drawFrom(textured3DBuffer, kFvfTextured3D, SoftPrimitive::TriangleStrip, first, 2);
}

void QMGraphicsDX::drawTexQuad3DColours(const Colour colours[4], QMSprite* sprite, const Vec3& q0, const Vec3& q1,
                                        const Vec3& q2, const Vec3& q3, const float uv[4])
{
    const Vec3 q[4] = {q0, q1, q2, q3};
    drawTexQuad3DImpl(colours, sprite, q, uv);
}

void QMGraphicsDX::drawTexQuad3D(Colour c, QMSprite* sprite, const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                 const Vec3& q3, const float uv[4])
{
    const Vec3 q[4] = {q0, q1, q2, q3};
    drawTexQuad3DImpl(Tint(c).c, sprite, q, uv);
}

// ---------------------------------------------------------------- batches and strips

void QMGraphicsDX::closeBatch()
{
    // This null is what marks the batch as closed. The kind flags keep their last values and mean
    // nothing until a new batch is opened.
    batchVertices = nullptr;
    batchBuffer = nullptr;
    batchCount = 0;
    batchLimit = 0;
    batchFirst = 0;
}

void QMGraphicsDX::openBatch(QMSprite* sprite, bool strip, unsigned vertices)
{
    // The earlier batch is drawn before the new sprite is bound, because a batch is drawn with the
    // texture in place at its end. It also frees the lock, which may be on the same buffer.
    if (batchVertices) {
        if (batchIsStrip)
            endStrip();
        else
            endTriangles();
    }
    if (sprite) {
        sprite->bind(0);
        batchBuffer = texturedBuffer;
    } else {
        unbindSprite();
        batchBuffer = plainBuffer;
    }
    batchTextured = sprite != nullptr;
    batchIsStrip = strip;
    unsigned first = 0;
    // Zero vertices are never passed to lock; they lead to the closed state below, like a failed
    // lock.
    batchVertices = batchBuffer && vertices > 0 ? static_cast<uint8_t*>(batchBuffer->lock(vertices, first)) : nullptr;
    if (!batchVertices) {
        closeBatch();
        return;
    }
    batchFirst = static_cast<int>(first);
    batchCount = 0;
    // This is the announced number, which the writing methods must not exceed, as only that much
    // is locked.
    batchLimit = static_cast<int>(vertices);
}

// Takes a number of triangles and locks three vertices for each. A count of zero or less, or above
// 1048576, is passed on as 0 vertices, which still ends the earlier batch but opens none; the
// limit also keeps the product within an int.
void QMGraphicsDX::beginTriangles(int count, QMSprite* sprite)
{
    if (!usable())
        return;
    openBatch(sprite, false, count > 0 && count <= (1 << 20) ? static_cast<unsigned>(count) * 3u : 0u);
}

// Adds a whole triangle or nothing. After beginTriangles(2) the limit is 6, so a third triangle
// fails the test 6 + 3 > 6 and is dropped.
void QMGraphicsDX::batchTriangle(const float* xy, const float* uv, const Colour* colours)
{
    // A batch takes no more triangles than it announced: more would be
    // written past the locked range.
    if (!batchVertices || batchIsStrip || batchCount + 3 > batchLimit)
        return;
    for (int i = 0; i < 3; ++i) {
        const float x = scaleX * xy[2 * i] + translateX;
        const float y = scaleY * xy[2 * i + 1] + translateY;
        // The record type has to follow the flag set at opening, because it was chosen together
        // with the buffer.
        if (batchTextured) {
            auto* v = reinterpret_cast<TexturedVertex*>(batchVertices) + batchCount + i;
            *v = TexturedVertex{x, y, vertexZ, vertexRhw, colours[i], uv ? uv[2 * i] : 0.0f, uv ? uv[2 * i + 1] : 0.0f};
        } else {
            auto* v = reinterpret_cast<PlainVertex*>(batchVertices) + batchCount + i;
            *v = PlainVertex{x, y, vertexZ, vertexRhw, colours[i]};
        }
    }
    batchCount += 3;
}

// Texture coordinates are in texture units and are not multiplied by uScale or vScale. In an
// untextured batch they are ignored.
void QMGraphicsDX::triangleUVColours(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                     float u1, float v1, float u2, float v2, Colour c0, Colour c1, Colour c2)
{
    const float xy[6] = {x0, y0, x1, y1, x2, y2};
    const float uv[6] = {u0, v0, u1, v1, u2, v2};
    const Colour cs[3] = {c0, c1, c2};
    batchTriangle(xy, uv, cs);
}

void QMGraphicsDX::triangleUVColour(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                    float u1, float v1, float u2, float v2, Colour c)
{
    triangleUVColours(x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, c, c, c);
}

void QMGraphicsDX::triangleUV(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                              float v1, float u2, float v2)
{
    triangleUVColours(x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, colour, colour, colour);
}

void QMGraphicsDX::triangleColours(float x0, float y0, float x1, float y1, float x2, float y2, Colour c0, Colour c1,
                                   Colour c2)
{
    if (batchTextured) {
        // In a textured batch a plain triangle samples texel (0, 0) in `colour`.
        triangleUV(x0, y0, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0);
        return;
    }
    const float xy[6] = {x0, y0, x1, y1, x2, y2};
    const Colour cs[3] = {c0, c1, c2};
    batchTriangle(xy, nullptr, cs);
}

void QMGraphicsDX::triangle(float x0, float y0, float x1, float y1, float x2, float y2)
{
    triangleColours(x0, y0, x1, y1, x2, y2, colour, colour, colour);
}

// Unlocks and draws what was gathered. The texture and blend state used are those in force now,
// not those at begin, so other drawing in between can change how the batch looks.
void QMGraphicsDX::endTriangles()
{
    if (!batchVertices || batchIsStrip)
        return;
    // Copied out first because closeBatch clears these fields. Closing before the device test
    // means that a batch does not stay open if the device has gone.
    DynamicVertexBuffer* buffer = batchBuffer;
    const unsigned first = static_cast<unsigned>(batchFirst);
    const unsigned count = static_cast<unsigned>(batchCount);
    closeBatch();
    if (!hasDevice())
        return;
    buffer->unlock();
    // An empty batch still had to be unlocked above; only the draw is skipped.
    if (count == 0)
        return;
    drawFrom(buffer, buffer == texturedBuffer ? kFvfTextured : kFvfPlain, SoftPrimitive::TriangleList, first,
             count / 3);
}

// The count is in vertices. The result depends on the device: if it is not usable, even an earlier
// open batch is left as it is.
void QMGraphicsDX::beginStrip(int count, QMSprite* sprite)
{
    if (!usable())
        return;
    if (count <= 0 || count > (1 << 20)) {
        // A strip that cannot be drawn still ends the batch before it.
        if (batchVertices) {
            if (batchIsStrip)
                endStrip();
            else
                endTriangles();
        }
        return;
    }
    openBatch(sprite, true, static_cast<unsigned>(count));
}

// Adds the translation but no scale, unlike the triangle methods, so x and y must already be in
// surface pixels. Vertices beyond the announced count are dropped.
void QMGraphicsDX::stripVertex(float x, float y, float u, float v, Colour c)
{
    if (!batchVertices || !batchIsStrip || batchCount >= batchLimit)
        return;
    const float sx = translateX + x, sy = translateY + y;
    if (batchTextured)
        reinterpret_cast<TexturedVertex*>(batchVertices)[batchCount] =
            TexturedVertex{sx, sy, vertexZ, vertexRhw, c, u, v};
    else
        reinterpret_cast<PlainVertex*>(batchVertices)[batchCount] = PlainVertex{sx, sy, vertexZ, vertexRhw, c};
    ++batchCount;
}

// Each vertex after the second adds one triangle, so 5 vertices give 3. Fewer than 3 draw nothing,
// but the buffer is unlocked all the same.
void QMGraphicsDX::endStrip()
{
    if (!batchVertices || !batchIsStrip)
        return;
    DynamicVertexBuffer* buffer = batchBuffer;
    const unsigned first = static_cast<unsigned>(batchFirst);
    const int written = batchCount;
    closeBatch();
    batchIsStrip = false;
    if (!hasDevice())
        return;
    buffer->unlock();
    // Only the vertices actually given are drawn.
    if (written < 3)
        return;
    // The format follows the buffer, which openBatch chose by whether a sprite was given, so it
    // fits the records stripVertex wrote.
    drawFrom(buffer, buffer == texturedBuffer ? kFvfTextured : kFvfPlain, SoftPrimitive::TriangleStrip, first,
             static_cast<unsigned>(written - 2));
}
