#include "app/RendererFactory.h"

#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"

namespace {

class ProgramRenderers final : public RendererFactory {
public:
    QMGraphics* createDirect3D(int width, int height) override { return new QMGraphicsDX(width, height); }
    QMGraphics* createOpenGL(int width, int height) override { return new QMGraphicsGL(width, height); }
};

} // namespace

RendererFactory& programRenderers()
{
    static ProgramRenderers factory;
    return factory;
}
