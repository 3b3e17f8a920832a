// The firework game's first level: a scripted lesson. One red rocket lies in
// three columns to be stacked; then the player pushes the tubes and builds
// six-tile rockets in red and blue, with a refill whenever a rocket can no
// longer be finished.
#include "fx/FxHooks.h"
#include "games/GameHooks.h"
#include "games/GamePages.h"
#include "games/firework/FireworkPop.h"
#include "games/firework/RocketGame.h"
#include "puzzle/BoardArt.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "engine/Random.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"
#include "render/GDMath.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

constexpr int kTop = 0, kMiddle = 1, kBottom = 2;
// The stacking hints' box, and the six-piece reminder's, which stands a
// little right of the screen's middle.
constexpr float kHintWidth = 512, kHintHeight = 128;
constexpr float kReminderWidth = 460, kReminderHeight = 128;

bool tutorialLevel() { return LevelState::level && LevelState::level->tutorial == 1; }

Tile* newTile(TilePicture* picture, int cell) { return new Tile(picture ? picture->cell(cell) : nullptr, false); }

// Some but not all of the picture's cells are shown by live tiles: a rocket
// of it can no longer be finished.
bool unevenlyInPlay(const TilePicture* picture)
{
    return picture && tilesInPlay(picture) > 0 && picture->cellsUnevenlyUsed();
}

void pointArrowRight()
{
    if (tutorialArrow)
        tutorialArrow->direction = Vec2{1.0f, 0.0f};
}

void detachInfo() { games::takeOff(tutorialInfo); }

void attachInfo() { games::showOnGameRoot(tutorialInfo); }

// The hint text above a tile: the box centred on the tile, its bottom 32 px
// above the tile's foot.
void showHintAt(int string, const Tile* target)
{
    if (!tutorialInfo || !target)
        return;
    tutorialInfo->setText(boardart::text(string), true);
    tutorialInfo->x = target->x - tutorialInfo->w / 2;
    tutorialInfo->y = target->y - tutorialInfo->h - 32;
    attachInfo();
}

// The arrow hangs in its own tree, which the lesson's sequences move; a
// lesson of another game may have taken it out and placed it elsewhere.
void homeArrow()
{
    UIwidget* tree = boardart::tree(uires::tree::TREE_TUTORIAL_ARROW);
    if (!tutorialArrow || !tree)
        return;
    if (tutorialArrow->parent != tree) {
        if (tutorialArrow->parent)
            tutorialArrow->parent->removeChild(tutorialArrow);
        tree->addChild(tutorialArrow);
    }
    tutorialArrow->x = tutorialArrow->y = 0;
    tutorialArrow->alpha = 255;
    tutorialArrow->direction = Vec2{0.0f, -1.0f};
}

// Whether the tile stands on a tile that does not show the cell meant to lie
// below its own.
bool standsOnWrongTile(const Tile* t) { return t && t->down && t->cell && t->down->cell != t->cell->nextRow; }

} // namespace

void RocketGame::setupTutorialBoard()
{
    if (!tutorialLevel() || !board)
        return;
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    TilePicture* blue = findTilePicture(TileKind::kFireworkBlue);
    if (Stack* c = board->column(0))
        c->insertTiles(newTile(red, kBottom), 16, 0.0001f, false);
    if (Stack* c = board->column(1))
        c->insertTiles(newTile(red, kMiddle), 18, 0.0001f, false);
    if (Stack* c = board->column(2))
        c->insertTiles(newTile(red, kTop), 17, 0.0001f, false);
    // The queue brings no red top: once the stacked red rocket is away, the
    // red pieces fed cannot be finished, and the lesson asks for its refill.
    const struct {
        TilePicture* picture;
        int cell;
        int count;
    } queue[] = {{blue, kTop, 1}, {red, kMiddle, 4},  {red, kBottom, 1},
                 {blue, kTop, 1}, {blue, kMiddle, 4}, {blue, kBottom, 1}};
    for (const auto& q : queue)
        for (int i = 0; i < q.count; ++i)
            tileQueue.push(newTile(q.picture, q.cell), frand(1.0f) < 0.5f);
    tileQueue.shuffle(4, 2);
    LevelState::recycleTiles = 1;
    homeArrow();
}

void RocketGame::showStackingHint()
{
    detachInfo();
    bool carried[3] = {false, false, false};
    Tile* t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = findBoardTileOfCell(i);
        if (!t[i]) {
            t[i] = findHandTileOfCell(i);
            carried[i] = t[i] != nullptr;
        }
    }
    Tile *top = t[kTop], *middle = t[kMiddle], *bottom = t[kBottom];
    if (standsOnWrongTile(top)) {
        showHintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, middle && top->up == middle ? middle : top);
    } else if (standsOnWrongTile(middle)) {
        showHintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, bottom && middle->up == bottom ? bottom : middle);
    } else if (bottom && bottom->down) {
        showHintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, bottom);
    } else if (top && !top->down) {
        if (carried[kTop])
            showHintAt(uires::str::STR_TUTORIAL_DROP_TOP, middle);
        else
            showHintAt(uires::str::STR_TUTORIAL_PICK_TOP, top);
    } else if (middle && !middle->down) {
        if (carried[kMiddle])
            showHintAt(uires::str::STR_TUTORIAL_DROP_MIDDLE, bottom);
        else
            showHintAt(uires::str::STR_TUTORIAL_PICK_MIDDLE, top);
    }
}

void RocketGame::showReminder()
{
    if (!tutorialInfo)
        return;
    tutorialInfo->setText(boardart::text(uires::str::STR_TUTORIAL_REMINDER), false);
    tutorialInfo->w = kReminderWidth;
    tutorialInfo->h = kReminderHeight;
    tutorialInfo->x = (static_cast<float>(fxScreenWidth()) - kReminderWidth) / 2 + 64;
    tutorialInfo->y = (static_cast<float>(fxScreenHeight()) - kReminderHeight) / 2 + 64;
    attachInfo();
}

void RocketGame::updateTutorial(float)
{
    if (!tutorialLevel())
        return;
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    TilePicture* blue = findTilePicture(TileKind::kFireworkBlue);
    switch (LevelState::tutorialStep) {
    case 0:
        games::startGameSequence(uires::seq::SEQ_FIREWORK_TUTORIAL_INTRO);
        LevelState::tutorialStep = 1;
        begin();
        break;
    case 1: {
        bool popping = false;
        for (Stack* c = board ? board->firstColumn : nullptr; c && !popping; c = c->rightColumn)
            for (Tile* t = c->bottom; t && !popping; t = t->up)
                popping = (t->flags & Tile::Popping) != 0;
        if (popping) {
            games::startGameSequence(uires::seq::SEQ_FIREWORK_TUTORIAL_ROCKET_DONE);
            LevelState::tutorialStep = 2;
        }
        if (tutorialInfo) {
            tutorialInfo->w = kHintWidth;
            tutorialInfo->h = kHintHeight;
        }
        if (LevelState::tutorialStep == 1)
            showStackingHint();
        break;
    }
    case 3: {
        LevelState::boardInputEnabled = 0;
        Stack* last = board ? board->lastColumn : nullptr;
        PushIn* tube = last ? last->pushIn : nullptr;
        if (tileQueue.count == 0 && (!tube || (!tube->hasTiles() && !tube->isPushing())))
            LevelState::tutorialStep = 4;
        break;
    }
    case 4: {
        LevelState::boardInputEnabled = 1;
        run().minChainLength = 6;
        if (fireworkPopMgr && (fireworkPopMgr->current || fireworkPopMgr->busy()))
            break;
        if (unevenlyInPlay(red) || unevenlyInPlay(blue)) {
            LevelState::tutorialStep = 5;
            LevelState::boardInputEnabled = 0;
            games::startGameSequence(uires::seq::SEQ_FIREWORK_TUTORIAL_STUCK);
            showReminder();
        } else if ((red && tilesInPlay(red) > 0) || (blue && tilesInPlay(blue) > 0)) {
            showReminder();
        } else {
            if (UIwidget* tree = boardart::tree(uires::tree::TREE_FIREWORK_TUTORIAL); tree && tree->parent)
                games::startScreenSequence(uires::seq::SEQ_FIREWORK_TUTORIAL_CLOSE);
            games::startScreenSequence(uires::seq::SEQ_FIREWORK_TUTORIAL_DONE);
            pointArrowRight();
            LevelState::tutorialStep = 6;
            detachInfo();
            run().minChainLength = 0;
        }
        break;
    }
    default: break;
    }
}

void RocketGame::onTutorialCommand(int id)
{
    switch (id) {
    case uires::evl::EVL_FIREWORK_TUTORIAL_NEXT:
        games::startGameSequence(uires::seq::SEQ_FIREWORK_TUTORIAL_NEXT);
        pointArrowRight();
        ++LevelState::tutorialStep;
        break;
    case uires::evl::EVL_FIREWORK_TUTORIAL_FEED: LevelState::feedEnabled = 1; break;
    case uires::evl::EVL_FIREWORK_TUTORIAL_END:
        LevelState::countdown = 3;
        LevelState::feedEnabled = 1;
        LevelState::tutorialActive = 0;
        LevelState::recycleTiles = 0;
        break;
    case uires::evl::EVL_FIREWORK_TUTORIAL_REFILL: {
        LevelState::tutorialStep = 4;
        LevelState::boardInputEnabled = 1;
        TilePicture* red = findTilePicture(TileKind::kFireworkRed);
        TilePicture* blue = findTilePicture(TileKind::kFireworkBlue);
        const bool topUpRed = unevenlyInPlay(red), topUpBlue = unevenlyInPlay(blue);
        const struct {
            bool on;
            TilePicture* picture;
            int cell, count;
        } order[] = {{topUpRed, red, kTop, 1},      {topUpBlue, blue, kTop, 1},  {topUpRed, red, kMiddle, 4},
                     {topUpBlue, blue, kMiddle, 4}, {topUpRed, red, kBottom, 1}, {topUpBlue, blue, kBottom, 1}};
        for (const auto& o : order)
            if (o.on && o.picture)
                topUpCellTiles(o.picture->cell(o.cell), o.count, 16);
        break;
    }
    default: break;
    }
}
