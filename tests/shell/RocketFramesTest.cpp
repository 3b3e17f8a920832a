// The firework boards' frames on the real Game with the sample data: the
// level screen's firework and fuse controllers each hold a play board and a
// generator frame while their levels run, and the game's shut-down gives all
// four back to their pool, with the launch tubes their columns own. (A run
// that ended without the shut-down would leave the frames in the pool's
// memory, which is freed whole at exit, and with them lose their 24 tubes.)
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "games/firework/RocketFrame.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TileKinds.h"

namespace {

class RocketFrames : public FlowRun {};

TEST_F(RocketFrames, TheShutDownGivesBackEveryFireworkFrame)
{
    const int before = liveRocketFrames();
    load();
    ASSERT_TRUE(selectProfile(u"Frames"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    LevelSetProgress& set = profile->set(0);
    currentLevelSet = &set;
    for (int index : {1, 3}) { // a firework level, then the fuse level
        set.current = index;
        LevelDef* level = set.level(index);
        ASSERT_NE(level, nullptr);
        switchSubGame(ScreenLevel, level, true);
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && currentGameManager; }, 600));
        frames(30);
    }
    ASSERT_EQ(set.level(3)->kind, GameKind::kFuse);
    EXPECT_EQ(liveRocketFrames(), before + 4) << "each firework controller keeps its board and its generator frame";
    shutdownGame();
    EXPECT_EQ(liveRocketFrames(), before) << "frames left after the shut-down";
}

} // namespace
