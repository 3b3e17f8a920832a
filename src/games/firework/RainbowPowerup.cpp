/*
 * Turns a tile into its rainbow counterpart and paints such cells. paintRainbow gets through all
 * its refusals before it changes the tile and consumes the armed power-up. drawRainbowCell masks a
 * stripe through the depth buffer, takes the stripe's horizontal offset from the shared
 * rainbowPhase, and sets the depth mode and alpha test again before the last layer.
 */
#include "games/firework/RainbowPowerup.h"

#include <algorithm>

#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/TileKinds.h"

namespace {
// White at the alpha (0..1), as the board's cells are tinted.
uint32_t whiteAlpha(float alpha)
{
    // Clamping first keeps the shifted value within one byte; the cast truncates, so 0.5 gives
    // 127.
    const int a = static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return (static_cast<uint32_t>(a) << 24) | 0x00FFFFFFu;
}
} // namespace

void paintRainbow(Tile* tile, bool wildcardCellsOnly)
{
    if (!tile || !tile->cell)
        return;
    const TilePicture* picture = tile->cell->picture;
    if (wildcardCellsOnly && (!tile->cell->acceptsWildcard || !picture))
        return;
    if (picture && picture->id == TileKind::kFireworkRainbow)
        return;
    TilePicture* rainbow = findTilePicture(TileKind::kFireworkRainbow);
    // The same cell index is looked up in the rainbow picture, so the tile keeps its place within
    // the shape.
    SubImage* cell = rainbow ? rainbow->cell(tile->cell->index) : nullptr;
    if (!cell)
        return;
    boardFx()->sparkles24(tile->x, tile->y - LevelState::tileHeight / 2);
    tile->setSubImage(cell);
    GameManager::consumeArmedPowerup();
    boardFx()->sound(Sfx::Banana, 0.25f, 1);
}

void drawRainbowCell(QMGraphics* g, const SubImage& cell, const float quad[4], float alpha)
{
    const uint32_t white = whiteAlpha(alpha);
    const float x0 = quad[0], y0 = quad[1], x1 = quad[2], y1 = quad[3];
    const UIrect& src = cell.sourceRect;
    const float u0 = src.x, v0 = src.y, u1 = src.x + src.w, v1 = src.y + src.h;
    QMSprite* stripe = boardart::image(boardart::RainbowStripe);
    if (!stripe) {
        g->drawSpriteCoordsColour(cell.sheet, white, x0, y0, x1, y1, u0, v0, u1, v1);
        return;
    }
    // The cell's transparent parts are marked nearer in the depth buffer, so
    // the stripe drawn next shows only inside the cell.
    g->setDepth(0.001f);
    g->setAlphaTest(AlphaTestLess, 128);
    g->drawSpriteCoordsColour(cell.sheet, 0xFF00FF00u, x0, y0, x1, y1, u0, v0, u1, v1);
    g->setDepth(0.0f);
    g->setDepthMode(DepthLess);
    g->setAlphaTest(AlphaTestGreater, 128);
    // The source span equals the quad's width, so the stripe scrolls without stretching sideways:
    // a 256-wide stripe at phase 0.25 starts at source x 64.
    const float su = static_cast<float>(stripe->width) * rainbowPhase;
    g->drawSpriteCoordsColour(stripe, white, x0, y0, x1, y1, su, 0, su + (x1 - x0), 128);
    g->setDepthMode(DepthLessEqual);
    g->setAlphaTest(0, 0);
    // At full alpha this layer is tinted with alpha 127, which leaves the stripe visible beneath
    // it.
    g->drawSpriteCoordsColour(cell.sheet, whiteAlpha(alpha * 0.5f), x0, y0, x1, y1, u0, v0, u1, v1);
}
