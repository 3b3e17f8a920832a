// Every effect class takes its objects from a pool of its own that grows by
// the class's step when it runs dry, the games' effects as much as the
// shared ones.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fx/CoinEffect.h"
#include "fx/FxPool.h"
#include "fx/ImageEffects.h"
#include "fx/Transitions.h"
#include "games/stall/StallEffects.h"
#include "games/tiki/TikiPowerEffects.h"

namespace {

// How many blocks the class's pool makes when it is asked for one more than
// it holds free; -1 when the class has no pool of its own.
template <class T>
int growthStep()
{
    // Decided at compile time, so a class without a pool still compiles here and gives -1, which
    // matches no expected step in the table.
    if constexpr (requires { T::pool(); }) {
        FxBlockPool& pool = T::pool();
        const int made = pool.blocksMade();
        // Raw blocks: operator new is called directly and no effect is constructed, so classes
        // with different constructor arguments can share this code.
        std::vector<void*> taken;
        // Counts down to 0 inclusive, which takes one block more than are free. With 3 free it
        // takes 4, and the fourth makes the pool grow; with none free, the first does.
        for (int i = pool.blocksFree(); i >= 0; --i)
            taken.push_back(T::operator new(sizeof(T)));
        // Measured before the blocks go back. A pool that had made 16 and now has 32 gives 16.
        const int step = pool.blocksMade() - made;
        // Everything taken is returned, so the pool is left with no block in use by this test.
        for (void* block : taken)
            T::operator delete(block);
        return step;
    } else {
        return -1;
    }
}

// Holds a pointer to one growthStep instance, which lets different classes share one table. The
// pool is touched only when the test calls it, not when the table is built.
struct PoolCase {
    const char* name;
    int (*step)();
    int want;
};

// GoogleTest finds this by argument lookup and prints the class's name in place of the struct's
// bytes.
void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

class EffectPools : public ::testing::TestWithParam<PoolCase> {};

TEST_P(EffectPools, GrowByTheStepOfTheirClass) { EXPECT_EQ(GetParam().step(), GetParam().want); }

// The last number is the step expected of the class, so a change to a class's pool step needs its
// row changed too.
INSTANTIATE_TEST_SUITE_P(Classes, EffectPools,
                         ::testing::Values(PoolCase{"Wipe", growthStep<EFFECT_Wipe>, 1},
                                           PoolCase{"ExpImage", growthStep<EFFECT_ExpImage>, 16},
                                           PoolCase{"Zoom", growthStep<EFFECT_Zoom>, 1},
                                           PoolCase{"Coin", growthStep<EFFECT_Coin>, 16},
                                           PoolCase{"ShatterFlower", growthStep<EFFECT_ShatterFlower>, 32},
                                           PoolCase{"TikiPower", growthStep<Effect_TikiPower>, 2},
                                           PoolCase{"TikiPowerMoney", growthStep<EFFECT_TikiPower_Money>, 16},
                                           PoolCase{"TikiPowerTarget", growthStep<EFFECT_TikiPower_Target>, 16},
                                           PoolCase{"TikiPowerTime", growthStep<EFFECT_TikiPower_Time>, 16},
                                           PoolCase{"TikiPowerRock", growthStep<EFFECT_TikiPower_Rock>, 8},
                                           PoolCase{"TikiPowerMoneyMult", growthStep<EFFECT_TikiPower_MoneyMult>, 4},
                                           PoolCase{"TikiPowerTargetMult", growthStep<EFFECT_TikiPower_TargetMult>, 4},
                                           PoolCase{"TikiPowerPause", growthStep<EFFECT_TikiPower_Pause>, 4},
                                           PoolCase{"MoneyText", growthStep<EFFECT_MoneyText>, 4},
                                           PoolCase{"HeartText", growthStep<EFFECT_HeartText>, 4},
                                           PoolCase{"FloatyNotes", growthStep<EFFECT_FloatyNotes>, 8},
                                           PoolCase{"BatteryComplete", growthStep<EFFECT_BatteryComplete>, 2},
                                           PoolCase{"Frosty", growthStep<EFFECT_Frosty>, 2},
                                           PoolCase{"Swooshy", growthStep<EFFECT_Swooshy>, 2},
                                           PoolCase{"Debris", growthStep<EFFECT_Debris>, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
