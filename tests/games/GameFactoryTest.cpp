#include <gtest/gtest.h>

#include "games/GameFactory.h"
#include "puzzle/GameManager.h"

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
