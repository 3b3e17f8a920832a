/*
 * Puts four render-layer globals back to their start values; sleepFor is pointed at the platform's
 * sleepMilliseconds again.
 */
#include "render/RenderState.h"

#include "platform/Clock.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"

void resetRenderState()
{
    uiGlobalAlpha = 256;
    QMGraphics::rememberedBlendMode = 0;
    QMGraphicsGL::rescaleNormals = false;
    QMGraphicsDX::sleepFor = sleepMilliseconds;
}
