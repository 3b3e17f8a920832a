#pragma once
// The one place the level screen gets its games from: the list of every
// game's descriptor (games/GameDescriptor.h), whose order is the level
// screen's slot order, and a controller for each level kind
// (LevelDef::kind, the ids of state/TileKinds.h).
#include <memory>
#include <span>
#include <string>

#include "games/GameDescriptor.h"
#include "games/GamesState.h"

class GameManager;

// Every game, in slot order: the games listed in GameFactory.cpp, then any
// added at run time.
std::span<const GameDescriptor* const> gameDescriptors();

// Adds a game after the listed ones (a test's own game; a game that ships is
// listed instead), checked as registerGames checks each: empty when it is
// added, else what it lacks, naming the game. Before the games register
// (the program's start, a test's set-up). resetGamesState removes it.
std::string addGame(const GameDescriptor& game);
void removeAddedGames();

// The slot of the game that plays a level kind, or -1 for a kind no game plays.
int gameSlot(int kind);

// The descriptor of the game in a slot; null past the list.
const GameDescriptor* gameDescriptor(int slot);

// A new controller for the game kind; null for a kind no game plays.
std::unique_ptr<GameManager> makeController(int kind);

// Registers each game in the shared layers. Its board parts (each
// descriptor's registerBoard: pop managers, blasts, base pictures, sounds)
// are registered once however often it is called; its parts in the shared
// layers (registerParts: its results panel, what a coin pays in its levels
// and its widgets on the layout) each time, replacing each entry and building
// nothing twice. The program calls it at start, and the game's load again
// before the game widgets' install, so a layout that lacks a registered
// placeholder fails the load; each test's set-up that plays a game calls it.
// Each descriptor is checked first (its name, kinds, controller, scenery, a
// reset for a game that keeps a level record, a board mode, kinds and a
// volcano door of its own) and, after its parts registered, that they gave
// its board mode the map's title and level buttons' look: the first problem
// fails the call (false), named in `error` and on the standard error, with
// the games after it unregistered.
bool registerGames(std::string* error = nullptr);
