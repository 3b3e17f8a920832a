// The tiki game's first level: a scripted lesson. Two tikis lie in halves to
// be stacked; then the six tubes fire at once and the board is to be cleared;
// then a two-storey tower is lifted onto its partner for a combo, and the
// level proper starts.
#include "games/LessonSteps.h"
#include "games/GameHooks.h"
#include "games/GamePages.h"
#include "games/tiki/TikiFrame.h"
#include "games/tiki/TikiGame.h"
#include "games/tiki/TikiPop.h"
#include "puzzle/BoardArt.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "widgets/PopupOverlay.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

// In both puzzles row 0 of these pictures is a tiki's upper half and row 1 its lower half, so a
// row 0 tile belongs directly on a row 1 tile.
constexpr int kMonkey = 0x3000, kGreen = 0x3001;
// Indices into tutorialTiles. The two puzzles reuse the letters for different pieces: A is a
// kMonkey top in the first and a kGreen top in the tower.
enum { A, B, C, D, E, F };

// Returns a reference so that the setup code can assign through it. The steps read a null entry as
// a tile that is not there, and test for it before use.
Tile*& slot(int i) { return TikiGame::run().tutorialTiles[i]; }

bool tutorialLevel() { return LevelState::level && LevelState::level->tutorial == 1; }

bool linked(const Tile* t) { return t && (t->flags & Tile::JoinMask); }

// A lifted tile sits in a column whose frame is the hand instead of the board, which is how the
// two are told apart.
bool carried(const Tile* t, const StackHand* hand) { return t && hand && t->column && t->column->frame == hand; }

void detachInfo() { games::takeOff(tutorialInfo); }

// The lesson's bubble hangs on the main root, over the board and its pieces.
void attachInfo()
{
    // Callers set text and position first. The bubble is moved only when its parent is not already
    // the main root, so repeating a hint every step does not add it twice.
    if (!tutorialInfo)
        return;
    if (uiMainRoot && tutorialInfo->parent != uiMainRoot) {
        games::takeOff(tutorialInfo);
        uiMainRoot->addChild(tutorialInfo);
    }
    tutorialInfo->update(0);
}

void sizeInfo()
{
    if (tutorialInfo) {
        tutorialInfo->w = 512;
        tutorialInfo->h = 128;
    }
}

// A missing board counts as empty. Tiles in the hand or still in a tube are not seen here, so
// lessonClear tests the hand separately.
bool boardEmpty(const StackFrame* board)
{
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn)
        if (c->bottom)
            return false;
    return true;
}

bool anyTileMoving(const StackFrame* board)
{
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            if (t->speed != 0)
                return true;
    return false;
}

} // namespace

// If the picture is not found the tile is still made, with a null cell. The popManager set here is
// the one tutorialTowerStep asks to cancel a pop.
Tile* TikiGame::tutorialTile(int picture, int row)
{
    TilePicture* p = findTilePicture(picture);
    auto* t = new Tile(p ? p->cellAt(0, row) : nullptr, false);
    t->popManager = tikiPopMgr;
    t->overlayId = -1;
    return t;
}

// Centres the bubble on the tile's x and leaves 32 above its y. With the 512 by 128 set by
// sizeInfo, a tile at (400, 300) puts it at (144, 140), so sizeInfo has to run before this.
void TikiGame::hintAt(int string, const Tile* at)
{
    if (!tutorialInfo || !at)
        return;
    tutorialInfo->setText(boardart::text(string), true);
    tutorialInfo->x = at->x - tutorialInfo->w / 2;
    tutorialInfo->y = at->y - tutorialInfo->h - 32;
    attachInfo();
}

void TikiGame::hintAtPoint(int string, float x, float y, bool withIcon)
{
    if (!tutorialInfo)
        return;
    tutorialInfo->setText(boardart::text(string), withIcon);
    tutorialInfo->x = x;
    tutorialInfo->y = y;
    attachInfo();
}

// Spreads two tops and two bottoms over four separate columns, so that neither pair starts out
// stacked.
void TikiGame::setupTutorialBoard()
{
    if (!tutorialLevel() || !board)
        return;
    struct Piece {
        int name, picture, row, column;
        float at;
    };
    const Piece pieces[] = {
        {B, kMonkey, 1, 1, 16}, {A, kMonkey, 0, 3, 18}, {C, kGreen, 0, 2, 17}, {D, kGreen, 1, 4, 15}};
    // Cleared before filling: a piece whose column is missing is skipped, and its entry must then
    // be null, not a pointer from an earlier run.
    for (Tile*& t : run().tutorialTiles)
        t = nullptr;
    for (const Piece& p : pieces) {
        Stack* c = board->column(p.column);
        if (!c)
            continue;
        Tile* t = tutorialTile(p.picture, p.row);
        slot(p.name) = t;
        c->insertTiles(t, p.at, 0.0001f, false);
    }
    // Stays set for the whole lesson; lessonDone clears it.
    LevelState::recycleTiles = 1;
}

// Takes the bubble down and puts it back only if a hint still applies, so it disappears by itself
// once the player has done the right thing. Priority runs from a carried top, through wrongly
// covered bottoms, to picking up A and then C. C's turn comes only when A is gone or linked.
void TikiGame::tutorialStackingHints()
{
    sizeInfo();
    detachInfo();
    Tile *a = slot(A), *b = slot(B), *c = slot(C), *d = slot(D);
    if (hand) {
        if (carried(a, hand) && !linked(a) && b && !b->up) {
            hintAt(uires::str::STR_TUTORIAL_DROP_TOP, b);
            return;
        }
        if (carried(c, hand) && !linked(c) && d && !d->up) {
            hintAt(uires::str::STR_TUTORIAL_DROP_TOP, d);
            return;
        }
    }
    if (b && !linked(b) && b->up && b->up != a)
        hintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, b);
    else if (d && !linked(d) && d->up && d->up != c)
        hintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, d);
    else if (a && !linked(a)) {
        // A lower half on top of A is the pair upside down. A resting on B but not yet linked gets
        // no hint, since the player has nothing left to do there.
        if (a->up && a->up == b)
            hintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, b);
        else if (!(a->down && a->down == b))
            hintAt(uires::str::STR_TUTORIAL_PICK_TOP, a);
    } else if (c && !linked(c)) {
        if (c->up && c->up == d)
            hintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, d);
        else if (!(c->down && c->down == d))
            hintAt(uires::str::STR_TUTORIAL_PICK_TOP, c);
    }
}

// Each column is listed from the bottom up, in the order tutorialTowerStep checks. Lifting A, B, C
// onto D gives E, F, D, A, B, C, whose matching halves nest from the middle outwards: D with A, F
// with B, E with C.
void TikiGame::dropTowerPuzzle()
{
    Stack* left = board ? board->column(2) : nullptr;
    Stack* right = board ? board->column(3) : nullptr;
    if (!left || !right)
        return;
    struct Piece {
        int name, picture, row;
        Stack* column;
    };
    const Piece pieces[] = {{A, kGreen, 0, left},   {B, kMonkey, 0, left},  {C, kMonkey, 0, left},
                            {E, kMonkey, 1, right}, {F, kMonkey, 1, right}, {D, kGreen, 1, right}};
    for (const Piece& p : pieces) {
        Tile* t = tutorialTile(p.picture, p.row);
        slot(p.name) = t;
        p.column->insertTiles(t, 32, 0.0001f, false);
    }
    board->update(0);
}

// Runs until the tower is placed: a wrong layout goes back to step 6, which builds the puzzle
// again, and A resting on D goes on to step 8.
void TikiGame::tutorialTowerStep()
{
    sizeInfo();
    detachInfo();
    Tile *a = slot(A), *b = slot(B), *c = slot(C), *d = slot(D), *e = slot(E), *f = slot(F);
    // A lifted tower is missing from its column, so the layout is not judged while the hand
    // exists. The drop hint needs A at the bottom of the hand, meaning that the tower was taken
    // from its lowest tile.
    if (hand) {
        const Stack* first = hand->firstColumn;
        if (d && first && first->bottom && first->bottom == a)
            hintAt(uires::str::STR_TUTORIAL_DROP_MIDDLE, d);
        return;
    }
    if (anyTileMoving(board))
        return;
    // The layout the lesson needs: A, B, C up column 2 and E, F, D up column
    // 3 with nothing on top; D may carry only A.
    const bool broken = (a && a->up != b) || (b && b->up != c) || (c && c->up) || (e && e->up != f) ||
                        (f && f->up != d) || (d && d->up && d->up != a);
    // For example, C dropped alone on D leaves B with nothing above it and D under a tile other
    // than A. All columns are emptied, because lessonTowerDrop inserts a full new set.
    if (broken) {
        LevelState::tutorialStep = 6;
        for (Stack* col = board ? board->firstColumn : nullptr; col; col = col->rightColumn)
            while (Tile* t = col->bottom) {
                // A picture completed on the broken layout goes with its
                // tiles: its pop would otherwise wait for them for ever.
                if (t->popManager && (t->flags & Tile::Popping))
                    t->popManager->cancelPop(t->chainId);
                t->shatter(0);
                col->deleteTile(t);
            }
        return;
    }
    // Input stays locked while the pops play out; lessonCombo unlocks it.
    if (a && d && d->up == a) {
        LevelState::tutorialStep = 8;
        LevelState::boardInputEnabled = 0;
        return;
    }
    if (c)
        hintAt(uires::str::STR_TIKI_TUTORIAL_TOWER, c);
}

void TikiGame::lessonIntro()
{
    games::startGameSequence(uires::seq::SEQ_TIKI_TUTORIAL_INTRO);
    LevelState::tutorialStep = 1;
    begin();
    if (board)
        board->update(0);
}

// The halves are stacked into whole tikis, which fly to the tower.
void TikiGame::lessonHalves()
{
    tutorialStackingHints();
    // Null entries alone do not end the step, as they would also be null if the pieces had never
    // been placed; a pop must be running too.
    if (!slot(A) && !slot(C) && tikiPopMgr && tikiPopMgr->busy()) {
        detachInfo();
        if (tutorialArrow)
            tutorialArrow->direction = Vec2{1.0f, 0.0f};
        games::startGameSequence(uires::seq::SEQ_TIKI_TUTORIAL_HALVES_DONE);
        LevelState::tutorialStep = 2;
        // Three tops and three bottoms of one picture, so the pieces can pair up completely and
        // leave the board empty for lessonClear.
        for (int row : {0, 1, 1, 0, 0, 1})
            tileQueue.push(tutorialTile(kGreen, row), true);
        if (TikiFrame* frame = tikiBoard())
            for (int i = 0; i < frame->warnColumns; ++i)
                frame->pushWarn[i] = 0;
    }
}

// The feeder pushes the queued tikis in while the board waits.
void TikiGame::lessonFeed()
{
    LevelState::feedEnabled = 1;
    LevelState::boardInputEnabled = 0;
    const PushIn* tube = board && board->firstColumn ? board->firstColumn->pushIn : nullptr;
    // Only the first column's tube is examined, and a column without one counts as finished. The
    // feeder is switched off again here so that no new tiles arrive while the player clears the
    // board.
    if (tileQueue.count == 0 && (!tube || (!tube->hasTiles() && !tube->isPushing()))) {
        LevelState::tutorialStep = 4;
        LevelState::boardInputEnabled = 1;
        LevelState::feedEnabled = 0;
    }
}

void TikiGame::lessonClear()
{
    hintAtPoint(uires::str::STR_TIKI_TUTORIAL_CLEAR, 230, 300, false);
    if (!hand && boardEmpty(board)) {
        detachInfo();
        games::startGameSequence(uires::seq::SEQ_TIKI_TUTORIAL_BOARD_CLEARED);
        LevelState::tutorialStep = 5;
    }
}

void TikiGame::lessonTowerDrop()
{
    LevelState::tutorialStep = 7;
    dropTowerPuzzle();
}

void TikiGame::lessonCombo()
{
    if (boardEmpty(board)) {
        // The combo shown is counted up here to three, whatever the pops themselves have counted,
        // and is reset afterwards so that it does not carry over into play.
        resetCombo();
        for (int i = 0; i < 3; ++i)
            addCombo();
        showCombo();
        resetCombo();
        games::startGameSequence(uires::seq::SEQ_TIKI_TUTORIAL_COMBO);
        LevelState::tutorialStep = 9;
        LevelState::boardInputEnabled = 1;
    }
}

// The lesson hands the level over: the feeder, the countdown and the warnings
// run as in play, and a player new to the set is shown the tip.
void TikiGame::lessonDone()
{
    LevelState::feedEnabled = 1;
    LevelState::countdown = 3;
    LevelState::tutorialActive = 0;
    LevelState::recycleTiles = 0;
    if (TikiFrame* frame = tikiBoard()) {
        // Replaces the zeros that lessonHalves wrote into the warnings.
        for (int i = 0; i < frame->warnColumns; ++i)
            frame->pushWarn[i] = -1;
        frame->pushWarnCount = 0;
    }
    const LevelSetProgress* set = currentLevelSet;
    if (set && !set->isCompleted(0)) {
        showPopup(-1);
        showPopup(uires::tree::TREE_TIKI_TUTORIAL_DONE_TIP);
        games::startScreenSequence(uires::seq::SEQ_TIP_POPUP);
    }
}

void TikiGame::updateTutorial(float)
{
    // Holds the combo at zero through the halves and the clearing. From step 6 on, the tower's
    // pops may count.
    if (LevelState::tutorialStep < 6)
        resetCombo();
    if (!tutorialLevel())
        return;
    // The empty entries wait for the lesson's buttons.
    static constexpr LessonStep<TikiGame> kSteps[] = {&TikiGame::lessonIntro,
                                                      &TikiGame::lessonHalves,
                                                      nullptr,
                                                      &TikiGame::lessonFeed,
                                                      &TikiGame::lessonClear,
                                                      nullptr,
                                                      &TikiGame::lessonTowerDrop,
                                                      &TikiGame::tutorialTowerStep,
                                                      &TikiGame::lessonCombo,
                                                      nullptr,
                                                      &TikiGame::lessonDone};
    // A function's place in the table is the number the steps store in tutorialStep: 6 is
    // lessonTowerDrop, 7 tutorialTowerStep, 8 lessonCombo. Inserting an entry means renumbering
    // those assignments.
    runLessonStep(*this, kSteps);
}
