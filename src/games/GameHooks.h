#pragma once
// What the games ask of the game shell, which lies above them: the level
// screen's own widget root, the two UI sequence players, and the ways out of a
// finished level (the map, the next challenge, another level). The shell installs
// the hooks at start; each may be left empty (tests, tools), and then the
// game leaves that piece out.
#include "games/GamesState.h"

class UIwidget;
class LevelDef;

struct GameShellHooks {
    // The level screen's own root (the game's buttons and tutorial texts).
    UIwidget* (*gameRoot)() = nullptr;
    // Starts a UI sequence on the game's player (the level's own animations).
    void (*startGameSequence)(int index) = nullptr;
    // Starts a UI sequence on the screen's player (pages, popups, help).
    void (*startScreenSequence)(int index) = nullptr;
    // Stops every running and pending sequence of both players and detaches
    // every tree from both roots: a level's set-up starts from an empty screen.
    void (*clearUI)() = nullptr;
    // The volcano challenge's difficulty: 0, 1 or 2.
    int (*challengeDifficulty)() = nullptr;
    // Whether the map started the running level through its shop entry.
    bool (*startedFromMapShop)() = nullptr;
    // Whether the UI sequence of that index runs on the screen's player.
    bool (*screenSequenceRunning)(int index) = nullptr;
    // The level screen's between-levels page: whether it shows, and showing
    // or hiding it (the screen draws the greyed level behind it and passes the
    // level button's click to the game while it shows).
    bool (*betweenLevelsShown)() = nullptr;
    void (*setBetweenLevelsShown)(bool shown) = nullptr;
    // The click id the level screen's own button sends.
    void (*setLevelButtonCommand)(int id) = nullptr;
    // Leaves the finished level for the map behind a random transition.
    void (*leaveForMap)() = nullptr;
    // Leaves a finished volcano challenge for the next one, the screen shattering.
    void (*leaveForNextChallenge)() = nullptr;
    // Starts a level on the level screen at once.
    void (*playLevel)(LevelDef* level) = nullptr;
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
inline void clearUI()
{
    if (gameShellHooks.clearUI)
        gameShellHooks.clearUI();
}
inline int challengeDifficulty()
{
    return gameShellHooks.challengeDifficulty ? gameShellHooks.challengeDifficulty() : 0;
}
inline bool startedFromMapShop() { return gameShellHooks.startedFromMapShop && gameShellHooks.startedFromMapShop(); }
inline bool screenSequenceRunning(int index)
{
    return gameShellHooks.screenSequenceRunning && gameShellHooks.screenSequenceRunning(index);
}
inline bool betweenLevelsShown() { return gameShellHooks.betweenLevelsShown && gameShellHooks.betweenLevelsShown(); }
inline void setBetweenLevelsShown(bool shown)
{
    if (gameShellHooks.setBetweenLevelsShown)
        gameShellHooks.setBetweenLevelsShown(shown);
}
inline void setLevelButtonCommand(int id)
{
    if (gameShellHooks.setLevelButtonCommand)
        gameShellHooks.setLevelButtonCommand(id);
}
inline void leaveForMap()
{
    if (gameShellHooks.leaveForMap)
        gameShellHooks.leaveForMap();
}
inline void leaveForNextChallenge()
{
    if (gameShellHooks.leaveForNextChallenge)
        gameShellHooks.leaveForNextChallenge();
}
inline void playLevel(LevelDef* level)
{
    if (gameShellHooks.playLevel && level)
        gameShellHooks.playLevel(level);
}
} // namespace games
