/*
 * Runs the stall's short-lived animations and puts its popups on screen. An effect keeps a clock,
 * t, that update advances by the step; update derives the position and look from t and returns
 * false once the effect is over, while draw only reads what update left. Two effects also change
 * the game: a money text with a value above 0 keeps the run's unpaid count raised until it pays or
 * is destroyed, and a landing ice cube can add to the profile's stock. Popups pass through one
 * check that refuses while another is showing, so callers must heed the returned bool.
 */
#include "games/stall/StallEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/GameHooks.h"
#include "puzzle/BoardArt.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "games/stall/FruitGame.h"
#include "widgets/PopupOverlay.h"

namespace {

constexpr float kRise = 100, kHold = 2, kFlight = 1;
constexpr int kCoinFrame = 64;

// Scales the colour's own top-byte alpha rather than replacing it, and leaves the other three
// bytes alone: 0xFFFFFFFF at 0.5 gives 127, so 0x7FFFFFFF. The clamp keeps a fade that overshoots
// from spilling out of the byte.
uint32_t withAlpha(uint32_t colour, float a)
{
    const auto alpha = static_cast<uint32_t>(std::clamp(a, 0.0f, 1.0f) * static_cast<float>(colour >> 24));
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

// Cuts the text at the given units and then ends it, so out needs room for units + 1. A null text
// leaves an empty string.
void copyText(char16_t* out, int units, const char16_t* text)
{
    int n = 0;
    for (; text && text[n] && n < units; ++n)
        out[n] = text[n];
    out[n] = 0;
}

UIfont* textFont(int id)
{
    UIfont* font = boardart::font(id);
    return font ? font : boardart::font(uires::font::FONT_MAIN);
}

// Without a font both halves stay as they were, so the effects fall back on their initial 0 and 8.
void measure(const char16_t* text, UIfont* font, float& halfWidth, float& halfHeight)
{
    if (!font)
        return;
    halfWidth = font->widthScaled(text, 1) / 2;
    halfHeight = static_cast<float>(font->lineHeight) / 2;
}

// One of the stall's sparkles: white to gold, shrinking, turning slowly.
PARTICLE_I* sparkle(float x, float y, float vx, float vy, float lifetime, float gravity)
{
    if (!sparkleParticles)
        return nullptr;
    auto* p = static_cast<PARTICLE_I*>(sparkleParticles->take(1));
    if (!p)
        return nullptr;
    // Two draws, in this order: k, which sizes the sparkle and sets its blue
    // (a bigger sparkle is a paler one), then the spin.
    const float k = 0.5f + 0.5f * unitRand();
    const float spin = 0.4f - 0.8f * unitRand();
    p->x = p->trailX = x;
    p->y = p->trailY = y;
    p->vx = vx;
    p->vy = vy;
    p->life = 1;
    p->lifetime = lifetime;
    // The inverse of the lifetime, which must therefore be above 0; the calls here pass 1.75 s or
    // more.
    p->decayRate = 1 / lifetime;
    p->gravity = gravity;
    p->birthSize = 24 * k;
    p->deathSize = 16 * k;
    p->drag = 1.5f;
    p->angle = 0;
    p->spin = spin;
    p->birthColour = 0xFFFFFF00u | static_cast<uint32_t>(255 * k);
    p->deathColour = 0x00C02000u;
    p->srcRect = UIrect{0, 0, 32, 32};
    return p;
}

// A burst about (x, y): each sparkle from a point within the half width
// across and 8 px up or down, thrown out sideways and mostly upwards.
void burst(int count, float x, float y, float halfWidth)
{
    for (int i = 0; i < count; ++i) {
        const float du = 2 * halfWidth * unitRand() - halfWidth;
        const float dv = 16 * unitRand() - 8;
        // From -75 to 25 px a second. Y grows downwards, so about three in four start upwards. The
        // sideways speed is twice the offset from the middle, which fans the burst out from its
        // centre.
        const float vy = 25 - 100 * unitRand();
        const float lifetime = 1.75f + 0.5f * unitRand();
        sparkle(x + du, y + dv, 2 * du, vy, lifetime, 5);
    }
}

void drawCoin(QMGraphics* g, float x, float y, float size, int frame)
{
    QMSprite* coins = boardart::image(uires::img::IMG_COIN);
    if (!coins || !g || size <= 0)
        return;
    // The sheet is read as four columns by two rows and the frame wraps after eight: frame 6 is
    // column 2, row 1, so u = 128 and v = 64.
    const float u = static_cast<float>(frame % 4 * kCoinFrame), v = static_cast<float>(frame / 4 % 2 * kCoinFrame);
    g->drawSpriteCoords(coins, x, y, x + size, y + size, u, v, u + kCoinFrame, v + kCoinFrame);
}

} // namespace

// ---- Money texts ----

EFFECT_MoneyText::EFFECT_MoneyText(const char16_t* s, int v, float x0, float y0, float targetX, float targetY,
                                   float wait)
    : value(v), px(x0), py(y0 + kRise), tx(targetX), ty(targetY)
{
    copyText(text, kUnits, s);
    x = x0;
    y = y0;
    delay = wait;
    measure(text, textFont(uires::font::FONT_MONEY), halfWidth, halfHeight);
    // Matched by exactly one decrement, either on payment in update or in the destructor. A value
    // of 0 or less is never counted.
    if (value > 0)
        ++FruitGame::run().unpaid;
}

EFFECT_MoneyText::~EFFECT_MoneyText()
{
    // An effect destroyed before its coin lands still gives its count back; paid stops a second
    // decrement after a normal landing.
    if (value > 0 && !paid)
        --FruitGame::run().unpaid;
}

bool EFFECT_MoneyText::update(float dt)
{
    // The clock stands still during the delay, and the step that uses the delay up is not carried
    // over into t.
    if (delay > 0) {
        delay -= dt;
        return true;
    }
    t += dt;
    if (t < 1) {
        state = 0;
        // q falls from 1 to 0 and is squared, so the text slows as it nears its rest: at t = 0.5
        // it is 25 px below y with alpha 0.75.
        const float q = 1 - t;
        px = x;
        py = y + kRise * q * q;
        alpha = 1 - q * q;
        return true;
    }
    if (t < 1 + kHold) {
        state = 1;
        px = x;
        py = y;
        alpha = 1;
        return true;
    }
    // The state makes this happen once, although t stays past the hold for the whole flight. A
    // long step that skips the hold still gets its sparkles.
    if (state < 2) {
        // The text breaks up: sparkles from all over it, drawn inwards.
        for (int i = 0; i < 32; ++i) {
            const float du = 2 * halfWidth * unitRand() - halfWidth;
            const float dv = 16 * unitRand() - 8;
            sparkle(px + du, py + dv, -2 * du, -2 * dv, 1.75f, -5);
        }
        state = 2;
    }
    // A text with nothing to pay ends with its break-up; only a positive value goes on as a coin.
    if (value < 1)
        return false;
    if (t < 1 + kHold + kFlight) {
        // The coin leaves (x, y) at p = 0 and meets (tx, ty) at p = 1. The two 400 px terms in px
        // cancel out, so it crosses at a steady speed; in py they leave a sag of 300 * p * q,
        // which is 75 px below the straight line at p = 0.5.
        const float p = (t - 1 - kHold) / kFlight, q = 1 - p;
        px = p * (tx + q * -400) + q * (x + p * 400);
        py = p * (ty + q * 400) + q * (y + p * -100);
        if (frand01() < 0.5f)
            spawnSparkle(sparkleParticles, px + halfWidth, py, 16);
        return true;
    }
    burst(16, tx, ty, halfWidth);
    // Paying comes with the arrival, not the creation, so the score rises as the coin reaches its
    // target. The count drops even if no manager is there to take the value.
    if (!paid && currentGameManager)
        currentGameManager->addScore(value);
    paid = true;
    --FruitGame::run().unpaid;
    // The clamp covers a draw of exactly 1, which would otherwise index past the third sample.
    const int pick = std::clamp(static_cast<int>(3 * unitRand()), 0, 2);
    playSfx(coinSamples[pick], false, 1, 1);
    return false;
}

void EFFECT_MoneyText::draw(QMGraphics* g)
{
    if (delay > 0 || !g)
        return;
    // The words go once they have broken up, while the coin, drawn at full opacity beside them
    // from the start, carries on alone.
    if (state < 2)
        if (UIfont* font = textFont(uires::font::FONT_MONEY))
            font->drawScaled(g, withAlpha(0xFFFFFFFFu, alpha), text, px - halfWidth, py - halfHeight, 1);
    // Eight frames a second, so the coin turns once a second: t = 2.3 gives 18, which is frame 2.
    if (value >= 1)
        drawCoin(g, px + halfWidth, py - halfHeight, 2 * halfHeight - 4, static_cast<int>(8 * t) % 8);
}

// ---- Heart texts ----

EFFECT_HeartText::EFFECT_HeartText(const char16_t* s, float x0, float y0) : px(x0), py(y0 + 50)
{
    copyText(text, 15, s);
    x = x0;
    y = y0;
    measure(text, textFont(uires::font::FONT_MAIN), halfWidth, halfHeight);
}

bool EFFECT_HeartText::update(float dt)
{
    if (delay > 0) {
        delay -= dt;
        return true;
    }
    t += dt;
    if (t < 1) {
        state = 0;
        const float q = 1 - t;
        px = x;
        py = y + 50 * q * q;
        alpha = 1 - q * q;
        return true;
    }
    // Set again here so that a long step past the rise cannot leave the text short of its resting
    // place.
    px = x;
    py = y;
    if (t < 1 + kHold) {
        state = 1;
        alpha = 1;
        return true;
    }
    if (state < 2) {
        burst(16, px, py, halfWidth);
        state = 2;
    }
    // Falls from 1 at t = 3 to 0 at t = 4, so t = 3.25 gives 0.75. It can dip below 0 on the last
    // step, which also ends the effect.
    alpha = 1 - (t - 1 - kHold);
    return alpha > 0;
}

void EFFECT_HeartText::draw(QMGraphics* g)
{
    if (!g || delay > 0)
        return;
    const uint32_t colour = withAlpha(0xFFFFFFFFu, alpha);
    if (UIfont* font = textFont(uires::font::FONT_MAIN))
        font->drawScaled(g, colour, text, px - halfWidth, py - halfHeight, 1);
    QMSprite* atlas = boardart::image(uires::img::IMG_STALL_PARTS);
    const UIrect* heart = boardart::rect(uires::rect::RECT_STALL_HEART);
    // The heart is a square 4 px shorter than the line, set against the right end of the text and
    // fading with it.
    const float size = 2 * halfHeight - 4;
    if (atlas && heart && size > 0)
        g->drawSpriteCoordsColour(atlas, colour, px + halfWidth, py - halfHeight, px + halfWidth + size,
                                  py - halfHeight + size, heart->x, heart->y, heart->x + heart->w, heart->y + heart->h);
}

// ---- Notes ----

EFFECT_FloatyNotes::EFFECT_FloatyNotes(float x0, float y0, float speed) : px(x0), py(y0)
{
    x = x0;
    y = y0;
    // The ranges are -70 to 30 across and -50 to 50 down, so notes lean to the left. Only the
    // direction is kept, since the vector is then scaled to the given speed; a zero vector is left
    // as it is to avoid dividing by 0.
    float dx = 100 * frand01() - 70, dy = 100 * frand01() - 50;
    const float len = std::hypot(dx, dy);
    if (len > 0) {
        dx *= speed / len;
        dy *= speed / len;
    }
    vx = dx;
    vy = dy;
    red = 0.25f + 0.5f * frand01();
    green = 0.25f + 0.5f * frand01();
    blue = 0.25f + 0.5f * frand01();
    note = std::clamp(static_cast<int>(3 * frand01()), 0, 2);
}

bool EFFECT_FloatyNotes::update(float dt)
{
    t += dt;
    float s = std::sin(2 * t), c = std::cos(2 * t);
    // The wobble is ramped in over the first second. Cosine starts at 1, so without the ramp the
    // note would first appear vy pixels away from its source.
    if (t < 1) {
        s *= t;
        c *= t;
    }
    px = x + vx * t - c * vy;
    py = y + vy * t + s * vx;
    // Fades in for a second, stays full for a second and fades out for the third: 0.5 at both t =
    // 0.5 and t = 2.5.
    alpha = t < 1 ? t : t < 2 ? 1 : 3 - t;
    return t < 3;
}

void EFFECT_FloatyNotes::draw(QMGraphics* g)
{
    QMSprite* notes = boardart::image(uires::img::IMG_NOTES);
    const UIrect* r = boardart::rect(uires::rect::RECT_NOTE_0 + note);
    if (!g || !notes || !r || t <= 0)
        return;
    // This multiplies the full width on either side of the centre, so 0.5 is the picture's natural
    // size, reached after about 1.7 s.
    const float s = std::min(0.5f, 0.3f * t);
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255); };
    const uint32_t colour = byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
    // The note glows: additive, locked over the picture's own mode; then the
    // renderer is left unlocked and alpha blending.
    g->setBlendMode(BlendLocked | BlendAdditive);
    g->drawSpriteCoordsColour(notes, colour, px - r->w * s, py - r->h * s, px + r->w * s, py + r->h * s, r->x, r->y,
                              r->x + r->w, r->y + r->h);
    g->setBlendMode(BlendUnlock);
    g->setBlendMode(BlendAlpha);
}

// ---- Ice cubes ----

EFFECT_Frosty::EFFECT_Frosty(float x0, float y0, float targetX, float targetY, float arcHeight, float wait, bool add)
    : sx(x0), sy(y0), tx(targetX), ty(targetY), arc(arcHeight), addIce(add)
{
    x = x0;
    y = y0;
    delay = wait;
    const float d = std::hypot(tx - sx, ty - sy);
    // Turns the distance into a share of the path per second, for about 300 px a second: 600 px
    // takes 2 s. With no distance to cover, the large rate lands the cube almost at once.
    rate = d > 0 ? 300 / d : 1000;
}

// Only moves the target and the clock to the end. The landing, with its sound and any ice added,
// still happens in the next update that is not held back by the delay.
void EFFECT_Frosty::finishAt(float px, float py)
{
    tx = px;
    ty = py;
    t = 1;
}

bool EFFECT_Frosty::update(float dt)
{
    if (delay > 0) {
        delay -= dt;
        return true;
    }
    t = std::min(1.0f, t + dt * rate);
    // Eases in and out between 0 and 1. The starting point itself drifts up by 200 px and the
    // arc's lift shrinks to 0, so the path bends but still ends exactly on (tx, ty) at t = 1.
    const float e = (3 - 2 * t) * t * t;
    const float h = (1 - t) * arc;
    const float ox = sx, oy = sy - 200 * t;
    x = ox + e * (tx - ox);
    y = oy + e * (ty - 3 * h - oy);
    // Full size for the first third of the flight, then down to 0 on landing. The chance of a puff
    // shrinks with it, from one in two per step.
    scale = std::min(1.0f, 1.5f * (1 - t));
    if (frand01() < scale / 2)
        spawnIcePuff(gameParticles, x - 8 * scale, y - 8 * scale, 16 * scale, 16 * scale, 2);
    if (t < 1)
        return true;
    spawnRing(12, tx, ty + 50, 512, 256, 8, 24, 0xFFFFFFFFu, 8, 6);
    if (addIce) {
        playSample("sfx\\ice fill.ogg", 0.5f);
        // A negative stock counts as empty before the 4 are added: -1 becomes 4, and 8 becomes 10
        // rather than 12.
        if (PelnoraProfile* p = currentProfile())
            p->iceStock = std::min(10, std::max(p->iceStock, 0) + 4);
    } else {
        playSample("sfx\\pour ice.ogg", 0.5f);
    }
    return false;
}

void EFFECT_Frosty::draw(QMGraphics* g)
{
    if (!g || delay > 0 || t <= 0)
        return;
    QMSprite* sheet = boardart::image(uires::img::IMG_TILES_BATTERY);
    const UIrect* r = boardart::rect(uires::rect::RECT_ICE_CUBE);
    if (!sheet || !r)
        return;
    const float hw = r->w * scale / 2, hh = r->h * scale / 2;
    g->drawSpriteCoords(sheet, x - hw, y - hh, x + hw, y + hh, r->x, r->y, r->x + r->w, r->y + r->h);
}

// ---- Sparkle movers ----

EFFECT_Swooshy::EFFECT_Swooshy(float x0, float y0, float targetX, float targetY, float time)
    : sx(x0), sy(y0), tx(targetX), ty(targetY), duration(time)
{
    x = x0;
    y = y0;
}

bool EFFECT_Swooshy::update(float dt)
{
    t += dt;
    if (t > duration)
        return false;
    const float d = duration > 0 ? t / duration : 1;
    // Squaring makes the mover speed up: halfway through its time it has covered a quarter of the
    // way.
    const float q = d * d;
    x = sx + q * (tx - sx);
    y = sy + q * (ty - sy);
    // Sixteen chances a step, each as likely as twice the step's length:
    // the trail is as dense at any frame rate.
    for (int i = 0; i < 16; ++i)
        if (frand01() < 2 * dt) {
            const float ox = 16 - 32 * unitRand();
            const float oy = 8 - 16 * unitRand();
            const float vy = 25 - 100 * unitRand();
            const float lifetime = 1.75f + 0.5f * unitRand();
            // Given the mover's average sideways speed, so the trail drifts along with it. The
            // test guards the division when the duration is 0.
            sparkle(x + ox, y + oy, duration > 0 ? (tx - sx) / duration : 0, vy, lifetime, 5);
            spawnSparkle(sparkleParticles, x, y, 32);
        }
    return true;
}

// ---- Battery ----

EFFECT_BatteryComplete::EFFECT_BatteryComplete(float x0, float y0) : px(x0), py(y0)
{
    x = x0;
    y = y0;
}

bool EFFECT_BatteryComplete::update(float dt)
{
    t += dt;
    // Two seconds mapped to 0..1. The circle's radius shrinks from 160 to 0 as the ease reaches 1,
    // so the cells start exactly at (x, y) and settle exactly at (700, 160).
    const float m = std::min(1.0f, t / 2);
    const float e = (3 - 2 * m) * m * m;
    const float r = 160 * (1 - m);
    const float a = 3 * t;
    const float ox = x, oy = y - 200 * m;
    px = ox + e * (700 - r * std::cos(a) - ox);
    py = oy + e * (160 + r * std::sin(a) - oy);
    scale = std::min(1.0f, 1.5f * (1 - m));
    if (frand01() < scale / 2) {
        const float ox = (unitRand() - 0.5f) * LevelState::tileWidth * scale;
        const float oy = (unitRand() - 0.5f) * LevelState::tileHeight * scale;
        spawnSparkle(gameParticles, px + ox, py + oy, 12);
    }
    return t / 2 < 1;
}

void EFFECT_BatteryComplete::draw(QMGraphics* g)
{
    TilePicture* battery = findTilePicture(stall::kBatteryKind);
    if (!g || !battery || t <= 0)
        return;
    // The offset shrinks with the scale, which keeps the two cells joined as they get smaller.
    if (SubImage* lower = battery->cell(1))
        lower->draw(g, px, py + LevelState::tileHeight * scale, scale, 1);
    if (SubImage* upper = battery->cell(0))
        upper->draw(g, px, py, scale, 1);
}

// ---- Calls ----

void stallfx::moneyText(int textId, int value, float x, float y, float tx, float ty, float delay)
{
    // A local buffer is enough because the effect copies the text, keeping its first 15 units.
    char16_t text[32];
    fillNumber(text, 32, boardart::text(textId), value);
    auto* e = new EFFECT_MoneyText(text, value, x, y, tx, ty, delay);
    addEffect(e, 6, true);
}

// Copies the format by hand, swapping in the number wherever %d stands, so other percent signs
// come through unchanged. With "+%d", 25 gives "+25". Output that does not fit is cut, and
// capacity must be at least 1 for the closing zero.
void stallfx::fillNumber(char16_t* out, int capacity, const char16_t* format, int value)
{
    char16_t number[16];
    formatText(number, 16, "%d", value);
    if (!format || !format[0])
        format = u"+%d";
    int n = 0;
    for (int i = 0; format[i] && n < capacity - 1; ++i) {
        if (format[i] == u'%' && format[i + 1] == u'd') {
            for (int k = 0; number[k] && n < capacity - 1; ++k)
                out[n++] = number[k];
            ++i;
            continue;
        }
        out[n++] = format[i];
    }
    out[n] = 0;
}

// Checks for another popup before touching the card, so a card already on screen is not rewritten.
// A false result means this customer's card was not shown.
bool stallfx::showCustomerCard(int kind)
{
    UIwidget* card = boardart::tree(uires::tree::TREE_STALL_CUSTOMER_CARD);
    if (!card || popupShowing())
        return false;
    auto setText = [&](int id, int text) {
        if (auto* w = dynamic_cast<UIwidgetT*>(card->findById(id)))
            w->setText(boardart::text(text), true);
    };
    // Three strings in a row belong to each kind, name first: kind 2 uses offsets 6, 7 and 8.
    setText(uires::wid::W_STALL_CARD_TITLE, uires::str::STR_CUSTOMER_0_NAME + 3 * kind);
    setText(uires::wid::W_STALL_CARD_TEXT, uires::str::STR_CUSTOMER_0_NAME + 3 * kind + 1);
    setText(uires::wid::W_STALL_CARD_TEXT2, uires::str::STR_CUSTOMER_0_NAME + 3 * kind + 2);
    if (UIwidget* pic = card->findById(uires::wid::W_STALL_CARD_PICTURE))
        if (auto* image = dynamic_cast<UIwidgetI*>(pic))
            if (const UIrect* r = boardart::rect(uires::rect::RECT_CUSTOMER_0 + kind))
                image->sourceRect = *r;
    for (auto [id, rect] :
         {std::pair{uires::wid::W_STALL_CARD_PATIENCE,
                    uires::rect::RECT_GAUGE_PATIENCE_LOW + stall::patienceGauge(kind)},
          std::pair{uires::wid::W_STALL_CARD_TIPS, uires::rect::RECT_GAUGE_TIPS_LOW + stall::tipGauge(kind)}})
        if (auto* image = dynamic_cast<UIwidgetI*>(card->findById(id)))
            if (const UIrect* r = boardart::rect(rect))
                image->sourceRect = *r;
    if (levelHooks.snapshotScreen)
        levelHooks.snapshotScreen();
    return showStallPopup(uires::tree::TREE_STALL_CUSTOMER_CARD, true, uires::seq::SEQ_STALL_CUSTOMER_CARD);
}

bool stallfx::popupShowing()
{
    // The holder must be attached, visible and have a child; an empty holder counts as no popup.
    UIwidget* holder = boardart::tree(uires::tree::TREE_POPUP_HOLDER);
    return holder && holder->parent && holder->isVisible() && holder->firstChild;
}

bool stallfx::showStallPopup(int tree, bool pause, int sequence)
{
    if (popupShowing())
        return false;
    showPopup(tree);
    games::startScreenSequence(sequence);
    // Without pause the flag is left as it was, not cleared, so this call never resumes a paused
    // level.
    if (pause)
        LevelState::paused = 1;
    playSample("sfx\\cuckoo.wav", 0.5f);
    return true;
}
