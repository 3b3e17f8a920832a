// The Smoothie Stall on the real Game with the sample data, played with the
// mouse from the map: Smoothie Beach's first level started from its level
// button and won by the stall player's serves, its between-levels page's
// Next level and the shop tip leading on to the second, and after the second
// Next level leading on to the third through the shop;
// the second level lost by feeding the tubes until a column overflows; and,
// once the second level is done, the shop the map opens before the third, a
// feature bought in it through the dialog and used in the level.
// Each run is compared step by step with its stored checksum trace, and its
// screens with stored pictures (see FlowRun.h for how to store them again).
#include <gtest/gtest.h>

#include "puzzle/StackHand.h"

#include "FlowRun.h"
#include "games/FruitPlayer.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallShop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "shell/MapMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UISequence.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "widgets/LevelButtonW.h"
#include "widgets/WidgetSlots.h"

namespace {

class PlayThroughStall : public FlowRun {
protected:
    // A fresh store, a profile, the title screen and the beach map by its
    // sign, with its first popup closed.
    LevelSetProgress& openMap(const char16_t* player, int completed)
    {
        load();
        leg("profile");
        EXPECT_TRUE(selectProfile(player));
        PelnoraProfile* profile = currentProfile();
        EXPECT_NE(profile, nullptr);
        LevelSetProgress& set = profile->set(1);
        for (int i = 0; i < completed; ++i) {
            set.setCompleted(i);
            set.unlock(i + 1);
        }
        set.current = completed;
        leg("front");
        switchSubGame(ScreenFrontend, nullptr, true);
        EXPECT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
        frames(240);
        leg("map");
        EXPECT_TRUE(clickId(uires::evl::EVL_FRONT_SMOOTHIE_MAP));
        EXPECT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
        EXPECT_TRUE(framesUntil([&] { return !set.isLocked(completed) && MapMode::unlockStep == 0; }, 600));
        frames(240);
        for (int i = 0; i < 60 && !closePopup(); ++i)
            frame();
        frames(60);
        return set;
    }

    // Clicks the close button of the popup shown, if any, once it has
    // finished coming in.
    bool closePopup()
    {
        UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
        UIwidget* close = holder && holder->parent && holder->isVisible() ? findClickableIn(holder) : nullptr;
        if (!close) {
            popupFrames_ = 0;
            return false;
        }
        if (++popupFrames_ < 30)
            return false;
        popupFrames_ = 0;
        return clickWidget(close);
    }
    int popupFrames_ = 0;

    // The ended level's results page, its picture and continue, and the map
    // back (its popups closed).
    void resultsToMap(const std::string& picture)
    {
        continueFromResults(picture);
        leg("back");
        ASSERT_TRUE(framesUntil(
            [&] {
                closePopup();
                return onScreen(ScreenMap);
            },
            3000));
    }

    void startLevel(int index)
    {
        ASSERT_NE(MapShared::buttons[index], nullptr);
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_LEVEL_0 + index));
        frames(30);
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PLAY));
        leg("level");
        // The level's introduction, when it has one, is read and closed.
        ASSERT_TRUE(framesUntil(
            [&] {
                closePopup();
                return onScreen(ScreenLevel) && LevelState::countdown <= 0;
            },
            900))
            << "the level's countdown runs out";
    }

    // The button of a lesson page that shows, when one shows.
    static UIwidget* lessonButton()
    {
        for (int t : {uires::tree::TREE_STALL_TUTORIAL_SERVED, uires::tree::TREE_STALL_TUTORIAL_DONE})
            if (UIwidget* page = uiResources->widgetTrees.get(t); page && page->parent && page->y > 100)
                if (UIwidget* button = findClickableIn(page))
                    return button;
        return nullptr;
    }

    static FruitGame* stall() { return dynamic_cast<FruitGame*>(currentGameManager); }

    // Clicks column c's feed tube where no customer stands in front of it.
    bool pushTube(int c)
    {
        int x = 0, y = 0;
        if (!stall() || !FruitPlayer::tubePoint(*stall(), c, x, y))
            return false;
        moveTo(x, y, 3);
        click(x, y);
        PushIn_Fruit* t = stall() ? stall()->tube(c) : nullptr;
        return t && t->isPushing();
    }

    // The stall player's moves with the mouse until the level ends; after
    // `shotAfter` serves the stall is compared with the picture `shot`.
    bool playStall(int maxFrames, int shotAfter, const std::string& shot)
    {
        FruitPlayer player;
        drawEvery = 4 * kDrawEvery;
        bool shotTaken = false;
        for (int n = 0; n < maxFrames && !LevelState::finished;) {
            FruitGame* game = stall();
            if (closePopup()) {
                n += 6;
                continue;
            }
            if (UIwidget* page = lessonButton()) {
                clickWidget(page);
                n += 6;
                continue;
            }
            const FruitMove m = game ? player.next(*game) : FruitMove{};
            switch (m.kind) {
            case FruitMove::Click:
                moveTo(m.x, m.y, 3);
                click(m.x, m.y);
                n += 5;
                break;
            case FruitMove::Drag:
                drag(m.x, m.y, m.x2, m.y2);
                n += 11;
                break;
            case FruitMove::Push:
                if (!pushTube(m.column))
                    frame();
                n += 6;
                break;
            case FruitMove::Eject: {
                UIwidget* eject = findClickable(uires::evl::EVL_STALL_EJECT);
                if (!(eject && clickWidget(eject)))
                    frame();
                n += 6;
                break;
            }
            default: frame(); ++n;
            }
            if (!shotTaken && player.serves >= shotAfter && game && game->blender && game->blender->pouring) {
                frames(20);
                screenshot(shot);
                shotTaken = true;
            }
        }
        drawEvery = kDrawEvery;
        EXPECT_TRUE(shotTaken);
        EXPECT_TRUE(LevelState::finished) << "the level is decided";
        return LevelState::won;
    }
};

TEST_F(PlayThroughStall, SmoothieBeachsFirstLevelIsWonWithTheMouse)
{
    LevelSetProgress& set = openMap(u"Stall", 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(set.isLocked(1));
    ASSERT_NO_FATAL_FAILURE(startLevel(0));
    ASSERT_NE(stall(), nullptr) << "the beach plays on the stall";
    frames(60);
    screenshot("playthrough_stall_level");
    EXPECT_TRUE(playStall(12000, 3, "playthrough_stall_serving"));
    EXPECT_GE(FruitGame::run().income + FruitGame::run().tips, FruitGame::run().starTargets[0]);
    frames(60);
    screenshot("playthrough_stall_won");
    continueFromResults("playthrough_stall_results");
    // The between-levels page: Next level, and before the second level is
    // done the tip that the shop opens after it, whose button plays on.
    ASSERT_TRUE(betweenLevelsPage("playthrough_stall_between_levels"));
    EXPECT_TRUE(set.isCompleted(0));
    ASSERT_TRUE(clickId(uires::evl::EVL_BETWEEN_LEVELS_NEXT));
    leg("tip");
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_BETWEEN_LEVELS_PLAY_ON) != nullptr; }, 600));
    frames(30);
    screenshot("playthrough_stall_shop_tip");
    ASSERT_TRUE(clickId(uires::evl::EVL_BETWEEN_LEVELS_PLAY_ON));
    leg("next");
    // The countdown's digits read over the stall's sky at their fullest.
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return onScreen(ScreenLevel) && LevelState::level == set.level(1) && LevelState::countdown > 0 &&
                   LevelState::countdown <= 1.5f;
        },
        900))
        << "the second level counts down";
    screenshot("playthrough_stall_countdown");
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return LevelState::countdown <= 0;
        },
        900))
        << "the second level starts";
    EXPECT_EQ(set.current, 1);
    EXPECT_FALSE(set.isLocked(1));
    EXPECT_FALSE(LevelState::shopOpen) << "the shop opens only after the second level";
    ASSERT_NE(stall(), nullptr);
    frames(60);
    screenshot("playthrough_stall_next_level");
    compareTrace("playthrough_stall_won");
}

// The level's clock stands while anything runs or waits to start on the
// screen's sequence player, whatever it moves (a tip, an introduction, the
// star message, the badge), and runs on under the game's own player (a
// lesson page, the radio).
TEST_F(PlayThroughStall, TheClockStandsWhileTheScreensSequencePlayerIsBusy)
{
    openMap(u"Waits", 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(startLevel(1));
    frames(30);
    ASSERT_TRUE(LevelState::clockRunning);
    const struct {
        const char* what;
        int sequence;
        bool onGamePlayer;
        int delayMs;
        bool waits;
    } cases[] = {
        {"a tip", uires::seq::SEQ_TIP_POPUP, false, 0, true},
        {"an introduction", uires::seq::SEQ_CHALLENGE_INTRO, false, 0, true},
        {"the star message", uires::seq::SEQ_STAR_MESSAGE, false, 0, true},
        {"the badge", uires::seq::SEQ_BADGE, false, 0, true},
        {"the badge, waiting to start", uires::seq::SEQ_BADGE, false, 500, true},
        {"a lesson page on the game's player", uires::seq::SEQ_TIKI_TUTORIAL_COMBO, true, 0, false},
        {"the radio on the game's player", uires::seq::SEQ_STALL_RADIO, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UISequencePlayer* player = c.onGamePlayer ? uiGameSequencePlayer : uiSequencePlayer;
        UISequence* s = uiResources->sequences.get(c.sequence);
        ASSERT_NE(s, nullptr);
        player->start(s, c.delayMs);
        frame();
        const float before = LevelState::timeLeft;
        frames(3);
        ASSERT_TRUE(player->isRunning(s)) << "still coming in";
        if (c.waits)
            EXPECT_EQ(LevelState::timeLeft, before) << "the clock stood";
        else
            EXPECT_LT(LevelState::timeLeft, before) << "the clock ran on";
        player->stop(s);
        frame();
        const float after = LevelState::timeLeft;
        frames(2);
        EXPECT_LT(LevelState::timeLeft, after) << "the clock runs once the player is idle";
    }
}

TEST_F(PlayThroughStall, SmoothieBeachsSecondLevelIsLostByAnOverflow)
{
    LevelSetProgress& set = openMap(u"Overflow", 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(startLevel(1));
    ASSERT_NE(stall(), nullptr);
    // The pointer on a loaded tube lights it (a customer's card that comes
    // up first is closed: it holds the level).
    bool lit = false;
    for (int n = 0; n < 600 && !lit; ++n) {
        closePopup();
        for (int c = 1; c < 5 && !lit; ++c) {
            PushIn_Fruit* t = stall()->tube(c);
            int x = 0, y = 0;
            if (t && t->enabled() && t->hasTiles() && !t->isPushing() && FruitPlayer::tubePoint(*stall(), c, x, y)) {
                moveTo(x, y, 3);
                frames(30);
                EXPECT_TRUE(t->hovered) << "the tube under the pointer lights";
                screenshot("playthrough_stall_tube_hover");
                lit = true;
            }
        }
        frame();
    }
    EXPECT_TRUE(lit) << "a loaded tube shows";
    // The fruit piled onto the first column with the mouse, the tubes fed
    // whenever the piling stalls, and nothing served.
    drawEvery = 4 * kDrawEvery;
    bool shot = false, pushShot = false;
    int pushes = 0;
    for (int n = 0; n < 4000 && !LevelState::finished; ++n) {
        if (closePopup())
            continue;
        if (playPilingMove()) {
            frames(12);
        } else {
            bool pushed = false;
            PushIn_Fruit* pushedTube = nullptr;
            for (int c = 1; c < 5 && !pushed; ++c) {
                PushIn_Fruit* t = stall() ? stall()->tube(c) : nullptr;
                if (t && t->enabled() && t->hasTiles() && !t->isPushing()) {
                    pushed = pushTube(c);
                    pushedTube = t;
                }
            }
            pushes += pushed;
            int waited = 0;
            if (pushed && !pushShot) {
                // The dispenser's plunger on its way up a few steps into the push.
                while (waited < 8 && pushedTube->pushFrame() < 2) {
                    frame();
                    ++waited;
                }
                EXPECT_EQ(pushedTube->pushFrame(), 2) << "the push frames follow the push";
                pushShot = true;
            }
            frames(8 - waited);
        }
        // The first column in danger is shown: the pile, or another column
        // that the tubes filled first.
        bool danger = false;
        for (Stack* c = stall() && stall()->board ? stall()->board->firstColumn : nullptr; c; c = c->rightColumn)
            danger = danger || c->danger > 0;
        if (!shot && danger) {
            drawEvery = kDrawEvery;
            frames(4);
            screenshot("playthrough_stall_full");
            drawEvery = 4 * kDrawEvery;
            shot = true;
        }
    }
    drawEvery = kDrawEvery;
    EXPECT_TRUE(shot);
    EXPECT_GT(pushes, 0) << "a click on a feed tube pushes it";
    EXPECT_TRUE(pushShot);
    ASSERT_TRUE(LevelState::lost) << "an overflowing column loses the level";
    frames(60);
    ASSERT_NO_FATAL_FAILURE(resultsToMap("playthrough_stall_lost_results"));
    EXPECT_FALSE(set.isCompleted(1));
    compareTrace("playthrough_stall_lost");
}

// The beach's second level won (its goal met at once): Next level on the between-levels page leads straight on to the
// third level, which opens on the stall shop now that the second is done.
TEST_F(PlayThroughStall, NextLevelAfterTheSecondOpensTheShop)
{
    LevelSetProgress& set = openMap(u"Onward", 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(startLevel(1));
    ASSERT_NE(stall(), nullptr);
    frames(120);
    LevelState::goalLeft = 0;
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return LevelState::finished != 0;
        },
        3000));
    ASSERT_TRUE(LevelState::won);
    // The radio's note clock as a level that played its radio leaves it.
    FruitGame::run().notesTimer = 0.3f;
    continueFromResults();
    ASSERT_TRUE(betweenLevelsPage());
    EXPECT_TRUE(set.isCompleted(1));
    ASSERT_TRUE(clickId(uires::evl::EVL_BETWEEN_LEVELS_NEXT));
    leg("shop");
    ASSERT_TRUE(framesUntil([&] { return onScreen(ScreenLevel) && LevelState::level == set.level(2); }, 600))
        << "the third level starts at once";
    EXPECT_EQ(set.current, 2);
    EXPECT_FALSE(set.isLocked(2));
    ASSERT_TRUE(framesUntil([] { return LevelState::shopOpen != 0; }, 600)) << "the shop opens before it";
    EXPECT_EQ(FruitGame::openShopAtSetup, 0) << "the shop asked for on the page is opened once";
    EXPECT_EQ(FruitGame::run().notesTimer, 0.0f) << "the level starts afresh: its radio's first note comes at once";
    frames(90);
    screenshot("playthrough_stall_next_shop");
    ASSERT_TRUE(clickId(kLeaveShopCommand));
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return LevelState::shopOpen == 0 && LevelState::countdown <= 0;
        },
        900))
        << "Play starts the level";
    compareTrace("playthrough_stall_next_shop");
}

// With the first two levels done the map's shop button opens the stall shop:
// the fourth counter spot bought with the mouse through the dialog, then Play
// starts the level, whose counter fills to four customers.
TEST_F(PlayThroughStall, AFeatureBoughtInTheShopIsUsedInTheLevel)
{
    LevelSetProgress& set = openMap(u"Shopper", 2);
    ASSERT_FALSE(HasFatalFailure());
    PelnoraProfile* profile = currentProfile();
    profile->money = 1000;
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_LEVEL_0 + 2));
    frames(30);
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PLAY_ALT));
    leg("shop");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && LevelState::shopOpen != 0; }, 900))
        << "the shop opens before the level";
    ASSERT_NE(stall(), nullptr);
    frames(90);
    UIwidget* spot = stallFeatureWidget(stallfeature::kFourthSpot);
    ASSERT_NE(spot, nullptr);
    moveTo(static_cast<int>(spot->absX + spot->w / 2), static_cast<int>(spot->absY + spot->h / 2));
    frames(40);
    screenshot("playthrough_stall_shop");
    ASSERT_TRUE(clickWidget(spot));
    frames(30);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, stallfeature::kFourthSpot);
    screenshot("playthrough_stall_dialog");
    ASSERT_TRUE(clickId(uires::evl::EVL_SHOP_BUY));
    frames(30);
    EXPECT_TRUE(profile->featureFlags & stallfeature::kFourthSpot);
    EXPECT_EQ(profile->money, 250);
    EXPECT_EQ(FruitGame::run().maxCustomers, 4.0f);
    EXPECT_EQ(stall()->blender->customerCount(), 0) << "nobody comes while the shop is open";
    ASSERT_TRUE(clickId(kLeaveShopCommand));
    leg("level");
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return LevelState::shopOpen == 0 && LevelState::countdown <= 0;
        },
        900));
    // Nobody is served, so the counter fills to its new fourth spot.
    ASSERT_TRUE(framesUntil(
        [&] {
            closePopup();
            return stall()->blender->customerCount() == 4;
        },
        3000))
        << "a fourth customer comes to the counter";
    frames(60);
    screenshot("playthrough_stall_fourth");
    EXPECT_FALSE(set.isCompleted(2));
    compareTrace("playthrough_stall_shop");
}

} // namespace

namespace {

// A customer of a kind the player has not met comes in while a piece is
// carried: the card pauses the stall with the piece where it was, the
// release of the button and the card's OK do not drop it, and once the card
// has gone the piece follows the mouse again and drops where the player
// clicks.
TEST_F(PlayThroughStall, ACustomersCardComingInWhileAPieceIsCarriedLeavesItInTheHand)
{
    openMap(u"Holder", 1);
    PelnoraProfile* profile = currentProfile();
    profile->tipsShown = 0x7F; // every kind met: no card while the piece is taken
    ASSERT_NO_FATAL_FAILURE(startLevel(1));
    FruitGame* game = stall();
    ASSERT_NE(game, nullptr);
    FruitPlayer player;
    for (int n = 0; n < 2000 && !game->hand; ++n) {
        const FruitMove m = player.next(*game);
        if (m.kind != FruitMove::Drag) {
            frame();
            continue;
        }
        input->state().onMouseMessage(MouseMessage::LeftUp);
        input->moveTo(m.x, m.y);
        frame();
        input->state().onMouseMessage(MouseMessage::LeftDown);
        frames(2);
    }
    ASSERT_NE(game->hand, nullptr) << "a piece carried";
    const float grabX = game->hand->grabX, grabY = game->hand->grabY;

    // The next customer of every kind is met for the first time.
    profile->tipsShown = 0;
    UIwidget* card = uiResources->widgetTrees.get(uires::tree::TREE_STALL_CUSTOMER_CARD);
    for (int n = 0; n < 2000 && !(popupShown && findClickableIn(card)); ++n) {
        input->moveTo(400 + n % 40, 300);
        frame();
    }
    ASSERT_TRUE(popupShown && findClickableIn(card)) << "a customer's card came in";
    ASSERT_NE(game->hand, nullptr);
    input->state().onMouseMessage(MouseMessage::LeftUp);
    frames(10);
    EXPECT_NE(game->hand, nullptr) << "the release under the card dropped the piece";
    ASSERT_TRUE(clickWidget(findClickableIn(card)));
    UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
    ASSERT_TRUE(framesUntil([&] { return !holder->parent && !LevelState::paused; }, 300)) << "the card went";
    ASSERT_NE(game->hand, nullptr) << "the card's OK dropped the piece";

    moveTo(300, 260);
    frames(2);
    EXPECT_FLOAT_EQ(game->hand->x, 300 + grabX) << "the piece follows the mouse";
    EXPECT_FLOAT_EQ(game->hand->y, 260 + grabY);
    click(300, 260);
    frames(2);
    EXPECT_EQ(game->hand, nullptr) << "the next click drops the piece";
}

} // namespace
