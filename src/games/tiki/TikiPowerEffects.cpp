/*
 * Plays out a tiki power from the rising piece to its result. The rising piece shows clones of the
 * fired tiles and, as its clock crosses 1, calls releasePower, which starts sparks or rocks
 * according to kind and level. Each of these waits out its delay, flies along its own curve and
 * acts on arrival: on the score, the goal, the time left, a multiplier, the board's time stop or a
 * column. An update that returns false ends its effect. Clocks run at different rates per effect,
 * and some jump to mark a new phase, so t is seldom plain seconds.
 */
#include "games/tiki/TikiPowerEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/tiki/TikiFrame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/TikiPowers.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"

using namespace tikifx;

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kColumns = 6;

// Null when no game runs or the running one is not the tiki game; callers test for it before they
// touch the goal or the board.
TikiGame* tikiGame() { return dynamic_cast<TikiGame*>(currentGameManager); }

uint32_t white(float a)
{
    // The clamp keeps an alpha outside 0..1 from spilling over the byte: 0.5 gives 127 and 1.25
    // gives 255, not 318.
    const int v = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0xFFFFFFu;
}

// Folds the fractional part at one half: 0 to 0.5 and back.
float tri(float v)
{
    const float f = v - std::floor(v);
    return f > 0.5f ? 1 - f : f;
}

// rand() / 32767, 0..1 with both ends: the probabilities, the glow's phase
// and the sparks' and rocks' swings.
float unit() { return frand01(); }
// rand() / 32768, 0 <= u < 1: the particles' values, the coin sound's pick and
// the thud's pitch.
float u() { return unitRand(); }

// The wait before a spark starts: true while it waits; the overshoot of the
// last waiting step is added to the clock.
bool waiting(EFFECT& e, float dt)
{
    if (e.delay <= 0)
        return false;
    // With 0.01 left and a step of 0.03 the delay falls to -0.02, and the clock starts at 0.02
    // instead of losing that time.
    e.delay -= dt;
    if (e.delay >= 0)
        return true;
    e.t -= e.delay;
    e.delay = 0;
    return false;
}

// The sparkle colours: white fading to a warm red, blue by k.
void sparkleColours(PARTICLE* p, float k)
{
    // The top byte is alpha, so the sparkle is born opaque and dies transparent. A k of 0.5 gives
    // 0xFFFFFF7F.
    p->birthColour = 0xFFFFFF00u | (static_cast<uint32_t>(static_cast<int>(255.0f * k)) & 0xFFu);
    p->deathColour = 0x00C02000u;
}

// Null without a particle system, so callers have to test the result before filling it in.
PARTICLE_I* takeSparkle() { return sparkleParticles ? static_cast<PARTICLE_I*>(sparkleParticles->take()) : nullptr; }

void maybeSparkle(float chance, float x, float y)
{
    // The chance applies per step, not per second. Without a particle system no random number is
    // drawn.
    if (sparkleParticles && unit() < chance)
        spawnSparkle(sparkleParticles, x, y, 16);
}

// The particle cell, centred, of half-size h.
void drawCell(QMGraphics* g, float x, float y, float h)
{
    QMSprite* sheet = boardFx()->particleSheet();
    if (g && sheet && h > 0)
        g->drawSpriteCoordsColour(sheet, 0xFFFFFFFFu, x - h, y - h, x + h, y + h, 0, 0, 32, 32);
}

} // namespace

// ---- The release ----

int tikifx::sparkDelays(int n, float* delays, int max)
{
    if (n <= 0)
        return 0;
    // Spreads the starts over one second with both ends included, so n = 4 gives five delays: 0,
    // 0.25, 0.5, 0.75 and 1. Where the step is not exact in binary, rounding decides whether the
    // last one still counts. The max test protects the caller's array.
    const float step = 1.0f / static_cast<float>(n);
    int count = 0;
    for (float d = 0; d <= 1.0f && count < max; d += step)
        delays[count++] = d;
    return count;
}

int tikifx::powerLevel(int item)
{
    const PelnoraProfile* p = currentProfile();
    // The stored level is outside data: kept to the levels the shop sells.
    return p ? std::clamp(p->upgradeLevel(item), 0, PelnoraProfile::kMaxUpgrade) : 0;
}

// Level 0 is a valid strength, the one a player has without any upgrade, so each formula below has
// a base amount.
void tikifx::releasePower(int kind, int level)
{
    const float L = static_cast<float>(level);
    float delays[32];
    const int power = tikipower::ofKind(kind);
    switch (power) {
    case 0: {
        // Level 0 asks for 4 and gets five sparks, each worth one call of addScore(1) on arrival.
        const int n = sparkDelays(3 * level + 4, delays, 32);
        for (int i = 0; i < n; ++i)
            addEffect(new EFFECT_TikiPower_Money(delays[i], kOriginX, kOriginY), 6, true);
        break;
    }
    case 1: {
        // Level 2 asks for 4 and gets five sparks, each lowering the goal by one unit before the
        // target multiplier is applied.
        const int n = sparkDelays(level + 2, delays, 32);
        for (int i = 0; i < n; ++i)
            addEffect(new EFFECT_TikiPower_Target(delays[i]), 6, true);
        break;
    }
    case 3: {
        // Level 0 gives five sparks of 5 each, 25 added to the time left in all.
        const int n = sparkDelays(2 * level + 4, delays, 32);
        for (int i = 0; i < n; ++i)
            addEffect(new EFFECT_TikiPower_Time(delays[i]), 6, true);
        break;
    }
    case 2:
        // The multiplier is read at the release, so a power fired while others are active lasts
        // longer: level 2 with a multiplier of 1 gives 15 + 5 + 3 = 23.
        addEffect(new EFFECT_TikiPower_TargetMult(7.5f * L + 5 + 3 * TikiGame::run().targetMultiplier), 6, true);
        break;
    case 8:
        addEffect(new EFFECT_TikiPower_MoneyMult(7.5f * L + 5 + 3 * TikiGame::run().moneyMultiplier), 6, true);
        break;
    case 6: addEffect(new EFFECT_TikiPower_Pause(5 * L + 5), 6, true); break;
    case 4: {
        // Each rock on its own column: a drawn column is replaced by the last
        // one still left.
        int left[kColumns] = {0, 1, 2, 3, 4, 5};
        int m = kColumns;
        for (int i = 0; i < level + 2 && m > 0; ++i) {
            // The min keeps the index inside the list should the draw come out at m itself.
            const int k = std::min(static_cast<int>(frand(static_cast<float>(m))), m - 1);
            addEffect(new EFFECT_TikiPower_Rock(left[k]), 6, true);
            // If k = 2 is drawn first, column 5 moves into place 2 and m drops to 5, so column 2
            // cannot be drawn again.
            left[k] = left[--m];
        }
        break;
    }
    default: break; // the Bomb and Volcano Tikis act on the board alone
    }
}

// ---- The rising piece ----

Effect_TikiPower::Effect_TikiPower(const Pop& pop)
{
    x = kOriginX;
    y = kOriginY;
    const float H = LevelState::tileHeight, W = LevelState::tileWidth;
    float sx = 0, sy = 0;
    for (Tile* t = pop.tiles; t && count < kMaxPieceTiles; t = t->up) {
        // The piece owns clones, because it goes on being drawn after the pop and its tiles may be
        // gone.
        tiles[count] = t->clone(true);
        at[count][0] = t->x;
        // A tile's y is its lower edge, so half a height up is its centre.
        at[count][1] = t->y - H / 2;
        sx += at[count][0];
        sy += at[count][1];
        ++count;
    }
    // At least 1, so that a pop without tiles does not divide by zero.
    const float n = static_cast<float>(std::max(count, 1));
    // Makes the places relative to their mean, so the piece scales about its middle. Centres at
    // 280 and 240 become 20 and -20.
    for (int i = 0; i < count; ++i) {
        at[i][0] -= sx / n;
        at[i][1] -= sy / n;
    }
    // Left, top, width and height of a one-column piece around its middle; the captions are set
    // against it.
    box[0] = -W / 2;
    box[1] = -static_cast<float>(count) * H / 2;
    box[2] = W;
    box[3] = static_cast<float>(count) * H;
    glowPhase = unit();
    playSample("sfx\\Tiki Power.ogg", 0.5f, 1.0f);
}

Effect_TikiPower::~Effect_TikiPower()
{
    for (int i = 0; i < count; ++i)
        delete tiles[i];
}

bool Effect_TikiPower::update(float dt)
{
    glowPhase += 0.05f * dt;
    // The wrap does not show, because draw uses the phase only in whole turns and whole multiples:
    // at 1 the glows stand as they do at 0.
    while (glowPhase > 1)
        glowPhase -= 1;
    const float before = t;
    t += 2 * dt;
    if (t > 0.5f && wobble > 0) {
        wobble = std::max(0.0f, wobble - dt);
        wobbleTimer += 2 * dt;
        if (wobbleTimer > 2)
            wobble = wobbleTimer = 0;
    }
    // Comparing the clock before and after the step releases the power once, however large the
    // step is. A level already decided, or an empty piece, releases nothing.
    if (before < 1 && t >= 1 && !levelDecided() && count > 0 && tiles[0]->cell && tiles[0]->cell->picture) {
        const int kind = tiles[0]->cell->picture->id;
        const int power = tikipower::ofKind(kind);
        if (power >= 0)
            releasePower(kind, powerLevel(power));
    }
    return t <= 4;
}

void Effect_TikiPower::draw(QMGraphics* g)
{
    if (!g)
        return;
    // Grows past its size and settles: 2.5 at t = 0.75, 2 from t = 1 on. The next line halves this
    // to 1.25 and 1 and adds the wobble.
    float S = t < 0.75f ? t / 0.75f * 2.5f : (t < 1 ? 2.5f - (t - 0.75f) * 2 : 2.0f);
    S = S / 2 + wobble * std::fabs(std::sin(2 * kPi * wobbleTimer)) * 0.25f;
    float a = 1, glowAlpha = 1;
    if (t > 3) {
        // The last unit of the clock fades the piece while it swells: at t = 3.5 the alpha is 0.5,
        // the glow's 0.25, and 2 is added to the scale.
        a = std::max(0.0f, 1 - (t - 3));
        glowAlpha = a / 2;
        S += (1 - a) * 4;
    }
    const float H = LevelState::tileHeight;
    if (QMSprite* glow = boardart::image(uires::img::IMG_GLOW_WHOLE)) {
        glow->blendMode = BlendAdditive;
        const UIrect whole{0, 0, static_cast<float>(glow->width), static_cast<float>(glow->height)};
        struct Pass {
            float angle, half, alpha;
        };
        // Two glows turn against each other, the first at twice the speed. Their half sizes swing
        // between 75 and 100 times S, and one brightens while the other dims, so the light
        // shimmers without going out.
        const Pass passes[2] = {
            {4 * kPi * glowPhase, 100 * S * (0.75f + 0.5f * tri(8 * glowPhase)),
             (0.5f + tri(3 * glowPhase)) * glowAlpha},
            {-2 * kPi * glowPhase, 100 * S * (0.75f + 0.25f * (1 - 2 * tri(6 * glowPhase))),
             ((1 - tri(3 * glowPhase)) * 0.5f + 0.25f) * glowAlpha},
        };
        for (const Pass& p : passes) {
            const float c = std::cos(p.angle), s = std::sin(p.angle);
            for (int i = 0; i < count; ++i) {
                // On the middle of the tile as drawn below (its cell hangs from
                // a point half a tile under its centre).
                const float cx = x + S * at[i][0], cy = y + S * at[i][1];
                // Turns an offset about the tile's centre; both coordinates use the same cosine
                // and sine, so the square keeps its shape.
                auto corner = [&](float dx, float dy) { return Vec2{cx + dx * c + dy * s, cy + dy * c - dx * s}; };
                const float h = p.half;
                // The corners go row by row, top left, top right, bottom left, bottom right, not
                // around the edge.
                g->drawSpritePointsSubColour(glow, white(p.alpha), corner(-h, -h), corner(h, -h), corner(-h, h),
                                             corner(h, h), whole);
            }
        }
    }
    for (int i = 0; i < count; ++i)
        if (tiles[i]->cell)
            tiles[i]->cell->drawTransformed(g, at[i][0], at[i][1] + H / 2, x, y, 1, 0, S, S, a);
    if (UIfont* font = boardart::font(uires::font::FONT_MAIN)) {
        // The captions scale with the piece. For two tiles of height 40 the top is -40, so the
        // upper text starts at 72 S above the middle and the lower one at 32 S below it.
        const float left = x + S * box[0], width = S * box[2];
        font->drawBox(g, white(a), boardart::text(uires::str::STR_TIKI_POWER_ABOVE), 9, left, y + S * (box[1] - 32),
                      width, 32 * S, S);
        font->drawBox(g, white(a), boardart::text(uires::str::STR_TIKI_POWER_BELOW), 1, left, y - S * (box[1] + 8),
                      width, 32 * S, S);
    }
}

// ---- Money sparks ----

EFFECT_TikiPower_Money::EFFECT_TikiPower_Money(float wait, float fromX, float fromY)
{
    delay = wait;
    x = drawnX = fromX;
    y = drawnY = fromY;
}

bool EFFECT_TikiPower_Money::update(float dt)
{
    if (delay > 0) {
        if (waiting(*this, dt))
            return true;
    } else {
        t += 1.5f * dt;
    }
    if (t < 1) {
        // One turn of a widening spiral. At t = 1 it ends 60 below the start, where the second leg
        // begins, so the coin does not jump.
        drawnX = x + 60 * t * std::sin(2 * kPi * t);
        drawnY = y + 60 * t * std::cos(2 * kPi * t);
    } else {
        // a runs from 0 to 1 while t goes from 1 to 3. The start point drifts right as the blend
        // moves to the target, which bends the path; at a = 1 the target alone counts.
        const float a = (t - 1) / 2;
        const float fx = x + 800 * a, fy = y + 60;
        drawnX = fx + a * (kMoneyX - fx);
        drawnY = fy + a * (kMoneyY - fy);
    }
    maybeSparkle(0.5f, drawnX, drawnY);
    if (t > 3) {
        if (currentGameManager)
            currentGameManager->addScore(1);
        // Uses the draw that stays below 1, so the index is 0 to 2; the other one can reach 1 and
        // would give 3.
        const int pick = static_cast<int>(3 * u());
        fxHooks().playSfx(coinSamples[pick], false, 1.0f, 1.0f);
        return false;
    }
    return true;
}

void EFFECT_TikiPower_Money::draw(QMGraphics* g)
{
    QMSprite* sheet = boardart::image(boardart::Coin);
    if (!g || !sheet || delay > 0)
        return;
    const float b = t < 1 ? 16 * t : 16;
    // Eight frames lie in two rows of four, 64 pixels each. At t = 0.7 the frame is 5, the second
    // cell of the second row.
    const int f = static_cast<int>(8 * t) % 8;
    const float u = static_cast<float>(64 * (f % 4)), v = static_cast<float>(64 * (f / 4));
    g->drawSpriteCoords(sheet, drawnX - b, drawnY - b, drawnX + b, drawnY + b, u, v, u + 64, v + 64);
}

// ---- The sparks' flight ----

void TikiSparkPath::randomize()
{
    // Each spark gets its own sideways and vertical swing, so sparks with the same start and goal
    // do not share one line.
    swingX = unit() * 70 - 35;
    swingOut = 400;
    swingY = unit() * 100 - 50;
    dipY = unit() * -80;
}

void TikiSparkPath::at(float x, float y, float t, float p, float tx, float ty)
{
    // Each bending term carries a factor that is 0 at p = 1, so the spark ends on its target
    // whatever was drawn at random. Halfway, swingOut adds 400 * 0.5 * 0.5 = 100 to the right.
    const float hx = x + (1 - t) * swingX, hy = y + (1 - t) * swingY;
    drawnX = hx + p * (swingOut * (1 - p) + tx - hx);
    drawnY = hy + p * (dipY * (1 - p) + ty - hy);
}

template <bool Goal>
TikiFlightSpark<Goal>::TikiFlightSpark(float wait)
{
    this->x = kOriginX;
    this->y = kOriginY;
    this->delay = wait;
    path.randomize();
}

template <bool Goal>
bool TikiFlightSpark<Goal>::update(float dt)
{
    float& t = this->t;
    // The step that ends the wait moves the clock by the overshoot alone.
    if (this->delay > 0) {
        if (waiting(*this, dt))
            return true;
    } else {
        t += 3 * dt;
    }
    // The step that ends the flight can carry t beyond 3; the min holds the spark on its target
    // for it.
    path.at(this->x, this->y, t, std::min(t / 3, 1.0f), Goal ? kGoalX : kTimeX, Goal ? kGoalY : kTimeY);
    maybeSparkle(0.1f, path.drawnX, path.drawnY);
    if (t > 3) {
        if (Goal) {
            // A goal spark counts even after the level is decided.
            if (TikiGame* game = tikiGame())
                game->lowerGoal(1);
        } else if (!levelDecided()) {
            LevelState::timeLeft += 5;
        }
        return false;
    }
    return true;
}

template <bool Goal>
void TikiFlightSpark<Goal>::draw(QMGraphics* g)
{
    // Hidden while it waits, then grows to its full half size of 16 by t = 0.5.
    if (this->t > 0 && this->delay <= 0)
        drawCell(g, path.drawnX, path.drawnY, std::min(16.0f, 32 * this->t));
}

// The member bodies are in this source file, so both variants are instantiated here for other
// users of the header: true flies to the goal, false to the clock.
template class TikiFlightSpark<true>;
template class TikiFlightSpark<false>;

// ---- Multipliers ----

template <bool Money>
TikiMultSpark<Money>::TikiMultSpark(float seconds) : duration(seconds)
{
    this->x = kOriginX;
    this->y = kOriginY;
    path.randomize();
}

template <bool Money>
TikiMultSpark<Money>::~TikiMultSpark()
{
    // Applied from the arrival on; taken back however the spark ends.
    if (this->t > 1) {
        // A t above 1 means the arrival has added its 1, since the flight ends with a jump to 10.
        // The floor at 0 prevents a negative multiplier if the current record holds less than
        // that.
        TikiRun& r = TikiGame::run();
        float& m = Money ? r.moneyMultiplier : r.targetMultiplier;
        m = std::max(0.0f, m - 1);
    }
}

template <bool Money>
bool TikiMultSpark<Money>::update(float dt)
{
    if (waiting(*this, dt))
        return true;
    float& t = this->t;
    if (t <= 1) {
        t += dt;
        if (t <= 1) {
            path.at(this->x, this->y, t, t, Money ? kMoneyMultX : kGoalMultX, Money ? kMoneyMultY : kGoalMultY);
            maybeSparkle(0.5f, path.drawnX, path.drawnY);
            return true;
        }
        // The jump separates flight from effect: from here t - 10 is the time the multiplier has
        // been active. With a duration of 23 the spark lives until t reaches 33, unseen, because
        // draw stops at 1.
        t = 10;
        TikiRun& r = TikiGame::run();
        (Money ? r.moneyMultiplier : r.targetMultiplier) += 1;
        for (int i = 0; i < 24; ++i) {
            PARTICLE_I* p = takeSparkle();
            if (!p)
                break;
            p->x = p->trailX = path.drawnX;
            p->y = p->trailY = path.drawnY;
            // The velocities lie between -80 and 80 on each axis, so the burst opens evenly around
            // the arrival point.
            p->vx = 160 * u() - 80;
            p->vy = 160 * u() - 80;
            p->life = 1;
            p->lifetime = 2;
            p->decayRate = 0.5f;
            p->gravity = 10;
            const float k = 0.5f + 0.5f * u();
            p->birthSize = p->deathSize = 16 * k;
            p->drag = 1;
            p->angle = 0;
            p->spin = 0.2f - 0.4f * u();
            sparkleColours(p, k);
            p->srcRect = UIrect{0, 0, 32, 32};
        }
        return true;
    }
    t += dt;
    // Returning false is what ends the multiplier, as the destructor takes it back.
    return t < duration + 10;
}

template <bool Money>
void TikiMultSpark<Money>::draw(QMGraphics* g)
{
    const float t = this->t;
    if (t > 0 && t < 1 && this->delay <= 0)
        drawCell(g, path.drawnX, path.drawnY, std::min(16.0f, 50 * t));
}

template class TikiMultSpark<true>;
template class TikiMultSpark<false>;

// ---- Time stop ----

EFFECT_TikiPower_Pause::EFFECT_TikiPower_Pause(float seconds) : duration(seconds)
{
    x = kOriginX;
    y = kOriginY;
    path.randomize();
}

bool EFFECT_TikiPower_Pause::update(float dt)
{
    if (waiting(*this, dt))
        return true;
    // The clock stands still once it has reached 1; the arrival below then runs in the same step
    // and ends the effect, so the time stop is added once.
    if (t < 1)
        t += dt;
    if (t < 1) {
        path.at(x, y, t, t, kTimeStopX, kTimeStopY);
        if (unit() < 0.75f)
            if (PARTICLE_I* p = takeSparkle()) {
                p->x = p->trailX = path.drawnX + 16 * u() - 8;
                p->y = p->trailY = path.drawnY + 16 * u() - 8;
                p->vx = 0;
                p->vy = -16 * u();
                p->life = 1;
                p->lifetime = 1.75f + 0.5f * u();
                // The inverse of the lifetime, so a life of 1 is used up in just that time.
                p->decayRate = 1 / p->lifetime;
                p->gravity = 20;
                const float k = 0.5f + 0.5f * u();
                p->birthSize = 24 * k;
                p->deathSize = 16 * k;
                p->drag = 3;
                p->spin = 0.4f - 0.8f * u();
                sparkleColours(p, k);
                p->srcRect = UIrect{0, 0, 32, 32};
            }
        return true;
    }
    // Only the tiki game's board stops its clock.
    if (TikiGame* game = tikiGame())
        if (TikiFrame* frame = game->tikiBoard())
            frame->addTimeStop(duration);
    for (int i = 0; i < 64; ++i) {
        PARTICLE_I* p = takeSparkle();
        if (!p)
            break;
        // The same h sets place and speed, so the sparkles fly apart from the middle: one at -130
        // moves left at 260, one near 0 hardly moves sideways.
        const float h = 260 * u() - 130;
        p->x = p->trailX = path.drawnX + h;
        p->y = p->trailY = path.drawnY + 16 * u() - 8;
        p->vx = 2 * h;
        p->vy = 25 - 100 * u();
        p->life = 1;
        p->lifetime = 1.75f + 0.5f * u();
        p->decayRate = 1 / p->lifetime;
        p->gravity = 5;
        const float k = 0.5f + 0.5f * u();
        p->birthSize = 24 * k;
        p->deathSize = 16 * k;
        p->drag = 1.5f;
        p->spin = 0.4f - 0.8f * u();
        sparkleColours(p, k);
        p->srcRect = UIrect{0, 0, 32, 32};
    }
    return false;
}

void EFFECT_TikiPower_Pause::draw(QMGraphics* g)
{
    if (t > 0 && delay <= 0)
        drawCell(g, path.drawnX, path.drawnY, std::min(16.0f, 32 * t));
}

// ---- Rocks ----

EFFECT_TikiPower_Rock::EFFECT_TikiPower_Rock(int col)
    : column(col), swingX(unit() * 120 - 60), apexX(unit() * 80 - 120), swingY(unit() * 200 - 100), riseHeight(400),
      columnX(225 + 105 * static_cast<float>(col))
{
    x = drawnX = kOriginX;
    y = drawnY = kOriginY;
}

bool EFFECT_TikiPower_Rock::update(float dt)
{
    if (t < 2) {
        t += 3 * dt;
        if (t < 2) {
            const float a = t / 2;
            const float hx = x + (1 - t) * swingX, hy = y + (1 - t) * swingY;
            // The end point moves too: ay falls from 350 to -50 as a goes from 0 to 1, so the
            // flight leaves the rock over its column just above the screen.
            const float ax = columnX + apexX * (1 - a), ay = riseHeight * (1 - a) - 50;
            drawnX = hx + a * (ax - hx);
            drawnY = hy + a * (ay - hy);
            maybeSparkle(0.3f, drawnX, drawnY);
            return true;
        }
        // The flight is over and the fall begins. Two fields change their role here: riseHeight
        // becomes the clock of the fade and swingY the rate of the spin that draw applies.
        t = 2.1f;
        riseHeight = 0;
        swingY = unit() * 120 - 60;
    }
    // Gravity less a drag that grows with the speed.
    vy += dt * (1000 - 0.05f * vy);
    // The column of the running board; none (a narrower board, or a board
    // already gone) lets the rock fall through.
    const TikiGame* game = tikiGame();
    Stack* c = game && game->board ? game->board->column(column) : nullptr;
    // A floor this far down stands for no floor on the board.
    float land = 1000;
    // The rock sinks 8 pixels into the top tile: a lower edge at 400 and a height of 40 give 368.
    // An empty column stops it at its base.
    if (t < 2.3f && c)
        land = c->top ? c->top->y - LevelState::tileHeight + 8 : c->baseY;
    // After its bounces the rock ignores the column, drops on and fades for 3 units of time.
    if (t >= 2.3f) {
        riseHeight += dt;
        if (3 - riseHeight < 0)
            return false; // faded out
    }
    if (drawnY + vy * dt >= land) {
        // One rock takes one tile: later bounces on the same column find knocked set.
        if (!knocked && c) {
            knocked = true;
            c->popBottomTile();
        }
        drawnY = land;
        // Landings, not time, move the clock in this phase, so about two bounces bring t to 2.3.
        // Each one turns the speed round and halves it, 800 becoming -400.
        t += 0.1f;
        vy = -vy / 2;
        // Only a landing on the board is heard, not one on the far floor. The volume drops with
        // each bounce, from about 0.12 to 0.08.
        if (land < 790)
            fxHooks().playSfx(GameAssets::sample("sfx\\thud.wav"), false, (0.4f - (t - 2.1f)) * 0.4f,
                              0.8f + 0.4f * u());
    } else {
        drawnY += vy * dt;
    }
    // A second way to end: repeated landings on the far floor can push t past 3.5 before the fade
    // is complete.
    return t <= 3.5f;
}

void EFFECT_TikiPower_Rock::draw(QMGraphics* g)
{
    if (!g)
        return;
    if (t > 0 && t <= 2) {
        drawCell(g, drawnX, drawnY, std::min(16.0f, 32 * t));
        return;
    }
    QMSprite* sheet = boardart::image(uires::img::IMG_TILES_TIKI);
    const UIrect* src = uiResources ? uiResources->rects.get(uires::rect::RECT_TIKI_ROCK) : nullptr;
    if (!sheet || !src)
        return;
    if (t < 2.3f) {
        // Drawn upright with its lower edge on drawnY, the height that update compares with the
        // column.
        g->drawSpriteCoords(sheet, drawnX - src->w / 2, drawnY - src->h, drawnX + src->w / 2, drawnY, src->x, src->y,
                            src->x + src->w, src->y + src->h);
        return;
    }
    const float left = 3 - riseHeight;
    if (left < 0)
        return;
    // Placed by its centre, half a height above drawnY, so the change from the upright picture
    // does not shift it. It stays opaque until the last unit of the fade.
    g->drawRotatedRect(sheet, white(std::min(1.0f, left)), drawnX, drawnY - src->h / 2, src->w, src->h,
                       swingY * riseHeight, *src);
}
