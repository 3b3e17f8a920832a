/*
 * Carries the board's effect and sound requests to the effects engine, the particle pools and the
 * sound code. Board code calls the object that boardFx() returns, which is the default instance
 * until setBoardFx swaps in another. Sounds go from an Sfx id through a file name to a loaded
 * sample. Visual effects are either queued as effect objects or written straight into a particle
 * taken from a shared pool. A missing sample, picture or pool, or a pool with no free particle,
 * makes the request do nothing.
 */
#include "puzzle/BoardFx.h"

#include <cstddef>
#include <vector>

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
#include "state/GameSound.h"
#include "state/GameState.h"

namespace {

BoardFx defaultFx;
// Points at the default from the start and is never set to null, so callers need no check.
BoardFx* installed = &defaultFx;

QMWave* sampleOf(Sfx s) { return GameAssets::sample(sfxFileName(s)); }

std::vector<const char*>& gameSfxNames()
{
    // Being local to the function, the list is built on first use, so a registration that runs
    // during static initialisation finds it ready.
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
    // Catches a name added without its enum entry or the reverse, but not a wrong order: the names
    // must follow the order of Sfx.
    static_assert(sizeof names / sizeof names[0] == static_cast<int>(Sfx::Count));
    const int i = static_cast<int>(s);
    if (i >= 0 && i < static_cast<int>(Sfx::Count))
        return names[i];
    const std::vector<const char*>& own = gameSfxNames();
    // Ids from Sfx::Count on index the registered names. kUnregisteredSfx (-1) is turned away by
    // the i >= 0 test below and yields an empty name.
    const std::size_t at = static_cast<std::size_t>(i - static_cast<int>(Sfx::Count));
    return i >= 0 && at < own.size() ? own[at] : "";
}

// With 23 shared sounds the first registered name gets id 23, the next 24. Only the pointer is
// kept, so the text must live as long as the program, as a literal does. Registering a name twice
// gives two ids.
Sfx registerGameSfx(const char* fileName)
{
    std::vector<const char*>& own = gameSfxNames();
    own.push_back(fileName);
    return static_cast<Sfx>(static_cast<int>(Sfx::Count) + static_cast<int>(own.size()) - 1);
}

BoardFx* boardFx() { return installed; }

// The replacement is not owned: it must outlive its time as the installed one, and the caller can
// pass the returned pointer back to restore the previous one.
BoardFx* setBoardFx(BoardFx* fx)
{
    BoardFx* old = installed;
    installed = fx ? fx : &defaultFx;
    return old;
}

void BoardFx::sound(Sfx s, float volume, float pitch)
{
    QMWave* w = sampleOf(s);
    // Nothing is started while the game's window is inactive or when the pitch is zero or
    // negative.
    if (w && pitch > 0 && WinShell::isActive())
        QMSound::playEffect(w, false, volume, pitch);
}

void BoardFx::sound3d(Sfx s, float x, float y, float minDistance, float maxDistance, float volume)
{
    if (QMWave* w = sampleOf(s))
        QMSound::play3d(w, SoundVec3{x, y, 0}, minDistance, maxDistance, false, volume, 1, -1, true, false);
}

void BoardFx::splash(float x, float y) { spawnSplash(x, y, 1, 1); }

void BoardFx::sparkles24(float x, float y) { spawnSparkles24(x, y); }

void BoardFx::sparkles12(float x, float y) { spawnSparkles12(x, y); }

void BoardFx::linkBreak(float x, float y)
{
    QMSprite* atlas = boardart::image(boardart::TileAtlas);
    const UIrect* r = boardart::rect(boardart::LinkBreak);
    if (!atlas || !r)
        return;
    // The rectangle is scaled from a tile of 72 by 36 to the level's tile size: at a tileWidth of
    // 36, a 20 wide source becomes 10 wide. The result is centred on x and reaches from y - h to
    // y.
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
    // The effect is handed to addEffect on layer 6 and is not deleted here.
    auto* c = new EFFECT_Coin(fromX, fromY, toX, toY, 32, 32);
    c->delay = delay;
    // Zero leaves the value that EFFECT_Coin set for itself.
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
                           float size1, float vx, float lifetime, float decay, UIfont* font)
{
    // The spawn can answer null, in which case the text is dropped. The caller passes lifetime and
    // decay separately and has to keep them matched; elsewhere here decayRate is one over
    // lifetime.
    if (PARTICLE_T* p = spawnTextParticle(text, colour0, colour1, x, y, size0, size1, font)) {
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
        // Negative y is upwards: the text starts fast and the drag slows it.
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
    // The same offset moves the starting point and is added to the sideways speed, so a spark that
    // starts to the right also tends to drift right.
    const float jx = frand(32) - 16, jy = frand(32) - 16;
    p->x = p->trailX = x + jx;
    p->y = p->trailY = y + jy;
    p->vx = frand01() * 64 - 32 + jx;
    p->vy = -32 - frand01() * 32;
    p->life = 1;
    p->decayRate = 1;
    p->gravity = 20;
    p->drag = 3;
    // One draw sets both size and colour: m = 0.5 grows the spark from 4 to 8 and gives the birth
    // colour 0xFFFFFF7F.
    const float m = frand01();
    p->birthSize = 8 * m;
    p->deathSize = 16 * m;
    p->angle = 0;
    p->spin = p->vx < 0 ? -1.0f : 1.0f;
    p->birthColour = 0xFFFFFF00u | static_cast<uint32_t>(m * 255);
    p->deathColour = 0x00C02000u;
    p->rampMode = 0;
    // The source rectangle exists only in PARTICLE_I, and static_cast checks nothing, so the
    // gameParticles pool has to hold particles of that type.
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
    // The opposite sign to handSpark's gravity: this spark is pulled further up as it ages.
    p->gravity = -20;
    const float s = draws[4];
    p->birthSize = 8 * s;
    p->deathSize = 16 * s;
    p->drag = 3;
    p->angle = 0;
    p->spin = p->vx >= 0 ? 1.0f : -1.0f;
    // The cast binds before the shift, and the shift before the OR: s = 0.5 gives 127, or 0x7F, in
    // the third byte and so 0xFF7FFFFF.
    p->birthColour = 0xFF00FFFFu | static_cast<uint32_t>(255 * s) << 16;
    p->deathColour = 0x00C02000u;
    p->rampMode = 0;
    if (auto* pi = static_cast<PARTICLE_I*>(p))
        pi->srcRect = UIrect{0, 0, 32, 32};
}

void BoardFx::cursorSparkle(float x, float y)
{
    // About half the sparkles are white, the others tinted.
    if (PARTICLE* p = sparkleParticles ? spawnSparkle(sparkleParticles, x, y, 1) : nullptr)
        p->birthColour = frand01() < 0.5f ? 0xFFFFFFFFu : 0xFFFFA0A0u;
}

void BoardFx::explosionFire(float x, float y, float size)
{
    if (!lavaParticles)
        return;
    // g is the side of the square the fire is scattered over, centred on (x, y), and h is half of
    // it. Size 1 gives g = 25, h = 12.5 and two particles; size 2.5 gives four, since i runs while
    // it is below 3.5.
    const float g = size * 24 + 1, h = g / 2;
    for (int i = 0; static_cast<float>(i) < size + 1; ++i) {
        PARTICLE* p = lavaParticles->take();
        // An empty pool ends the burst early with the particles it already has.
        if (!p)
            break;
        p->x = p->trailX = x + frand(1) * g - h;
        p->y = p->trailY = y + frand(1) * g - h;
        p->vx = p->vy = 0;
        p->life = 1;
        p->lifetime = 0.75f;
        // One over the lifetime of 0.75; change the two together.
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

// A level's end crossfades whatever its game plays into the gentle tune.
void BoardFx::endMusic() { playMusic(GameAssets::music(GameAssets::kLevelEndMusic), true, true, true, false); }

void BoardFx::clearFireworkLines()
{
    // Only the count is reset; the pool itself stays for the next lines.
    if (fireworkLines)
        fireworkLines->count = 0;
}

void BoardFx::updateFragmentPools(float dt)
{
    // Each pool is tested by itself, so one that is missing does not stop the others from being
    // stepped.
    if (fireworkFragments)
        fireworkFragments->update(dt);
    if (fireworkLines)
        fireworkLines->update(dt);
    if (fireworkSparkles)
        fireworkSparkles->update(dt);
}

bool BoardFx::effectsBusy() { return anyEffects(); }
QMSprite* BoardFx::particleSheet() { return particleSheetSprite; }
void BoardFx::clockTick(float urgency) { setClockTick(urgency); }

void installLevelFxHooks()
{
    // The hooks read the globals at the time of each call, not now, so installing them once serves
    // every later level. Without a level the board mode is 0, and without a game manager the
    // points are dropped.
    FxHooks& h = fxHooks();
    h.boardMode = [] { return LevelState::level ? LevelState::level->boardMode : 0; };
    h.difficultyMultiplier = [] { return LevelState::difficultyMultiplier; };
    h.addScore = [](int points) {
        if (currentGameManager)
            currentGameManager->addScore(points);
    };
    h.addPowerupPoints = [](int points) { GameManager::addPowerupPoints(points); };
}
