#pragma once
// The caption beside a minigame's time meter: the firework game's time
// caption, which the memory-pairs and popping-stacks games use as well (the
// string the fuse and firework games put by their crowd meter would name a
// meter these games do not have). It reads upwards from the bottom of its
// box, at the screen's left edge, and shrinks to fit 200 pixels.
#include <cstdint>

class QMGraphics;

namespace games {
// The caption in `colour`, its box's bottom at y and boxWidth wide.
void drawTimeMeterCaption(QMGraphics* g, std::uint32_t colour, float y, float boxWidth);
} // namespace games
