/*
 * Binds the start-up's renderer requests to the concrete back ends, building a new renderer, owned
 * by the caller, on each call.
 */
#include "app/RendererFactory.h"

#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"

namespace {

class ProgramRenderers final : public RendererFactory {
public:
    std::unique_ptr<QMGraphics> createDirect3D(int width, int height) override
    {
        return std::make_unique<QMGraphicsDX>(width, height);
    }
    std::unique_ptr<QMGraphics> createOpenGL(int width, int height) override
    {
        return std::make_unique<QMGraphicsGL>(width, height);
    }
};

} // namespace

RendererFactory& programRenderers()
{
    // Built on the first call, then shared.
    static ProgramRenderers factory;
    return factory;
}
