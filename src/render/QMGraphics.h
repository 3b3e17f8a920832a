#pragma once
// The one drawing interface of the program: an abstract immediate-mode
// renderer. UI, fonts, board, effects and the 3D layer all draw through the
// current renderer; the back ends (Direct3D-like and OpenGL) implement it.
//
// Conventions shared by every operation:
// - 2D positions are logical units of the 800 x 600 game space; a renderer maps
//   them to surface pixels as scale * position + translation (the translation
//   is in surface pixels).
// - Colours are ARGB words 0xAARRGGBB. Four-colour arguments are the corners
//   top-left, top-right, bottom-left, bottom-right.
// - Destination rectangles are {x, y, w, h} logical; source rectangles are
//   {x, y, w, h} in sprite texels. Point quads are in strip order p0 top-left,
//   p1 top-right, p2 bottom-left, p3 bottom-right.
// - A 3D texture rectangle uv is {u0, v0, u1, v1} in texture coordinates.
// - The depth set by setDepth applies to the following 2D primitives; 0 is
//   nearest.
#include <cstddef>
#include <cstdint>
#include <vector>

class QMSprite;
class Window;
struct Vec2;
struct Vec3;
struct UIrect;
struct DeviceLight;

using Colour = uint32_t;

// Argument of setBlendMode and each sprite's blendMode. Bit 0: alpha blending;
// bit 1 (without bit 0): additive; 0x10 locks the remembered mode so that
// calls without 0x10 are refused; the value 8 only clears the lock.
enum BlendMode : int {
    BlendOpaque = 0,
    BlendAlpha = 1,
    BlendAdditive = 2,
    BlendUnlock = 8,
    BlendLocked = 0x10,
};

// Argument of setDepthMode. Bit 0 turns the test off; (mode & 6) selects the
// comparison (2 less, 4 less-or-equal, anything else keeps it); bit 3 turns
// writing off.
enum DepthMode : int {
    DepthTestOff = 1,
    DepthLess = 2,
    DepthLessEqual = 4,
    DepthWriteOff = 8,
};

// Argument of setCullMode: 1 culls what Direct3D calls clockwise, 2 the other.
enum CullMode : int {
    CullNone = 0,
    CullClockwise = 1,
    CullCounterClockwise = 2,
};

// Result of getRendererType; 4 exists only for the sprite factory.
enum RendererType : int {
    RendererNone = 0,
    RendererOpenGL = 1,
    RendererDirect3D = 2,
    RendererSoftware = 4,
};

// Alpha-test functions of setAlphaTest; any other value passes every pixel.
enum AlphaTestFunction : int {
    AlphaTestGreater = 2,
    AlphaTestLess = 3,
};

// Flags of clear, clearFrame, beginFrame and resetState.
enum ClearFlags : int {
    ClearColour = 1,
    ClearDepth = 2,
};

// A copy of the visible picture: ARGB words, row after row, top row first.
struct CaptureBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class QMGraphics {
public:
    // One queued sprite quad of the deferred depth queue.
    struct QueueNode {
        QMSprite* sprite = nullptr;
        Colour colour = 0;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0; // p0..p3, surface pixels
        float srcX = 0, srcY = 0, srcW = 0, srcH = 0;
        float depth = 0;
        QueueNode* next = nullptr;
    };

    QMGraphics(int width, int height);
    QMGraphics(const QMGraphics&) = delete;
    QMGraphics& operator=(const QMGraphics&) = delete;

    // ---- The virtual operations, in table order. ----

    // Draws one queued quad exactly at the given surface points; only the
    // depth queue's flush calls it.
    virtual void drawQueuedQuad(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                const Vec2& p3, const UIrect& src) = 0;
    virtual ~QMGraphics();
    virtual void reset(int width, int height);
    virtual void setDepth(float z);
    virtual void setDepthWrite(bool on) = 0;
    // Reports the clip in logical units.
    virtual void getClipRect(int& x, int& y, int& w, int& h);
    virtual int getRendererType() = 0;
    virtual bool initApi() = 0;
    virtual void setColour(Colour colour) = 0;
    virtual void translate(float dx, float dy) = 0;
    virtual bool setClipRect(int x, int y, int w, int h) = 0;
    virtual bool captureScreen(CaptureBitmap& bitmap) = 0;

    virtual void drawTexQuad3DColours(const Colour colours[4], QMSprite* sprite, const Vec3& q0, const Vec3& q1,
                                      const Vec3& q2, const Vec3& q3, const float uv[4]) = 0;
    virtual void drawTexQuad3D(Colour colour, QMSprite* sprite, const Vec3& q0, const Vec3& q1, const Vec3& q2,
                               const Vec3& q3, const float uv[4]) = 0;

    virtual void drawSpritePointsSubColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                            const Vec2& p2, const Vec2& p3, const UIrect& src) = 0;
    virtual void drawSpritePointsSubColour(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1,
                                           const Vec2& p2, const Vec2& p3, const UIrect& src) = 0;
    virtual void drawSpritePointsSub(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                                     const UIrect& src) = 0;
    virtual void drawSpritePointsColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                         const Vec2& p2, const Vec2& p3) = 0;
    virtual void drawSpritePointsColour(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                        const Vec2& p3) = 0;
    virtual void drawSpritePoints(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) = 0;

    virtual void drawSpriteRectSubColours(QMSprite* sprite, const Colour colours[4], const UIrect& dest,
                                          const UIrect& src) = 0;
    virtual void drawSpriteRectSubColour(QMSprite* sprite, Colour colour, const UIrect& dest, const UIrect& src) = 0;
    virtual void drawSpriteRectSub(QMSprite* sprite, const UIrect& dest, const UIrect& src) = 0;
    virtual void drawSpriteRectColours(QMSprite* sprite, const Colour colours[4], const UIrect& dest) = 0;
    virtual void drawSpriteRectColour(QMSprite* sprite, Colour colour, const UIrect& dest) = 0;
    virtual void drawSpriteRect(QMSprite* sprite, const UIrect& dest) = 0;

    virtual void drawSpriteCoordsColours(QMSprite* sprite, const Colour colours[4], float x0, float y0, float x1,
                                         float y1, float u0, float v0, float u1, float v1) = 0;
    virtual void drawSpriteCoordsColour(QMSprite* sprite, Colour colour, float x0, float y0, float x1, float y1,
                                        float u0, float v0, float u1, float v1) = 0;
    virtual void drawSpriteCoords(QMSprite* sprite, float x0, float y0, float x1, float y1, float u0, float v0,
                                  float u1, float v1) = 0;

    virtual void fillRectColours(const Colour colours[4], float x, float y, float w, float h) = 0;
    virtual void fillRectColour(Colour colour, float x, float y, float w, float h) = 0;
    virtual void fillRect(float x, float y, float w, float h) = 0;

    virtual void drawLine3DGradientWidth(Colour colour0, Colour colour1, const Vec3& q0, const Vec3& q1,
                                         float width) = 0;
    virtual void drawLine3DWidth(Colour colour, const Vec3& q0, const Vec3& q1, float width) = 0;
    virtual void drawLine3DGradient(Colour colour0, Colour colour1, const Vec3& q0, const Vec3& q1) = 0;
    virtual void drawLine3D(Colour colour, const Vec3& q0, const Vec3& q1) = 0;

    virtual void drawLineGradientWidth(Colour colour0, Colour colour1, float x0, float y0, float x1, float y1,
                                       float width) = 0;
    virtual void drawLineGradient(Colour colour0, Colour colour1, float x0, float y0, float x1, float y1) = 0;
    virtual void drawLineColourWidth(Colour colour, float x0, float y0, float x1, float y1, float width) = 0;
    virtual void drawLineColour(Colour colour, float x0, float y0, float x1, float y1) = 0;
    virtual void drawLineWidth(float x0, float y0, float x1, float y1, float width) = 0;
    virtual void drawLine(float x0, float y0, float x1, float y1) = 0;

    virtual void drawTriangle3D(Colour colour, const Vec3& q0, const Vec3& q1, const Vec3& q2) = 0;
    virtual void drawQuad3DColours(const Colour colours[4], const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                   const Vec3& q3) = 0;
    virtual void drawQuad3D(Colour colour, const Vec3& q0, const Vec3& q1, const Vec3& q2, const Vec3& q3) = 0;

    virtual void setCullMode(int mode) = 0;
    virtual void setDepthMode(int mode) = 0;
    virtual void setBlendMode(int mode) = 0;
    virtual void setAlphaTest(int function, int reference) = 0;

    // The window is the platform's main window (WinShell::mainWindow).
    virtual bool createDevice() = 0;
    virtual bool releaseDevice() = 0;
    virtual bool beginFrame(Window* window, Colour colour, int flags) = 0;
    virtual bool clearFrame(Window* window, Colour colour, int flags) = 0;
    virtual bool resetView() = 0;
    virtual bool endFrame() = 0;
    virtual void beginRenderToSprite(QMSprite* sprite);
    virtual void endRenderToSprite();
    virtual bool resetState(Colour colour, int flags) = 0;
    virtual bool endPass() = 0;

    virtual void beginTriangles(int count, QMSprite* sprite) = 0;
    virtual void triangleUVColours(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                   float u1, float v1, float u2, float v2, Colour colour0, Colour colour1,
                                   Colour colour2);
    virtual void triangleUVColour(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                  float u1, float v1, float u2, float v2, Colour colour);
    virtual void triangleUV(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                            float v1, float u2, float v2) = 0;
    virtual void triangleColours(float x0, float y0, float x1, float y1, float x2, float y2, Colour colour0,
                                 Colour colour1, Colour colour2);
    virtual void triangle(float x0, float y0, float x1, float y1, float x2, float y2) = 0;
    virtual void endTriangles() = 0;
    virtual void beginStrip(int count, QMSprite* sprite);
    virtual void stripVertex(float x, float y, float u, float v, Colour colour);
    virtual void endStrip();

    // Flags: bit 0 colour, bit 1 depth (the clear rule).
    virtual void clear(Colour colour, int flags) = 0;
    virtual void enableLighting() = 0;
    virtual void disableLighting() = 0;
    virtual void setLight(int index, const DeviceLight& light) = 0;
    virtual void disableLight(int index) = 0;
    virtual void setAmbient(Colour colour) = 0;

    // ---- Non-virtual operations. ----

    void setCurrent();
    static QMGraphics* current();
    // getRendererType of the current renderer, 0 when none exists.
    static int currentType();

    // The program-wide remembered blend mode, shared by whichever renderer exists.
    static int rememberedBlendMode;
    // Applies the lock rule to a setBlendMode request: true when the
    // remembered mode became `mode` and the device must follow it.
    static bool takeBlendMode(int mode);

    // Each returns true when the quad was queued; otherwise the caller draws it.
    bool enqueueRect(QMSprite* sprite, float x0, float y0, float x1, float y1, const UIrect& src);
    bool enqueueRectColour(QMSprite* sprite, Colour colour, float x0, float y0, float x1, float y1, const UIrect& src);
    bool enqueueQuad(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                     const UIrect& src);
    bool enqueueQuadColour(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                           const Vec2& p3, const UIrect& src);
    // Draws every queued quad, farthest row first, and empties the queue.
    void flushDepthQueue();
    // Visits the queued quads in flush order; the callback may edit the nodes.
    template <class F>
    void forEachQueued(F&& callback)
    {
        for (int b = 0; b < bucketCount; ++b)
            for (QueueNode* n = buckets[b]; n; n = n->next)
                callback(this, n);
    }
    int queuedCount() const;

    void drawRotatedRect(QMSprite* sprite, Colour colour, float cx, float cy, float width, float height, float angle,
                         const UIrect& src);
    bool intersectClip(int x, int y, int w, int h);

    // ---- Shared state. ----
    int width;
    int height;
    float depth = 0.0f;
    uint8_t globalAlpha = 255;
    float translateX = 0.0f;
    float translateY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    struct ClipRect {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const ClipRect&) const = default;
    } clipRect;
    Colour colour = 0xFFFFFFFFu;
    int blendMode = 0;
    QMSprite* boundSprite = nullptr;
    uint8_t depthQueueEnabled = 0;
    int cullMode = -1;
    // Function in the high 16 bits, reference in the low 8; the start value
    // matches no request.
    int alphaTestState = kUnsetState;
    float baseScaleX = 1.0f;
    float baseScaleY = 1.0f;
    float baseOffsetX = 0.0f;
    float baseOffsetY = 0.0f;
    int lightingFlags = 0;
    // The start value matches no colour a caller can give.
    int64_t ambientColour = kUnsetColour;
    QueueNode* freeNodes = nullptr;
    std::vector<QueueNode*> nodeBlocks;
    QueueNode** buckets = nullptr;
    int bucketCount = 0;

    static constexpr int kUnsetState = -1;
    static constexpr int64_t kUnsetColour = -1;
    static constexpr int kNodesPerBlock = 32;

    // What the clear rule asks of a back end for clear (colour, flags): clear
    // the device's colour and/or depth buffer, and/or draw a full-surface
    // fill in the colour over the old picture.
    struct ClearPlan {
        bool deviceColour = false;
        bool deviceDepth = false;
        bool fill = false;
        bool operator==(const ClearPlan&) const = default;
    };
    static ClearPlan planClear(Colour colour, int flags);

    static int packAlphaTest(int function, int reference) { return (function << 16) | (reference & 0xFF); }

protected:
    // A reset makes the clip the whole surface again, as the back end keeps it.
    virtual void resetClip();

private:
    bool enqueue(QMSprite* sprite, Colour colour, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                 float y3, const UIrect& src);
    QueueNode* takeNode();
};
