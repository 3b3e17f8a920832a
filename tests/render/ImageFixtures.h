#pragma once
// Image files made at test time with the libpng and libjpeg encoders, so no
// binary fixtures live in the tree.
#include <cstdint>
#include <functional>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct PngRecipe {
    int width = 4;
    int height = 3;
    int colourType = 6; // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // Palette images: entries as RGB; tRNS alphas (may be shorter, or empty for none).
    std::vector<uint32_t> palette;
    std::vector<uint8_t> paletteAlpha;
    // Sample values of pixel (x, y), channel c, at the file's bit depth.
    std::function<unsigned(int x, int y, int c)> sample;
};

// Encodes a PNG; an empty result means the encoder refused the layout.
Bytes makePng(const PngRecipe& recipe);
// A simple RGBA picture from RGBA words (bytes R, G, B, A as a little-endian word).
Bytes makeRgbaPng(int width, int height, const std::vector<uint32_t>& pixels);

struct JpegRecipe {
    int width = 16;
    int height = 16;
    int components = 3; // 1 grey, 3 RGB, 4 CMYK (written with the Adobe marker)
    int quality = 95;
    bool progressive = false;
    std::function<unsigned(int x, int y, int c)> sample;
};
Bytes makeJpeg(const JpegRecipe& recipe);

// A PNG signature and IHDR only, claiming the given size (for size checks).
Bytes pngHeaderClaiming(uint32_t width, uint32_t height);

inline uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | (g << 8) | (b << 16) | (a << 24); }

} // namespace fixtures
