// The level screen's offers: an item's page shown over the paused level, its
// gift dropped onto the board when it is accepted, and the page closed.
#include "shell/PLGame.h"
#include "shell/PLGameParts.h"

#include "engine/Random.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TextFormat.h"
#include "ui/UILookup.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"
#include "ui/UINames.h"
#include "widgets/WidgetSlots.h"

bool plgameparts::drawTwoKinds(const GameParams* p, int& first, int& second)
{
    if (!p || p->kindCount() <= 0)
        return false;
    const int n = p->kindCount();
    first = p->kind(irand(n));
    // The second is drawn again while it repeats the first; a table that
    // holds no other kind would never give one, so then it stays the first.
    bool another = false;
    for (int i = 0; i < n && !another; ++i)
        another = p->kind(i) != first;
    do
        second = p->kind(irand(n));
    while (another && second == first);
    return true;
}

namespace {

// The middle cell of a kind's picture as a new tile, or null.
Tile* middleCellTile(int kind)
{
    TilePicture* pic = findTilePicture(kind);
    SubImage* cell = pic ? pic->cellAt(0, 1) : nullptr;
    return cell ? new Tile(cell, false) : nullptr;
}

// Two middle-cell tiles of two kinds of the level, or false (nothing made).
bool makeTilePair(Tile*& a, Tile*& b)
{
    int first = 0, second = 0;
    if (!plgameparts::drawTwoKinds(LevelState::level ? LevelState::level->params() : nullptr, first, second))
        return false;
    a = middleCellTile(first);
    b = middleCellTile(second);
    if (a && b)
        return true;
    delete a;
    delete b;
    a = b = nullptr;
    return false;
}

} // namespace

void PLGame::showOffer()
{
    LevelState::paused = 1;
    const int n = LevelState::offerItemId;
    UIwidget* item = uiTree(n);
    UIwidget* picture = uiTree(n + 1);
    UIwidget* panel = uiTree(uires::tree::TREE_OFFER_PANEL);
    if (!item || !panel)
        return;
    const int targets[] = {uires::wid::W_OFFER_NAME, uires::wid::W_OFFER_TEXT_1, uires::wid::W_OFFER_TEXT_2};
    UIwidget* child = item->firstChild;
    for (int target : targets) {
        if (!child)
            break;
        auto* from = dynamic_cast<UIwidgetT*>(child);
        auto* to = dynamic_cast<UIwidgetT*>(panel->findById(target));
        if (from && to)
            to->setTextRaw(from->text, true);
        child = child->nextSibling;
    }
    // The item's picture goes on top of the holder's pictures, those of the
    // items offered before it.
    UIwidget* holder = panel->findById(uires::wid::W_OFFER_PICTURE);
    if (picture && holder) {
        detachWidget(picture);
        picture->x = picture->y = 0;
        holder->addChild(picture);
    }
}

void PLGame::closeOffer()
{
    LevelState::paused = 0;
    if (UIwidget* item = uiTree(LevelState::offerItemId))
        detachWidget(item);
    LevelState::offerItemId = 0;
}

void PLGame::acceptOffer(int item)
{
    const bool always = item == 199 || item == 207;
    if (!always && levelDecided())
        return;
    auto* game = dynamic_cast<StackGame*>(current_);
    auto dropPicture = [game](int kind) {
        setTilePictureCopies(kind, 2);
        if (game)
            game->dropPicturePieces(kind, 0);
    };
    // The items that make tiles need a board to drop them on.
    const bool onBoard = game && game->board && game->board->count > 0;
    switch (item) {
    case 193: dropPicture(0x2003); break;
    case 197: dropPicture(0x2005); break;
    case 203: dropPicture(0x2004); break;
    case 211: dropPicture(0x2006); break;
    case 213: dropPicture(0x2007); break;
    case 215: dropPicture(0x2008); break;
    case 217: dropPicture(0x2009); break;
    case 195:
        if (LevelState::level && LevelState::level->params()) {
            GameParams* params = LevelState::level->params();
            params->coinChance = 1.0f;
            if (game)
                game->dropPicturePieces(0x2001, 0);
            params->coinChance = 0.1f;
        }
        break;
    case 199:
        if (hudPowerups[1])
            GameManager::setWidgetEnabled(hudPowerups[1]->widget(), true);
        break;
    case 207:
        if (hudPowerups[0])
            GameManager::setWidgetEnabled(hudPowerups[0]->widget(), true);
        break;
    case 201: {
        Tile *a = nullptr, *b = nullptr;
        if (!onBoard || !makeTilePair(a, b))
            break;
        // The second rides on the first and both fall as one.
        b->slideX = a->slideX;
        a->up = b;
        a->flags |= Tile::JoinUp;
        b->down = a;
        b->flags |= Tile::JoinDown;
        game->dropTileInRandomColumn(a, 16);
        break;
    }
    case 205:
        if (TilePicture* bomb = onBoard ? findTilePicture(0x503) : nullptr)
            for (int n = 0; n < 2; ++n)
                if (SubImage* cell = bomb->nthCell(n)) {
                    Tile* t = new Tile(cell, false);
                    t->popManager = expandingPopMgr;
                    t->overlayId = -1;
                    game->dropTileInRandomColumn(t, 16);
                }
        break;
    case 209: {
        StackFrame* board = game ? game->board : nullptr;
        Stack* left = board ? board->column(2) : nullptr;
        Stack* right = board ? board->column(3) : nullptr;
        Tile *a = nullptr, *b = nullptr;
        if (!left || !right || !makeTilePair(a, b))
            break;
        a->right = b;
        a->flags |= Tile::JoinRight;
        b->left = a;
        b->flags |= Tile::JoinLeft;
        left->insertTiles(a, 16, 0.0001f, false);
        right->insertTiles(b, 16, 0.0001f, false);
        break;
    }
    default: break;
    }
}
