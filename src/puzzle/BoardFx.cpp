#include "puzzle/BoardFx.h"

#include <cstddef>
#include <vector>

#include "audio/QMActiveWave.h"
#include "audio/QMSound.h"
#include "engine/Random.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/Fireworks.h"
#include "fx/FxHooks.h"
#include "puzzle/BoardArt.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/LevelDef.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/ImageEffects.h"
#include "fx/Particles.h"
#include "render/UIrect.h"
#include "engine/WinShell.h"
#include "state/GameState.h"

namespace {

BoardFx defaultFx;
BoardFx* installed = &defaultFx;

QMWave* sampleOf(Sfx s) { return GameAssets::sample(sfxFileName(s)); }

std::vector<const char*>& gameSfxNames()
{
    static std::vector<const char*> names;
    return names;
}

} // namespace

const char* sfxFileName(Sfx s)
{
    static const char* const names[] = {
        "sfx\\pickup.wav",   "sfx\\wood1.wav",       "sfx\\wood2.wav",       "sfx\\smashglass.wav",
        "sfx\\boom.wav",     "sfx\\distant_pop.wav", "sfx\\rumble.wav",      "sfx\\rainbow.wav",
        "sfx\\banana.wav",   "sfx\\powerup_on.wav",  "sfx\\End_SUCCESS.ogg", "sfx\\End_FAILED.ogg",
        "sfx\\powerup1.ogg", "sfx\\powerup2.ogg",    "sfx\\powerup3.ogg",    "sfx\\powerup4.ogg",
        "sfx\\powerup5.ogg", "sfx\\powerup6.ogg",    "sfx\\keyPress1.wav",   "sfx\\keyPress2.wav",
        "sfx\\motor_s.wav",  "sfx\\spend.wav",       "sfx\\clocktick.ogg",
    };
    static_assert(sizeof names / sizeof names[0] == static_cast<int>(Sfx::Count));
    const int i = static_cast<int>(s);
    if (i >= 0 && i < static_cast<int>(Sfx::Count))
        return names[i];
    const std::vector<const char*>& own = gameSfxNames();
    const std::size_t at = static_cast<std::size_t>(i - static_cast<int>(Sfx::Count));
    return i >= 0 && at < own.size() ? own[at] : "";
}

Sfx registerGameSfx(const char* fileName)
{
    std::vector<const char*>& own = gameSfxNames();
    own.push_back(fileName);
    return static_cast<Sfx>(static_cast<int>(Sfx::Count) + static_cast<int>(own.size()) - 1);
}

BoardFx* boardFx() { return installed; }

BoardFx* setBoardFx(BoardFx* fx)
{
    BoardFx* old = installed;
    installed = fx ? fx : &defaultFx;
    return old;
}

void BoardFx::sound(Sfx s, float volume, float pitch)
{
    QMWave* w = sampleOf(s);
    if (w && pitch > 0 && WinShell::isActive())
        QMSound::playEffect(w, false, volume, pitch);
}

void BoardFx::sound3d(Sfx s, float x, float y, float minDistance, float maxDistance, float volume)
{
    if (QMWave* w = sampleOf(s))
        QMSound::play3d(w, SoundVec3{x, y, 0}, minDistance, maxDistance, false, volume, 1, -1, true, false);
}

void BoardFx::splash(float x, float y) { spawnSplash(x, y, 1, 1); }

void BoardFx::delayedSound(Sfx s, float volume, float pitch, uint32_t delayFrames)
{
    QMWave* w = sampleOf(s);
    if (!w)
        return;
    if (QMActiveWave* v = fxHooks().playVoice(w, false, volume, pitch))
        v->startDelayFrames += delayFrames;
}

void BoardFx::star(float x, float y, float scale) { spawnStar(x, y, scale); }

void BoardFx::rocketExhaust(float x, float y, bool onGround)
{
    if (onGround)
        spawnSplash(x, y + 16, 3.0f, 1.0f);
    if (PARTICLE* p = puffParticles ? puffParticles->take() : nullptr) {
        p->x = p->trailX = x;
        p->y = p->trailY = y;
        p->vy = 32 + 128 * frand(1);
        p->vx = 64 * frand(1) - 32;
        p->life = 1;
        p->lifetime = 1;
        p->decayRate = 1;
        // A reused slot keeps the last owner's gravity, so the puff sets its own.
        p->gravity = 1.0f;
        p->drag = 1;
        p->birthSize = 8;
        p->deathSize = 48;
        p->angle = 2 * 3.14159265f * frand(1);
        p->spin = 0.1f;
        p->birthColour = 0x80FFFFFFu;
        p->deathColour = 0x00FFFFFFu;
    }
    static const uint32_t kSparkColours[3] = {0xFFFFFF00u, 0xFFFFC000u, 0xFFFF8000u};
    const UIrect src{0, 0, 37, 34};
    // Two sparks, then two streaks that live half as long and fly further down.
    auto emit = [&](PMgr2D* pool, float life, float downSpeed) {
        if (!pool)
            return;
        const float drag = 0.05f * frand(1);
        const float f = 1.25f - drag / 0.05f;
        const float size = 2 + 2 * frand(1);
        const float delay = 0.1f * frand(1);
        const uint32_t colour = kSparkColours[irand(3)];
        const float vy = 32 + downSpeed * frand(1);
        const float vx = f * (128 * frand(1) - 64);
        const float px = x - 4 + 9 * frand(1);
        pool->push(smokePuffSprite, src, px, y, vx, vy, colour, delay, size, life, drag);
    };
    for (int i = 0; i < 2; ++i)
        emit(rocketSparks, 1.0f, 64);
    for (int i = 0; i < 2; ++i)
        emit(rocketSparkLines, 0.5f, 128);
}

void BoardFx::fireworkBurst(float x, float y, uint32_t colour)
{
    const UIrect shellSrc{0, 0, 37, 34};
    const UIrect sparkSrc{32, 0, 32, 32};
    if (!fireworkFragments || !fireworkSparkles)
        return;
    // Each random number in its own statement: the order they are drawn in
    // is part of the replayable sequence.
    for (int i = 0; i < 32; ++i) {
        const uint32_t c = (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(128 + irand(128)) << 24);
        if (frand01() < 0.1f) {
            const float vy = 128 * frand(1) - 128;
            const float vx = 192 * frand(1) - 96;
            const float size = 8 + 2 * frand(1);
            if (Fragment2D* f =
                    fireworkFragments->push(particleSheetSprite, shellSrc, x, y, vx, vy, c, 0, size, 2.0f, 0))
                f->burst = 1;
            continue;
        }
        float vx = 256 * frand(1) - 128;
        float vy = 2 * (128 * frand(1) - 128);
        float size = 8 + 2 * frand(1);
        float life = 2 + 2 * frand(1);
        fireworkFragments->push(particleSheetSprite, shellSrc, x, y, vx, vy, c, 0, size, life, 0.04f);
        vx = 256 * frand(1) - 128;
        vy = 2 * (128 * frand(1) - 128);
        size = 2 + 2 * frand(1);
        life = 3 + 2 * frand(1);
        fireworkSparkles->push(particleSheetSprite, sparkSrc, x, y, vx, vy, 0xFFFFFF00u, 0, size, life, 0.04f);
    }
}

void BoardFx::sparkles24(float x, float y) { spawnSparkles24(x, y); }

void BoardFx::sparkles12(float x, float y) { spawnSparkles12(x, y); }

void BoardFx::linkBreak(float x, float y)
{
    QMSprite* atlas = boardart::image(boardart::TileAtlas);
    const UIrect* r = boardart::rect(boardart::LinkBreak);
    if (!atlas || !r)
        return;
    const float w = r->w * LevelState::tileWidth / 72, h = r->h * LevelState::tileHeight / 36;
    shatter(atlas, *r, x - w / 2, y - h, w, h, 0, 2);
}

void BoardFx::shatter(QMSprite* sheet, const UIrect& source, float x, float y, float w, float h, float delay,
                      float spread)
{
    shatterImage(sheet, 0, 0, UIrect{x, y, w, h}, source, delay, spread, nullptr);
}

void BoardFx::shatterSquares(QMSprite* sheet, const UIrect& source, float x, float y, float w, float h, float delay,
                             float push)
{
    shatterImageSquares(sheet, 0, 0, UIrect{x, y, w, h}, source, delay, push);
}

void BoardFx::coin(float fromX, float fromY, float toX, float toY, int value, float delay)
{
    auto* c = new EFFECT_Coin(fromX, fromY, toX, toY, 32, 32);
    c->delay = delay;
    if (value)
        c->value = static_cast<float>(value);
    addEffect(c, 6, true);
}

void BoardFx::ring(float x, float y, int count, float radius0, float radius1, float size0, float size1, uint32_t colour,
                   int frame, float drag)
{
    spawnRing(count, x, y, radius0, radius1, size0, size1, colour, static_cast<unsigned>(frame), drag);
}

void BoardFx::textParticle(const char16_t* text, float x, float y, uint32_t colour0, uint32_t colour1, float size0,
                           float size1, float vx, float lifetime, float decay, UIfont* font, uint32_t outline)
{
    if (PARTICLE_T* p = spawnTextParticle(text, colour0, colour1, x, y, size0, size1, font)) {
        p->outline = outline;
        p->life = 1;
        p->lifetime = lifetime;
        p->decayRate = decay;
        p->vx = vx;
    }
}

void BoardFx::risingText(const char16_t* text, float x, float y, uint32_t colour, float size0, float size1)
{
    if (PARTICLE_T* p = spawnRisingText(text, colour, x, y, size0, size1, nullptr)) {
        p->life = 1;
        p->lifetime = 1;
        p->decayRate = 1;
        p->vy = -100;
        p->drag = 4;
    }
}

void BoardFx::drawGameParticles(QMGraphics* g)
{
    if (gameParticles && g)
        gameParticles->draw(g);
}

void BoardFx::handSpark(float x, float y)
{
    PARTICLE* p = gameParticles ? gameParticles->take() : nullptr;
    if (!p)
        return;
    const float jx = frand(32) - 16, jy = frand(32) - 16;
    p->x = p->trailX = x + jx;
    p->y = p->trailY = y + jy;
    p->vx = frand01() * 64 - 32 + jx;
    p->vy = -32 - frand01() * 32;
    p->life = 1;
    p->decayRate = 1;
    p->gravity = 20;
    p->drag = 3;
    const float m = frand01();
    p->birthSize = 8 * m;
    p->deathSize = 16 * m;
    p->angle = 0;
    p->spin = p->vx < 0 ? -1.0f : 1.0f;
    p->birthColour = 0xFFFFFF00u | static_cast<uint32_t>(m * 255);
    p->deathColour = 0x00C02000u;
    p->rampMode = 0;
    if (auto* pi = static_cast<PARTICLE_I*>(p))
        pi->srcRect = UIrect{0, 0, 32, 32};
}

void BoardFx::towerSpark(float x, float y, const float draws[5])
{
    PARTICLE* p = gameParticles ? gameParticles->take() : nullptr;
    if (!p)
        return;
    const float a = 32 * draws[0] - 16, b = 32 * draws[1] - 16;
    const float c = -32 * draws[2], d = 64 * draws[3];
    p->x = p->trailX = x + a;
    p->y = p->trailY = y + b;
    p->vx = d - 32 + a;
    p->vy = c - 32;
    p->startDelay = 0;
    p->life = 1;
    p->lifetime = 1;
    p->decayRate = 1;
    p->gravity = -20;
    const float s = draws[4];
    p->birthSize = 8 * s;
    p->deathSize = 16 * s;
    p->drag = 3;
    p->angle = 0;
    p->spin = p->vx >= 0 ? 1.0f : -1.0f;
    p->birthColour = 0xFF00FFFFu | static_cast<uint32_t>(255 * s) << 16;
    p->deathColour = 0x00C02000u;
    p->rampMode = 0;
    if (auto* pi = static_cast<PARTICLE_I*>(p))
        pi->srcRect = UIrect{0, 0, 32, 32};
}

void BoardFx::cursorSparkle(float x, float y)
{
    if (PARTICLE* p = sparkleParticles ? spawnSparkle(sparkleParticles, x, y, 1) : nullptr)
        p->birthColour = frand01() < 0.5f ? 0xFFFFFFFFu : 0xFFFFA0A0u;
}

void BoardFx::explosionFire(float x, float y, float size)
{
    if (!lavaParticles)
        return;
    const float g = size * 24 + 1, h = g / 2;
    for (int i = 0; static_cast<float>(i) < size + 1; ++i) {
        PARTICLE* p = lavaParticles->take();
        if (!p)
            break;
        p->x = p->trailX = x + frand(1) * g - h;
        p->y = p->trailY = y + frand(1) * g - h;
        p->vx = p->vy = 0;
        p->life = 1;
        p->lifetime = 0.75f;
        p->decayRate = 1.3333334f;
        p->gravity = -10;
        p->drag = 3;
        p->birthSize = h;
        p->deathSize = g;
        const float a = 3 * frand(1);
        p->angle = a;
        p->spin = a + 0.2f * frand(1) - 0.1f;
        p->birthColour = 0xFFFFFFFFu;
        p->deathColour = 0x80FFFFFFu;
    }
}

void BoardFx::explosionDebris(float x, float y, float speed) { addEffect(new EFFECT_Debris(x, y, speed, 0), 6, true); }

// The music channels and the clock-tick loop belong to the game shell, which
// replaces these when it installs its own effects seam.
void BoardFx::endMusic() {}

void BoardFx::clearFireworkLines()
{
    if (fireworkLines)
        fireworkLines->count = 0;
}

void BoardFx::updateFragmentPools(float dt)
{
    if (rocketSparks)
        rocketSparks->update(dt);
    if (rocketSparkLines)
        rocketSparkLines->update(dt);
    if (fireworkFragments)
        fireworkFragments->update(dt);
    if (fireworkLines)
        fireworkLines->update(dt);
    if (fireworkSparkles)
        fireworkSparkles->update(dt);
}

void BoardFx::drawRocketSparks(QMGraphics* g)
{
    if (!g)
        return;
    for (PMgr2D* pool : {static_cast<PMgr2D*>(rocketSparks), static_cast<PMgr2D*>(rocketSparkLines)})
        if (pool) {
            pool->blendMode = 18;
            pool->draw(g);
        }
}

bool BoardFx::effectsBusy() { return anyEffects(); }
QMSprite* BoardFx::particleSheet() { return particleSheetSprite; }
void BoardFx::clockTick(float) {}

void installLevelFxHooks()
{
    FxHooks& h = fxHooks();
    h.boardMode = [] { return LevelState::level ? LevelState::level->boardMode : 0; };
    h.difficultyMultiplier = [] { return LevelState::difficultyMultiplier; };
    h.addScore = [](int points) {
        if (currentGameManager)
            currentGameManager->addScore(points);
    };
    h.addPowerupPoints = [](int points) { GameManager::addPowerupPoints(points); };
}
