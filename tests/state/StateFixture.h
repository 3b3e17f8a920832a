#pragma once
// A temporary registry store with the global settings read and the game's
// profile factory registered, as the game has them after loading.
#include <gtest/gtest.h>

#include "platform/CrtRand.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "support/TestRegistry.h"

namespace statetest {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalSettings::loaded = false;
        resetHighScores();
        loadGlobalSettings();
        setProfileFactory(&createPelnoraProfile);
    }

    void TearDown() override
    {
        shutdownProfiles();
        setProfileFactory(nullptr);
        stateHooks = StateHooks{};
        currentLevelSet = nullptr;
        GlobalSettings::loaded = false;
        resetHighScores();
        qmSrand(1);
    }

    // Creates (or opens) the profile and makes it current.
    PelnoraProfile& select(const char16_t* name)
    {
        EXPECT_TRUE(selectProfile(name));
        PelnoraProfile* p = currentProfile();
        EXPECT_NE(p, nullptr);
        return *p;
    }

    testsupport::ScopedRegistryHome home{"state"};
};

// Marks the firework level carrying the award completed.
inline void completeAward(PelnoraProfile& p, int award)
{
    for (int i = 0; i < LevelSetProgress::kCount; ++i)
        if (p.fireworkSet.level(i)->bonusAllowance == award)
            p.fireworkSet.setCompleted(i);
}

} // namespace statetest
