#include <gtest/gtest.h>

#include "games/GameFactory.h"
#include "games/bash/BashGame.h"
#include "games/firework/RocketGame.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/GameManager.h"
#include "state/TileKinds.h"

// Every kind the level screen keeps a slot for has a controller; a kind no
// game plays has none.
TEST(GameFactory, EverySlotKindHasAControllerAndOtherKindsNone)
{
    for (int kind : kControllerKinds)
        EXPECT_NE(makeController(kind), nullptr) << std::hex << kind;
    EXPECT_NE(makeController(0x1000000), nullptr); // the stall's other kind
    EXPECT_EQ(makeController(7), nullptr);
    EXPECT_EQ(makeController(-1), nullptr);
}

// The games that are built play their own kinds.
TEST(GameFactory, TheFireworkAndFuseKindsGetTheirOwnControllers)
{
    auto rocket = makeController(GameKind::kRocket);
    auto fuse = makeController(GameKind::kFuse);
    EXPECT_NE(dynamic_cast<RocketGame*>(rocket.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Fusetastic*>(rocket.get()), nullptr);
    EXPECT_NE(dynamic_cast<Fusetastic*>(fuse.get()), nullptr);
}

// The popping-stacks kind gets its minigame; the tiki set's own levels do not.
TEST(GameFactory, ThePoppingStacksKindGetsItsMinigameAndNoOtherKind)
{
    EXPECT_NE(dynamic_cast<BashGame*>(makeController(GameKind::kBash).get()), nullptr);
    for (int kind : {GameKind::kTiki, GameKind::kFruit, GameKind::kSnap, GameKind::kRocket, GameKind::kFuse})
        EXPECT_EQ(dynamic_cast<BashGame*>(makeController(kind).get()), nullptr) << std::hex << kind;
}

// The memory-pairs kind gets its minigame; no other kind does.
TEST(GameFactory, TheMemoryPairsKindGetsItsMinigameAndNoOtherKind)
{
    EXPECT_NE(dynamic_cast<SnapGame*>(makeController(GameKind::kSnap).get()), nullptr);
    for (int kind : {GameKind::kTiki, GameKind::kFruit, GameKind::kBash, GameKind::kRocket, GameKind::kFuse})
        EXPECT_EQ(dynamic_cast<SnapGame*>(makeController(kind).get()), nullptr) << std::hex << kind;
}

// The tiki kind, which Tiki Jungle's levels and the tiki challenges carry,
// plays on the tiki game; no other kind does.
TEST(GameFactory, TheTikiKindGetsTheTikiGameAndNoOtherKind)
{
    EXPECT_NE(dynamic_cast<TikiGame*>(makeController(GameKind::kTiki).get()), nullptr);
    for (int kind : {GameKind::kFruit, GameKind::kSnap, GameKind::kBash, GameKind::kRocket, GameKind::kFuse})
        EXPECT_EQ(dynamic_cast<TikiGame*>(makeController(kind).get()), nullptr) << std::hex << kind;
}
