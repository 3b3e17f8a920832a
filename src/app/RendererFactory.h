#pragma once
// Where the start-up gets its renderers: the one place that knows the
// concrete back ends. Tests hand the start-up a factory of fakes.
#include <memory>

class QMGraphics;

class RendererFactory {
public:
    virtual ~RendererFactory() = default;
    // The Direct3D-like renderer; the start-up calls its initApi and falls
    // back to OpenGL when that fails. Null counts as that failure.
    virtual std::unique_ptr<QMGraphics> createDirect3D(int width, int height) = 0;
    // The OpenGL renderer; it is only checked when its device is made.
    virtual std::unique_ptr<QMGraphics> createOpenGL(int width, int height) = 0;
};

RendererFactory& programRenderers();
