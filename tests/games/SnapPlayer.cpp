/*
 * Turns the current board into at most one click per call. The memory of faces is first rebuilt
 * from the cards still in play, then the call gives up if no pick can be made yet. Otherwise a
 * known match comes first, then an unseen card, then a remembered one. Memory is keyed by card
 * address and carried between calls, so faces are learned only if a call happens while they are
 * up.
 */
#include "games/SnapPlayer.h"

#include <vector>

#include "games/snap/SnapGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"

namespace {

// A card the player may click: face down, not found, standing still.
bool clickable(const SnapTile* t) { return t && t->state == 0 && !t->isTurning() && t->speed == 0; }

} // namespace

void SnapPlayer::look(const SnapGame& game)
{
    // Built afresh on each look: a card the walk does not meet drops out at the swap, so its
    // pointer does not linger as a key.
    std::map<const SnapTile*, int> still;
    for (Stack* c = game.board ? game.board->firstColumn : nullptr; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up) {
            const auto* card = dynamic_cast<const SnapTile*>(t);
            // A found card leaves the board soon; its block may come back as a new card.
            if (!card || card->state != 0)
                continue;
            if (card->isOpen())
                still[card] = card->face;
            else if (auto it = seen_.find(card); it != seen_.end())
                still[card] = it->second;
        }
    seen_.swap(still);
}

bool SnapPlayer::next(const SnapGame& game, SnapClick& click)
{
    // Comes before the waits below, so faces showing during a wait are still learned.
    look(game);
    if (LevelState::countdown > 0 || LevelState::won || LevelState::lost || !game.board)
        return false;
    if (game.firstPick && game.secondPick)
        return false; // two faces are showing: they pair up or turn back
    if (game.firstPick && !game.firstPick->isOpen())
        return false; // the first card is still turning

    std::vector<const SnapTile*> known, unknown;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up) {
            const auto* card = dynamic_cast<const SnapTile*>(t);
            if (!clickable(card) || card == game.firstPick)
                continue;
            (seen_.count(card) ? known : unknown).push_back(card);
        }

    const SnapTile* pick = nullptr;
    if (game.firstPick) {
        for (const SnapTile* k : known)
            if (!pick && seen_[k] == game.firstPick->face)
                pick = k;
    } else {
        // With remembered faces 3, 5, 3 this picks the first card; once it is open, a later call
        // finds the third through the branch above.
        for (std::size_t i = 0; i < known.size() && !pick; ++i)
            for (std::size_t j = i + 1; j < known.size() && !pick; ++j)
                if (seen_[known[i]] == seen_[known[j]])
                    pick = known[i];
    }
    if (!pick && !unknown.empty()) {
        pick = unknown.front();
        ++guesses;
    }
    if (!pick && !known.empty())
        pick = known.front();
    if (!pick)
        return false;
    click.x = static_cast<int>(pick->x);
    click.y = static_cast<int>(pick->y - LevelState::tileHeight / 2);
    ++clicks;
    return true;
}
