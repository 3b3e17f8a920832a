#pragma once
// Lights of the 3D layer. A light keeps a shared device-light record that it
// rebuilds when marked dirty; the 3D layer's hardware slots share it too.
#include <cstdint>
#include <memory>

#include "render/DeviceLight.h"
#include "render/GDMath.h"

class GDLight {
public:
    GDLight() = default;
    GDLight(const GDLight&) = delete;
    GDLight& operator=(const GDLight&) = delete;

    // Makes the cached record current; false while the light is disabled.
    virtual bool buildDeviceLight() = 0;
    virtual ~GDLight() = default;

    const std::shared_ptr<DeviceLight>& deviceLight() const { return deviceLight_; }

protected:
    std::shared_ptr<DeviceLight> deviceLight_;
};

class GDDirectionalLight : public GDLight {
public:
    enum : std::uint32_t {
        Dirty = 0x01, // the cached record must be rebuilt
        Disabled = 0x02,
    };

    bool buildDeviceLight() override;

    float r = 1.0f, g = 1.0f, b = 1.0f;
    float intensity = 0.0f; // specular strength; 0 or below: no specular
    std::uint32_t flags = Dirty;
    Vec3 direction{0.0f, 0.0f, 1.0f};
};
