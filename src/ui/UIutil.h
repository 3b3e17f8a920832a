#pragma once
// Small numeric helpers of the widget code.
#include <cmath>
#include <cstdint>

// Truncation toward zero as the layout rules use it, but defined for every
// float: NaN gives 0 and values beyond the int range stop at its ends.
inline int uiTrunc(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// A colour with its alpha multiplied by uiGlobalAlpha / 256.
inline uint32_t uiScaleAlpha(uint32_t argb, int globalAlpha)
{
    uint32_t a = ((argb >> 24) * static_cast<uint32_t>(globalAlpha < 0 ? 0 : globalAlpha)) >> 8;
    if (a > 255)
        a = 255;
    return (argb & 0x00FFFFFFu) | (a << 24);
}
