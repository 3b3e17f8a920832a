/*
 * Animates and draws the level buttons of the map, with the ornament that tells the kind of level.
 * A button sits beside the hidden face widget of its placeholder and takes its position from that
 * face. update() moves the stored state (rise, brightness, hover glow, marker and bob phases) on
 * by the elapsed time, and draw() turns that state into pictures without changing it. Both first
 * ask slot() for the level's state in currentLevelSet and do nothing without one. The buttons
 * share MapShared, which holds the current button, the map phase and the switch for the shadow
 * pass. The looks registered by board mode supply the pictures that drawOrnament() picks from.
 */
#include "widgets/LevelButtonW.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "platform/CrtRand.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "render/QMGraphics.h"
#include "widgets/GameIndicators.h"
#include "render/QMSprite.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/MapPanels.h"
#include "widgets/WidgetHelpers.h"

namespace {

// Null until the resources are there; the drawing helpers below accept that null and draw nothing.
QMSprite* image(int i) { return uiResources ? uiResources->images.get(i) : nullptr; }
const UIrect* rect(int i) { return uiResources ? uiResources->rects.get(i) : nullptr; }

void drawRect(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float x0, float y0, float x1, float y1)
{
    if (!s || !r)
        return;
    g->drawSpriteCoordsColour(s, colour, x0, y0, x1, y1, r->x, r->y, r->x + r->w, r->y + r->h);
}

// The opacity becomes the top byte over full white, cut off rather than rounded: 0.5 gives 127, so
// 0x7FFFFFFF. Values outside 0 to 1 are clamped, which keeps the shift from spilling.
uint32_t white(float a)
{
    const int v = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0xFFFFFFu;
}

uint32_t black(float a) { return white(a) & 0xFF000000u; }

// The rectangle at its own size (times k), turned by `degrees` about (cx, cy).
void drawTurned(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float cx, float cy, float degrees,
                float w, float h)
{
    if (s && r)
        g->drawRotatedRect(s, colour, cx, cy, w, h, degrees, *r);
}

// One more draw of the same picture, added on top for the hover highlight.
template <class Draw>
void hoverCopy(QMSprite* s, float opacity, Draw draw)
{
    // The picture is shared with other draws, so its blend mode goes back to 1 after the copy.
    // `draw` must use the colour it is handed, since that carries the strength of the highlight.
    if (!s || opacity <= 0)
        return;
    s->blendMode = 2;
    draw(white(opacity));
    s->blendMode = 1;
}

// The challenge shadow widths of the eight animation frames.
constexpr float kChallengeShadow[8] = {53, 53, 46, 32, 13, 29, 44, 52};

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
    // The start offset is part of the speed, so a sparkle tends to drift away from the side it
    // started on.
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
    // The same random s sets size and blue: a small sparkle starts yellow, a large one nearly
    // white. For s up to 1 the sum stays within the blue byte.
    p->birthColour = 0xFFFFFF00u + static_cast<uint32_t>(255 * s);
    p->deathColour = 0x00C02000u;
    p->angle = 0;
    p->spin = p->vx >= 0 ? 1.0f : -1.0f;
    // The cast has no check at run time, so the manager passed in must hand out PARTICLE_I
    // objects.
    if (auto* pi = static_cast<PARTICLE_I*>(p))
        pi->srcRect = UIrect{0, 0, 32, 32};
}

// The games' looks, by board mode.
KeyedTable<const LevelButtonW::Look*, LevelButtonW::kLooks> looks;

// What a level shows with no look registered for its board mode.
const LevelButtonW::Look kNoLook{};

} // namespace

const LevelButtonW::Look* LevelButtonW::lookFor(int boardMode)
{
    const Look* const* look = looks.find(boardMode);
    return look ? *look : nullptr;
}

// The table keeps the pointer, not a copy, so the look has to stay alive until it is replaced or
// forgetLooks() runs.
bool LevelButtonW::setLook(int boardMode, const Look* look) { return looks.set(boardMode, look); }

void LevelButtonW::forgetLooks() { looks.clear(); }

LevelButtonW::LevelButtonW(UIwidget* placeholder, int index)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0}), index(index)
{
    if (placeholder) {
        // This comes before addChild: on an empty placeholder the button itself would otherwise be
        // the first child and be hidden.
        if (placeholder->firstChild)
            placeholder->firstChild->setVisible(false);
        placeholder->addChild(this);
    }
    // Each button starts its bob at a random point, so they don't move in step. This takes one
    // draw from the generator per button, so the number and order of buttons built changes what
    // later draws give. A draw of 32767 gives exactly 1.
    bobPhase = static_cast<float>(qmRand()) / 32767.0f;
    if (index >= 0 && index < 20)
        MapShared::buttons[index] = this;
}

// The map's slots never outlive the layout that owns the buttons.
LevelButtonW::~LevelButtonW()
{
    // The slot is emptied only while it still points here, so a newer button built for the same
    // index keeps its place.
    if (index >= 0 && index < 20 && MapShared::buttons[index] == this)
        MapShared::buttons[index] = nullptr;
    if (MapShared::currentButton == this)
        MapShared::currentButton = nullptr;
    // Both pointers are dropped when either one is this button, so the info panel is not left with
    // half of a change.
    if (MapPanels::info && (MapPanels::info->shown == this || MapPanels::info->pending == this))
        MapPanels::info->shown = MapPanels::info->pending = nullptr;
}

// Null without a parent, or when this button is the first child; callers then use the button's own
// rectangle.
UIwidget* LevelButtonW::face() const { return parent && parent->firstChild != this ? parent->firstChild : nullptr; }

// On false, `locked` and `completed` keep the caller's values and `set` may still be null, so
// callers must leave at once. On true, the index is inside both the set's count and its fixed
// capacity.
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

// One bounce for t from 0 to 2. At t = 0 and 2, v is 1: full lift at 48 by 64. At t = 1, v is 0:
// no lift, and k = 0.25 squashes the marker to 60 by 48. The two halves meet at v = 0.5, where
// both the squash and the lift are 0.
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
    // Fades in or out in a quarter of a second, while the phase below goes through its range of 2
    // once a second.
    markerAlpha = std::clamp(markerAlpha + (current ? 4 : -4) * dt, 0.0f, 1.0f);
    markerPhase += 2 * dt;
    while (markerPhase > 2)
        markerPhase -= 2;
    const bool last = index == set->count - 1;
    // The last-level test comes first, so the next slot is only read inside the set.
    const bool bright = completed && (celebrated || last || !set->isLocked(index + 1));
    // Moves between half and full brightness in a quarter of a second. The clamp ends on exactly
    // 1, which drawOrnament() relies on when it compares for a fully lit button.
    brightness = std::clamp(brightness + (bright ? 2 : -2) * dt, 0.5f, 1.0f);

    UIwidget* f = face();
    const float fx = f ? f->absX : absX, fy = f ? f->absY : absY;
    const float fw = f ? f->w : w, fh = f ? f->h : h;
    // A level that is locked again sinks at once, and its next unlocking plays the whole rise
    // anew.
    if (locked) {
        rise = 0;
    } else if (rise < 1) {
        for (int i = 0; i < 6; ++i)
            spawnSpark(fx + fw / 2, fy + fh, 1.0f);
        if (MapShared::shake)
            MapShared::shake(2, 0.5f);
        // The old value lets the rumble play just once, on the step where the rise leaves 0. At
        // 0.5 a second the rise takes two seconds.
        const float before = rise;
        rise += 0.5f * dt;
        if (before <= 0 && rise > 0) {
            playSample("sfx\\rumble.wav", 0.75f);
            ++rumbles;
        }
        rise = std::min(rise, 1.0f);
    }
    const LevelDef* def = set->level(index);
    const bool slow = def && (def->tutorial || def->bonusAllowance || def->trophy);
    bobPhase += (slow ? 0.5f : 1.0f) * dt;
    // Wrapped at 1 itself, so the frame index never reaches 8.
    while (bobPhase >= 1)
        bobPhase -= 1;

    float cx = 0, cy = 0;
    const bool pointer = cursorPosition(cx, cy) && hitBoxContains(this, cx, cy);
    UIwidget* play = uiResources ? uiResources->widgetTrees.get(uires::tree::TREE_MAP_PLAY) : nullptr;
    // The lock is not asked here, so a locked button can also be offered to the info panel; only
    // the hover below needs an unlocked one. The play tree must be attached and nearly opaque.
    if (pointer && MapShared::phase == 0 && play && play->parent && play->alpha > 240 && MapShared::setPendingInfo)
        MapShared::setPendingInfo(this);
    // Runs before `hovered` is overwritten, because it is given the old and the new state
    // together.
    hoverSound(hovered, !locked && pointer);
    hovered = !locked && pointer;
    hoverGlow = std::clamp(hoverGlow + (hovered ? 4 : -4) * dt, 0.0f, 1.0f);

    // A risen, uncompleted level sparkles upwards, but only while part of it lies within the 800
    // wide screen. Off screen it does not fall through to the second branch, which serves the
    // set's current level in the other cases.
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
    // The first pass scatters 64 large particles at varying distances from the centre, the second
    // puts 32 small ones on a ring of radius 32. Speed grows with the distance, up to 320 on the
    // ring, so the cloud keeps its shape as it spreads.
    for (int pass = 0; pass < 2 && gameParticles; ++pass) {
        const int n = pass == 0 ? 64 : 32;
        for (int i = 0; i < n; ++i) {
            PARTICLE* p = gameParticles->take();
            // An exhausted manager ends this pass only; `celebrated` is still set afterwards.
            if (!p)
                break;
            p->startDelay = 0.1f * unitRand();
            const float dy = 64 * unitRand() - 32;
            const float dx = 64 * unitRand() - 32;
            const float len = std::sqrt(dx * dx + dy * dy);
            // A zero direction stays zero instead of turning into NaN.
            const float nx = len > 0 ? dx / len : 0, ny = len > 0 ? dy / len : 0;
            const float radius = pass == 0 ? 32 * unitRand() : 32;
            p->x = p->trailX = cx + nx * radius;
            p->y = p->trailY = cy + ny * radius;
            p->vx = 10 * nx * radius;
            p->vy = 10 * ny * radius;
            p->life = 1;
            p->lifetime = 1 + 0.25f * unitRand();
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
    // Lets update() light a completed level even while the next one is still locked.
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
        // The shadow grows with the rise: from 1.2 to 1.68 times the face's width, and from
        // opacity 0.5 to 0.75. In this pass nothing else of the button is drawn.
        const float u = rise;
        const float b = fy + fh + 7 + 8 * u - 0.16f * fh * u;
        const float x0 = fx - 8 - 4 * u;
        drawRect(g, ornaments, rect(uires::rect::RECT_GROUND_SHADOW), white(0.5f + 0.25f * u), x0,
                 b - 0.8f * fh * (1 + 0.4f * u), x0 + 1.2f * fw * (1 + 0.4f * u), b);
        return;
    }
    // Nothing of the sinking face shows below the face widget's bottom edge.
    int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    // The old clip is kept because the ornament and the marker are drawn under it again once the
    // face is done.
    g->getClipRect(clipX, clipY, clipW, clipH);
    g->setClipRect(clipX, clipY, clipW, static_cast<int>(fy + fh));
    // An unrisen face lies 24 lower; halfway up it is 12 lower.
    const float top = fy + 24 * (1 - rise);
    QMSprite* buttons = image(uires::img::IMG_LEVEL_BUTTONS);
    const LevelDef* def = set->level(index);
    const bool challenge = def && def->challengeRound;
    // Three faces take turns along the map, so index 7 gets the second. The rectangles of each
    // kind must have consecutive ids.
    const int faceRect = (challenge ? uires::rect::RECT_LEVEL_CHALLENGE_0 : uires::rect::RECT_LEVEL_FACE_0) + index % 3;
    // Black added in blend mode 2 leaves the colours as they are. This is needed only while the
    // face is still rising.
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
    // Set again here because the highlight above, which also switches the depth mode, may not have
    // run.
    g->setDepthMode(4);
    g->setDepth(90);
    g->setClipRect(clipX, clipY, clipW, clipH);
    if (def)
        drawOrnament(g, *def, fx, top, fw);
    if (markerAlpha > 0) {
        float mw = 0, mh = 0, lift = 0;
        markerSize(markerPhase, mw, mh, lift);
        const float x0 = fx + (fw - mw) / 2 - 2;
        // The height is subtracted here, so a squashed marker keeps its lower edge in place and
        // only the lift, up to 16, moves it.
        const float y0 = top + fh - 94 - mh - 16 * lift;
        drawRect(g, ornaments, rect(uires::rect::RECT_CURRENT_LEVEL_MARKER), white(markerAlpha), x0, y0, x0 + mw,
                 y0 + mh);
    }
    g->setClipRect(clipX, clipY, clipW, clipH);
}

// The first kind that fits wins and returns: challenge, trophy, plain level, bonus plate, and last
// a sign or award icon. A challenge level that also has a trophy therefore shows only the coin.
void LevelButtonW::drawOrnament(QMGraphics* g, const LevelDef& def, float fx, float top, float fw)
{
    const Look* registered = lookFor(def.boardMode);
    const Look& look = registered ? *registered : kNoLook;
    namespace img = uires::img;
    namespace rid = uires::rect;
    QMSprite* ornaments = image(img::IMG_LEVEL_ORNAMENTS);
    const UIrect* groundShadow = rect(rid::RECT_GROUND_SHADOW);
    const float W = groundShadow ? groundShadow->w : 0, H = groundShadow ? groundShadow->h : 0;
    const float gv = bobValue(bobPhase);
    const float angle = 20 * gv - 10; // degrees
    const float b = brightness;
    // The highlight dims with the button: full hover gives 0.5 on a lit one and 0.25 at half
    // brightness.
    const float glow = hoverGlow / 2 * b;
    // A shadow under an ornament: its right and bottom edges lie twice as far from (cx, cy).
    auto shadow = [&](float cx, float p, float q, float opacity) {
        const float cy = top - H + 34;
        drawRect(g, ornaments, groundShadow, white(opacity), cx - p, cy - q, cx + 2 * p, cy + 2 * q);
    };
    const bool bonus = def.bonusAllowance != 0, tutorial = def.tutorial != 0;

    if (def.challengeRound) {
        const int n = challengeFrame(bobPhase);
        const float s = kChallengeShadow[n];
        // Keeps the shadow centred on fx + 34, the middle of the coin, whatever its width in this
        // frame.
        const float x0 = fx + 34 - s / 2;
        drawRect(g, ornaments, groundShadow, white(0.75f * b), x0, top + 4, x0 + s, top + 4 + H);
        QMSprite* sheet = image(look.challengeCoin);
        // The frames lie in rows of four: frame 6 is column 2, row 1, so its cell starts at (128,
        // 64).
        const UIrect cell{64.0f * static_cast<float>(n % 4), 64.0f * static_cast<float>(n / 4), 64, 64};
        auto coin = [&](uint32_t c) { drawRect(g, sheet, &cell, c, fx + 2, top - 40, fx + 66, top + 24); };
        coin(white(b));
        hoverCopy(sheet, glow, coin);
        return;
    }
    if (def.trophy) {
        shadow(fx + fw / 2 - 8, W / 4, 0.1f * H, (0.5f + 0.25f * gv) * b);
        // The trophy rectangles must sit directly before the ground shadow in the ids: trophy 1 is
        // one below it, trophy 3 three below. Larger values use the third.
        const UIrect* r = rect(rid::RECT_GROUND_SHADOW - std::clamp(def.trophy, 1, 3));
        if (!r)
            return;
        // As gv grows the icon sinks by up to 8, and the shadow above darkens with it.
        const float x0 = fx + (fw - r->w) / 2, y0 = top - r->h + 8 + 8 * gv;
        auto icon = [&](uint32_t c) { drawRect(g, ornaments, r, c, x0, y0, x0 + r->w, y0 + r->h); };
        icon(white(b));
        hoverCopy(ornaments, glow, icon);
        return;
    }
    if (!bonus && !tutorial) {
        const GameParams* params = def.params();
        // Letters go before a piece when a level has both; a negative sheet in the look turns them
        // off.
        if (look.lettersSheet >= 0 && params && params->extraLetters && params->extraLetters[0]) {
            QMSprite* letters = image(look.lettersSheet);
            if (const UIrect* base = rect(look.lettersBase))
                drawRect(g, letters, base, white(b), fx, top - 4, fx + base->w, top - 4 + base->h);
            if (const UIrect* swing = rect(look.lettersSign))
                drawTurned(g, letters, swing, white(b), fx + fw / 2, top - swing->h / 2 + 8, angle, swing->w, swing->h);
        } else if (look.pieceFlag && (def.frameFlags & look.pieceFlag)) {
            shadow(fx + fw / 2 - 8 + 4 * gv, 0.3f * W, 0.2f * H, 0.75f * b);
            QMSprite* piece = image(look.pieceSheet);
            const UIrect* r = rect(look.pieceRect);
            if (!piece || !r)
                return;
            const float cy = top - r->h / 2 + 8;
            drawTurned(g, piece, r, white(b), fx + fw / 2, cy, angle, r->w, r->h);
            // The shine is stretched to the piece's size, not its own, and turns about the same
            // point, so it stays on the piece as it swings.
            if (const UIrect* shine = rect(look.pieceShine)) {
                piece->blendMode = 2;
                drawTurned(g, piece, shine, white(0.5f * b), fx + fw / 2, cy, angle, r->w, r->h);
                piece->blendMode = 1;
            }
        }
        return;
    }
    // A level that is both bonus and tutorial skips the plate and gets the tutorial sign below.
    if (look.bonusPlate >= 0 && !tutorial) {
        // The bonus plate; the recipe glass on it is the game's own drawing.
        if (const UIrect* plate = rect(look.bonusPlate)) {
            const float y0 = top + 8 * gv - 44;
            drawRect(g, image(img::IMG_LEVEL_BUTTONS), plate, white(b), fx, y0, fx + plate->w, y0 + plate->h);
            // The glass of the recipe the level's bonus brings, with its first
            // fruit beside it, on a fully lit button only: a dimmed plate shows
            // no glass.
            if (indicatorHooks.drawRecipeGlass && def.bonusAllowance > 0 && b == 1.0f)
                indicatorHooks.drawRecipeGlass(g, def.bonusAllowance, fx + 44, fx + 28, top + 8 * gv);
        }
        return;
    }

    // A tutorial's sign, or a bonus level's sign (when its look has one) and award icon.
    const bool bonusSign = look.bonusSign >= 0;
    QMSprite* signSheet = tutorial ? ornaments : bonusSign ? image(img::IMG_LEVEL_BUTTONS) : nullptr;
    const UIrect* sign = tutorial ? rect(rid::RECT_TUTORIAL_SIGN) : bonusSign ? rect(look.bonusSign) : nullptr;
    const bool iconAlone = look.iconAlone;
    UIwidget* f = face();
    const float fh = f ? f->h : h;
    // Half the height of what hangs here, so the lower edge of an upright sign ends 8 below the
    // top of the face. An icon alone uses the face's height instead.
    const float hs = iconAlone ? fh / 2 : sign ? sign->h / 2 : 0;
    const float radians = angle * 3.1415927f / 180.0f;
    const float px = fx + fw / 2, py = top - hs + 8;
    if (tutorial) {
        if (sign)
            drawTurned(g, ornaments, groundShadow, white(0.75f * b), px, top - hs + 30, angle, sign->w, sign->h);
    } else {
        shadow(fx + fw / 2 - 8 + 16 * radians, (iconAlone ? 0.3f : 0.4f) * W, (iconAlone ? 0.2f : 0.1f) * H, 0.75f * b);
    }
    auto drawSign = [&](uint32_t c) {
        if (sign)
            drawTurned(g, signSheet, sign, c, px, py, angle, sign->w, sign->h);
    };
    drawSign(white(b));
    QMSprite* iconSheet = nullptr;
    const UIrect* icon = nullptr;
    // On a sign the award appears only at full brightness. Otherwise both pointers stay null and
    // the icon draws nothing.
    if (!tutorial && (b >= 1 || iconAlone)) {
        iconSheet = awardIconTexture(def.bonusAllowance);
        icon = awardIconFrame(def.bonusAllowance);
    }
    // Swings the icon's offset along with the sign, at a constant distance from its centre. With
    // an offset of 10 it lies 10 right and 10 below at 0 degrees, and about 11.6 right and 8.1
    // below at 10 degrees.
    const float o = look.iconOffset;
    const float ix = px + o * (std::cos(radians) + std::sin(radians));
    const float iy = py + o * (std::cos(radians) - std::sin(radians));
    auto drawIcon = [&](uint32_t c) {
        if (iconSheet && icon)
            drawTurned(g, iconSheet, icon, c, ix, iy, angle, icon->w, icon->h);
    };
    // Below full brightness an icon standing alone shows as a silhouette.
    drawIcon(iconAlone && b < 1 ? black(b) : white(b));
    if (sign)
        hoverCopy(signSheet, glow, drawSign);
    // The copy is drawn in white, so a silhouette under the pointer takes on some of the icon's
    // own colours.
    if (iconSheet && icon)
        hoverCopy(iconSheet, glow, drawIcon);
}
