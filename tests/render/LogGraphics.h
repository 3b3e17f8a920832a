/*
 * Lets a test read renderer calls back as data, without a device. State setters and colour fills
 * go through note into log, while queued quads and rotated sprite corners are kept as values in
 * their own vectors. Cull mode, alpha test and lighting are compared with the inherited state
 * first, so repeating a setting adds no line; blend mode leaves that decision to takeBlendMode.
 * Clears are split up by planClear and may end in a logged fill. Many other draw calls have empty
 * bodies and leave no trace, so a missing line does not prove that nothing was drawn.
 */
#pragma once
// Test double of the renderer interface: the base-class behaviour runs for
// real, and every operation a back end would send to a device is written to
// a log as one short line. Reports the renderer type it is given (4 makes
// texture-less sprites).
#include <cstdio>
#include <string>
#include <vector>

#include "render/DeviceLight.h"
#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/UIrect.h"

// Nothing here empties log or queuedDraws, so entries pile up over the object's life. A test
// interested in one step has to clear them before it.
class LogGraphics : public QMGraphics {
public:
    // One quad as it was handed over. The sprite pointer is not owned and must still be valid if a
    // test follows it. The depth is the renderer's current one at the time of the call, as it is
    // not an argument of drawQueuedQuad.
    struct QueuedDraw {
        QMSprite* sprite;
        Colour colour;
        Vec2 p[4];
        UIrect src;
        float depth;
    };

    std::vector<std::string> log;
    std::vector<QueuedDraw> queuedDraws;
    // Corners from the latest drawSpritePointsSubColour call, in argument order; each call
    // replaces the previous four.
    std::vector<Vec2> rotatedCorners;
    int type;

    // Makes itself the current renderer on construction, so code that looks the renderer up finds
    // this one without being passed it.
    LogGraphics(int w, int h, int rendererType = RendererSoftware) : QMGraphics(w, h), type(rendererType)
    {
        setCurrent();
    }

    // The arguments go through C varargs, so fmt must match them exactly; floats arrive as
    // doubles, which suits %g. A line longer than 159 characters is cut off.
    template <class... A>
    void note(const char* fmt, A... args)
    {
        char buf[160];
        std::snprintf(buf, sizeof buf, fmt, args...);
        log.emplace_back(buf);
    }

    void drawQueuedQuad(QMSprite* s, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                        const UIrect& src) override
    {
        queuedDraws.push_back({s, c, {p0, p1, p2, p3}, src, depth});
    }
    void setDepth(float z) override
    {
        // The base runs before the line is written. Setting the same depth twice gives two lines,
        // since nothing is compared here.
        QMGraphics::setDepth(z);
        note("depth %g", z);
    }
    void setDepthWrite(bool on) override { note("depthWrite %d", on ? 1 : 0); }
    int getRendererType() override { return type; }
    bool initApi() override { return true; }
    void setColour(Colour c) override
    {
        colour = c;
        // Eight hex digits with leading zeros, so 0x00FF0000 reads "colour 00ff0000". Repeated
        // colours are logged again.
        note("colour %08x", c);
    }
    void translate(float dx, float dy) override
    {
        // Offsets add up, but the log shows each step: translating by 10 and then by 5 moves
        // translateX by 15 and logs "translate 10 0" and "translate 5 0".
        translateX += dx;
        translateY += dy;
        note("translate %g %g", dx, dy);
    }
    bool setClipRect(int x, int y, int w, int h) override
    {
        // Logged before the size check, so a refused rectangle also leaves a line. For a width or
        // height below 1 the result is false and the previous clipRect stays in force.
        note("clip %d %d %d %d", x, y, w, h);
        if (w < 1 || h < 1)
            return false;
        clipRect = {x, y, w, h};
        return true;
    }
    bool captureScreen(CaptureBitmap&) override { return false; }
    void drawTexQuad3DColours(const Colour*, QMSprite*, const Vec3&, const Vec3&, const Vec3&, const Vec3&,
                              const float*) override
    {
    }
    void drawTexQuad3D(Colour, QMSprite*, const Vec3&, const Vec3&, const Vec3&, const Vec3&, const float*) override {}
    void drawSpritePointsSubColours(QMSprite*, const Colour*, const Vec2&, const Vec2&, const Vec2&, const Vec2&,
                                    const UIrect&) override
    {
    }
    void drawSpritePointsSubColour(QMSprite*, Colour, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                                   const UIrect&) override
    {
        rotatedCorners = {p0, p1, p2, p3};
    }
    void drawSpritePointsSub(QMSprite*, const Vec2&, const Vec2&, const Vec2&, const Vec2&, const UIrect&) override {}
    void drawSpritePointsColours(QMSprite*, const Colour*, const Vec2&, const Vec2&, const Vec2&, const Vec2&) override
    {
    }
    void drawSpritePointsColour(QMSprite*, Colour, const Vec2&, const Vec2&, const Vec2&, const Vec2&) override {}
    void drawSpritePoints(QMSprite*, const Vec2&, const Vec2&, const Vec2&, const Vec2&) override {}
    void drawSpriteRectSubColours(QMSprite*, const Colour*, const UIrect&, const UIrect&) override {}
    void drawSpriteRectSubColour(QMSprite*, Colour, const UIrect&, const UIrect&) override {}
    void drawSpriteRectSub(QMSprite*, const UIrect&, const UIrect&) override {}
    void drawSpriteRectColours(QMSprite*, const Colour*, const UIrect&) override {}
    void drawSpriteRectColour(QMSprite*, Colour, const UIrect&) override {}
    void drawSpriteRect(QMSprite*, const UIrect&) override {}
    void drawSpriteCoordsColours(QMSprite*, const Colour*, float, float, float, float, float, float, float,
                                 float) override
    {
    }
    void drawSpriteCoordsColour(QMSprite*, Colour, float, float, float, float, float, float, float, float) override {}
    void drawSpriteCoords(QMSprite*, float, float, float, float, float, float, float, float) override {}
    void fillRectColours(const Colour*, float, float, float, float) override {}
    // The one fill variant that is logged; clear uses it too, so such a line may come from either
    // a direct fill or a clear.
    void fillRectColour(Colour c, float x, float y, float w, float h) override
    {
        note("fill %08x %g %g %g %g", c, x, y, w, h);
    }
    void fillRect(float, float, float, float) override {}
    void drawLine3DGradientWidth(Colour, Colour, const Vec3&, const Vec3&, float) override {}
    void drawLine3DWidth(Colour, const Vec3&, const Vec3&, float) override {}
    void drawLine3DGradient(Colour, Colour, const Vec3&, const Vec3&) override {}
    void drawLine3D(Colour, const Vec3&, const Vec3&) override {}
    void drawLineGradientWidth(Colour, Colour, float, float, float, float, float) override {}
    void drawLineGradient(Colour, Colour, float, float, float, float) override {}
    void drawLineColourWidth(Colour, float, float, float, float, float) override {}
    void drawLineColour(Colour, float, float, float, float) override {}
    void drawLineWidth(float, float, float, float, float) override {}
    void drawLine(float, float, float, float) override {}
    void drawTriangle3D(Colour, const Vec3&, const Vec3&, const Vec3&) override {}
    void drawQuad3DColours(const Colour*, const Vec3&, const Vec3&, const Vec3&, const Vec3&) override {}
    void drawQuad3D(Colour, const Vec3&, const Vec3&, const Vec3&, const Vec3&) override {}
    void setCullMode(int mode) override
    {
        if (mode == cullMode)
            return;
        cullMode = mode;
        note("cull %d", mode);
    }
    void setDepthMode(int mode) override { note("depthMode %d", mode); }
    void setBlendMode(int mode) override
    {
        // takeBlendMode in the base decides whether the mode is to be sent on, and a line appears
        // just when it says yes.
        if (takeBlendMode(mode))
            note("blend %d", mode);
    }
    void setAlphaTest(int function, int reference) override
    {
        // Function and reference are compared as one packed value, so a change in either one is
        // enough for a new line.
        const int packed = packAlphaTest(function, reference);
        if (packed == alphaTestState)
            return;
        alphaTestState = packed;
        note("alphaTest %d %d", function, reference);
    }
    bool createDevice() override { return true; }
    bool releaseDevice() override { return false; }
    bool beginFrame(Window*, Colour, int) override { return true; }
    bool clearFrame(Window*, Colour c, int flags) override
    {
        clear(c, flags);
        return true;
    }
    bool resetView() override { return true; }
    bool endFrame() override { return true; }
    bool resetState(Colour c, int flags) override
    {
        clear(c, flags);
        return true;
    }
    bool endPass() override { return true; }
    void beginTriangles(int, QMSprite*) override {}
    void triangleUV(float, float, float, float, float, float, float, float, float, float, float, float) override {}
    void triangle(float, float, float, float, float, float) override {}
    void endTriangles() override {}
    void clear(Colour c, int flags) override
    {
        // The base decides which parts are device clears and whether a filled rectangle is needed.
        // Both can happen in one call, with the device clear logged first. On a 640 x 480 renderer
        // the fill is logged as the colour followed by "0 0 640 480".
        const ClearPlan plan = planClear(c, flags);
        if (plan.deviceColour || plan.deviceDepth)
            note("deviceClear %d %d", plan.deviceColour ? 1 : 0, plan.deviceDepth ? 1 : 0);
        if (plan.fill)
            fillRectColour(c, 0, 0, static_cast<float>(width), static_cast<float>(height));
    }
    void enableLighting() override
    {
        // Bit 0 of lightingFlags is the on state. The other bits are left alone by both methods,
        // so they survive switching lighting on and off.
        if (lightingFlags & 1)
            return;
        lightingFlags |= 1;
        note("lighting 1");
    }
    void disableLighting() override
    {
        if (!(lightingFlags & 1))
            return;
        lightingFlags &= ~1;
        note("lighting 0");
    }
    // The index alone is logged; a test of the light's colours or direction has to look elsewhere.
    void setLight(int index, const DeviceLight&) override { note("light %d", index); }
    void disableLight(int index) override { note("lightOff %d", index); }
    void setAmbient(Colour c) override { note("ambient %08x", c); }
};
