/*
 * Drives one firework level from setup to its win or loss. Pieces flow one way: the generator
 * fills a hidden frame shaped like the board, readFrame turns that into queue entries, and
 * makeTile draws from the queue, now and then returning a special piece instead. pushColumn and
 * addRow bring the pieces into play. Completed chains collect in the shared RocketRun, where a
 * closed burst becomes pending coins and a higher crowd target, which tickCrowdMeter then pays
 * out. setup must run first, since it clears the old level and builds both frames that the rest
 * relies on.
 */
#include "games/firework/RocketGame.h"

#include <algorithm>
#include <cstdio>

#include "audio/QMActiveWave.h"
#include "audio/QMSound.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "fx/Scenery.h"
#include "games/GameHooks.h"
#include "games/GamePages.h"
#include "games/MeterCaption.h"
#include "games/firework/FireworkPop.h"
#include "games/firework/FireworkWidgets.h"
#include "games/firework/RocketFrame.h"
#include "games/firework/StackBoardGenerator.h"
#include "puzzle/BoardArt.h"
#include "puzzle/Hud.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"
#include "widgets/GameIndicators.h"
#include "widgets/PopupOverlay.h"
#include "widgets/WidgetSlots.h"

namespace {

constexpr int kFirstPush = uires::evl::EVL_PUSH_B_0; // six lists, one per column
constexpr int kPushButtons = 6;
constexpr int kMaxTileCoinsLive = 5;
// The firework kinds a fresh middle piece is drawn from.
constexpr int kFreshKinds = 8;

float random01() { return frand01(); }

bool volcanoChallenge() { return LevelState::level && LevelState::level->volcanoChallenge; }

// The campaign level this play is, whose bonus it offers. A volcano challenge
// is none: it offers no bonus and never touches the campaign's records,
// whichever set the volcano points at while it runs.
LevelDef* campaignSlot()
{
    LevelSetProgress* set = currentLevelSet;
    if (volcanoChallenge() || !set)
        return nullptr;
    return set->level(set->current);
}

bool challengeRound() { return LevelState::level && LevelState::level->challengeRound; }

// A coin when the tile has no links, fewer than five coins are live, it shows
// a middle cell and the level's chance comes up.
void maybeGiveCoin(Tile* t)
{
    if (!t || (t->flags & Tile::JoinMask) || !t->cell || t->cell->index != 1)
        return;
    const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
    if (tileCoinCount >= kMaxTileCoinsLive || !p)
        return;
    // The random draw comes last, so a tile that fails an earlier test uses up no random number.
    if (p->coinChance > random01())
        attachCountedCoin(t, 0);
}

// A warning text that rises from the middle of the screen.
void riseWarning(int string)
{
    const char16_t* text = boardart::text(string);
    if (!text)
        return;
    if (PARTICLE_T* p = spawnTextParticle(text, 0x00FFFFFFu, 0xFFFFFFFFu, 400, 200, 1.0f, 2.0f,
                                          boardart::font(uires::font::FONT_MAIN))) {
        p->vx = 0;
        p->vy = -2;
        p->life = 1;
        p->lifetime = 4;
        // This is the starting life of 1 divided by the lifetime of 4, so the two values have to
        // change together.
        p->decayRate = 0.25f;
    }
}

// Gives null for a null column, for a column without a feeder and for a feeder of another type, so
// callers need only one test.
PushIn_Rocket* rocketTube(Stack* c) { return c ? dynamic_cast<PushIn_Rocket*>(c->pushIn) : nullptr; }

bool joinedRight(const PushIn* tube)
{
    return tube && tube->tube && tube->tube->bottom && (tube->tube->bottom->flags & Tile::JoinRight);
}
bool joinedLeft(const PushIn* tube)
{
    return tube && tube->tube && tube->tube->bottom && (tube->tube->bottom->flags & Tile::JoinLeft);
}

bool isScaffold(const Tile* t)
{
    // A null tile or one without a cell gets -1 and so is matched against the scaffold kinds
    // without being dereferenced.
    const int id = t && t->cell ? t->cell->pictureId : -1;
    return id == TileKind::kScaffold1 || id == TileKind::kScaffold2;
}

} // namespace

// ---- Program-wide state ----

void RocketGame::resetState()
{
    resetIdleRun<RocketRun>();
    rainbowPhase = 0;
}

int tilesInPlay(const TilePicture* picture)
{
    int n = 0;
    // The null test sits in the loop condition, so a null picture gives 0.
    for (int i = 0; picture && i < picture->cellCount; ++i)
        if (const SubImage* c = picture->cell(i))
            n += c->useCount();
    return n;
}

// ---- Construction ----

RocketGame::RocketGame() : generator_(new StackBoardGenerator) {}

RocketGame::~RocketGame()
{
    // The qualified call names this class's version outright; the generator is deleted after it,
    // once the frame it fills is gone.
    RocketGame::clearLevel();
    delete generator_;
}

void RocketGame::clearLevel()
{
    // The pointer is cleared at once because refillQueue tests it for null, and a second
    // clearLevel, such as the destructor's after an earlier one, must not delete the frame twice.
    delete generatorFrame;
    generatorFrame = nullptr;
    StackGame::clearLevel();
    LevelState::armedPowerup = nullptr;
    tileQueue.clear();
}

// ---- Set-up ----

namespace {
// The bay's sea meets its sky at y 205; the sun's reflection fades out by y 340.
constexpr float kBayHorizon = 205, kBayWaterBottom = 340;
} // namespace

void RocketGame::setup(LevelDef* level)
{
    levelHooks.recordCompletedChain = recordCompletedChain;
    indicatorHooks.crowdMeter = [] { return RocketGame::run().crowdMeter; };

    // A level under the level screen starts on a fresh record already; one
    // driven by itself starts the idle record's counters afresh. The points
    // caption's buffer is written before every show.
    RocketRun& r = run();
    // The record can outlive a level, so a burst, a rise or unpaid coins left from the last play
    // would otherwise be scored in this one.
    r.burstTimer = r.crowdTarget = r.crowdMeter = r.crowdHoldTimer = 0;
    r.crowdCoinsPending = r.burstChains = r.burstTiles = r.minChainLength = 0;
    // Zero would be a valid start for a rise, so "no rise" has to be a negative value;
    // tickCrowdMeter and feedCrowdMeter both test the sign.
    r.crowdRiseStart = -1;
    for (MicW* m : hudMics)
        if (m) {
            m->phase = 0;
            m->on = 0;
        }
    if (fireworkFragments)
        fireworkFragments->count = 0;
    if (fireworkSparkles)
        fireworkSparkles->count = 0;
    LevelState::maxColumnHeight = 14;

    RocketGame::clearLevel();
    // A lesson left half-way leaves no arrow behind on the next level.
    if (UIwidget* arrow = boardart::tree(uires::tree::TREE_TUTORIAL_ARROW); arrow && arrow->parent)
        arrow->parent->removeChild(arrow);
    LevelState::showLinks = 1;
    LevelState::resultsRequested = 0;
    GameManager::setup(level);
    // These values are written after the base setup so that they are the ones that stand, and
    // before the frames are built, because makeFrame copies goalLeft into pushRoundsLeft.
    if (level && level->challengeRound) {
        LevelState::goalLeft = 0;
        LevelState::timeLeft = 60;
    }
    // The sun sets over the level: from the upper left to below the bay's
    // horizon at the right, twice as slowly on an endless level.
    setSunPath(1, 200, -32, 700, 300, 1, level && level->endless ? 600.0f : 300.0f, kBayHorizon, kBayWaterBottom);
    registerPopMgr(fireworkPopMgr);
    registerPopMgr(expandingPopMgr);
    games::startGameSequence(uires::seq::SEQ_FIREWORK_HUD_IN);
    games::startGameSequence(uires::seq::SEQ_FIREWORK_START);
    playMusic(GameAssets::music("ogg\\Funky Loop.ogg"), true, true, true, false);

    const int columns = level ? level->columns : 6;
    const int flags = (level ? level->frameFlags : 0) | FrameFlag::kFeederPerColumn;
    // Both frames come from the same lambda, so the hidden one has the column count and flags of
    // the board its pieces are meant for. A null level gets six columns.
    auto makeFrame = [&] {
        auto* f = new RocketFrame(600, 508, 0);
        f->controller = this;
        f->createColumns(columns, flags);
        f->x = 472;
        f->y = 508;
        f->update(0);
        f->pushRoundsLeft = LevelState::goalLeft;
        return f;
    };
    board = makeFrame();
    generatorFrame = makeFrame();

    conveyorTimer = 1.0f;
    tileQueue.clear();
    resetTilePictureStats();
    stockLevelKinds(level ? level->params() : nullptr, 300);

    // A volcano challenge leaves here, before the campaign's trophy popup is considered.
    if (level && level->volcanoChallenge) {
        if (levelHooks.showChallengeIntro)
            levelHooks.showChallengeIntro();
        return;
    }
    LevelSetProgress* set = currentLevelSet;
    const LevelDef* slot = campaignSlot();
    if (set && slot && !set->isCompleted(set->current) && slot->trophy != 0) {
        showPopup(-1);
        showGamePopup(slot->trophy);
        games::startScreenSequence(uires::seq::SEQ_CHALLENGE_INTRO);
    }
}

// ---- Update ----

void RocketGame::updateTubeHighlights()
{
    // Works in three passes: find the column under the cursor, clear every highlight and set the
    // ones that apply, then ease each glow towards its highlight. Clearing first is what lets a
    // tube go dark when the cursor leaves it.
    if (!board)
        return;
    Stack* hovered = nullptr;
    if (UIwidget* root = games::gameRoot(); root && uiInput) {
        UIwidget* w = root->hitTestClickable(UIpoint{uiInput->cursorX, uiInput->cursorY});
        // The click id must lie in the push button range before it is turned into a column index;
        // id kFirstPush + 2, for example, means column 2, the third from the left if columns count
        // from 0.
        if (w && uiPointerReaches(w) && w->clickId >= kFirstPush && w->clickId < kFirstPush + kPushButtons)
            hovered = board->column(w->clickId - kFirstPush);
    }
    for (Stack* c = board->firstColumn; c; c = c->rightColumn)
        if (PushIn_Rocket* t = rocketTube(c))
            t->highlighted = 0;
    PushIn_Rocket* h = rocketTube(hovered);
    // These are the conditions under which pushColumn would fire, so a tube lights up only when a
    // press would do something.
    if (h && h->hasTiles() && !h->isPushing()) {
        h->highlighted = 1;
        // A two-wide piece lights every tube a push would fire with it.
        for (Stack* c = hovered; c->leftColumn; c = c->leftColumn) {
            PushIn_Rocket* here = rocketTube(c);
            PushIn_Rocket* left = rocketTube(c->leftColumn);
            if (!left || !left->hasTiles() || !joinedRight(left))
                break;
            (void)here;
            left->highlighted = 1;
        }
        for (Stack* c = hovered; c->rightColumn; c = c->rightColumn) {
            PushIn_Rocket* right = rocketTube(c->rightColumn);
            if (!right || !right->hasTiles() || !joinedLeft(right))
                break;
            right->highlighted = 1;
        }
    }
    for (Stack* c = board->firstColumn; c; c = c->rightColumn)
        if (PushIn_Rocket* t = rocketTube(c))
            t->glow = t->highlighted ? std::min(1.0f, t->glow + 4 * lastDt_) : std::max(0.0f, t->glow - 4 * lastDt_);
}

void RocketGame::update(float dt)
{
    // updateTubeHighlights takes no argument and reads the frame length from this field, so it
    // must be stored before that call.
    lastDt_ = dt;
    updateTubeHighlights();
    advanceSun(dt);
    LevelDef* level = LevelState::level;
    if (!levelDecided() && board) {
        // Refilled on every undecided frame, so push rounds do not run out during play; the value
        // is copied to goalLeft further down.
        board->pushRoundsLeft = 100;
        const float now = LevelState::timeLeft, before = LevelState::timeLeftPrev;
        // Comparing the clock with its previous value catches the crossing itself: from 20.01 to
        // 19.99 the test holds, while on the next frame the previous value is no longer above 20.
        if (level && !level->endless && now <= 20 && before > 20) {
            riseWarning(uires::str::STR_FIREWORK_WARNING_20);
            if (bonusOpen())
                dropBlueprint();
        }
        // Unlike the earlier warning, this one appears only while the bonus is still open, and it
        // also applies to endless levels.
        if (now <= 10 && before > 10 && bonusOpen()) {
            dropBlueprint();
            riseWarning(uires::str::STR_FIREWORK_WARNING_10);
        }
    }
    rainbowPhase += 0.5f * dt;
    // A loop and not a single subtraction, so that a very long frame still brings the phase back
    // to 1 or less. One cycle takes 2 units of time.
    while (rainbowPhase > 1)
        rainbowPhase -= 1;
    if (hudScore)
        hudScore->target() = static_cast<float>(LevelState::powerupPoints);
    tickCrowdMeter(dt);

    games::offerDangerHelp(board, 4, uires::seq::SEQ_FIREWORK_DANGER_HELP);
    if (board)
        LevelState::goalLeft = board->pushRoundsLeft;

    std::snprintf(hudTextNarrow_, sizeof hudTextNarrow_, "%d", LevelState::powerupPoints);
    char16_t* hudText = run().hudText;
    // Widens the digits one by one and stops after copying the terminator. The longest int, with
    // its sign, takes 11 characters, so it fits the 16 with room to spare.
    for (int i = 0; i < 15; ++i) {
        hudText[i] = static_cast<char16_t>(static_cast<unsigned char>(hudTextNarrow_[i]));
        if (!hudTextNarrow_[i])
            break;
    }
    hudText[15] = 0;
    if (auto* caption =
            dynamic_cast<UIwidgetT*>(boardart::widget(uires::tree::TREE_HUD_LEVEL, uires::wid::W_HUD_POINTS)))
        caption->setTextRaw(hudText, true);

    // During the countdown the meters and the points caption are already kept up to date, but the
    // stack itself does not move.
    if (LevelState::countdown > 0)
        return;
    StackGame::update(dt);
    holdPopsWhileCarried();
    if (!levelDecided()) {
        if (isGoalMet())
            onLevelWon();
        else if (LevelState::timeLeft == 0)
            return;
    }
    if (!LevelState::tutorialActive && challengeRound() && board) {
        // Starts out true, so a board without a single tile counts as cleared just like one that
        // holds nothing but scaffolds. One other tile ends both loops.
        bool onlyScaffolds = true;
        for (Stack* c = board->firstColumn; c && onlyScaffolds; c = c->rightColumn)
            for (Tile* t = c->bottom; t && onlyScaffolds; t = t->up)
                onlyScaffolds = isScaffold(t);
        if (onlyScaffolds)
            onBoardEmpty();
    }
}

// ---- The Blueprint ----

bool RocketGame::bonusOpen()
{
    const LevelDef* slot = campaignSlot();
    return slot && slot->noBonus == 0;
}

void RocketGame::dropBlueprint()
{
    TilePicture* blueprint = findTilePicture(TileKind::kBlueprint);
    if (!blueprint || !board || board->count == 0)
        return;
    for (int i = 0; i < 3; ++i) {
        SubImage* cell = blueprint->cell(i);
        // A count above 1 is taken to mean that a tile already shows this cell, so a second drop
        // adds just the cells that are absent and makes no duplicates.
        if (!cell || cell->refCount() > 1)
            continue;
        auto* t = new Tile(cell, false);
        t->popManager = expandingPopMgr;
        t->overlayId = cell->index + 70;
        // Fewer columns than six take the drop in their last column.
        const int want = static_cast<int>(frand(6.0f));
        // The clamp favours the last column on a narrow board: with four columns the wanted values
        // 3, 4 and 5 all land in column 3, so it receives about half of the drops.
        Stack* c = board->column(std::min(want, static_cast<int>(board->count) - 1));
        if (c)
            c->insertTiles(t, 16, 0.0001f, false);
        else
            delete t;
    }
}

bool RocketGame::onCleared(int, Tile*)
{
    // The offer pages of an earlier picture leave on every completed picture.
    for (int tree = uires::tree::TREE_OFFER_PICTURE_0; tree <= uires::tree::TREE_OFFER_PICTURE_12; tree += 2)
        if (UIwidget* page = boardart::tree(tree); page && page->parent)
            page->parent->removeChild(page);
    return false;
}

void RocketGame::onPictureCompleted(int kind, Tile*)
{
    if (kind != TileKind::kBlueprint)
        return;
    LevelDef* slot = campaignSlot();
    if (!slot)
        return;
    // Set before the range test, so completing the picture closes the bonus even when no offer
    // page belongs to bonusLeft. checkLevelEnd reads this mark to tell a win from a loss.
    slot->noBonus = 1;
    const int n = slot->bonusLeft;
    if (n < 10 || n > 22)
        return;
    // Offer trees are spaced two ids apart: a bonusLeft of 12 gives TREE_OFFER_ITEM_0 + 4, and 10
    // gives the first one. The range test above keeps the result within thirteen pages.
    LevelState::offerItemId = uires::tree::TREE_OFFER_ITEM_0 + 2 * (n - 10);
    games::startScreenSequence(uires::seq::SEQ_FIREWORK_OFFER);
    playSample("sfx\\cuckoo.wav", 0.5f);
}

// ---- Tiles ----

Tile* RocketGame::takeQueuedTile()
{
    // Refills once at most. The result can still be null, for example when there is no generator
    // frame, so callers have to test it.
    Tile* t = tileQueue.pop();
    if (!t) {
        refillQueue();
        t = tileQueue.pop();
    }
    return t;
}

Tile* RocketGame::makeTile()
{
    // In recycling mode only tiles already queued are handed out: there is no refill and no
    // special piece, and an empty queue gives null.
    if (LevelState::recycleTiles)
        return tileQueue.pop();
    const LevelDef* level = LevelState::level;
    const GameParams* p = level ? level->params() : nullptr;
    // The share of the time used up; an untimed level counts as just begun.
    const float limit = level ? level->timeLimit : 0.0f;
    // With a limit of 300 and 149 left this is 1 - 150 / 300 = 0.5, so half of the time counts as
    // used.
    const float used = limit > 0 ? 1 - (LevelState::timeLeft + 1) / limit : 0.0f;
    float chance = 0;
    TilePicture* blueprint = findTilePicture(TileKind::kBlueprint);
    // The cast to unsigned makes a negative goal count as large too.
    bool largeGoal = level && static_cast<unsigned>(level->goal) >= 5u;
    float shown = 0;
    if (blueprint && largeGoal)
        for (int i = 0; i < 3; ++i)
            if (const SubImage* c = blueprint->cell(i); c && c->useCount() > 0)
                shown += 0.25f;
    // On a large goal each Blueprint cell in play is worth 0.25, and another may come only while
    // that sum lags behind the used time. With one cell out, nothing more comes until a quarter of
    // the time has gone. An untimed level has used 0, so a large goal there never gets a cell this
    // way.
    if (!largeGoal || shown < used) {
        chance = 0.25f;
        for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn)
            if (c->pushIn && c->pushIn->hasTiles())
                chance += 0.15f;
    }
    if (level && level->bonusLeft != 0 && blueprint && chance > random01())
        if (Tile* t = blueprint->spawnTile()) {
            t->popManager = expandingPopMgr;
            // The overlay follows the cell, so cells 0, 1 and 2 get 70, 71 and 72. dropBlueprint
            // uses the same numbering, and the two have to stay in step.
            t->overlayId = t->cell ? t->cell->index + 70 : 70;
            return t;
        }
    if (p && p->bombTiles && random01() < 0.05f)
        if (TilePicture* bomb = findTilePicture(TileKind::kBomb))
            if (Tile* t = bomb->spawnTile()) {
                t->popManager = expandingPopMgr;
                t->overlayId = -1;
                return t;
            }
    Tile* t = takeQueuedTile();
    if (!t)
        return nullptr;
    if (p && p->rainbowTiles && random01() < 0.05f && t->cell)
        if (TilePicture* rainbow = findTilePicture(TileKind::kFireworkRainbow))
            t->setSubImage(rainbow->cell(t->cell->index));
    maybeGiveCoin(t);
    return t;
}

Tile* RocketGame::makeTileAvoiding(SubImage* cell)
{
    // Topping up early gives the search below more pieces to choose from.
    if (tileQueue.count < 10)
        refillQueue();
    if (tileQueue.hasFreeTile(cell)) {
        TileList aside;
        Tile* result = nullptr;
        // Bounded by the queue's length: every tile drawn is either the
        // result or set aside, and the queue refills at most once per draw.
        for (int tries = tileQueue.count + 16; tries > 0 && !result; --tries) {
            Tile* t = makeTile();
            if (!t)
                break;
            const bool chained = t->up != nullptr;
            // A tile whose cell comes directly after the given one in its picture is refused, so a
            // tube is not handed the very next part of the piece it shows.
            const bool continues = cell && t->cell && t->cell->prevRow == cell;
            if (chained || continues || (!cell && chained))
                aside.push(t, true);
            else
                result = t;
        }
        // The refused tiles must go back to the queue before returning; otherwise they would be
        // lost from play along with the local list.
        recycleTiles(&aside);
        return result;
    }
    // A fresh middle piece of an allowed kind other than the cell's own,
    // drawn until one comes up. When no kind can come up there is none:
    // drawing for ever would hang the level (a level of one firework kind
    // whose tube shows that kind).
    const TilePicture* avoid = cell ? cell->picture : nullptr;
    auto drawable = [avoid](const TilePicture* pic) { return pic && pic->copies > 0 && pic != avoid; };
    bool any = false;
    // Proves that at least one kind qualifies before the random loop starts, as that loop has no
    // other way to end.
    for (int k = 0; k < kFreshKinds && !any; ++k)
        any = drawable(findTilePicture(TileKind::kFireworkRed + k));
    if (!any)
        return nullptr;
    TilePicture* chosen = nullptr;
    while (!drawable(chosen))
        chosen = findTilePicture(TileKind::kFireworkRed + static_cast<int>(frand(kFreshKinds)));
    // Cell 1 is the middle piece, which is also the only cell index maybeGiveCoin accepts.
    auto* t = new Tile(chosen->cellCount >= 2 ? chosen->cell(1) : nullptr, false);
    maybeGiveCoin(t);
    return t;
}

void RocketGame::recycleTiles(TileList* list)
{
    if (!list)
        return;
    // Each tile leaves one list before it enters the other, so it is never in both. The false flag
    // is the one addRow uses for the rest of a wide piece.
    while (Tile* t = list->pop())
        tileQueue.push(t, false);
}

void RocketGame::refillQueue()
{
    const LevelDef* level = LevelState::level;
    const GameParams* p = level ? level->params() : nullptr;
    if (!generator_ || !generatorFrame)
        return;
    const float r = random01();
    // Squaring the draw favours easy boards: at speed 1 a draw of 0.5 gives 2 where an unsquared
    // one would give 4, and the value stays at or below 8. Without a level it is 0.
    generator_->generate(StackBoardGenerator::difficultyFor(r * r * (level ? level->speed : 0.0f) * 8));
    // Saved after generate has run, so what gets restored below is the setting in force at that
    // point.
    const uint8_t wasOn = generator_->horizontalBonds;
    // When wide pieces already hold their allowed share, this one filling is made without sideways
    // bonds. The switch is put back right afterwards, so the next refill decides afresh.
    if (p && wideShare() >= p->maxWideShare)
        generator_->horizontalBonds = 0;
    generator_->fillFrame(generatorFrame);
    generator_->horizontalBonds = wasOn;
    generator_->readFrame(tileQueue, generatorFrame);
}

float RocketGame::wideShare() const
{
    // Queued tiles enter only the total, while wide pieces are counted on the board and in the
    // hand. With 20 queued and 10 in play, two of them starting a wide piece, the share is 2 / 30,
    // about 0.07.
    int wide = 0, all = tileQueue.count;
    auto count = [&](const StackFrame* f) {
        for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up) {
                ++all;
                // Only the left end of a joined run matches, so a wide piece counts once and not
                // once per tile.
                if (t->right && !t->left)
                    ++wide;
            }
    };
    count(board);
    count(hand);
    // The lower bound of 1 avoids a division by zero when there are no tiles at all.
    return static_cast<float>(wide) / static_cast<float>(std::max(all, 1));
}

Tile* RocketGame::findBoardTileOfCell(int cellIndex) const
{
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            if (t->cell && t->cell->index == cellIndex)
                return t;
    return nullptr;
}

Tile* RocketGame::findHandTileOfCell(int cellIndex) const
{
    for (Stack* c = hand ? hand->firstColumn : nullptr; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            if (t->cell && t->cell->index == cellIndex)
                return t;
    return nullptr;
}

void RocketGame::addRow(float row)
{
    if (!board)
        return;
    Stack* c = board->firstColumn;
    while (c) {
        Tile* piece = makeTile();
        // Without a piece the row stays short: the columns to the left are filled and the others
        // get nothing.
        if (!piece)
            return;
        if (!(piece->flags & (Tile::JoinLeft | Tile::JoinRight))) {
            c->insertTiles(piece, row, 0.0001f, false);
            c = c->rightColumn;
            continue;
        }
        // A two-wide piece is laid out from this column to the right.
        while (piece && c) {
            // Until it is laid out, a wide piece hangs together through up and down. These links
            // must be cut before each part enters its own column, where they mean the tile above
            // and below.
            Tile* next = piece->up;
            piece->up = piece->down = nullptr;
            if (next)
                next->down = nullptr;
            // The last column has been reached with a part left over, so the bond is cut on both
            // sides. With six columns, a two-wide piece that starts in the sixth leaves its left
            // part there as a single tile, and its right part returns to the queue.
            if (!c->rightColumn && next) {
                piece->right = nullptr;
                piece->flags &= static_cast<uint16_t>(~Tile::JoinRight);
                next->left = nullptr;
                next->flags &= static_cast<uint16_t>(~Tile::JoinLeft);
            }
            c->insertTiles(piece, row, 0.0001f, false);
            c = c->rightColumn;
            piece = next;
        }
        if (piece) {
            // The columns ran out: the rest goes back to the queue's head.
            tileQueue.push(piece, false);
            return;
        }
    }
}

void RocketGame::addTwoRows()
{
    addRow(16);
    addRow(16);
}

bool RocketGame::isBusy()
{
    if (fireworkPopMgr && fireworkPopMgr->pending)
        return true;
    return StackGame::isBusy();
}

// The results wait until the count of live coins has dropped to zero.
bool RocketGame::canShowResults() { return liveCoinCount == 0; }

void RocketGame::updateSpeed()
{
    const int d = games::challengeDifficulty();
    const float m = d == 1 ? 2.0f : d == 2 ? 3.0f : 1.0f;
    // Speed grows steadily with time played: after 120 units the factor is 3 normally, 5 at
    // difficulty 1 and 7 at difficulty 2.
    LevelState::speedFactor = 1 + LevelState::elapsed / 60 * m;
}

void RocketGame::onFeedFinished()
{
    if (LevelState::timeLeft == 0) {
        if (board)
            board->pushRoundsLeft = 0;
        LevelState::feedEnabled = 0;
    }
}

// ---- Commands ----

void RocketGame::pushColumn(int index)
{
    Stack* c = board ? board->column(index) : nullptr;
    PushIn* tube = c ? c->pushIn : nullptr;
    // An empty tube or one still in motion ignores the press, so a second press during a push does
    // nothing.
    if (!tube || !tube->hasTiles() || tube->isPushing())
        return;
    auto fire = [this](PushIn* t) {
        t->pushNow();
        // The replacement is chosen against the cell at the tube's bottom, so that cell is read
        // here, after the push has begun. makeTileAvoiding may return null, and that is passed on.
        t->loadNext(makeTileAvoiding(t->tube && t->tube->bottom ? t->tube->bottom->cell : nullptr));
    };
    fire(tube);
    // Follows the bonds outwards so that a wide piece leaves all its tubes in the same call. Each
    // bond is read after its tube has fired, so the walk depends on the fired piece still being
    // found at the tube's bottom.
    for (Stack* r = c; r && joinedRight(r->pushIn) && r->rightColumn && r->rightColumn->pushIn; r = r->rightColumn)
        fire(r->rightColumn->pushIn);
    for (Stack* l = c; l && joinedLeft(l->pushIn) && l->leftColumn && l->leftColumn->pushIn; l = l->leftColumn)
        fire(l->leftColumn->pushIn);
}

void RocketGame::onCommand(int id)
{
    if (id >= kFirstPush && id < kFirstPush + kPushButtons) {
        // In the tutorial the push buttons stay dead until the step is past 3 and feeding is on.
        if (LevelState::tutorialActive && !(LevelState::tutorialStep > 3 && LevelState::feedEnabled))
            return;
        pushColumn(id - kFirstPush);
        return;
    }
    onTutorialCommand(id);
}

// ---- Crowd ----

void recordCompletedChain(Tile* first)
{
    int n = 0;
    for (Tile* t = first; t; t = t->up)
        ++n;
    RocketRun& r = RocketGame::run();
    // A chain below the minimum has no effect at all: no points, no extra time, and the burst
    // window is not extended.
    if (n < r.minChainLength)
        return;
    ++r.burstChains;
    r.burstTiles += n;
    if (LevelState::level && LevelState::level->endless)
        LevelState::timeLeft += static_cast<float>(n);
    // Each counted chain restarts the window, so chains less than 0.1 apart join one burst however
    // many follow.
    r.burstTimer = 0.1f;
}

void feedCrowdMeter(float amount)
{
    if (amount < 0)
        return;
    RocketRun& r = RocketGame::run();
    // The start is noted only for the first feed of a rise. Later feeds just lift the target, so
    // the cheer at the end is measured over the whole climb.
    if (r.crowdRiseStart < 0)
        r.crowdRiseStart = r.crowdMeter;
    r.crowdTarget += amount;
}

void RocketGame::tickChainBurst()
{
    RocketRun& r = run();
    // While the window is open more chains may still join, so scoring waits. Afterwards both
    // counters are cleared, which keeps a burst from being scored twice.
    if (r.burstTimer > 0)
        return;
    if (r.burstChains > 0)
        scoreChainBurst();
    r.burstChains = r.burstTiles = 0;
}

void RocketGame::scoreChainBurst()
{
    RocketRun& r = run();
    // Squaring the number of chains rewards simultaneous launches: two rockets of three tiles in
    // one burst give 4 + 6 = 10, but apart they give 1 + 3 = 4 each, 8 in all.
    const int v = r.burstChains * r.burstChains + r.burstTiles;
    // Has to come before feedCrowdMeter, so that the payout depends on the mood before this burst.
    // A score of 10 pays 10 coins at target 0 and 20 at target 1, and feeding adds 10 / 92, about
    // 0.11.
    r.crowdCoinsPending += static_cast<int>(2.0f * static_cast<float>(v) * std::min(0.5f + 0.5f * r.crowdTarget, 1.0f));
    feedCrowdMeter(static_cast<float>(v) / 92.0f);
}

void RocketGame::tickCrowdMeter(float dt)
{
    RocketRun& r = run();
    if (r.burstTimer > 0)
        r.burstTimer -= dt;
    if (r.crowdRiseStart >= 0) {
        for (MicW* m : hudMics)
            if (m)
                m->on = 1;
        // Held at -2 during the rise, so that once it ends the meter rests for 2 units of time
        // before it starts to fall.
        r.crowdHoldTimer = -2;
        r.crowdMeter += 0.5f * dt;
        // Snaps to the target on arrival, or as soon as the meter passes 1, so a very large target
        // does not prolong the climb.
        if (r.crowdTarget <= r.crowdMeter || r.crowdMeter > 1) {
            r.crowdMeter = r.crowdTarget;
            // The strength is the height climbed plus a quarter of the starting level: a rise from
            // 0.4 to 0.8 gives 0.4 + 0.1 = 0.5.
            playCrowdSounds(r.crowdTarget - r.crowdRiseStart + 0.25f * r.crowdRiseStart);
            r.crowdTarget = std::min(r.crowdTarget, 1.0f);
            if (!levelDecided() && !challengeRound()) {
                UIwidget* frame = boardart::widget(uires::tree::TREE_HUD_LEVEL, uires::wid::W_HUD_APPLAUSE);
                const float x = frame ? frame->absX + frame->w / 2 : 766.0f;
                const float y = frame ? frame->absY + (1 - r.crowdMeter) * frame->h : 300.0f;
                for (int i = 0; i < r.crowdCoinsPending; ++i) {
                    auto* coin = new EFFECT_Coin(x, y, 74, 510, 32, 32);
                    // The coins start one after another, at 1.0, 1.15, 1.30 and so on.
                    coin->delay = 1.0f + 0.15f * static_cast<float>(i);
                    addEffect(coin, 6, true);
                }
            }
            // Cleared even when no coins were made, so points gathered in a challenge round or
            // after the decision are dropped and not paid later.
            r.crowdCoinsPending = 0;
            r.crowdRiseStart = -1;
        }
        return;
    }
    if (r.crowdHoldTimer >= 0) {
        for (MicW* m : hudMics)
            if (m)
                m->on = 0;
        if (!levelDecided()) {
            const float speed = LevelState::level ? LevelState::level->speed : 0.0f;
            // The loss goes with the cube of the meter, so a full one sinks fast and a low one
            // lingers: at speed 1 the rate is 0.115 at level 1 but about 0.014 at 0.5.
            r.crowdMeter -= dt * r.crowdMeter * r.crowdMeter * r.crowdMeter * 0.1f * (speed + 0.15f);
            if (r.crowdMeter < 0) {
                r.crowdMeter = r.crowdHoldTimer = r.crowdTarget = 0;
                return;
            }
        }
    } else {
        r.crowdHoldTimer += dt;
    }
    // Outside a rise the target follows the meter, so the next feed adds to the level now shown
    // and not to an older peak.
    r.crowdTarget = r.crowdMeter;
}

int RocketGame::crowdVoices(float x, float leftPan, float rightPan, CrowdVoice out[kMaxCrowdVoices])
{
    if (x < 0)
        return 0;
    const float a = std::min(x, 1.0f);
    // The base volume grows with the strength and stops at 0.25, reached at a strength of 0.125;
    // beyond that a stronger cheer adds voices instead.
    const float d = std::min(2 * a, 0.25f);
    constexpr const char* kClap = "sfx\\crowd\\clap small.ogg";
    constexpr const char* kCheer = "sfx\\crowd\\cheer small.ogg";
    int n = 0;
    out[n++] = {kClap, d, 0, -1, -1};
    // Two echoes of the clap, one to each side.
    if (a > 0.2f) {
        out[n++] = {kClap, d, 10000, leftPan, -1};
        out[n++] = {kClap, d, 20000, -1, rightPan};
    }
    // This range ends where the medium clap begins, so the two never sound together. At full
    // strength that leaves the clap, two echoes, the medium clap and two cheers: six voices,
    // exactly what the array holds. A new voice needs a larger kMaxCrowdVoices.
    if (a >= 0.3f && a < 0.45f)
        out[n++] = {kCheer, 0.25f * d, 200, -1, -1};
    if (a >= 0.45f)
        out[n++] = {"sfx\\crowd\\clap medium.ogg", 0.5f * d, 200, -1, -1};
    if (a >= 0.6f)
        out[n++] = {"sfx\\crowd\\Cheer medium.ogg", 0.5f * d, 200, -1, -1};
    if (a >= 0.8f)
        out[n++] = {kCheer, d, 200, -1, -1};
    return n;
}

void RocketGame::playCrowdSounds(float x)
{
    if (x < 0)
        return;
    // The echoes' pans are drawn whether or not the sound is heard, so the
    // game's random sequence does not depend on the mute switch.
    const bool echoes = std::min(x, 1.0f) > 0.2f;
    const float leftPan = echoes ? 0.25f + 0.5f * frand(1.0f) : 0.0f;
    const float rightPan = echoes ? 0.25f + 0.5f * frand(1.0f) : 0.0f;
    if (QMSound::isMuted())
        return;
    CrowdVoice voices[kMaxCrowdVoices];
    const int n = crowdVoices(x, leftPan, rightPan, voices);
    for (int i = 0; i < n; ++i) {
        QMWave* w = GameAssets::sample(voices[i].sample);
        if (!w)
            continue;
        // The first voice is started as it is, so a delay or gain given to it in crowdVoices would
        // have no effect.
        if (i == 0) {
            QMSound::play(w, false, voices[i].volume, 1.0f);
            continue;
        }
        if (QMActiveWave* v = QMSound::playEffect(w, false, voices[i].volume, 1.0f).get()) {
            v->startDelayFrames += voices[i].delayFrames;
            // Zero is a real gain that silences a side, so only negative values mean that the side
            // is left alone.
            if (voices[i].leftGain >= 0)
                v->leftGain = voices[i].leftGain;
            if (voices[i].rightGain >= 0)
                v->rightGain = voices[i].rightGain;
        }
    }
}

// ---- End ----

bool RocketGame::endDecided(bool& answer)
{
    // During the countdown the test is decided with the answer false; for a lost or won level the
    // answer is true.
    answer = LevelState::countdown <= 0;
    if (LevelState::countdown > 0 || LevelState::lost)
        return true;
    if (LevelState::won) {
        finishLevel();
        return true;
    }
    return false;
}

bool RocketGame::checkLevelEnd()
{
    if (bool answer = false; endDecided(answer))
        return answer;
    if (LevelState::timeLeft == 0) {
        LevelState::spareTimer = 0;
        if (board)
            board->pushRoundsLeft = 0;
        LevelState::feedEnabled = 0;
        const LevelDef* slot = campaignSlot();
        // Without a campaign slot, as in a volcano challenge, there is no bonus to earn and the
        // clock's end counts as a win. With a slot it is a win only if noBonus is set, and an
        // endless level ends in a loss either way.
        const bool bonusDone = slot ? slot->noBonus != 0 : true;
        if (bonusDone && !(LevelState::level && LevelState::level->endless))
            onLevelWon();
        else
            onLevelLost();
        // Saved after the outcome has been set, so the profile is written with the result already
        // applied.
        if (levelHooks.saveProfile)
            levelHooks.saveProfile();
    }
    return true;
}

// ---- Drawing ----

void RocketGame::draw(QMGraphics* g)
{
    if (!g)
        return;
    // The captions and the tutorial arrow are drawn before the stack, so whatever the stack draws
    // in the same place covers them.
    games::drawMeterCaption(g, uires::str::STR_FIREWORK_CAPTION_UP, 0xFFFFFFFFu, -2, 330, 200, Vec2{0, -1}, Vec2{1, 0});
    games::drawMeterCaption(g, uires::str::STR_FIREWORK_CAPTION_DOWN, 0xFFFFFFFFu, 163, 130, 200, Vec2{0, 1},
                            Vec2{-1, 0});
    // The lessons' arrow, whenever its tree hangs anywhere.
    if (UIwidget* panel = boardart::tree(uires::tree::TREE_TUTORIAL_ARROW); panel && panel->parent)
        panel->draw(g);
    StackGame::draw(g);
}
