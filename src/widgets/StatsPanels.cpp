#include "widgets/StatsPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QMInput.h"
#include "engine/Random.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/GameIndicators.h"
#include "widgets/MapPanels.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

constexpr float kVolume = 0.25f;
constexpr float kFastForwardMs = 60000;
constexpr float kClockCap = 100;
constexpr float kSparkleX = 620;
constexpr float kTallySparkleY[3] = {205, 240, 330};
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOneStarWonColour = 0xFF71FF71u; // alpha 255, red 113, green 255, blue 113
constexpr uint32_t kTwoStarColour = 0xFF2FD9FDu;

UIResourceSet* ui() { return uiResources; }
UIwidget* treeRoot(int t) { return ui() ? ui()->widgetTrees.get(t) : nullptr; }
UIwidget* inTree(int t, int id) { return ui() ? ui()->findWidget(t, id) : nullptr; }
const char16_t* uiString(int i)
{
    const char16_t* s = ui() ? ui()->strings.get(i) : nullptr;
    return s ? s : u"";
}
UIwidget* starGroupWidget() { return inTree(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_STARS); }
UIwidget* frameTitle() { return inTree(tree::TREE_RESULTS_TITLE, wid::W_RESULTS_TITLE); }

void detach(UIwidget* w)
{
    if (w && w->parent)
        w->parent->removeChild(w);
}

// The n-th child, counting from 1; null past the last.
UIwidget* childAt(UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    for (; c && n > 1; --n)
        c = c->nextSibling;
    return c;
}

UIwidget* lastChild(UIwidget* w)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    while (c && c->nextSibling)
        c = c->nextSibling;
    return c;
}

void setText(UIwidget* w, const char16_t* text)
{
    if (UIwidgetT* t = asText(w))
        t->setTextRaw(text, true);
}

void setStringText(UIwidget* w, int string) { setText(w, uiString(string)); }

// Visible above 0, with alpha a (0..1) of 255.
void fadeTo(UIwidget* w, float a)
{
    if (!w)
        return;
    w->setVisible(a > 0);
    w->alpha = static_cast<int>(std::clamp(a, 0.0f, 1.0f) * 255);
}

void hide(UIwidget* w)
{
    if (w)
        w->setVisible(false);
}

void powerupSound(int n)
{
    boardFx()->sound(static_cast<Sfx>(static_cast<int>(Sfx::Powerup1) + std::clamp(n, 1, 6) - 1), kVolume, 1);
}

void spendSound() { boardFx()->sound(Sfx::Spend, kVolume, 1); }

float rateFor(float value) { return value == 0 ? 0 : 2 * value; }

void formatInt(char16_t* buffer, int capacity, const char* format, int n)
{
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, format, n);
    int i = 0;
    for (; narrow[i] && i < capacity - 1; ++i)
        buffer[i] = static_cast<char16_t>(narrow[i]);
    buffer[i] = 0;
}

int multiplier() { return LevelState::difficultyMultiplier; }

const GameParams* levelParams() { return LevelState::level ? LevelState::level->params() : nullptr; }

const char16_t* playerName()
{
    const PelnoraProfile* p = currentProfile();
    return p ? p->name() : u"";
}

// The pop-in of a row: grows to 1.1 and settles at 1.0 over half a second.
float popScale(float m) { return m <= 0.75f ? 1.1f * m / 0.75f : 1.1f - 0.4f * (m - 0.75f); }

// The widgets down a row's first-child chain take the colour: white for a
// kind that took part; for one that did not, black at a little over a third
// of full strength, so the kind shows as its tinted silhouette on the panel
// (a kind's picture is a filled tile, which in opaque black reads as a blank
// box).
constexpr uint32_t kSilhouette = 0x60000000u;
void colourChain(UIwidget* row, bool tookPart)
{
    for (UIwidget* c = row ? row->firstChild : nullptr; c; c = c->firstChild)
        if (UIwidgetI* i = asImage(c))
            i->colour = tookPart ? kWhite : kSilhouette;
}

// The map badge is busy turning five stars into a badge.
bool badgeBusy() { return MapPanels::badge && MapPanels::badge->animating; }

int table() { return resultsHooks.challengeTable ? resultsHooks.challengeTable() : -1; }

} // namespace

// ---- Star rules ----

int stars::fromShare(float r) { return r > 0.5f ? 3 : r > 0.25f ? 2 : 1; }

int stars::fromBonus(float bonus) { return bonus >= 75 ? 3 : bonus >= 50 ? 2 : 1; }

int stars::fromTargets(bool won, float score, const float targets[3])
{
    int n = 1;
    if (won && targets)
        for (int i = 1; i <= 2; ++i)
            n += targets[i] <= score;
    return n;
}

// ---- The base ----

StatsPanelW::StatsPanelW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0})
{
    if (placeholder)
        placeholder->addChild(this);
}

void StatsPanelW::begin(bool) {}

void StatsPanelW::commit() {}

// ---- Stars ----

StatsPanelMapW::StatsPanelMapW(UIwidget* placeholder) : StatsPanelW(placeholder), starGroup(starGroupWidget()) {}

void StatsPanelMapW::begin(bool wonLevel)
{
    starDelay = 4;
    won = wonLevel;
    if (MapPanels::badge)
        MapPanels::badge->resetFromProgress();
    setStringText(frameTitle(), won ? str::STR_RESULTS_WON : str::STR_RESULTS_NOT_WON);
    clock = -2;
    starsLit = 0;
    starTimer = 0;
    starGroupShown = false;
    committed = false;
    hide(starGroup);
    for (StatsStarW* s : resultStars)
        if (s)
            s->setLit(false);
    detach(treeRoot(tree::TREE_STAR_MESSAGE));
}

void StatsPanelMapW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    if (clock > starDelay) {
        fadeTo(starGroup, clock - starDelay);
        if (!starGroupShown) {
            starGroupShown = true;
            powerupSound(5);
        }
        if (!badgeBusy()) {
            starTimer += dt;
            if (starTimer > 1) {
                starTimer = 0;
                if (starsLit < starsEarned) {
                    UIwidget* message = treeRoot(tree::TREE_STAR_MESSAGE);
                    if (message && !message->parent) {
                        auto* emblem = asImage(inTree(tree::TREE_STAR_MESSAGE, wid::W_STAR_EMBLEM));
                        auto* text = asText(inTree(tree::TREE_STAR_MESSAGE, wid::W_STAR_TEXT));
                        int image = img::IMG_STAR_EMBLEMS, rectId = rect::RECT_STARS_2, string = str::STR_STARS_2;
                        uint32_t colour = kTwoStarColour;
                        int fontId = font::FONT_INACTIVE;
                        if (starsEarned <= 1) {
                            const bool round = LevelState::level && LevelState::level->challengeRound;
                            rectId = won ? rect::RECT_STARS_1_WON : rect::RECT_STARS_1_NOT_WON;
                            string = !won    ? str::STR_STARS_1_NOT_WON
                                     : round ? str::STR_STARS_1_WON_CHALLENGE
                                             : str::STR_STARS_1_WON;
                            colour = won ? kOneStarWonColour : kWhite;
                        } else if (starsEarned >= 3) {
                            image = img::IMG_BADGE;
                            rectId = rect::RECT_BADGE_THREE_STARS;
                            string = str::STR_STARS_3;
                            colour = kWhite;
                            fontId = font::FONT_MAIN;
                        }
                        if (emblem) {
                            if (QMSprite* s = ui()->images.get(image))
                                emblem->sprite = s;
                            if (const UIrect* r = ui()->rects.get(rectId))
                                emblem->sourceRect = *r;
                        }
                        if (text) {
                            text->setTextRaw(uiString(string), true);
                            text->colour = colour;
                            if (UIfont* f = ui()->fonts.get(fontId))
                                text->font = f;
                        }
                    }
                    if (MapPanels::badge)
                        MapPanels::badge->addPending();
                    ++starsLit;
                    if (starsLit == starsEarned && levelHooks.startSequence)
                        levelHooks.startSequence(seq::SEQ_STAR_MESSAGE);
                    if (StatsStarW* s = resultStars[starsLit - 1])
                        s->setLit(true);
                    if (UIwidget* c = childAt(starGroup, starsLit + 1))
                        c->setVisible(true);
                }
            }
        }
    }
    UIwidget::update(ms);
}

void StatsPanelMapW::commit()
{
    if (committed || !currentLevelSet)
        return;
    committed = true;
    for (int i = 0; i < starsEarned; ++i)
        currentLevelSet->addStar();
    if (PelnoraProfile* p = currentProfile())
        p->save();
}

// ---- The tally ----

StatsPaneMainW::StatsPaneMainW(UIwidget* placeholder)
    : StatsPanelMapW(placeholder), tally(inTree(tree::TREE_TALLY, wid::W_TALLY))
{
    const int ids[kLines] = {wid::W_TALLY_TITLE, wid::W_TALLY_POINTS, wid::W_TALLY_BONUS, wid::W_TALLY_SEPARATOR,
                             wid::W_TALLY_TOTAL};
    for (int i = 0; i < kLines; ++i)
        lines[i] = inTree(tree::TREE_TALLY, ids[i]);
}

void StatsPaneMainW::setTexts(int title, int pointsLabel, int bonusLabel, int totalLabel)
{
    setStringText(lines[Title], title);
    setStringText(childAt(lines[Points], 2), pointsLabel);
    setStringText(childAt(lines[Bonus], 2), bonusLabel);
    setStringText(childAt(lines[Total], 2), totalLabel);
}

void StatsPaneMainW::overrideTitle()
{
    won = true;
    setStringText(frameTitle(), str::STR_TITLE_OVERRIDE);
}

void StatsPaneMainW::begin(bool wonLevel)
{
    StatsPanelMapW::begin(wonLevel);
    total = points + bonus;
    const float values[3] = {points, bonus, total};
    for (int i = 0; i < 3; ++i) {
        rates[i] = rateFor(values[i]);
        shown[i] = 0;
    }
    for (int i = 0; i < kLines; ++i) {
        hide(lines[i]);
        lineShown[i] = false;
    }
}

void StatsPaneMainW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    clock = std::min(clock + dt, kClockCap);
    if (clock < 0) {
        for (UIwidget* l : lines)
            hide(l);
    } else {
        constexpr float starts[kLines] = {0, 1, 2, 2, 3};
        constexpr int sounds[kLines] = {1, 2, 3, 0, 4};
        for (int k = 0; k < kLines; ++k) {
            if (clock <= starts[k])
                continue;
            fadeTo(lines[k], clock - starts[k]);
            if (!lineShown[k]) {
                lineShown[k] = true;
                if (sounds[k])
                    powerupSound(sounds[k]);
            }
        }
        const Line numbers[3] = {Points, Bonus, Total};
        const float values[3] = {points, bonus, total};
        char16_t text[32];
        for (int i = 0; i < 3; ++i) {
            if (!lineShown[numbers[i]])
                continue;
            if (shown[i] < values[i]) {
                if (numbers[i] == Total && shown[i] == 0 && dt > 0)
                    powerupSound(3);
                shown[i] += dt * rates[i];
                if (shown[i] >= values[i]) {
                    spendSound();
                    boardFx()->sparkles12(kSparkleX, kTallySparkleY[i]);
                    shown[i] = values[i];
                }
            }
            formatThousands(text, 32, static_cast<int>(shown[i]));
            setText(childAt(lines[numbers[i]], 1), text);
        }
    }
    StatsPanelMapW::update(ms);
}

void StatsPaneMainW::clickThrough()
{
    if (!uiInput || !(uiInput->pressed & MouseLeft))
        return;
    uiInput->pressed &= ~MouseLeft;
    update(static_cast<int>(kFastForwardMs));
}

void StatsPaneMainW::commit()
{
    // Every level played from the map has a level set; without one nothing
    // is paid or recorded.
    if (committed || !currentLevelSet)
        return;
    StatsPanelMapW::commit();
    PelnoraProfile* profile = currentProfile();
    if (profile) {
        profile->addMoney(static_cast<int>(total));
        profile->save();
    }
    setLevelRecord(currentLevelSet->kind, currentLevelSet->current, static_cast<int>(total), playerName());
}

// ---- Rows ----

void PanelRow::start(float startTimer, float targetCount)
{
    timer = startTimer;
    target = targetCount;
    shown = 0;
    rate = rateFor(targetCount);
}

bool PanelRow::step(float dt)
{
    timer = std::min(timer + dt, 1.0f);
    if (!widget)
        return false;
    if (timer <= 0) {
        widget->setVisible(false);
        return false;
    }
    widget->setVisible(true);
    UIwidgetS* s = asScaling(widget);
    if (timer < 0.5f) {
        if (s)
            s->scale = popScale(2 * timer);
        widget->update(0);
        return false;
    }
    if (s)
        s->scale = 1;
    if (shown < target)
        shown = std::min(shown + dt * rate, target);
    widget->update(0);
    return true;
}

// ---- Smoothie Stall ----

StatsPanelSmoothieW::StatsPanelSmoothieW(UIwidget* placeholder)
    : StatsPaneMainW(placeholder), header(placeholder ? placeholder->findById(wid::W_SMOOTHIE_HEADER) : nullptr)
{
    const int ids[kRows] = {wid::W_SMOOTHIE_ROW_0, wid::W_SMOOTHIE_ROW_1, wid::W_SMOOTHIE_ROW_2, wid::W_SMOOTHIE_ROW_3,
                            wid::W_SMOOTHIE_ROW_4, wid::W_SMOOTHIE_ROW_5, wid::W_SMOOTHIE_ROW_6};
    for (int i = 0; i < kRows; ++i) {
        rows[i].widget = placeholder ? placeholder->findById(ids[i]) : nullptr;
        pictures[i] = asImage(childAt(childAt(rows[i].widget, 1), 1));
        if (pictures[i])
            pictureBoxes[i] = UIrect{pictures[i]->x, pictures[i]->y, pictures[i]->w, pictures[i]->h};
    }
}

void StatsPanelSmoothieW::begin(bool wonLevel)
{
    StallResults r;
    if (resultsHooks.stall)
        resultsHooks.stall(r);
    setTexts(str::STR_PANEL_TITLE_SMOOTHIE, str::STR_LABEL_POINTS, str::STR_LABEL_TIPS, str::STR_LABEL_TOTAL);
    points = r.income * static_cast<float>(multiplier());
    bonus = r.tips * static_cast<float>(multiplier());
    starsEarned = stars::fromTargets(wonLevel, r.income + r.tips, r.starTargets);
    for (int i = 0; i < kRows; ++i) {
        const StallCustomerResult& c = r.customers[i];
        kinds[i] = c.kind;
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), static_cast<float>(c.served));
        rating[i] = 0;
        flash[i] = 1;
        ratingTarget[i] = std::clamp(c.mood, 0.0f, 1.0f) * 4.99f;
        UIwidgetI* pic = pictures[i];
        if (!pic)
            continue;
        // A kind outside the seven customer pictures shows the no-kind picture.
        QMSprite* sprite = ui()->images.get(img::IMG_NO_KIND);
        const UIrect* source = ui()->rects.get(rect::RECT_NO_KIND);
        if (c.kind >= 0 && c.kind <= 6)
            if (auto* face = asImage(childAt(treeRoot(tree::TREE_CUSTOMER_0 + c.kind), 2))) {
                sprite = face->sprite;
                source = &face->sourceRect;
            }
        if (sprite)
            pic->sprite = sprite;
        if (source) {
            pic->sourceRect = *source;
            const UIrect& box = pictureBoxes[i];
            float w = source->w, h = source->h;
            if (w > box.w && w > 0) {
                h *= box.w / w;
                w = box.w;
            }
            if (h > box.h && h > 0) {
                w *= box.h / h;
                h = box.h;
            }
            pic->w = w;
            pic->h = h;
            pic->x = box.x + (box.w - w) * 0.5f;
            pic->y = box.y + box.h - h;
        }
    }
    StatsPaneMainW::begin(wonLevel);
}

void StatsPanelSmoothieW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (int i = 0; i < kRows; ++i) {
        PanelRow& row = rows[i];
        const bool counting = row.step(dt);
        if (counting && rating[i] < ratingTarget[i]) {
            const int before = static_cast<int>(rating[i]);
            rating[i] = std::min(rating[i] + 2 * dt, ratingTarget[i]);
            if (static_cast<int>(rating[i]) != before)
                flash[i] = 0;
        }
        flash[i] = std::min(flash[i] + 4 * dt, 1.0f);
        const bool count = counting && kinds[i] >= 0 && row.shown >= 1;
        if (count)
            formatInt(text, 32, "x%d", static_cast<int>(row.shown));
        setText(childAt(row.widget, 2), count ? text : u"");
    }
    if (header) {
        header->setVisible(rows[0].timer > 0);
        header->alpha = static_cast<int>(std::clamp(rows[0].timer, 0.0f, 1.0f) * 256);
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

void StatsPanelSmoothieW::drawSelf(QMGraphics* g)
{
    QMSprite* icons = ui() ? ui()->images.get(img::IMG_RATING) : nullptr;
    const UIrect* back = ui() ? ui()->rects.get(rect::RECT_RATING_BACK) : nullptr;
    const UIrect* front = ui() ? ui()->rects.get(rect::RECT_RATING_HEART) : nullptr;
    if (!g || !icons || !back || !front)
        return;
    for (int i = 0; i < kRows; ++i) {
        UIwidget* row = rows[i].widget;
        if (!row || !row->isVisible() || kinds[i] < 0)
            continue;
        UIwidget* slot = childAt(childAt(childAt(row, 1), 2), 1);
        const int whole = static_cast<int>(rating[i]);
        const float part = rating[i] - static_cast<float>(whole);
        for (int k = 0; k < 5 && slot; ++k, slot = slot->nextSibling) {
            if (k > whole || (k == whole && part <= 0))
                break;
            float scale = 0.75f;
            if (k == whole - 1 && k < whole)
                scale = 1.0f - 0.25f * flash[i];
            if (k == whole)
                scale = 0.75f + 0.25f * flash[i];
            const float cx = slot->absX + slot->w * 0.5f, cy = slot->absY + slot->h * 0.5f;
            const float hw = back->w * 0.5f * scale, hh = back->h * 0.5f * scale;
            g->drawSpriteCoords(icons, cx - hw, cy - hh, cx + hw, cy + hh, back->x, back->y, back->x + back->w,
                                back->y + back->h);
            const float cut = k == whole ? part : 1.0f;
            const float fw = front->w * 0.5f * scale, fh = front->h * 0.5f * scale;
            g->drawSpriteCoords(icons, cx - fw, cy - fh, cx - fw + 2 * fw * cut, cy + fh, front->x, front->y,
                                front->x + front->w * cut, front->y + front->h);
        }
    }
}

// ---- Memory pairs ----

StatsPanelSnapW::StatsPanelSnapW(UIwidget* placeholder) : StatsPaneMainW(placeholder)
{
    const int ids[kRows] = {wid::W_SNAP_ROW_0, wid::W_SNAP_ROW_1, wid::W_SNAP_ROW_2, wid::W_SNAP_ROW_3,
                            wid::W_SNAP_ROW_4};
    for (int i = 0; i < kRows; ++i)
        rows[i] = placeholder ? placeholder->findById(ids[i]) : nullptr;
}

void StatsPanelSnapW::begin(bool wonLevel)
{
    SnapResults r;
    if (resultsHooks.snap)
        resultsHooks.snap(r);
    setTexts(str::STR_PANEL_TITLE_SNAP, str::STR_LABEL_SNAP_POINTS, str::STR_LABEL_BONUS, str::STR_LABEL_TOTAL);
    points = static_cast<float>(r.coins);
    // An untimed level has no time share.
    const float limit = LevelState::level ? LevelState::level->timeLimit : 0;
    const float share = limit > 0 ? std::clamp((LevelState::timeLeft + 1) / limit, 0.0f, 1.0f) : 0.0f;
    bonus =
        static_cast<float>(3 * static_cast<int>(2 * static_cast<float>(LevelState::goalStart) * share) * multiplier());
    starsEarned = stars::fromShare(share);
    for (int i = 0; i < kRows; ++i) {
        timers[i] = -4.0f - static_cast<float>(i);
        hide(rows[i]);
    }
    StatsPaneMainW::begin(wonLevel);
    overrideTitle();
}

void StatsPanelSnapW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (int i = 0; i < kRows; ++i) {
        timers[i] = std::min(timers[i] + 2 * dt, 1.0f);
        fadeTo(rows[i], timers[i]);
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

// ---- Tiki and firework ----

StatsPanelKindsW::StatsPanelKindsW(UIwidget* placeholder, const int* rowIds, int rowCount, bool percentRows)
    : StatsPaneMainW(placeholder), count(std::min(rowCount, 11)), percent(percentRows)
{
    for (int i = 0; i < count; ++i)
        rows[i].widget = placeholder ? placeholder->findById(rowIds[i]) : nullptr;
}

void StatsPanelKindsW::clearCounts()
{
    // A kind that does not take part writes no count: none is left from the
    // level before.
    for (int i = 0; i < count; ++i)
        setText(lastChild(rows[i].widget), u"");
}

void StatsPanelKindsW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (int i = 0; i < count; ++i) {
        PanelRow& row = rows[i];
        colourChain(row.widget, row.takesPart);
        const bool counting = row.step(dt);
        if (!row.takesPart)
            continue;
        if (counting)
            formatInt(text, 32, percent ? "%d%%" : "x%d", static_cast<int>(row.shown));
        setText(lastChild(row.widget), counting ? text : u"");
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

namespace {
constexpr int kTikiRowIds[11] = {wid::W_TIKI_ROW_0, wid::W_TIKI_ROW_1, wid::W_TIKI_ROW_2, wid::W_TIKI_ROW_3,
                                 wid::W_TIKI_ROW_4, wid::W_TIKI_ROW_5, wid::W_TIKI_ROW_6, wid::W_TIKI_ROW_7,
                                 wid::W_TIKI_ROW_8, wid::W_TIKI_ROW_9, wid::W_TIKI_ROW_10};
constexpr int kFireworkRowIds[9] = {wid::W_FIREWORK_ROW_0, wid::W_FIREWORK_ROW_1, wid::W_FIREWORK_ROW_2,
                                    wid::W_FIREWORK_ROW_3, wid::W_FIREWORK_ROW_4, wid::W_FIREWORK_ROW_5,
                                    wid::W_FIREWORK_ROW_6, wid::W_FIREWORK_ROW_7, wid::W_FIREWORK_ROW_8};

// The bonus of the tiki and firework panels: a fifth of the points, at most
// a hundred per difficulty step, for a won level only.
float capBonus(bool won, float points)
{
    return won ? std::min(points * 0.2f, static_cast<float>(multiplier()) * 100) : 0.0f;
}
} // namespace

StatsPanelTikiW::StatsPanelTikiW(UIwidget* placeholder) : StatsPanelKindsW(placeholder, kTikiRowIds, 11, false) {}

void StatsPanelTikiW::begin(bool wonLevel)
{
    setTexts(str::STR_PANEL_TITLE_TIKI, str::STR_LABEL_POINTS, str::STR_LABEL_BONUS_EXTRA, str::STR_LABEL_TOTAL);
    points = hudScore ? hudScore->target() : 0.0f;
    bonus = capBonus(wonLevel, points);
    const GameParams* params = levelParams();
    starsEarned = stars::fromTargets(wonLevel, points + bonus, params ? params->starTargets : nullptr);
    for (int i = 0; i < count; ++i) {
        const int kind = TileKind::kMonkeyTiki + i;
        const TilePicture* pic = findTilePicture(kind);
        bool part = pic && pic->copies > 0;
        if (kind == TileKind::kBombTiki)
            part = params && params->bombTiles;
        else if (kind == TileKind::kVolcanoTiki)
            part = params && params->volcanoTikis;
        rows[i].takesPart = part;
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), pic ? static_cast<float>(pic->completedCount) : 0.0f);
    }
    clearCounts();
    StatsPaneMainW::begin(wonLevel);
}

StatsPanelRocketW::StatsPanelRocketW(UIwidget* placeholder) : StatsPanelKindsW(placeholder, kFireworkRowIds, 9, true) {}

void StatsPanelRocketW::begin(bool wonLevel)
{
    setTexts(str::STR_PANEL_TITLE_FIREWORK, str::STR_LABEL_FIREWORK_POINTS, str::STR_LABEL_BONUS_EXTRA,
             str::STR_LABEL_TOTAL);
    points = static_cast<float>(LevelState::powerupPoints);
    bonus = capBonus(wonLevel, points);
    const GameParams* params = levelParams();
    starsEarned = stars::fromTargets(wonLevel, points + bonus, params ? params->starTargets : nullptr);
    int launched[9] = {};
    int all = 0;
    for (int i = 0; i < count; ++i) {
        if (const TilePicture* pic = findTilePicture(TileKind::kFireworkRed + i))
            for (int c = 0; c < pic->cellCount; ++c)
                if (const SubImage* cell = pic->cell(c))
                    launched[i] += cell->launchCount;
        all += launched[i];
    }
    // Nothing launched: no kind takes part and no share is computed.
    for (int i = 0; i < count; ++i) {
        rows[i].takesPart = launched[i] > 0;
        const float share = all > 0 ? static_cast<float>(launched[i]) / static_cast<float>(all) * 100 : 0.0f;
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), share);
    }
    clearCounts();
    StatsPaneMainW::begin(wonLevel);
}

// ---- Popping stacks ----

StatsPanelBashW::StatsPanelBashW(UIwidget* placeholder) : StatsPaneMainW(placeholder)
{
    const int ids[kRows] = {wid::W_POPPING_ROW_0, wid::W_POPPING_ROW_1, wid::W_POPPING_ROW_2, wid::W_POPPING_ROW_3,
                            wid::W_POPPING_ROW_4};
    for (int i = 0; i < kRows; ++i)
        rows[i].widget = placeholder ? placeholder->findById(ids[i]) : nullptr;
}

void StatsPanelBashW::begin(bool wonLevel)
{
    BashResults r;
    if (resultsHooks.bash)
        resultsHooks.bash(r);
    setTexts(str::STR_PANEL_TITLE_POPPING, str::STR_LABEL_POPPING_POINTS, str::STR_LABEL_POPPING_BONUS,
             str::STR_LABEL_TOTAL);
    const int m = multiplier();
    points = static_cast<float>(m * r.coinsCollected);
    const int tries = r.missedTargets + r.misses + r.targetsHit;
    bonus = tries > 0 ? static_cast<float>(static_cast<int>(static_cast<float>(r.targetsHit) /
                                                            static_cast<float>(tries) * 100 * static_cast<float>(m)))
                      : 0.0f;
    starsEarned = stars::fromBonus(bonus);
    const int targets[kRows] = {0, r.targetsHit, r.clocksHit, r.coinsCollected, r.misses};
    for (int i = 0; i < kRows; ++i)
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), static_cast<float>(targets[i]));
    StatsPaneMainW::begin(wonLevel);
    overrideTitle();
}

void StatsPanelBashW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (PanelRow& row : rows) {
        const bool counting = row.step(dt);
        if (counting)
            formatInt(text, 32, "x%d", static_cast<int>(row.shown));
        setText(lastChild(row.widget), counting ? text : u"");
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

// ---- Fuse ----

StatsPanelFuseW::StatsPanelFuseW(UIwidget* placeholder) : StatsPaneMainW(placeholder)
{
    const int ids[kRows] = {wid::W_FUSE_ROW_0, wid::W_FUSE_ROW_1, wid::W_FUSE_ROW_2, wid::W_FUSE_ROW_3,
                            wid::W_FUSE_ROW_4};
    UIwidget* group = placeholder ? placeholder->findById(wid::W_FUSE_ROWS) : nullptr;
    for (int i = 0; i < kRows; ++i)
        rows[i] = group ? group->findById(ids[i]) : nullptr;
}

void StatsPanelFuseW::begin(bool wonLevel)
{
    FuseResults r;
    if (resultsHooks.fuse)
        resultsHooks.fuse(r);
    setTexts(str::STR_PANEL_TITLE_FUSE, str::STR_LABEL_FUSE_POINTS, str::STR_LABEL_BONUS, str::STR_LABEL_TOTAL);
    points = static_cast<float>(LevelState::powerupPoints);
    const float limit = LevelState::level ? LevelState::level->timeLimit : 0;
    const float share = limit > 0 ? std::clamp(LevelState::timeLeft / (0.5f * limit), 0.0f, 1.0f) : 0.0f;
    bonus = static_cast<float>(static_cast<int>(static_cast<float>(multiplier()) * 100 * share));
    starsEarned = stars::fromBonus(bonus);
    for (int i = 0; i < kRows; ++i) {
        timers[i] = -2.0f - 0.5f * static_cast<float>(i);
        launches[i] = r.launches[i];
        seconds[i] = r.seconds[i];
        shownLaunches[i] = shownSeconds[i] = 0;
        hide(rows[i]);
    }
    StatsPaneMainW::begin(wonLevel);
    overrideTitle();
}

void StatsPanelFuseW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (int k = 0; k < kRows; ++k) {
        UIwidget* row = rows[k];
        // The timer stops at 1, so the alpha stays within its range.
        timers[k] = std::min(timers[k] + dt, 1.0f);
        if (!row)
            continue;
        row->setVisible(timers[k] > 0);
        row->alpha = static_cast<int>(std::clamp(timers[k], 0.0f, 1.0f) * 256);
        if (timers[k] <= 0)
            continue;
        UIwidget* first = childAt(row, 1);
        formatInt(text, 32, "%d", k + 1);
        setText(childAt(first, 2), text);
        UIwidget* icon = childAt(first, 1);
        UIwidget* countText = childAt(childAt(row, 2), 2);
        UIwidget* timeText = childAt(childAt(row, 3), 1);
        if (launches[k] > 0) {
            shownLaunches[k] =
                std::min(shownLaunches[k] + dt * 2 * static_cast<float>(launches[k]), static_cast<float>(launches[k]));
            shownSeconds[k] = std::min(shownSeconds[k] + dt * 2 * seconds[k], seconds[k]);
            formatInt(text, 32, "x%d", static_cast<int>(shownLaunches[k]));
            setText(countText, text);
            formatMinSec(text, 32, static_cast<int>(shownSeconds[k]));
            setText(timeText, text);
            if (icon)
                icon->setVisible(true);
        } else {
            setText(countText, u"---");
            setText(timeText, u"---");
            hide(icon);
        }
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

// ---- The breather ----

StatsPanelChallengeBreatherW::StatsPanelChallengeBreatherW(UIwidget* placeholder) : StatsPanelW(placeholder) {}

void StatsPanelChallengeBreatherW::begin(bool) { setStringText(frameTitle(), str::STR_BREATHER_TITLE); }

void StatsPanelChallengeBreatherW::update(int ms)
{
    hide(starGroupWidget());
    UIwidget::update(ms);
}

// ---- The top five ----

StatsPaneVolcanoScoresW::StatsPaneVolcanoScoresW(UIwidget* placeholder)
    : StatsPanelW(placeholder), frame(placeholder ? placeholder->findById(wid::W_HIGH_SCORES_FRAME) : nullptr)
{
    header = frame ? frame->findById(wid::W_HIGH_SCORES_HEADER) : nullptr;
    const int ids[kRows] = {wid::W_HIGH_SCORE_ROW_0, wid::W_HIGH_SCORE_ROW_1, wid::W_HIGH_SCORE_ROW_2,
                            wid::W_HIGH_SCORE_ROW_3, wid::W_HIGH_SCORE_ROW_4};
    for (int i = 0; i < kRows; ++i)
        rows[i] = frame ? frame->findById(ids[i]) : nullptr;
}

void StatsPaneVolcanoScoresW::setRow(int place, const char16_t* name, int score)
{
    if (place < 0 || place >= kRows)
        return;
    setText(childAt(rows[place], 1), name ? name : u"");
    char16_t text[32];
    formatThousands(text, 32, score);
    setText(childAt(rows[place], 2), text);
}

void StatsPaneVolcanoScoresW::begin(bool)
{
    for (int i = 0; i < kRows; ++i)
        if (UIwidgetT* name = asText(childAt(rows[i], 1)))
            name->colour = i == highlighted ? kHighlight : nameColour;
    // The box comes in with its header, not empty before it.
    hide(frame);
    hide(header);
    for (UIwidget* r : rows)
        hide(r);
    clock = -1;
    delay = 0;
    for (bool& s : shownOnce)
        s = false;
    const int t = table();
    for (int i = 0; i < kRows; ++i) {
        const HighScoreEntry& e = topScore(t, i);
        setRow(i, e.name, e.score);
    }
}

void StatsPaneVolcanoScoresW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    hide(starGroupWidget());
    if (clock < 0) {
        hide(frame);
        hide(header);
        for (UIwidget* r : rows)
            hide(r);
    }
    clock = std::min(clock + dt, kClockCap);
    if (clock >= delay) {
        const float d = clock - delay;
        if (d > 0)
            fadeTo(frame, d);
        for (int i = 0; i <= kRows; ++i) {
            const float start = static_cast<float>(i); // the header at 0, row k at k + 1
            if (d <= start)
                continue;
            fadeTo(i == 0 ? header : rows[i - 1], d - start);
            if (!shownOnce[i]) {
                shownOnce[i] = true;
                powerupSound(i + 1);
            }
        }
    }
    UIwidget::update(ms);
}

// ---- The summaries ----

StatsPaneSummaryW::StatsPaneSummaryW(UIwidget* placeholder) : StatsPanelW(placeholder) {}

void StatsPaneSummaryW::restart(float totalValue, bool won)
{
    for (SummaryLine& l : lines) {
        l.rate = rateFor(l.value);
        l.shown = 0;
        l.shownOnce = false;
        hide(l.widget);
    }
    place = insertTopScore(table(), static_cast<int>(totalValue), playerName());
    if (statsPaneVolcanoScores) {
        statsPaneVolcanoScores->highlighted = place;
        statsPaneVolcanoScores->begin(won);
        statsPaneVolcanoScores->delay = 6;
    }
    clock = -1;
}

void StatsPaneSummaryW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    clock = std::min(clock + dt, kClockCap);
    if (clock < 0) {
        for (SummaryLine& l : lines)
            hide(l.widget);
    } else {
        for (SummaryLine& l : lines) {
            if (clock <= l.start)
                continue;
            fadeTo(l.widget, clock - l.start);
            if (!l.shownOnce) {
                l.shownOnce = true;
                powerupSound(l.sound);
            }
            if (!l.counts)
                continue;
            if (l.shown < l.value) {
                l.shown += dt * l.rate;
                if (l.shown >= l.value) {
                    spendSound();
                    l.shown = l.value;
                }
            }
            if (l.value < 0)
                std::copy_n(u"---", 4, text);
            else if (l.timeFormat)
                formatMinSec(text, 32, static_cast<int>(l.shown));
            else
                formatThousands(text, 32, static_cast<int>(l.shown));
            setText(childAt(l.widget, 1), text);
        }
    }
    UIwidget::update(ms);
    if (uiInput && (uiInput->pressed & MouseLeft)) {
        uiInput->pressed &= ~MouseLeft;
        update(static_cast<int>(kFastForwardMs));
    }
}

StatsPaneChallengeW::StatsPaneChallengeW(UIwidget* placeholder) : StatsPaneSummaryW(placeholder)
{
    UIwidget* frame = placeholder ? placeholder->findById(wid::W_CHALLENGE_FRAME) : nullptr;
    auto find = [frame](int id) { return frame ? frame->findById(id) : nullptr; };
    rowWidgets[0] = find(wid::W_CHALLENGE_ROW_0);
    rowWidgets[1] = find(wid::W_CHALLENGE_ROW_1);
    rowWidgets[2] = find(wid::W_CHALLENGE_ROW_2);
    icons[0] = childAt(rowWidgets[0], 4);
    icons[1] = childAt(rowWidgets[1], 4);
    icons[2] = childAt(rowWidgets[2], 4);
    const struct {
        int id;
        int sound;
        bool counts;
    } layout[kLines] = {{wid::W_CHALLENGE_HEADER, 1, false},    {wid::W_CHALLENGE_ROW_0, 2, true},
                        {wid::W_CHALLENGE_ROW_1, 3, true},      {wid::W_CHALLENGE_ROW_2, 4, true},
                        {wid::W_CHALLENGE_SEPARATOR, 5, false}, {wid::W_CHALLENGE_TOTAL, 6, true}};
    for (int i = 0; i < kLines; ++i) {
        lines[i].widget = find(layout[i].id);
        lines[i].start = static_cast<float>(i);
        lines[i].sound = layout[i].sound;
        lines[i].counts = layout[i].counts;
    }
}

void StatsPaneChallengeW::noteQueue()
{
    for (int i = 0; i < 3; ++i)
        queueModes[i] = resultsHooks.queuedChallengeMode ? resultsHooks.queuedChallengeMode(i) : -1;
    queueNoted = true;
}

void StatsPaneChallengeW::begin(bool won)
{
    setStringText(frameTitle(), won ? str::STR_CHALLENGE_WON : str::STR_CHALLENGE_LOST);
    // The run's queue as it stood when the level ended: a challenge the loss
    // cancelled keeps its row and its game's icon, with "---" for its value.
    if (!queueNoted)
        noteQueue();
    queueNoted = false;
    // The queue positions of the three games; -1 for a game the run lacks.
    int smoothie = -1, tiki = -1, firework = -1;
    for (int i = 0; i < 3; ++i) {
        const int mode = queueModes[i];
        if (mode == BoardMode::kFruit)
            smoothie = i;
        else if (mode == BoardMode::kFirework)
            firework = i;
        else if (mode == BoardMode::kTiki)
            tiki = i;
    }
    // Each icon goes to its game's row; the icon of a game the run lacks
    // waits hidden in the row the layout gave it.
    const int positions[3] = {smoothie, tiki, firework};
    for (UIwidget* icon : icons)
        detach(icon);
    for (int g = 0; g < 3; ++g) {
        if (!icons[g])
            continue;
        const bool played = positions[g] >= 0;
        if (UIwidget* row = rowWidgets[played ? positions[g] : g])
            row->addChild(icons[g]);
        icons[g]->setVisible(played);
    }
    for (UIwidget* row : rowWidgets)
        if (row)
            row->update(0);
    // Rows keep their own values; a row without a game shows "---".
    float rowValues[3] = {-1, -1, -1};
    const float results[3] = {challengeResults[2], challengeResults[1], challengeResults[0]};
    for (int g = 0; g < 3; ++g)
        if (positions[g] >= 0)
            rowValues[positions[g]] = results[g];
    float totalValue = 0;
    for (int i = 0; i < 3; ++i) {
        lines[1 + i].value = rowValues[i];
        if (rowValues[i] > 0)
            totalValue += rowValues[i];
    }
    lines[5].value = totalValue;
    restart(totalValue, won);
}

StatsPaneEnduranceW::StatsPaneEnduranceW(UIwidget* placeholder) : StatsPaneSummaryW(placeholder)
{
    UIwidget* frame = placeholder ? placeholder->findById(wid::W_ENDURANCE_FRAME) : nullptr;
    auto find = [frame](int id) { return frame ? frame->findById(id) : nullptr; };
    picture = find(wid::W_ENDURANCE_PICTURE);
    const struct {
        int id;
        bool counts;
    } layout[kLines] = {{wid::W_ENDURANCE_PICTURE, false},   {wid::W_ENDURANCE_TIME, true},
                        {wid::W_ENDURANCE_LINE_1, true},     {wid::W_ENDURANCE_LINE_2, true},
                        {wid::W_ENDURANCE_SEPARATOR, false}, {wid::W_ENDURANCE_LINE_3, true}};
    for (int i = 0; i < kLines; ++i) {
        lines[i].widget = find(layout[i].id);
        lines[i].start = static_cast<float>(i);
        lines[i].sound = i + 1;
        lines[i].counts = layout[i].counts;
    }
    lines[1].timeFormat = true;
}

void StatsPaneEnduranceW::begin(bool won)
{
    const int mode = resultsHooks.currentChallengeMode ? resultsHooks.currentChallengeMode() : -1;
    const bool minigame = mode == BoardMode::kFuse || mode == BoardMode::kSnap || mode == BoardMode::kBash;
    setStringText(frameTitle(), minigame ? str::STR_TITLE_OVERRIDE : str::STR_ENDURANCE_TITLE);
    const float time = LevelState::elapsed;
    const float pointsValue = challengeResults[2];
    const float bonusValue =
        static_cast<float>(5 * multiplier() * static_cast<int>(time / 60)) + std::max(challengeResults[1], 0.0f);
    lines[1].value = time;
    lines[2].value = pointsValue;
    lines[3].value = bonusValue;
    lines[5].value = pointsValue + bonusValue;
    int image = img::IMG_SIGNS_B, rectId = rect::RECT_SIGN_SMOOTHIE;
    switch (mode) {
    case BoardMode::kTiki: image = img::IMG_SIGNS_A, rectId = rect::RECT_SIGN_TIKI; break;
    case BoardMode::kFirework: image = img::IMG_SIGNS_A, rectId = rect::RECT_SIGN_FIREWORK; break;
    case BoardMode::kFuse: rectId = rect::RECT_SIGN_FUSE; break;
    case BoardMode::kSnap: rectId = rect::RECT_SIGN_SNAP; break;
    case BoardMode::kBash: image = img::IMG_SIGNS_A, rectId = rect::RECT_SIGN_POPPING; break;
    default: break;
    }
    if (UIwidgetI* pic = asImage(childAt(picture, 1))) {
        if (QMSprite* s = ui()->images.get(image))
            pic->sprite = s;
        if (const UIrect* r = ui()->rects.get(rectId)) {
            pic->sourceRect = *r;
            pic->w = r->w;
            pic->h = r->h;
            pic->x = (picture->w - r->w) * 0.5f;
            pic->y = (picture->h - r->h) * 0.5f;
        }
    }
    restart(lines[5].value, won);
}

// ---- Showing and finishing ----

void showStatsPanel(int boardMode, bool won)
{
    for (int t :
         {tree::TREE_TALLY, tree::TREE_PANEL_HIGH_SCORES, tree::TREE_PANEL_SMOOTHIE, tree::TREE_PANEL_SNAP,
          tree::TREE_PANEL_TIKI, tree::TREE_PANEL_FIREWORK, tree::TREE_PANEL_POPPING, tree::TREE_PANEL_FUSE,
          tree::TREE_STAR_MESSAGE, tree::TREE_PANEL_BREATHER, tree::TREE_PANEL_CHALLENGE, tree::TREE_PANEL_ENDURANCE})
        detach(treeRoot(t));
    currentStatsPanel = nullptr;

    StatsPaneMainW* game = nullptr;
    int panelTree = 0, comments = 0;
    switch (boardMode) {
    case BoardMode::kFruit:
        game = statsPanelSmoothie, panelTree = tree::TREE_PANEL_SMOOTHIE, comments = tree::TREE_COMMENTS_SMOOTHIE;
        break;
    case BoardMode::kSnap:
        game = statsPanelSnap, panelTree = tree::TREE_PANEL_SNAP, comments = tree::TREE_COMMENTS_SNAP;
        break;
    case BoardMode::kTiki:
        game = statsPanelTiki, panelTree = tree::TREE_PANEL_TIKI, comments = tree::TREE_COMMENTS_TIKI;
        break;
    case BoardMode::kFirework:
        game = statsPanelRocket, panelTree = tree::TREE_PANEL_FIREWORK, comments = tree::TREE_COMMENTS_FIREWORK;
        break;
    case BoardMode::kBash:
        game = statsPanelBash, panelTree = tree::TREE_PANEL_POPPING, comments = tree::TREE_COMMENTS_POPPING;
        break;
    case BoardMode::kFuse:
        game = statsPanelFuse, panelTree = tree::TREE_PANEL_FUSE, comments = tree::TREE_COMMENTS_FUSE;
        break;
    default: return;
    }
    if (!game)
        return;
    StatsPanelW* panel = game;

    const LevelDef* level = LevelState::level;
    const bool volcano = level && level->volcanoChallenge;
    UIwidget* commentLine = inTree(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_COMMENT);
    UIwidget* list = volcano ? nullptr : treeRoot(comments);
    // The comment is one of the list's own children, each equally likely; a
    // list without children shows no comment.
    int n = 0;
    for (UIwidget* c = list ? list->firstChild : nullptr; c; c = c->nextSibling)
        ++n;
    if (n > 0) {
        UIwidget* pick = childAt(list, irand(n) + 1);
        const UIwidgetT* t = asText(pick);
        setText(inTree(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_COMMENT_TEXT), t && t->text ? t->text : u"");
        if (commentLine)
            commentLine->setVisible(true);
    } else {
        hide(commentLine);
    }

    if (volcano) {
        if (!level->challengeRound && !level->endless) {
            // One challenge of a queued run.
            if (boardMode == BoardMode::kFirework || boardMode == BoardMode::kTiki || boardMode == BoardMode::kFruit) {
                game->begin(won);
                if (boardMode == BoardMode::kFirework)
                    challengeResults[0] = game->points;
                else if (boardMode == BoardMode::kTiki)
                    challengeResults[1] = game->points;
                else
                    challengeResults[2] = game->points + game->bonus;
            }
            const bool more = resultsHooks.hasNextChallenge && resultsHooks.hasNextChallenge();
            if (statsPaneChallenge)
                statsPaneChallenge->noteQueue();
            if (more && won) {
                panel = statsPanelBreather;
                panelTree = tree::TREE_PANEL_BREATHER;
                const int markers[3] = {wid::W_BREATHER_SMOOTHIE, wid::W_BREATHER_TIKI, wid::W_BREATHER_FIREWORK};
                for (int id : markers)
                    hide(inTree(tree::TREE_PANEL_BREATHER, id));
                const int shownMarker = boardMode == BoardMode::kFruit  ? markers[0]
                                        : boardMode == BoardMode::kTiki ? markers[1]
                                                                        : markers[2];
                if (UIwidget* m = inTree(tree::TREE_PANEL_BREATHER, shownMarker))
                    m->setVisible(true);
            } else {
                if (more && resultsHooks.cancelNextChallenge)
                    resultsHooks.cancelNextChallenge();
                panel = statsPaneChallenge;
                panelTree = tree::TREE_PANEL_CHALLENGE;
            }
        } else {
            challengeResults[1] = 0;
            panel = statsPaneEndurance;
            panelTree = tree::TREE_PANEL_ENDURANCE;
            game->begin(won);
            challengeResults[2] = game->points + (boardMode == BoardMode::kFruit ? game->bonus : 0.0f);
            if (boardMode == BoardMode::kBash)
                challengeResults[1] = game->bonus;
        }
    }
    currentStatsPanel = panel;
    if (!panel)
        return;
    if (UIwidget* holder = inTree(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_PANEL_HOLDER))
        if (UIwidget* root = treeRoot(panelTree))
            holder->addChild(root);
    if (!volcano) {
        if (UIwidget* t = treeRoot(tree::TREE_TALLY))
            panel->addChild(t);
    } else if (panelTree != tree::TREE_PANEL_BREATHER) {
        if (UIwidget* t = treeRoot(tree::TREE_PANEL_HIGH_SCORES))
            panel->addChild(t);
    }
    panel->begin(won);
}

void finishStatsPanel()
{
    StatsPanelW* panel = currentStatsPanel;
    if (!panel)
        return;
    panel->update(static_cast<int>(kFastForwardMs));
    panel->commit();
}

void forgetStatsPanels()
{
    currentStatsPanel = nullptr;
    statsPanelSmoothie = nullptr;
    statsPanelSnap = nullptr;
    statsPanelTiki = nullptr;
    statsPanelRocket = nullptr;
    statsPanelBash = nullptr;
    statsPanelFuse = nullptr;
    statsPanelBreather = nullptr;
    statsPaneChallenge = nullptr;
    statsPaneVolcanoScores = nullptr;
    statsPaneEndurance = nullptr;
}
