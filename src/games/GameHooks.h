#pragma once
// What the games ask of the game shell, which lies above them: the level
// screen's own widget root and the two UI sequence players. The shell installs
// the hooks at start; each may be left empty (tests, tools), and then the
// game leaves that piece out.
#include "games/GamesState.h"

class UIwidget;

struct GameShellHooks {
    // The level screen's own root (the game's buttons and tutorial texts).
    UIwidget* (*gameRoot)() = nullptr;
    // Starts a UI sequence on the game's player (the level's own animations).
    void (*startGameSequence)(int index) = nullptr;
    // Starts a UI sequence on the screen's player (pages, popups, help).
    void (*startScreenSequence)(int index) = nullptr;
    // The volcano challenge's difficulty: 0, 1 or 2.
    int (*challengeDifficulty)() = nullptr;
    // Whether the map started the running level through its shop entry.
    bool (*startedFromMapShop)() = nullptr;
};
inline GameShellHooks gameShellHooks;

namespace games {
inline UIwidget* gameRoot() { return gameShellHooks.gameRoot ? gameShellHooks.gameRoot() : nullptr; }
inline void startGameSequence(int index)
{
    if (gameShellHooks.startGameSequence)
        gameShellHooks.startGameSequence(index);
}
inline void startScreenSequence(int index)
{
    if (gameShellHooks.startScreenSequence)
        gameShellHooks.startScreenSequence(index);
}
inline int challengeDifficulty()
{
    return gameShellHooks.challengeDifficulty ? gameShellHooks.challengeDifficulty() : 0;
}
inline bool startedFromMapShop() { return gameShellHooks.startedFromMapShop && gameShellHooks.startedFromMapShop(); }
} // namespace games
