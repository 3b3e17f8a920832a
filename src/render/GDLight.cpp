/*
 * Fills the shared device record from the light's colour, intensity and direction when it is dirty
 * or absent, so Dirty must be set after changing those fields.
 */
#include "render/GDLight.h"

bool GDDirectionalLight::buildDeviceLight()
{
    // Dirty stays set here, so changes are picked up once enabled.
    if (flags & Disabled)
        return false;
    if ((flags & Dirty) || !deviceLight_) {
        // A fresh record: whoever still holds the old one keeps it unchanged.
        auto light = std::make_shared<DeviceLight>();
        light->type = DeviceLight::Directional;
        light->diffuse = {r, g, b, 1.0f};
        if (intensity > 0.0f)
            light->specular = {r * intensity, g * intensity, b * intensity, 1.0f};
        light->direction = {direction.x, direction.y, direction.z};
        deviceLight_ = std::move(light);
        flags &= ~static_cast<std::uint32_t>(Dirty);
    }
    return true;
}
