// Whole visits on the real Game, played with the mouse on the sample data:
// Firework Bay's and Tiki Jungle's first levels won from the map and their
// second levels lost, and the tiki power shop. The Smoothie Stall's visits
// are in PlayThroughStallTest.cpp, the minigames' in their own files, the
// game's whole flow in PlayThroughFlowTest.cpp.
// Each run is compared step by step with its stored checksum trace, and its
// screens with stored pictures (see FlowRun.h for how to store them again).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>

#include "FlowRun.h"
#include "audio/QMSound.h"
#include "engine/WinShell.h"
#include "games/TikiPlayer.h"
#include "games/firework/RocketGame.h"
#include "games/tiki/TikiFrame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "platform/d3d/SoftDevice.h"
#include "puzzle/StackFrame.h"
#include "puzzle/BoardPlayer.h"
#include "puzzle/StackGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "fx/Effect.h"
#include "games/tiki/TikiPowerEffects.h"
#include "puzzle/Hud.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "shell/Frontend.h"
#include "shell/MapMode.h"
#include "shell/PLGame.h"
#include "shell/ProfileMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TikiPowers.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "widgets/HelpW.h"
#include "widgets/LevelButtonW.h"
#include "widgets/WidgetSlots.h"

namespace {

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
    LevelSetProgress& openMap(const char16_t* player, int completed = 0)
    {
        load();
        leg("profile");
        EXPECT_TRUE(onScreen(ScreenProfile)) << "a fresh store starts on the profile screen";
        EXPECT_TRUE(selectProfile(player));
        PelnoraProfile* profile = currentProfile();
        EXPECT_NE(profile, nullptr);
        LevelSetProgress& set = profile->set(GetParam().set);
        for (int i = 0; i < completed; ++i) {
            set.unlock(i);
            set.setCompleted(i);
            set.unlock(i + 1);
        }
        leg("front");
        switchSubGame(ScreenFrontend, nullptr, true);
        EXPECT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
        frames(240);
        leg("map");
        EXPECT_TRUE(clickId(GetParam().sign));
        EXPECT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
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
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && LevelState::countdown <= 0; }, 600))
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
        // The level's drawing is most of a step's cost and its pictures are
        // checked apart, so the long play draws a quarter as often.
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
    // of the fullest tube while no move helps. The lesson's last page, when
    // it shows, is compared with the picture `lastPageShot` before its button
    // is pressed.
    bool playFirework(int maxFrames, int shotAfter, const std::string& shot, const std::string& lastPageShot = "")
    {
        constexpr int kDragFrames = 11;
        BoardPlayer player;
        drawEvery = 4 * kDrawEvery;
        int idle = 0;
        for (int n = 0; n < maxFrames && !LevelState::finished;) {
            // The Blueprint's offer holds the level until it is answered, and
            // it covers a lesson or help page that came up with it.
            if (UIwidget* refuse = findClickable(uires::evl::EVL_OFFER_CLOSE)) {
                clickWidget(refuse);
                n += 6;
                continue;
            }
            if (UIwidget* page = tutorialButton()) {
                const UIwidget* last = uiResources->widgetTrees.get(uires::tree::TREE_FIREWORK_TUTORIAL_PLAY);
                if (!lastPageShot.empty() && page->isDescendantOf(last)) {
                    screenshot(lastPageShot);
                }
                clickWidget(page);
                n += 6;
                continue;
            }
            StackGame* game = board();
            BoardMove move;
            player.minCells = RocketGame::run().minChainLength;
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

    // The level's results page, its continue, and the map. The stars the
    // panel earned go to `earned` when asked for.
    void untilMap(const std::string& picture = "", int* earned = nullptr)
    {
        const int stars = continueFromResults(picture);
        if (earned)
            *earned = stars;
        leg("back");
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 2000));
    }
};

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
    EXPECT_TRUE(playFirework(30000, 12, "playthrough_firework_board", "playthrough_firework_lesson_end"))
        << "step " << LevelState::tutorialStep << (LevelState::tutorialActive ? " in the lesson" : "") << ", "
        << LevelState::timeLeft << " s left";
    ASSERT_NO_FATAL_FAILURE(untilMap("playthrough_firework_results"));
    EXPECT_TRUE(set.isCompleted(0));
    ASSERT_NO_FATAL_FAILURE(untilUnlocked(
        set, 1, [&] { closePopup(); }, "playthrough_firework_unlocked"));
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
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && LevelState::countdown <= 0; }, 600));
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

namespace {

// Tiki Jungle on the tiki game.
class PlayThroughTiki : public PlayThroughMap {
protected:
    // The button of a page the tiki game shows (the lesson's pages, the
    // full-column help), when one shows.
    static UIwidget* tikiPageButton()
    {
        for (int t : {uires::tree::TREE_TIKI_TUTORIAL_TUBES, uires::tree::TREE_TIKI_TUTORIAL_TOWER,
                      uires::tree::TREE_TIKI_TUTORIAL_PLAY, uires::tree::TREE_TIKI_DANGER_HELP})
            if (UIwidget* page = uiResources->widgetTrees.get(t); page && page->parent && page->y > 0)
                if (UIwidget* button = findClickableIn(page))
                    return button;
        return nullptr;
    }

    static TikiGame* tiki() { return dynamic_cast<TikiGame*>(currentGameManager); }

    // The power shop before the tiki set's third level: the Monkey Tiki
    // bought, the level played until it releases the power, the shop, the
    // dialog and the power compared with their pictures and the run with its
    // trace.
    void buyAndUsePower()
    {
        // Two levels played: the map shows its shop button.
        LevelSetProgress& set = openMap(u"Buyer", 2);
        ASSERT_FALSE(HasFatalFailure());
        PelnoraProfile* profile = currentProfile();
        profile->money = 450;
        ASSERT_NO_FATAL_FAILURE(startLevel(set, 2, uires::evl::EVL_MAP_PLAY_ALT));
        ASSERT_TRUE(framesUntil([] { return LevelState::shopOpen != 0; }, 600)) << "the shop opens before the level";
        frames(90);
        UIwidget* monkey = tikiPowerWidget(0);
        ASSERT_NE(monkey, nullptr);
        moveTo(static_cast<int>(monkey->absX + monkey->w / 2), static_cast<int>(monkey->absY + monkey->h / 2));
        frames(40);
        screenshot("playthrough_tiki_shop");
        ASSERT_TRUE(clickWidget(monkey));
        frames(30);
        EXPECT_EQ(TikiGame::run().selectedPower, 0);
        screenshot("playthrough_tiki_dialog");
        ASSERT_TRUE(clickId(uires::evl::EVL_SHOP_BUY));
        frames(30);
        EXPECT_EQ(profile->upgradeLevel(0), 1);
        EXPECT_EQ(profile->money, 50);
        EXPECT_EQ(TikiGame::run().selectedPower, -1);
        ASSERT_TRUE(clickId(uires::evl::EVL_TIKI_SHOP_PLAY));
        ASSERT_TRUE(framesUntil([] { return LevelState::shopOpen == 0 && LevelState::countdown <= 0; }, 600));
        // Two Monkey Tikis in a row on the tower release the power at the level bought.
        leg("power");
        playTiki(20000, -1, "", [] { return monkeyPowerRising(); });
        ASSERT_TRUE(monkeyPowerRising()) << "a Monkey Tiki run on the tower";
        int sparks = 0;
        for (int i = 0; i < 60 && sparks == 0; ++i) {
            frame();
            for (EFFECT* e = getEffectLayer(6)->head; e; e = e->next)
                if (auto* m = dynamic_cast<EFFECT_TikiPower_Money*>(e); m && m->x == tikifx::kOriginX)
                    ++sparks;
        }
        EXPECT_GT(sparks, 5) << "more sparks than the first level's five";
        frames(30);
        screenshot("playthrough_tiki_power");
        compareTrace("playthrough_tiki_shop");
    }

    // Nothing lies over the widget's centre (a lesson page sliding past the arrows).
    static bool uncovered(UIwidget* w)
    {
        const UIpoint p{static_cast<int>(w->absX + w->w / 2), static_cast<int>(w->absY + w->h / 2)};
        for (UIwidget* root : {uiMainRoot, uiGameRoot})
            if (UIwidget* top = root ? root->hitTestTopmost(p) : nullptr)
                if (!top->isDescendantOf(w))
                    return false;
        return true;
    }

    // Plays the level with the tiki player's moves and arrows, the lesson's
    // pages and popups read and closed, until the level ends. In the
    // lesson's tower step the whole tower is lifted onto its partner.
    bool playTiki(
        int maxFrames, int shotAfter, const std::string& shot, const std::function<bool()>& stop = [] { return false; })
    {
        constexpr int kDragFrames = 11;
        TikiPlayer player;
        drawEvery = 4 * kDrawEvery;
        int popupFor = 0;
        for (int n = 0; n < maxFrames && !LevelState::finished && !stop();) {
            // A popup is read for half a second once it is in.
            UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
            UIwidget* close = holder && holder->parent ? findClickableIn(holder) : nullptr;
            popupFor = close ? popupFor + 1 : 0;
            if (close && popupFor < 60) {
                frame();
                ++n;
                continue;
            }
            if (UIwidget* page = close ? close : tikiPageButton()) {
                clickWidget(page);
                if (close) {
                    // The popup fades out before anything else is clicked.
                    frames(40);
                    n += 40;
                    popupFor = 0;
                    continue;
                }
                n += 6;
                continue;
            }
            TikiGame* game = tiki();
            Tile* a = TikiGame::run().tutorialTiles[0];
            Tile* d = TikiGame::run().tutorialTiles[3];
            if (game && LevelState::tutorialActive && LevelState::tutorialStep == 7 && a && d && !game->hand &&
                BoardPlayer::ready(*game)) {
                drag(static_cast<int>(a->x), static_cast<int>(a->y - 18), static_cast<int>(d->x),
                     static_cast<int>(d->y - 60));
                n += kDragFrames;
                continue;
            }
            TikiMove move;
            if (game && player.next(*game, move)) {
                if (move.onBoard) {
                    drag(move.board.pressX, move.board.pressY, move.board.dropX, move.board.dropY);
                    n += kDragFrames;
                    if (player.boardPlayer.movesMade == shotAfter) {
                        frames(20);
                        screenshot(shot);
                    }
                    continue;
                }
                if (UIwidget* arrow = findClickable(uires::evl::EVL_PUSH_C_0 + move.arrow); arrow && uncovered(arrow)) {
                    clickWidget(arrow);
                    n += 6;
                    continue;
                }
            }
            frame();
            ++n;
        }
        drawEvery = kDrawEvery;
        return LevelState::won;
    }

    // The rising piece of a Monkey Tiki run, when one rises.
    static bool monkeyPowerRising()
    {
        for (EFFECT* e = getEffectLayer(4) ? getEffectLayer(4)->head : nullptr; e; e = e->next)
            if (auto* p = dynamic_cast<Effect_TikiPower*>(e))
                if (p->count > 0 && p->tiles[0]->cell && p->tiles[0]->cell->picture &&
                    p->tiles[0]->cell->picture->id == 0x3000)
                    return true;
        return false;
    }

    // The level's start on the map with the given level marked completed
    // before it, by its button and the play button (or the shop button).
    void startLevel(LevelSetProgress& set, int index, int play = uires::evl::EVL_MAP_PLAY)
    {
        for (int i = 0; i < index; ++i)
            set.setCompleted(i);
        set.unlock(index);
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_LEVEL_0 + index));
        frames(30);
        ASSERT_TRUE(clickId(play));
        leg("level");
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 600));
    }
};

// Tiki Jungle's first level is its lesson: the halves stacked, the tubes
// fired, the board cleared, the tower lifted for a combo, Play!, the level
// played on to its goal with the mouse, and the between-levels page's Map.
TEST_P(PlayThroughTiki, TheLessonLevelIsWonWithTheMouse)
{
    LevelSetProgress& set = openMap(u"Carver");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(set.isLocked(1));
    ASSERT_NO_FATAL_FAILURE(startLevelOne());
    ASSERT_NE(tiki(), nullptr) << "Tiki Jungle plays the tiki game";
    frames(60);
    screenshot("playthrough_tiki_lesson");
    EXPECT_TRUE(playTiki(20000, 15, "playthrough_tiki_board"))
        << "step " << LevelState::tutorialStep << (LevelState::tutorialActive ? " in the lesson" : "") << ", goal "
        << LevelState::goalLeft << ", " << LevelState::timeLeft << " s left";
    continueFromResults();
    // The between-levels page's Map button: back to the map, which opens the
    // second level.
    ASSERT_TRUE(betweenLevelsPage("playthrough_tiki_between_levels"));
    ASSERT_TRUE(clickId(uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP));
    leg("back");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 2000));
    EXPECT_TRUE(set.isCompleted(0));
    ASSERT_NO_FATAL_FAILURE(untilUnlocked(
        set, 1, [&] { closePopup(); }, "playthrough_tiki_unlocked"));
    compareTrace("playthrough_tiki_won");
}

// The second level lost by piling every piece onto the first column: the
// level ends lost and stays uncompleted.
TEST_P(PlayThroughTiki, ALevelLostWithTheMouseLeavesItUncompleted)
{
    LevelSetProgress& set = openMap(u"Piler");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(startLevel(set, 1));
    for (int i = 0; i < 600 && LevelState::countdown > 0; ++i) {
        closePopup();
        frame();
    }
    frames(120);
    screenshot("playthrough_tiki_level");
    drawEvery = 4 * kDrawEvery;
    for (int n = 0; n < 14000 && !LevelState::finished; ++n) {
        if (UIwidget* page = tikiPageButton()) {
            clickWidget(page);
            continue;
        }
        frames(playPilingMove() ? 12 : 8);
    }
    drawEvery = kDrawEvery;
    EXPECT_TRUE(LevelState::lost);
    ASSERT_NO_FATAL_FAILURE(untilMap());
    EXPECT_FALSE(set.isCompleted(1));
    // The arrows move the view past the next locked levels and back, the
    // map's scroll easing to each view.
    leg("arrows");
    for (const int arrow : {uires::evl::EVL_MAP_NEXT, uires::evl::EVL_MAP_PREV}) {
        const int from = MapMode::viewIndex;
        ASSERT_TRUE(framesUntil([arrow] { return findClickable(arrow) != nullptr; }, 600));
        ASSERT_TRUE(clickId(arrow));
        ASSERT_TRUE(framesUntil([from] { return MapMode::viewIndex != from; }, 60));
        frames(90);
    }
    compareTrace("playthrough_tiki_lost");
}

// With the first two levels done the map's play button opens the power shop:
// the Monkey Tiki's first level bought with the mouse through the dialog,
// then Play! starts the level, which releases the bought power.
TEST_P(PlayThroughTiki, APowerBoughtInTheShopIsUsedInTheLevel) { buyAndUsePower(); }

INSTANTIATE_TEST_SUITE_P(Sets, PlayThroughTiki, ::testing::Values(SetCase{"tiki", 2, uires::evl::EVL_FRONT_TIKI_MAP}),
                         [](const auto& info) { return std::string(info.param.name); });

// Drawing reads the game and never changes it: the power run drawn at every
// step, at every fourth and only for its pictures gives the same trace and
// the same pictures. The set case's name says the cadence. Drawn at every
// step the run is the suite's longest, so it is four cases that run side by
// side, each drawing every step of its part of the run and only the
// pictures in the others: the title screen and most of the map (whose
// full-screen pictures cost the most to draw), the rest of the map, the shop
// and the level's first moves, and the level's two later parts.
class PlayThroughTikiDrawn : public PlayThroughTiki {};

struct DrawnPart {
    const char* name;
    int from, to; // the steps drawn at every step
};
constexpr DrawnPart kDrawnParts[] = {
    {"every_step_to_450", 0, 450},
    {"every_step_from_450_to_2270", 450, 2270},
    {"every_step_from_2270_to_4090", 2270, 4090},
    {"every_step_from_4090", 4090, std::numeric_limits<int>::max()},
};

TEST_P(PlayThroughTikiDrawn, TheRunIsTheSameHoweverOftenItIsDrawn)
{
    const std::string cadence = GetParam().name;
    const auto part = std::find_if(std::begin(kDrawnParts), std::end(kDrawnParts),
                                   [&cadence](const DrawnPart& p) { return cadence == p.name; });
    const bool everyStep = part != std::end(kDrawnParts);
    forcedDrawEvery = everyStep ? 1 : cadence == "every_fourth" ? 4 : 0;
    if (everyStep) {
        forcedFrom = part->from;
        forcedTo = part->to;
        // Its pictures are the same on any number of raster threads, so the
        // every-step cases take four.
        softSeams().rasterThreads = 4;
    }
    buyAndUsePower();
}

INSTANTIATE_TEST_SUITE_P(Cadences, PlayThroughTikiDrawn,
                         ::testing::Values(SetCase{"every_step_to_450", 2, uires::evl::EVL_FRONT_TIKI_MAP},
                                           SetCase{"every_step_from_450_to_2270", 2, uires::evl::EVL_FRONT_TIKI_MAP},
                                           SetCase{"every_step_from_2270_to_4090", 2, uires::evl::EVL_FRONT_TIKI_MAP},
                                           SetCase{"every_step_from_4090", 2, uires::evl::EVL_FRONT_TIKI_MAP},
                                           SetCase{"every_fourth", 2, uires::evl::EVL_FRONT_TIKI_MAP},
                                           SetCase{"pictures_only", 2, uires::evl::EVL_FRONT_TIKI_MAP}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
