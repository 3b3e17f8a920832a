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

// Registers each game in the shared layers. Its board parts (each
// descriptor's registerBoard: pop managers, blasts, base pictures, sounds)
// are registered once however often it is called; its parts in the shared
// layers (registerParts: its results panel, what a coin pays in its levels
// and its widgets on the layout) each time, replacing each entry and building
// nothing twice. The program calls it at start, and the game's load again
// before the game widgets' install, so a layout that lacks a registered
// placeholder fails the load; each test's set-up that plays a game calls it.
void registerGames();
