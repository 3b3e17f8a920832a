// Each game's music, read from the running level on the real Game with the
// sample data: the track the level starts and the volume it plays at. Four
// tracks have fixed volumes; the minigames play their loop at 0.25 (its
// recording is made as loud as the others at theirs, which the sample pack's
// tests hold).
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "audio/QMOggStream.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TileKinds.h"

namespace {

class TrackVolume : public FlowRun {};

TEST_F(TrackVolume, EveryGamesLevelPlaysItsTrackAtTheTracksVolume)
{
    const struct {
        const char* game;
        int set, level, kind;
        const char* track;
        float volume;
    } cases[] = {
        {"firework", 0, 1, GameKind::kRocket, "ogg\\Funky Loop.ogg", 0.1f},
        {"fuse", 0, 3, GameKind::kFuse, "ogg\\Funky Loop.ogg", 0.1f},
        {"stall", 1, 1, GameKind::kFruit, "ogg\\Calypso.ogg", 0.15f},
        {"memory pairs", 1, 3, GameKind::kSnap, "ogg\\Minigame.ogg", 0.25f},
        {"tiki", 2, 1, GameKind::kTiki, "ogg\\Funky Loop.ogg", 0.1f},
        {"popping stacks", 2, 3, GameKind::kBash, "ogg\\Minigame.ogg", 0.25f},
    };
    load();
    ASSERT_TRUE(selectProfile(u"Music"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        LevelSetProgress& set = profile->set(c.set);
        set.current = c.level;
        currentLevelSet = &set;
        LevelDef* level = set.level(c.level);
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->kind, c.kind);
        switchSubGame(ScreenLevel, level, true);
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && currentGameManager; }, 600));
        frames(30);
        const QMOggStream* playing = gameMusic().current().stream;
        ASSERT_NE(playing, nullptr);
        EXPECT_EQ(playing, GameAssets::music(c.track));
        EXPECT_FLOAT_EQ(playing->wave.volume, c.volume);
        switchSubGame(ScreenMap, nullptr, true);
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
    }
}

} // namespace
