/*
 * Runs a level from setup to its end: clock, goal, combo, score and power-ups, along with the
 * default supply and recycling of tiles. Most of the state is static in LevelState, so setup and
 * startClock must reset it before tickClock advances it and checkLevelEnd judges it. A win is
 * closed in two stages: onLevelWon sets the flag, and later checks reach finishLevel, which waits
 * until the board is no longer busy. The boardrules functions pass questions about a tile to its
 * board's controller, or to the running one. Calls to the rest of the game go through levelHooks,
 * and a hook that isn't set is skipped.
 */
#include "puzzle/GameManager.h"
#include "state/TileKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QMInput.h"
#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Hud.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "state/LevelDef.h"
#include "ui/UIwidget.h"

namespace {

// Glows wait here from queueGlow until drawQueuedGlows draws and empties the list.
QueuedGlow glows[kMaxQueuedGlows];
int glowCount = 0;

// Distance to the nearest whole number, a wave between 0 and 0.5: 0.25 and 0.75 both give 0.25.
float fold(float v)
{
    float f = v - std::floor(v);
    return f > 0.5f ? 1.0f - f : f;
}

// A UI text as UTF-16, or a short stand-in when the layout has none.
const char16_t* uiText(int index, const char16_t* fallback)
{
    const char16_t* t = boardart::text(index);
    return t ? t : fallback;
}

void toUtf16(const char* in, char16_t* out, int n)
{
    int i = 0;
    // Each byte becomes one unit, which is right for plain ASCII such as digits. The cast keeps
    // bytes above 127 from turning negative, and n must be at least 1 to leave room for the end
    // mark.
    for (; in[i] && i < n - 1; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
    out[i] = 0;
}

// Formats a %d into a UI text (the combo announcement).
void formatCount(const char16_t* format, int value, char16_t* out, int n)
{
    int o = 0;
    for (int i = 0; format[i] && o < n - 1; ++i) {
        // Looking one unit ahead is in bounds, since the end mark is the furthest it can reach.
        // The extra step of i below skips the d.
        if (format[i] == u'%' && format[i + 1] == u'd') {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", value);
            for (int k = 0; digits[k] && o < n - 1; ++k)
                out[o++] = static_cast<char16_t>(digits[k]);
            ++i;
        } else {
            out[o++] = format[i];
        }
    }
    out[o] = 0;
}

int levelBoardMode() { return LevelState::level ? LevelState::level->boardMode : 0; }

void setCounter(HudCounter* c, float v)
{
    if (c)
        c->target() = v;
}

} // namespace

// ---- Level state ----

void LevelState::resetToStart()
{
    // With no level set, the values below are what code sees before setup has run.
    level = nullptr;
    timeLeft = timeLeftPrev = elapsed = elapsedPrev = startDelay = countdown = 0;
    clockRunning = goalStart = goalLeft = goalless = comboCount = 0;
    comboTimer = 0;
    comboWindow = 1.0f;
    speedFactor = 1.0f;
    difficultyMultiplier = 1;
    powerupPoints = 0;
    armedPowerup = nullptr;
    powerupCursorPhase = 0;
    cursorWobble = 1.0f;
    won = lost = finished = paused = shopOpen = resultsRequested = tutorialActive = 0;
    tutorialStep = 0;
    feedEnabled = savedFeedEnabled = 0;
    timeStopLeft = 0;
    timeStopActive = recycleTiles = silentClears = 0;
    offerItemId = 0;
    boardInputEnabled = 1;
    maxColumnHeight = 12;
    spareTimer = 0;
    showLinks = 1;
    // Used until setup copies the tile size of the level.
    tileWidth = 72;
    tileHeight = 36;
}

void clearPressState()
{
    PressState::tile = PressState::baseTile = PressState::partnerTile = nullptr;
    PressState::column = nullptr;
    PressState::frame = nullptr;
}

// One match clears the whole press, not just the matching pointer, so PressState is never left
// half filled.
void forgetPressedTile(const Tile* tile)
{
    if (tile && (PressState::tile == tile || PressState::baseTile == tile || PressState::partnerTile == tile))
        clearPressState();
}

// ---- Glows ----

void queueGlow(uint32_t colour, float x, float y, float size)
{
    // Glows past the limit are dropped without notice.
    if (glowCount >= kMaxQueuedGlows)
        return;
    glows[glowCount++] = {colour, x, y, size};
}

int queuedGlowCount() { return glowCount; }

void clearQueuedGlows() { glowCount = 0; }

void drawQueuedGlows(QMGraphics* g)
{
    QMSprite* sheet = boardFx()->particleSheet();
    if (g && sheet)
        for (int i = 0; i < glowCount; ++i) {
            const QueuedGlow& q = glows[i];
            // Size sets both extent and opacity: 0.5 gives a half width of 8 and an alpha of 127.
            // Above 1 the glow still grows, but alpha stays at 255.
            const float h = 16 * q.size;
            const int a = std::clamp(static_cast<int>(q.size * 255), 0, 255);
            g->drawSpriteCoordsColour(sheet, (q.colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24), q.x - h,
                                      q.y - h, q.x + h, q.y + h, 0, 64, 32, 96);
        }
    // Emptied even when nothing could be drawn, or old glows would fill the list.
    glowCount = 0;
}

// ---- GameManager ----

GameManager::GameManager()
{
    // -1 marks a free slot, since 0 could be a kind.
    for (int& c : cleared)
        c = -1;
}

GameManager::~GameManager()
{
    dropHand();
    tileQueue.clear();
}

// Works without a hand too, as deleting null does nothing. Clearing the pointer lets it be called
// again.
void GameManager::dropHand()
{
    delete hand;
    hand = nullptr;
}

void GameManager::shatterHand()
{
    if (!hand)
        return;
    // The tiles shatter while the hand still holds them; dropHand then deletes it.
    for (Stack* c = hand->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            t->shatter(0);
    dropHand();
}

void GameManager::resetCombo()
{
    LevelState::comboCount = 0;
    LevelState::comboTimer = 0;
    LevelState::comboWindow = 1.0f;
}

void GameManager::showCombo()
{
    char16_t text[64];
    formatCount(uiText(uires::str::STR_COMBO, u"Combo %d"), LevelState::comboCount, text, 64);
    // The last value grows with the combo, from 4.1 at a count of 2 to 4.4 at 5.
    boardFx()->risingText(text, 500, 100, 0xFFFFFFFFu, 1, 4 + 0.1f * static_cast<float>(LevelState::comboCount - 1));
    static const uint32_t colours[7] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                        0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu};
    // Picked once, so the three rings share a colour and a style.
    const uint32_t colour = colours[irand(7)];
    const int style = irand(3);
    boardFx()->ring(500, 150, 16, 1024, 256, 8, 24, colour, style, 3);
    boardFx()->ring(500, 150, 32, 512, 512, 8, 24, colour, style, 3);
    boardFx()->ring(500, 150, 32, 1024, 512, 8, 24, colour, style, 3);
}

// tickClock calls this when the countdown ends, so a time stop or an armed power-up from before
// play isn't carried into it.
void GameManager::begin()
{
    LevelState::timeStopLeft = 0;
    LevelState::timeStopActive = 0;
    LevelState::armedPowerup = nullptr;
}

void GameManager::setup(LevelDef* level)
{
    LevelState::difficultyMultiplier = 1;
    // Only endless levels and the challenge rounds of a volcano challenge scale the score:
    // difficulty 1 doubles it, 2 makes it fourfold, and other values leave it alone.
    if (level && (level->endless || (level->volcanoChallenge && level->challengeRound))) {
        const int d = levelHooks.volcanoDifficulty ? levelHooks.volcanoDifficulty() : 0;
        LevelState::difficultyMultiplier = d == 1 ? 2 : d == 2 ? 4 : 1;
    }
    LevelState::speedFactor = 1.0f;
    LevelState::silentClears = 0;
    LevelState::powerupPoints = 0;
    if (level) {
        const bool done = levelHooks.currentLevelCompleted && levelHooks.currentLevelCompleted();
        // prepare comes first, so the tile sizes and the params below are read as it leaves them.
        level->prepare(done, level->boardMode);
        LevelState::tileWidth = level->tileWidth;
        LevelState::tileHeight = level->tileHeight;
    }
    // Both buttons are hidden first, then shown as the params allow, so a level without params has
    // none.
    for (HudPowerup* p : hudPowerups)
        if (p)
            setWidgetEnabled(p->widget(), false);
    const GameParams* params = level ? level->params() : nullptr;
    if (params && hudPowerups[1] && params->removeTilePowerup)
        setWidgetEnabled(hudPowerups[1]->widget(), true);
    if (params && hudPowerups[0] && params->rainbowPowerup)
        setWidgetEnabled(hudPowerups[0]->widget(), true);
    resetTilePictureQuotas();
    LevelState::timeLeft = LevelState::timeLeftPrev = LevelState::elapsed = 0;
    LevelState::startDelay = LevelState::countdown = 0;
    LevelState::shopOpen = LevelState::paused = 0;
    LevelState::offerItemId = 0;
    // Stays off until startClock gets a limit above 0.
    LevelState::clockRunning = 0;
    LevelState::level = level;
    LevelState::armedPowerup = nullptr;
    LevelState::goalStart = LevelState::goalLeft = level ? level->goal : 0;
    LevelState::won = LevelState::lost = LevelState::finished = 0;
    // A goal of 0 means there is nothing to count down, and isGoalMet then goes by the clock.
    LevelState::goalless = LevelState::goalStart == 0;
    resetCombo();
    LevelState::timeStopLeft = 0;
    LevelState::timeStopActive = 0;
    LevelState::recycleTiles = 0;
    LevelState::boardInputEnabled = 1;
    if (level && level->tutorial) {
        LevelState::tutorialStep = 0;
        // A tutorial starts with feeding off, which also stops the rain and the push rounds.
        LevelState::feedEnabled = 0;
        LevelState::tutorialActive = 1;
    } else {
        LevelState::tutorialActive = 0;
        LevelState::feedEnabled = 1;
    }
}

void GameManager::resetScore()
{
    LevelState::timeLeft = LevelState::timeLeftPrev = LevelState::elapsed = 0;
    if (hudScore)
        hudScore->setValue(0);
}

void GameManager::addScore(int points)
{
    // The multiplier set in setup applies here: 50 points at difficulty 2 add 200.
    if (hudScore)
        hudScore->target() += static_cast<float>(points * LevelState::difficultyMultiplier);
}

bool GameManager::reportCleared(int kind, Tile* tile)
{
    // After 32 reports the rest are refused and onCleared isn't called for them, until
    // clearClearedList makes room.
    if (clearedCount >= 32)
        return false;
    cleared[clearedCount++] = kind;
    return onCleared(kind, tile);
}

void GameManager::release(Pop* pop) { delete pop; }

void GameManager::clearClearedList()
{
    for (int& c : cleared)
        c = -1;
    clearedCount = 0;
}

Tile* GameManager::makeTile() { return makeRandomTile(); }
// This version ignores the picture to avoid, so the piece may still be one the caller didn't want.
Tile* GameManager::makeTileAvoiding(SubImage*) { return makeTile(); }

// Empties the list. What becomes of its pieces depends on the recycleTiles flag: back into the
// queue for later use, or deleted.
void GameManager::recycleTiles(TileList* list)
{
    if (!list)
        return;
    // Whole pieces, so a joined piece comes back as one piece.
    while (Tile* piece = list->pop()) {
        if (LevelState::recycleTiles) {
            // The coins go back to their pool and leave the live count.
            for (Tile* t = piece; t; t = t->up)
                freeTileCoin(t);
            tileQueue.push(piece, false);
        } else {
            while (piece) {
                // The next tile is saved and both links are cut before the delete, so no tile
                // still points at a freed one.
                Tile* next = piece->up;
                piece->up = piece->down = nullptr;
                if (next)
                    next->down = nullptr;
                delete piece;
                piece = next;
            }
        }
    }
}

// Play starts only after the start delay and the countdown have both run out. A limit of 0 gives
// an untimed level.
void GameManager::startClock(float limit)
{
    LevelState::startDelay = 2;
    LevelState::elapsed = LevelState::elapsedPrev = 0;
    LevelState::timeLeft = LevelState::timeLeftPrev = limit;
    // Rounds up to whole seconds: 59.5 shows 60, and 60 stays 60.
    if (hudTimer)
        hudTimer->setValue(static_cast<int>(limit + 0.99f));
    if (hudGoal)
        hudGoal->setValue(LevelState::goalLeft);
    LevelState::clockRunning = limit > 0;
    LevelState::armedPowerup = nullptr;
    LevelState::countdown = (LevelState::level && LevelState::level->tutorial) ? 1.0f : 3.0f;
}

// A chain of gates: pause, start delay, win, countdown and tutorial each end the step early, and
// the clock moves only when none does. The combo and the power-up cursor are handled before the
// delay, so they run during it as well.
void GameManager::tickClock(float dt)
{
    const float tl = LevelState::timeLeft;
    // Passes 0 above 10 seconds, 1 from there down to above 5, then a falling share: 2 seconds
    // left gives 0.4.
    boardFx()->clockTick(tl > 10 ? 0.0f : tl > 5 ? 1.0f : tl / 5);
    // Copied before the early returns, so in a paused step the previous and current times are
    // equal.
    LevelState::timeLeftPrev = LevelState::timeLeft;
    LevelState::elapsedPrev = LevelState::elapsed;
    if (LevelState::paused || (levelHooks.sequenceBusy && levelHooks.sequenceBusy()))
        return;
    // A request waits until results can be shown, and is cleared so that it is answered once.
    if (LevelState::resultsRequested && canShowResults()) {
        if (levelHooks.snapshotScreen)
            levelHooks.snapshotScreen();
        if (levelHooks.showStatsPanel)
            levelHooks.showStatsPanel(levelBoardMode(), LevelState::won);
        LevelState::resultsRequested = 0;
        if (levelHooks.startSequence)
            levelHooks.startSequence(uires::seq::SEQ_RESULTS_IN);
    }
    if (combosLapse())
        tickCombo(dt);
    LevelState::cursorWobble = std::min(LevelState::cursorWobble + 4 * dt, 1.0f);
    LevelState::powerupCursorPhase += dt;
    while (LevelState::powerupCursorPhase > 1)
        LevelState::powerupCursorPhase -= 1;
    if (uiInput && (uiInput->pressed & MouseRight)) {
        // The right click is used up even with nothing armed, so code that reads the input later
        // doesn't see it.
        uiInput->pressed &= ~MouseRight;
        if (LevelState::armedPowerup)
            armPowerup(nullptr);
    }
    // Points may have been spent since the button was armed, so one that can't be paid for is let
    // go.
    if (LevelState::armedPowerup && LevelState::powerupPoints < LevelState::armedPowerup->cost())
        armPowerup(nullptr);
    if (levelHooks.setGameCursorHidden)
        levelHooks.setGameCursorHidden(LevelState::armedPowerup != nullptr);
    setCounter(hudTimer, LevelState::timeLeft);
    setCounter(hudGoal, static_cast<float>(LevelState::goalLeft));
    // The step that uses up the delay ends here too, so the countdown starts in the next one.
    if (LevelState::startDelay > 0) {
        LevelState::startDelay -= dt;
        return;
    }
    if (LevelState::won)
        return;
    if (LevelState::countdown > 0) {
        const float before = LevelState::countdown;
        LevelState::countdown -= dt;
        if (!LevelState::tutorialActive) {
            if (LevelState::countdown <= 0) {
                // The word that starts play grows out of nothing, a size
                // larger than the digits.
                boardFx()->textParticle(uiText(uires::str::STR_GO, u"Go"), 450, 250, 0x00FFFFFFu, 0xFFFFFFFFu, 0, 5, 0,
                                        1, 1);
                // The countdown returns after this, so the clock first moves in the next step. A
                // tutorial skips the words and begin, and goes on in the same step.
                begin();
            } else if (static_cast<int>(before) != static_cast<int>(LevelState::countdown)) {
                char digits[16];
                char16_t text[16];
                // Shows the number just left: going from 3.0 to 2.98 shows 3, and 1 appears as the
                // countdown drops below 1.
                std::snprintf(digits, sizeof digits, "%d", static_cast<int>(before));
                toUtf16(digits, text, 16);
                boardFx()->textParticle(text, 450, 250, 0x00FFFFFFu, 0xFFFFFFFFu, 0, 4, 0, 1, 1);
            }
            return;
        }
        if (LevelState::countdown > 0)
            return;
    }
    if (LevelState::tutorialActive) {
        updateTutorial(dt);
        return;
    }
    if (LevelState::clockRunning) {
        if (LevelState::lost) {
            // With finished set, finishLevel returns at once without another closeLevel.
            LevelState::finished = 1;
            return;
        }
        if (LevelState::timeStopLeft > 0) {
            if (!LevelState::timeStopActive) {
                // The feed state is saved only on the first step of a time stop. Saving it again
                // would store the 0 set here and leave feeding off afterwards.
                LevelState::savedFeedEnabled = LevelState::feedEnabled;
                LevelState::feedEnabled = 0;
                LevelState::timeStopActive = 1;
            }
            LevelState::timeStopLeft -= dt;
            if (LevelState::timeStopLeft <= 0) {
                LevelState::timeStopActive = 0;
                LevelState::feedEnabled = LevelState::savedFeedEnabled;
                // timeStopLeft is zero or negative here, so the overshoot comes off the clock:
                // 0.01 left and a step of 0.03 take 0.02 from timeLeft.
                LevelState::timeLeft += LevelState::timeStopLeft;
                LevelState::timeStopLeft = 0;
            }
        } else {
            LevelState::timeLeft -= dt;
        }
        LevelState::elapsed += dt;
        // isGoalMet and checkLevelEnd compare with exactly 0, so the clock must stop there.
        if (LevelState::timeLeft < 0)
            LevelState::timeLeft = 0;
        return;
    }
    // An untimed level counts down below zero, which is why the end checks ask for clockRunning as
    // well.
    LevelState::timeLeft -= dt;
    LevelState::elapsed += dt;
}

void GameManager::tickCombo(float dt)
{
    if (LevelState::comboTimer <= 0)
        return;
    LevelState::comboTimer -= dt;
    // The combo is announced when its time lapses, not at each clear, and a single clear passes in
    // silence.
    if (LevelState::comboTimer <= 0) {
        LevelState::comboTimer = 0;
        if (LevelState::comboCount >= 2)
            showCombo();
        LevelState::comboCount = 0;
    }
}

// Each clear restarts the window. The sound goes by the count before this clear, so the first
// plays index 0 and the sixth and later ones index 5.
int GameManager::addCombo()
{
    LevelState::comboTimer = LevelState::comboWindow;
    playComboSound(std::min(LevelState::comboCount, 5));
    return ++LevelState::comboCount;
}

void GameManager::playComboSound(int index)
{
    // Relies on the Sfx values following Powerup1 staying in order, as the index is added to it.
    boardFx()->sound(static_cast<Sfx>(static_cast<int>(Sfx::Powerup1) + index),
                     0.3f + 0.05f * static_cast<float>(index), 1);
}

namespace {

// The defaults of announcePoppedTile and burstCoin, also used without a
// controller.
void flyPoppedTileCoin(const Tile* tile, bool quiet)
{
    if (!tile->coin || quiet)
        return;
    // Each coin adds 0.15 to coinDelay, so coins popped together get 1.0, 1.15 and 1.3 when it
    // starts at 0, and don't fly as one.
    boardFx()->coin(tile->x, tile->y - 15, kCoinTargetX, kCoinTargetY, 0, coinDelay + 1);
    coinDelay += 0.15f;
}

// Doesn't look at tile->coin, so the caller must know there is one.
void flyBurstCoin(const Tile* tile) { boardFx()->coin(tile->x, tile->y - 15, kCoinTargetX, kCoinTargetY, 0, 0.25f); }

} // namespace

void GameManager::announcePoppedTile(Tile* tile, bool quiet) { flyPoppedTileCoin(tile, quiet); }

void GameManager::burstCoin(const Tile* tile) { flyBurstCoin(tile); }

namespace boardrules {

namespace {

// The controller of the tile's board, or the running one for a tile on no
// board (a pop's copy, a queued piece).
GameManager* rulesFor(const Tile* tile)
{
    // The result can still be null when no game is running, so the callers below keep a default of
    // their own.
    const StackFrame* frame = tile && tile->column ? tile->column->frame : nullptr;
    return frame && frame->controller ? frame->controller : currentGameManager;
}

} // namespace

float rowTolerance(const Tile* tile)
{
    GameManager* rules = rulesFor(tile);
    return rules ? rules->rowTolerance() : 1.01f;
}

void announcePoppedTile(Tile* tile, bool quiet)
{
    if (GameManager* rules = rulesFor(tile))
        rules->announcePoppedTile(tile, quiet);
    else
        flyPoppedTileCoin(tile, quiet);
}

void burstCoin(const Tile* tile)
{
    if (GameManager* rules = rulesFor(tile))
        rules->burstCoin(tile);
    else
        flyBurstCoin(tile);
}

bool showsLinks(const Tile* tile)
{
    GameManager* rules = rulesFor(tile);
    // Without a controller no links are shown.
    return rules && rules->showsLinks();
}

} // namespace boardrules

// With no goal, lasting until the clock reaches 0 is the win; otherwise the goal count must reach
// 0.
bool GameManager::isGoalMet()
{
    // An untimed level is never decided by its clock.
    if (LevelState::goalless)
        return LevelState::clockRunning && LevelState::timeLeft == 0;
    return LevelState::goalLeft == 0;
}

void GameManager::decrementGoal()
{
    // Stops at 0, because a negative count would never pass the test in isGoalMet.
    if (LevelState::goalLeft > 0)
        --LevelState::goalLeft;
}

// True means the level is decided, even if finishLevel is still waiting for the board.
bool GameManager::checkLevelEnd()
{
    if (LevelState::countdown > 0)
        return false;
    if (LevelState::won || LevelState::lost) {
        finishLevel();
        return true;
    }
    // Tested before the clock, so a goal met in the step where time runs out counts as a win.
    if (isGoalMet()) {
        onLevelWon();
        return true;
    }
    if (LevelState::clockRunning && LevelState::timeLeft == 0) {
        onLevelLost();
        return true;
    }
    return false;
}

static void levelEndEffects(Sfx sound, const char16_t* text)
{
    boardFx()->sound(sound, 1, 1);
    // Plays its sound only if a power-up was armed.
    GameManager::armPowerup(nullptr);
    LevelState::armedPowerup = nullptr;
    if (levelHooks.setGameCursorHidden)
        levelHooks.setGameCursorHidden(false);
    for (HudPowerup* p : hudPowerups)
        if (p)
            GameManager::setWidgetEnabled(p->widget(), false);
    boardFx()->endMusic();
    // The banner sweeps in from far right across the screen.
    boardFx()->textParticle(text, 2400, 300, 0xFFFFFFFFu, 0xFFFFFFFFu, 6, 6, -1000, 4, 0.25f);
}

// The profile is saved, the results panels come down and the level's end
// sequence starts.
static void closeLevel()
{
    if (levelHooks.saveProfile)
        levelHooks.saveProfile();
    if (levelHooks.showStatsPanel)
        levelHooks.showStatsPanel(-1, false);
    if (levelHooks.startSequence)
        levelHooks.startSequence(uires::seq::SEQ_RESULTS_OUT);
}

// Doesn't close the level: finishLevel does that on a later check, once the board has settled.
void GameManager::onLevelWon()
{
    levelEndEffects(Sfx::EndSuccess, uiText(uires::str::STR_WON, u"Won"));
    LevelState::won = 1;
    shatterHand();
}

void GameManager::onLevelLost()
{
    // Picks the text: a loss with time left, or with the goal met, came from overflow, and
    // otherwise time ran out.
    const bool timeOrGoal = isGoalMet() || LevelState::timeLeft > 0;
    levelEndEffects(Sfx::EndFailed, timeOrGoal ? uiText(uires::str::STR_LOST_OVERFLOW, u"Lost")
                                               : uiText(uires::str::STR_LOST_TIME_UP, u"Time"));
    LevelState::lost = 1;
    shatterHand();
    const LevelDef* level = LevelState::level;
    // A challenge round outside the volcano challenge counts as completed even when lost.
    if (level && level->challengeRound && !level->volcanoChallenge && levelHooks.markCurrentLevelCompleted)
        levelHooks.markCurrentLevelCompleted();
    closeLevel();
}

bool GameManager::finishLevel()
{
    if (!LevelState::won && !LevelState::lost)
        return false;
    if (LevelState::finished)
        return true;
    // finished stays 0 while the board is busy, so each later call tries again and the level is
    // closed once things are still.
    LevelState::finished = !isBusy();
    if (!LevelState::finished)
        return false;
    const LevelDef* level = LevelState::level;
    if (LevelState::won && level && !level->volcanoChallenge) {
        // The set's rule, for a game that pays awards: a level whose award is
        // still open waits for it.
        const bool awaitsAward = level->awaitsAward && paysAwards();
        // With an award open and paid by this game, the level isn't marked here unless noBonus is
        // set.
        if ((!awaitsAward || level->noBonus) && levelHooks.markCurrentLevelCompleted)
            levelHooks.markCurrentLevelCompleted();
    }
    closeLevel();
    return true;
}

void GameManager::drawPowerupCursor(QMGraphics* g)
{
    HudPowerup* armed = LevelState::armedPowerup;
    if (!armed || !g)
        return;
    float mx = 0, my = 0;
    // The hook's position comes first, and its false means no cursor is drawn. The raw input is
    // used only when there is no hook.
    if (levelHooks.mouseInGame) {
        if (!levelHooks.mouseInGame(mx, my))
            return;
    } else if (uiInput) {
        mx = static_cast<float>(uiInput->cursorX);
        my = static_cast<float>(uiInput->cursorY);
    } else {
        return;
    }
    QMSprite* icons = boardart::image(boardart::PowerupCursors);
    const UIrect* r = boardart::rect(isRainbowButton(armed) ? boardart::CursorRainbow : boardart::CursorRemove);
    if (icons && r) {
        // The icon swells and shrinks once per phase: size 1 at phase 0, 1.25 at 0.5, and 1 again
        // at the end.
        const float l = 1 - 2 * fold(LevelState::powerupCursorPhase);
        const float s = 1 + 0.25f * (1 - l * l);
        // The fold reaches 0.5 at most, so the tilt stays within 33 degrees and is 0 at a wobble
        // of 0 or 1. The last factor turns degrees into radians.
        const float angle = 66.0f * fold(LevelState::cursorWobble) * 0.017453292f;
        const float c = std::cos(angle), sn = std::sin(angle);
        const float hw = r->w * s / 2, hh = r->h * s / 2;
        // Turns a corner offset about the mouse position, so the icon rotates in place.
        auto at = [&](float px, float py) { return Vec2{mx + px * c - py * sn, my + px * sn + py * c}; };
        const float cursorAlpha = levelHooks.gameCursorAlpha ? levelHooks.gameCursorAlpha() : 0.0f;
        // The icon fades against the game's own cursor: at a cursor alpha of 0.25 it gets 191.
        const int a = std::clamp(static_cast<int>((1 - cursorAlpha) * 255), 0, 255);
        g->drawSpritePointsSubColour(icons, (static_cast<uint32_t>(a) << 24) | 0x00FFFFFFu, at(-hw, -hh), at(hw, -hh),
                                     at(-hw, hh), at(hw, hh), *r);
    }
    boardFx()->cursorSparkle(mx + 16, my + 12);
}

void GameManager::addPowerupPoints(int n) { LevelState::powerupPoints += n; }

// All or nothing: with too few points nothing is taken.
bool GameManager::spendPowerupPoints(int n)
{
    if (LevelState::powerupPoints < n)
        return false;
    LevelState::powerupPoints -= n;
    return true;
}

int GameManager::powerupPoints() { return LevelState::powerupPoints; }

// Works as a switch: the armed button given again disarms, and so does null. The sound plays
// either way, except for null with nothing armed.
void GameManager::armPowerup(HudPowerup* button)
{
    if (LevelState::armedPowerup || button)
        boardFx()->sound(Sfx::PowerupOn, 1, 1);
    if (button && button == LevelState::armedPowerup)
        button = nullptr;
    LevelState::armedPowerup = button;
    LevelState::powerupCursorPhase = 0;
    LevelState::cursorWobble = 1;
}

bool GameManager::consumeArmedPowerup()
{
    HudPowerup* armed = LevelState::armedPowerup;
    if (!armed)
        return false;
    LevelState::cursorWobble = 0;
    // The cost is taken while the button is still known. It is disarmed even if the points fall
    // short, and the result tells the caller whether the power-up may act.
    const bool paid = spendPowerupPoints(armed->cost());
    armPowerup(nullptr);
    return paid;
}

// Enabling a widget here means only showing it: the visible bit changes and its other flags are
// kept.
void GameManager::setWidgetEnabled(UIwidget* w, bool on)
{
    if (!w)
        return;
    if (on)
        w->flags |= UIwidget::FlagVisible;
    else
        w->flags &= ~UIwidget::FlagVisible;
}
