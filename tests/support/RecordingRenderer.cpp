/*
 * Stands in for a real renderer in tests: it draws nothing and notes what it was asked to do. Two
 * records grow side by side, calls with structured entries made by record() and log with text
 * lines made by note(); drawing goes mainly to the first, render-state changes mainly to the
 * second, and several methods write both. Constructing one makes it the current renderer, and
 * destroying it brings the previous one back. Coordinates are kept as the caller passed them, so
 * translation and clip are not applied to recorded draws.
 */
#include "support/RecordingRenderer.h"

#include <cstdio>

RecordingRenderer::RecordingRenderer(int width, int height, int rendererType)
    : QMGraphics(width, height), previous_(QMGraphics::current()), type_(rendererType)
{
    clipRect = {0, 0, width, height};
    setCurrent();
}

// previous_ is a plain pointer, so that renderer must outlive this one; nested recorders have to
// end innermost first.
RecordingRenderer::~RecordingRenderer()
{
    // The base destructor leaves no current renderer; the one that was
    // current before this one comes back.
    if (previous_)
        previous_->setCurrent();
}

// Names must match in full: asking for drawSpriteCoords does not return drawSpriteCoordsColour
// calls. The result is a copy in call order, so later recording does not change it.
std::vector<RecordedCall> RecordingRenderer::callsOf(const std::string& op) const
{
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

int RecordingRenderer::count(const std::string& op) const
{
    int n = 0;
    for (const RecordedCall& c : calls)
        n += c.op == op;
    return n;
}

// Arguments are flattened to floats in a fixed order per operation. glyphBox() reads corners by
// position, so reordering the values at a call below would break its boxes without a compile
// error.
void RecordingRenderer::record(const char* op, QMSprite* sprite, Colour c, std::initializer_list<float> args)
{
    calls.push_back(RecordedCall{op, sprite, c, std::vector<float>(args)});
}

// Each argument must match its format specifier; a float arrives as the double that %g wants. A
// line over 159 characters is cut to fit the buffer.
template <class... A>
void RecordingRenderer::note(const char* format, A... args)
{
    char line[160];
    std::snprintf(line, sizeof line, format, args...);
    log.emplace_back(line);
}

void RecordingRenderer::setDepth(float z)
{
    QMGraphics::setDepth(z);
    note("depth %g", z);
}

void RecordingRenderer::drawQueuedQuad(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                       const Vec2& p3, const UIrect& src)
{
    // Stores the depth in force at this moment as well, which the flat entry made below does not
    // carry.
    queuedDraws.push_back({sprite, c, {p0, p1, p2, p3}, src, depth});
    record("drawQueuedQuad", sprite, c, {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, src.x, src.y, src.w, src.h});
}

void RecordingRenderer::setDepthWrite(bool on)
{
    record("setDepthWrite", nullptr, colour, {on ? 1.0f : 0.0f});
    note("depthWrite %d", on ? 1 : 0);
}

// The colour is kept because fillRect, the line calls without a colour and the triangle calls
// record it in place of an argument.
void RecordingRenderer::setColour(Colour c)
{
    colour = c;
    record("setColour", nullptr, c, {});
    note("colour %08x", c);
}

// Offsets add up: two calls with (10, 5) leave translateX at 20 and translateY at 10, while a
// fillRect at 0, 0 is still recorded at 0, 0.
void RecordingRenderer::translate(float dx, float dy)
{
    translateX += dx;
    translateY += dy;
    record("translate", nullptr, colour, {dx, dy});
    note("translate %g %g", dx, dy);
}

bool RecordingRenderer::setClipRect(int x, int y, int w, int h)
{
    record("setClipRect", nullptr, colour,
           {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)});
    note("clip %d %d %d %d", x, y, w, h);
    // A refused clip has already been recorded and logged, but leaves clipRect as it was. With
    // refuseEmptyClips on, 0 x 50 is refused, while 1 x 1 is accepted as long as clipResult is
    // true.
    if (!clipResult || (refuseEmptyClips && (w < 1 || h < 1)))
        return false;
    clipRect = {x, y, w, h};
    return true;
}

bool RecordingRenderer::captureScreen(CaptureBitmap& bitmap)
{
    bitmap.width = width;
    bitmap.height = height;
    // One zero word per pixel gives the buffer the size matchesGoldenIn() checks for; widening
    // before the multiplication keeps the product out of int.
    bitmap.pixels.assign(static_cast<size_t>(width) * height, 0);
    return true;
}

// Only the first of the four colours is recorded, here and in the other calls that take a colour
// array, so a test cannot see the other three. The uv values follow the twelve coordinates, at
// args[12] to args[15].
void RecordingRenderer::drawTexQuad3DColours(const Colour colours[4], QMSprite* sprite, const Vec3& q0, const Vec3& q1,
                                             const Vec3& q2, const Vec3& q3, const float uv[4])
{
    record("drawTexQuad3DColours", sprite, colours[0],
           {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, q2.x, q2.y, q2.z, q3.x, q3.y, q3.z, uv[0], uv[1], uv[2], uv[3]});
}

void RecordingRenderer::drawTexQuad3D(Colour c, QMSprite* sprite, const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                      const Vec3& q3, const float uv[4])
{
    record("drawTexQuad3D", sprite, c,
           {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, q2.x, q2.y, q2.z, q3.x, q3.y, q3.z, uv[0], uv[1], uv[2], uv[3]});
}

void RecordingRenderer::drawSpritePointsSubColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0,
                                                   const Vec2& p1, const Vec2& p2, const Vec2& p3, const UIrect& src)
{
    record("drawSpritePointsSubColours", sprite, colours[0],
           {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, src.x, src.y, src.w, src.h});
}

void RecordingRenderer::drawSpritePointsSubColour(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1,
                                                  const Vec2& p2, const Vec2& p3, const UIrect& src)
{
    record("drawSpritePointsSubColour", sprite, c,
           {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, src.x, src.y, src.w, src.h});
    // Overwritten by each call, so it holds the corners of the latest quad drawn this way.
    rotatedCorners = {p0, p1, p2, p3};
}

// Sprite calls without a colour are recorded as opaque white, not as the current colour set by
// setColour().
void RecordingRenderer::drawSpritePointsSub(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                            const Vec2& p3, const UIrect& src)
{
    record("drawSpritePointsSub", sprite, 0xFFFFFFFFu,
           {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, src.x, src.y, src.w, src.h});
}

void RecordingRenderer::drawSpritePointsColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0,
                                                const Vec2& p1, const Vec2& p2, const Vec2& p3)
{
    record("drawSpritePointsColours", sprite, colours[0], {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y});
}

void RecordingRenderer::drawSpritePointsColour(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1,
                                               const Vec2& p2, const Vec2& p3)
{
    record("drawSpritePointsColour", sprite, c, {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y});
}

void RecordingRenderer::drawSpritePoints(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                         const Vec2& p3)
{
    record("drawSpritePoints", sprite, 0xFFFFFFFFu, {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y});
}

// The destination fills args[0] to args[3] and the source args[4] to args[7], each as x, y, width
// and height.
void RecordingRenderer::drawSpriteRectSubColours(QMSprite* sprite, const Colour colours[4], const UIrect& d,
                                                 const UIrect& s)
{
    record("drawSpriteRectSubColours", sprite, colours[0], {d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h});
}

void RecordingRenderer::drawSpriteRectSubColour(QMSprite* sprite, Colour c, const UIrect& d, const UIrect& s)
{
    record("drawSpriteRectSubColour", sprite, c, {d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h});
}

void RecordingRenderer::drawSpriteRectSub(QMSprite* sprite, const UIrect& d, const UIrect& s)
{
    record("drawSpriteRectSub", sprite, 0xFFFFFFFFu, {d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h});
}

void RecordingRenderer::drawSpriteRectColours(QMSprite* sprite, const Colour colours[4], const UIrect& d)
{
    record("drawSpriteRectColours", sprite, colours[0], {d.x, d.y, d.w, d.h});
}

void RecordingRenderer::drawSpriteRectColour(QMSprite* sprite, Colour c, const UIrect& d)
{
    record("drawSpriteRectColour", sprite, c, {d.x, d.y, d.w, d.h});
}

void RecordingRenderer::drawSpriteRect(QMSprite* sprite, const UIrect& d)
{
    record("drawSpriteRect", sprite, 0xFFFFFFFFu, {d.x, d.y, d.w, d.h});
}

// These are two opposite corners rather than a corner and a size: a 20 x 10 box at 5, 5 is
// recorded as 5, 5, 25, 15.
void RecordingRenderer::drawSpriteCoordsColours(QMSprite* sprite, const Colour colours[4], float x0, float y0, float x1,
                                                float y1, float u0, float v0, float u1, float v1)
{
    record("drawSpriteCoordsColours", sprite, colours[0], {x0, y0, x1, y1, u0, v0, u1, v1});
}

void RecordingRenderer::drawSpriteCoordsColour(QMSprite* sprite, Colour c, float x0, float y0, float x1, float y1,
                                               float u0, float v0, float u1, float v1)
{
    record("drawSpriteCoordsColour", sprite, c, {x0, y0, x1, y1, u0, v0, u1, v1});
}

void RecordingRenderer::drawSpriteCoords(QMSprite* sprite, float x0, float y0, float x1, float y1, float u0, float v0,
                                         float u1, float v1)
{
    record("drawSpriteCoords", sprite, 0xFFFFFFFFu, {x0, y0, x1, y1, u0, v0, u1, v1});
}

void RecordingRenderer::fillRectColours(const Colour colours[4], float x, float y, float w, float h)
{
    record("fillRectColours", nullptr, colours[0], {x, y, w, h});
}

// Writes to both records, unlike the other two fills, so a fill issued by clear() also shows up in
// the log.
void RecordingRenderer::fillRectColour(Colour c, float x, float y, float w, float h)
{
    record("fillRectColour", nullptr, c, {x, y, w, h});
    note("fill %08x %g %g %g %g", c, x, y, w, h);
}

void RecordingRenderer::fillRect(float x, float y, float w, float h)
{
    record("fillRect", nullptr, colour, {x, y, w, h});
}

// The end colour is dropped; the entry carries the start colour, as in the other gradient lines.
// Width comes last, at args[6].
void RecordingRenderer::drawLine3DGradientWidth(Colour c0, Colour, const Vec3& q0, const Vec3& q1, float width)
{
    record("drawLine3DGradientWidth", nullptr, c0, {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, width});
}

void RecordingRenderer::drawLine3DWidth(Colour c, const Vec3& q0, const Vec3& q1, float width)
{
    record("drawLine3DWidth", nullptr, c, {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, width});
}

void RecordingRenderer::drawLine3DGradient(Colour c0, Colour, const Vec3& q0, const Vec3& q1)
{
    record("drawLine3DGradient", nullptr, c0, {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z});
}

void RecordingRenderer::drawLine3D(Colour c, const Vec3& q0, const Vec3& q1)
{
    record("drawLine3D", nullptr, c, {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z});
}

void RecordingRenderer::drawLineGradientWidth(Colour c0, Colour, float x0, float y0, float x1, float y1, float width)
{
    record("drawLineGradientWidth", nullptr, c0, {x0, y0, x1, y1, width});
}

void RecordingRenderer::drawLineGradient(Colour c0, Colour, float x0, float y0, float x1, float y1)
{
    record("drawLineGradient", nullptr, c0, {x0, y0, x1, y1});
}

void RecordingRenderer::drawLineColourWidth(Colour c, float x0, float y0, float x1, float y1, float width)
{
    record("drawLineColourWidth", nullptr, c, {x0, y0, x1, y1, width});
}

void RecordingRenderer::drawLineColour(Colour c, float x0, float y0, float x1, float y1)
{
    record("drawLineColour", nullptr, c, {x0, y0, x1, y1});
}

void RecordingRenderer::drawLineWidth(float x0, float y0, float x1, float y1, float width)
{
    record("drawLineWidth", nullptr, colour, {x0, y0, x1, y1, width});
}

void RecordingRenderer::drawLine(float x0, float y0, float x1, float y1)
{
    record("drawLine", nullptr, colour, {x0, y0, x1, y1});
}

void RecordingRenderer::drawTriangle3D(Colour c, const Vec3& q0, const Vec3& q1, const Vec3& q2)
{
    record("drawTriangle3D", nullptr, c, {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, q2.x, q2.y, q2.z});
}

void RecordingRenderer::drawQuad3DColours(const Colour colours[4], const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                          const Vec3& q3)
{
    record("drawQuad3DColours", nullptr, colours[0],
           {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, q2.x, q2.y, q2.z, q3.x, q3.y, q3.z});
}

void RecordingRenderer::drawQuad3D(Colour c, const Vec3& q0, const Vec3& q1, const Vec3& q2, const Vec3& q3)
{
    record("drawQuad3D", nullptr, c, {q0.x, q0.y, q0.z, q1.x, q1.y, q1.z, q2.x, q2.y, q2.z, q3.x, q3.y, q3.z});
}

// takeBlendMode() decides whether the mode goes through; when it answers false, this method
// neither stores nor logs it.
void RecordingRenderer::setBlendMode(int mode)
{
    if (!takeBlendMode(mode))
        return;
    blendMode = mode;
    note("blend %d", mode);
}

// Function and reference are compared as one packed value, and a request that packs to the state
// in force is left out of the log.
void RecordingRenderer::setAlphaTest(int function, int reference)
{
    const int packed = packAlphaTest(function, reference);
    if (packed == alphaTestState)
        return;
    alphaTestState = packed;
    note("alphaTest %d %d", function, reference);
}

void RecordingRenderer::setCullMode(int mode)
{
    if (mode == cullMode)
        return;
    cullMode = mode;
    note("cull %d", mode);
}

void RecordingRenderer::setDepthMode(int mode) { note("depthMode %d", mode); }

// Bit 0 is the on/off state and the other bits are left alone. Enabling twice logs one line, so
// the log shows transitions, not requests.
void RecordingRenderer::enableLighting()
{
    if (lightingFlags & 1)
        return;
    lightingFlags |= 1;
    note("lighting 1");
}

void RecordingRenderer::disableLighting()
{
    if (!(lightingFlags & 1))
        return;
    lightingFlags &= ~1;
    note("lighting 0");
}

// Only the index is logged; the light's values are not kept.
void RecordingRenderer::setLight(int index, const DeviceLight&) { note("light %d", index); }

void RecordingRenderer::disableLight(int index) { note("lightOff %d", index); }

void RecordingRenderer::setAmbient(Colour c) { note("ambient %08x", c); }

// The window is ignored, and the call is recorded as a plain clear.
bool RecordingRenderer::clearFrame(Window*, Colour c, int flags)
{
    clear(c, flags);
    return true;
}

bool RecordingRenderer::resetState(Colour c, int flags)
{
    clear(c, flags);
    return true;
}

// The sprite is recorded here alone; the triangle entries that follow carry null, so a test finds
// their picture in the preceding beginTriangles entry.
void RecordingRenderer::beginTriangles(int n, QMSprite* sprite)
{
    record("beginTriangles", sprite, colour, {static_cast<float>(n)});
}

void RecordingRenderer::triangleUV(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                   float u1, float v1, float u2, float v2)
{
    record("triangleUV", nullptr, colour, {x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2});
}

void RecordingRenderer::triangle(float x0, float y0, float x1, float y1, float x2, float y2)
{
    record("triangle", nullptr, colour, {x0, y0, x1, y1, x2, y2});
}

void RecordingRenderer::endTriangles() { record("endTriangles", nullptr, colour, {}); }

void RecordingRenderer::clear(Colour c, int flags)
{
    record("clear", nullptr, c, {static_cast<float>(flags)});
    // The clear rule: the device clears, or a translucent colour fills the surface.
    const ClearPlan plan = planClear(c, flags);
    if (plan.deviceColour || plan.deviceDepth)
        note("deviceClear %d %d", plan.deviceColour ? 1 : 0, plan.deviceDepth ? 1 : 0);
    // A fill adds a second entry, fillRectColour over the whole surface, after the clear one, so
    // counting fills includes these.
    if (plan.fill)
        fillRectColour(c, 0, 0, static_cast<float>(width), static_cast<float>(height));
}
