/*
 * Shows the result of a level: a tally that counts up and lights stars, a breather between
 * challenges, or a summary above a top five. Games register a panel per board mode, and
 * showStatsPanel picks the panel, hangs its widget trees into the results frame and calls begin(),
 * which resets the animation. update() then drives the show from a clock in seconds that starts
 * below zero. finishStatsPanel jumps to the end, takes the result and has commitLevelResult pay
 * and record it. The challengeResults array carries values from the game panels to the summaries,
 * so the game's begin() has to run before the summary's.
 */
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
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/GameIndicators.h"
#include "widgets/Installer.h"
#include "widgets/MapPanels.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

constexpr float kVolume = 0.25f;
// One update of this length ends the show: 60 seconds is past the latest start time, and a counter
// needs half a second.
constexpr float kFastForwardMs = 60000;
// Seconds. The clocks are compared only with start times far below this, so holding them here
// changes nothing on a screen left open.
constexpr float kClockCap = 100;
constexpr float kSparkleX = 620;
// One height per counting number, in the order points, bonus, total.
constexpr float kTallySparkleY[3] = {205, 240, 330};
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOneStarWonColour = 0xFF71FF71u; // alpha 255, red 113, green 255, blue 113
constexpr uint32_t kTwoStarColour = 0xFF2FD9FDu;

UIResourceSet* ui() { return uiResources; }

} // namespace

UIwidget* panelparts::treeRoot(int t) { return ui() ? ui()->widgetTrees.get(t) : nullptr; }
UIwidget* panelparts::inTree(int t, int id) { return ui() ? ui()->findWidget(t, id) : nullptr; }
// Gives an empty string for a missing entry or when no resources are loaded, so the result can go
// to setText without a null check.
const char16_t* panelparts::uiString(int i)
{
    const char16_t* s = ui() ? ui()->strings.get(i) : nullptr;
    return s ? s : u"";
}

// Counts from 1: n = 1 is the first child, and so is anything lower. Past the last child, or for a
// null widget, the result is null.
UIwidget* panelparts::childAt(UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    for (; c && n > 1; --n)
        c = c->nextSibling;
    return c;
}

UIwidget* panelparts::lastChild(UIwidget* w)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    while (c && c->nextSibling)
        c = c->nextSibling;
    return c;
}

void panelparts::setText(UIwidget* w, const char16_t* text)
{
    if (UIwidgetT* t = asText(w))
        t->setTextRaw(text, true);
}

// Takes opacity from 0 to 1 and clamps the rest, so 0.5 becomes alpha 127. Callers pass the
// seconds since a line's start, which makes a fade last one second; at zero or below the widget is
// hidden.
void panelparts::fadeTo(UIwidget* w, float a)
{
    if (!w)
        return;
    w->setVisible(a > 0);
    w->alpha = static_cast<int>(std::clamp(a, 0.0f, 1.0f) * 255);
}

void panelparts::hide(UIwidget* w)
{
    if (w)
        w->setVisible(false);
}

// Formats in plain char and widens character by character, so the format must be ASCII and take
// one int. Text is cut to 31 characters or capacity - 1, whichever is less, and ends in a zero;
// capacity must be at least 1.
void panelparts::formatInt(char16_t* buffer, int capacity, const char* format, int n)
{
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, format, n);
    int i = 0;
    for (; narrow[i] && i < capacity - 1; ++i)
        buffer[i] = static_cast<char16_t>(narrow[i]);
    buffer[i] = 0;
}

int panelparts::multiplier() { return LevelState::difficultyMultiplier; }

const GameParams* panelparts::levelParams() { return LevelState::level ? LevelState::level->params() : nullptr; }

using namespace panelparts;

namespace {

UIwidget* starGroupWidget() { return inTree(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_STARS); }
UIwidget* frameTitle() { return inTree(tree::TREE_RESULTS_TITLE, wid::W_RESULTS_TITLE); }

// Unlinks the widget from its parent and does nothing when it has none. Callers attach the same
// widget again later.
void detach(UIwidget* w)
{
    if (w && w->parent)
        w->parent->removeChild(w);
}

void setStringText(UIwidget* w, int string) { setText(w, uiString(string)); }

// n counts from 1 and is clamped to 1 to 6, so this relies on six consecutive Sfx values starting
// at Powerup1.
void powerupSound(int n)
{
    boardFx()->sound(static_cast<Sfx>(static_cast<int>(Sfx::Powerup1) + std::clamp(n, 1, 6) - 1), kVolume, 1);
}

void spendSound() { boardFx()->sound(Sfx::Spend, kVolume, 1); }

// Units per second that bring a counter from 0 to its value in half a second, whatever its size:
// 500 gives 1000 per second.
float rateFor(float value) { return value == 0 ? 0 : 2 * value; }

const char16_t* playerName()
{
    const PelnoraProfile* p = currentProfile();
    return p ? p->name() : u"";
}

// The pop-in of a row: grows to 1.1 and settles at 1.0 over half a second.
float popScale(float m) { return m <= 0.75f ? 1.1f * m / 0.75f : 1.1f - 0.4f * (m - 0.75f); }

// The widgets down a row's first-child chain take the colour: white for a
// kind that took part, black for one that did not, so its picture shows as
// a silhouette.
constexpr uint32_t kSilhouette = 0xFF000000u;
// Follows first children only, so siblings such as the count text keep their colour. White is
// written as well as black because a row may have been a silhouette in the level before.
void colourChain(UIwidget* row, bool tookPart)
{
    for (UIwidget* c = row ? row->firstChild : nullptr; c; c = c->firstChild)
        if (UIwidgetI* i = asImage(c))
            i->colour = tookPart ? kWhite : kSilhouette;
}

// The map badge is busy turning five stars into a badge.
bool badgeBusy() { return MapPanels::badge && MapPanels::badge->animating; }

// The high score table of the current challenge, or -1 when no hook supplies one.
int table() { return resultsHooks.challengeTable ? resultsHooks.challengeTable() : -1; }

// The games' registrations, in registration order.
ResultsPanel registered[kResultsPanels];
// Slots below this count are in use. A slot keeps its index until forgetResultsPanels, which
// matters because buildPanel is handed that index.
int registeredCount = 0;

ResultsPanel* entryFor(int boardMode)
{
    for (int i = 0; i < registeredCount; ++i)
        if (registered[i].boardMode == boardMode)
            return &registered[i];
    return nullptr;
}

} // namespace

// ---- Registrations ----

namespace {
// Builds the panel of registration `index` on its placeholder (the
// installer's registered game widget).
UIwidget* buildPanel(UIwidget* placeholder, int index)
{
    // Stores the new panel in its registration, where showStatsPanel looks it up. Without a maker
    // the slot holds null and that mode shows no panel.
    ResultsPanel& r = registered[index];
    r.panel = r.make ? r.make(placeholder) : nullptr;
    return r.panel;
}
} // namespace

// Registering a board mode again replaces its entry in the same slot. Returns false when the table
// is full; an entry without a maker is accepted but gets no widget.
bool registerResultsPanel(const ResultsPanel& entry)
{
    ResultsPanel* slot = entryFor(entry.boardMode);
    if (!slot) {
        if (registeredCount >= kResultsPanels)
            return false;
        slot = &registered[registeredCount++];
    }
    // The copy below overwrites the whole slot, so a panel that is already built is kept aside and
    // put back.
    StatsPaneMainW* built = slot->panel;
    *slot = entry;
    slot->panel = built;
    if (!slot->make)
        return true;
    // The installer builds it with the game widgets, the panels by their
    // trees, or at once when they are installed; removal deletes it and
    // forgetStatsPanels empties the slot.
    GameWidget panel;
    panel.tree = slot->panelTree;
    panel.id = slot->panelWidget;
    panel.row = 6;
    panel.order = slot->panelTree;
    panel.make = buildPanel;
    // The slot's index, which buildPanel uses to find the registration when the installer calls
    // it.
    panel.arg = static_cast<int>(slot - registered);
    panel.kept = true;
    return registerGameWidget(panel);
}

const ResultsPanel* resultsPanelFor(int boardMode) { return entryFor(boardMode); }

ResultsPanel* resultsPanels() { return registered; }

int resultsPanelCount() { return registeredCount; }

// Drops the registrations themselves, panel pointers included, while forgetStatsPanels keeps them
// and empties only the pointers.
void forgetResultsPanels()
{
    for (ResultsPanel& r : registered)
        r = ResultsPanel{};
    registeredCount = 0;
}

// ---- Star rules ----

int stars::fromShare(float r) { return r > 0.5f ? 3 : r > 0.25f ? 2 : 1; }

// Both limits are inclusive: 75 gives three stars, 74 gives two, and below 50 gives one.
int stars::fromBonus(float bonus) { return bonus >= 75 ? 3 : bonus >= 50 ? 2 : 1; }

// Starts from one star, which a lost level gets too, and adds one for each of targets[1] and
// targets[2] that is reached; targets[0] is not read. With 1000 and 2000 there, a score of 1500
// gives 2 and 2000 gives 3. Null targets give 1.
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

// The base has nothing to reset; panels with an animation override this.
void StatsPanelW::begin(bool) {}

// update() is virtual, so this one long step runs through the derived panel's whole animation.
void StatsPanelW::finish() { update(static_cast<int>(kFastForwardMs)); }

// False means there is nothing to pay or record, which holds for the breather, the top five and
// the summaries.
bool StatsPanelW::takeResult(LevelResult&) { return false; }

// ---- Stars ----

StatsPanelMapW::StatsPanelMapW(UIwidget* placeholder) : StatsPanelW(placeholder), starGroup(starGroupWidget()) {}

void StatsPanelMapW::begin(bool wonLevel)
{
    // Seconds on the clock before the stars appear. The tally's total starts at 3 and fades in for
    // a second, so the stars follow it.
    starDelay = 4;
    won = wonLevel;
    if (MapPanels::badge)
        MapPanels::badge->resetFromProgress();
    setStringText(frameTitle(), won ? str::STR_RESULTS_WON : str::STR_RESULTS_NOT_WON);
    // The tally starts at clock 0, so the panel waits two seconds first and the stars come six
    // seconds after begin().
    clock = -2;
    starsLit = 0;
    starTimer = 0;
    starGroupShown = false;
    committed = false;
    hide(starGroup);
    for (StatsStarW* s : resultStars)
        if (s)
            s->setLit(false);
    // lightNextStar fills in the message only while it has no parent, so it must be detached here
    // or it would keep the text of the level before.
    detach(treeRoot(tree::TREE_STAR_MESSAGE));
}

// Lights the stars one by one but does not advance the clock; the derived class does that before
// calling this.
void StatsPanelMapW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    if (clock > starDelay) {
        fadeTo(starGroup, clock - starDelay);
        if (!starGroupShown) {
            starGroupShown = true;
            powerupSound(5);
        }
        // While the badge animates, the star timer stands still, so the next star waits for it.
        if (!badgeBusy()) {
            starTimer += dt;
            if (starTimer > 1) {
                // Reset to zero rather than reduced by one, so a single step lights at most one
                // star however long it is. That is why finish() lights the rest itself.
                starTimer = 0;
                if (starsLit < starsEarned)
                    lightNextStar();
            }
        }
    }
    UIwidget::update(ms);
}

// Lights one star, adds it to the map badge and, with the last one earned, starts the message.
// Does nothing once the earned stars, or three, are lit.
void StatsPanelMapW::lightNextStar()
{
    if (starsLit >= starsEarned || starsLit >= 3)
        return;
    UIwidget* message = treeRoot(tree::TREE_STAR_MESSAGE);
    // The wording depends on starsEarned, not on the star being lit, so filling it in again for a
    // later star gives the same message.
    if (message && !message->parent) {
        auto* emblem = asImage(inTree(tree::TREE_STAR_MESSAGE, wid::W_STAR_EMBLEM));
        auto* text = asText(inTree(tree::TREE_STAR_MESSAGE, wid::W_STAR_TEXT));
        int image = img::IMG_STAR_EMBLEMS, rectId = rect::RECT_STARS_2, string = str::STR_STARS_2;
        uint32_t colour = kTwoStarColour;
        int fontId = font::FONT_INACTIVE;
        if (starsEarned <= 1) {
            const bool round = LevelState::level && LevelState::level->challengeRound;
            rectId = won ? rect::RECT_STARS_1_WON : rect::RECT_STARS_1_NOT_WON;
            string = !won ? str::STR_STARS_1_NOT_WON : round ? str::STR_STARS_1_WON_CHALLENGE : str::STR_STARS_1_WON;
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
    // The message waits for the last earned star, so it plays once per showing.
    if (starsLit == starsEarned && levelHooks.startSequence)
        levelHooks.startSequence(seq::SEQ_STAR_MESSAGE);
    // starsLit has just gone up, so the star being lit is at starsLit - 1.
    if (StatsStarW* s = resultStars[starsLit - 1])
        s->setLit(true);
    // childAt counts from 1 and the group's first child is not a star's widget here: star 1 shows
    // the second child, star 3 the fourth.
    if (UIwidget* c = childAt(starGroup, starsLit + 1))
        c->setVisible(true);
}

void StatsPanelMapW::finish()
{
    // The long update lights one star at most, and none while the badge is busy. The loop below
    // lights the others without waiting for it.
    StatsPanelW::finish();
    while (starsLit < starsEarned && starsLit < 3)
        lightNextStar();
}

// ---- The tally ----

StatsPaneMainW::StatsPaneMainW(UIwidget* placeholder)
    : StatsPanelMapW(placeholder), tally(inTree(tree::TREE_TALLY, wid::W_TALLY))
{
    // This order is shared with the starts and sounds arrays in update(), so a line added or moved
    // here must change there too.
    const int ids[kLines] = {wid::W_TALLY_TITLE, wid::W_TALLY_POINTS, wid::W_TALLY_BONUS, wid::W_TALLY_SEPARATOR,
                             wid::W_TALLY_TOTAL};
    for (int i = 0; i < kLines; ++i)
        lines[i] = inTree(tree::TREE_TALLY, ids[i]);
}

void StatsPaneMainW::setTexts(int title, int pointsLabel, int bonusLabel, int totalLabel)
{
    setStringText(lines[Title], title);
    setLabels(pointsLabel, bonusLabel, totalLabel);
}

// In a number's line the first child is the number, which update() rewrites, and the second is its
// label.
void StatsPaneMainW::setLabels(int pointsLabel, int bonusLabel, int totalLabel)
{
    setStringText(childAt(lines[Points], 2), pointsLabel);
    setStringText(childAt(lines[Bonus], 2), bonusLabel);
    setStringText(childAt(lines[Total], 2), totalLabel);
}

// Has to come after begin(), which sets both the title and won. With won true, a single star also
// gets the wording of a won level.
void StatsPaneMainW::overrideTitle()
{
    won = true;
    setStringText(frameTitle(), str::STR_TITLE_OVERRIDE);
}

// points and bonus must be set before this runs: the total and the counting rates are worked out
// here and not again during the animation.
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
    // Advanced here, ahead of the base update at the end, so the stars compare against this step's
    // time.
    clock = std::min(clock + dt, kClockCap);
    if (clock < 0) {
        for (UIwidget* l : lines)
            hide(l);
    } else {
        // Start times in seconds and sounds by line: title, points, bonus, then the separator
        // together with nothing of its own to play (0), and the total last.
        constexpr float starts[kLines] = {0, 1, 2, 2, 3};
        constexpr int sounds[kLines] = {1, 2, 3, 0, 4};
        for (int k = 0; k < kLines; ++k) {
            if (clock <= starts[k])
                continue;
            fadeTo(lines[k], clock - starts[k]);
            // The sound belongs to a line's first appearance; the flag stops it from repeating in
            // later steps while the fade goes on.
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
                // Plays as the total begins to count. A step of zero time would leave shown at 0
                // and repeat the sound, hence the test on dt.
                if (numbers[i] == Total && shown[i] == 0 && dt > 0)
                    powerupSound(3);
                // With points of 500 the rate is 1000 per second, so a step of 0.1 s adds 100. The
                // last step may overshoot and is set back to the exact value. A value of 0 skips
                // this block and shows "0" without sound or sparkles.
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
    // The click is used up before update() runs. StatsPanelKindsW::update calls this method again,
    // and a bit still set would make the two call each other without end.
    uiInput->pressed &= ~MouseLeft;
    update(static_cast<int>(kFastForwardMs));
}

// The targets are compared with points and bonus together, so the bonus can earn a star. Without
// level parameters the result is one star.
void StatsPaneMainW::tallyByTargets(bool wonLevel, float levelPoints)
{
    points = levelPoints;
    bonus = StatsPanelKindsW::cappedBonus(wonLevel, points);
    const GameParams* params = levelParams();
    starsEarned = stars::fromTargets(wonLevel, points + bonus, params ? params->starTargets : nullptr);
}

// Hands the result out once per begin(), so finishing the same panel twice pays once. It reports
// the stars lit so far, so finish() must have run; the fraction of the total is dropped.
bool StatsPaneMainW::takeResult(LevelResult& result)
{
    if (committed)
        return false;
    committed = true;
    result.stars = starsLit;
    result.money = static_cast<int>(total);
    return true;
}

void commitLevelResult(const LevelResult& result)
{
    // Every level played from the map has a level set; without one nothing
    // is paid or recorded.
    LevelSetProgress* set = currentLevelSet;
    if (!set)
        return;
    // Stars go to the level set one at a time; the same total serves as the money paid and as the
    // level's record.
    for (int i = 0; i < result.stars; ++i)
        set->addStar();
    PelnoraProfile* profile = currentProfile();
    if (profile)
        profile->addMoney(result.money);
    setLevelRecord(set->kind, set->current, result.money, playerName());
    // Saved last, after the money has been added. Without a profile the record still goes in,
    // under an empty name.
    if (profile)
        profile->save();
}

// ---- Rows ----

void PanelRow::start(float startTimer, float targetCount)
{
    // A negative start time holds the row back: from -0.5 it stays hidden for half a second, pops
    // in for the next half and then counts.
    timer = startTimer;
    target = targetCount;
    shown = 0;
    rate = rateFor(targetCount);
}

// Moves the row through hidden, popping in and counting. Returns true once it has settled and its
// number should be shown, false before that or without a widget.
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
    // Doubling maps the half second onto popScale's range of 0 to 1: at 0.25 s the scale is about
    // 0.73, at 0.375 s it peaks at 1.1, and at 0.5 s it is back to 1.
    if (timer < 0.5f) {
        if (s)
            s->scale = popScale(2 * timer);
        widget->update(0);
        return false;
    }
    if (s)
        s->scale = 1;
    // Clamped to the target, so a single long step ends on the exact number.
    if (shown < target)
        shown = std::min(shown + dt * rate, target);
    widget->update(0);
    return true;
}

// ---- Rows by tile kind ----

StatsPanelKindsW::StatsPanelKindsW(UIwidget* placeholder, const int* rowIds, int rowCount, bool percentRows)
    : StatsPaneMainW(placeholder), count(std::min(rowCount, 11)), percent(percentRows)
{
    // rowIds must hold at least count ids. The row order is theirs, and a missing widget leaves a
    // row that step() skips.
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
        // Rows that take no part step too, so their silhouettes pop in with the others.
        const bool counting = row.step(dt);
        // Their text is left alone from here on, so clearCounts has to blank it beforehand.
        if (!row.takesPart)
            continue;
        if (counting)
            formatInt(text, 32, percent ? "%d%%" : "x%d", static_cast<int>(row.shown));
        // Blank until the row has settled, so no number shows during the pop-in.
        setText(lastChild(row.widget), counting ? text : u"");
    }
    StatsPaneMainW::update(ms);
    // Comes last, because a click runs this whole method once more with the long step.
    clickThrough();
}

// A fifth of the points, up to 100 per difficulty step, and nothing for a lost level. With a
// multiplier of 2, 800 points give 160, while 1500 would give 300 and are held to 200.
float StatsPanelKindsW::cappedBonus(bool won, float points)
{
    return won ? std::min(points * 0.2f, static_cast<float>(multiplier()) * 100) : 0.0f;
}

// ---- The breather ----

StatsPanelChallengeBreatherW::StatsPanelChallengeBreatherW(UIwidget* placeholder) : StatsPanelW(placeholder) {}

void StatsPanelChallengeBreatherW::begin(bool) { setStringText(frameTitle(), str::STR_BREATHER_TITLE); }

void StatsPanelChallengeBreatherW::update(int ms)
{
    // The star group belongs to the shared results frame, not to this panel, so it has to be
    // hidden from here.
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

// Places run from 0 to 4 and others are ignored. The name is the row's first child and the score
// its second.
void StatsPaneVolcanoScoresW::setRow(int place, const char16_t* name, int score)
{
    if (place < 0 || place >= kRows)
        return;
    setText(childAt(rows[place], 1), name ? name : u"");
    char16_t text[32];
    formatThousands(text, 32, score);
    setText(childAt(rows[place], 2), text);
}

// highlighted must be set before this call, since the name colours are chosen here. A place that
// matches no row leaves them all in the normal colour.
void StatsPaneVolcanoScoresW::begin(bool)
{
    for (int i = 0; i < kRows; ++i)
        if (UIwidgetT* name = asText(childAt(rows[i], 1)))
            name->colour = i == highlighted ? kHighlight : nameColour;
    hide(header);
    for (UIwidget* r : rows)
        hide(r);
    clock = -1;
    // A caller that wants the list to wait must set delay after begin(), as
    // StatsPaneSummaryW::restart does.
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
        hide(header);
        for (UIwidget* r : rows)
            hide(r);
    }
    clock = std::min(clock + dt, kClockCap);
    if (clock >= delay) {
        const float d = clock - delay;
        // Six items, the header and five rows, hence <=. With a delay of 6 the header starts at
        // clock 6, the first row at 7 and the fifth at 11.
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

// The line values must be in place before this, as the rates come from them. Each call enters the
// total into the high score table, so it belongs to one begin() and not to a repaint.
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
        // The order matters: begin() reads highlighted for the colours and sets delay back to 0,
        // so one is set before it and the other after.
        statsPaneVolcanoScores->highlighted = place;
        statsPaneVolcanoScores->begin(won);
        // The six summary lines start at seconds 0 to 5, so the last has faded in when the list
        // begins. Both clocks start at -1.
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
            // The header, picture and separator only fade in; they have no number to write.
            if (!l.counts)
                continue;
            if (l.shown < l.value) {
                l.shown += dt * l.rate;
                if (l.shown >= l.value) {
                    spendSound();
                    l.shown = l.value;
                }
            }
            // An unplayed row has the value -1, and shown stays at 0 because it is not below that.
            // The 4 copies the three dashes and the ending zero.
            if (l.value < 0 && l.unplayedDashes)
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
        // Cleared before the call below, which comes back through this same test and would
        // otherwise not end.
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
    // The icons are looked up once, here, while they are still in their layout places; begin()
    // moves them between rows, and a later lookup could find another game's icon.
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
    // A game's row shows "---" for a challenge the run did not play.
    for (int i = 1; i <= 3; ++i)
        lines[i].unplayedDashes = true;
}

// Records the modes queued for the run, -1 where no hook answers. It must run before the remaining
// challenges are cancelled; queueNoted then keeps begin() from replacing the record with the
// shortened queue.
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
    // The record serves one showing; the next begin() takes a new one unless noteQueue has been
    // called again.
    queueNoted = false;
    // The game whose icon each of the three is, and its queue position; -1
    // for a game the run lacks.
    const ResultsPanel* games[3] = {};
    for (int i = 0; i < resultsPanelCount(); ++i) {
        const ResultsPanel& r = resultsPanels()[i];
        if (r.runIcon >= 0 && r.runIcon < 3)
            games[r.runIcon] = &r;
    }
    // Turns the queue around, from position to game into game to position. If the first queued
    // mode belongs to games[2], positions[2] becomes 0 and icon 2 goes to the top row.
    int positions[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i)
        for (int g = 0; g < 3; ++g)
            if (games[g] && queueModes[i] == games[g]->boardMode)
                positions[g] = i;
    // Each icon goes to its game's row; the icon of a game the run lacks
    // waits hidden in the row the layout gave it.
    for (UIwidget* icon : icons)
        detach(icon);
    // The icons were all detached first, so a row does not keep the icon of an earlier run beside
    // its new one.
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
    // challengeResults is ordered by the games' runResult, the rows by the queue; positions
    // translates between them.
    for (int g = 0; g < 3; ++g)
        if (positions[g] >= 0 && games[g]->runResult >= 0 && games[g]->runResult < 3)
            rowValues[positions[g]] = challengeResults[games[g]->runResult];
    float totalValue = 0;
    for (int i = 0; i < 3; ++i) {
        lines[1 + i].value = rowValues[i];
        // The -1 of a row without a game must not lower the total: 1200, -1 and 300 add up to
        // 1500.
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
        // Sounds run from 1 to 6 down the lines, which start a second apart.
        lines[i].sound = i + 1;
        lines[i].counts = layout[i].counts;
    }
    lines[1].timeFormat = true;
}

void StatsPaneEnduranceW::begin(bool won)
{
    const int mode = resultsHooks.currentChallengeMode ? resultsHooks.currentChallengeMode() : -1;
    const ResultsPanel* game = resultsPanelFor(mode);
    const bool minigame = game && game->minigameTitle;
    setStringText(frameTitle(), minigame ? str::STR_TITLE_OVERRIDE : str::STR_ENDURANCE_TITLE);
    const float time = LevelState::elapsed;
    // Entries 2 and 1 hold the game's points and its separate bonus, both written by
    // showStatsPanel just before this panel begins.
    const float pointsValue = challengeResults[2];
    // Full minutes pay 5 times the multiplier: 200 seconds at a multiplier of 2 are 3 full
    // minutes, so 30, plus the game's own bonus.
    const float bonusValue = static_cast<float>(5 * multiplier() * static_cast<int>(time / 60)) + challengeResults[1];
    lines[1].value = time;
    lines[2].value = pointsValue;
    lines[3].value = bonusValue;
    lines[5].value = pointsValue + bonusValue;
    // The running game's sign; a mode no game registered keeps the picture.
    const int image = game ? game->signImage : 0, rectId = game ? game->signRect : 0;
    if (UIwidgetI* pic = game ? asImage(childAt(picture, 1)) : nullptr) {
        if (QMSprite* s = ui()->images.get(image))
            pic->sprite = s;
        if (const UIrect* r = ui()->rects.get(rectId)) {
            // The picture takes the sign's own size and is centred in its holder: a sign 120 wide
            // in a holder of 200 starts at x = 40.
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
    // The trees are shared between showings, so whatever an earlier one attached comes out of the
    // frame first.
    for (int t : {tree::TREE_TALLY, tree::TREE_PANEL_HIGH_SCORES, tree::TREE_STAR_MESSAGE, tree::TREE_PANEL_BREATHER,
                  tree::TREE_PANEL_CHALLENGE, tree::TREE_PANEL_ENDURANCE})
        detach(treeRoot(t));
    for (int i = 0; i < resultsPanelCount(); ++i)
        detach(treeRoot(resultsPanels()[i].panelTree));
    // Cleared before the early return, so that finishStatsPanel has nothing to finish when no
    // panel is shown.
    currentStatsPanel = nullptr;

    const ResultsPanel* entry = boardMode == -1 ? nullptr : resultsPanelFor(boardMode);
    StatsPaneMainW* game = entry ? entry->panel : nullptr;
    if (!game)
        return;
    StatsPanelW* panel = game;
    int panelTree = entry->panelTree;

    const LevelDef* level = LevelState::level;
    const bool volcano = level && level->volcanoChallenge;
    UIwidget* commentLine = inTree(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_COMMENT);
    // Volcano challenges show no comment, so the list stays null and the count below is 0.
    UIwidget* list = volcano ? nullptr : treeRoot(entry->commentsTree);
    // The comment is one of the list's own children, each equally likely; a
    // list without children shows no comment.
    int n = 0;
    for (UIwidget* c = list ? list->firstChild : nullptr; c; c = c->nextSibling)
        ++n;
    if (n > 0) {
        // childAt counts from 1, so the draw is moved up by one.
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
            if (entry->runResult >= 0 && entry->runResult < 3) {
                // The game's panel is not the one shown here, but its begin() runs before its
                // points and bonus are read. The frame title it sets is replaced by the begin() at
                // the end.
                game->begin(won);
                challengeResults[entry->runResult] = game->points + (entry->runCountsBonus ? game->bonus : 0.0f);
            }
            const bool more = resultsHooks.hasNextChallenge && resultsHooks.hasNextChallenge();
            // Before the cancelling below, so the summary still knows the whole queue.
            if (statsPaneChallenge)
                statsPaneChallenge->noteQueue();
            // A win with challenges left leads to the breather. A loss, or the last challenge,
            // ends the run with the summary, and a loss cancels what is left.
            if (more && won) {
                panel = statsPanelBreather;
                panelTree = tree::TREE_PANEL_BREATHER;
                // Only the game's own marker shows.
                for (int i = 0; i < resultsPanelCount(); ++i)
                    if (const int marker = resultsPanels()[i].breatherMarker)
                        hide(inTree(tree::TREE_PANEL_BREATHER, marker));
                if (UIwidget* m =
                        entry->breatherMarker ? inTree(tree::TREE_PANEL_BREATHER, entry->breatherMarker) : nullptr)
                    m->setVisible(true);
            } else {
                if (more && resultsHooks.cancelNextChallenge)
                    resultsHooks.cancelNextChallenge();
                panel = statsPaneChallenge;
                panelTree = tree::TREE_PANEL_CHALLENGE;
            }
        } else {
            // Reset first, because the endurance panel adds this entry in any case and a game
            // without a bonus line would otherwise pass on an older value.
            challengeResults[1] = 0;
            panel = statsPaneEndurance;
            panelTree = tree::TREE_PANEL_ENDURANCE;
            game->begin(won);
            challengeResults[2] = game->points + (entry->enduranceCountsBonus ? game->bonus : 0.0f);
            if (entry->enduranceBonusLine)
                challengeResults[1] = game->bonus;
        }
    }
    currentStatsPanel = panel;
    if (!panel)
        return;
    // The panel's tree goes into the frame's holder; a panel built inside
    // the frame already stays where it is.
    if (UIwidget* holder = inTree(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_PANEL_HOLDER))
        if (UIwidget* root = panelTree ? treeRoot(panelTree) : nullptr; root && !holder->isDescendantOf(root))
            holder->addChild(root);
    // A normal level's panel gets the shared tally tree. The summaries get the high score list
    // instead, and the breather gets neither.
    if (!volcano) {
        if (UIwidget* t = treeRoot(tree::TREE_TALLY))
            panel->addChild(t);
    } else if (panelTree != tree::TREE_PANEL_BREATHER) {
        if (UIwidget* t = treeRoot(tree::TREE_PANEL_HIGH_SCORES))
            panel->addChild(t);
    }
    // Runs last, when the trees are attached and challengeResults is filled, and it has the final
    // say on the frame's title.
    panel->begin(won);
}

void finishStatsPanel()
{
    StatsPanelW* panel = currentStatsPanel;
    if (!panel)
        return;
    // Finishing first lights the remaining stars, which takeResult then counts. A second call
    // finds the result already taken and commits nothing.
    panel->finish();
    LevelResult result;
    if (panel->takeResult(result))
        commitLevelResult(result);
}

// Only empties the pointers and deletes nothing. The registrations stay, so buildPanel can fill
// their slots again.
void forgetStatsPanels()
{
    currentStatsPanel = nullptr;
    for (ResultsPanel& r : registered)
        r.panel = nullptr;
    statsPanelBreather = nullptr;
    statsPaneChallenge = nullptr;
    statsPaneVolcanoScores = nullptr;
    statsPaneEndurance = nullptr;
}
