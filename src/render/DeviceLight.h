#pragma once
// A hardware light as the renderers take it: the field layout of a
// Direct3D 8 light record, so the software device can take it as it is.

struct DeviceLightColour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct DeviceLightVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct DeviceLight {
    enum Type : int { Point = 1, Spot = 2, Directional = 3 };

    int type = Directional;
    DeviceLightColour diffuse;
    DeviceLightColour specular;
    DeviceLightColour ambient;
    DeviceLightVector position;
    DeviceLightVector direction;
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
};

static_assert(sizeof(DeviceLight) == 104, "DeviceLight keeps the 104-byte light record layout");
