// Whole visits on the real Game, played with the mouse on the sample data:
// the map, level 1 of a set started from its level button and the play
// button, played on the board to a loss, the map again with the progress as
// it was; played to a win by the board player, the map unlocking level 2
// and the stars kept in the stored profile. The game's whole flow is in
// PlayThroughFlowTest.cpp.
// Each run is compared step by step with its stored checksum trace, and its
// screens with stored pictures (see FlowRun.h for how to store them again).
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "audio/QMSound.h"
#include "engine/WinShell.h"
#include "games/firework/RocketGame.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/BoardPlayer.h"
#include "puzzle/StackGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/Frontend.h"
#include "shell/MapMode.h"
#include "shell/PLGame.h"
#include "shell/ProfileMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "widgets/HelpW.h"
#include "widgets/LevelButtonW.h"
#include "widgets/WidgetSlots.h"

namespace {

bool on(int screen) { return ScreenState::currentScreen == ScreenState::subGames[screen] && fadeFinished(); }

struct SetCase {
    const char* name;
    int set;
    int sign; // the title screen's way to the set's map
};

class PlayThroughMap : public FlowRun, public ::testing::WithParamInterface<SetCase> {
protected:
    // A fresh store, a profile made by the game's own call, the title
    // screen, and the set's map by its sign, with level 1 opened on the first
    // visit and its popup closed.
    LevelSetProgress& openMap(const char16_t* player)
    {
        load();
        leg("profile");
        EXPECT_TRUE(on(ScreenProfile)) << "a fresh store starts on the profile screen";
        EXPECT_TRUE(selectProfile(player));
        PelnoraProfile* profile = currentProfile();
        EXPECT_NE(profile, nullptr);
        LevelSetProgress& set = profile->set(GetParam().set);
        leg("front");
        switchSubGame(ScreenFrontend, nullptr, true);
        EXPECT_TRUE(framesUntil([] { return on(ScreenFrontend); }, 600));
        frames(240);
        leg("map");
        EXPECT_TRUE(clickId(GetParam().sign));
        EXPECT_TRUE(framesUntil([] { return on(ScreenMap); }, 600));
        EXPECT_TRUE(framesUntil([&] { return !set.isLocked(0) && MapMode::unlockStep == 0; }, 600));
        frames(240);
        closePopup();
        frames(60);
        return set;
    }

    // Clicks the close button of the popup the map shows, if any.
    void closePopup()
    {
        UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
        if (UIwidget* close = holder && holder->parent ? findClickableIn(holder) : nullptr) {
            EXPECT_TRUE(clickWidget(close));
        }
    }

    // Level 1 from its button and the play button, and the level in play.
    void startLevelOne()
    {
        ASSERT_NE(MapShared::buttons[0], nullptr);
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_LEVEL_0));
        frames(30);
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PLAY));
        leg("level");
        ASSERT_TRUE(framesUntil([] { return on(ScreenLevel) && LevelState::countdown <= 0; }, 600))
            << "the level's countdown runs out";
    }

    // Piles the board's pieces onto its first column with the mouse until
    // the level ends; answers whether it was won.
    bool playToALoss(int maxMoves)
    {
        for (int n = 0; n < maxMoves && !LevelState::finished; ++n) {
            // A page the game shows (the firework's full-column help) is read
            // and closed, as a player would.
            if (UIwidget* page = tutorialButton()) {
                clickWidget(page);
                continue;
            }
            frames(playPilingMove() ? 12 : 8);
        }
        EXPECT_TRUE(LevelState::finished) << "the level is decided";
        return LevelState::won;
    }

    // Plays the level with the board player's moves, waiting for the feed
    // while no move helps, until the level ends; answers whether it was won
    // (a drag takes kDragFrames frames). After `shotAfter` moves the board in
    // play is compared with the picture `shot`.
    bool playToAWin(int maxFrames, int shotAfter, const std::string& shot)
    {
        constexpr int kDragFrames = 11;
        BoardPlayer player;
        // The level's drawing is most of a step's cost; the trace does not
        // depend on it, so the long play draws a quarter as often.
        drawEvery = 4 * kDrawEvery;
        for (int n = 0; n < maxFrames && !LevelState::finished;) {
            StackGame* game = board();
            BoardMove move;
            if (game && player.next(*game, move)) {
                drag(move.pressX, move.pressY, move.dropX, move.dropY);
                n += kDragFrames;
                if (player.movesMade == shotAfter) {
                    frames(20);
                    screenshot(shot);
                }
            } else {
                frame();
                ++n;
            }
        }
        drawEvery = kDrawEvery;
        EXPECT_TRUE(LevelState::finished) << "the level is decided";
        return LevelState::won;
    }

    // The firework game: the tutorial's page buttons when they show, the
    // board player's moves (keeping to rockets the lesson counts), and a push
    // of the fullest tube while no move helps.
    bool playFirework(int maxFrames, int shotAfter, const std::string& shot)
    {
        constexpr int kDragFrames = 11;
        BoardPlayer player;
        drawEvery = 4 * kDrawEvery;
        int idle = 0;
        for (int n = 0; n < maxFrames && !LevelState::finished;) {
            if (UIwidget* page = tutorialButton()) {
                clickWidget(page);
                n += 6;
                continue;
            }
            StackGame* game = board();
            BoardMove move;
            player.minCells = RocketGame::minChainLength;
            // The level is won only with its Blueprint built.
            player.favouredKind = RocketGame::bonusOpen() ? 0x502 : 0;
            if (game && player.next(*game, move)) {
                drag(move.pressX, move.pressY, move.dropX, move.dropY);
                n += kDragFrames;
                idle = 0;
                if (player.movesMade == shotAfter) {
                    frames(20);
                    screenshot(shot);
                }
            } else if (++idle > 40 && pushFullestTube(game)) {
                n += 6;
                idle = 0;
            } else {
                frame();
                ++n;
            }
        }
        drawEvery = kDrawEvery;
        EXPECT_TRUE(LevelState::finished) << "the level is decided";
        return LevelState::won;
    }

    // The button of a page the firework game shows (the lesson's pages, the
    // full-column help), when one shows.
    static UIwidget* tutorialButton()
    {
        for (int t : {uires::tree::TREE_FIREWORK_TUTORIAL_NEXT, uires::tree::TREE_FIREWORK_TUTORIAL_REFILL,
                      uires::tree::TREE_FIREWORK_TUTORIAL_PLAY, uires::tree::TREE_FIREWORK_DANGER_HELP})
            if (UIwidget* page = uiResources->widgetTrees.get(t); page && page->parent && page->y > 0)
                if (UIwidget* button = findClickableIn(page))
                    return button;
        return nullptr;
    }

    // Clicks the push button of the tube holding the most tiles, when the
    // firework game takes pushes and none is under way.
    bool pushFullestTube(StackGame* game)
    {
        if (!game || !game->board || game->hand || LevelState::countdown > 0 || !LevelState::boardInputEnabled ||
            (LevelState::tutorialActive && LevelState::tutorialStep <= 3))
            return false;
        int best = -1;
        unsigned most = 0;
        int i = 0;
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn, ++i) {
            if (!c->pushIn)
                continue;
            if (c->pushIn->isPushing())
                return false;
            if (c->pushIn->tube->count > most && c->count + 2 < columnLimit()) {
                most = c->pushIn->tube->count;
                best = i;
            }
        }
        UIwidget* button = best >= 0 ? findClickable(uires::evl::EVL_PUSH_B_0 + best) : nullptr;
        return button && clickWidget(button);
    }

    void untilMap()
    {
        leg("back");
        ASSERT_TRUE(framesUntil([] { return on(ScreenMap); }, 2000));
    }
};

TEST_P(PlayThroughMap, ALevelLostWithTheMouseLeavesTheMapAsItWas)
{
    LevelSetProgress& set = openMap(u"Loser");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(set.isLocked(0));
    ASSERT_TRUE(set.isLocked(1));
    screenshot(std::string("playthrough_map_") + GetParam().name);
    ASSERT_NO_FATAL_FAILURE(startLevelOne());
    frames(120);
    screenshot(std::string("playthrough_level_") + GetParam().name);
    EXPECT_FALSE(playToALoss(1500));
    ASSERT_NO_FATAL_FAILURE(untilMap());
    frames(60);
    EXPECT_FALSE(set.isCompleted(0));
    EXPECT_TRUE(set.isLocked(1));
    EXPECT_EQ(set.stars, 0);
    EXPECT_EQ(set.current, 0);
    compareTrace(std::string("playthrough_lost_") + GetParam().name);
}

// The Smoothie Stall's map visits are in PlayThroughStallTest.cpp, played
// by the stall's own player.
INSTANTIATE_TEST_SUITE_P(Sets, PlayThroughMap, ::testing::Values(SetCase{"tiki", 2, uires::evl::EVL_FRONT_TIKI_MAP}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sets whose first level the board controller lets a player win.
class PlayThroughMapWon : public PlayThroughMap {};

TEST_P(PlayThroughMapWon, ALevelWonWithTheMouseUnlocksTheNextAndAddsStars)
{
    LevelSetProgress& set = openMap(u"Winner");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(set.isLocked(1));
    const int stars = set.stars, badges = set.badges;
    ASSERT_NO_FATAL_FAILURE(startLevelOne());
    EXPECT_TRUE(playToAWin(9000, 8, std::string("playthrough_winning_") + GetParam().name)) << LevelState::goalLeft;
    ASSERT_NO_FATAL_FAILURE(untilMap());
    EXPECT_TRUE(set.isCompleted(0));
    // The map unlocks the next level by itself; the player closes whatever
    // popup it shows on the way.
    leg("unlock");
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return !set.isLocked(1) && MapMode::unlockStep == 0;
        },
        3000))
        << MapMode::unlockStep;
    frames(120);
    EXPECT_EQ(set.current, 1);
    screenshot(std::string("playthrough_unlocked_") + GetParam().name);
    shutdownGame();
    compareTrace(std::string("playthrough_won_") + GetParam().name);
    // What the map and the level wrote is in the stored profile.
    ASSERT_TRUE(selectProfile(u"Winner"));
    const LevelSetProgress& stored = currentProfile()->set(GetParam().set);
    EXPECT_TRUE(stored.isCompleted(0));
    EXPECT_EQ(stored.stars, stars + 3) << "the board controller rates every win three stars";
    EXPECT_EQ(stored.badges, badges);
}

INSTANTIATE_TEST_SUITE_P(Sets, PlayThroughMapWon, ::testing::Values(SetCase{"tiki", 2, uires::evl::EVL_FRONT_TIKI_MAP}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

class PlayThroughFirework : public PlayThroughMap {};

// Firework Bay's first level is its lesson: the red rocket stacked with the
// hints, Next, the tubes feeding, two six-tile rockets, Play!, and the level
// played to its end with the Blueprint built.
TEST_P(PlayThroughFirework, TheLessonLevelIsWonWithTheMouse)
{
    LevelSetProgress& set = openMap(u"Rocketeer");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(startLevelOne());
    frames(60);
    screenshot("playthrough_firework_lesson");
    EXPECT_TRUE(playFirework(30000, 12, "playthrough_firework_board"))
        << "step " << LevelState::tutorialStep << (LevelState::tutorialActive ? " in the lesson" : "") << ", "
        << LevelState::timeLeft << " s left";
    ASSERT_NO_FATAL_FAILURE(untilMap());
    EXPECT_TRUE(set.isCompleted(0));
    leg("unlock");
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return !set.isLocked(1) && MapMode::unlockStep == 0;
        },
        3000));
    frames(120);
    screenshot("playthrough_firework_unlocked");
    compareTrace("playthrough_firework_won");
}

// The second level, opened by the profile's own calls, lost by piling every
// piece onto the first column until it overflows.
TEST_P(PlayThroughFirework, ALevelLostWithTheMouseLeavesItUncompleted)
{
    LevelSetProgress& set = openMap(u"Piler");
    ASSERT_FALSE(HasFatalFailure());
    set.setCompleted(0);
    set.unlock(1);
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_LEVEL_1));
    frames(30);
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PLAY));
    leg("level");
    ASSERT_TRUE(framesUntil([] { return on(ScreenLevel) && LevelState::countdown <= 0; }, 600));
    frames(120);
    screenshot("playthrough_firework_level");
    EXPECT_FALSE(playToALoss(3000));
    EXPECT_TRUE(LevelState::lost);
    ASSERT_NO_FATAL_FAILURE(untilMap());
    EXPECT_FALSE(set.isCompleted(1));
    compareTrace("playthrough_firework_lost");
}

INSTANTIATE_TEST_SUITE_P(Sets, PlayThroughFirework,
                         ::testing::Values(SetCase{"firework", 0, uires::evl::EVL_FRONT_FIREWORK_MAP}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
