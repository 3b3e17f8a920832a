#include "render/QMGraphicsGL.h"
#include "render/RenderState.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/WinShell.h"
#include "platform/gl/GLContext.h"
#include "render/DeviceLight.h"
#include "render/GDMath.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"

bool QMGraphicsGL::rescaleNormals = false;

namespace {

// Below this alpha the Direct3D rules blend a draw; the renderers agree on it
// so that the same scene looks the same on both.
constexpr unsigned kBlendThreshold = 245;

// The other renderer samples pixels at whole coordinates, GL at pixel
// centres half a pixel further on. Its sprites are shifted back by half a
// pixel, which GL needs no shift for; its fills, triangles and line ends (in
// x) are not, so GL moves those on by half a pixel to cover the same pixels.
// Edges then fall on pixel centres, where the two break ties differently
// along y (GL counts rows upwards): a hair less than half a pixel in y, and
// a hair up for sprites, keeps those ties on the other renderer's side.
constexpr float kHalf = 0.5f;
constexpr float kHair = 1.0f / 256.0f;
constexpr float kHalfY = kHalf - kHair;

inline unsigned alphaOf(Colour c) { return c >> 24; }

inline Colour withAlpha(Colour rgb, unsigned a) { return (rgb & 0x00FFFFFFu) | (a << 24); }

// The framebuffer-object calls past GL 1.1, looked up once a context offers them.
struct FramebufferProcs {
    PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;

    bool load()
    {
        auto get = [](const char* n) { return glcontext::procAddress(n); };
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSEXTPROC>(get("glGenFramebuffersEXT"));
        deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSEXTPROC>(get("glDeleteFramebuffersEXT"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEREXTPROC>(get("glBindFramebufferEXT"));
        framebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>(get("glFramebufferTexture2DEXT"));
        checkFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>(get("glCheckFramebufferStatusEXT"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSEXTPROC>(get("glGenRenderbuffersEXT"));
        deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSEXTPROC>(get("glDeleteRenderbuffersEXT"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFEREXTPROC>(get("glBindRenderbufferEXT"));
        renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEEXTPROC>(get("glRenderbufferStorageEXT"));
        framebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>(get("glFramebufferRenderbufferEXT"));
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && framebufferTexture2D &&
               checkFramebufferStatus && genRenderbuffers && deleteRenderbuffers && bindRenderbuffer &&
               renderbufferStorage && framebufferRenderbuffer;
    }
};
FramebufferProcs g_fbo;

void drainErrors()
{
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

QMGraphicsGL::QMGraphicsGL(int w, int h) : QMGraphics(w, h), surfaceWidth_(w), surfaceHeight_(h)
{
    setCurrent();
    // The window is made after the renderer; its pixel format must be asked for first.
    glcontext::prepareWindowFormat(WinShell::is16Bit());
}

QMGraphicsGL::~QMGraphicsGL()
{
    if (context_)
        releaseDevice();
}

int QMGraphicsGL::contextDepthBits() const { return context_ ? context_->info().depthBits : 0; }

// ------------------------------------------------------------ device

bool QMGraphicsGL::createDevice()
{
    if (context_)
        releaseDevice();
    Window* window = WinShell::mainWindow();
    if (!window)
        return false;
    batch_.clear();
    gl_.stop();
    gl_.clear();
    forgetShownFrame();
    context_ = glcontext::GLContext::create(*window);
    if (!context_)
        return false;
    if (!context_->makeCurrent(*window)) {
        context_.reset();
        return false;
    }
    if (glGetError() != GL_NO_ERROR) {
        drainErrors();
        context_->release(*window);
        context_.reset();
        return false;
    }
    glShadeModel(GL_SMOOTH);
    gl_.clearColor(0.0f, 0.0f, 0.0f, 0.5f);
    gl_.clearDepth(1.0);
    gl_.enable(GL_DEPTH_TEST);
    gl_.depthFunc(GL_LEQUAL);
    gl_.alphaFunc(GL_GREATER, 0.0f);
    gl_.enable(GL_ALPHA_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.disable(GL_LIGHTING);
    lightingFlags = 0;
    depthWrite_ = true;
    fboAvailable_ = context_->info().framebufferObjects && g_fbo.load();
    // A fresh context holds GL's defaults, not what was remembered for the last one.
    cullMode = -1;
    alphaTestState = kUnsetState;
    ambientColour = kUnsetColour;
    boundSprite = nullptr;
    textureOn_ = false;
    rememberedBlendMode = 0;
    gl_.disable(GL_BLEND);
    drainErrors();
    context_->release(*window);
    return true;
}

bool QMGraphicsGL::releaseDevice()
{
    if (!context_)
        return true;
    // Only the main window as the shell holds it now: a window given to an
    // unfinished frame may already be gone (the shell destroys the window
    // before the renderer at the end of a run).
    Window* window = WinShell::mainWindow();
    if (frameWindow_ != window) {
        frameWindow_ = nullptr;
        targetSprite_ = nullptr;
        usingFramebuffer_ = false;
    }
    // A frame still being kept is never shown: its calls are dropped.
    gl_.stop();
    gl_.clear();
    forgetShownFrame();
    bool current = window && context_->makeCurrent(*window);
    if (current)
        flushBatch();
    batch_.clear();
    if (current && targetSprite_)
        endRenderToSprite();
    if (current) {
        releaseFramebuffers();
        deleteAllGLTextures();
        context_->release(*window);
    } else {
        // Without the context the names die with it; the sprites must still forget them.
        deleteAllGLTextures();
    }
    frameWindow_ = nullptr;
    context_.reset();
    boundSprite = nullptr;
    textureOn_ = false;
    return true;
}

void QMGraphicsGL::releaseFramebuffers()
{
    if (!fboAvailable_)
        return;
    if (framebuffer_)
        g_fbo.deleteFramebuffers(1, &framebuffer_);
    if (depthBuffer_)
        g_fbo.deleteRenderbuffers(1, &depthBuffer_);
    framebuffer_ = 0;
    depthBuffer_ = 0;
    depthBufferWidth_ = depthBufferHeight_ = 0;
}

bool QMGraphicsGL::beginFrame(Window* window, Colour, int)
{
    colour = 0;
    boundSprite = nullptr;
    blendMode = 0;
    batch_.clear();
    frameWindow_ = window;
    if (!context_ || !window || !context_->makeCurrent(*window)) {
        frameWindow_ = nullptr;
        return false;
    }
    // A frame begun again before it ended goes to GL as it stands.
    sendKeptCalls();
    gl_.record();
    surfaceWidth_ = width;
    surfaceHeight_ = height;
    gl_.viewport(0, 0, width, height);
    gl_.scissor(0, 0, width, height);
    gl_.enable(GL_SCISSOR_TEST);
    return true;
}

void QMGraphicsGL::sendKeptCalls()
{
    if (!gl_.recording())
        return;
    gl_.stop();
    gl_.replay();
    gl_.clear();
    // Part of this frame went to GL as it came: it cannot be compared.
    forgetShownFrame();
}

void QMGraphicsGL::forgetShownFrame()
{
    shownValid_ = false;
    shownWindow_ = nullptr;
    shown_.clear();
}

void QMGraphicsGL::depthMask(bool on)
{
    depthWrite_ = on;
    gl_.depthMask(on);
}

bool QMGraphicsGL::endFrame()
{
    if (!frameWindow_)
        return true;
    if (frameWindow_ != WinShell::mainWindow()) {
        // The frame's window went away meanwhile: there is nothing to show it in.
        frameWindow_ = nullptr;
        targetSprite_ = nullptr;
        usingFramebuffer_ = false;
        batchOpen_ = false;
        batch_.clear();
        gl_.stop();
        gl_.clear();
        forgetShownFrame();
        return true;
    }
    flushBatch();
    if (targetSprite_)
        endRenderToSprite();
    if (batchOpen_)
        endTriangles();
    bool show = true;
    const unsigned exposures = WinShell::state().exposures;
    if (gl_.recording()) {
        gl_.stop();
        // The same calls on the same textures draw the same picture, which the
        // window still shows unless the system asked for it again.
        if (shownValid_ && shownWindow_ == frameWindow_ && shownTextures_ == glTextureGeneration() &&
            shownExposures_ == exposures && gl_.sameAs(shown_)) {
            show = false;
        } else {
            gl_.replay();
            shown_.swap(gl_);
            shownValid_ = true;
            shownWindow_ = frameWindow_;
            shownTextures_ = glTextureGeneration();
        }
        gl_.clear();
    }
    shownExposures_ = exposures;
    if (context_) {
        if (show)
            context_->swap(*frameWindow_);
        context_->release(*frameWindow_);
    }
    if (show)
        ++framesShown_;
    else
        ++framesRepeated_;
    frameWindow_ = nullptr;
    return true;
}

bool QMGraphicsGL::clearFrame(Window*, Colour c, int flags)
{
    clear(c, flags);
    return true;
}

void QMGraphicsGL::loadSurfaceProjection(int w, int h, bool flipped)
{
    flushBatch();
    gl_.matrixMode(GL_PROJECTION);
    gl_.loadIdentity();
    float hw = static_cast<float>(w) * 0.5f, hh = static_cast<float>(h) * 0.5f;
    // On the screen y points down. Into a sprite the rows are written upwards
    // so that texture row 0 holds the top of the picture, as the pixels do.
    if (flipped)
        gl_.ortho(-hw, hw, -hh, hh, 0.1, 100000.0);
    else
        gl_.ortho(-hw, hw, hh, -hh, 0.1, 100000.0);
    gl_.matrixMode(GL_MODELVIEW);
}

void QMGraphicsGL::loadModelView2D()
{
    flushBatch();
    gl_.matrixMode(GL_MODELVIEW);
    gl_.loadIdentity();
    gl_.translate(-static_cast<float>(surfaceWidth_) * 0.5f, -static_cast<float>(surfaceHeight_) * 0.5f, 0.0f);
    gl_.translate(translateX, translateY, 0.0f);
}

bool QMGraphicsGL::resetView()
{
    setCullMode(CullNone);
    gl_.viewport(0, 0, surfaceWidth_, surfaceHeight_);
    gl_.scissor(0, 0, surfaceWidth_, surfaceHeight_);
    loadSurfaceProjection(surfaceWidth_, surfaceHeight_, targetSprite_ != nullptr);
    // The translation stays applied, as the other renderer applies it to every 2D vertex.
    loadModelView2D();
    disableLighting();
    setClipRect(0, 0, width, height);
    return true;
}

bool QMGraphicsGL::endPass()
{
    flushBatch();
    gl_.disable(GL_SCISSOR_TEST);
    return true;
}

bool QMGraphicsGL::resetState(Colour c, int flags)
{
    globalAlpha = 255;
    setColour(0xFFFFFFFFu);
    setCullMode(CullNone);
    textureOff();
    setBlendMode(BlendAlpha);
    disableLighting();
    setAlphaTest(AlphaTestGreater, 1);
    clear(c, flags);
    return true;
}

void QMGraphicsGL::setSceneViewport(int x, int y, int w, int h)
{
    flushBatch();
    w = std::max(w, 0);
    h = std::max(h, 0);
    gl_.viewport(x, y, w, h);
    gl_.scissor(x, y, w, h);
    gl_.enable(GL_SCISSOR_TEST);
}

void QMGraphicsGL::loadCameraMatrices(const Matrix4& projection, const Matrix4& view)
{
    flushBatch();
    gl_.matrixMode(GL_PROJECTION);
    gl_.loadMatrix(projection.m);
    gl_.matrixMode(GL_MODELVIEW);
    gl_.loadMatrix(view.m);
}

// ------------------------------------------------------------- state

void QMGraphicsGL::reset(int w, int h)
{
    flushBatch();
    rescaleNormals = true;
    gl_.enable(GL_COLOR_MATERIAL);
    if (!targetSprite_) {
        surfaceWidth_ = w;
        surfaceHeight_ = h;
    }
    QMGraphics::reset(w, h);
    // The other renderer's device keeps testing alpha at least 8 after a reset
    // while the remembered test says (greater, 1); GL does the same, so faint
    // texels vanish on both.
    gl_.alphaFunc(GL_GEQUAL, 8.0f / 255.0f);
    gl_.disable(GL_BLEND);
    textureOff();
    boundSprite = nullptr;
    setBlendMode(BlendAlpha);
    // Back to the 2D view with only the base offset, whatever was applied before.
    loadModelView2D();
}

void QMGraphicsGL::resetClip() { setClipRect(0, 0, width, height); }

void QMGraphicsGL::setDepthWrite(bool on)
{
    flushBatch();
    depthMask(on);
}

void QMGraphicsGL::setColour(Colour c)
{
    colour = c;
    gl_.colour(c);
}

void QMGraphicsGL::translate(float dx, float dy)
{
    translateX += dx;
    translateY += dy;
    flushBatch();
    gl_.matrixMode(GL_MODELVIEW);
    gl_.translate(dx, dy, 0.0f);
}

bool QMGraphicsGL::setClipRect(int x, int y, int w, int h)
{
    clipRect = {x, y, w, h};
    applyClipPlanes();
    return true;
}

void QMGraphicsGL::applyClipPlanes()
{
    flushBatch();
    const ClipRect& c = clipRect;
    if (c.x == 0 && c.y == 0 && c.w == width && c.h == height) {
        for (int i = 0; i < 4; ++i)
            gl_.disable(static_cast<GLenum>(GL_CLIP_PLANE0 + i));
        return;
    }
    // Whole surface pixels, as a clip viewport has them. The planes are fixed
    // in surface pixels: a translation moves the picture, not the clip.
    double x0 = std::trunc(scaleX * static_cast<float>(c.x));
    double y0 = std::trunc(scaleY * static_cast<float>(c.y));
    double x1 = x0 + std::trunc(scaleX * static_cast<float>(c.w));
    double y1 = y0 + std::trunc(scaleY * static_cast<float>(c.h));
    gl_.matrixMode(GL_MODELVIEW);
    gl_.pushMatrix();
    gl_.loadIdentity();
    gl_.translate(-static_cast<float>(surfaceWidth_) * 0.5f, -static_cast<float>(surfaceHeight_) * 0.5f, 0.0f);
    const double planes[4][4] = {{0, 1, 0, -y0}, {0, -1, 0, y1}, {-1, 0, 0, x1}, {1, 0, 0, -x0}};
    for (int i = 0; i < 4; ++i) {
        gl_.clipPlane(static_cast<GLenum>(GL_CLIP_PLANE0 + i), planes[i]);
        gl_.enable(static_cast<GLenum>(GL_CLIP_PLANE0 + i));
    }
    gl_.popMatrix();
}

void QMGraphicsGL::setDepthMode(int flags)
{
    flushBatch();
    if (flags & DepthTestOff) {
        gl_.disable(GL_DEPTH_TEST);
    } else {
        gl_.enable(GL_DEPTH_TEST);
        if ((flags & 6) == DepthLess)
            gl_.depthFunc(GL_LESS);
        else if ((flags & 6) == DepthLessEqual)
            gl_.depthFunc(GL_LEQUAL);
    }
    depthMask((flags & DepthWriteOff) == 0);
}

void QMGraphicsGL::setBlendMode(int mode)
{
    if (!takeBlendMode(mode))
        return;
    flushBatch();
    if (mode & BlendAlpha) {
        gl_.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl_.enable(GL_BLEND);
    } else if (mode & BlendAdditive) {
        gl_.blendFunc(GL_SRC_ALPHA, GL_ONE);
        gl_.enable(GL_BLEND);
    } else {
        gl_.disable(GL_BLEND);
    }
}

void QMGraphicsGL::setAlphaTest(int function, int reference)
{
    int packed = packAlphaTest(function, reference);
    if (packed == alphaTestState)
        return;
    alphaTestState = packed;
    flushBatch();
    GLenum f = function == AlphaTestGreater ? GL_GREATER : function == AlphaTestLess ? GL_LESS : GL_ALWAYS;
    gl_.alphaFunc(f, static_cast<float>(reference) / 255.0f);
}

void QMGraphicsGL::setCullMode(int mode)
{
    if (mode == cullMode)
        return;
    flushBatch();
    if (mode == CullClockwise || mode == CullCounterClockwise) {
        gl_.enable(GL_CULL_FACE);
        gl_.frontFace(mode == CullClockwise ? GL_CCW : GL_CW);
        gl_.cullFace(GL_BACK);
    } else {
        gl_.disable(GL_CULL_FACE);
    }
    cullMode = mode;
}

void QMGraphicsGL::clear(Colour c, int flags)
{
    ClearPlan plan = planClear(c, flags);
    GLbitfield bits = 0;
    if (plan.deviceColour) {
        gl_.clearColor(static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(c & 0xFF) / 255.0f, 0.5f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (plan.deviceDepth) {
        gl_.clearDepth(1.0);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits) {
        flushBatch();
        // A clear reaches the whole buffer whatever the depth-write setting says.
        const bool mask = depthWrite_;
        if (plan.deviceDepth)
            depthMask(true);
        gl_.clear(bits);
        if (plan.deviceDepth)
            depthMask(mask);
    }
    if (plan.fill)
        fillRectColour(c, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

void QMGraphicsGL::enableLighting()
{
    if (lightingFlags & 1)
        return;
    flushBatch();
    gl_.enable(GL_LIGHTING);
    lightingFlags |= 1;
    gl_.lightModel(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    gl_.lightModel(GL_LIGHT_MODEL_TWO_SIDE, 0);
}

void QMGraphicsGL::disableLighting()
{
    if (!(lightingFlags & 1))
        return;
    flushBatch();
    gl_.disable(GL_LIGHTING);
    lightingFlags &= ~1;
}

void QMGraphicsGL::setLight(int index, const DeviceLight& light)
{
    if (index < 0 || index > 7)
        return;
    flushBatch();
    GLenum id = static_cast<GLenum>(GL_LIGHT0 + index);
    gl_.enable(id);
    const float ambient[4] = {light.ambient.r, light.ambient.g, light.ambient.b, light.ambient.a};
    const float diffuse[4] = {light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a};
    const float specular[4] = {light.specular.r, light.specular.g, light.specular.b, light.specular.a};
    gl_.light(id, GL_AMBIENT, ambient);
    gl_.light(id, GL_DIFFUSE, diffuse);
    gl_.light(id, GL_SPECULAR, specular);
    if (light.type == DeviceLight::Directional) {
        // The record's direction is where the light travels; a GL direction
        // (w = 0) points towards the light.
        const float position[4] = {-light.direction.x, -light.direction.y, -light.direction.z, 0.0f};
        gl_.light(id, GL_POSITION, position);
    }
}

void QMGraphicsGL::disableLight(int index)
{
    if (index < 0 || index > 7)
        return;
    flushBatch();
    gl_.disable(static_cast<GLenum>(GL_LIGHT0 + index));
}

void QMGraphicsGL::setAmbient(Colour c)
{
    if (!(lightingFlags & 1) || static_cast<int64_t>(c) == ambientColour)
        return;
    flushBatch();
    const float a[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                        static_cast<float>(c & 0xFF) / 255.0f, 1.0f};
    gl_.lightModel(GL_LIGHT_MODEL_AMBIENT, a);
    ambientColour = c;
}

// ----------------------------------------------------------- sprites

void QMGraphicsGL::textureOff()
{
    if (textureOn_ || boundSprite) {
        flushBatch();
        gl_.disable(GL_TEXTURE_2D);
    }
    textureOn_ = false;
    boundSprite = nullptr;
}

bool QMGraphicsGL::prepareSprite(QMSprite* sprite, bool translucent)
{
    if (!sprite)
        return false;
    auto* gs = dynamic_cast<QMSpriteGL*>(sprite);
    if (sprite != boundSprite || sprite->dirty || (gs && gs->textureName < 0)) {
        flushBatch();
        gl_.enable(GL_TEXTURE_2D);
        textureOn_ = true;
        if (gs && !gs->dirty && gs->textureName >= 0) {
            gl_.bindTexture(static_cast<unsigned>(gs->textureName));
        } else {
            sendKeptCalls();
            sprite->bind(1);
        }
        boundSprite = sprite;
    } else if (!textureOn_) {
        flushBatch();
        gl_.enable(GL_TEXTURE_2D);
        textureOn_ = true;
    }
    // An opaque picture drawn translucent blends for that draw.
    int mode = sprite->blendMode;
    if (mode == BlendOpaque && translucent)
        mode = BlendAlpha;
    setBlendMode(mode);
    blendMode = mode;
    return true;
}

void QMGraphicsGL::emitQuad(const Corner c[4], bool perCorner)
{
    float z = -1.0f - depth;
    // One colour for the whole quad draws as a quad; colours per corner as
    // the strip top-left, top-right, bottom-left, bottom-right, whose two
    // triangles GL forms as (0, 1, 2) and (2, 1, 3).
    unsigned mode = perCorner ? GL_TRIANGLES : GL_QUADS;
    if (mode != batchMode_) {
        flushBatch();
        batchMode_ = mode;
    }
    auto put = [&](const Corner& k, Colour col) {
        batch_.push_back({k.x, k.y, z, k.u, k.v, static_cast<float>((col >> 16) & 0xFF) / 255.0f,
                          static_cast<float>((col >> 8) & 0xFF) / 255.0f, static_cast<float>(col & 0xFF) / 255.0f,
                          static_cast<float>(col >> 24) / 255.0f});
    };
    if (perCorner) {
        static const int order[6] = {0, 1, 2, 2, 1, 3};
        for (int i : order)
            put(c[i], c[i].colour);
    } else {
        static const int order[4] = {0, 1, 3, 2};
        for (int i : order)
            put(c[i], c[0].colour);
    }
}

void QMGraphicsGL::flushBatch()
{
    if (batch_.empty())
        return;
    gl_.drawArrays(batchMode_, batch_.data(), static_cast<int>(batch_.size()));
    batch_.clear();
}

void QMGraphicsGL::spriteCoords(QMSprite* sprite, const Colour* colours, Colour one, bool translucent, float x0,
                                float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    Vec2 p0(x0, y0), p1(x1, y0), p2(x0, y1), p3(x1, y1);
    spritePoints(sprite, colours, one, translucent, p0, p1, p2, p3, u0, v0, u1, v1);
}

void QMGraphicsGL::spritePoints(QMSprite* sprite, const Colour* colours, Colour one, bool translucent, const Vec2& p0,
                                const Vec2& p1, const Vec2& p2, const Vec2& p3, float u0, float v0, float u1, float v1,
                                bool translated)
{
    if (!sprite || !prepareSprite(sprite, translucent))
        return;
    float us = sprite->uScale, vs = sprite->vScale;
    float sx = translated ? scaleX : 1.0f, sy = translated ? scaleY : 1.0f;
    Corner c[4] = {
        {sx * p0.x, sy * p0.y - kHair, u0 * us, v0 * vs, colours ? colours[0] : one},
        {sx * p1.x, sy * p1.y - kHair, u1 * us, v0 * vs, colours ? colours[1] : one},
        {sx * p2.x, sy * p2.y - kHair, u0 * us, v1 * vs, colours ? colours[2] : one},
        {sx * p3.x, sy * p3.y - kHair, u1 * us, v1 * vs, colours ? colours[3] : one},
    };
    emitQuad(c, colours != nullptr);
}

void QMGraphicsGL::drawQueuedQuad(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                  const Vec2& p3, const UIrect& src)
{
    // Queued points are surface pixels as they stand: no scale, no translation.
    flushBatch();
    gl_.matrixMode(GL_MODELVIEW);
    gl_.pushMatrix();
    gl_.loadIdentity();
    gl_.translate(-static_cast<float>(surfaceWidth_) * 0.5f, -static_cast<float>(surfaceHeight_) * 0.5f, 0.0f);
    // This renderer queues its sources as texel corners {u0, v0, u1, v1}.
    spritePoints(sprite, nullptr, c, alphaOf(c) < kBlendThreshold, p0, p1, p2, p3, src.x, src.y, src.w, src.h, false);
    flushBatch();
    gl_.popMatrix();
}

bool QMGraphicsGL::queuePoints(QMSprite* sprite, bool withColour, Colour c, const Vec2& p0, const Vec2& p1,
                               const Vec2& p2, const Vec2& p3, const UIrect& src)
{
    if (!depthQueueEnabled)
        return false;
    // Rectangle and point forms queue their corners translated; the flush
    // draws queued corners as they stand.
    Vec2 q[4] = {p0, p1, p2, p3};
    for (Vec2& v : q)
        v = Vec2(scaleX * v.x + translateX, scaleY * v.y + translateY);
    const UIrect corners{src.x, src.y, src.x + src.w, src.y + src.h};
    return withColour ? enqueueQuadColour(sprite, c, q[0], q[1], q[2], q[3], corners)
                      : enqueueQuad(sprite, q[0], q[1], q[2], q[3], corners);
}

// The coordinate forms queue their corners without the translation and
// without the other renderer's half-pixel shift back, so the flush draws
// them half a pixel on; in GL terms that is half a pixel added here.
void QMGraphicsGL::drawSpriteCoords(QMSprite* sprite, float x0, float y0, float x1, float y1, float u0, float v0,
                                    float u1, float v1)
{
    if (!sprite)
        return;
    if (depthQueueEnabled && enqueueRect(sprite, scaleX * x0 + kHalf, scaleY * y0 + kHalf, scaleX * x1 + kHalf,
                                         scaleY * y1 + kHalf, UIrect{u0, v0, u1, v1}))
        return;
    spriteCoords(sprite, nullptr, withAlpha(0xFFFFFFu, globalAlpha), globalAlpha < kBlendThreshold, x0, y0, x1, y1, u0,
                 v0, u1, v1);
}

void QMGraphicsGL::drawSpriteCoordsColour(QMSprite* sprite, Colour c, float x0, float y0, float x1, float y1, float u0,
                                          float v0, float u1, float v1)
{
    if (!sprite)
        return;
    if (depthQueueEnabled && enqueueRectColour(sprite, c, scaleX * x0 + kHalf, scaleY * y0 + kHalf, scaleX * x1 + kHalf,
                                               scaleY * y1 + kHalf, UIrect{u0, v0, u1, v1}))
        return;
    spriteCoords(sprite, nullptr, c, alphaOf(c) < kBlendThreshold, x0, y0, x1, y1, u0, v0, u1, v1);
}

void QMGraphicsGL::drawSpriteCoordsColours(QMSprite* sprite, const Colour colours[4], float x0, float y0, float x1,
                                           float y1, float u0, float v0, float u1, float v1)
{
    if (!sprite)
        return;
    if (depthQueueEnabled && enqueueRect(sprite, scaleX * x0 + kHalf, scaleY * y0 + kHalf, scaleX * x1 + kHalf,
                                         scaleY * y1 + kHalf, UIrect{u0, v0, u1, v1}))
        return;
    bool translucent = alphaOf(colours[0]) < 255 || alphaOf(colours[1]) < 255;
    spriteCoords(sprite, colours, 0, translucent, x0, y0, x1, y1, u0, v0, u1, v1);
}

void QMGraphicsGL::drawSpriteRectSubColours(QMSprite* sprite, const Colour colours[4], const UIrect& d, const UIrect& s)
{
    if (!sprite)
        return;
    Vec2 a(d.x, d.y), b(d.x + d.w, d.y), c(d.x, d.y + d.h), e(d.x + d.w, d.y + d.h);
    if (queuePoints(sprite, false, 0, a, b, c, e, s))
        return;
    bool translucent = alphaOf(colours[0]) < 255 || alphaOf(colours[1]) < 255;
    spriteCoords(sprite, colours, 0, translucent, d.x, d.y, d.x + d.w, d.y + d.h, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpriteRectSubColour(QMSprite* sprite, Colour col, const UIrect& d, const UIrect& s)
{
    if (!sprite)
        return;
    Vec2 a(d.x, d.y), b(d.x + d.w, d.y), c(d.x, d.y + d.h), e(d.x + d.w, d.y + d.h);
    if (queuePoints(sprite, false, 0, a, b, c, e, s))
        return;
    spriteCoords(sprite, nullptr, col, alphaOf(col) < kBlendThreshold, d.x, d.y, d.x + d.w, d.y + d.h, s.x, s.y,
                 s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpriteRectSub(QMSprite* sprite, const UIrect& d, const UIrect& s)
{
    if (!sprite)
        return;
    Vec2 a(d.x, d.y), b(d.x + d.w, d.y), c(d.x, d.y + d.h), e(d.x + d.w, d.y + d.h);
    if (queuePoints(sprite, false, 0, a, b, c, e, s))
        return;
    spriteCoords(sprite, nullptr, withAlpha(0xFFFFFFu, globalAlpha), globalAlpha < kBlendThreshold, d.x, d.y, d.x + d.w,
                 d.y + d.h, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpriteRectColours(QMSprite* sprite, const Colour colours[4], const UIrect& d)
{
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

void QMGraphicsGL::drawSpritePointsSubColours(QMSprite* sprite, const Colour colours[4], const Vec2& p0, const Vec2& p1,
                                              const Vec2& p2, const Vec2& p3, const UIrect& s)
{
    if (!sprite)
        return;
    if (queuePoints(sprite, true, colours[0], p0, p1, p2, p3, s))
        return;
    bool translucent = alphaOf(colours[0]) < 255 || alphaOf(colours[1]) < 255;
    spritePoints(sprite, colours, 0, translucent, p0, p1, p2, p3, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpritePointsSubColour(QMSprite* sprite, Colour col, const Vec2& p0, const Vec2& p1,
                                             const Vec2& p2, const Vec2& p3, const UIrect& s)
{
    if (!sprite)
        return;
    if (queuePoints(sprite, true, col, p0, p1, p2, p3, s))
        return;
    spritePoints(sprite, nullptr, col, alphaOf(col) < kBlendThreshold, p0, p1, p2, p3, s.x, s.y, s.x + s.w, s.y + s.h);
}

void QMGraphicsGL::drawSpritePointsSub(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                                       const UIrect& s)
{
    if (!sprite)
        return;
    if (queuePoints(sprite, false, 0, p0, p1, p2, p3, s))
        return;
    spritePoints(sprite, nullptr, withAlpha(0xFFFFFFu, globalAlpha), globalAlpha < kBlendThreshold, p0, p1, p2, p3, s.x,
                 s.y, s.x + s.w, s.y + s.h);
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

void QMGraphicsGL::untextured(Colour first)
{
    textureOff();
    int mode = alphaOf(first) < kBlendThreshold ? BlendAlpha : BlendOpaque;
    setBlendMode(mode);
    blendMode = mode;
}

void QMGraphicsGL::fill(const Colour* colours, Colour one, float x, float y, float w, float h)
{
    untextured(colours ? colours[0] : one);
    float x0 = scaleX * x + kHalf, y0 = scaleY * y + kHalfY;
    float x1 = scaleX * (x + w) + kHalf, y1 = scaleY * (y + h) + kHalfY;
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

void QMGraphicsGL::fillRect(float x, float y, float w, float h) { fill(nullptr, colour, x, y, w, h); }

void QMGraphicsGL::line(Colour c0, Colour c1, float x0, float y0, float x1, float y1, float width, bool wide)
{
    untextured(c0);
    flushBatch();
    float w = wide ? (scaleX + scaleY) * 0.5f * width : 1.0f;
    bool smooth = wide && w != 1.0f;
    if (smooth) {
        gl_.enable(GL_LINE_SMOOTH);
        gl_.lineWidth(w);
    }
    float z = -1.0f - depth;
    gl_.begin(GL_LINES);
    gl_.colour(c0);
    gl_.vertex(scaleX * x0 + kHalf, scaleY * y0, z);
    gl_.colour(c1);
    gl_.vertex(scaleX * x1 + kHalf, scaleY * y1, z);
    gl_.end();
    if (smooth) {
        gl_.lineWidth(1.0f);
        gl_.disable(GL_LINE_SMOOTH);
    }
}

void QMGraphicsGL::drawLineGradientWidth(Colour c0, Colour c1, float x0, float y0, float x1, float y1, float w)
{
    line(c0, c1, x0, y0, x1, y1, w, true);
}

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
    if (batchOpen_)
        endTriangles();
    flushBatch();
    batchSprite_ = sprite;
    if (sprite) {
        if (!prepareSprite(sprite, false))
            batchSprite_ = nullptr;
    } else {
        textureOff();
    }
    gl_.begin(GL_TRIANGLES);
    batchOpen_ = true;
}

void QMGraphicsGL::batchVertex(float x, float y, float u, float v, Colour c, bool textured)
{
    gl_.colour(c);
    if (textured)
        gl_.texCoord(u, v);
    gl_.vertex(scaleX * x + kHalf, scaleY * y + kHalfY, -1.0f - depth);
}

void QMGraphicsGL::triangle(float x0, float y0, float x1, float y1, float x2, float y2)
{
    if (!batchOpen_)
        return;
    bool t = batchSprite_ != nullptr;
    batchVertex(x0, y0, 0, 0, colour, t);
    batchVertex(x1, y1, 0, 0, colour, t);
    batchVertex(x2, y2, 0, 0, colour, t);
}

void QMGraphicsGL::triangleColours(float x0, float y0, float x1, float y1, float x2, float y2, Colour c0, Colour c1,
                                   Colour c2)
{
    if (!batchOpen_)
        return;
    if (batchSprite_) {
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
    triangleUVColours(x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, colour, colour, colour);
}

void QMGraphicsGL::triangleUVColour(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                    float u1, float v1, float u2, float v2, Colour c)
{
    triangleUVColours(x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, c, c, c);
}

void QMGraphicsGL::triangleUVColours(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0,
                                     float u1, float v1, float u2, float v2, Colour c0, Colour c1, Colour c2)
{
    if (!batchOpen_)
        return;
    batchVertex(x0, y0, u0, v0, c0, true);
    batchVertex(x1, y1, u1, v1, c1, true);
    batchVertex(x2, y2, u2, v2, c2, true);
}

void QMGraphicsGL::endTriangles()
{
    if (!batchOpen_)
        return;
    gl_.end();
    batchOpen_ = false;
    batchSprite_ = nullptr;
}

// ------------------------------------------------------------- world

void QMGraphicsGL::line3D(Colour c0, Colour c1, const Vec3& q0, const Vec3& q1, float width)
{
    textureOff();
    flushBatch();
    bool smooth = width != 1.0f;
    if (smooth) {
        gl_.enable(GL_LINE_SMOOTH);
        gl_.lineWidth(width);
    }
    gl_.begin(GL_LINES);
    gl_.colour(c0);
    gl_.vertex(q0.x, q0.y, q0.z);
    gl_.colour(c1);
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
    gl_.colour(c);
    gl_.vertex(q0.x, q0.y, q0.z);
    gl_.vertex(q1.x, q1.y, q1.z);
    gl_.vertex(q2.x, q2.y, q2.z);
    gl_.end();
}

void QMGraphicsGL::drawQuad3DColours(const Colour colours[4], const Vec3& q0, const Vec3& q1, const Vec3& q2,
                                     const Vec3& q3)
{
    textureOff();
    flushBatch();
    const Vec3* q[4] = {&q0, &q1, &q2, &q3};
    gl_.begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
        gl_.colour(colours[i]);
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
    if (gs && !gs->dirty && gs->textureName >= 0) {
        gl_.bindTexture(static_cast<unsigned>(gs->textureName));
        setBlendMode(sprite->blendMode);
    } else {
        sendKeptCalls();
        sprite->bind(0);
    }
    gl_.enable(GL_TEXTURE_2D);
    const Vec3* q[4] = {&q0, &q1, &q2, &q3};
    const float u[4] = {uv[0], uv[2], uv[0], uv[2]};
    const float v[4] = {uv[1], uv[1], uv[3], uv[3]};
    gl_.begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
        gl_.colour(colours[i]);
        gl_.texCoord(u[i], v[i]);
        gl_.vertex(q[i]->x, q[i]->y, q[i]->z);
    }
    gl_.end();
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

// ----------------------------------------------------- into a sprite

void QMGraphicsGL::beginRenderToSprite(QMSprite* sprite)
{
    if (!context_ || !frameWindow_ || !sprite || targetSprite_)
        return;
    if (sprite->width <= 0 || sprite->height <= 0 || !sprite->pixels)
        return;
    if (batchOpen_)
        endTriangles();
    flushBatch();
    // The picture is read back at the end: this frame goes to GL as it comes.
    sendKeptCalls();

    usingFramebuffer_ = false;
    auto* gs = dynamic_cast<QMSpriteGL*>(sprite);
    if (fboAvailable_ && gs) {
        // The texture is the drawing target: make it from the pixels first.
        if (gs->textureName < 0 || gs->dirty)
            gs->upload();
        if (!framebuffer_)
            g_fbo.genFramebuffers(1, &framebuffer_);
        g_fbo.bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer_);
        g_fbo.framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                   static_cast<GLuint>(gs->textureName), 0);
        GLuint depthName = 0;
        if (sprite->depthTarget) {
            if (!depthBuffer_)
                g_fbo.genRenderbuffers(1, &depthBuffer_);
            g_fbo.bindRenderbuffer(GL_RENDERBUFFER_EXT, depthBuffer_);
            if (depthBufferWidth_ != sprite->texWidth || depthBufferHeight_ != sprite->texHeight) {
                g_fbo.renderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, sprite->texWidth,
                                          sprite->texHeight);
                depthBufferWidth_ = sprite->texWidth;
                depthBufferHeight_ = sprite->texHeight;
            }
            depthName = depthBuffer_;
        }
        // Without a depth target there is no depth buffer: every depth test passes.
        g_fbo.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthName);
        if (g_fbo.checkFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT) {
            usingFramebuffer_ = true;
        } else {
            g_fbo.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        }
        boundSprite = nullptr;
        drainErrors();
    }

    targetSprite_ = sprite;
    surfaceWidth_ = sprite->width;
    surfaceHeight_ = sprite->height;
    gl_.viewport(0, 0, surfaceWidth_, surfaceHeight_);
    gl_.scissor(0, 0, surfaceWidth_, surfaceHeight_);
    gl_.enable(GL_SCISSOR_TEST);
    loadSurfaceProjection(surfaceWidth_, surfaceHeight_, true);
    scaleX = static_cast<float>(sprite->width) / static_cast<float>(width);
    scaleY = static_cast<float>(sprite->height) / static_cast<float>(height);
    clipRect = {0, 0, width, height};
    applyClipPlanes();
    loadModelView2D();
    // Without a framebuffer object the picture is made in the corner of the
    // back buffer, whose depth must then start empty as well.
    if (sprite->depthTarget || !usingFramebuffer_)
        clear(0xFF000000u, ClearDepth);
}

void QMGraphicsGL::finishSpriteTarget()
{
    QMSprite* s = targetSprite_;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, s->texWidth);
    int w = std::min(s->width, s->texWidth), h = std::min(s->height, s->texHeight);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s->pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The picture has no alpha of its own: it is shown opaque, like a target
    // without an alpha channel.
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = s->pixels + static_cast<std::size_t>(y) * s->texWidth;
        for (int x = 0; x < w; ++x)
            row[x] |= 0xFF000000u;
    }
    s->dirty = 1;
    if (!usingFramebuffer_) {
        gl_.clearColor(0.0f, 0.0f, 0.0f, 0.5f);
        gl_.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void QMGraphicsGL::endRenderToSprite()
{
    if (!targetSprite_)
        return;
    if (batchOpen_)
        endTriangles();
    flushBatch();
    finishSpriteTarget();
    if (usingFramebuffer_)
        g_fbo.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    usingFramebuffer_ = false;
    targetSprite_ = nullptr;
    boundSprite = nullptr;
    surfaceWidth_ = width;
    surfaceHeight_ = height;
    scaleX = baseScaleX;
    scaleY = baseScaleY;
    gl_.viewport(0, 0, width, height);
    gl_.scissor(0, 0, width, height);
    loadSurfaceProjection(width, height, false);
    loadModelView2D();
    setClipRect(0, 0, width, height);
    drainErrors();
}

bool QMGraphicsGL::captureScreen(CaptureBitmap& bitmap)
{
    if (!context_)
        return false;
    Window* window = nullptr;
    if (!frameWindow_) {
        window = WinShell::mainWindow();
        if (!window || !context_->makeCurrent(*window))
            return false;
    }
    flushBatch();
    sendKeptCalls();
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::vector<std::uint32_t> rows(bitmap.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (usingFramebuffer_)
        g_fbo.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    if (usingFramebuffer_)
        g_fbo.bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer_);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = rows.data() + static_cast<std::size_t>(height - 1 - y) * width;
        std::uint32_t* dst = bitmap.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    if (window)
        context_->release(*window);
    return true;
}
