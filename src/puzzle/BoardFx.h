#pragma once
// The effects and sounds the board makes, behind one seam: the default
// implementation (BoardFx.cpp) plays them through the effects engine and the
// game-wide sound helpers; tests install a recording one. Board code never
// calls the effects engine directly, so what a board step made can be counted.
#include <cstdint>
#include "puzzle/PuzzleReset.h"

class QMGraphics;
class UIfont;
class QMSprite;
class QMWave;
struct UIrect;

enum class Sfx : int {
    Pickup,
    Wood1,
    Wood2,
    SmashGlass,
    Boom,
    DistantPop,
    Rumble,
    Rainbow,
    Banana,
    PowerupOn,
    EndSuccess,
    EndFailed,
    Powerup1,
    Powerup2,
    Powerup3,
    Powerup4,
    Powerup5,
    Powerup6,
    KeyPress1,
    KeyPress2,
    Motor,
    Spend,
    ClockTick,
    // The shared sounds end here; a game's own follow (registerGameSfx).
    Count
};

// The pack file name of each sample ("sfx\\pickup.wav"), by which the loaded
// sample is found. A missing sample plays nothing.
const char* sfxFileName(Sfx s);

// A game's own board sound by its pack file name: its id, past the shared
// ones. Its game's header names it with a variable that holds kUnregisteredSfx
// (which plays nothing) until the game's board registration sets it.
Sfx registerGameSfx(const char* fileName);
constexpr Sfx kUnregisteredSfx = static_cast<Sfx>(-1);

// Where coins fly to by default: the score counter. A game whose points sit
// elsewhere names its own target.
constexpr float kCoinTargetX = 74, kCoinTargetY = 510;

class BoardFx {
public:
    virtual ~BoardFx() = default;

    // Sound: the effects category (mute and focus checked), or positional.
    virtual void sound(Sfx s, float volume, float pitch);
    virtual void sound3d(Sfx s, float x, float y, float minDistance, float maxDistance, float volume = 1.0f);

    // Landing splash at a column's floor line.
    virtual void splash(float x, float y);
    // The small break of a link connector of a firework board at a tile.
    virtual void linkBreak(float x, float y);
    // 24 sparkles at a point.
    virtual void sparkles24(float x, float y);
    // 12 sparkles at a point (a results count reaching its value).
    virtual void sparkles12(float x, float y);
    // Breaks a picture region into falling fragments (shattered tiles).
    virtual void shatter(QMSprite* sheet, const UIrect& source, float x, float y, float w, float h, float delay,
                         float spread);
    // The same with square fragments (a collapsing column).
    virtual void shatterSquares(QMSprite* sheet, const UIrect& source, float x, float y, float w, float h, float delay,
                                float push);
    // A coin flying to (toX, toY) on effect layer 6; value 0 means the coin's default.
    virtual void coin(float fromX, float fromY, float toX, float toY, int value, float delay);
    // A ring of particles (completion ring, combo rings).
    virtual void ring(float x, float y, int count, float radius0, float radius1, float size0, float size1,
                      uint32_t colour, int frame, float drag);
    // A text particle (countdown, win and loss texts); text in 8-bit units;
    // a null font is the text particles' own.
    virtual void textParticle(const char16_t* text, float x, float y, uint32_t colour0, uint32_t colour1, float size0,
                              float size1, float vx, float lifetime, float decay, UIfont* font = nullptr);
    // A rising text (the combo announcement).
    virtual void risingText(const char16_t* text, float x, float y, uint32_t colour, float size0, float size1);
    // Draws the 512-particle manager the board's sparks live in.
    virtual void drawGameParticles(QMGraphics* g);
    // One spark trailing a carried tile (the board's 512-particle manager).
    virtual void handSpark(float x, float y);
    // One spark rising off a tiki on the tower (the same manager), shaped by
    // five draws in [0, 1): its offsets, its rise, its drift and its size.
    virtual void towerSpark(float x, float y, const float draws[5]);
    // One sparkle of the power-up cursor.
    virtual void cursorSparkle(float x, float y);
    // Fireball particles and debris of a bomb explosion.
    virtual void explosionFire(float x, float y, float size);
    virtual void explosionDebris(float x, float y, float speed);
    // A level's end: the music crossfades to the gentle tune.
    virtual void endMusic();
    // The shared firework fragment pools (the bursts over the board, the map
    // and the bay) the pops drive: the lines emptied at a level start, every
    // pool stepped with the pops. A game's own pools step and draw by its
    // pop effects (registerPopEffects, puzzle/Pop.h).
    virtual void clearFireworkLines();
    virtual void updateFragmentPools(float dt);
    // Any effect still alive on the effect layers.
    virtual bool effectsBusy();
    // "images\\particles.png", the source of the queued glows.
    virtual QMSprite* particleSheet();
    // The level clock's looping tick: 1 calm, towards 0 urgent; 0 lets it
    // fade out, below 0 stops it (the game-wide clock tick).
    virtual void clockTick(float urgency);
};

// The installed seam; never null (a default instance is installed at start).
BoardFx* boardFx();
// Installs a replacement (null restores the default); answers the previous one.
BoardFx* setBoardFx(BoardFx* fx);

// Points the effects engine's game hooks at the running level: its board mode
// and difficulty factor, and payments into the controller's score and the
// level's power-up points. The game calls it once at start.
void installLevelFxHooks();
