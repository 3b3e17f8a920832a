#include "widgets/GameIndicators.h"

#include <algorithm>
#include <cmath>

#include "puzzle/BoardFx.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetS.h"
#include "widgets/WidgetHelpers.h"

namespace {

using namespace widgetdraw;

constexpr float kPi = 3.14159265f;

} // namespace

int SegmentMeterW::thirtieths(float v)
{
    if (!(v > 0))
        return 0;
    return static_cast<int>(std::min(v * 30.0f, 30.0f));
}

// ---- StatsStarW ----

StatsStarW::StatsStarW(UIwidget* placeholder) : UIwidget(placeholderRect(placeholder)) { appendTo(placeholder, this); }

void StatsStarW::setLit(bool on)
{
    if (on) {
        if (lit)
            return;
        boardFx()->sound(Sfx::PowerupOn, 0.5f, 1.0f);
        if (parent)
            parent->setVisible(true);
        fade = 1;
        spin = 0;
        lit = true;
        return;
    }
    if (parent)
        parent->setVisible(false);
    fade = 0;
    lit = false;
    if (UIwidgetS* group = asScaling(parent))
        group->scale = 0;
}

void StatsStarW::update(int ms)
{
    const float dt = seconds(ms);
    if (lit && fade > 0) {
        fade = std::max(0.0f, fade - dt);
        spin += dt;
    }
    if (lit)
        if (UIwidgetS* group = asScaling(parent)) {
            const float wobble = 1 + 0.25f * fade * std::fabs(std::sin(spin * 2 * kPi));
            const float grow = 2 * (1 - fade);
            group->scale = grow < 1 ? grow * wobble : wobble;
        }
    UIwidget::update(ms);
}

// ---- Segment meters ----

SegmentMeterW::SegmentMeterW(UIwidget* placeholder, int rectId, float bottomDrop, bool sliceByWidget)
    : UIwidget(placeholderRect(placeholder)), rectId(rectId), bottomDrop(bottomDrop), sliceByWidget(sliceByWidget)
{
    appendTo(placeholder, this);
}

void SegmentMeterW::update(int ms)
{
    UIwidget::update(ms);
    const int n = std::clamp(litSegments(), 0, kSegments);
    const float d = seconds(ms) * 2;
    for (int i = 0; i < kSegments; ++i)
        segments[i] = i < n ? std::min(1.0f, segments[i] + d) : std::max(0.0f, segments[i] - d);
}

void SegmentMeterW::draw(QMGraphics* g)
{
    QMSprite* sheet = image(uires::img::IMG_METERS);
    const UIrect* r = rect(rectId);
    if (!g || !sheet || !r)
        return;
    const float sliceH = h / kSegments;
    const float srcH = sliceByWidget ? sliceH : r->h / kSegments;
    const float bottom = absY + h + bottomDrop;
    for (int i = 0; i < kSegments; ++i) {
        if (segments[i] <= 0)
            continue;
        const float fi = static_cast<float>(i);
        const float y1 = bottom - fi * sliceH;
        const float v1 = r->y + r->h + 1 - fi * srcH;
        g->drawSpriteCoordsColour(sheet, white(segments[i]), absX, y1 - sliceH, absX + r->w, y1, r->x, v1 - srcH,
                                  r->x + r->w, v1);
    }
}

TimeMeterW::TimeMeterW(UIwidget* placeholder) : SegmentMeterW(placeholder, uires::rect::RECT_METER_TIME, 0, false) {}

namespace {
// The games' checks, by board mode.
using GoesOn = bool (*)();
KeyedTable<GoesOn, TimeMeterW::kGoesOnChecks> goesOnChecks;
} // namespace

bool TimeMeterW::setGoesOn(int boardMode, bool (*goesOn)()) { return goesOnChecks.set(boardMode, goesOn); }

void TimeMeterW::forgetGoesOn() { goesOnChecks.clear(); }

int TimeMeterW::litSegments() const
{
    const LevelDef* def = LevelState::level;
    if (!def)
        return 0;
    // An untimed level has no time to run out: its meter stays full.
    if (!(def->timeLimit > 0))
        return kSegments;
    int n = thirtieths((LevelState::timeLeft + 1) / def->timeLimit);
    if (n > 0)
        return n;
    // The last segment stays while the level can still go on.
    const GoesOn* own = goesOnChecks.find(def->boardMode);
    if (own && *own)
        return (*own)() ? 1 : 0;
    return LevelState::timeLeft > 0;
}

// ---- MinigameCoinW ----

namespace {
constexpr float kCoinShadowWidths[8] = {53, 53, 46, 32, 13, 29, 44, 52};
}

MinigameCoinW::MinigameCoinW(UIwidget* placeholder) : UIwidget(placeholderRect(placeholder))
{
    appendTo(placeholder, this);
}

int MinigameCoinW::frame(float phase) { return std::clamp(static_cast<int>(phase * 8), 0, 7); }

void MinigameCoinW::update(int ms)
{
    phase += seconds(ms);
    // Wrapped at 1 itself, so the frame never runs past the sheet.
    while (phase >= 1)
        phase -= 1;
    UIwidget::update(ms);
}

void MinigameCoinW::draw(QMGraphics* g)
{
    if (!g)
        return;
    const int f = frame(phase);
    if (const UIrect* shadow = rect(uires::rect::RECT_GROUND_SHADOW)) {
        const float sw = kCoinShadowWidths[f];
        const float x0 = absX - sw / 2 + 32, y0 = absY + 48;
        drawRect(g, image(uires::img::IMG_LEVEL_ORNAMENTS), shadow, white(0.75f), x0, y0, x0 + sw, y0 + shadow->h);
    }
    const int kind = currentLevelSet ? currentLevelSet->kind : -1;
    QMSprite* sheet = image(kind == 0   ? uires::img::IMG_COIN_FIREWORK
                            : kind == 1 ? uires::img::IMG_COIN_SMOOTHIE
                                        : uires::img::IMG_COIN_TIKI);
    const UIrect cell{64.0f * static_cast<float>(f % 4), 64.0f * static_cast<float>(f / 4), 64, 64};
    drawRect(g, sheet, &cell, 0xFFFFFFFFu, absX, absY, absX + w, absY + h);
}
