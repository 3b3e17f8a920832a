#pragma once
// Loads a UI file and plays it the way the game would for a few steps:
// every tree shown under an 800 x 600 main root, every sequence started,
// then updates, draws, event lists and clicks on every clickable widget,
// with the sequence player advancing between them. Shared by the UI file
// harness and the pack harness.
#include <cstddef>
#include <cstdint>

namespace fuzz {

void loadAndPlayUi(const uint8_t* data, size_t size);

} // namespace fuzz
