#include "games/stall/StallEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "fx/FxHub.h"
#include "games/GameHooks.h"
#include "puzzle/BoardArt.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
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

constexpr float kBurstAt = 3, kPayAt = 4;
constexpr int kCoinFrame = 64;

uint32_t withAlpha(uint32_t colour, float a)
{
    const auto alpha = static_cast<uint32_t>(std::clamp(a, 0.0f, 1.0f) * static_cast<float>(colour >> 24));
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

void copyText(char16_t* out, int units, const char16_t* text)
{
    int n = 0;
    for (; text && text[n] && n < units; ++n)
        out[n] = text[n];
    out[n] = 0;
}

void drawCoin(QMGraphics* g, float cx, float cy, float size, int frame, float alpha)
{
    QMSprite* coins = boardart::image(uires::img::IMG_COIN);
    if (!coins || !g)
        return;
    const float u = static_cast<float>(frame % 4 * kCoinFrame), v = static_cast<float>(frame / 4 % 2 * kCoinFrame);
    g->drawSpriteCoordsColour(coins, withAlpha(0xFFFFFFFFu, alpha), cx - size / 2, cy - size / 2, cx + size / 2,
                              cy + size / 2, u, v, u + kCoinFrame, v + kCoinFrame);
}

} // namespace

// ---- Money texts ----

EFFECT_MoneyText::EFFECT_MoneyText(const char16_t* s, int v, float px, float py, float targetX, float targetY,
                                   float wait)
    : value(v), sx(px), sy(py), tx(targetX), ty(targetY)
{
    copyText(text, kUnits, s);
    x = px;
    y = py;
    delay = wait;
}

bool EFFECT_MoneyText::update(float dt)
{
    if (delay > 0) {
        delay -= dt;
        return true;
    }
    t += dt;
    if (t < kBurstAt) {
        const float rise = std::min(t, 1.0f);
        y = sy - 30 * (1 - (1 - rise) * (1 - rise));
        return true;
    }
    if (value <= 0)
        return false;
    if (t >= kPayAt) {
        if (!paid && currentGameManager)
            currentGameManager->addScore(value);
        paid = true;
        return false;
    }
    // The coin flies from where the text burst to the counter.
    const float d = (t - kBurstAt) / (kPayAt - kBurstAt);
    const float e = d * d;
    x = sx + (tx - sx) * e;
    y = (sy - 30) + (ty - (sy - 30)) * e - 80 * std::sin(d * 3.14159f);
    return true;
}

void EFFECT_MoneyText::draw(QMGraphics* g)
{
    if (delay > 0 || !g)
        return;
    if (t < kBurstAt) {
        UIfont* font = boardart::font(uires::font::FONT_MONEY);
        if (!font)
            font = boardart::font(uires::font::FONT_MAIN);
        if (!font)
            return;
        const float scale = 0.6f + 0.4f * std::min(1.0f, t * 4);
        const float w = font->widthScaled(text, scale);
        const float a = t > kBurstAt - 0.25f ? (kBurstAt - t) * 4 : std::min(1.0f, t * 4);
        font->drawScaled(g, withAlpha(0xFFFFF080u, a), text, x - w / 2, y, scale);
        return;
    }
    drawCoin(g, x, y, 32, static_cast<int>(t * 16) % 8, 1);
}

// ---- Heart texts ----

EFFECT_HeartText::EFFECT_HeartText(const char16_t* s, float px, float py)
{
    copyText(text, 15, s);
    x = px;
    y = py;
}

bool EFFECT_HeartText::update(float dt)
{
    t += dt;
    if (t < 1)
        y -= 40 * dt;
    if (t >= 3 && !burst) {
        burst = true;
        spawnSparkles12(x, y);
    }
    return t < 4;
}

void EFFECT_HeartText::draw(QMGraphics* g)
{
    if (!g)
        return;
    const float a = t < 3 ? std::min(1.0f, t * 4) : std::max(0.0f, 4 - t);
    QMSprite* atlas = boardart::image(uires::img::IMG_STALL_PARTS);
    const UIrect* heart = boardart::rect(uires::rect::RECT_STALL_HEART_FULL);
    if (atlas && heart)
        g->drawSpriteCoordsColour(atlas, withAlpha(0xFFFFFFFFu, a), x - 14, y - 14, x + 14, y + 14, heart->x, heart->y,
                                  heart->x + heart->w, heart->y + heart->h);
    if (UIfont* font = boardart::font(uires::font::FONT_MAIN))
        font->drawScaled(g, withAlpha(0xFFFF80A0u, a), text, x + 16, y - 14, 0.8f);
}

// ---- Notes ----

EFFECT_FloatyNotes::EFFECT_FloatyNotes(float px, float py, float spread)
    : vx(frand(spread) - spread / 2), vy(-30 - frand(20)), note(irand(3))
{
    x = px;
    y = py;
}

bool EFFECT_FloatyNotes::update(float dt)
{
    t += dt;
    x += vx * dt + std::sin(t * 4) * 0.5f;
    y += vy * dt;
    return t < 2;
}

void EFFECT_FloatyNotes::draw(QMGraphics* g)
{
    QMSprite* notes = boardart::image(uires::img::IMG_NOTES);
    const UIrect* r = boardart::rect(uires::rect::RECT_NOTE_0 + note);
    if (!g || !notes || !r)
        return;
    const float a = t < 0.25f ? t * 4 : std::max(0.0f, (2 - t) / 1.75f);
    const int saved = notes->blendMode;
    notes->blendMode = BlendAdditive;
    g->drawSpriteCoordsColour(notes, withAlpha(0xFFFFFFFFu, a), x - r->w / 2, y - r->h / 2, x + r->w / 2, y + r->h / 2,
                              r->x, r->y, r->x + r->w, r->y + r->h);
    notes->blendMode = saved;
}

// ---- Ice cubes ----

EFFECT_Frosty::EFFECT_Frosty(float px, float py, float targetX, float targetY, float arcHeight, float wait, bool add)
    : sx(px), sy(py), tx(targetX), ty(targetY), arc(arcHeight), addIce(add)
{
    x = px;
    y = py;
    delay = wait;
    const float d = std::hypot(tx - sx, ty - sy);
    rate = d > 0 ? 300 / d : 1000;
}

void EFFECT_Frosty::finishAt(float px, float py)
{
    tx = px;
    ty = py;
    progress = 1;
}

bool EFFECT_Frosty::update(float dt)
{
    if (delay > 0) {
        delay -= dt;
        return true;
    }
    t += dt;
    spin += dt * 6;
    progress = std::min(1.0f, progress + rate * dt);
    x = sx + (tx - sx) * progress;
    y = sy + (ty - sy) * progress - arc * 4 * progress * (1 - progress);
    if (progress < 1)
        return true;
    if (!landed) {
        landed = true;
        playSfx(GameAssets::sample("sfx\\ice fill.ogg"), false, 0.3f, 1);
        if (addIce)
            if (PelnoraProfile* p = currentProfile())
                p->iceStock = std::min(10, std::max(p->iceStock, 0) + 4);
        spawnSparkles12(x, y);
    }
    return false;
}

void EFFECT_Frosty::draw(QMGraphics* g)
{
    if (!g || delay > 0)
        return;
    QMSprite* sheet = boardart::image(uires::img::IMG_TILES_BATTERY);
    const UIrect* r = boardart::rect(uires::rect::RECT_ICE_CUBE);
    if (!sheet || !r)
        return;
    const float s = 0.6f;
    g->drawSpriteCoords(sheet, x - r->w * s / 2, y - r->h * s / 2, x + r->w * s / 2, y + r->h * s / 2, r->x, r->y,
                        r->x + r->w, r->y + r->h);
}

// ---- Sparkle movers ----

EFFECT_Swooshy::EFFECT_Swooshy(float px, float py, float targetX, float targetY, float time)
    : sx(px), sy(py), tx(targetX), ty(targetY), duration(time)
{
    x = px;
    y = py;
}

bool EFFECT_Swooshy::update(float dt)
{
    t += dt;
    const float d = duration > 0 ? std::min(1.0f, t / duration) : 1;
    x = sx + (tx - sx) * d;
    y = sy + (ty - sy) * d;
    if (irand(2) == 0)
        spawnSparkles12(x, y);
    return t < duration;
}

// ---- Battery ----

EFFECT_BatteryComplete::EFFECT_BatteryComplete(float px, float py)
{
    x = px;
    y = py;
}

bool EFFECT_BatteryComplete::update(float dt)
{
    t += dt;
    // Spirals toward the radio.
    const float d = std::min(1.0f, t);
    const float a = d * 6.28f * 2;
    const float r = 80 * (1 - d);
    x = x + (700 - x) * d * 0.2f + std::cos(a) * r * dt;
    y = y + (160 - y) * d * 0.2f + std::sin(a) * r * dt;
    if (irand(3) == 0)
        spawnSparkles12(x, y);
    return t < 1;
}

void EFFECT_BatteryComplete::draw(QMGraphics* g) { drawCoin(g, x, y, 24, 0, 1 - std::min(1.0f, t)); }

// ---- Calls ----

void stallfx::moneyText(int textId, int value, float x, float y, float tx, float ty, float delay)
{
    char16_t text[32];
    fillNumber(text, 32, boardart::text(textId), value);
    addEffect(new EFFECT_MoneyText(text, value, x, y, tx, ty, delay), 6, true);
}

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

bool stallfx::showCustomerCard(int kind)
{
    UIwidget* card = boardart::tree(uires::tree::TREE_STALL_CUSTOMER_CARD);
    if (!card || popupShowing())
        return false;
    auto setText = [&](int id, int text) {
        if (auto* w = dynamic_cast<UIwidgetT*>(card->findById(id)))
            w->setText(boardart::text(text), true);
    };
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
    return showStallPopup(uires::tree::TREE_STALL_CUSTOMER_CARD, true);
}

bool stallfx::popupShowing()
{
    UIwidget* holder = boardart::tree(uires::tree::TREE_POPUP_HOLDER);
    return holder && holder->parent && holder->isVisible() && holder->firstChild;
}

bool stallfx::showStallPopup(int tree, bool pause)
{
    if (popupShowing())
        return false;
    showPopup(tree);
    games::startScreenSequence(uires::seq::SEQ_CHALLENGE_INTRO);
    if (pause)
        LevelState::paused = 1;
    playSfx(GameAssets::sample("sfx\\cuckoo.wav"), false, 0.5f, 1);
    return true;
}
