#include "games/fuse/Fusetastic.h"
#include "state/TileKinds.h"

#include <algorithm>

#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "games/GameHooks.h"
#include "games/firework/StackBoardGenerator.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "games/fuse/FuseLightW.h"
#include "widgets/GameIndicators.h"
#include "games/fuse/FTPassButtonW.h"
#include "widgets/PopupOverlay.h"
#include "widgets/WidgetSlots.h"

namespace {

// Where the round coins fly: the score counter.
constexpr float kScoreX = 74, kScoreY = 510;
// A light that is missing from the layout pays from the top of the screen,
// so no round's coins are lost.
constexpr float kNoLightX = 400, kNoLightY = 60;
// The row the dealt pieces drop in from.
constexpr float kDealRow = 16;
constexpr float kDealSpeed = 0.0001f;

constexpr float kFirstPassWait = 10;
constexpr float kPassWait = 30;
// Once the level is decided the button never opens again.
constexpr float kNeverAgain = 10000;

bool volcanoChallenge() { return LevelState::level && LevelState::level->volcanoChallenge; }

bool isScaffold(const Tile* t)
{
    const int id = t && t->cell ? t->cell->pictureId : -1;
    return id == TileKind::kScaffold1 || id == TileKind::kScaffold2;
}

// The tile breaks up, leaves its column with its joins undone on both sides
// and is freed.
void shatterAndDelete(Stack* c, Tile* t, float delay)
{
    t->shatter(delay);
    c->removeTile(t, true);
    t->detachPartners();
    delete t;
}

void startPassCountdown(float seconds)
{
    if (fusePassButton)
        fusePassButton->startCountdown(seconds);
}

} // namespace

// ---- Program-wide state ----

void Fusetastic::resetState() { resetIdleRun<FuseRun>(); }

// ---- Set-up ----

void Fusetastic::setup(LevelDef* level)
{
    for (FTLightW* light : fuseLights)
        if (light) {
            light->setBlinking(false);
            light->setLit(false);
        }
    // A level under the level screen starts on a fresh record already; one
    // driven by itself starts the idle record's rounds afresh.
    FuseRun& r = run();
    for (FuseRoundResult& result : r.roundResults)
        result = FuseRoundResult{};
    r.litLights = 0;
    r.lightsLit = 0;
    startPassCountdown(kFirstPassWait);

    r.roundDelay = -1;
    r.round = 0;
    r.roundsTotal = level ? level->goal : 0;

    RocketGame::setup(level);

    // Columns never reach the danger height: a round may stand tall.
    LevelState::maxColumnHeight = 10000;
    games::startGameSequence(uires::seq::SEQ_FUSE_START);
    LevelState::silentClears = 1;
    LevelState::feedEnabled = 0;

    showPopup(-1);
    showPopup(uires::tree::TREE_FUSE_INTRO);
    games::startScreenSequence(uires::seq::SEQ_CHALLENGE_INTRO);
}

// ---- Rounds ----

bool Fusetastic::onBoardEmpty()
{
    FuseRun& r = run();
    if (r.roundDelay > 0)
        return true;
    if (r.round < r.roundsTotal || r.roundsTotal < 0)
        r.roundDelay = 1;
    else if (!levelDecided())
        ++r.round; // past the total: the end test wins the level
    return true;
}

void Fusetastic::rebuildBoard()
{
    if (!board)
        return;
    // The scaffolds leave with staggered shatters.
    float delay = 0;
    for (Stack* c = board->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t;) {
            Tile* above = t->up;
            if (isScaffold(t))
                shatterAndDelete(c, t, delay);
            delay += 0.05f;
            t = above;
        }

    LevelState::silentClears = 1;
    tileQueue.clear();
    if (StackBoardGenerator* g = generator()) {
        const float speed = LevelState::level ? LevelState::level->speed : 0.0f;
        g->generate(static_cast<int>(speed * static_cast<float>(run().round) + 1));
        // The rockets are laid into the board and at once taken back out as
        // shuffled pieces.
        g->fillFrame(board);
        g->readFrame(tileQueue, board);
    }
    dealQueue();
}

void Fusetastic::dealQueue()
{
    const int columns = board ? static_cast<int>(board->count) : 0;
    if (columns <= 0 || !board->column(0)) {
        tileQueue.clear();
        return;
    }
    int n = 0;
    // Every round takes at least one tile off the queue, so this ends.
    while (Tile* piece = tileQueue.pop()) {
        if (n >= columns)
            n = 0;
        if (!(piece->flags & (Tile::JoinLeft | Tile::JoinRight))) {
            // A single tile, or a pair joined one above the other.
            board->column(n)->insertTiles(piece, kDealRow, kDealSpeed, false);
            ++n;
            continue;
        }
        int d = 0;
        for (Tile* t = piece; t; t = t->up)
            ++d;
        if (n >= columns - d)
            n = 0;
        // A piece wider than the board is cut where the columns run out;
        // the rest goes back to the queue as a piece of its own.
        Tile* t = piece;
        for (; t && n < columns; ++n) {
            Tile* next = t->up;
            t->up = t->down = nullptr;
            if (next)
                next->down = nullptr;
            if (next && n + 1 >= columns) {
                t->right = nullptr;
                t->flags &= static_cast<uint16_t>(~Tile::JoinRight);
                next->left = nullptr;
                next->flags &= static_cast<uint16_t>(~Tile::JoinLeft);
            }
            board->column(n)->insertTiles(t, kDealRow, kDealSpeed, false);
            t = next;
        }
        if (t)
            tileQueue.push(t, false);
    }
}

int Fusetastic::boardTileCount() const
{
    int n = 0;
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn)
        n += static_cast<int>(c->count);
    return n;
}

// ---- Update ----

void Fusetastic::payFromLight(int i, float value, float delay)
{
    const FTLightW* light = i >= 0 && i < kLights ? fuseLights[i] : nullptr;
    const float x = light ? light->absX + light->w / 2 : kNoLightX;
    const float y = light ? light->absY + light->h / 2 : kNoLightY;
    auto* coin = new EFFECT_Coin(x, y, kScoreX, kScoreY, 32, 32);
    coin->value = value;
    coin->delay = delay;
    addEffect(coin, 6, true);
}

void Fusetastic::updateLights()
{
    FuseRun& r = run();
    const int n = r.lightsLit;
    if (n > 0)
        if (FTLightW* l = fuseLights[std::min(n, kLights) - 1])
            l->setLit(true);
    if (n >= kLights)
        return;
    if (FTLightW* l = fuseLights[n])
        l->setBlinking(true);
    for (int i = n; i < kLights; ++i)
        if (FTLightW* l = fuseLights[i]) {
            l->setLit(false);
            if (i > n)
                l->setBlinking(false);
        }
}

void Fusetastic::completeRound(int tilesOnBoard)
{
    FuseRun& r = run();
    const int k = std::min(r.lightsLit, kLights - 1);
    r.roundResults[k].tiles = tilesOnBoard;
    // Passed rounds use their lights up without raising the later values.
    const int passed = countBits(static_cast<unsigned>(r.litLights));
    payFromLight(k, static_cast<float>(10 * (k - passed + 1)), 0.25f);
    ++r.lightsLit;
    if (r.lightsLit == kLights) {
        if (r.litLights == 0)
            for (int i = 0; i < kLights; ++i)
                payFromLight(i, 5, 2.25f + 0.25f * static_cast<float>(i));
        if (volcanoChallenge())
            r.lightsLit = r.litLights = 0;
    }
    if (volcanoChallenge()) {
        const int d = games::challengeDifficulty();
        const float bonus = d == 1 ? 30.0f : d == 2 ? 45.0f : 15.0f;
        const float limit = LevelState::level->timeLimit;
        LevelState::timeLeft += bonus;
        if (limit > 0)
            LevelState::timeLeft = std::min(LevelState::timeLeft, limit);
    }
}

void Fusetastic::update(float dt)
{
    FuseRun& r = run();
    if (levelDecided())
        startPassCountdown(kNeverAgain);

    if (r.roundDelay > 0) {
        r.roundDelay -= dt;
        if (r.roundDelay <= 0) {
            r.roundDelay = -1;
            ++r.round;
            if (r.round <= r.roundsTotal || r.roundsTotal < 0)
                rebuildBoard();
        }
    }
    updateLights();

    const bool wasSilent = LevelState::silentClears != 0;
    LevelState::feedEnabled = 0;
    const int tiles = boardTileCount();

    RocketGame::update(dt);

    // The completion pass ends the silent phase once no unfinished piece is
    // left and nothing is carried; the finished rockets then launch.
    if (wasSilent && !LevelState::silentClears && boardTileCount() > 0) {
        completeRound(tiles);
        return;
    }
    if (!levelDecided() && r.round > 0)
        r.roundResults[std::min(r.round - 1, kLights - 1)].seconds += dt;
}

// ---- Commands ----

void Fusetastic::onCommand(int id)
{
    if (id != kPassCommand) {
        RocketGame::onCommand(id);
        return;
    }
    FuseRun& r = run();
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn)
        while (Tile* t = c->bottom)
            shatterAndDelete(c, t, 0);
    if (volcanoChallenge()) {
        if (r.lightsLit >= 0 && r.lightsLit < kLights)
            r.litLights |= 1 << r.lightsLit;
        if (++r.lightsLit >= kLights)
            r.lightsLit = r.litLights = 0;
    } else {
        --r.round; // the same round is dealt again
    }
    startPassCountdown(kPassWait);
}

// ---- End ----

bool Fusetastic::checkLevelEnd()
{
    FuseRun& r = run();
    if (bool answer = false; endDecided(answer))
        return answer;
    if (LevelState::timeLeft == 0) {
        onLevelLost();
        return true;
    }
    if (r.roundsTotal > 0 && r.round > r.roundsTotal) {
        onLevelWon();
        return true;
    }
    return false;
}

bool Fusetastic::canShowResults() { return !isFxBusy(); }
