#pragma once
// The hanging sway shared by the swinging signs and the palm leaves: a swing
// value over one cycle, and rectangles turned about a pivot.
#include <cmath>

#include "render/GDMath.h"
#include "render/UIrect.h"

namespace swing {

// Over one cycle of the phase (0..1): from 0 down to -1 and back by the
// middle, then up to 1 and back, fast through 0 and slow at the ends.
inline float shape(float phase)
{
    const float q = phase <= 0.5f ? phase : 1 - phase;
    float r = 2 * q;
    if (r > 0.5f)
        r = 1 - r;
    const float s = 1 - (1 - 2 * r) * (1 - 2 * r);
    return phase <= 0.5f ? -s : s;
}

// The corners of r (top-left, top-right, bottom-left, bottom-right), taken
// relative to the pivot, turned by the angle in degrees, then moved by the
// pivot and the origin.
inline void turnRect(const UIrect& r, float pivotX, float pivotY, float degrees, float originX, float originY,
                     Vec2 out[4])
{
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float xs[4] = {r.x, r.x + r.w, r.x, r.x + r.w};
    const float ys[4] = {r.y, r.y, r.y + r.h, r.y + r.h};
    for (int i = 0; i < 4; ++i) {
        const float x = xs[i] - pivotX, y = ys[i] - pivotY;
        out[i].x = x * c + y * s + pivotX + originX;
        out[i].y = y * c - x * s + pivotY + originY;
    }
}

} // namespace swing
