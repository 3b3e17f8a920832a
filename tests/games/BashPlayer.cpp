/*
 * Turns the board into at most one left click a step. next() scans the front row before the back
 * one, each column from the bottom up, and takes the first tile aim() accepts, so scan order is
 * priority. Only the click count carries over between calls.
 */
#include "games/BashPlayer.h"

#include "games/bash/BashGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "state/TileKinds.h"

bool BashPlayer::aim(const Tile* t, float& x, float& y) const
{
    if (!t || t->overlayId == 0 || !t->column || !t->column->frame)
        return false;
    if (!takeClocks && t->cell && t->cell->pictureId == TileKind::kBashClock)
        return false;
    const float line = t->column->frame->y;
    float box[4];
    if (t->coin && t->coin->kind == 2) {
        if (!coinBoxRect(t, box) || box[1] + box[3] > line - 2)
            return false;
        x = box[0] + box[2] / 2;
        y = box[1] + box[3] / 2;
        return true;
    }
    const float h = LevelState::tileHeight * t->column->scale;
    // The tile's y is its bottom edge and y grows downward: with the frame at 300, a bottom at 298
    // passes and 299 is refused.
    if (t->y > line - 2)
        return false;
    x = t->x;
    y = t->y - h / 2;
    return true;
}

bool BashPlayer::next(BashClick& click)
{
    for (BashFrame* f : {game_.front, game_.back})
        for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn) {
            const BashData* d = bashData(c);
            if (!d || !d->active)
                continue;
            for (Tile* t = c->bottom; t; t = t->up) {
                float x = 0, y = 0;
                if (!aim(t, x, y))
                    continue;
                click.x = static_cast<int>(x);
                click.y = static_cast<int>(y);
                // Counted when chosen, so calling next() just to peek also raises the total.
                ++clicks;
                return true;
            }
        }
    return false;
}

bool BashPlayer::step()
{
    // Clearing first leaves the button up when no target is found.
    input_.pressed &= ~MouseLeft;
    input_.buttons &= ~MouseLeft;
    BashClick click;
    if (!next(click))
        return false;
    input_.cursorX = click.x;
    input_.cursorY = click.y;
    input_.pressed |= MouseLeft;
    input_.buttons |= MouseLeft;
    return true;
}
