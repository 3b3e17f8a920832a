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

// Registers each game's parts in the shared layers (each descriptor's
// registerParts): its results panel, what a coin pays in its levels and its
// widgets on the layout. The game's load runs it before the game widgets'
// install, so a layout that lacks a registered placeholder fails the load;
// registering again replaces each entry and builds nothing twice.
void registerGames();
