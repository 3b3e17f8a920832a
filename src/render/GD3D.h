#pragma once
// The per-frame 3D pass and the light registry. The pass only sets and
// resets renderer state around the screen's (empty) 3D hooks: viewport and
// scissor, culling, the camera's transforms, depth modes, the hardware
// lights (kept off) and the alpha test. Main thread only.
#include <cstdint>

class GDCamera;
class GDLight;
class Window;

// Up to eight lights with an ambient colour; sets stack, the top one holds
// the current light table.
struct LightSet {
    static constexpr int kLights = 8;
    GDLight* lights[kLights] = {};
    std::uint32_t ambient = 0x20202020u;
    LightSet* next = nullptr;
};

namespace GD3D {

constexpr int kHardwareLights = 4;

// The pass, in the order a screen's render runs it.
void beginScene(Window* window, std::uint32_t colour, int clearFlags);
void pushCamera(GDCamera* camera);
void flushQueues();
void endScene();
void finishFrame();

// The camera on top of the stack, or null between frames.
GDCamera* currentCamera();

void setLightSetAmbient(std::uint32_t colour);
// index above 0: that entry is replaced and its previous light returned.
// Otherwise the first empty entry takes the light and null is returned;
// when all eight are taken the light is refused and returned itself, so the
// caller knows it still owns it and nothing was displaced.
GDLight* addLight(GDLight* light, int index);
// Clears the entry holding the light and returns it; null when it is not in
// the table or there is no table.
GDLight* removeLight(GDLight* light);
// Every light set back to the pool, then the hardware lights off.
void releaseLights();
LightSet* currentLightSet();

} // namespace GD3D
