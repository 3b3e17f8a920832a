#pragma once
// Program-wide state of the Direct3D renderer, shared with the sprites'
// textures and the vertex buffer pool: the graphics system object, the
// device, the present parameters and capabilities, and the state the
// renderer remembers on behalf of the device.
#include <memory>
#include <thread>

#include "platform/d3d/SoftDevice.h"

struct DXGlobals {
    std::unique_ptr<SoftSystem> d3d;
    std::unique_ptr<SoftDevice> device;
    SoftPresentParams presentParams;
    SoftCaps caps;
    // 0: no vertex shaders; 1: vertex but no pixel shaders; 2: both.
    int hardwareTier = 0;
    bool creatingDevice = false;
    bool deviceResetting = false;
    int rememberedDepthMode = 4;
    // Linear/point state last set on stage 0; bit 0 set counts as linear.
    int currentFilter = -1;
    // The thread the renderer was made on; the only one that may use the device.
    std::thread::id renderThread;
};

DXGlobals& dxGlobals();

// True when both the graphics system and the device exist and the caller is
// the renderer's thread.
bool dxDeviceUsable();
