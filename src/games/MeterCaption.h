#pragma once
// The captions beside the games' meters, in the main font, drawn along a
// direction of their own (upwards or downwards beside a meter) and shrunk to
// fit 200 pixels.
#include <cstdint>

#include "render/GDMath.h"

class QMGraphics;

namespace games {
// The layout's string `string` in `colour`, its box at (x, y) boxWidth wide,
// the text running along `along` with its lines stacked along `across`.
void drawMeterCaption(QMGraphics* g, int string, std::uint32_t colour, float x, float y, float boxWidth, Vec2 along,
                      Vec2 across);
// The caption by a minigame's time meter at the screen's left edge, reading
// upwards from the bottom of its box at y: the string the firework game puts
// by its crowd meter, worded to read true beside either meter.
void drawTimeMeterCaption(QMGraphics* g, std::uint32_t colour, float y, float boxWidth);
} // namespace games
