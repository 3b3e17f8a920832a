// The GL renderer's drawing: sprites, fills, lines, triangles and the 3D
// quads, batched into the stream of kept calls. The device, its state and
// drawing into sprites are in QMGraphicsGL.cpp.
#include "render/Colour.h"
#include "render/QMGraphicsGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/GDMath.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"

namespace {

// Colours are packed as 0xAARRGGBB, so the top byte is the alpha: 0x80FF0000 gives 128.
inline unsigned alphaOf(Colour c) { return c >> 24; }

} // namespace

// ----------------------------------------------------------- sprites

void QMGraphicsGL::textureOff()
{
    // Vertices still in the batch were added to be drawn textured, so they go out before texturing
    // is switched off. When it is already off and no sprite is held nothing is sent, which lets
    // plain fills in a row share one batch.
    if (textureOn_ || boundSprite) {
        flushBatch();
        gl_.disable(GL_TEXTURE_2D);
    }
    textureOn_ = false;
    boundSprite = nullptr;
}

// Makes the sprite's texture, filter and blending current for what is drawn next, and fails only
// for a null sprite. The texture part flushes the batch only when the sprite, its picture or its
// filter changes or texturing was off, so quads of one sprite in a row can go out as one draw. It
// must run before the vertices are added, since they are drawn with the state that holds when the
// batch is flushed.
bool QMGraphicsGL::prepareSprite(QMSprite* sprite, bool wholePixels)
{
    if (!sprite)
        return false;
    auto* gs = dynamic_cast<QMSpriteGL*>(sprite);
    // A picture without filtering or of one colour always samples nearest;
    // one drawn 1:1 on whole pixels samples nearest too, where filtering
    // would give the same texels. Whether it is of one colour is known once
    // it is uploaded.
    const auto nearestFor = [&] {
        return !sprite->bilinear || sprite->oneColour || (wholePixels && nearestWhereExact_);
    };
    // A sprite marked dirty or with a negative texture name has to go through its own bind, even
    // when it is the one already bound.
    const bool upload = sprite->dirty || (gs && gs->textureName < 0);
    if (sprite != boundSprite || upload || nearestFor() != boundNearest_) {
        flushBatch();
        gl_.enable(GL_TEXTURE_2D);
        textureOn_ = true;
        if (upload || !gs) {
            // The calls kept so far are sent first, so that they reach GL ahead of whatever the
            // sprite's own bind does there.
            sendKeptCalls();
            sprite->bind(1);
        }
        // Asked again after the bind, which may just have found the picture to be of one colour.
        // boundNearest_ has to hold this later answer, or the next quad of the same sprite would
        // see a difference and flush for nothing.
        const bool nearest = nearestFor();
        if (gs && gs->textureName >= 0)
            gl_.bindTexture(static_cast<unsigned>(gs->textureName), nearest);
        boundSprite = sprite;
        boundNearest_ = nearest;
    } else if (!textureOn_) {
        // The sprite is still bound with the right filter and only texturing was off. GL keeps a
        // binding while texturing is disabled, so enabling it is enough.
        flushBatch();
        gl_.enable(GL_TEXTURE_2D);
        textureOn_ = true;
    }
    // A sprite draws with its own blend mode: an opaque one stays opaque
    // whatever its colour or the global alpha. A mode the program locked
    // holds for the others.
    const int mode = sprite->blendMode & (BlendAlpha | BlendAdditive);
    if (mode == BlendOpaque)
        blendTo(BlendOpaque);
    else if (rememberedBlendMode & BlendLocked)
        blendTo(rememberedBlendMode);
    else
        setBlendMode(mode);
    return true;
}

// Tells whether the quad copies texels to pixels one to one. The corners come in already scaled,
// while u and v are still in texels, before uScale and vScale. Corners (10, 20) to (42, 52) with a
// source of 0 to 32 each way pass; the same quad starting at 10.5 fails the last test.
bool QMGraphicsGL::wholePixelCopy(QMSprite* sprite, const Corner c[4], float u0, float v0, float u1, float v1,
                                  bool translated) const
{
    if (!view2D_ || !sprite)
        return false;
    // Axis-aligned, upright and unmirrored, as many pixels as texels each way.
    if (c[0].y != c[1].y || c[2].y != c[3].y || c[0].x != c[2].x || c[1].x != c[3].x)
        return false;
    // The sign tests are needed beside the sizes: a quad and a source both mirrored have equal
    // differences, say -32 and -32, and would pass without them.
    if (c[1].x - c[0].x != u1 - u0 || c[2].y - c[0].y != v1 - v0 || u1 <= u0 || v1 <= v0)
        return false;
    // On whole pixels and whole texels.
    const float x = c[0].x + (translated ? translateX : 0.0f);
    const float y = c[0].y + (translated ? translateY : 0.0f);
    // Infinity equals its own floor, so only the size limit turns it down; NaN already fails the
    // first comparison.
    const auto whole = [](float f) { return f == std::floor(f) && std::fabs(f) < 1e6f; };
    return whole(x) && whole(y) && whole(u0) && whole(v0) && whole(u1) && whole(v1);
}

// Adds one quad to the batch, with its corners numbered row by row: top-left, top-right,
// bottom-left, bottom-right. Texture and blending must have been set by then, through
// prepareSprite or untextured. The depth goes into the vertices themselves, so quads of different
// depths can share a batch.
void QMGraphicsGL::emitQuad(const Corner c[4], bool perCorner)
{
    // Depth 0 lands on z = -1 and depth 4 on z = -5: a greater depth lies further down the
    // negative z axis.
    float z = -1.0f - depth;
    // One colour for the whole quad draws as a quad; colours per corner as
    // the strip top-left, top-right, bottom-left, bottom-right, whose two
    // triangles GL forms as (0, 1, 2) and (2, 1, 3).
    unsigned mode = perCorner ? GL_TRIANGLES : GL_QUADS;
    // A batch goes out as one draw of one primitive type, so a change of type sends what was
    // gathered under the old one.
    if (mode != batchMode_) {
        flushBatch();
        batchMode_ = mode;
    }
    // Splits the packed colour into floats from 0 to 1: 0x80FF4000 becomes red 1, green 64/255,
    // blue 0, alpha 128/255. The last colour put stays in lastColour_, which triangle and
    // triangleUV draw with later.
    auto put = [&](const Corner& k, Colour col) {
        lastColour_ = col;
        batch_.push_back({k.x, k.y, z, k.u, k.v, static_cast<float>((col >> 16) & 0xFF) / 255.0f,
                          static_cast<float>((col >> 8) & 0xFF) / 255.0f, static_cast<float>(col & 0xFF) / 255.0f,
                          static_cast<float>(col >> 24) / 255.0f});
    };
    if (perCorner) {
        static const int order[6] = {0, 1, 2, 2, 1, 3};
        for (int i : order)
            put(c[i], c[i].colour);
    } else {
        // GL_QUADS wants the corners in order round the outline. Taken as 0, 1, 2, 3 the
        // row-by-row corners would cross over in the middle.
        static const int order[4] = {0, 1, 3, 2};
        for (int i : order)
            put(c[i], c[0].colour);
    }
}

// Hands the gathered vertices over as one draw. Anything that changes texture, blending or matrix,
// or draws by itself, has to call this first, or waiting vertices would be drawn under the new
// state or out of order. An empty batch sends nothing.
void QMGraphicsGL::flushBatch()
{
    if (batch_.empty())
        return;
    gl_.drawArrays(batchMode_, batch_.data(), static_cast<int>(batch_.size()));
    batch_.clear();
}

// Turns two opposite corners into the four points spritePoints expects, row by row.
void QMGraphicsGL::spriteCoords(QMSprite* sprite, const Colour* colours, Colour one, float x0, float y0, float x1,
                                float y1, float u0, float v0, float u1, float v1)
{
    Vec2 p0(x0, y0), p1(x1, y0), p2(x0, y1), p3(x1, y1);
    spritePoints(sprite, colours, one, p0, p1, p2, p3, u0, v0, u1, v1);
}

// The common end of the 2D sprite forms. Null colours mean that the whole quad takes the one
// colour. With translated false the points are surface pixels already, so the scale is left out
// here and wholePixelCopy leaves out the translation.
void QMGraphicsGL::spritePoints(QMSprite* sprite, const Colour* colours, Colour one, const Vec2& p0, const Vec2& p1,
                                const Vec2& p2, const Vec2& p3, float u0, float v0, float u1, float v1, bool translated)
{
    if (!sprite)
        return;
    // The source comes in texels and is multiplied into texture coordinates: with a uScale of
    // 1/64, texel 32 becomes 0.5.
    float us = sprite->uScale, vs = sprite->vScale;
    float sx = translated ? scaleX : 1.0f, sy = translated ? scaleY : 1.0f;
    Corner c[4] = {
        {sx * p0.x, sy * p0.y, u0 * us, v0 * vs, colours ? colours[0] : one},
        {sx * p1.x, sy * p1.y, u1 * us, v0 * vs, colours ? colours[1] : one},
        {sx * p2.x, sy * p2.y, u0 * us, v1 * vs, colours ? colours[2] : one},
        {sx * p3.x, sy * p3.y, u1 * us, v1 * vs, colours ? colours[3] : one},
    };
    // On whole pixels each pixel centre samples its texel's centre, which
    // filtering and nearest sampling agree on.
    const bool wholePixels = wholePixelCopy(sprite, c, u0, v0, u1, v1, translated);
    if (!prepareSprite(sprite, wholePixels))
        return;
    // Counts the quads that pass the exact test while the option is on, including those that would
    // sample nearest anyway.
    if (wholePixels && nearestWhereExact_)
        ++nearestQuads_;
    emitQuad(c, colours != nullptr);
}

void QMGraphicsGL::drawQueuedQuad(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                  const Vec2& p3, const UIrect& src)
{
    // Queued points are surface pixels as they stand: no scale, no translation.
    flushBatch();
    // Matrix calls take effect when they are made while batched vertices wait, hence a flush
    // before the push and another before the pop. Without the second the quad would be drawn under
    // the restored matrix.
    gl_.matrixMode(GL_MODELVIEW);
    gl_.pushMatrix();
    gl_.loadIdentity();
    // Moves the origin from the surface's corner to its middle: on a surface of 800 by 600, point
    // (0, 0) goes to (-400, -300).
    gl_.translate(-static_cast<float>(surfaceWidth_) * 0.5f, -static_cast<float>(surfaceHeight_) * 0.5f, 0.0f);
    // This renderer queues its sources as texel corners {u0, v0, u1, v1}.
    spritePoints(sprite, nullptr, c, p0, p1, p2, p3, src.x, src.y, src.w, src.h, false);
    flushBatch();
    gl_.popMatrix();
}

// The coordinate forms queue their scaled corners without the translation;
// the flush draws them where they stand.
void QMGraphicsGL::drawSpriteCoords(QMSprite* sprite, float x0, float y0, float x1, float y1, float u0, float v0,
                                    float u1, float v1)
{
    if (!sprite)
        return;
    // When the queue takes the sprite nothing is drawn now; otherwise it is drawn at once below.
    // The corners are scaled here only for the queue, since spritePoints applies the scale itself
    // on the direct path.
    if (depthQueueEnabled &&
        enqueueRect(sprite, scaleX * x0, scaleY * y0, scaleX * x1, scaleY * y1, UIrect{u0, v0, u1, v1}))
        return;
    // Forms without a colour draw in white at the global alpha. Forms given a colour pass it on
    // here as it is, with its own alpha and not the global one.
    spriteCoords(sprite, nullptr, withAlpha(0xFFFFFFu, globalAlpha), x0, y0, x1, y1, u0, v0, u1, v1);
}

void QMGraphicsGL::drawSpriteCoordsColour(QMSprite* sprite, Colour c, float x0, float y0, float x1, float y1, float u0,
                                          float v0, float u1, float v1)
{
    if (!sprite)
        return;
    if (depthQueueEnabled &&
        enqueueRectColour(sprite, c, scaleX * x0, scaleY * y0, scaleX * x1, scaleY * y1, UIrect{u0, v0, u1, v1}))
        return;
    spriteCoords(sprite, nullptr, c, x0, y0, x1, y1, u0, v0, u1, v1);
}

void QMGraphicsGL::drawSpriteCoordsColours(QMSprite* sprite, const Colour colours[4], float x0, float y0, float x1,
                                           float y1, float u0, float v0, float u1, float v1)
{
    if (!sprite)
        return;
    if (depthQueueEnabled &&
        enqueueRect(sprite, scaleX * x0, scaleY * y0, scaleX * x1, scaleY * y1, UIrect{u0, v0, u1, v1}))
        return;
    // The single colour is not read when corner colours are given, so 0 does.
    spriteCoords(sprite, colours, 0, x0, y0, x1, y1, u0, v0, u1, v1);
}

// Both rectangles are a position and a size, turned into corners here: d of {10, 20, 30, 40}
// covers (10, 20) to (40, 60). The rectangle and point forms draw directly, whether or not the
// depth queue is enabled.
void QMGraphicsGL::drawSpriteRectSubColours(QMSprite* sprite, const Colour colours[4], const UIrect& d, const UIrect& s)
{
    if (!sprite)
        return;
    spriteCoords(sprite, colours, 0, d.x, d.y, d.x + d.w, d.y + d.h, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpriteRectSubColour(QMSprite* sprite, Colour col, const UIrect& d, const UIrect& s)
{
    if (!sprite)
        return;
    spriteCoords(sprite, nullptr, col, d.x, d.y, d.x + d.w, d.y + d.h, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpriteRectSub(QMSprite* sprite, const UIrect& d, const UIrect& s)
{
    if (!sprite)
        return;
    spriteCoords(sprite, nullptr, withAlpha(0xFFFFFFu, globalAlpha), d.x, d.y, d.x + d.w, d.y + d.h, s.x, s.y,
                 s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpriteRectColours(QMSprite* sprite, const Colour colours[4], const UIrect& d)
{
    // Tested here as well, since the sprite's size is read before the next method could test it.
    if (!sprite)
        return;
    drawSpriteRectSubColours(sprite, colours, d,
                             UIrect{0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

void QMGraphicsGL::drawSpriteRectColour(QMSprite* sprite, Colour c, const UIrect& d)
{
    if (!sprite)
        return;
    drawSpriteRectSubColour(sprite, c, d,
                            UIrect{0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

void QMGraphicsGL::drawSpriteRect(QMSprite* sprite, const UIrect& d)
{
    if (!sprite)
        return;
    drawSpriteRectSub(sprite, d, UIrect{0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

// The four points may form a turned or slanted quad, while the source stays an upright rectangle
// of texels: its top-left goes to p0, top-right to p1, bottom-left to p2 and bottom-right to p3.
void QMGraphicsGL::drawSpritePointsSubColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                              const Vec2& p2, const Vec2& p3, const UIrect& s)
{
    if (!sprite)
        return;
    spritePoints(sprite, colours, 0, p0, p1, p2, p3, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpritePointsSubColour(QMSprite* sprite, Colour col, const Vec2& p0, const Vec2& p1,
                                             const Vec2& p2, const Vec2& p3, const UIrect& s)
{
    if (!sprite)
        return;
    spritePoints(sprite, nullptr, col, p0, p1, p2, p3, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpritePointsSub(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                                       const UIrect& s)
{
    if (!sprite)
        return;
    spritePoints(sprite, nullptr, withAlpha(0xFFFFFFu, globalAlpha), p0, p1, p2, p3, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpritePointsColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                           const Vec2& p2, const Vec2& p3)
{
    if (!sprite)
        return;
    drawSpritePointsSubColours(sprite, colours, p0, p1, p2, p3,
                               UIrect{0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

void QMGraphicsGL::drawSpritePointsColour(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                          const Vec2& p3)
{
    if (!sprite)
        return;
    drawSpritePointsSubColour(sprite, c, p0, p1, p2, p3,
                              UIrect{0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

void QMGraphicsGL::drawSpritePoints(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3)
{
    if (!sprite)
        return;
    drawSpritePointsSub(sprite, p0, p1, p2, p3,
                        UIrect{0, 0, static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

// ------------------------------------------------------ untextured 2D

void QMGraphicsGL::untextured(Colour first, bool line)
{
    // Read before textureOff, which clears boundSprite.
    const bool afterSprite = boundSprite != nullptr;
    textureOff();
    // After a sprite, a line always leaves its blending and a fill leaves it
    // only when opaque itself: a translucent fill after an additive sprite
    // adds. Then anything below full alpha blends, unless a blending is on.
    if (afterSprite && (line || alphaOf(first) == 255))
        blendTo(BlendOpaque);
    if (blendMode == BlendOpaque && alphaOf(first) < 255)
        blendTo(BlendAlpha);
}

void QMGraphicsGL::fill(const Colour* colours, Colour one, float x, float y, float w, float h)
{
    // The first corner's colour settles the blending for the whole rectangle, as a quad is drawn
    // under one blend mode.
    untextured(colours ? colours[0] : one, false);
    // Position and size are scaled together: x 10 and width 5 at a scale of 2 reach from 20 to 30.
    float x0 = scaleX * x, y0 = scaleY * y;
    float x1 = scaleX * (x + w), y1 = scaleY * (y + h);
    Corner c[4] = {
        {x0, y0, 0, 0, colours ? colours[0] : one},
        {x1, y0, 0, 0, colours ? colours[1] : one},
        {x0, y1, 0, 0, colours ? colours[2] : one},
        {x1, y1, 0, 0, colours ? colours[3] : one},
    };
    emitQuad(c, colours != nullptr);
}

void QMGraphicsGL::fillRectColours(const Colour colours[4], float x, float y, float w, float h)
{
    fill(colours, 0, x, y, w, h);
}

void QMGraphicsGL::fillRectColour(Colour c, float x, float y, float w, float h) { fill(nullptr, c, x, y, w, h); }

// Uses the current colour as it stands; the global alpha is not applied here.
void QMGraphicsGL::fillRect(float x, float y, float w, float h) { fill(nullptr, colour, x, y, w, h); }

// Lines are drawn one by one, outside the batch. A wide line's width grows with the mean of the
// two scales: width 3 at scales 2 and 4 becomes 9. Otherwise the width stays 1 whatever the scale.
void QMGraphicsGL::line(Colour c0, Colour c1, float x0, float y0, float x1, float y1, float width, bool wide)
{
    untextured(c0, true);
    // untextured flushes only when some state changes, so fills may still be waiting; they have to
    // be drawn before the line to stay beneath it.
    flushBatch();
    float w = wide ? (scaleX + scaleY) * 0.5f * width : 1.0f;
    bool smooth = wide && w != 1.0f;
    if (smooth) {
        gl_.enable(GL_LINE_SMOOTH);
        gl_.lineWidth(w);
    }
    float z = -1.0f - depth;
    gl_.begin(GL_LINES);
    giveColour(c0);
    gl_.vertex(scaleX * x0, scaleY * y0, z);
    giveColour(c1);
    gl_.vertex(scaleX * x1, scaleY * y1, z);
    gl_.end();
    // Width and smoothing are put back because a line of width 1 sets neither and counts on
    // finding them so.
    if (smooth) {
        gl_.lineWidth(1.0f);
        gl_.disable(GL_LINE_SMOOTH);
    }
}

void QMGraphicsGL::drawLineGradientWidth(Colour c0, Colour c1, float x0, float y0, float x1, float y1, float w)
{
    line(c0, c1, x0, y0, x1, y1, w, true);
}

// The forms without a width are not the same as a width of 1: at a scale of 2, that width gives a
// line of 2, while this one stays at 1.
void QMGraphicsGL::drawLineGradient(Colour c0, Colour c1, float x0, float y0, float x1, float y1)
{
    line(c0, c1, x0, y0, x1, y1, 1.0f, false);
}

void QMGraphicsGL::drawLineColourWidth(Colour c, float x0, float y0, float x1, float y1, float w)
{
    line(c, c, x0, y0, x1, y1, w, true);
}

void QMGraphicsGL::drawLineColour(Colour c, float x0, float y0, float x1, float y1)
{
    line(c, c, x0, y0, x1, y1, 1.0f, false);
}

void QMGraphicsGL::drawLineWidth(float x0, float y0, float x1, float y1, float w)
{
    line(colour, colour, x0, y0, x1, y1, w, true);
}

void QMGraphicsGL::drawLine(float x0, float y0, float x1, float y1)
{
    line(colour, colour, x0, y0, x1, y1, 1.0f, false);
}

// ---------------------------------------------------------- batches

void QMGraphicsGL::beginTriangles(int, QMSprite* sprite)
{
    // GL does not allow one glBegin inside another, so a batch left open is closed first.
    if (batchOpen_)
        endTriangles();
    flushBatch();
    batchSprite = sprite;
    if (sprite) {
        if (!prepareSprite(sprite))
            batchSprite = nullptr;
    } else {
        textureOff();
    }
    // Between glBegin and glEnd GL takes little more than vertices and their attributes, so the
    // flush and the texture and blend changes are done by now. Sprites, fills and lines must wait
    // for endTriangles.
    gl_.begin(GL_TRIANGLES);
    batchOpen_ = true;
}

// Colour and texture coordinates go before the position, because glVertex takes the values current
// at that moment.
void QMGraphicsGL::batchVertex(float x, float y, float u, float v, Colour c, bool textured)
{
    giveColour(c);
    if (textured)
        gl_.texCoord(u, v);
    gl_.vertex(scaleX * x, scaleY * y, -1.0f - depth);
}

void QMGraphicsGL::triangle(float x0, float y0, float x1, float y1, float x2, float y2)
{
    // Triangles given outside beginTriangles and endTriangles are dropped.
    if (!batchOpen_)
        return;
    // In the colour last given to GL, by setColour or by the drawing since.
    bool t = batchSprite != nullptr;
    // After glDrawArrays with a colour array GL's current colour is undefined, so the remembered
    // one is given again. After fillRectColours, for instance, it is the bottom-right corner's
    // colour.
    const Colour c = lastColour_;
    batchVertex(x0, y0, 0, 0, c, t);
    batchVertex(x1, y1, 0, 0, c, t);
    batchVertex(x2, y2, 0, 0, c, t);
}

void QMGraphicsGL::triangleColours(float x0, float y0, float x1, float y1, float x2, float y2, Colour c0, Colour c1,
                                   Colour c2)
{
    if (!batchOpen_)
        return;
    if (batchSprite) {
        // In a textured batch it is a plain triangle on texel (0, 0).
        triangle(x0, y0, x1, y1, x2, y2);
        return;
    }
    batchVertex(x0, y0, 0, 0, c0, false);
    batchVertex(x1, y1, 0, 0, c1, false);
    batchVertex(x2, y2, 0, 0, c2, false);
}

void QMGraphicsGL::triangleUV(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                              float v1, float u2, float v2)
{
    // In the colour last given to GL, as a plain triangle.
    const Colour c = lastColour_;
    triangleUVColours(x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, c, c, c);
}

void QMGraphicsGL::triangleUVColour(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                    float u1, float v1, float u2, float v2, Colour c)
{
    triangleUVColours(x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, c, c, c);
}

// Here u and v reach GL as they come, unlike the source rectangles of the sprite forms, which are
// in texels and multiplied by uScale and vScale.
void QMGraphicsGL::triangleUVColours(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                     float u1, float v1, float u2, float v2, Colour c0, Colour c1, Colour c2)
{
    if (!batchOpen_)
        return;
    batchVertex(x0, y0, u0, v0, c0, true);
    batchVertex(x1, y1, u1, v1, c1, true);
    batchVertex(x2, y2, u2, v2, c2, true);
}

// Does nothing without an open batch. The texture stays bound and boundSprite is kept, so drawing
// the same sprite next needs no new binding.
void QMGraphicsGL::endTriangles()
{
    if (!batchOpen_)
        return;
    gl_.end();
    batchOpen_ = false;
    batchSprite = nullptr;
}

// ------------------------------------------------------------- world

void QMGraphicsGL::line3D(Colour c0, Colour c1, const Vec3& q0, const Vec3& q1, float width)
{
    // World points go to GL without the 2D scale or depth, and the width is not scaled either. The
    // blending is left as it was, since this does not go through untextured.
    textureOff();
    // textureOff sends the batch only if texturing was on or a sprite was held, so plain fills may
    // still be waiting.
    flushBatch();
    bool smooth = width != 1.0f;
    if (smooth) {
        gl_.enable(GL_LINE_SMOOTH);
        gl_.lineWidth(width);
    }
    gl_.begin(GL_LINES);
    giveColour(c0);
    gl_.vertex(q0.x, q0.y, q0.z);
    giveColour(c1);
    gl_.vertex(q1.x, q1.y, q1.z);
    gl_.end();
    if (smooth) {
        gl_.lineWidth(1.0f);
        gl_.disable(GL_LINE_SMOOTH);
    }
}

void QMGraphicsGL::drawLine3DGradientWidth(Colour c0, Colour c1, const Vec3& q0, const Vec3& q1, float w)
{
    line3D(c0, c1, q0, q1, w);
}

void QMGraphicsGL::drawLine3DWidth(Colour c, const Vec3& q0, const Vec3& q1, float w) { line3D(c, c, q0, q1, w); }

void QMGraphicsGL::drawLine3DGradient(Colour c0, Colour c1, const Vec3& q0, const Vec3& q1)
{
    line3D(c0, c1, q0, q1, 1.0f);
}

void QMGraphicsGL::drawLine3D(Colour c, const Vec3& q0, const Vec3& q1) { line3D(c, c, q0, q1, 1.0f); }

void QMGraphicsGL::drawTriangle3D(Colour c, const Vec3& q0, const Vec3& q1, const Vec3& q2)
{
    textureOff();
    flushBatch();
    gl_.begin(GL_TRIANGLES);
    giveColour(c);
    gl_.vertex(q0.x, q0.y, q0.z);
    gl_.vertex(q1.x, q1.y, q1.z);
    gl_.vertex(q2.x, q2.y, q2.z);
    gl_.end();
}

// The points go row by row, as in a strip: q0, q1, q2 form one triangle and q1, q2, q3 the other.
// Given in order round the outline, the two triangles would overlap and leave part of the quad
// empty.
void QMGraphicsGL::drawQuad3DColours(const Colour colours[4], const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                     const Vec3& q3)
{
    textureOff();
    flushBatch();
    const Vec3* q[4] = {&q0, &q1, &q2, &q3};
    gl_.begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
        giveColour(colours[i]);
        gl_.vertex(q[i]->x, q[i]->y, q[i]->z);
    }
    gl_.end();
}

void QMGraphicsGL::drawQuad3D(Colour c, const Vec3& q0, const Vec3& q1, const Vec3& q2, const Vec3& q3)
{
    const Colour colours[4] = {c, c, c, c};
    drawQuad3DColours(colours, q0, q1, q2, q3);
}

void QMGraphicsGL::drawTexQuad3DColours(const Colour colours[4], QMSprite* sprite, const Vec3& q0, const Vec3& q1,
                                        const Vec3& q2, const Vec3& q3, const float uv[4])
{
    if (!sprite)
        return;
    flushBatch();
    auto* gs = dynamic_cast<QMSpriteGL*>(sprite);
    // A sprite whose texture is up to date is bound through the stream. One that still needs
    // uploading, or of another kind, binds itself, after the kept calls have been sent so that the
    // order holds.
    if (gs && !gs->dirty && gs->textureName >= 0) {
        gl_.bindTexture(static_cast<unsigned>(gs->textureName), !sprite->bilinear || sprite->oneColour);
        setBlendMode(sprite->blendMode);
    } else {
        sendKeptCalls();
        sprite->bind(0);
    }
    gl_.enable(GL_TEXTURE_2D);
    const Vec3* q[4] = {&q0, &q1, &q2, &q3};
    // uv holds two opposite corners in texture coordinates: {0, 0, 0.5, 1} gives the points (0,
    // 0), (0.5, 0), (0, 1) and (0.5, 1).
    const float u[4] = {uv[0], uv[2], uv[0], uv[2]};
    const float v[4] = {uv[1], uv[1], uv[3], uv[3]};
    gl_.begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
        giveColour(colours[i]);
        gl_.texCoord(u[i], v[i]);
        gl_.vertex(q[i]->x, q[i]->y, q[i]->z);
    }
    gl_.end();
    // This quad bound its texture without going through prepareSprite, so the record of the bound
    // sprite no longer holds. Forgetting it makes the next sprite bind afresh.
    gl_.disable(GL_TEXTURE_2D);
    textureOn_ = false;
    boundSprite = nullptr;
}

void QMGraphicsGL::drawTexQuad3D(Colour c, QMSprite* sprite, const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                 const Vec3& q3, const float uv[4])
{
    const Colour colours[4] = {c, c, c, c};
    drawTexQuad3DColours(colours, sprite, q0, q1, q2, q3, uv);
}
