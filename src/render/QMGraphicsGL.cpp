// The GL renderer's device and state: the context and its framebuffers, frames,
// the view and clip, depth, blending, lighting, and drawing into sprites and
// capturing the screen. The drawing calls are in QMGraphicsGLDraw.cpp.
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
    if (context)
        releaseDevice();
}

int QMGraphicsGL::contextDepthBits() const { return context ? context->info().depthBits : 0; }

// ------------------------------------------------------------ device

bool QMGraphicsGL::createDevice()
{
    if (context)
        releaseDevice();
    Window* window = WinShell::mainWindow();
    if (!window)
        return false;
    batch_.clear();
    gl_.stop();
    gl_.clear();
    forgetShownFrame();
    context = glcontext::GLContext::create(*window);
    if (!context)
        return false;
    if (!context->makeCurrent(*window)) {
        context.reset();
        return false;
    }
    if (glGetError() != GL_NO_ERROR) {
        drainErrors();
        context->release(*window);
        context.reset();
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
    lastColour_ = 0xFFFFFFFFu; // GL's current colour in a fresh context
    fboAvailable_ = context->info().framebufferObjects && g_fbo.load();
    // A fresh context holds GL's defaults, not what was remembered for the last one.
    cullMode = -1;
    alphaTestState = kUnsetState;
    ambientColour = kUnsetColour;
    boundSprite = nullptr;
    textureOn_ = false;
    rememberedBlendMode = 0;
    gl_.disable(GL_BLEND);
    blendMode = BlendOpaque;
    drainErrors();
    context->release(*window);
    return true;
}

bool QMGraphicsGL::releaseDevice()
{
    if (!context)
        return true;
    // Only the main window as the shell holds it now: a window given to an
    // unfinished frame may already be gone (the shell destroys the window
    // before the renderer at the end of a run).
    Window* window = WinShell::mainWindow();
    if (frameWindow != window) {
        frameWindow = nullptr;
        targetSprite_ = nullptr;
        usingFramebuffer_ = false;
    }
    // A frame still being kept is never shown: its calls are dropped.
    gl_.stop();
    gl_.clear();
    forgetShownFrame();
    bool current = window && context->makeCurrent(*window);
    if (current)
        flushBatch();
    batch_.clear();
    if (current && targetSprite_)
        endRenderToSprite();
    if (current) {
        releaseFramebuffers();
        deleteAllGLTextures();
        context->release(*window);
    } else {
        // Without the context the names die with it; the sprites must still forget them.
        deleteAllGLTextures();
    }
    frameWindow = nullptr;
    context.reset();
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
    frameWindow = window;
    if (!context || !window || !context->makeCurrent(*window)) {
        frameWindow = nullptr;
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
    // The frame starts with blending off, as the mark says.
    gl_.disable(GL_BLEND);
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
    if (!frameWindow)
        return true;
    if (frameWindow != WinShell::mainWindow()) {
        // The frame's window went away meanwhile: there is nothing to show it in.
        frameWindow = nullptr;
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
        if (shownValid_ && shownWindow_ == frameWindow && shownTextures_ == glTextureGeneration() &&
            shownExposures_ == exposures && gl_.sameAs(shown_)) {
            show = false;
        } else {
            gl_.replay();
            shown_.swap(gl_);
            shownValid_ = true;
            shownWindow_ = frameWindow;
            shownTextures_ = glTextureGeneration();
        }
        gl_.clear();
    }
    shownExposures_ = exposures;
    if (context) {
        if (show)
            context->swap(*frameWindow);
        context->release(*frameWindow);
    }
    if (show)
        ++framesShown_;
    else
        ++framesRepeated_;
    frameWindow = nullptr;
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

void QMGraphicsGL::loadModelView2D(bool translated)
{
    flushBatch();
    gl_.matrixMode(GL_MODELVIEW);
    gl_.loadIdentity();
    gl_.translate(-static_cast<float>(surfaceWidth_) * 0.5f, -static_cast<float>(surfaceHeight_) * 0.5f, 0.0f);
    if (translated)
        gl_.translate(translateX, translateY, 0.0f);
    view2D_ = true;
}

bool QMGraphicsGL::resetView()
{
    setCullMode(CullNone);
    gl_.viewport(0, 0, surfaceWidth_, surfaceHeight_);
    loadSurfaceProjection(surfaceWidth_, surfaceHeight_, targetSprite_ != nullptr);
    // The view alone: a translation made before is not applied again here;
    // the next reset applies the base offset.
    loadModelView2D(false);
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
    view2D_ = false;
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
    blendTo(BlendOpaque);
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
    giveColour(c);
}

void QMGraphicsGL::giveColour(Colour c)
{
    lastColour_ = c;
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
    // The rectangle scaled as it is, where a clip viewport would keep whole
    // pixels. The planes are fixed in surface pixels: a translation moves the
    // picture, not the clip.
    const double x0 = static_cast<double>(scaleX) * c.x, y0 = static_cast<double>(scaleY) * c.y;
    const double x1 = static_cast<double>(scaleX) * (c.x + c.w), y1 = static_cast<double>(scaleY) * (c.y + c.h);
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
    // The lock rule decides; GL then follows the remembered mode even where
    // it was that mode already, since a draw may have switched GL's blending
    // since (the mark knows, and spares what is on already).
    const bool refused = mode == BlendUnlock || ((rememberedBlendMode & BlendLocked) && !(mode & BlendLocked));
    takeBlendMode(mode);
    if (!refused)
        blendTo(rememberedBlendMode);
}

void QMGraphicsGL::blendTo(int mode)
{
    const int on = (mode & BlendAlpha) ? BlendAlpha : (mode & BlendAdditive) ? BlendAdditive : BlendOpaque;
    if (on == blendMode)
        return;
    flushBatch();
    if (on == BlendAlpha) {
        gl_.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl_.enable(GL_BLEND);
    } else if (on == BlendAdditive) {
        gl_.blendFunc(GL_SRC_ALPHA, GL_ONE);
        gl_.enable(GL_BLEND);
    } else {
        gl_.disable(GL_BLEND);
    }
    blendMode = on;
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
        // The record's direction as it stands, at infinity (w = 0).
        const float position[4] = {light.direction.x, light.direction.y, light.direction.z, 0.0f};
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

// ----------------------------------------------------- into a sprite

void QMGraphicsGL::beginRenderToSprite(QMSprite* sprite)
{
    if (!context || !frameWindow || !sprite || targetSprite_)
        return;
    // The picture is read back into its pixels at the end.
    if (sprite->width <= 0 || sprite->height <= 0 || !sprite->ensurePixels())
        return;
    // What is drawn into it is not one colour however it started.
    sprite->oneColour = 0;
    if (batchOpen_)
        endTriangles();
    flushBatch();
    // The picture is read back at the end: this frame goes to GL as it comes.
    sendKeptCalls();

    usingFramebuffer_ = false;
    auto* gs = dynamic_cast<QMSpriteGL*>(sprite);
    if (fboAvailable_ && gs) {
        // The texture is the drawing target: make it from the pixels first
        // (which stay, to take the picture read back).
        gs->packAfterUpload = 0;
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
    if (!context)
        return false;
    Window* window = nullptr;
    if (!frameWindow) {
        window = WinShell::mainWindow();
        if (!window || !context->makeCurrent(*window))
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
        context->release(*window);
    return true;
}
