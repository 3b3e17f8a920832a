/*
 * Runs a tiki level from set-up to result: it builds the board, makes its tiles, keeps goal, score
 * and clock, and draws the multipliers and the time stop. setup clears the old level and starts a
 * fresh TikiRun, the record that holds the multipliers, the flicker and the last shown HUD values.
 * Each update announces HUD changes first, then either serves the shop or steps the board and
 * judges the level. Clears come back through onCleared and onTileCleared into lowerGoal. Commands
 * from the arrows, powers, shop and pages between levels enter through onCommand.
 */
#include "games/tiki/TikiGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Random.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/BetweenLevels.h"
#include "games/GameHooks.h"
#include "games/GamePages.h"
#include "games/firework/FireworkPop.h"
#include "games/tiki/TikiCompleteW.h"
#include "games/tiki/TikiFrame.h"
#include "games/tiki/TikiPowerEffects.h"
#include "games/tiki/VolcanoPop.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Hud.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "games/tiki/TikiBlasts.h"
#include "games/tiki/TikiPop.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "state/TikiPowers.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"
#include "widgets/GameIndicators.h"
#include "widgets/PopupOverlay.h"
#include "widgets/WidgetSlots.h"

namespace {

constexpr int kMaxTileCoinsLive = 5;
constexpr uint32_t kSpotlightLevel = 0x800000;
// The tiki game's between-levels page: its Map button and the shop tip.
constexpr betweenlevels::GamePage kTikiPage{
    uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP, uires::wid::W_BETWEEN_LEVELS_MAP_TIKI,
    uires::wid::W_BETWEEN_LEVELS_MAP_STALL, uires::tree::TREE_TIKI_NEXT_LEVEL_TIP};

// Steps a small generator kept in the run record, so the flicker takes nothing from the shared
// random draws. Fifteen bits of the seed are scaled to between 0.75 and 1. announceHudChanges
// calls this once per update, and the texts drawn afterwards share that one value.
void advanceFlicker(TikiRun& r)
{
    r.flickerSeed = r.flickerSeed * 1103515245u + 12345u;
    r.hudFlicker = 0.75f + 0.25f * static_cast<float>((r.flickerSeed >> 16) & 0x7FFF) / 32767.0f;
}
float flicker() { return TikiGame::run().hudFlicker; }

bool challengeRound() { return LevelState::level && LevelState::level->challengeRound; }

// Rounds and clamps the opacity into the top byte over white. For example, 0.75 becomes 191,
// giving 0xBFFFFFFF.
uint32_t whiteAlpha(float a)
{
    const int alpha = std::clamp(static_cast<int>(a * 255.0f + 0.5f), 0, 255);
    return static_cast<uint32_t>(alpha) << 24 | 0x00FFFFFFu;
}

// The tip popup each tip id shows.
int tipTree(int tip)
{
    switch (tip) {
    case 200: return uires::tree::TREE_TIKI_TIP_200;
    case 201: return uires::tree::TREE_TIKI_TIP_201;
    case 202: return uires::tree::TREE_TIKI_TIP_202;
    case 203: return uires::tree::TREE_TIKI_TIP_203;
    case 204: return uires::tree::TREE_TIKI_TIP_204;
    case 205: return uires::tree::TREE_TIKI_TIP_205;
    case 206: return uires::tree::TREE_TIKI_TIP_206;
    case 207: return uires::tree::TREE_TIKI_TIP_207;
    // Negative means the id has no tip; showLevelTips then tries the level's other introductions.
    default: return -1;
    }
}

// Returns null when the widget is missing or is not a text widget. A null font leaves the widget's
// own font in place.
UIwidgetT* setHudText(int id, const char16_t* s, UIfont* font)
{
    auto* w = dynamic_cast<UIwidgetT*>(boardart::widget(uires::tree::TREE_TIKI_BACKDROP, id));
    if (!w)
        return nullptr;
    if (font)
        w->font = font;
    w->setTextRaw(s, true);
    return w;
}

// Copies at most capacity - 1 characters and always ends the text, so capacity must be at least 1.
// The step through unsigned char keeps a byte above 127 from being sign-extended into a wrong
// 16-bit value.
void toWide(const char* narrow, char16_t* wide, int capacity)
{
    int i = 0;
    for (; i < capacity - 1 && narrow[i]; ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[i]));
    wide[i] = 0;
}

// The hook passes the delay last, while the effect takes it first.
void moneySpark(float x, float y, float delay) { addEffect(new EFFECT_TikiPower_Money(delay, x, y), 6, true); }

// A run on the tower raises its piece, which releases the kind's power.
void powerRun(TikiPop* runStart)
{
    if (runStart)
        addEffect(new Effect_TikiPower(*runStart), 4, true);
}

} // namespace

// ---- Program-wide state ----

void TikiGame::resetState()
{
    resetIdleRun<TikiRun>();
    shopRequested = false;
    shopInfoFade = 0;
    shopInfoFadingIn = false;
    shopInfoShown = shopInfoTarget = nullptr;
    spawnMoneySpark = &moneySpark;
}

void TikiGame::forgetTile(Tile* tile)
{
    // The tutorial keeps plain pointers to tiles, so a tile that goes away has to be struck out
    // here or the entry would dangle. The loop does not stop at the first match, in case the tile
    // is held twice.
    for (Tile*& t : run().tutorialTiles)
        if (t == tile)
            t = nullptr;
}

// ---- Construction ----

TikiGame::TikiGame()
{
    tileGoneHook = &TikiGame::forgetTile;
    // The combo's coin sparks, unless a test counts them instead.
    if (!spawnMoneySpark)
        spawnMoneySpark = &moneySpark;
}

TikiGame::~TikiGame()
{
    // Named with its class because virtual calls no longer reach derived classes during
    // destruction.
    TikiGame::clearLevel();
    // Each hook is cleared only while it still points at this game's function, so one installed by
    // another game survives.
    if (tileGoneHook == &TikiGame::forgetTile)
        tileGoneHook = nullptr;
    if (tikiRunHook == &powerRun)
        tikiRunHook = nullptr;
}

void TikiGame::clearLevel()
{
    StackGame::clearLevel();
    LevelState::armedPowerup = nullptr;
    tileQueue.clear();
}

// Null before setup has built a board and for a board of another type, so callers test the result.
TikiFrame* TikiGame::tikiBoard() const { return dynamic_cast<TikiFrame*>(board); }

// ---- Set-up ----

void TikiGame::setup(LevelDef* level)
{
    // The hooks are set on every setup as well, since the destructor of an earlier game may have
    // cleared them.
    tileGoneHook = &TikiGame::forgetTile;
    tikiRunHook = &powerRun;
    if (games::startedFromMapShop())
        shopRequested = true;
    // A level under the level screen starts on a fresh record already; one
    // driven by itself starts the idle record afresh.
    TikiRun& r = run();
    r = TikiRun{};
    if (tikiCompleteMeter)
        tikiCompleteMeter->reset();

    LevelState::maxColumnHeight = 11;
    TikiGame::clearLevel();
    LevelState::showLinks = 1;
    LevelState::resultsRequested = 0;
    GameManager::setup(level);
    // Comes after GameManager::setup so that these values have the last word: no goal to lower and
    // 60 seconds on the clock.
    if (level && level->challengeRound) {
        LevelState::goalLeft = 0;
        LevelState::timeLeft = 60;
        LevelState::goalless = 1;
    }
    registerPopMgr(tikiVolcanoPopMgr);
    registerPopMgr(expandingPopMgr);
    registerPopMgr(tikiPopMgr);

    games::clearUI();
    // The push arrows come in on the main root, which draws over the board:
    // the board sets their glow as it draws, for the frame it draws.
    games::startScreenSequence(uires::seq::SEQ_TIKI_START);
    games::startGameSequence(uires::seq::SEQ_TIKI_HUD_IN);
    // The track is started except when the shop was asked for by the level button rather than from
    // the map.
    if (!(shopRequested && !games::startedFromMapShop()))
        playMusic(GameAssets::music("ogg\\Funky Loop.ogg"), true, true, true, false);

    auto* frame = new TikiFrame(590, 528, 0);
    frame->controller = this;
    // Without a level the board gets six columns. The feeder flag is added to whatever flags the
    // level brings.
    frame->createColumns(level ? level->columns : 6, (level ? level->frameFlags : 0) | FrameFlag::kFeederPerColumn);
    frame->x = 482;
    frame->y = 528;
    frame->update(0);
    // pushStep stops when this is 0, so -1 leaves the warnings running without a count of rounds.
    frame->pushRoundsLeft = -1;
    board = frame;

    tileQueue.clear();
    resetTilePictureStats();
    stockLevelKinds(level ? level->params() : nullptr, 300);

    // Multipliers are stored one below their effect, so 0 means times one. Setting the shown
    // copies to the same value keeps the first update from announcing a change.
    r.moneyMultiplier = r.targetMultiplier = r.shownMoneyMultiplier = r.shownTargetMultiplier = 0;
    LevelState::timeStopLeft = 0;
    r.shownTimeStop = 0;
    if (shopRequested) {
        // The request is used up here, so it opens the shop for one level only. This has to
        // precede the tips, which are held back while the shop is open.
        shopRequested = false;
        openShop();
    }
    showLevelTips(level);
}

void TikiGame::showLevelTips(LevelDef* level)
{
    if (level && level->volcanoChallenge) {
        if (levelHooks.showChallengeIntro)
            levelHooks.showChallengeIntro();
        return;
    }
    LevelSetProgress* set = currentLevelSet;
    if (LevelState::shopOpen || !set || set->current <= 0)
        return;
    const LevelDef* slot = set->level(set->current);
    if (!slot)
        return;
    bool shown = false;
    // An uncompleted level shows at most one introduction: its numbered tip, else the spotlight
    // tip, else its trophy popup. A completed level repeats only the spotlight tip.
    if (!set->isCompleted(set->current)) {
        // The level's bonusAllowance doubles as the tip id; values from 200 to 207 select a popup.
        const int tip = tipTree(slot->bonusAllowance);
        if (tip >= 0) {
            showPopup(-1);
            showPopup(tip);
            shown = true;
        } else if (slot->frameFlags & kSpotlightLevel) {
            showPopup(uires::tree::TREE_TIKI_SPOTLIGHT_TIP);
            shown = true;
        } else if (slot->trophy != 0) {
            // The trophy levels introduce themselves, as in the other sets.
            showGamePopup(slot->trophy);
            shown = true;
        }
    } else if (slot->frameFlags & kSpotlightLevel) {
        showPopup(uires::tree::TREE_TIKI_SPOTLIGHT_TIP);
        shown = true;
    }
    if (shown)
        games::startScreenSequence(uires::seq::SEQ_CHALLENGE_INTRO);
}

void TikiGame::begin()
{
    StackGame::begin();
    TikiRun& r = run();
    r.moneyMultiplier = r.targetMultiplier = r.shownMoneyMultiplier = r.shownTargetMultiplier = 0;
    LevelState::timeStopLeft = 0;
    r.shownTimeStop = 0;
}

// ---- Update ----

void TikiGame::updateHud()
{
    if (tikiCompleteMeter) {
        // In float, and a goalless level shows an empty meter.
        const float start = static_cast<float>(LevelState::goalStart);
        // With a starting goal of 40 and 10 left the meter is set to 0.75. The test on start also
        // avoids a division by zero.
        tikiCompleteMeter->setTarget(start > 0 ? 1 - static_cast<float>(LevelState::goalLeft) / start : 0.0f);
    }
    UIfont* timerFont =
        boardart::font(LevelState::timeStopLeft > 0 ? uires::font::FONT_INACTIVE : uires::font::FONT_TIKI_TIMER);
    char16_t* text = run().text;
    if (hudScore) {
        formatThousands(text, 256, static_cast<int>(hudScore->target()));
        setHudText(uires::wid::W_TIKI_SCORE, text, nullptr);
    }
    // Without a HUD timer the remaining time is rounded up, so 12.3 seconds show as 13 and zero
    // appears only when the time is used up.
    formatMinSec(text, 256,
                 hudTimer ? static_cast<int>(hudTimer->target()) : static_cast<int>(std::ceil(LevelState::timeLeft)));
    // The clock always shows, in its stopped font while a power stops it.
    setHudText(uires::wid::W_TIKI_TIMER, text, timerFont);
}

void TikiGame::update(float dt)
{
    // What changed in the HUD over the last step is announced before this
    // step's effects move.
    announceHudChanges();
    games::offerDangerHelp(board, 2, uires::seq::SEQ_TIKI_DANGER_HELP);
    updateHud();
    // With the shop open the board is not stepped and the level is not judged. The pause waits
    // until the start delay has run out.
    if (LevelState::shopOpen) {
        updateShop(dt);
        if (LevelState::startDelay <= 0)
            LevelState::paused = 1;
        return;
    }
    // The HUD above stays current during the countdown, while the board stands still.
    if (LevelState::countdown > 0)
        return;
    StackGame::update(dt);
    holdPopsWhileCarried();
    // Guards against deciding a level twice. The goal is tested before the clock, so reaching it
    // in the same step as time runs out counts as a win.
    if (!levelDecided()) {
        if (isGoalMet())
            onLevelWon();
        else if (LevelState::timeLeft == 0)
            onLevelLost();
    }
    if (!LevelState::tutorialActive && challengeRound() && board) {
        bool empty = true;
        // One column with a tile is enough to end the search.
        for (Stack* c = board->firstColumn; c && empty; c = c->rightColumn)
            empty = c->bottom == nullptr;
        if (empty)
            onBoardEmpty();
    }
    // The whole count is paid out in seconds, not just ten: if 12 clears have gathered, 12 seconds
    // are added and the count restarts at 0.
    if (TikiRun& r = run(); r.bonusClears >= 10) {
        LevelState::timeLeft += r.bonusClears;
        r.bonusClears = 0;
        spawnSparkles24(68, 130);
    }
}

// ---- Goal, clears, combo and score ----

void TikiGame::lowerGoal(int n)
{
    // The multiplier is cut to a whole number after adding one. Three cells at a stored multiplier
    // of 1 lower the goal by 6.
    LevelState::goalLeft -= n * static_cast<int>(run().targetMultiplier + 1);
    if (LevelState::goalLeft < 0)
        LevelState::goalLeft = 0;
    if (!(LevelState::level && LevelState::level->endless) || LevelState::goalLeft != 0)
        return;
    // An endless level pays for each finished goal with five coins worth 5 each, 25 in all. They
    // start at x 120, 96, 72, 48 and 24, delayed from 0.5 to 1.5 seconds.
    for (int i = 0; i < 5; ++i) {
        auto* coin = new EFFECT_Coin(120.0f - 24.0f * static_cast<float>(i), 196, 128, 48, 32, 32);
        coin->value = 5;
        coin->delay = 0.5f + 0.25f * static_cast<float>(i);
        addEffect(coin, 6, true);
    }
    // The next round starts from the full goal; clears beyond the last one were cut off at zero
    // above and do not carry over.
    LevelState::goalLeft = LevelState::goalStart;
}

void TikiGame::announcePoppedTile(Tile* tile, bool quiet)
{
    StackGame::announcePoppedTile(tile, quiet);
    if (quiet)
        return;
    boardFx()->coin(tile->x, tile->y - 15, tiki::kTikiCoinTargetX, tiki::kTikiCoinTargetY, 3, coinDelay + 1);
    // Spaces the coins of successive tiles 0.15 seconds apart. Counting from a coinDelay of 0,
    // they get delays of 1, 1.15 and 1.3.
    coinDelay += 0.15f;
}

void TikiGame::burstCoin(const Tile* tile)
{
    boardFx()->coin(tile->x, tile->y - 15, tiki::kTikiCoinTargetX, tiki::kTikiCoinTargetY, 0, 0.25f);
}

bool TikiGame::onCleared(int, Tile* tile)
{
    TilePicture* picture = tile && tile->cell ? tile->cell->picture : nullptr;
    // A picture counts for as many cells as it has, while a tile without a picture counts for one.
    lowerGoal(picture ? picture->cellCount : 1);
    if (picture)
        ++picture->completedCount;
    // Only endless levels gather these; update turns them into time.
    if (LevelState::level && LevelState::level->endless)
        run().bonusClears += 1;
    return false;
}

void TikiGame::onTileCleared() { lowerGoal(1); }

void TikiGame::showCombo()
{
    // Combos below three end here without a reward or an announcement.
    if (LevelState::comboCount < 3) {
        resetCombo();
        return;
    }
    // A combo of 3 gives 2 sparks and a combo of 5 gives 6, each starting 0.1 seconds after the
    // one before.
    const int sparks = LevelState::comboCount * 2 - 4;
    for (int i = 0; i < sparks; ++i)
        if (spawnMoneySpark)
            spawnMoneySpark(450, 80, 0.1f * static_cast<float>(i));
    GameManager::showCombo();
}

void TikiGame::addScore(int points)
{
    if (!hudScore)
        return;
    // At a stored multiplier of 2 and a difficulty multiplier of 1, 50 points pay 150. The sum
    // goes to the HUD counter's target, which updateHud prints, so without that counter the points
    // are dropped.
    const int paid = static_cast<int>(run().moneyMultiplier + 1) * LevelState::difficultyMultiplier * points;
    hudScore->target() += static_cast<float>(paid);
}

bool TikiGame::canShowResults()
{
    // Results wait until the sparkles, the live coins and the effects of type 1 are gone.
    if (sparkleParticles && sparkleParticles->count > 0)
        return false;
    if (liveCoinCount != 0)
        return false;
    return !anyEffectOfType(1);
}

// Rises by a half per minute played: 1.5 after 60 seconds and 2 after 120. The tiki board's push
// timer is multiplied by it.
void TikiGame::updateSpeed() { LevelState::speedFactor = 1 + LevelState::elapsed / 60 * 0.5f; }

bool TikiGame::isBusy()
{
    if (fireworkPopMgr && fireworkPopMgr->pending)
        return true;
    return StackGame::isBusy();
}

// The height argument is ignored; a row here means filling the tubes and then committing the
// pushes, in that order.
void TikiGame::addRow(float)
{
    if (!board)
        return;
    board->fillRows();
    board->commitAllPushes();
}

void TikiGame::addTwoRows()
{
    addRow(16);
    addRow(16);
}

bool TikiGame::onBoardEmpty()
{
    // Only a challenge round refills an empty board. It gets ten picture pieces of three
    // neighbouring kinds, and the result says whether anything was dropped.
    if (!challengeRound())
        return false;
    dropPicturePieces(TileKind::kFireworkRed, 5);
    dropPicturePieces(TileKind::kFireworkRed + 2, 2);
    dropPicturePieces(TileKind::kFireworkRed + 1, 3);
    return true;
}

// ---- Tiles ----

TilePicture* tiki::bondPicture(const GameParams* p, const TilePicture* own)
{
    // Also keeps a kind count of zero away from irand below.
    if (!p || p->kindCount() <= 0)
        return nullptr;
    // A level whose kinds all show the tile's picture has none to give: the
    // draw would never end.
    bool another = false;
    for (int i = 0; i < p->kindCount() && !another; ++i) {
        const TilePicture* pic = findTilePicture(p->kind(i));
        another = pic && pic != own;
    }
    if (!another)
        return nullptr;
    // Draws again until the picture differs from the tile's own, so a kind listed twice is twice
    // as likely to come up. The scan above guarantees at least one acceptable entry.
    for (;;) {
        TilePicture* pic = findTilePicture(p->kind(irand(p->kindCount())));
        if (pic && pic != own)
            return pic;
    }
}

Tile* TikiGame::makeTile()
{
    // Recycled tiles come from the queue as they are, without new coins, bonds or pop managers.
    if (LevelState::recycleTiles)
        return tileQueue.pop();
    const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
    Tile* special = nullptr;
    // A level with both flags set makes bombs only. A failed draw, a missing picture or a failed
    // spawn leaves special null, and an ordinary tile is made instead.
    if (p && p->bombTiles) {
        if (frand01() < tiki::kBombTikiChance)
            if (TilePicture* bomb = findTilePicture(TileKind::kBombTiki))
                if ((special = bomb->spawnTile()))
                    special->popManager = expandingPopMgr;
    } else if (p && p->volcanoTikis) {
        if (frand01() < tiki::kVolcanoTikiChance)
            if (TilePicture* volcano = findTilePicture(TileKind::kVolcanoTiki))
                if ((special = volcano->spawnTile()))
                    special->popManager = tikiVolcanoPopMgr;
    }
    if (special) {
        // Special, so the board reports it and runs its blast.
        special->overlayId = -1;
        // Returns before the steps below, so a special tile carries no coin or bond and keeps its
        // own pop manager.
        return special;
    }
    Tile* t = StackGame::makeTile();
    if (!t)
        return nullptr;
    const SubImage* cell = t->cell;
    // True for a cell with picture rows both above and below it; the ends of a picture get neither
    // a coin nor a bond.
    const bool middle = cell && cell->prevRow && cell->nextRow;
    // The random draw comes last, so it is made only for a tile that could really take a coin.
    if (middle && tileCoinCount < kMaxTileCoinsLive && p && unitRand() < p->coinChance)
        attachCountedCoin(t, 0);
    // Joins a cell of a different picture on top. A tile that already has one above is left alone,
    // since replacing the link would lose that tile.
    if (middle && p && !t->up && frand01() < p->verticalBondChance) {
        TilePicture* other = tiki::bondPicture(p, cell->picture);
        if (SubImage* topCell = other ? other->cellAt(0, 1) : nullptr) {
            auto* top = new Tile(topCell, false);
            top->cellShiftX = t->cellShiftX;
            t->up = top;
            top->down = t;
            // The links and the join flags are set on both tiles; one side alone would leave the
            // pair half joined.
            t->flags |= Tile::JoinUp;
            top->flags |= Tile::JoinDown;
        }
    }
    // Walks up the joined tiles so that a bonded top gets the same manager, overlay state and cell
    // shift as the tile below it.
    for (Tile* k = t; k; k = k->up) {
        k->popManager = tikiPopMgr;
        k->overlayId = -1;
        k->cellShiftX = t->cellShiftX;
    }
    return t;
}

// ---- Commands ----

void TikiGame::onCommand(int id)
{
    // Arrow ids are consecutive, so the offset from the first is the column index. During the
    // countdown the click is used up without firing, and a busy tube ignores it.
    if (id >= tiki::kFirstArrow && id < tiki::kFirstArrow + tiki::kArrows) {
        if (LevelState::countdown > 0)
            return;
        if (TikiFrame* f = tikiBoard())
            f->fireColumn(id - tiki::kFirstArrow);
        return;
    }
    if (const int power = tikipower::ofCommand(id); power >= 0) {
        selectPower(power);
        return;
    }
    switch (id) {
    case uires::evl::EVL_CONTINUE: betweenlevels::continueFromResults(*this, kTikiPage); return;
    case uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP:
        games::setBetweenLevelsShown(false);
        games::leaveForMap();
        return;
    case uires::evl::EVL_BETWEEN_LEVELS_NEXT: betweenlevels::nextLevel(*this, kTikiPage); return;
    case uires::evl::EVL_LEVEL_BUTTON:
        // The next level opens on the power shop.
        shopRequested = true;
        // The request must be set beforehand, because setup reads it when the next level is built.
        // If no level starts it is withdrawn, or a later level would open on the shop.
        if (!betweenlevels::playNextLevel())
            shopRequested = false;
        return;
    case uires::evl::EVL_BETWEEN_LEVELS_PLAY_ON: betweenlevels::playNextLevel(); return;
    case uires::evl::EVL_SHOP_BUY: usePower(); return;
    case uires::evl::EVL_TIKI_SHOP_PLAY: closeShop(); return;
    case uires::evl::EVL_TIKI_TUTORIAL_NEXT_A:
    case uires::evl::EVL_TIKI_TUTORIAL_NEXT_B:
    case uires::evl::EVL_TIKI_TUTORIAL_NEXT_C: ++LevelState::tutorialStep; return;
    default: return;
    }
}

// ---- Drawing ----

void TikiGame::drawMultiplier(QMGraphics* g, float x, float y, int value)
{
    // Times one is not shown. A stored 2 is drawn as x3.
    if (value <= 0)
        return;
    UIfont* font = boardart::font(uires::font::FONT_NEON);
    if (!font)
        return;
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "x%d", value + 1);
    char16_t wide[16];
    toWide(narrow, wide, 16);
    // Text grows by a tenth per step and is shifted up by half its growth, so it stays centred on
    // its line. With a line height of 40 and a value of 2, the scale is 1.2 and the shift is 4 px.
    const float scale = 1 + 0.1f * static_cast<float>(value);
    const float half = 0.5f * static_cast<float>(font->lineHeight);
    font->drawScaled(g, whiteAlpha(flicker()), wide, x, y + half * (1 - scale), scale);
}

void TikiGame::announceMultiplier(float x, float y, int value, int shown)
{
    if (value == shown)
        return;
    UIfont* font = boardart::font(uires::font::FONT_NEON);
    if (!font)
        return;
    const bool quiet = LevelState::paused && levelDecided();
    if (quiet)
        return;
    // A rising multiplier sends its new value off the HUD, a falling one the
    // value it had.
    const int sent = value > shown ? value : value + 1;
    char narrow[16];
    // The stored value is one low here too. A rise from 0 to 1 sends x2, and a fall from 3 to 2
    // sends x4.
    std::snprintf(narrow, sizeof narrow, "x%d", sent + 1);
    char16_t wide[16];
    toWide(narrow, wide, 16);
    const float scale = 1 + 0.1f * static_cast<float>(std::max(value, 0));
    const float half = 0.5f * static_cast<float>(font->lineHeight);
    const float top = y + half * (1 - scale);
    if (value > shown) {
        if (PARTICLE_T* p = spawnTextParticle(wide, 0xFFFFFFFFu, 0x00FFFFFFu, x, top, scale, scale, font))
            p->rampMode = 0;
    } else if (PARTICLE_T* p = spawnTextParticle(wide, 0xFFFFFFFFu, 0x00FF8080u, x + 4, top + 4, scale + 0.25f,
                                                 scale + 0.25f, font)) {
        p->rampMode = 0;
    }
}

void TikiGame::announceHudChanges()
{
    TikiRun& r = run();
    advanceFlicker(r);
    announceMultiplier(tiki::kMoneyMultiplierX, tiki::kMoneyMultiplierY, static_cast<int>(r.moneyMultiplier),
                       static_cast<int>(r.shownMoneyMultiplier));
    // Updated even when announceMultiplier stayed quiet, so a change is never announced late.
    r.shownMoneyMultiplier = r.moneyMultiplier;
    announceMultiplier(tiki::kTargetMultiplierX, tiki::kTargetMultiplierY, static_cast<int>(r.targetMultiplier),
                       static_cast<int>(r.shownTargetMultiplier));
    r.shownTargetMultiplier = r.targetMultiplier;
    // Each whole second of a stopped clock ticks as it runs down.
    const float left = LevelState::timeStopLeft;
    // The 0.2 moves the tick to just before each whole second is reached: going from 3.25 to 3.15
    // crosses from 3 to 2 and ticks. Added time crosses as well, but is taken over without a
    // sound.
    if (std::floor(left - 0.2f) != std::floor(r.shownTimeStop - 0.2f)) {
        if (left < r.shownTimeStop)
            boardFx()->sound(Sfx::ClockTick, 1.5f, 1.0f);
        r.shownTimeStop = left;
    }
}

void TikiGame::drawTimeStop(QMGraphics* g, float x, float y)
{
    const float left = LevelState::timeStopLeft;
    if (left > 0)
        if (UIfont* font = boardart::font(uires::font::FONT_NEON)) {
            char narrow[48];
            // The fraction is cut off, so 4.9 shows as 4 and the last second shows as 0.
            std::snprintf(narrow, sizeof narrow, "Time Stopped - %d", static_cast<int>(left));
            char16_t wide[48];
            toWide(narrow, wide, 48);
            const float w = font->widthScaled(wide, 1);
            font->drawScaled(g, whiteAlpha(flicker()), wide, x - w / 2, y - 0.5f * static_cast<float>(font->lineHeight),
                             1);
        }
}

void TikiGame::draw(QMGraphics* g)
{
    if (!g)
        return;
    StackGame::draw(g);
    const TikiRun& r = run();
    // Drawn after the base class, so the multipliers and the time stop lie over the board.
    drawMultiplier(g, tiki::kMoneyMultiplierX, tiki::kMoneyMultiplierY, static_cast<int>(r.moneyMultiplier));
    drawMultiplier(g, tiki::kTargetMultiplierX, tiki::kTargetMultiplierY, static_cast<int>(r.targetMultiplier));
    drawTimeStop(g, 480, 30);
}

void TikiGame::drawOverlay(QMGraphics* g) { drawQueuedGlows(g); }

void TikiGame::drawLate(QMGraphics* g)
{
    // The particles go first so that the hand stays on top of them.
    boardFx()->drawGameParticles(g);
    if (hand)
        hand->draw(g);
}
