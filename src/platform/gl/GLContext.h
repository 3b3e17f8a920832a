#pragma once
// The OpenGL rendering context on one of our windows: the stand-in for the
// pixel-format and context calls of the system the game was made for.
// A context is current on the calling thread between makeCurrent and
// release; GL calls outside that go nowhere.
#include <memory>
#include <string>

class Window;

namespace glcontext {

// The pixel format every GL window gets: double-buffered RGBA with 24 colour
// bits (16 when sixteenBit), 24 depth bits and a compatibility (legacy)
// profile. The format is fixed when a window is created, so this must run
// before the window the renderer draws into exists. Starts video if needed.
bool prepareWindowFormat(bool sixteenBit, std::string* error = nullptr);

struct ContextInfo {
    std::string vendor;
    std::string renderer;
    std::string version;
    int depthBits = 0;
    bool doubleBuffered = false;
    bool framebufferObjects = false; // EXT_framebuffer_object is offered
};

class GLContext {
public:
    // A context for the window (made with WindowDesc::openGL). It is left
    // not current. Null and the reason in *error on failure.
    static std::unique_ptr<GLContext> create(Window& window, std::string* error = nullptr);

    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current for drawing into the window.
    bool makeCurrent(Window& window, std::string* error = nullptr);
    // Leaves no context current on this thread.
    void release(Window& window);
    // Shows the back buffer (current context only).
    void swap(Window& window);

    const ContextInfo& info() const { return info_; }

private:
    GLContext() = default;
    void* handle_ = nullptr;
    ContextInfo info_;
};

// A GL procedure by name, or null; for the few calls past GL 1.1 that are
// used only where the context offers them.
void* procAddress(const char* name);

} // namespace glcontext
