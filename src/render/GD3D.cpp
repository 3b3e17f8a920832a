/*
 * Runs the 3D part of a frame as renderer state changes around a stack of cameras, and keeps the
 * current light table. The order is beginScene, pushCamera, endScene, finishFrame; endScene calls
 * flushQueues itself and pops one camera, so it must pair with pushCamera. Light sets come from a
 * pool: the first ambient or addLight call makes the top set, and releaseLights returns the sets
 * without deleting the lights in them.
 */
#include "render/GD3D.h"

#include <memory>
#include <vector>

#include "render/DeviceLight.h"
#include "render/GDCamera.h"
#include "render/GDLight.h"
#include "render/QMGraphics.h"
#include "render/QMGraphicsGL.h"

namespace {

GDCamera* g_cameraTop = nullptr;
LightSet* g_lightSetTop = nullptr;
std::shared_ptr<DeviceLight> g_hardwareLights[GD3D::kHardwareLights];

// Light sets come from a pool that grows eight at a time and is released
// whole at exit.
struct LightSetPool {
    // Each block is a separate array, so pointers to sets stay valid when the vector grows.
    std::vector<std::unique_ptr<LightSet[]>> blocks;
    LightSet* free = nullptr;

    LightSet* take()
    {
        if (!free) {
            constexpr int kBlock = 8;
            blocks.push_back(std::make_unique<LightSet[]>(kBlock));
            LightSet* block = blocks.back().get();
            for (int i = 0; i < kBlock; ++i) {
                block[i].next = free;
                free = &block[i];
            }
        }
        LightSet* s = free;
        // The link must be read before the set is reset to its defaults, which clears it.
        free = s->next;
        *s = LightSet();
        return s;
    }
    void give(LightSet* s)
    {
        s->next = free;
        free = s;
    }
};
LightSetPool g_pool;

// On other renderers, or with none, cameras are still stacked but no transforms are applied.
bool isThreeD(QMGraphics* g)
{
    if (!g)
        return false;
    int t = g->getRendererType();
    return t == RendererOpenGL || t == RendererDirect3D;
}

void applyCamera(QMGraphics* g, GDCamera* camera)
{
    if (!camera || !isThreeD(g))
        return;
    if (g->getRendererType() == RendererOpenGL)
        camera->applyGL(g);
    else
        camera->applyD3D(g);
}

void hardwareLightsOff(QMGraphics* g)
{
    for (int i = 0; i < GD3D::kHardwareLights; ++i) {
        g->disableLight(i);
        // This drops only the slot's share of the record; a light that holds the same record keeps
        // it.
        g_hardwareLights[i].reset();
    }
    g->setAmbient(0xFFFFFFFFu);
}

LightSet* topLightSet()
{
    if (!g_lightSetTop)
        g_lightSetTop = g_pool.take();
    return g_lightSetTop;
}

} // namespace

namespace GD3D {

void beginScene(Window*, std::uint32_t colour, int clearFlags)
{
    QMGraphics* g = QMGraphics::current();
    if (!g)
        return;
    // applyGL narrows the viewport to the camera's rectangle, so the full size is restored before
    // the new frame.
    if (auto* gl = dynamic_cast<QMGraphicsGL*>(g))
        gl->setSceneViewport(0, 0, g->width, g->height);
    g->clear(colour, clearFlags);
    g->setCullMode(CullCounterClockwise);
}

void pushCamera(GDCamera* camera)
{
    if (!camera)
        return;
    // The link lives in the camera itself, so a camera may be on the stack only once: pushing the
    // top one again would make it point to itself. The stack does not own it, so it must outlive
    // its stay.
    camera->nextOnStack = g_cameraTop;
    g_cameraTop = camera;
    QMGraphics* g = QMGraphics::current();
    if (!isThreeD(g))
        return;
    if (g->getRendererType() == RendererOpenGL) {
        camera->applyGL(g);
    } else {
        camera->applyD3D(g);
        g->resetState(0, 0);
    }
}

void flushQueues()
{
    QMGraphics* g = QMGraphics::current();
    if (!g)
        return;
    hardwareLightsOff(g);
    g->setDepthMode(0x10);
    applyCamera(g, g_cameraTop);
    g->setDepthMode(DepthWriteOff);
    g->setDepthMode(DepthWriteOff);
    applyCamera(g, g_cameraTop);
    g->setDepthMode(0x10);
    hardwareLightsOff(g);
    g->setAlphaTest(AlphaTestGreater, 1);
}

void endScene()
{
    // The queues need the top camera, so they are flushed before it is popped.
    flushQueues();
    if (GDCamera* top = g_cameraTop) {
        g_cameraTop = top->nextOnStack;
        top->nextOnStack = nullptr;
    }
    if (QMGraphics* g = QMGraphics::current())
        g->endPass();
}

void finishFrame()
{
    QMGraphics* g = QMGraphics::current();
    if (!g)
        return;
    g->setDepthMode(0x10);
    g->resetView();
}

GDCamera* currentCamera() { return g_cameraTop; }

void setLightSetAmbient(std::uint32_t colour) { topLightSet()->ambient = colour; }

GDLight* addLight(GDLight* light, int index)
{
    LightSet* set = topLightSet();
    // Index 3 replaces entry 3, while 0 or below searches for a free entry, so entry 0 is filled
    // only by the search. An index of 8 or more hands the light straight back.
    if (index > 0) {
        if (index >= LightSet::kLights)
            return light;
        GDLight* old = set->lights[index];
        set->lights[index] = light;
        return old;
    }
    for (GDLight*& slot : set->lights) {
        if (!slot) {
            slot = light;
            return nullptr;
        }
    }
    return light;
}

GDLight* removeLight(GDLight* light)
{
    // A null light would otherwise match the first empty entry.
    if (!light || !g_lightSetTop)
        return nullptr;
    for (GDLight*& slot : g_lightSetTop->lights) {
        if (slot == light) {
            slot = nullptr;
            return light;
        }
    }
    return nullptr;
}

void releaseLights()
{
    while (LightSet* s = g_lightSetTop) {
        // give overwrites next, so the top moves on first.
        g_lightSetTop = s->next;
        g_pool.give(s);
    }
    if (QMGraphics* g = QMGraphics::current())
        hardwareLightsOff(g);
    else
        for (auto& h : g_hardwareLights)
            h.reset();
}

LightSet* currentLightSet() { return g_lightSetTop; }

} // namespace GD3D
