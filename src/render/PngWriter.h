#pragma once
// Saves pictures as PNG files through libpng: any device surface, a sprite's
// pixels, or a plain block of words. For tests and for looking at frames.
#include <cstdint>
#include <string>

class SoftSurface;
class QMSprite;

enum class PngPixelOrder {
    ARGB, // 0xAARRGGBB words, as device surfaces and captures hold them
    RGBA, // bytes R, G, B, A in memory, as sprite pixels hold them
};

// pitch is in pixels (0: width). Without keepAlpha the file is RGB.
// False with the reason in *error when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const uint32_t* pixels, int pitch, PngPixelOrder order,
              bool keepAlpha, std::string* error = nullptr);

// A colour surface as an RGB file (depth surfaces are refused).
bool writeSurfacePng(const std::string& path, const SoftSurface& surface, std::string* error = nullptr);

// The image part (width x height) of a sprite's pixels, with alpha.
bool writeSpritePng(const std::string& path, const QMSprite& sprite, std::string* error = nullptr);
