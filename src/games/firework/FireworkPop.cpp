#include "games/firework/FireworkPop.h"

#include <cmath>
#include <cstdint>

#include "engine/Random.h"
#include "fx/FxHooks.h"
#include "games/firework/RocketFx.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pool.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

namespace {

BlockPool<sizeof(FireworkPop), 16>& fireworkPopPool()
{
    static BlockPool<sizeof(FireworkPop), 16> pool;
    return pool;
}

constexpr float kDegToRad = 0.017453292f;

// Launch sounds by the rocket's size in tiles.
constexpr uint32_t kSmallRocketBelow = 5, kMedRocketBelow = 15;

// Output frames the burst's far pop and crackle wait before they sound.
constexpr uint32_t kPopDelayFrames = 5000, kCrackleDelayFrames = 4000;

bool isBottomCell(const Tile* t) { return t->cell && !t->cell->joinsDown(); }

bool isFirstCell(const Tile* t) { return t->cell && t->cell->picture && t->cell == t->cell->picture->firstCell; }

uint32_t burstColourOf(const Tile* t)
{
    return t && t->cell && t->cell->picture ? t->cell->picture->glowColour : 0xFFFFFFFFu;
}

} // namespace

void* FireworkPop::operator new(std::size_t size) { return fireworkPopPool().take(size); }
void FireworkPop::operator delete(void* p, std::size_t size) { fireworkPopPool().give(p, size); }

int liveFireworkPopBlocks() { return fireworkPopPool().live(); }

float FireworkPop::crouch() const
{
    if (launchTimer < 0.75f)
        return 0;
    const float p = (launchTimer - 0.75f) * 4;
    return p <= 0.5f ? 2 * p : 2 * (1 - p);
}

// While the board still moves the copies (the hidden flag), their positions
// are absolute and the group centres on them.
void FireworkPop::recentreOnBoard()
{
    float sx = 0, sy = 0;
    for (Tile* t = tiles; t; t = t->up) {
        sx += t->x;
        sy += t->y - LevelState::tileHeight * 0.5f;
    }
    const float n = static_cast<float>(tileCount);
    centre[0] = sx / n;
    centre[1] = sy / n;
}

void FireworkPop::shake()
{
    jitterX = 0.25f * jitterX + 0.75f * (2 * frand(1) - 1) * 8;
    jitterY = 0.25f * jitterY + 0.75f * 4 * frand(1);
}

void FireworkPop::settle(Tile* t) const
{
    if (!(t->flags & Tile::Hidden))
        return;
    t->x -= centre[0];
    t->y -= centre[1];
    t->flags &= static_cast<uint16_t>(~Tile::Hidden);
}

bool FireworkPop::update(float dt)
{
    shake();

    if (!started) {
        started = 1;
        boardFx()->sound(rocketsfx::FuseHiss, 0.25f, 1.0f);
        if (tileCount > 0) {
            // Nothing has made the copies relative yet, so every one still
            // holds its absolute position, whether or not the board has moved
            // it this step; marking them all keeps the centre a mean of them.
            for (Tile* t = tiles; t; t = t->up)
                t->flags |= Tile::Hidden;
            recentreOnBoard();
            bounds[0] = bounds[1] = 10000;
            bounds[2] = bounds[3] = -10000;
            const float n = static_cast<float>(tileCount);
            for (Tile* t = tiles; t; t = t->up) {
                if (isFirstCell(t)) {
                    GameManager::decrementGoal();
                    boardFx()->ring(centre[0], centre[1] + 8 * n, 12, 256 + 16 * n, 128 * n, 8, 24,
                                    t->cell->averageColour, irand(3), 5);
                }
                const float rx = t->x - centre[0], ry = t->y - centre[1];
                bounds[0] = std::fmin(bounds[0], rx);
                bounds[1] = std::fmin(bounds[1], ry);
                bounds[2] = std::fmax(bounds[2], rx);
                bounds[3] = std::fmax(bounds[3], ry);
            }
        }
    }

    const float a = angle * kDegToRad;
    const float s = std::sin(a), c = std::cos(a);

    if (!rising) {
        // Falling as sparks: the burst once the fuse is half burnt.
        const float v = speed * dt;
        const float step = v * v;
        fuse -= 0.25f * dt;
        if (fuse < 0.5f) {
            rocketFx()->delayedSound(Sfx::DistantPop, 1.0f, 0.9f + 0.2f * frand(1), kPopDelayFrames);
            if (frand01() < 0.5f)
                rocketFx()->delayedSound(irand(2) ? rocketsfx::Crackle2 : rocketsfx::Crackle1, 1.0f, 1.0f,
                                         kCrackleDelayFrames);
            rocketFx()->fireworkBurst(centre[0], centre[1], burstColourOf(tiles));
            if (levelHooks.recordCompletedChain && tiles)
                levelHooks.recordCompletedChain(tiles);
            return false;
        }
        centre[0] += step * s;
        centre[1] += 0.5f * step * -c;
        return true;
    }

    float ox = 0, oy = 0;
    bool launchNow = false;
    if (launchTimer >= 1.0f) {
        // The flight moves the square of speed x dt, with the speed before this step.
        const float v = speed * dt;
        const float step = v * v;
        speed += 500 * dt;
        centre[0] += step * s;
        centre[1] += step * -c;
        if (centre[1] + bounds[3] < 0) {
            // The whole group is above the screen: turn to fall back toward
            // the middle, between 155 and 215 degrees.
            centre[1] = -bounds[3];
            const float half = static_cast<float>(fxScreenWidth()) / 2;
            const float u = half > 0 ? (centre[0] - half) / half : 0;
            rising = 0;
            angle = u * 20 + 180 - 5 + 10 * frand(1);
            fuse = 1.0f;
            speed = 100;
        }
    } else {
        launchTimer += dt;
        if (launchTimer >= 1.0f) {
            launchNow = true;
            // Each launched cell counts for its picture's share in the results.
            for (Tile* t = tiles; t; t = t->up)
                if (t->cell)
                    ++t->cell->launchCount;
            if (tileCount < kSmallRocketBelow)
                boardFx()->sound(rocketsfx::SmallRocketLaunch, 0.5f, 0.9f + 0.2f * frand(1));
            else if (tileCount < kMedRocketBelow)
                boardFx()->sound(rocketsfx::MedRocketLaunch, 1.0f, 0.9f + 0.2f * frand(1));
            else
                boardFx()->sound(rocketsfx::BigRocketLaunch, 1.0f, 0.9f + frand(0.2f));
        }
        const float t = launchTimer;
        ox = jitterX * t;
        oy = jitterY * t + 3 * LevelState::tileHeight * 0.35f * crouch();
    }

    if (tiles && (tiles->flags & Tile::Hidden))
        recentreOnBoard();
    for (Tile* t = tiles; t; t = t->up) {
        settle(t);
        if (!isBottomCell(t))
            continue;
        const float px = t->x + centre[0] + ox, py = t->y + centre[1] + oy;
        if (launchNow)
            rocketFx()->star(px, py, 1.0f);
        // Exhaust near the left or top edge would show outside the scene.
        if (py > 32 && px > 32)
            rocketFx()->rocketExhaust(px, py, launchTimer < 1.0f);
    }
    return true;
}

void FireworkPop::draw(QMGraphics* g)
{
    if (!started || !g)
        return;
    const float W = LevelState::tileWidth, H = LevelState::tileHeight;
    if (rising) {
        const float b = -angle * kDegToRad;
        const float c = std::cos(b), s = std::sin(b);
        float sx = 1, sy = 1, ox = 0, oy = 0;
        if (launchTimer < 1.0f) {
            const float k = crouch();
            sx = 1 + 0.35f * k;
            sy = 1 - 0.35f * k;
            ox = jitterX * launchTimer;
            oy = jitterY * launchTimer + (1 - sy) * H * 3;
        }
        for (Tile* t = tiles; t; t = t->up) {
            if (!t->cell)
                continue;
            const float rx = t->x + ox, ry = t->y + oy;
            t->cell->drawTransformed(g, rx, ry, centre[0], centre[1], c, s, sx, sy, 1);
            const float dx = centre[0] + (rx * c + ry * s) * sx;
            const float dy = centre[1] + (ry * c - rx * s) * sy;
            if (LevelState::showLinks)
                t->drawLinks(g, dx, dy, sx * W / 72, sy * H / 36);
            if (t->coin)
                t->coin->drawAt(g, dx, dy, 1);
        }
        return;
    }
    // Falling: only a glowing spark above each bottom cell.
    QMSprite* sheet = boardFx()->particleSheet();
    if (!sheet)
        return;
    // The size flickers with the shake, itself random and renewed every
    // update, so that drawing takes nothing from the game's generator and a
    // frame drawn more or less leaves the game's sequence alone.
    const float flicker = jitterY / 4;
    const float f = 0.2f * flicker + 0.45f * (fuse - 0.25f);
    const uint32_t alpha = static_cast<uint32_t>(static_cast<int>(std::fabs(jitterX) * 255)) & 0xFFu;
    const float h = 8 * f;
    const int saved = sheet->blendMode;
    sheet->blendMode = BlendAdditive;
    for (Tile* t = tiles; t; t = t->up) {
        if (!isBottomCell(t))
            continue;
        const uint32_t colour = (burstColourOf(t) & 0x00FFFFFFu) | (alpha << 24);
        const float x = t->x + centre[0], y = t->y + centre[1] - H;
        g->drawSpriteCoordsColour(sheet, colour, x - h, y - h, x + h, y + h, 0, 0, 32, 32);
    }
    sheet->blendMode = saved;
}

void FireworkPopMgr::drawBehind(QMGraphics* g)
{
    for (Pop* p = active; p; p = p->next)
        if (!static_cast<FireworkPop*>(p)->rising)
            p->draw(g);
}

void FireworkPopMgr::drawFront(QMGraphics* g)
{
    for (Pop* p = active; p; p = p->next)
        if (static_cast<FireworkPop*>(p)->rising)
            p->draw(g);
}

void registerFireworkPops()
{
    registerGamePopMgr(&fireworkPopMgr, makeGamePopMgr<FireworkPopMgr>);
    rocketsfx::FuseHiss = registerGameSfx("sfx\\Fuse hiss.ogg");
    rocketsfx::SmallRocketLaunch = registerGameSfx("sfx\\Small rocket launch.ogg");
    rocketsfx::MedRocketLaunch = registerGameSfx("sfx\\Med rocket launch.ogg");
    rocketsfx::BigRocketLaunch = registerGameSfx("sfx\\Big rocket launch.ogg");
    rocketsfx::Crackle1 = registerGameSfx("sfx\\crackle 1.ogg");
    rocketsfx::Crackle2 = registerGameSfx("sfx\\crackle 2.ogg");
}
