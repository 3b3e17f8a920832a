#pragma once
// Packed 0xAARRGGBB colours: setting the alpha channel of a colour.
#include <algorithm>
#include <cstdint>

// `rgb` with its alpha channel set to `alpha`, held to 0..255 so a value
// past either end never wraps into the colour bits.
constexpr uint32_t withAlpha(uint32_t rgb, int alpha)
{
    return (rgb & 0x00FFFFFFu) | (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24);
}

// The same with the alpha as a fraction, 1 being opaque.
constexpr uint32_t withUnitAlpha(uint32_t rgb, float alpha) { return withAlpha(rgb, static_cast<int>(255.0f * alpha)); }
