// The stall's first level as a lesson: two fruit pictures in halves to be
// joined, blended and poured for one customer, then the tubes feed a few
// more halves and two customers are served from a full blender. The hints
// show through the tutorial info bubble and arrow.
#include <algorithm>

#include "games/LessonSteps.h"
#include "games/GameHooks.h"
#include "games/stall/FruitGame.h"
#include "puzzle/BoardArt.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

// The lesson's four halves (FruitRun::halves): A and B the Apple's upper and
// lower cells, C and D the Orange's. Forgotten as soon as the tile goes.
enum { A, B, C, D };

void forgetHalf(Tile* t)
{
    for (Tile*& h : FruitGame::run().halves)
        if (h == t)
            h = nullptr;
}

Tile* newTile(int kind, int cell)
{
    TilePicture* p = findTilePicture(kind);
    SubImage* c = p ? p->cell(cell) : nullptr;
    return c ? new Tile(c, false) : nullptr;
}

bool joined(const Tile* t) { return t && (t->flags & Tile::JoinMask); }

bool carried(const Tile* t) { return t && t->column && t->column->frame && t->column->frame->isHand(); }

bool onBoard(const Tile* t) { return t && t->column && t->column->onBoard(); }

// Whether some tile rests on the tile.
bool covered(const Tile* t) { return t && t->up; }

// The hints and the arrow go on the main root, so they show over the board,
// the tubes and the customers they point at.
void attach(UIwidget* w)
{
    if (w && uiMainRoot && !w->parent)
        uiMainRoot->addChild(w);
}

void detach(UIwidget* w)
{
    if (w && w->parent)
        w->parent->removeChild(w);
}

// The hint's box keeps the width the lesson gave it (512 from the first
// step on); its text is centred in it.
void hintAt(int text, float x, float y, bool icon)
{
    if (!tutorialInfo)
        return;
    tutorialInfo->setText(boardart::text(text), icon);
    tutorialInfo->x = x;
    tutorialInfo->y = y;
    attach(tutorialInfo);
    tutorialInfo->update(0);
}

// Centred 32 px above the tile.
void hintAbove(int text, const Tile* t)
{
    if (!t || !tutorialInfo)
        return;
    hintAt(text, t->x - tutorialInfo->w / 2, t->y - LevelState::tileHeight - tutorialInfo->h - 32, true);
}

void arrowAt(float x, float y, Vec2 direction, int alpha)
{
    if (!tutorialArrow)
        return;
    tutorialArrow->x = x;
    tutorialArrow->y = y;
    tutorialArrow->direction = direction;
    tutorialArrow->alpha = alpha;
    attach(tutorialArrow);
}

// The hint's box from the lesson's first step on.
constexpr float kHintW = 512, kHintH = 128;
// Where the serving steps' hints show: the first serve's beside the
// counter's left end, the last two steps' over the counter, each without a
// small arrow of its own.
constexpr float kServeHintX = -16, kServeHintY = 400;
constexpr float kFillHintX = 350, kFillHintY = 490;
// The big arrow: at the blender while a fruit is carried to it and while it
// is filled, then at the counter.
constexpr float kBlenderArrowX = 64, kBlenderArrowY = 32;
constexpr float kCounterArrowX = 400, kCounterArrowY = 500;

bool inSlots(const BlenderFrame* b, int kind) { return b && (b->slotKind(0) == kind || b->slotKind(1) == kind); }

} // namespace

void FruitGame::setupTutorialBoard()
{
    FruitRun& r = run();
    if (!board)
        return;
    tileGoneHook = &forgetHalf;
    struct Place {
        int half, kind, cell, column;
        float row;
    };
    static constexpr Place kPlaces[] = {{A, TileKind::kApple, 0, 1, 16},
                                        {D, TileKind::kOrange, 1, 2, 18},
                                        {B, TileKind::kApple, 1, 3, 17},
                                        {C, TileKind::kOrange, 0, 4, 15}};
    for (const Place& p : kPlaces) {
        r.halves[p.half] = newTile(p.kind, p.cell);
        if (Stack* c = board->column(p.column); c && r.halves[p.half])
            c->insertTiles(r.halves[p.half], p.row, 0.0001f, false);
    }
    static constexpr int kQueue[][2] = {{TileKind::kApple, 0},  {TileKind::kOrange, 1}, {TileKind::kOrange, 1},
                                        {TileKind::kApple, 1},  {TileKind::kOrange, 0}, {TileKind::kApple, 1},
                                        {TileKind::kOrange, 0}, {TileKind::kApple, 0}};
    for (const auto& q : kQueue)
        if (Tile* t = newTile(q[0], q[1]))
            tileQueue.push(t, true);
    LevelState::recycleTiles = 1;
}

void FruitGame::tutorialCustomers(int count)
{
    const uint8_t saved = LevelState::tutorialActive;
    LevelState::tutorialActive = 0;
    for (int i = 0; i < count; ++i)
        admitCustomer(1);
    LevelState::tutorialActive = saved;
    static constexpr int kKinds[2][2] = {{3, 3}, {2, 3}};
    int n = 0;
    for (int i = 0; blender && i < blender->spots && n < count; ++i)
        if (Customer* c = blender->counter[i]; c && !c->leaving) {
            c->kind = kKinds[count - 1][n++];
            c->setOrder(menu.recipe(0, 3));
        }
}

void FruitGame::lessonIntro()
{
    games::startGameSequence(uires::seq::SEQ_STALL_TUTORIAL_INTRO);
    LevelState::tutorialStep = 1;
    begin();
}

// The two fruit are put together from their halves on the board; the hint
// is 512 x 128 from here on.
void FruitGame::lessonJoinHalves()
{
    FruitRun& r = run();
    if (tutorialInfo) {
        tutorialInfo->w = kHintW;
        tutorialInfo->h = kHintH;
    }
    detach(tutorialInfo);
    const Tile* a = r.halves[A];
    const Tile* b = r.halves[B];
    const Tile* c = r.halves[C];
    const Tile* d = r.halves[D];
    if (carried(a) && !joined(a) && b && !covered(b))
        hintAbove(uires::str::STR_TUTORIAL_DROP_TOP, b);
    else if (carried(c) && !joined(c) && d && !covered(d))
        hintAbove(uires::str::STR_TUTORIAL_DROP_TOP, d);
    // A lower half with another piece on it: the hint names the half.
    else if (b && !joined(b) && covered(b) && b->up != a)
        hintAbove(uires::str::STR_TUTORIAL_WRONG_PIECE, b);
    else if (d && !joined(d) && covered(d) && d->up != c)
        hintAbove(uires::str::STR_TUTORIAL_WRONG_PIECE, d);
    // A lower half laid on its own upper half is in the way of it; an
    // upper half not yet on its lower half is the one to pick up.
    else if (a && !joined(a) && b && b->down == a)
        hintAbove(uires::str::STR_TUTORIAL_WRONG_PIECE, b);
    else if (a && !joined(a) && a->down != b)
        hintAbove(uires::str::STR_TUTORIAL_PICK_TOP, a);
    else if (c && !joined(c) && d && d->down == c)
        hintAbove(uires::str::STR_TUTORIAL_WRONG_PIECE, d);
    else if (c && !joined(c) && c->down != d)
        hintAbove(uires::str::STR_TUTORIAL_PICK_TOP, c);
    if (joined(a) && joined(c)) {
        games::startScreenSequence(uires::seq::SEQ_STALL_TUTORIAL_JOINED);
        tutorialCustomers(1);
        LevelState::tutorialStep = 2;
    }
}

// The apple, then the orange, go into the blender.
void FruitGame::lessonToBlender()
{
    FruitRun& r = run();
    detach(tutorialArrow);
    detach(tutorialInfo);
    const bool apple = inSlots(blender, TileKind::kApple), orange = inSlots(blender, TileKind::kOrange);
    if (apple && orange) {
        LevelState::tutorialStep = 3;
        return;
    }
    const int alpha = tutorialInfo ? static_cast<int>(tutorialInfo->fade * 255) : 255;
    if (!apple) {
        if (carried(r.halves[A])) {
            hintAt(uires::str::STR_STALL_TUTORIAL_TO_BLENDER, 0, 16, false);
            arrowAt(kBlenderArrowX, kBlenderArrowY, Vec2{1, 0}, alpha);
        } else if (onBoard(r.halves[A])) {
            hintAbove(uires::str::STR_STALL_TUTORIAL_APPLE, r.halves[A]);
        }
    } else if (carried(r.halves[C])) {
        hintAt(uires::str::STR_STALL_TUTORIAL_TO_BLENDER, 0, 16, false);
        arrowAt(kBlenderArrowX, kBlenderArrowY, Vec2{1, 0}, 255);
    } else if (onBoard(r.halves[C])) {
        hintAbove(uires::str::STR_STALL_TUTORIAL_ORANGE, r.halves[C]);
    }
}

void FruitGame::lessonServe()
{
    if (blender && blender->pouring) {
        LevelState::tutorialStep = 4;
        return;
    }
    hintAt(uires::str::STR_STALL_TUTORIAL_SERVE, kServeHintX, kServeHintY, false);
}

void FruitGame::lessonPouring()
{
    detach(tutorialInfo);
    if (blender && !blender->pouring) {
        LevelState::tutorialStep = 5;
        games::startScreenSequence(uires::seq::SEQ_STALL_TUTORIAL_SERVED);
    }
}

void FruitGame::lessonTwoCustomers()
{
    tutorialCustomers(2);
    LevelState::tutorialStep = 7;
}

// The feeder fills the board with the queued fruit while the board waits.
void FruitGame::lessonFeed()
{
    LevelState::feedEnabled = 1;
    LevelState::boardInputEnabled = 0;
    PushIn* t = board && board->column(1) ? board->column(1)->pushIn : nullptr;
    if (tileQueue.count == 0 && (!t || (!t->hasTiles() && !t->isPushing()))) {
        LevelState::feedEnabled = 0;
        LevelState::tutorialStep = 8;
    }
}

void FruitGame::lessonFill()
{
    LevelState::boardInputEnabled = 1;
    hintAt(uires::str::STR_STALL_TUTORIAL_FILL, kFillHintX, kFillHintY, false);
    arrowAt(kBlenderArrowX, kBlenderArrowY, Vec2{0, 1}, 255);
    if (blender && blender->slot[0].count >= 2 && blender->slot[1].count >= 2)
        LevelState::tutorialStep = 9;
}

void FruitGame::lessonServeBoth()
{
    LevelState::boardInputEnabled = 1;
    if (blender && blender->slot[0].settled > 0 && blender->slot[1].settled > 0) {
        hintAt(uires::str::STR_STALL_TUTORIAL_SERVE_BOTH, kFillHintX, kFillHintY, false);
        arrowAt(kCounterArrowX, kCounterArrowY, Vec2{0, 1}, 255);
    }
    if (blender && !blender->counter[0] && !blender->counter[1]) {
        detach(tutorialInfo);
        LevelState::tutorialStep = 10;
        games::startScreenSequence(uires::seq::SEQ_STALL_TUTORIAL_DONE);
    }
}

void FruitGame::updateTutorial(float)
{
    // The empty entry after the pouring lesson waits for the served page's
    // Next; past the last entry the lesson is over.
    static constexpr LessonStep<FruitGame> kSteps[] = {&FruitGame::lessonIntro,        &FruitGame::lessonJoinHalves,
                                                       &FruitGame::lessonToBlender,    &FruitGame::lessonServe,
                                                       &FruitGame::lessonPouring,      nullptr,
                                                       &FruitGame::lessonTwoCustomers, &FruitGame::lessonFeed,
                                                       &FruitGame::lessonFill,         &FruitGame::lessonServeBoth};
    runLessonStep(*this, kSteps);
}

void FruitGame::forgetTutorialTiles()
{
    for (Tile*& h : run().halves)
        h = nullptr;
    if (tileGoneHook == &forgetHalf)
        tileGoneHook = nullptr;
}

Tile* FruitGame::tutorialHalf(int i) { return i >= 0 && i < 4 ? run().halves[i] : nullptr; }
