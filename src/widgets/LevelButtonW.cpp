#include "widgets/LevelButtonW.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "platform/CrtRand.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/MapPanels.h"
#include "widgets/WidgetHelpers.h"

namespace {

QMSprite* image(int i) { return uiResources ? uiResources->images.get(i) : nullptr; }
const UIrect* rect(int i) { return uiResources ? uiResources->rects.get(i) : nullptr; }

void drawRect(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float x0, float y0, float x1, float y1)
{
    if (!s || !r)
        return;
    g->drawSpriteCoordsColour(s, colour, x0, y0, x1, y1, r->x, r->y, r->x + r->w, r->y + r->h);
}

uint32_t white(float a)
{
    const int v = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0xFFFFFFu;
}

// A waiting sparkle of the button, rising from it or (on the map's particles) falling.
void sparkle(ParticleMgrI* mgr, float cx, float top, float gravity)
{
    if (!mgr)
        return;
    PARTICLE* p = mgr->take();
    if (!p)
        return;
    const float ox = frand(48) - 24, oy = frand(48) - 24 + 8;
    p->x = p->trailX = cx + ox;
    p->y = p->trailY = top + oy;
    p->vx = frand(64) - 32 + ox;
    p->vy = 0;
    p->life = 1;
    p->lifetime = 1.5f;
    p->decayRate = 1 / 1.5f;
    p->gravity = gravity;
    p->drag = 3;
    const float s = frand(1);
    p->birthSize = 8 * s;
    p->deathSize = 16 * s;
    p->birthColour = 0xFFFFFF00u + static_cast<uint32_t>(255 * s);
    p->deathColour = 0x00C02000u;
    p->angle = 0;
    p->spin = p->vx >= 0 ? 1.0f : -1.0f;
    if (auto* pi = static_cast<PARTICLE_I*>(p))
        pi->srcRect = UIrect{0, 0, 32, 32};
}

} // namespace

LevelButtonW::LevelButtonW(UIwidget* placeholder, int index)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0}), index(index)
{
    if (placeholder) {
        if (placeholder->firstChild)
            placeholder->firstChild->setVisible(false);
        placeholder->addChild(this);
    }
    bobPhase = static_cast<float>(qmRand()) / 32767.0f;
    if (index >= 0 && index < 20)
        MapShared::buttons[index] = this;
}

// The map's slots never outlive the layout that owns the buttons.
LevelButtonW::~LevelButtonW()
{
    if (index >= 0 && index < 20 && MapShared::buttons[index] == this)
        MapShared::buttons[index] = nullptr;
    if (MapShared::currentButton == this)
        MapShared::currentButton = nullptr;
    if (MapPanels::info && (MapPanels::info->shown == this || MapPanels::info->pending == this))
        MapPanels::info->shown = MapPanels::info->pending = nullptr;
}

UIwidget* LevelButtonW::face() const { return parent && parent->firstChild != this ? parent->firstChild : nullptr; }

bool LevelButtonW::slot(LevelSetProgress*& set, bool& locked, bool& completed) const
{
    set = currentLevelSet;
    if (!set || index < 0 || index >= set->count || index >= LevelSetProgress::kCount)
        return false;
    locked = set->isLocked(index);
    completed = set->isCompleted(index);
    return true;
}

float LevelButtonW::bobValue(float t)
{
    const float u = std::min(t, 1 - t);
    const float v = 2 * u;
    const float z = 2 * std::min(v, 1 - v);
    const float y = 1 - (1 - z) * (1 - z);
    return t <= 0.5f ? 0.5f - y / 2 : 0.5f + y / 2;
}

int LevelButtonW::challengeFrame(float phase)
{
    // A phase of exactly 1 (or a stray value) never reads past the 8 frames.
    return std::clamp(static_cast<int>(8 * phase), 0, 7);
}

void LevelButtonW::markerSize(float t, float& width, float& height, float& lift)
{
    const float v = t <= 1 ? 1 - t * t : 1 - (2 - t) * (2 - t);
    float wf = 1, hf = 1;
    lift = 0;
    if (v < 0.5f) {
        const float k = (0.5f - v) / 2;
        wf = 1 + k;
        hf = 1 - k;
    } else {
        lift = 2 * v - 1;
    }
    width = 48 * wf;
    height = 64 * hf;
}

void LevelButtonW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    LevelSetProgress* set = nullptr;
    bool locked = true, completed = false;
    if (!slot(set, locked, completed))
        return;
    const bool current = MapShared::currentButton == this && !locked && rise >= 1;
    markerAlpha = std::clamp(markerAlpha + (current ? 4 : -4) * dt, 0.0f, 1.0f);
    markerPhase += 2 * dt;
    while (markerPhase > 2)
        markerPhase -= 2;
    const bool last = index == set->count - 1;
    // The last-level test comes first, so the next slot is only read inside the set.
    const bool bright = completed && (celebrated || last || !set->isLocked(index + 1));
    brightness = std::clamp(brightness + (bright ? 2 : -2) * dt, 0.5f, 1.0f);

    UIwidget* f = face();
    const float fx = f ? f->absX : absX, fy = f ? f->absY : absY;
    const float fw = f ? f->w : w, fh = f ? f->h : h;
    if (locked) {
        rise = 0;
    } else if (rise < 1) {
        for (int i = 0; i < 6; ++i)
            spawnSpark(fx + fw / 2, fy + fh, 1.0f);
        if (MapShared::shake)
            MapShared::shake(2, 0.5f);
        const float before = rise;
        rise += 0.5f * dt;
        if (before <= 0 && rise > 0) {
            playSfx(GameAssets::sample("sfx\\rumble.wav"), false, 0.75f, 1.0f);
            ++rumbles;
        }
        rise = std::min(rise, 1.0f);
    }
    const LevelDef* def = set->level(index);
    const bool slow = def && (def->tutorial || def->bonusAllowance);
    bobPhase += (slow ? 0.5f : 1.0f) * dt;
    // Wrapped at 1 itself, so the frame index never reaches 8.
    while (bobPhase >= 1)
        bobPhase -= 1;

    float cx = 0, cy = 0;
    const bool pointer = cursorPosition(cx, cy) && hitBoxContains(this, cx, cy);
    UIwidget* play = uiResources ? uiResources->widgetTrees.get(uires::tree::TREE_MAP_PLAY) : nullptr;
    if (pointer && MapShared::phase == 0 && play && play->parent && play->alpha > 240 && MapShared::setPendingInfo)
        MapShared::setPendingInfo(this);
    hoverSound(hovered, !locked && pointer);
    hovered = !locked && pointer;
    hoverGlow = std::clamp(hoverGlow + (hovered ? 4 : -4) * dt, 0.0f, 1.0f);

    if (rise >= 1 && !completed) {
        if (absX + w > 0 && absX < 800 && frand01() < 0.5f)
            sparkle(gameParticles, absX + w / 2, absY, -50);
    } else if (MapShared::phase == 0 && set->current == index && frand01() < 0.5f) {
        sparkle(mapParticles, absX + w / 2, absY, 15);
    }
}

void LevelButtonW::burst()
{
    UIwidget* f = face();
    const float fx = f ? f->absX : absX, fy = f ? f->absY : absY;
    const float fw = f ? f->w : w, fh = f ? f->h : h;
    const float cx = fx + fw / 2, cy = fy + fh / 2 - 48;
    auto rnd = [] { return static_cast<float>(qmRand()) / 32768.0f; };
    for (int pass = 0; pass < 2 && gameParticles; ++pass) {
        const int n = pass == 0 ? 64 : 32;
        for (int i = 0; i < n; ++i) {
            PARTICLE* p = gameParticles->take();
            if (!p)
                break;
            p->startDelay = 0.1f * rnd();
            const float dy = 64 * rnd() - 32;
            const float dx = 64 * rnd() - 32;
            const float len = std::sqrt(dx * dx + dy * dy);
            // A zero direction stays zero instead of turning into NaN.
            const float nx = len > 0 ? dx / len : 0, ny = len > 0 ? dy / len : 0;
            const float radius = pass == 0 ? 32 * rnd() : 32;
            p->x = p->trailX = cx + nx * radius;
            p->y = p->trailY = cy + ny * radius;
            p->vx = 10 * nx * radius;
            p->vy = 10 * ny * radius;
            p->life = 1;
            p->lifetime = 1 + 0.25f * rnd();
            p->decayRate = 1 / p->lifetime;
            p->gravity = 1;
            p->birthSize = pass == 0 ? 20.0f : 8.0f;
            p->deathSize = pass == 0 ? 80.0f : 32.0f;
            p->drag = pass == 0 ? 30.0f : 3.0f;
            p->angle = 0;
            p->spin = 0.003f * cx;
            p->birthColour = 0x80FFFFFFu;
            p->deathColour = 0x00808080u;
        }
    }
    celebrated = true;
}

void LevelButtonW::draw(QMGraphics* g)
{
    LevelSetProgress* set = nullptr;
    bool locked = true, completed = false;
    if (!g || !isVisible() || !slot(set, locked, completed))
        return;
    UIwidget* f = face();
    const float fx = f ? f->absX : absX, fy = f ? f->absY : absY;
    const float fw = f ? f->w : w, fh = f ? f->h : h;
    QMSprite* ornaments = image(uires::img::IMG_LEVEL_ORNAMENTS);
    if (MapShared::foregroundPass) {
        const float u = rise;
        const float b = fy + fh + 7 + 8 * u - 0.16f * fh * u;
        const float x0 = fx - 8 - 4 * u;
        drawRect(g, ornaments, rect(uires::rect::RECT_GROUND_SHADOW), white(0.5f + 0.25f * u), x0,
                 b - 0.8f * fh * (1 + 0.4f * u), x0 + 1.2f * fw * (1 + 0.4f * u), b);
        return;
    }
    const float top = fy + 24 * (1 - rise);
    QMSprite* buttons = image(uires::img::IMG_LEVEL_BUTTONS);
    const LevelDef* def = set->level(index);
    const bool challenge = def && def->challengeRound;
    const int faceRect = (challenge ? uires::rect::RECT_LEVEL_CHALLENGE_0 : uires::rect::RECT_LEVEL_FACE_0) + index % 3;
    if (rise < 1 && buttons) {
        buttons->blendMode = 2;
        g->setDepth(80);
        drawRect(g, buttons, rect(uires::rect::RECT_LEVEL_DEPTH_MASK), 0xFF000000u, fx - 6, fy + 39, fx + fw + 14,
                 fy + fh + 31);
        buttons->blendMode = 1;
    }
    g->setDepthMode(2);
    g->setDepth(90);
    drawRect(g, buttons, rect(faceRect), white(1), fx, top, fx + fw, top + fh);
    if (hoverGlow > 0 && buttons) {
        g->setDepthMode(4);
        buttons->blendMode = 2;
        drawRect(g, buttons, rect(faceRect), white(hoverGlow / 2), fx, top, fx + fw, top + fh);
        buttons->blendMode = 1;
    }
    g->setDepthMode(4);
    g->setDepth(90);
    if (markerAlpha > 0) {
        float mw = 0, mh = 0, lift = 0;
        markerSize(markerPhase, mw, mh, lift);
        const float x0 = fx + (fw - mw) / 2 - 2;
        const float y0 = top + fh - 94 - mh - 16 * lift;
        drawRect(g, ornaments, rect(uires::rect::RECT_CURRENT_LEVEL_MARKER), white(markerAlpha), x0, y0, x0 + mw,
                 y0 + mh);
    }
}
