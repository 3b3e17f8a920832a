// The completion pass: pictures whose cells all lie together leave the board.
#include <cstdint>

#include "state/TileKinds.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"

namespace {

// The top bit of a visit stamp marks a tile the walk accepted; the lower 31 bits hold the walk's
// number.
constexpr uint32_t kCounted = 0x80000000u;

// Compares walk numbers alone, so a tile counts as visited whether or not it was accepted.
bool visited(const Tile* t, uint32_t walk) { return (t->visitStamp & ~kCounted) == (walk & ~kCounted); }

// Finds the neighbour by position, for tiles that have no left or right link yet; null at the
// board's edge or for a tile outside any column.
Tile* sideTile(Tile* t, bool leftSide)
{
    Stack* col = t->column ? (leftSide ? t->column->leftColumn : t->column->rightColumn) : nullptr;
    return col ? col->tileAtRow(t->row) : nullptr;
}

// Set while a held picture is sent off again: copies are made, coins are not.
bool announceQuiet = false;

bool isScaffold(const Tile* t)
{
    // A tile without a cell or picture gets -1 and so is no scaffold.
    const int id = (t->cell && t->cell->picture) ? t->cell->picture->id : -1;
    return id == TileKind::kScaffold1 || id == TileKind::kScaffold2;
}

} // namespace

// Walks from tile to tile along the picture and fails at the first neighbour that is missing, too
// far off or wrong. Each call from outside needs a fresh walk number, because a stamped tile
// answers true without being looked at again. Example: of two cells A and B side by side, A asks
// B, B asks A, A is already stamped and answers true, and both pass.
bool isPieceComplete(Tile* T, uint32_t walk)
{
    if (!T)
        return false;
    if (visited(T, walk))
        return true;
    // Stamped before the recursion, or two neighbours would ask each other without end.
    T->visitStamp = walk & ~kCounted;
    if (T->speed < 0 || !T->cell)
        return false;
    // Neighbours above and below may be this far out of row and still count as touching.
    const float g = boardrules::rowTolerance(T);
    SubImage* c = T->cell;
    if (c->prevRow) {
        Tile* a = T->up;
        if (!a || a->row > T->row + g)
            return false;
        // Tiles already joined are taken as fitting; otherwise the two cells must match.
        if (!((T->flags & Tile::JoinUp) || (a->cell && c->fitsPrevRow(a->cell))))
            return false;
        if (!isPieceComplete(a, walk))
            return false;
    }
    if (c->nextRow) {
        Tile* b = T->down;
        if (!b || b->row < T->row - g)
            return false;
        if (!((T->flags & Tile::JoinDown) || (b->cell && c->fitsNextRow(b->cell))))
            return false;
        if (!isPieceComplete(b, walk))
            return false;
    }
    for (int side = 0; side < 2; ++side) {
        const bool leftSide = side == 0;
        SubImage* want = leftSide ? c->prevCol : c->nextCol;
        Tile* partner = leftSide ? T->left : T->right;
        const uint16_t joined = leftSide ? Tile::JoinLeft : Tile::JoinRight;
        if (want) {
            // A linked partner comes before whatever tile lies at the same row in the next column.
            Tile* o = partner ? partner : sideTile(T, leftSide);
            if (!o || !o->cell)
                return false;
            const bool fits = leftSide ? c->fitsPrevCol(o->cell) : c->fitsNextCol(o->cell);
            if (!((partner && (T->flags & joined)) || fits))
                return false;
            if (!isPieceComplete(o, walk))
                return false;
        } else if (partner && (T->flags & joined)) {
            // The picture asks for nothing on this side, but a tile joined there must be complete
            // as well before the piece can go.
            if (!isPieceComplete(partner, walk))
                return false;
        }
    }
    // Reached only once every needed neighbour has passed.
    T->visitStamp |= kCounted;
    return true;
}

// Marks a whole picture as popping, tile by tile. It does not check rows or fit again, so
// isPieceComplete must have accepted the piece first. The Popping flag, set before the recursion,
// ends the walk; the walk number is merely handed on.
void popPiece(Tile* T, uint32_t walk, int key, bool join, bool addToPop)
{
    if (!T || (T->flags & Tile::Popping) || !T->cell)
        return;
    if (!(T->flags & Tile::NoRef))
        boardrules::announcePoppedTile(T, LevelState::silentClears || announceQuiet);
    T->flags |= Tile::Popping;
    // clearPiece uses this key later to cancel the pop if the picture is held and sent again.
    T->chainId = static_cast<uint16_t>(key);
    // Tiles are added only while the manager has a current pop, so clearPiece calls beginPop
    // before this walk and endPop after it.
    if (addToPop && !LevelState::silentClears && T->popManager && T->popManager->current)
        T->popManager->addTile(T);

    SubImage* c = T->cell;
    if (c->prevRow && T->up) {
        // A join is recorded on both tiles, since each side's walk reads its own flag.
        if (join) {
            T->flags |= Tile::JoinUp;
            T->up->flags |= Tile::JoinDown;
        }
        popPiece(T->up, walk, key, join, addToPop);
    }
    if (c->nextRow && T->down) {
        if (join) {
            T->flags |= Tile::JoinDown;
            T->down->flags |= Tile::JoinUp;
        }
        popPiece(T->down, walk, key, join, addToPop);
    }
    for (int side = 0; side < 2; ++side) {
        const bool leftSide = side == 0;
        if (!(leftSide ? c->prevCol : c->nextCol))
            continue;
        Tile* o = leftSide ? T->left : T->right;
        if (!o)
            o = sideTile(T, leftSide);
        if (!o)
            continue;
        // Joined side neighbours also get direct links to each other, so later walks find the
        // partner without looking it up by row.
        if (join) {
            if (leftSide) {
                T->flags |= Tile::JoinLeft;
                o->flags |= Tile::JoinRight;
                T->left = o;
                o->right = T;
            } else {
                T->flags |= Tile::JoinRight;
                o->flags |= Tile::JoinLeft;
                T->right = o;
                o->left = T;
            }
        }
        popPiece(o, walk, key, join, addToPop);
    }
}

// Sends off the picture that T belongs to and answers true, or changes nothing but visit stamps
// and answers false when it is incomplete.
bool clearPiece(Tile* T, uint32_t walk, int key, bool join, bool addToPop)
{
    if (!isPieceComplete(T, walk))
        return false;
    // A tile with an overlay is joined and put in a pop whatever the caller asked for.
    if (T->overlayId != 0)
        join = addToPop = true;
    PopMgr* mgr = T->popManager;
    // A picture still held from an earlier pass is announced only once: its
    // pending pop is replaced under the new key, without coins or chime.
    const bool again = T->flags & Tile::Held;
    GameManager* gm = (T->column && T->column->frame) ? T->column->frame->controller : nullptr;
    if (addToPop) {
        if (gm)
            gm->clearClearedList();
        // The old pop has to be cancelled here, while T->chainId still holds its key: popPiece
        // overwrites it with the new one.
        if (mgr && !LevelState::silentClears) {
            if (again)
                mgr->cancelPop(T->chainId);
            mgr->beginPop(key);
        }
    }
    coinDelay = 0;
    // Set for this one walk only; left on, it would make the following pictures quiet too.
    announceQuiet = again;
    popPiece(T, walk | kCounted, key, join, addToPop);
    announceQuiet = false;
    if (addToPop && mgr) {
        // No pop was begun in silent mode, so there is none to end.
        if (LevelState::silentClears)
            return true;
        mgr->endPop();
    }
    if (!LevelState::silentClears && !again)
        boardFx()->sound(Sfx::Rainbow, 0.25f, 1);
    return true;
}

// Tries every picture once, from the tile that carries its first cell, going through the columns
// left to right and each from top to bottom. On a challenge round it then decides whether the
// finished pictures may leave now or are held until the board is done.
void StackFrame::findCompletedPictures()
{
    // Walk numbers start again at 1 in each pass, so stamps left from the last pass could pass for
    // visits of this one.
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            t->visitStamp = 0;
    uint32_t w = 1;
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        for (Tile* t = c->top; t; t = t->down) {
            bool sent = false;
            if (!(t->flags & Tile::Popping) && t->cell && t->cell->picture && t->cell == t->cell->picture->firstCell) {
                if (clearPiece(t, w, chainCounter, t->popManager == nullptr, true)) {
                    c->onClearPass();
                    // The key moves on only when a picture was sent, so each one sent gets its
                    // own.
                    ++chainCounter;
                    sent = true;
                }
            }
            if (!sent && t->overlayId > 0) {
                // The failed completeness check may have stamped this tile with w, and joinPiece
                // would then return at once. Example: the check runs as walk 7, the join as 8, and
                // the next tile starts with 9.
                ++w;
                joinPiece(t, w);
            }
            ++w;
        }
    }
    const LevelDef* level = LevelState::level;
    if (!level || !level->challengeRound)
        return;
    bool remaining = false;
    for (Stack* c = firstColumn; c && !remaining; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            if (!(t->flags & Tile::Popping) && !isScaffold(t)) {
                // One tile that is neither popping nor scaffold is enough to keep the whole board
                // waiting.
                remaining = true;
                break;
            }
    const bool handHeld = controller && controller->hand;
    // A tile in the hand also counts as unfinished, since it is not in any column searched above.
    bool hold = remaining || handHeld;
    // The board is finished but its pictures were cleared silently. Silent mode ends and they are
    // held once more, so that the next pass sends them through real pops.
    if (!hold && LevelState::silentClears) {
        LevelState::silentClears = 0;
        hold = true;
    }
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up) {
            if (isScaffold(t)) {
                // Scaffolds lose the flag whether or not the others are held, so on a challenge
                // round they stay on the board.
                t->flags &= ~Tile::Popping;
                continue;
            }
            if (!hold)
                continue;
            // Without Popping the next pass tries the picture again, and Held tells clearPiece
            // that it was already announced.
            if (t->flags & Tile::Popping)
                t->flags = static_cast<uint16_t>((t->flags & ~Tile::Popping) | Tile::Held);
        }
    if (hold && currentGameManager)
        currentGameManager->resetCombo();
}

// Joins T to whichever neighbours fit and goes on from them. Unlike isPieceComplete, a missing
// neighbour does not stop it, so an unfinished picture is joined as far as it goes. The result
// speaks only for T: false when it is null, has no cell or has a negative speed.
bool joinPiece(Tile* T, uint32_t walk)
{
    if (!T)
        return false;
    if (visited(T, walk))
        return true;
    T->visitStamp = walk;
    if (T->speed < 0 || !T->cell)
        return false;
    T->visitStamp |= kCounted;
    const float g = boardrules::rowTolerance(T);
    SubImage* c = T->cell;
    if (c->prevRow && T->up && T->up->row <= T->row + g) {
        Tile* a = T->up;
        // An existing join is followed without testing the fit again; a new one is written on both
        // tiles first.
        if (T->flags & Tile::JoinUp) {
            joinPiece(a, walk);
        } else if (a->cell && c->fitsPrevRow(a->cell)) {
            T->flags |= Tile::JoinUp;
            a->flags |= Tile::JoinDown;
            joinPiece(a, walk);
        }
    }
    if (c->nextRow && T->down && T->down->row >= T->row - g) {
        Tile* b = T->down;
        if (T->flags & Tile::JoinDown) {
            joinPiece(b, walk);
        } else if (b->cell && c->fitsNextRow(b->cell)) {
            T->flags |= Tile::JoinDown;
            b->flags |= Tile::JoinUp;
            joinPiece(b, walk);
        }
    }
    for (int side = 0; side < 2; ++side) {
        const bool leftSide = side == 0;
        SubImage* want = leftSide ? c->prevCol : c->nextCol;
        // A reference to the link itself, so it always shows T's current partner on this side.
        Tile*& partner = leftSide ? T->left : T->right;
        const uint16_t joined = leftSide ? Tile::JoinLeft : Tile::JoinRight;
        if (want) {
            if (partner) {
                const bool fits = leftSide ? c->fitsPrevCol(partner->cell) : c->fitsNextCol(partner->cell);
                if ((T->flags & joined) || fits)
                    joinPiece(partner, walk);
            } else if (Tile* o = sideTile(T, leftSide)) {
                const bool fits = o->cell && (leftSide ? c->fitsPrevCol(o->cell) : c->fitsNextCol(o->cell));
                // Only a tile at rest is linked sideways; one still moving can be picked up by a
                // later pass.
                if (fits && o->speed == 0.0f) {
                    if (leftSide) {
                        // Sliding is set on both tiles together with the new link, so that the two
                        // close the gap between their columns.
                        T->flags |= Tile::JoinLeft | Tile::Sliding;
                        o->flags |= Tile::JoinRight | Tile::Sliding;
                        T->left = o;
                        o->right = T;
                    } else {
                        T->flags |= Tile::JoinRight | Tile::Sliding;
                        o->flags |= Tile::JoinLeft | Tile::Sliding;
                        T->right = o;
                        o->left = T;
                    }
                    joinPiece(o, walk);
                }
            }
        } else if (partner && (T->flags & joined)) {
            // Follows a join that the picture itself does not ask for, so the joined tile's own
            // neighbours are reached too.
            joinPiece(partner, walk);
        }
    }
    // The cells stacked on and under this one and on and under its partners
    // slide with them, so the whole piece closes its column gaps.
    auto slideStacked = [](Tile* t) {
        if (!t)
            return;
        // Passes the slide on by one tile up and one down, and only across an existing join.
        if ((t->flags & Tile::JoinUp) && t->up)
            t->up->flags |= Tile::Sliding;
        if ((t->flags & Tile::JoinDown) && t->down)
            t->down->flags |= Tile::Sliding;
    };
    // Comes after the walk, because the partners and their own joins may only have been set during
    // it.
    slideStacked(T);
    slideStacked(T->left);
    slideStacked(T->right);
    return true;
}
