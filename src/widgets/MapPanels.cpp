/*
 * Runs two panels of the campaign map: a card that follows the pointer with one level's name,
 * score and record, and a tilted badge card on which stars land one by one. Each panel puts itself
 * into a MapPanels slot when built and leaves it when destroyed. The level card works as a
 * handover from pending to shown, with the change made only while it is fully faded out. The badge
 * card counts shownStars up towards pendingStars and trades five stars for a badge once the award
 * sequence has finished.
 */
#include "widgets/MapPanels.h"

#include <algorithm>
#include <cmath>

#include "render/Colour.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"
#include "widgets/LevelButtonW.h"
#include "widgets/WidgetHelpers.h"

namespace {

UISequence* sequence(int i) { return uiResources ? uiResources->sequences.get(i) : nullptr; }

// Without a player or the sequence this is false, so code waiting for a sequence to end goes on
// instead of hanging.
bool sequenceRunning(int i)
{
    UISequence* s = sequence(i);
    return s && MapPanels::player && MapPanels::player->isRunning(s);
}

void setText(int id, const char16_t* text)
{
    // Null text is written as an empty string, so a missing string clears the label rather than
    // leaving the previous level's text in it.
    if (auto* t = asText(uiResources ? uiResources->widgetTrees.findWidget(id) : nullptr))
        t->setTextRaw(text ? text : u"", true);
}

} // namespace

// Expands only %% and the first %s: "by %s, 100%%" with the name "AB" gives "by AB, 100%". Any
// other specifier, a second %s included, is dropped, and a lone % at the end stops the copy. A
// null format or name counts as empty.
void formatWithName(char16_t* out, int capacity, const char16_t* format, const char16_t* name)
{
    if (!out || capacity <= 0)
        return;
    int n = 0;
    bool used = false;
    auto put = [&](char16_t c) {
        // Keeps the last place free for the terminator; text that does not fit is cut off.
        if (n < capacity - 1)
            out[n++] = c;
    };
    for (const char16_t* p = format; p && *p; ++p) {
        if (*p != u'%') {
            put(*p);
            continue;
        }
        const char16_t d = p[1];
        if (!d)
            break;
        ++p;
        if (d == u'%')
            put(u'%');
        else if (d == u's' && !used) {
            for (const char16_t* s = name; s && *s; ++s)
                put(*s);
            used = true;
        }
    }
    out[n] = 0;
}

LevelInfoW::LevelInfoW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0})
{
    if (placeholder)
        placeholder->addChild(this);
    MapPanels::info = this;
}

// The map's slots never outlive the layout that owns the panels.
LevelInfoW::~LevelInfoW()
{
    // The slot is cleared only if it still points here, so a panel built before this one was
    // destroyed keeps its place.
    if (MapPanels::info == this)
        MapPanels::info = nullptr;
}

void LevelInfoW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    UIwidget* holder = parent;
    // The filled rectangle and the picture after it are opaque white.
    if (holder && holder->firstChild) {
        UIwidget* box = holder->firstChild->firstChild;
        if (auto* c = dynamic_cast<UIwidgetC*>(box))
            c->colour = 0xFFFFFFFFu;
        if (UIwidgetI* picture = asImage(box ? box->nextSibling : nullptr))
            picture->colour = 0xFFFFFFFFu;
    }
    float cx = 0, cy = 0;
    if (shown && holder && cursorPosition(cx, cy)) {
        holder->x = cx;
        // Puts the card's bottom edge at the pointer, since h is the height taken from the
        // placeholder. The right edge is then held at 800: a card 200 wide at x 700 moves back to
        // 600.
        holder->y = cy - h;
        if (holder->x + holder->w > 800)
            holder->x = 800 - holder->w;
    }
    // The card fades in over a quarter of a second while the shown button is also the pending one.
    // A button that has risen less than half way has target 0, which hides the card at once.
    if (shown && shown == pending) {
        const float target = shown->rise >= 0.5f ? 1.0f : 0.0f;
        fade = std::min(fade + 4 * dt, target);
    } else {
        fade -= 4 * dt;
        if (fade <= 0) {
            fade = 0;
            // The swap waits for zero fade, so the old level's texts never change in view. As
            // pending is emptied here, the same button has to be named again before the card
            // starts to fade in.
            shown = pending;
            pending = nullptr;
        }
    }
    if (holder)
        holder->alpha = static_cast<int>(256 * fade);
    // Runs after the possible swap, so the texts match the new button before the card becomes
    // visible.
    writeTexts();
    UIwidget::update(ms);
}

void LevelInfoW::draw(QMGraphics*) {}

void LevelInfoW::writeTexts()
{
    LevelSetProgress* set = currentLevelSet;
    const LevelDef* def = shown && set ? set->level(shown->index) : nullptr;
    if (!def) {
        for (int id :
             {uires::wid::W_INFO_NAME, uires::wid::W_INFO_SCORE, uires::wid::W_INFO_RECORD, uires::wid::W_INFO_CURRENT})
            setText(id, u"");
        return;
    }
    // A level found above implies a set, so set needs no further check here.
    const HighScoreEntry& record = levelRecord(set->kind, shown->index);
    char16_t score[32];
    formatThousands(score, 32, record.score);
    char16_t by[96];
    formatWithName(by, 96, uiResources ? uiResources->strings.get(uires::str::STR_RECORD_BY) : u"%s", record.name);
    setText(uires::wid::W_INFO_NAME, def->name);
    setText(uires::wid::W_INFO_SCORE, score);
    setText(uires::wid::W_INFO_RECORD, by);
    const int label = shown->index == set->current ? uires::str::STR_LEVEL_CURRENT : uires::str::STR_LEVEL_NOT_CURRENT;
    setText(uires::wid::W_INFO_CURRENT, uiResources ? uiResources->strings.get(label) : u"");
}

BadgeW::BadgeW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0})
{
    if (placeholder)
        placeholder->addChild(this);
    MapPanels::badge = this;
}

BadgeW::~BadgeW()
{
    if (MapPanels::badge == this)
        MapPanels::badge = nullptr;
}

void BadgeW::resetFromProgress()
{
    if (currentLevelSet) {
        badges = currentLevelSet->badges;
        pendingStars = currentLevelSet->stars;
        // Starting the shown count at the full count means that stars already earned appear at
        // once, without landing again.
        shownStars = static_cast<float>(pendingStars);
    }
    newBadge = false;
    tilt = -0.3f;
    clock = 0;
}

// Steps the star count by four a second. With 7 pending stars it climbs to 5 and starts the award;
// when that ends, 2 stars remain, the badge count is one higher and the count climbs again from 0.
// Exactly 5 pending stars rest as a full row, since only going past 5 starts an award.
void BadgeW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    clock += 5 * dt;
    if (animating) {
        // The stars and the badge change only after the sequence ends, so the full row stays on
        // the card while it plays.
        if (sequenceRunning(uires::seq::SEQ_BADGE_AWARD))
            return;
        pendingStars -= 5;
        badges += 1;
        shownStars = 0;
        animating = false;
        newBadge = true;
    }
    if (sequenceRunning(uires::seq::SEQ_BADGE))
        return;
    if (static_cast<float>(pendingStars) > shownStars) {
        const int before = static_cast<int>(shownStars);
        shownStars += 4 * dt;
        // A change in the whole part means a star has just landed, as from 2.97 to 3.03, and
        // shakes the screen once.
        if (static_cast<int>(shownStars) != before && shakeScreen)
            shakeScreen(6, 0.5f);
        if (static_cast<float>(pendingStars) < shownStars) {
            shownStars = static_cast<float>(pendingStars);
        } else if (shownStars > 5) {
            shownStars = 5;
            // From ten badges on no award starts, and the row simply stays at five stars.
            if (badges <= 9) {
                if (UISequence* s = sequence(uires::seq::SEQ_BADGE_AWARD); s && MapPanels::player)
                    MapPanels::player->start(s, 0);
                animating = true;
            }
        }
    }
}

int BadgeW::starsShown(float shown, float& incomingScale, float& incomingAlpha)
{
    const int n = static_cast<int>(shown);
    const float f = shown - static_cast<float>(n);
    incomingScale = 1 + 6 * (1 - f);
    incomingAlpha = f;
    return f > 0 ? n + 1 : n;
}

void BadgeW::draw(QMGraphics* g)
{
    if (!g || !isVisible() || !uiResources)
        return;
    QMSprite* sheet = uiResources->images.get(uires::img::IMG_BADGE);
    const UIrect* card = uiResources->rects.get(uires::rect::RECT_BADGE_CARD);
    const UIrect* star = uiResources->rects.get(uires::rect::RECT_BADGE_STAR);
    // The card's own measure of the UI alpha: 255 of it is opaque (the
    // colours hold the alpha to 255 where 256 would pass it).
    const float a = static_cast<float>(uiGlobalAlpha) / 255.0f;
    float q = 1;
    if (UIwidgetS* s = asScaling(parent))
        q = s->scale;
    const float len = std::sqrt(1 + tilt * tilt);
    const Vec2 u{1 / len, tilt / len}, v{-u.y, u.x};
    const float cx = absX + w / 2, cy = absY + h / 2;
    // Maps a point measured from the card's centre, in unscaled and untilted units, to the screen;
    // the pictures and the text origins all pass through it and so turn together.
    auto at = [&](float x, float y) { return Vec2{cx + q * (x * u.x + y * v.x), cy + q * (x * u.y + y * v.y)}; };
    auto quad = [&](const UIrect* r, float ox, float oy, float k, uint32_t colour) {
        if (!sheet || !r)
            return;
        const float hw = k * r->w / 2, hh = k * r->h / 2;
        g->drawSpritePointsSubColour(sheet, colour, at(ox - hw, oy - hh), at(ox + hw, oy - hh), at(ox - hw, oy + hh),
                                     at(ox + hw, oy + hh), *r);
    };
    quad(card, 0, 0, 1, withUnitAlpha(0xFFFFFF, a));
    float k = 1, fa = 1;
    const int stars = starsShown(shownStars, k, fa);
    const int n = static_cast<int>(shownStars);
    // Five stars spaced 46 apart run from -92 to 92, centred on the card. Only index n, the one
    // still landing, takes the enlarged scale and the partial alpha.
    for (int i = 0; i < stars; ++i)
        quad(star, 46.0f * static_cast<float>(i) - 92, 32, i == n ? k : 1,
             withUnitAlpha(0xFFFFFF, i == n ? fa * a : a));
    PelnoraProfile* p = currentProfile();
    UIfont* nameFont = uiResources->fonts.get(uires::font::FONT_NAME);
    if (p && nameFont) {
        const Vec2 o = at(-103, -50);
        nameFont->drawBoxTransformed(g, p->name(), withUnitAlpha(0xFFFFFF, a), 1, o.x, o.y, 200 * q, 40 * q, u, v, q);
    }
    UIfont* bodyFont = uiResources->fonts.get(uires::font::FONT_SMALL);
    if (currentLevelSet && bodyFont) {
        const Vec2 o = at(-103, -18);
        bodyFont->drawBoxTransformed(g, currentLevelSet->badgeTitle(badges), withUnitAlpha(0, a), 1, o.x, o.y, 200 * q,
                                     20 * q, u, v, q);
    }
    const char16_t* caption = uiResources->strings.get(uires::str::STR_NEW_BADGE);
    UIfont* neon = uiResources->fonts.get(uires::font::FONT_NEON);
    if (newBadge && neon && caption) {
        const Vec2 o = at(-103, 60);
        // The clock gains 5 a second, so the caption's scale swings by 0.05 either way about every
        // 1.26 seconds.
        neon->drawBoxTransformed(g, caption, withUnitAlpha(0xFFFFFF, a), 1, o.x, o.y, 200 * q, 40 * q, u, v,
                                 0.75f * q + 0.05f * std::cos(clock));
    }
}
