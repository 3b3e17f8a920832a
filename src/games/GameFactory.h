#pragma once
// The one place the level screen gets its games from: the list of every
// game's descriptor (games/GameDescriptor.h), whose order is the level
// screen's slot order, and a controller for each level kind
// (LevelDef::kind, the ids of state/TileKinds.h).
#include <memory>
#include <span>

#include "games/GameDescriptor.h"
#include "games/GamesState.h"

class GameManager;

// Every game, in slot order.
std::span<const GameDescriptor* const> gameDescriptors();

// The slot of the game that plays a level kind, or -1 for a kind no game plays.
int gameSlot(int kind);

// The descriptor of the game in a slot; null past the list.
const GameDescriptor* gameDescriptor(int slot);

// A new controller for the game kind; null for a kind no game plays.
std::unique_ptr<GameManager> makeController(int kind);

// Runs each game's board registrations (GameDescriptor::registerBoard), once
// however often it is called: the program calls it at start, before the
// load, and so does each test's setup that plays a game.
void registerGames();

// Registers each game's part in the shared layers: its results panel and
// what a coin pays in its levels (games/<game>/*Results.h). The level screen
// calls it as it opens; a panel registered after the game widgets' install
// is built at once.
void installResultsHooks();
