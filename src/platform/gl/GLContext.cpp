/*
 * Sets up OpenGL drawing through SDL: first the pixel format, then a context on a finished window.
 * prepareWindowFormat has to run before the window is created, and create after it. The new
 * context is current just long enough to fill in its ContextInfo. Callers then make it current,
 * draw, swap and release. Failures come back as false or null, with the reason in the optional
 * error string.
 */
#include "platform/gl/GLContext.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>

#include "platform/Window.h"
#include "platform/detail/SdlAccess.h"

namespace glcontext {

namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string glString(GLenum name)
{
    // glGetString answers null when no context is current, and a std::string must not be built
    // from null.
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

bool prepareWindowFormat(bool sixteenBit, std::string* error)
{
    if (!sdl::ensureVideo(error))
        return false;
    int bits = sixteenBit ? 5 : 8;
    // SDL answers 0 for each accepted attribute and a negative value otherwise, so the OR of all
    // results is 0 only if every one was accepted.
    int ok = 0;
    ok |= SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits);
    // Green takes the spare bit of a 16-bit format: 5 + 6 + 5 = 16.
    ok |= SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteenBit ? 6 : 8);
    ok |= SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits);
    ok |= SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    // SDL treats this as a minimum, so the context may have more; ContextInfo::depthBits holds
    // what it really got.
    ok |= SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    ok |= SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    ok |= SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer is immediate-mode GL 1.1: never a core profile.
    ok |= SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    ok |= SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    ok |= SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    if (ok != 0) {
        setError(error, std::string("the GL pixel format cannot be requested: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::unique_ptr<GLContext> GLContext::create(Window& window, std::string* error)
{
    SDL_Window* w = sdl::windowHandle(window);
    if (!w) {
        setError(error, "the window is not a system window");
        return nullptr;
    }
    // SDL fixes this flag when the window is created, so a window made without it cannot get a
    // context later.
    if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL)) {
        setError(error, "the window was not made for OpenGL");
        return nullptr;
    }
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (!c) {
        setError(error, std::string("no OpenGL context: ") + SDL_GetError());
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<GLContext> ctx(new GLContext());
    // From here on the destructor deletes the SDL context.
    ctx->handle_ = c;
    // SDL makes a new context current; read what we got while it is.
    ContextInfo& info = ctx->info_;
    info.vendor = glString(GL_VENDOR);
    info.renderer = glString(GL_RENDERER);
    info.version = glString(GL_VERSION);
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    info.depthBits = depth;
    GLboolean dbl = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &dbl);
    info.doubleBuffered = dbl == GL_TRUE;
    // The extension query also needs a current context, so it stays before the MakeCurrent below.
    info.framebufferObjects = SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object") == SDL_TRUE;
    SDL_GL_MakeCurrent(w, nullptr);
    return ctx;
}

GLContext::~GLContext()
{
    if (handle_)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(handle_));
}

bool GLContext::makeCurrent(Window& window, std::string* error)
{
    SDL_Window* w = sdl::windowHandle(window);
    if (!w || SDL_GL_MakeCurrent(w, static_cast<SDL_GLContext>(handle_)) != 0) {
        setError(error, std::string("the OpenGL context cannot be made current: ") + SDL_GetError());
        return false;
    }
    return true;
}

void GLContext::release(Window& window)
{
    if (SDL_Window* w = sdl::windowHandle(window))
        SDL_GL_MakeCurrent(w, nullptr);
}

void GLContext::swap(Window& window)
{
    if (SDL_Window* w = sdl::windowHandle(window))
        SDL_GL_SwapWindow(w);
}

void* procAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

} // namespace glcontext
