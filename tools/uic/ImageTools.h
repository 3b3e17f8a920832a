#pragma once
// Pictures for the UI file: what the game's decoder will make of an embedded
// file, and small generated pictures encoded as PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace uic {

struct ImageInfo {
    bool ok = false;
    std::string error; // why the game could not use it
    std::string kind;  // "png" or "jpeg"
    int width = 0, height = 0;
    std::vector<std::string> warnings;
};

// Checks an embedded file (with its optional 4-byte tag) against what the
// game's decoder accepts: PNG of 8 to 10,000,000 bytes in RGB, RGBA,
// grey+alpha, palette (or grey with a transparency chunk), 8 bits or less a
// sample; JPEG of three components. The picture is decoded to be sure.
ImageInfo inspectImage(const std::vector<uint8_t>& bytes);

// A generated picture: a fill, an optional checker of a second colour in
// cells of `cell` pixels, and an optional border. Colours are 0xAARRGGBB.
struct GeneratedImage {
    int width = 1, height = 1;
    uint32_t fill = 0xFFFFFFFFu;
    bool checker = false;
    uint32_t checkerColour = 0;
    int cell = 8;
    bool border = false;
    uint32_t borderColour = 0;
    int borderWidth = 1;
};

// RGBA PNG bytes, the same for the same picture on every run.
std::vector<uint8_t> encodeGenerated(const GeneratedImage& image);

// The smallest useful picture, for placeholders: 1 x 1, transparent.
std::vector<uint8_t> placeholderPng();

// File extension for a dumped picture: "png", "jpg" or "bin".
std::string imageExtension(const std::vector<uint8_t>& bytes);

} // namespace uic
