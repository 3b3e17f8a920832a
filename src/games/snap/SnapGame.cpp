/*
 * Runs a pairs board: cards are queued in shuffled pairs, dropped into the columns, turned by
 * clicks and taken off two by two. setup builds the board and shuffles the faces, onBoardEmpty
 * makes the first fill, and updatePlay then steps the board, handles the click, turns a mismatch
 * back and supplies new cards. A match passes from the game to the cards: pickCard marks both and
 * lets go of them, and SnapTile::update later bursts them, counts the pair and sends the coins.
 * Both sides share the counters in SnapGame::run(), so setup has to renew that record before play.
 */
#include "games/snap/SnapGame.h"

#include <algorithm>

#include "audio/QMOggStream.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/ImageEffects.h"
#include "fx/Particles.h"
#include "games/GameHooks.h"
#include "games/MeterCaption.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Pool.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIwidgetT.h"
#include "widgets/PopupOverlay.h"

namespace {

constexpr int kFaceSize = 64;
constexpr int kFaceColumns = 4;
// Where the pair coins fly: the coin counter of the HUD.
constexpr float kPairCoinX = 90, kPairCoinY = 110;
// Cards drop in at this row and this speed.
constexpr float kDropRow = 16;
constexpr float kDropSpeed = 0.0001f;
constexpr float kPairBurstDelay = 1;
constexpr float kComboWindow = 3;
constexpr float kMismatchWait = 0.75f;
constexpr float kClockBonus = 30;

// False without a level, so a board driven with none counts its pairs the campaign's way.
bool volcanoChallenge() { return LevelState::level && LevelState::level->volcanoChallenge; }

// The volume is drawn before the pitch (a call's arguments may be worked out
// in either order).
void playTurnSound()
{
    const float volume = 0.05f + frand(0.05f);
    const float pitch = 1.5f + frand(0.5f);
    boardFx()->sound(snapsfx::Chest, volume, pitch);
}

// The sheet is read row by row: face 6 is column 2 of row 1, at (128, 64). The clamp keeps a bad
// face number inside the sixteen cells.
UIrect faceSource(int face)
{
    const int f = std::clamp(face, 0, 15);
    return UIrect{static_cast<float>(f % kFaceColumns * kFaceSize), static_cast<float>(f / kFaceColumns * kFaceSize),
                  static_cast<float>(kFaceSize), static_cast<float>(kFaceSize)};
}

BlockPool<sizeof(SnapTile), 32>& cardPool()
{
    static BlockPool<sizeof(SnapTile), 32> pool;
    return pool;
}

BlockPool<sizeof(SnapFrame), 1>& snapFramePool()
{
    static BlockPool<sizeof(SnapFrame), 1> pool;
    return pool;
}

SnapTile* newCard(int face)
{
    TilePicture* p = findTilePicture(TileKind::kSnap);
    auto* t = new SnapTile(p ? p->cell(0) : nullptr, false);
    t->face = face;
    return t;
}

SnapTile* asCard(Tile* t) { return dynamic_cast<SnapTile*>(t); }

} // namespace

// ---- Cards ----

void* SnapTile::operator new(std::size_t size) { return cardPool().take(size); }
void SnapTile::operator delete(void* p, std::size_t size) { cardPool().give(p, size); }

// Copies the turn and the face but not popTimer, state or the combo fields, so a copy of a found
// card is a card in play again.
SnapTile::SnapTile(const SnapTile& s, bool noRef) : Tile(s, noRef), flip(s.flip), faceUp(s.faceUp), face(s.face) {}

Tile* SnapTile::clone(bool noRef) { return new SnapTile(*this, noRef); }

// The factor just under 8 gives the eight frames nearly equal shares of the turn while a full turn
// still lands on 7: 0.5 gives 3.995, frame 3, and 1 gives 7.99, frame 7.
int SnapTile::turnFrame(float f) { return std::clamp(static_cast<int>(std::clamp(f, 0.0f, 1.0f) * 7.99f), 0, 7); }

// The combo is copied now, because further pairs may raise the count, or its window may close,
// before this card bursts. The state leaves 0 here, which makes pickCard refuse the card from now
// on.
void SnapTile::match(bool first)
{
    popTimer = kPairBurstDelay;
    comboIndex = SnapGame::run().comboCount;
    state = first ? 2 : 1;
}

void SnapTile::burst()
{
    shatter(0);
    QMSprite* faces = boardart::image(uires::img::IMG_MEMORY_CARDS);
    const UIrect* r = boardart::rect(uires::rect::RECT_SNAP_CARD_UP);
    if (!faces)
        return;
    // Centred on the face as the card draws it: its top at the card's top.
    const float h = r ? r->h : LevelState::tileHeight;
    // A card's y is its bottom edge, so with a height of 90 the image is centred 58 above it.
    addEffect(new EFFECT_ExpImage(faces, faceSource(face), x, y - h + kFaceSize / 2.0f, 1, 3), 7, true);
}

int SnapTile::update(float dt)
{
    const int result = Tile::update(dt);
    // A whole turn takes a third of a second. The clamp makes flip end on exactly 1, which the
    // equality test in isOpen relies on.
    flip = std::clamp(flip + (faceUp ? kTurnRate * dt : -kTurnRate * dt), 0.0f, 1.0f);
    if (state == 0 || popTimer <= 0)
        return result;
    // The step that brings the timer to zero is the one that bursts the card; the test above turns
    // later calls away, so nothing is counted or paid twice.
    popTimer -= dt;
    if (popTimer > 0)
        return result;

    burst();
    const float H = LevelState::tileHeight;
    // Both cards of a pair come through here, but the pair, its clock bonus, its sound and its
    // combo text belong to the first card alone.
    if (state == 2) {
        ++SnapGame::run().pairsFound;
        if (volcanoChallenge()) {
            ++SnapGame::run().snaps;
            if (face == kClockFace)
                LevelState::timeLeft += kClockBonus;
        } else {
            GameManager::decrementGoal();
        }
        // powerup1 to powerup6 by the combo index; longer combos keep the sixth.
        boardFx()->sound(static_cast<Sfx>(static_cast<int>(Sfx::Powerup1) + std::clamp(comboIndex, 0, 5)), 0.5f, 1);
        // A single pair shows no text. The text rises midway between the two cards, from the
        // partner's place that pickCard stored in the first card.
        if (comboIndex > 1) {
            char16_t combo[32];
            formatText(combo, 32, "%dx Combo", comboIndex);
            const float cx = (x + partnerX) / 2, cy = (y + partnerY) / 2 - H / 2 - 8;
            if (PARTICLE_T* p =
                    spawnRisingText(combo, 0xFFFFFFFFu, cx, cy, 1, 1 + 0.1f * static_cast<float>(comboIndex - 1),
                                    boardart::font(uires::font::FONT_MAIN))) {
                p->vy = -600;
                p->drag = 4;
            }
        }
    }
    // Outside the test for the first card, so both cards pay: a combo of 3 sends three coins from
    // each, six for the pair, started 0, 0.1 and 0.2 seconds after the burst.
    for (int i = 0; i < comboIndex; ++i) {
        auto* coin = new EFFECT_Coin(x, y - H / 2 - 8, kPairCoinX, kPairCoinY, 32, 32);
        coin->delay = 0.1f * static_cast<float>(i);
        coin->popIn = 1;
        coin->scale = 2;
        addEffect(coin, 6, true);
    }
    return 0;
}

void SnapTile::draw(QMGraphics* g, float dx, float dy, float scale)
{
    Tile::draw(g, dx, dy, scale);
    if (!g || (flags & Hidden))
        return;
    const UIrect* r = boardart::rect(uires::rect::RECT_SNAP_CARD_DOWN + turnFrame(flip));
    QMSprite* frames = boardart::image(uires::img::IMG_SNAP_CARD_FRAMES);
    if (!r)
        return;
    const float px = x + dx, py = y + dy;
    const float left = px - r->w / 2, top = py - r->h;
    // The face is drawn whatever the turn, and the frame must follow it: the frame's picture
    // covers the face until the card has turned.
    if (QMSprite* faces = boardart::image(uires::img::IMG_MEMORY_CARDS)) {
        const UIrect s = faceSource(face);
        const float fx = left + (r->w - kFaceSize) / 2;
        g->drawSpriteCoords(faces, fx, top, fx + kFaceSize, top + kFaceSize, s.x, s.y, s.x + s.w, s.y + s.h);
    }
    if (!frames)
        return;
    g->drawSpriteCoords(frames, left, top, left + r->w, top + r->h, r->x, r->y, r->x + r->w, r->y + r->h);
    if (flags & (Marked | Pressed)) {
        // The frame once more, added in white, while the mouse is on the card.
        const int saved = frames->blendMode;
        frames->blendMode = BlendAdditive;
        g->drawSpriteCoordsColour(frames, 0xBFFFFFFFu, left, top, left + r->w, top + r->h, r->x, r->y, r->x + r->w,
                                  r->y + r->h);
        // The sprite is shared by the cards, so without this the next card's frame would be drawn
        // additively too.
        frames->blendMode = saved;
    }
}

// ---- Board ----

void* SnapFrame::operator new(std::size_t size) { return snapFramePool().take(size); }
void SnapFrame::operator delete(void* p, std::size_t size) { snapFramePool().give(p, size); }

void SnapFrame::createColumns(int n, int flags)
{
    // The columns have to exist before the loop below can give them their push-in and halve their
    // gravity.
    StackFrame::createColumns(n, flags);
    // Every card is a whole picture of its own: the completion pass would
    // take them all off the board as they land.
    completionEnabled = 0;
    int i = 0;
    for (Stack* c = firstColumn; c; c = c->rightColumn, ++i) {
        c->setPushIn(new PushIn(i));
        c->gravity *= 0.5f;
    }
}

bool SnapFrame::update(float dt)
{
    StackFrame::update(dt);
    return true;
}

// ---- Program-wide state ----

void SnapGame::resetState() { resetIdleRun<SnapRun>(); }

// ---- Level ----

SnapGame::~SnapGame() { SnapGame::clearLevel(); }

void SnapGame::clearLevel()
{
    // The picks point at cards that go with the board, so they are dropped before the board is
    // cleared.
    firstPick = secondPick = nullptr;
    StackGame::clearLevel();
    tileQueue.clear();
}

void SnapGame::setup(LevelDef* level)
{
    // A level under the level screen starts on a fresh record already;
    // one driven by itself starts the idle record afresh.
    run() = SnapRun{};
    firstPick = secondPick = nullptr;

    // The minigames' loop plays at a quarter of its recording's level.
    QMOggStream* loop = GameAssets::music("ogg\\Minigame.ogg");
    if (loop)
        loop->wave.volume = 0.25f;
    playMusic(loop, true, true, true, false);
    SnapGame::clearLevel();
    GameManager::setup(level);
    LevelState::showLinks = 0;
    LevelState::resultsRequested = 0;
    games::clearUI();
    games::startGameSequence(uires::seq::SEQ_SNAP_START);

    auto* frame = new SnapFrame(620, 560);
    board = frame;
    frame->controller = this;
    frame->createColumns(kColumns, level ? level->frameFlags : 0);
    frame->x = 476;
    frame->width = 600;
    frame->y = 560;

    LevelState::feedEnabled = 0;
    registerPopMgr(fruitPopMgr);
    registerPopMgr(expandingPopMgr);
    defaultPopMgr = nullptr; // cards leave only when the game takes a pair off
    frame->update(0);
    resetTilePictureStats();

    // A deal of no faces would have no window to draw from.
    facesPerDeal = std::clamp(level ? level->gameOption : 1, 1, kFaces);
    // Two counts start from the goal: pairsLeft falls as pairs are dealt into the queue, goalLeft
    // as campaign pairs burst.
    LevelState::goalLeft = pairsLeft = level ? level->goal : 0;
    faceOffset = 0;
    int* faceTable = run().faceTable;
    for (int f = 0; f < kFaces; ++f)
        faceTable[f] = -1;
    // Puts faces 0 to 14 into random free slots, -1 marking a free one, so each face appears once.
    // A free slot is left for every face, so the search ends. The clock face, 15, stays out of the
    // table.
    for (int i = 0; i < kFaces; ++i) {
        int slot = irand(kFaces);
        while (faceTable[slot] != -1)
            slot = irand(kFaces);
        faceTable[slot] = i;
    }

    showPopup(-1);
    showPopup(volcanoChallenge() ? uires::tree::TREE_SNAP_CHALLENGE_INTRO : uires::tree::TREE_SNAP_INTRO);
    games::startScreenSequence(uires::seq::SEQ_CHALLENGE_INTRO);
}

void SnapGame::dealPairs()
{
    if (pairsLeft <= 0)
        return;
    const int k = std::min(pairsLeft, kFaces);
    pairsLeft -= k;
    const bool clocks = volcanoChallenge();
    for (int n = 0; n < k; ++n) {
        // The window's faces repeat through the deal: with 5 faces, fifteen pairs give three pairs
        // of each. In a volcano challenge the first pair of a deal becomes the clock pair, taking
        // the place of one pair of the window's first face.
        const int face =
            (clocks && n == 0) ? SnapTile::kClockFace : run().faceTable[(faceOffset + n % facesPerDeal) % kFaces];
        for (int c = 0; c < 2; ++c)
            tileQueue.push(newCard(face), false);
    }
    // The next deal's window starts where this one ended and wraps round the table: with 10 faces
    // the offsets run 0, 10, 5 and then 0 again.
    faceOffset = (faceOffset + facesPerDeal) % kFaces;
    tileQueue.shuffle(4, 6);
}

// Deals again just when the queue is empty. Once pairsLeft is used up too there is no card to
// give, and the callers stop on null.
Tile* SnapGame::makeTile()
{
    if (!tileQueue.head)
        dealPairs();
    return tileQueue.pop();
}

bool SnapGame::onBoardEmpty()
{
    dropTimer = 1;
    dropRate = 0.2f;
    dealPairs();
    if (!board)
        return true;
    Stack* c = board->firstColumn;
    // A full deal of fifteen pairs is exactly these 30 cards, five to a column, so the cards dealt
    // first all have their partners on the board. A goal of 10 pairs fills 20 places and stops at
    // the null card.
    for (int i = 0; i < kFirstFill && c; ++i) {
        Tile* t = makeTile();
        if (!t)
            break;
        c->insertTiles(t, kDropRow, kDropSpeed, false);
        c = c->rightColumn ? c->rightColumn : board->firstColumn;
    }
    board->update(0);
    return true;
}

// ---- Play ----

void SnapGame::press(float x, float y)
{
    if (LevelState::paused || PressState::baseTile || !board)
        return;
    board->press(x, y);
}

void SnapGame::pickCard(SnapTile* t)
{
    if (!t || t->state != 0)
        return;
    // A third card need not wait for the mismatch to time out. With A and B showing, a click on C
    // turns A back and compares C with B; a click on A or B again changes nothing.
    if (t != firstPick && t != secondPick && firstPick && secondPick && firstPick->isTurning() &&
        secondPick->isTurning() && firstPick->face != secondPick->face) {
        // Two different faces are showing: the older one turns back and the
        // click starts over from the newer one.
        firstPick->setFaceUp(false);
        firstPick = secondPick;
        secondPick = nullptr;
    }
    if (!firstPick) {
        firstPick = t;
        t->setFaceUp(true);
        playTurnSound();
    } else if (!secondPick && t != firstPick) {
        secondPick = t;
        t->setFaceUp(true);
        playTurnSound();
        // Set at the click, but updatePlay counts it down only once both cards are fully up, so
        // the turning time does not shorten the look at them.
        mismatchTimer = kMismatchWait;
    }
    // isTurning is true from the click on, so a match is decided at once, while the second card is
    // still turning.
    if (firstPick && secondPick && firstPick->isTurning() && secondPick->isTurning() &&
        firstPick->face == secondPick->face) {
        // Raised before the calls to match, which copy the count: the first pair of a combo gets
        // 1, the next within the window 2.
        ++run().comboCount;
        run().comboTimer = kComboWindow;
        firstPick->match(true);
        secondPick->match(false);
        firstPick->partnerX = secondPick->x;
        firstPick->partnerY = secondPick->y;
        // Letting go of the pair allows new picks while it waits to burst, and keeps no pointer to
        // cards about to leave.
        firstPick = secondPick = nullptr;
    }
}

void SnapGame::supplyCards(float dt)
{
    if (!board)
        return;
    const int s = board->tileCount();
    const int m = kCardsPerColumn * static_cast<int>(board->count);
    // At the usual six columns the board is full at 30 cards. The timer rests at 0 then, so the
    // first gap is filled on the next step. A board without columns leaves here as well, which
    // keeps the division below from dividing by zero.
    if (s >= m) {
        dropTimer = 0;
        return;
    }
    // The share of the room the cards fill: the emptier the board, the
    // faster the supply.
    const float r = static_cast<float>(s) / static_cast<float>(m);
    dropRate += 0.001f * dt;
    // At a rate of 0.2, a board of 15 cards out of 30 doubles the pace and gets a card every 2.5
    // seconds. An empty board has no share to divide by and uses the plain rate.
    if (s == 0)
        dropTimer -= dt * dropRate;
    else
        dropTimer -= dt * dropRate * (1 / r);
    if (dropTimer > 0 || levelDecided())
        return;
    Tile* t = makeTile();
    if (!t)
        return;
    // Fewer cards than the room means some column has room, so the draws
    // end.
    const int n = static_cast<int>(board->count);
    Stack* c = nullptr;
    while (!c)
        if (Stack* pick = board->column(irand(n)); pick && pick->count < kCardsPerColumn)
            c = pick;
    c->insertTiles(t, kDropRow, kDropSpeed, false);
    c->update(0, 0);
    dropTimer = 1;
}

void SnapGame::update(float dt)
{
    updatePlay(dt);
    // Kept out of updatePlay, which returns early during the countdown, so the numbers are written
    // then as well.
    writeHud();
}

void SnapGame::updatePlay(float dt)
{
    if (LevelState::countdown > 0 || !board)
        return;
    SnapRun& r = run();
    r.comboTimer -= dt;
    if (r.comboTimer <= 0)
        r.comboCount = 0;
    if (!levelDecided())
        r.playTime += dt;

    // The press state is rebuilt from the cursor on every step. It has to be cleared first, since
    // press does nothing while a base tile is set.
    clearPressState();
    board->clearHighlights();
    const float mx = uiInput ? static_cast<float>(uiInput->cursorX) : -1000.0f;
    const float my = uiInput ? static_cast<float>(uiInput->cursorY) : -1000.0f;
    press(mx, my);
    board->update(dt);

    if (uiInput && (uiInput->pressed & MouseLeft)) {
        if (SnapTile* t = asCard(PressState::baseTile); t && t->state == 0) {
            // The click is used up here, so later readers of the input do not act on it again; a
            // click on a found card is left alone.
            uiInput->pressed &= ~MouseLeft;
            pickCard(t);
        }
    }

    // Two different faces fully up: they stay a moment, then turn back.
    if (firstPick && secondPick && firstPick->isOpen() && secondPick->isOpen() && firstPick->face != secondPick->face) {
        mismatchTimer -= dt;
        if (mismatchTimer <= 0) {
            firstPick->setFaceUp(false);
            secondPick->setFaceUp(false);
            boardFx()->sound(snapsfx::Chest, 0.15f, 2);
            firstPick = secondPick = nullptr;
        }
    }

    supplyCards(dt);
}

bool SnapGame::checkLevelEnd()
{
    if (LevelState::countdown > 0)
        return false;
    if (levelDecided()) {
        finishLevel();
        return true;
    }
    // A missing board does not count as an empty one, so it cannot win the level.
    bool empty = board != nullptr;
    for (Stack* c = board ? board->firstColumn : nullptr; c && empty; c = c->rightColumn)
        empty = c->count == 0;
    // Tested before the clock, so clearing the columns in the step where time runs out still wins.
    // Pairs not yet dealt do not hold the win back.
    if (empty) {
        onLevelWon();
        return true;
    }
    if (LevelState::timeLeft <= 0) {
        onLevelLost();
        return true;
    }
    return false;
}

// ---- Drawing ----

void SnapGame::writeHud()
{
    auto write = [](int id, int value) { boardart::setNumber(uires::tree::TREE_SNAP_HUD, id, value); };
    write(uires::wid::W_SNAP_COINS, run().coins);
    // A challenge shows the pairs found, counting up; a campaign level shows the pairs still to
    // find, counting down.
    write(uires::wid::W_SNAP_PAIRS, volcanoChallenge() ? run().snaps : LevelState::goalLeft);
}

void SnapGame::draw(QMGraphics* g)
{
    if (!g)
        return;
    games::drawTimeMeterCaption(g, 0xFFFFFFFFu, 315, 40);
    if (board)
        board->draw(g);
    const int W = fxScreenWidth(), H = fxScreenHeight();
    if (g->setClipRect(0, 0, W, board ? static_cast<int>(board->y) : H))
        drawQueuedGlows(g);
    // Opens the clip to the whole screen again, or later drawing would be cut off at the board's
    // y.
    g->setClipRect(0, 0, W, H);
}
