#pragma once
// A renderer for headless tests: it draws nothing and keeps the shared state
// (colour, translation, clip, the remembered states) the way a back end
// would. It records two things:
// - `calls`: every drawing call (and the colour, translation, clip and
//   depth-write calls) with its arguments;
// - `log`: one short line per operation a back end would send to a device
//   ("depth 0", "blend 1", "deviceClear 1 0", "fill 80000000 0 0 800 600", ...),
//   state changes only when the remembered state changes, as a back end
//   skips the others.
// The quads the depth queue flushes are kept in `queuedDraws`. It reports the
// renderer type it is given (the software type by default, whose sprites are
// texture-less).
#include <string>
#include <vector>

#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/UIrect.h"

struct RecordedCall {
    std::string op; // the operation's name, e.g. "fillRectColour"
    QMSprite* sprite = nullptr;
    Colour colour = 0;       // the call's colour, or the current one for plain forms
    std::vector<float> args; // the numeric arguments in declaration order
};

class RecordingRenderer : public QMGraphics {
public:
    // One quad drawn by the depth queue's flush.
    struct QueuedDraw {
        QMSprite* sprite;
        Colour colour;
        Vec2 p[4];
        UIrect src;
        float depth;
    };

    // Becomes the current renderer; the previous one is current again afterwards.
    explicit RecordingRenderer(int width = 800, int height = 600, int rendererType = RendererSoftware);
    ~RecordingRenderer() override;

    std::vector<RecordedCall> calls;
    std::vector<std::string> log;
    std::vector<QueuedDraw> queuedDraws;
    // The corners of the last drawSpritePointsSubColour (the rotated-rectangle form).
    std::vector<Vec2> rotatedCorners;

    // Empties every record (calls, log, queued draws, rotated corners), so a
    // run that clears once a frame holds one frame's records at most.
    void clearCalls()
    {
        calls.clear();
        log.clear();
        queuedDraws.clear();
        rotatedCorners.clear();
    }
    // The calls whose op is `op`, in order.
    std::vector<RecordedCall> callsOf(const std::string& op) const;
    int count(const std::string& op) const;

    // What setClipRect answers; with refuseEmptyClips it also refuses (and
    // keeps the old clip for) a rectangle without area, as the Direct3D back
    // end does.
    bool clipResult = true;
    bool refuseEmptyClips = false;

    void setDepth(float z) override;
    void drawQueuedQuad(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                        const UIrect& src) override;
    void setDepthWrite(bool on) override;
    int getRendererType() override { return type_; }
    bool initApi() override { return true; }
    void setColour(Colour c) override;
    void translate(float dx, float dy) override;
    bool setClipRect(int x, int y, int w, int h) override;
    bool captureScreen(CaptureBitmap& bitmap) override;

    void drawTexQuad3DColours(const Colour colours[4], QMSprite* sprite, const Vec3& q0, const Vec3& q1, const Vec3& q2,
                              const Vec3& q3, const float uv[4]) override;
    void drawTexQuad3D(Colour colour, QMSprite* sprite, const Vec3& q0, const Vec3& q1, const Vec3& q2, const Vec3& q3,
                       const float uv[4]) override;
    void drawSpritePointsSubColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                    const Vec2& p2, const Vec2& p3, const UIrect& src) override;
    void drawSpritePointsSubColour(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                   const Vec2& p3, const UIrect& src) override;
    void drawSpritePointsSub(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                             const UIrect& src) override;
    void drawSpritePointsColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                 const Vec2& p2, const Vec2& p3) override;
    void drawSpritePointsColour(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                const Vec2& p3) override;
    void drawSpritePoints(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) override;
    void drawSpriteRectSubColours(QMSprite* sprite, const Colour colours[4], const UIrect& dest,
                                  const UIrect& src) override;
    void drawSpriteRectSubColour(QMSprite* sprite, Colour colour, const UIrect& dest, const UIrect& src) override;
    void drawSpriteRectSub(QMSprite* sprite, const UIrect& dest, const UIrect& src) override;
    void drawSpriteRectColours(QMSprite* sprite, const Colour colours[4], const UIrect& dest) override;
    void drawSpriteRectColour(QMSprite* sprite, Colour colour, const UIrect& dest) override;
    void drawSpriteRect(QMSprite* sprite, const UIrect& dest) override;
    void drawSpriteCoordsColours(QMSprite* sprite, const Colour colours[4], float x0, float y0, float x1, float y1,
                                 float u0, float v0, float u1, float v1) override;
    void drawSpriteCoordsColour(QMSprite* sprite, Colour colour, float x0, float y0, float x1, float y1, float u0,
                                float v0, float u1, float v1) override;
    void drawSpriteCoords(QMSprite* sprite, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                          float v1) override;
    void fillRectColours(const Colour colours[4], float x, float y, float w, float h) override;
    void fillRectColour(Colour colour, float x, float y, float w, float h) override;
    void fillRect(float x, float y, float w, float h) override;
    void drawLine3DGradientWidth(Colour colour0, Colour colour1, const Vec3& q0, const Vec3& q1, float width) override;
    void drawLine3DWidth(Colour colour, const Vec3& q0, const Vec3& q1, float width) override;
    void drawLine3DGradient(Colour colour0, Colour colour1, const Vec3& q0, const Vec3& q1) override;
    void drawLine3D(Colour colour, const Vec3& q0, const Vec3& q1) override;
    void drawLineGradientWidth(Colour colour0, Colour colour1, float x0, float y0, float x1, float y1,
                               float width) override;
    void drawLineGradient(Colour colour0, Colour colour1, float x0, float y0, float x1, float y1) override;
    void drawLineColourWidth(Colour colour, float x0, float y0, float x1, float y1, float width) override;
    void drawLineColour(Colour colour, float x0, float y0, float x1, float y1) override;
    void drawLineWidth(float x0, float y0, float x1, float y1, float width) override;
    void drawLine(float x0, float y0, float x1, float y1) override;
    void drawTriangle3D(Colour colour, const Vec3& q0, const Vec3& q1, const Vec3& q2) override;
    void drawQuad3DColours(const Colour colours[4], const Vec3& q0, const Vec3& q1, const Vec3& q2,
                           const Vec3& q3) override;
    void drawQuad3D(Colour colour, const Vec3& q0, const Vec3& q1, const Vec3& q2, const Vec3& q3) override;
    void setCullMode(int mode) override;
    void setDepthMode(int mode) override;
    void setBlendMode(int mode) override;
    void setAlphaTest(int function, int reference) override;
    bool createDevice() override { return true; }
    bool releaseDevice() override { return true; }
    bool beginFrame(Window*, Colour, int) override { return true; }
    // Both clear, as a back end does.
    bool clearFrame(Window*, Colour colour, int flags) override;
    bool resetView() override { return true; }
    bool endFrame() override { return true; }
    bool resetState(Colour colour, int flags) override;
    bool endPass() override { return true; }
    void beginTriangles(int count, QMSprite* sprite) override;
    void triangleUV(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1, float v1,
                    float u2, float v2) override;
    void triangle(float x0, float y0, float x1, float y1, float x2, float y2) override;
    void endTriangles() override;
    void clear(Colour colour, int flags) override;
    void enableLighting() override;
    void disableLighting() override;
    void setLight(int index, const DeviceLight& light) override;
    void disableLight(int index) override;
    void setAmbient(Colour colour) override;

private:
    void record(const char* op, QMSprite* sprite, Colour colour, std::initializer_list<float> args);
    template <class... A>
    void note(const char* format, A... args);
    QMGraphics* previous_;
    int type_;
};
