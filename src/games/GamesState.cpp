#include "games/GamesState.h"

#include "games/GameHooks.h"
#include "games/bash/BashGame.h"
#include "games/firework/RocketGame.h"
#include "games/fuse/FuseLightW.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/stall/StallShop.h"
#include "games/tiki/TikiGame.h"
#include "games/stall/FruitGame.h"

void resetGamesState()
{
    gameShellHooks = GameShellHooks{};
    RocketGame::resetState();
    Fusetastic::resetState();
    for (FTLightW*& l : fuseLights)
        l = nullptr;
    BashGame::resetState();
    SnapGame::resetState();
    resetStallShop();
    TikiGame::resetState();
    FruitGame::resetState();
}
