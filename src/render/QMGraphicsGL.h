#pragma once
// The renderer over OpenGL 1.1 in immediate mode. 2D drawing uses an
// orthographic projection over the surface with y pointing down and the
// origin at the top-left pixel; vertices are surface pixels before the
// translation (which lives in the model-view matrix), at z = -1 - depth.
// Clipping uses four user clip planes.
//
// Blending is this renderer's own: a sprite blends by its own mode only, so
// an opaque one stays opaque under a translucent colour or the global alpha;
// fills and lines blend below alpha 255, and a translucent fill right after
// an additive sprite keeps adding. The blend mark (`blendMode`) always says
// which blending GL has on, whoever switched it.
//
// While the depth queue is on, only the three coordinate forms queue their
// quads (their source as texel corners {u0, v0, u1, v1}); the rectangle and
// point forms draw at once.
//
// Where the game relies on the Direct3D renderer's rules, this one follows
// them: the clip rectangle stays fixed in surface pixels while the picture
// is translated, queued quads and the coloured triangle forms draw, and
// drawing into a sprite works (into a framebuffer object, or the back
// buffer where the context has none), its picture read back into the
// sprite's pixels so that a later upload keeps it.
//
// The context is current from beginFrame until endFrame; every GL call must
// happen in between (or inside createDevice and releaseDevice).
//
// A frame's GL calls are kept rather than sent (see GLCallStream). At
// endFrame a frame whose calls and vertices are the same as those of the
// frame on screen is neither drawn nor shown again, unless the window was
// exposed meanwhile or a texture changed; any other frame is sent and shown.
// Whatever must reach GL at once (an upload, a read-back, drawing into a
// sprite) sends the kept calls first, and that frame is then drawn as it goes.
//
// Sampling: a sprite drawn 1:1 on whole pixels (upright, as many pixels as
// texels, corners on whole pixels and texels) and a picture whose texture is
// all one colour sample nearest, which gives the texels filtering gives
// there and costs llvmpipe less; every other draw filters as its picture
// asks. The filter goes with each bind.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/QMGraphics.h"
#include "render/QMGraphicsGLStream.h"

struct Matrix4;

namespace glcontext {
class GLContext;
}

class QMGraphicsGL : public QMGraphics {
public:
    QMGraphicsGL(int width, int height);
    ~QMGraphicsGL() override;

    // Set by every reset; the 3D layer reads it to choose how normals are rescaled.
    static bool rescaleNormals;

    // What the context reported when it was made (empty without one).
    int contextDepthBits() const;

    // 3D layer: a viewport and scissor rectangle in GL window coordinates
    // (origin bottom-left), with the scissor test on.
    void setSceneViewport(int x, int y, int w, int h);
    // 3D layer: loads a projection and a model-view (the same sixteen floats
    // as the row-vector matrices).
    void loadCameraMatrices(const Matrix4& projection, const Matrix4& view);

    void drawQueuedQuad(QMSprite* sprite, Colour colour, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                        const UIrect& src) override;
    void reset(int width, int height) override;
    void setDepthWrite(bool on) override;
    int getRendererType() override { return RendererOpenGL; }
    bool initApi() override { return true; }
    void setColour(Colour colour) override;
    void translate(float dx, float dy) override;
    bool setClipRect(int x, int y, int w, int h) override;
    // Reads the picture drawn so far in this frame (ARGB, top row first).
    bool captureScreen(CaptureBitmap& bitmap) override;
    // Draws the quads collected so far. Consecutive quads sharing texture and
    // state are collected and drawn in one call; every change of state,
    // texture, clip or matrix, every read-back and the end of the frame draws
    // them first, so the order of drawing holds.
    void flushBatch();
    int pendingVertices() const { return static_cast<int>(batch_.size()); }
    // Sends the calls this frame kept so far, and every later call of the
    // frame straight to GL. Whatever reads GL, uploads or makes GL objects
    // calls it first, so GL sees the calls in the order they were made.
    void sendKeptCalls();
    // Whether the kept draws are grouped by texture as they go to GL (on by
    // default; the picture is the same either way), and how many textures
    // the last frame sent bound.
    void setTextureGrouping(bool on) { gl_.setGrouping(on); }
    std::size_t texturesBoundLastFrame() const { return gl_.texturesBound(); }
    // Frames shown and frames left out as the same as the one on screen,
    // since the device was made.
    long framesShown() const { return framesShown_; }
    long framesRepeated() const { return framesRepeated_; }
    // Whether sprites drawn 1:1 on whole pixels sample nearest (on by
    // default; the picture is the same either way), and how many quads did.
    void setNearestWhereExact(bool on) { nearestWhereExact_ = on; }
    long nearestQuads() const { return nearestQuads_; }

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

    bool createDevice() override;
    bool releaseDevice() override;
    bool beginFrame(Window* window, Colour colour, int flags) override;
    bool clearFrame(Window* window, Colour colour, int flags) override;
    bool resetView() override;
    bool endFrame() override;
    void beginRenderToSprite(QMSprite* sprite) override;
    void endRenderToSprite() override;
    bool resetState(Colour colour, int flags) override;
    bool endPass() override;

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

    void clear(Colour colour, int flags) override;
    void enableLighting() override;
    void disableLighting() override;
    void setLight(int index, const DeviceLight& light) override;
    void disableLight(int index) override;
    void setAmbient(Colour colour) override;

protected:
    void resetClip() override;

private:
    struct Corner {
        float x, y, u, v;
        Colour colour;
    };
    using BatchVertex = GLCallStream::Vertex;
    // Binds the sprite (uploading when needed) and blends by the sprite's own
    // mode; false when there is nothing to draw with. Where wholePixels, the
    // draw is a 1:1 copy on whole pixels (see wholePixelCopy) and samples
    // nearest.
    bool prepareSprite(QMSprite* sprite, bool wholePixels = false);
    // Whether the quad (corners as emitQuad takes them, texel corners u0 to
    // u1 and v0 to v1) puts each texel on one pixel: upright, 1:1, on whole
    // pixels and texels, in the 2D view. There filtering samples each texel
    // at its centre and gives what nearest sampling gives.
    bool wholePixelCopy(QMSprite* sprite, const Corner c[4], float u0, float v0, float u1, float v1,
                        bool translated) const;
    // Corners in strip order: top-left, top-right, bottom-left, bottom-right.
    void emitQuad(const Corner c[4], bool perCorner);
    void spriteCoords(QMSprite* sprite, const Colour* colours, Colour colour, float x0, float y0, float x1, float y1,
                      float u0, float v0, float u1, float v1);
    void spritePoints(QMSprite* sprite, const Colour* colours, Colour colour, const Vec2& p0, const Vec2& p1,
                      const Vec2& p2, const Vec2& p3, float u0, float v0, float u1, float v1, bool translated = true);
    void textureOff();
    // Texturing off and the blending of untextured drawing, by its first
    // colour's alpha and what blending the last draw left on.
    void untextured(Colour firstColour, bool line);
    // GL blending off, alpha or additive (the mode's low bits); the blend
    // mark `blendMode` always says which is on, so a switch to what is on
    // already costs nothing.
    void blendTo(int mode);
    void fill(const Colour* colours, Colour colour, float x, float y, float w, float h);
    void line(Colour c0, Colour c1, float x0, float y0, float x1, float y1, float width, bool wide);
    void line3D(Colour c0, Colour c1, const Vec3& q0, const Vec3& q1, float width);
    void batchVertex(float x, float y, float u, float v, Colour c, bool textured);
    // Gives GL its current colour, which a plain triangle then takes.
    void giveColour(Colour c);
    void loadSurfaceProjection(int w, int h, bool flipped);
    // The 2D view, with the translation applied when translated.
    void loadModelView2D(bool translated = true);
    void applyClipPlanes();
    void finishSpriteTarget();
    void releaseFramebuffers();
    void depthMask(bool on);
    // Forgets the frame on screen: the next frame is shown whatever it holds.
    void forgetShownFrame();

    std::unique_ptr<glcontext::GLContext> context;
    // This frame's calls while they are kept, and the calls of the frame on screen.
    GLCallStream gl_;
    GLCallStream shown_;
    bool shownValid_ = false;
    Window* shownWindow_ = nullptr;
    std::uint64_t shownTextures_ = 0;
    unsigned shownExposures_ = 0;
    long framesShown_ = 0;
    long framesRepeated_ = 0;
    bool depthWrite_ = true;
    // The colour last given to GL, by setColour or by a drawing (a quad's
    // last corner, a line's end).
    Colour lastColour_ = 0xFFFFFFFFu;
    Window* frameWindow = nullptr;
    QMSprite* batchSprite = nullptr;
    bool batchOpen_ = false;
    bool textureOn_ = false;
    bool boundNearest_ = false;
    bool nearestWhereExact_ = true;
    long nearestQuads_ = 0;
    // The 2D view (surface projection and the model-view of the translation)
    // is loaded, not the 3D layer's camera.
    bool view2D_ = true;
    std::vector<BatchVertex> batch_;
    unsigned batchMode_ = 0;

    // Drawing into a sprite.
    QMSprite* targetSprite_ = nullptr;
    bool fboAvailable_ = false;
    unsigned framebuffer_ = 0;
    unsigned depthBuffer_ = 0;
    int depthBufferWidth_ = 0, depthBufferHeight_ = 0;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;
    bool usingFramebuffer_ = false;
};
