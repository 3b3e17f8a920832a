#pragma once
// The program's own small pictures, drawn in code: the start-up splash and
// the window icon. ARGB words, row after row.
#include <cstdint>
#include <vector>

struct ProgramImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// 200 x 147: an evening sea with an island and a rising sun, in a frame.
ProgramImage makeSplashPicture();

// 32 x 32: a round sun over a wave, transparent around it.
ProgramImage makeWindowIcon();
