/*
 * Turns game coordinates into device vertices: positions are scaled, then translated, and 2D
 * vertices get their depth from setDepth. The many public drawing overloads differ in how they
 * give colour, corners and source area, and end in a few private helpers that lock room in one of
 * four vertex buffers, fill it, unlock it and draw. Several state setters compare with a
 * remembered value and skip the device when nothing changes, so those values must stay in step
 * with the device. Triangles and strips are gathered between a begin and an end call instead, with
 * the batch fields carrying the open lock from call to call.
 */
#pragma once
// The Direct3D-style renderer on our software graphics device: device life
// cycle (modes, creation chain, frames presented at the start of the next
// one, lost-device repair, drawing into a sprite) and every drawing and
// state operation as pre-transformed vertices in dynamic vertex buffers.
#include <memory>

#include "platform/d3d/SoftDevice.h"
#include "render/QMGraphics.h"

class DynamicVertexBuffer;

// Drawing calls test for a device before they touch it, so without one they draw nothing. A call
// that cannot lock vertices is dropped in the same quiet way, and no error reaches the caller.
class QMGraphicsDX : public QMGraphics {
public:
    // Vertex formats of the four buffers.
    static constexpr unsigned kFvfPlain = kSoftFvfXyzRhw | kSoftFvfDiffuse;
    // Adds one pair of texture coordinates to the plain format, so a vertex grows from 20 to 28
    // bytes. Format and vertex record have to change together, because the stride of a draw is
    // worked out from the format.
    static constexpr unsigned kFvfTextured = kSoftFvfXyzRhw | kSoftFvfDiffuse | kSoftFvfTex1;
    // The two 3D formats carry no rhw, so the device applies its own transforms to these
    // positions. The two formats above skip that step and are taken as finished screen positions.
    static constexpr unsigned kFvfPlain3D = kSoftFvfXyz | kSoftFvfDiffuse;
    static constexpr unsigned kFvfTextured3D = kSoftFvfXyz | kSoftFvfDiffuse | kSoftFvfTex1;

    // A lost device is reset at most this many times per repair, and waited
    // for at most kLostWaits x kLostWaitMs; then the frame goes on without it
    // and the next frame tries again, so the message loop keeps running.
    static constexpr int kResetAttempts = 10;
    static constexpr int kLostWaits = 10;
    // Ten waits of 50 ms come to at most 500 ms of waiting in one repair.
    static constexpr int kLostWaitMs = 50;
    static constexpr int kDisplayModeTries = 3;
    static constexpr int kDisplayModeWaitMs = 1000;

    // How the renderer waits; tests replace it to run without real delays.
    static void (*sleepFor)(int ms);

    QMGraphicsDX(int width, int height);
    ~QMGraphicsDX() override;

    // The device of the running renderer, or null (the 3D layer sets its
    // viewport and transforms on it directly).
    static SoftDevice* device();
    static int hardwareTier();

    // ---- life cycle ----
    int getRendererType() override { return RendererDirect3D; }
    bool initApi() override;
    bool createDevice() override;
    // Releases nothing and returns false whatever the state; the device is not given up through
    // this call.
    bool releaseDevice() override { return false; }
    bool beginFrame(Window* window, Colour colour, int flags) override;
    bool clearFrame(Window* window, Colour colour, int flags) override;
    bool resetView() override;
    bool endFrame() override;
    void beginRenderToSprite(QMSprite* sprite) override;
    void endRenderToSprite() override;
    bool resetState(Colour colour, int flags) override;
    bool endPass() override;
    bool captureScreen(CaptureBitmap& bitmap) override;

    bool chooseDisplayMode(int width, int height, int bits, int refresh, bool windowed);
    bool createD3DDevice();
    bool presentFrame(Window* window);
    bool restoreLostDevice();
    SoftResult d3dTestCooperativeLevel();
    // The number of display modes of the adapter, 0 without the graphics system.
    unsigned d3dAdapterModeCount(unsigned adapter);

    // ---- state ----
    void reset(int width, int height) override;
    // Affects only 2D vertices written after the call, since each draw copies the resulting z and
    // rhw into its own vertices. The 3D methods take depth from their points.
    void setDepth(float z) override;
    void setDepthWrite(bool on) override;
    void getClipRect(int& x, int& y, int& w, int& h) override;
    void setColour(Colour colour) override;
    void translate(float dx, float dy) override;
    // False means that no pixel of the rectangle lies on the surface or that the device is not
    // usable. A request equal to the current clip returns true without any device call.
    bool setClipRect(int x, int y, int w, int h) override;
    void setCullMode(int mode) override;
    void setDepthMode(int mode) override;
    void setBlendMode(int mode) override;
    void setAlphaTest(int function, int reference) override;
    void clear(Colour colour, int flags) override;
    void enableLighting() override;
    void disableLighting() override;
    void setLight(int index, const DeviceLight& light) override;
    void disableLight(int index) override;
    void setAmbient(Colour colour) override;

    // ---- drawing ----
    void drawQueuedQuad(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                        const UIrect& src) override;
    // The corners run in strip order, so q0 and q1 share the first v and q2 and q3 the second. The
    // array uv holds u0, v0, u1, v1, and colours[i] belongs to corner qi.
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
    // The count is in triangles here but in vertices for beginStrip. Nothing is drawn until the
    // matching end call or until another batch begins, which ends this one first.
    void beginTriangles(int count, QMSprite* sprite) override;
    void triangleUVColours(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                           float v1, float u2, float v2, Colour colour0, Colour colour1, Colour colour2) override;
    void triangleUVColour(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                          float v1, float u2, float v2, Colour colour) override;
    void triangleUV(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1, float v1,
                    float u2, float v2) override;
    void triangleColours(float x0, float y0, float x1, float y1, float x2, float y2, Colour colour0, Colour colour1,
                         Colour colour2) override;
    void triangle(float x0, float y0, float x1, float y1, float x2, float y2) override;
    void endTriangles() override;
    void beginStrip(int count, QMSprite* sprite) override;
    void stripVertex(float x, float y, float u, float v, Colour colour) override;
    void endStrip() override;

    // ---- members ----
    int surfaceWidth;
    // With surfaceWidth, the pixel size that setClipRect clips against: the game size normally,
    // left alone by resetClip while renderSprite is set.
    int surfaceHeight;
    // Always 1 - vertexRhw once setDepth has run. The defaults 0 and 1 are the pair that
    // setDepth(0) gives.
    float vertexZ = 0.0f;
    float vertexRhw = 1.0f;
    int adapterCount = 0;
    SoftDisplayMode desktopMode;
    uint8_t ready = 0;
    // fillRectColour draws only while this is nonzero, and so does the fill that clear may use in
    // place of a device clear.
    uint8_t sceneOpen = 0;
    // Holds fills, 2D lines and untextured batches. A null buffer pointer is allowed in all four:
    // the draws that need it return without drawing.
    DynamicVertexBuffer* plainBuffer = nullptr;
    DynamicVertexBuffer* texturedBuffer = nullptr;
    DynamicVertexBuffer* plain3DBuffer = nullptr;
    DynamicVertexBuffer* textured3DBuffer = nullptr;
    // Start of the locked range while a batch is open. Null means no batch, and then the triangle,
    // vertex and end calls do nothing.
    uint8_t* batchVertices = nullptr;
    // Index of the batch's first vertex within its buffer, as reported by lock; the draw has to
    // start there, not at 0.
    int batchFirst = 0;
    int batchCount = 0; // vertices written
    int batchLimit = 0; // vertices announced
    // The buffer that owns the open lock. The end call unlocks this one and picks the vertex
    // format from it.
    DynamicVertexBuffer* batchBuffer = nullptr;
    // Selects the 28-byte or the 20-byte record for the whole batch, so it must not change while a
    // batch is open.
    bool batchTextured = false;
    // Keeps the two kinds apart: triangle calls ignore an open strip, and stripVertex ignores an
    // open triangle batch.
    bool batchIsStrip = false;
    // Copied from translateX by reset and moved along with it by translate. The 2D vertices are
    // placed with translateX, not with this value.
    float surfaceTranslateX = 0.0f;
    float surfaceTranslateY = 0.0f;
    // Puts the clip rectangle into effect on the device. reset gives it the depth range 0 to 1,
    // and setClipRect changes only its position and size.
    SoftViewport viewport;
    // Set during a pass into a sprite. resetClip then keeps the surface size, and clear asks this
    // sprite whether there is a depth buffer.
    QMSprite* renderSprite = nullptr;
    std::shared_ptr<SoftSurface> savedBackBuffer;
    std::shared_ptr<SoftSurface> savedDepthSurface;
    std::shared_ptr<SoftSurface> targetSurface;
    // The adapter mode a full-screen choice picked (the window shell switches
    // the display to it; the back buffer stays the game size).
    SoftDisplayMode chosenMode;

protected:
    void resetClip() override;

private:
    // The dev() helper dereferences the device without a test, so a method has to ask this or
    // usable() first.
    bool hasDevice() const;
    bool usable() const;
    void setViewportInScene();
    void unbindSprite();
    void drawSpriteQuad(QMSprite* sprite, const float xs[4], const float ys[4], float u0, float v0, float u1, float v1,
                        const Colour colours[4], bool translucent);
    // blendColour only decides between alpha and opaque blending; the four colours are what is
    // written into the vertices.
    void drawPlainStrip(const float xs[4], const float ys[4], const Colour colours[4], Colour blendColour);
    void drawThinLine(Colour colour0, Colour colour1, float x0, float y0, float x1, float y1);
    void drawWideLine(Colour colour0, Colour colour1, float x0, float y0, float x1, float y1, float width);
    // count is the number of entries in q and colours, and primitives has to fit it: 2 for a strip
    // of four vertices, 1 for a line of two.
    void drawPlain3D(SoftPrimitive type, unsigned primitives, const Vec3* q, const Colour* colours, int count,
                     bool setBlend);
    void drawTexQuad3DImpl(const Colour colours[4], QMSprite* sprite, const Vec3* q, const float uv[4]);
    // queueColour matters only when queueWithColour is set and the depth queue takes the sprite.
    // An immediate draw uses the four corner colours.
    void spriteCoords(QMSprite* sprite, const Colour colours[4], Colour queueColour, bool queueWithColour,
                      bool translucent, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    void spriteRect(QMSprite* sprite, const Colour colours[4], bool translucent, const UIrect& dest, float u0, float v0,
                    float u1, float v1);
    void spritePoints(QMSprite* sprite, const Colour colours[4], Colour queueColour, bool queueWithColour,
                      bool translucent, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float u0,
                      float v0, float u1, float v1);
    void batchTriangle(const float* xy, const float* uv, const Colour* colours);
    // Only forgets the batch. Unlocking and drawing are left to endTriangles and endStrip, which
    // copy the fields they need beforehand.
    void closeBatch();
    // Ends an open batch, binds the sprite (none: untextured) and locks room
    // for `vertices` vertices; the batch stays closed when none can be locked.
    void openBatch(QMSprite* sprite, bool strip, unsigned vertices);
};
