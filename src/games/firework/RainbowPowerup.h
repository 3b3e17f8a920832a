#pragma once
// The rainbow power-up: the pressed tile becomes the same cell of the
// "Firework Rainbow" picture, which completes a rocket of any colour. On the
// board only a cell that takes a wildcard turns; on the belt any does. A
// tile already of the rainbow, or a cell the rainbow picture lacks, changes
// nothing and spends nothing. The board reaches it through its hook.
#include "puzzle/Hud.h"

class QMGraphics;
class SubImage;

void paintRainbow(Tile* tile, bool wildcardCellsOnly);

// The stripe scroll of the rainbow cells, advanced by the firework game; 0..1.
// It runs on from one level to the next, so it stays program-wide rather
// than in a level's record; RocketGame::resetState returns it to 0.
inline float rainbowPhase = 0;

// A rainbow cell (TilePicture::drawCell): the scrolling stripe shows through
// the cell's opaque parts, the cell's own picture at half strength over it.
// Without the stripe image, the plain cell.
void drawRainbowCell(QMGraphics* g, const SubImage& cell, const float quad[4], float alpha);
