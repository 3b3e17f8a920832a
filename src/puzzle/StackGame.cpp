/*
 * Runs a level with the mouse: makes the board, and a conveyor where the mode's registered set-up
 * asks for one, fills it, and turns the cursor's state into presses, pick-ups and drops. setup has
 * to run before begin, which fills the board it made. During play at most one hand exists, from a
 * successful pick-up until a drop is accepted, and no new press is taken meanwhile. The remaining
 * helpers make tiles and pass them to the board's columns.
 */
#include "puzzle/StackGame.h"
#include "state/TileKinds.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/QMInput.h"
#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackHand.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"

namespace {

// A tile that has nowhere to go, with the tiles chained above it, is deleted
// rather than leaked.
void deleteChain(Tile* tile)
{
    // The link upwards is saved before it is cleared, and both links are cleared so that no tile
    // points at a deleted neighbour. Tiles below the given one are not touched.
    while (tile) {
        Tile* above = tile->up;
        tile->up = tile->down = nullptr;
        delete tile;
        tile = above;
    }
}

std::vector<std::pair<int, BoardSetup>>& boardSetups()
{
    static std::vector<std::pair<int, BoardSetup>> table;
    return table;
}

// The belt along the bottom of the boards that have one.
constexpr float kConveyorWidth = 720, kConveyorHeight = 100, kConveyorX = 440, kConveyorY = 568;

} // namespace

bool registerBoardSetup(int boardMode, const BoardSetup& setup)
{
    // A mode has one entry: registering it again replaces the earlier set-up.
    for (auto& [mode, held] : boardSetups())
        if (mode == boardMode) {
            held = setup;
            return true;
        }
    boardSetups().emplace_back(boardMode, setup);
    return true;
}

// The pointer leads into the table, so a later registration can make it invalid; look it up again
// rather than keep it.
const BoardSetup* boardSetup(int boardMode)
{
    for (const auto& [mode, held] : boardSetups())
        if (mode == boardMode)
            return &held;
    return nullptr;
}

StackGame::~StackGame() { StackGame::clearLevel(); }

// The pointers are nulled so that this can run repeatedly, as it does from both setup and the
// destructor.
void StackGame::clearLevel()
{
    delete board;
    board = nullptr;
    delete conveyor;
    conveyor = nullptr;
}

void StackGame::setup(LevelDef* level)
{
    clearLevel();
    LevelState::resultsRequested = 0;
    GameManager::setup(level);
    if (levelHooks.attachTree)
        levelHooks.attachTree(uires::tree::TREE_LEVEL_UI);
    board = new StackFrame(740, 468);
    board->controller = this;
    // Without a level the board gets six columns with neither feeders nor rain timers, and the
    // set-up of mode 0 is looked up.
    board->createColumns(level ? level->columns : 6, level ? level->frameFlags : 0);
    // x is the board's middle and y its bottom edge: 740 wide around 392 spans 22 to 762, and 468
    // high reaches up to 0.
    board->x = 392;
    board->y = 468;
    conveyorTimer = 1.0f;
    resetTilePictureStats();
    resetTilePictureQuotas();
    const BoardSetup* mode = boardSetup(level ? level->boardMode : 0);
    if (!mode)
        return;
    for (const BoardSetup::KindCopies& k : mode->copies)
        setTilePictureCopies(k.kind, k.copies);
    if (mode->conveyor) {
        conveyor = new ConveyorFrame(kConveyorWidth, kConveyorHeight);
        conveyor->x = kConveyorX;
        conveyor->y = kConveyorY;
    }
    if (mode->popMgr)
        registerPopMgr(*mode->popMgr);
}

void StackGame::begin()
{
    if (LevelState::tutorialActive) {
        setupTutorialBoard();
        return;
    }
    // A true answer from onBoardEmpty ends the start here, without the standard fill.
    if (onBoardEmpty() || !board)
        return;
    // The fill should reach every column, so all are made feedable for its duration; the saved
    // settings return once the rows are in.
    for (Stack* c = board->firstColumn; c; c = c->rightColumn) {
        c->savedFeedable = c->feedable;
        c->feedable = 1;
    }
    const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
    const int rows = p ? p->initialRows : 4;
    for (int i = 0; i < rows; ++i) {
        board->fillRows();
        board->commitAllPushes();
    }
    // Restacks the filled tiles high up, from row 32, with gaps between loose ones but joined ones
    // kept touching. If the second of four tiles is joined to the third, the rows are 32, 35, 36
    // and 39.
    for (Stack* c = board->firstColumn; c; c = c->rightColumn) {
        c->feedable = c->savedFeedable;
        Tile* prev = nullptr;
        for (Tile* t = c->bottom; t; prev = t, t = t->up)
            t->row = prev ? prev->row + ((prev->flags & Tile::JoinUp) ? 1.0f : 3.0f) : 32.0f;
    }
    // A step of zero time gives the restacked tiles their positions without advancing play.
    board->update(0);
}

// The belt is asked only when the board did not take the press, so a point covered by both goes to
// the board.
void StackGame::press(float x, float y)
{
    if (LevelState::paused || hand || PressState::baseTile || !board)
        return;
    board->press(x, y);
    if (!PressState::frame && conveyor)
        conveyor->press(x, y);
}

// The cast relies on pickUp answering a StackHand, as StackFrame::pickUp does.
bool StackGame::takeHand(StackFrame* picked, float mx, float my)
{
    if (!picked)
        return false;
    hand = static_cast<StackHand*>(picked);
    hand->controller = this;
    boardFx()->sound3d(Sfx::Pickup, mx, my, 800, 800);
    // The hand takes the board's gap so its columns line up with those they will drop into, and
    // the width must follow: two tiles of 100 and a gap of 20 make 220.
    hand->gap = board->gap;
    const float n = static_cast<float>(hand->count);
    hand->width = board->gap * (n - 1) + LevelState::tileWidth * n;
    // Pictures do not clear inside the hand.
    hand->completionEnabled = 0;
    return true;
}

void StackGame::update(float dt)
{
    if (LevelState::countdown > 0 || !board)
        return;
    clearPressState();
    // Last frame's highlights go before the new press, the carried group's
    // with the board's.
    board->clearHighlights();
    if (conveyor)
        conveyor->clearHighlights();
    if (hand)
        hand->clearHighlights();
    const float mx = uiInput ? static_cast<float>(uiInput->cursorX) : 0.0f;
    const float my = uiInput ? static_cast<float>(uiInput->cursorY) : 0.0f;
    // Runs on each step whether or not a button is down: it highlights what is under the cursor
    // and fills in the PressState that a click in this same step picks up from.
    press(mx, my);
    if (hand) {
        if (uiInput && (uiInput->released & MouseLeft)) {
            uiInput->released &= ~MouseLeft;
            // A drop that answers 0 would leave the group in the hand, although the release has
            // been used up.
            if (board->drop(mx, my, hand))
                dropHand();
        }
    } else if (uiInput && (uiInput->pressed & MouseLeft) && PressState::frame) {
        uiInput->pressed &= ~MouseLeft;
        if (!LevelState::won) {
            // A power-up use or an empty tag gives no hand.
            takeHand(PressState::frame->pickUp(mx, my), mx, my);
        }
    }
    // The belt runs when the game that fills it steps it.
    if (!board->update(dt))
        onLevelLost();
    // Tested again because the drop above may have ended the hand, or a pick-up started one.
    if (hand) {
        hand->x = mx + hand->grabX;
        hand->y = my + hand->grabY;
        hand->update(dt);
    }
}

void StackGame::draw(QMGraphics* g)
{
    if (board)
        board->draw(g);
}

void StackGame::drawOverlay(QMGraphics* g)
{
    if (conveyor)
        conveyor->draw(g);
    boardFx()->drawGameParticles(g);
    if (hand)
        hand->draw(g);
    drawQueuedGlows(g);
}

// Only the board's tiles count, not those in the hand or on the belt, and a speed of exactly 0
// means at rest.
bool StackGame::isBusy()
{
    if (!board)
        return false;
    for (Stack* c = board->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            if (t->speed != 0)
                return true;
    return false;
}

void StackGame::addRow(float row)
{
    if (!board)
        return;
    const BoardSetup* mode = boardSetup(LevelState::level ? LevelState::level->boardMode : 0);
    const bool pairs = mode && mode->pairsMiddleCells;
    for (Stack* c = board->firstColumn; c; c = c->rightColumn) {
        Tile* t = pairs ? makeRandomTile() : makeTile();
        // A column for which no tile could be made goes without one in this row.
        if (!t)
            continue;
        if (pairs && t->cell && t->cell->index == 1 && frand01() < 0.5f)
            stackMiddlePartner(t);
        c->insertTiles(t, row, 0.0001f, false);
    }
}

void StackGame::stackMiddlePartner(Tile* t)
{
    const TilePicture* own = t->cell->picture;
    // The partner is drawn again until it is another piece's; a board whose
    // pieces of that size are all of the tile's kind has none to give.
    if (!otherPictureOfSize(1, 3, own))
        return;
    Tile* partner = makeRandomTileOfSize(1, 3, 1);
    // Rejected partners never joined a column, so they are deleted here. A null tile also ends the
    // loop.
    while (partner && partner->cell && partner->cell->picture == own) {
        delete partner;
        partner = makeRandomTileOfSize(1, 3, 1);
    }
    if (!partner)
        return;
    partner->slideX = t->slideX;
    t->joinOnTop(partner);
}

// Takes the tile over: it ends up in a column, or is deleted with its chain and null is answered,
// so the caller must not use its own pointer afterwards.
Tile* StackGame::dropTileInRandomColumn(Tile* tile, float row)
{
    if (!tile)
        return nullptr;
    const int n = board ? std::min(static_cast<int>(board->count), 32) : 0;
    if (n == 0 || !board->firstColumn) {
        deleteChain(tile);
        return nullptr;
    }
    const SubImage* below = tile->cell ? tile->cell->nextRow : nullptr;
    // One bit for each column still to try: six columns give 0x3F. 32 is handled apart because
    // shifting a 32-bit value by 32 is undefined.
    uint32_t candidates = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    int left = n;
    int fallback = -1;
    Stack* chosen = nullptr;
    // Each round takes one candidate out, so the loop ends after n rounds.
    while (left > 0 && !chosen) {
        int pick = irand(left);
        int i = 0;
        // Finds the set bit numbered pick, counting from 0: with columns 0, 1 and 3 left, a pick
        // of 2 lands on 3. As pick is below the number of set bits, the search always ends.
        for (;; ++i)
            if ((candidates >> i & 1u) && pick-- == 0)
                break;
        Stack* c = board->column(i);
        // A column is refused when its top tile is the very cell that belongs under this one, so
        // the drop does not continue a picture by itself.
        if (c && !(below && c->top && c->top->cell == below)) {
            chosen = c;
            break;
        }
        // Drawn once, from all the columns, for the case that every one of them is refused.
        if (fallback < 0)
            fallback = irand(n);
        candidates &= ~(1u << i);
        --left;
    }
    if (!chosen)
        chosen = board->column(fallback >= 0 ? fallback : 0);
    if (!chosen) {
        deleteChain(tile);
        return nullptr;
    }
    chosen->insertTiles(tile, row, 0.0001f, false);
    return tile;
}

// Drops one bottom, one top and some middles of a picture, each into a column of its own choosing.
// A middleCount of 0 means a random 1 to 3, and only middles may carry a coin.
void StackGame::dropPicturePieces(int kind, int middleCount)
{
    TilePicture* pic = findTilePicture(kind);
    if (!pic)
        return;
    const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
    auto dropCell = [&](int index, bool mayCoin) {
        SubImage* cell = pic->cell(index);
        if (!cell)
            return;
        Tile* t = new Tile(cell, false);
        if (mayCoin && p && p->coinChance > frand01()) {
            // An offered picture keeps its coins whatever else is on the board.
            t->coin = new TileCoin;
            t->coin->randomize(0);
            t->coin->counted = true;
            ++tileCoinCount;
        }
        dropTileInRandomColumn(t, 16);
    };
    dropCell(2, false); // bottom
    dropCell(0, false); // top
    if (middleCount == 0)
        middleCount = 1 + irand(3);
    for (int i = 0; i < middleCount; ++i)
        dropCell(1, true);
}

void StackGame::topUpCellTiles(SubImage* cell, int count, float row)
{
    if (!cell)
        return;
    // The live count is read once, so the new tiles cannot cut the loop short: 3 in use and a
    // count of 5 make two.
    for (int live = cell->useCount(); live < count; ++live)
        dropTileInRandomColumn(new Tile(cell, false), row);
}

// Clears only the flags set by now; a tile that starts popping later keeps its flag until the next
// call, so holding pops takes a call on each step.
void StackGame::holdPopsWhileCarried()
{
    if (!LevelState::level || !LevelState::level->challengeRound || !hand || !board)
        return;
    resetCombo();
    for (Stack* c = board->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            t->flags &= static_cast<uint16_t>(~Tile::Popping);
}
