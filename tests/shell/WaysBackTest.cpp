// What a player finds after each change of screen or panel on the real Game
// with the sample data, clicked with the mouse: the profile screen's delete
// and cancel buttons by its mode and its summary after each change, and on
// the map the level information under the pointer.
#include <gtest/gtest.h>

#include <string>

#include "FlowRun.h"
#include "games/GameHooks.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/MapMode.h"
#include "shell/ProfileMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/VolcanoMode.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/LevelButtonW.h"
#include "widgets/PopupOverlay.h"
#include "widgets/ProfileWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

UIwidget* tree(int index) { return uiResources->widgetTrees.get(index); }

class WaysBack : public FlowRun {
protected:
    void toFront()
    {
        load();
        ASSERT_TRUE(selectProfile(u"Pat"));
        switchSubGame(ScreenFrontend, nullptr, true);
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
        ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_FRONT_OPTIONS) != nullptr; }, 600));
    }
};

const UIwidgetI* firstPicture(UIwidget* w)
{
    if (const auto* i = dynamic_cast<const UIwidgetI*>(w))
        return i;
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        if (const UIwidgetI* i = firstPicture(c))
            return i;
    return nullptr;
}

std::u16string summaryName()
{
    auto* t = dynamic_cast<UIwidgetT*>(
        uiResources->findWidget(uires::tree::TREE_PROFILE_SUMMARY, uires::wid::W_SUMMARY_NAME));
    return t && t->text ? std::u16string(t->text) : std::u16string();
}

TEST_F(WaysBack, TheProfileScreensButtonsFollowItsModeAndTheSummaryEachChange)
{
    load();
    auto* screen = dynamic_cast<ProfileMode*>(ScreenState::currentScreen);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_PROFILE_CHARACTER_0) != nullptr; }, 600));
    EXPECT_EQ(findClickable(uires::evl::EVL_PROFILE_CLOSE_PANEL), nullptr) << "no list to go back to";
    auto create = [&](const char16_t* name) {
        ASSERT_EQ(uiFocusedEdit, screen->nameBox()) << "the name box takes the keys";
        screen->nameBox()->setTextRaw(name, true);
        ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_CHARACTER_0));
        frames(10);
        ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_CREATE));
        frames(60);
    };
    ASSERT_NO_FATAL_FAILURE(create(u"First"));
    EXPECT_NE(findClickable(uires::evl::EVL_PROFILE_SHOW_NAME), nullptr) << "the list offers to delete";

    // A new profile from the list: its cancel button shows, the delete
    // button does not, and the summary is the new profile's.
    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_NEW));
    frames(30);
    EXPECT_TRUE(screen->creating);
    EXPECT_EQ(summaryName(), u"");
    EXPECT_NE(findClickable(uires::evl::EVL_PROFILE_CLOSE_PANEL), nullptr);
    EXPECT_EQ(findClickable(uires::evl::EVL_PROFILE_SHOW_NAME), nullptr);
    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_CLOSE_PANEL));
    frames(30);
    EXPECT_EQ(summaryName(), u"First") << "cancelled, the current player again";
    EXPECT_NE(findClickable(uires::evl::EVL_PROFILE_SHOW_NAME), nullptr);
    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_NEW));
    frames(30);
    ASSERT_NO_FATAL_FAILURE(create(u"Second"));
    EXPECT_EQ(summaryName(), u"Second");
    EXPECT_NE(findClickable(uires::evl::EVL_PROFILE_SHOW_NAME), nullptr) << "back on the list after creating";

    // The older player's row (the second, or the first when both were made in
    // the same second and the names decide): chosen, the summary is theirs.
    enumerateProfiles();
    ASSERT_EQ(profileCount(), 2);
    const int firstRow = std::u16string(profileName(0)) == u"First" ? 0 : 1;
    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_ROW_0 + firstRow));
    frames(30);
    EXPECT_EQ(summaryName(), u"First");

    // Deleted after asking: the summary shows the player left.
    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_SHOW_NAME));
    frames(30);
    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_CONFIRM_DELETE));
    frames(60);
    enumerateProfiles();
    ASSERT_EQ(profileCount(), 1);
    ASSERT_TRUE(hasCurrentProfile());
    EXPECT_EQ(summaryName(), std::u16string(currentProfileObject()->name()));
    EXPECT_EQ(summaryName(), u"Second");
}

TEST_F(WaysBack, TheMapShowsTheHoveredLevelsInformation)
{
    ASSERT_NO_FATAL_FAILURE(toFront());
    ASSERT_TRUE(clickId(uires::evl::EVL_FRONT_SMOOTHIE_MAP));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
    LevelSetProgress& set = currentProfile()->set(1);
    ASSERT_TRUE(framesUntil([&] { return !set.isLocked(0) && MapMode::unlockStep == 0; }, 600));
    frames(240);
    UIwidget* holder = tree(uires::tree::TREE_POPUP_HOLDER);
    if (UIwidget* close = holder && holder->parent ? findClickableIn(holder) : nullptr) {
        ASSERT_TRUE(clickWidget(close));
    }
    frames(60);

    LevelButtonW* first = MapShared::buttons[0];
    ASSERT_NE(first, nullptr);
    moveTo(static_cast<int>(first->absX + first->w / 2), static_cast<int>(first->absY + first->h / 2));
    frames(30);
    UIwidget* info = tree(uires::tree::TREE_LEVEL_INFO);
    EXPECT_EQ(info->parent, uiMainRoot);
    EXPECT_EQ(info->alpha, 256) << "faded in over the hovered level";
    auto* name =
        dynamic_cast<UIwidgetT*>(uiResources->findWidget(uires::tree::TREE_LEVEL_INFO, uires::wid::W_INFO_NAME));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(set.level(0), nullptr);
    EXPECT_EQ(std::u16string(name->text), std::u16string(set.level(0)->name));

    moveTo(400, 150);
    frames(30);
    EXPECT_EQ(info->alpha, 0) << "gone once the pointer leaves the level";
    // Faded out where it was, it covers nothing a click could reach.
    const UIpoint middle{static_cast<int>(info->absX + info->w / 2), static_cast<int>(info->absY + info->h / 2)};
    UIwidget* top = uiMainRoot->hitTestTopmost(middle);
    EXPECT_TRUE(top == nullptr || !top->isDescendantOf(info));
    EXPECT_TRUE(clickId(uires::evl::EVL_MAP_PLAY));
}

} // namespace

namespace {

class TipPopup : public FlowRun {};

// A tip the games show with the tip sequence (the tiki lesson's closing tip)
// comes on screen with its button armed; the level waits while it shows,
// and once its button is clicked the tip leaves and the level goes on.
TEST_F(TipPopup, ATipShownWithTheTipSequenceClosesOnItsButtonAndTheLevelGoesOn)
{
    load();
    ASSERT_TRUE(selectProfile(u"Tip"));
    LevelSetProgress& set = currentProfile()->set(0);
    set.current = 1;
    currentLevelSet = &set;
    switchSubGame(ScreenLevel, set.level(1), true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 600));
    showPopup(-1);
    showPopup(uires::tree::TREE_TIKI_TUTORIAL_DONE_TIP);
    games::startScreenSequence(uires::seq::SEQ_TIP_POPUP);
    const float countdown = LevelState::countdown;
    frames(30);
    auto* holder = dynamic_cast<UIwidgetS*>(tree(uires::tree::TREE_POPUP_HOLDER));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(popupShown, 1);
    EXPECT_GT(holder->scale, 0.9f) << "the tip is on screen";
    EXPECT_EQ(LevelState::countdown, countdown) << "the level waits while the tip shows";
    UIwidget* button = findClickableIn(holder);
    ASSERT_NE(button, nullptr) << "the tip's button is armed";
    ASSERT_TRUE(clickWidget(button));
    EXPECT_TRUE(framesUntil([] { return popupShown == 0; }, 600)) << "the tip leaves on its button";
    EXPECT_TRUE(framesUntil([] { return LevelState::countdown <= 0; }, 600)) << "the level goes on";
}

} // namespace

// The delete question takes every click until it is answered: a click on the
// part of another player's row that shows beside the box selects nobody, and
// Yes deletes the player the box names.
TEST_F(WaysBack, TheDeleteQuestionTakesEveryClickAndDeletesThePlayerItNames)
{
    load();
    ASSERT_TRUE(selectProfile(u"Kiko"));
    currentProfile()->key()->writeDword("timeStamp", 1000);
    currentProfile()->save();
    ASSERT_TRUE(selectProfile(u"Temp"));
    currentProfile()->key()->writeDword("timeStamp", 2000);
    currentProfile()->save();
    enumerateProfiles();
    ASSERT_EQ(profileCount(), 2);
    switchSubGame(ScreenProfile, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_PROFILE_SHOW_NAME) != nullptr; }, 600));
    ASSERT_EQ(std::u16string(currentProfileObject()->name()), u"Temp");
    const int kikoRow = std::u16string(profileName(0)) == u"Kiko" ? 0 : 1;

    UIwidget* row = tree(uires::tree::TREE_PROFILE_LIST)->findById(uires::wid::W_PROFILE_ROW_0 + 2 * kikoRow);
    ASSERT_NE(row, nullptr);
    const UIwidgetI* rowPicture = firstPicture(row);
    ASSERT_NE(rowPicture, nullptr);
    const int x = static_cast<int>(row->absX) + 12, y = static_cast<int>(row->absY + row->h / 2);
    moveTo(x, y);
    frames(2);
    // The applet clears the pointer's hover flag before each frame's first step.
    uiPointerOverClickable = false;
    frames(1);
    EXPECT_EQ(rowPicture->colour, profiletint::kHovered) << "a row lights under the pointer";
    EXPECT_TRUE(uiPointerOverClickable);

    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_SHOW_NAME));
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_PROFILE_CONFIRM_DELETE) != nullptr; }, 120));
    UIwidget* box = tree(uires::tree::TREE_PROFILE_CURRENT);
    ASSERT_LT(x, static_cast<int>(box->absX)) << "the row shows beside the box";
    moveTo(x, y);
    frames(2);
    uiPointerOverClickable = false;
    frames(1);
    EXPECT_EQ(rowPicture->colour, profiletint::kPlain) << "the row behind the box lit under the pointer";
    EXPECT_FALSE(uiPointerOverClickable) << "the cursor glows over the row behind the box";
    click(x, y);
    frames(30);
    EXPECT_EQ(std::u16string(currentProfileObject()->name()), u"Temp") << "the row behind the box took the click";

    ASSERT_TRUE(clickId(uires::evl::EVL_PROFILE_CONFIRM_DELETE));
    frames(60);
    EXPECT_FALSE(profileExists(u"Temp"));
    EXPECT_TRUE(profileExists(u"Kiko"));
}

// The volcano's challenge page takes every click while it shows: a door
// beside it neither lights under the pointer nor opens, and the page is left
// through its own buttons (a difficulty) or the screen's Back button, the
// page having no close button of its own.
TEST_F(WaysBack, TheChallengePageTakesEveryClickAndBackStillLeaves)
{
    load();
    ASSERT_TRUE(selectProfile(u"Lava"));
    PelnoraProfile* profile = currentProfile();
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            profile->set(s).setCompleted(i);
    profile->refreshUnlocks(false);
    for (int s = 0; s < 3; ++s)
        profile->set(s).announced = profile->set(s).earned;
    profile->refreshUnlocks(false);
    switchSubGame(ScreenVolcano, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano) && volcanoScreen(); }, 600));
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_VOLCANO_DOOR_FUSE) != nullptr; }, 600));
    VolcanoMode* volcano = volcanoScreen();

    // The fuse door lies right of the page, beside it.
    UIwidget* fuse = uiResources->findWidget(uires::tree::TREE_VOLCANO, uires::wid::W_DOOR_FUSE);
    ASSERT_NE(fuse, nullptr);
    const int x = static_cast<int>(fuse->absX + fuse->w / 2), y = static_cast<int>(fuse->absY + fuse->h / 2);
    moveTo(x, y);
    frames(2);
    uiPointerOverClickable = false;
    frames(1);
    EXPECT_EQ(volcano->hoveredDoor, uires::wid::W_DOOR_FUSE) << "a door lights under the pointer";
    EXPECT_TRUE(uiPointerOverClickable);
    // Every door open, each sign's words whole beside its neighbours', once
    // the way in has faded.
    frames(120);
    screenshot("playthrough_volcano_every_door");

    // The page comes in with its buttons armed, and the doors with them.
    ASSERT_TRUE(clickId(uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE));
    ASSERT_LT(fuse->clickId, 0) << "the doors are disarmed as the page is chosen";
    ASSERT_TRUE(framesUntil([fuse] { return fuse->clickId >= 0; }, 300));
    UIwidget* page = tree(uires::tree::TREE_CHALLENGE_PAGE);
    ASSERT_GT(x, static_cast<int>(page->absX + page->w)) << "the door shows beside the page";
    ASSERT_EQ(volcano->chosenKind, uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE);
    moveTo(x, y);
    frames(2);
    uiPointerOverClickable = false;
    frames(1);
    EXPECT_NE(volcano->hoveredDoor, uires::wid::W_DOOR_FUSE) << "the door beside the page lit under the pointer";
    EXPECT_FALSE(uiPointerOverClickable) << "the cursor glows over the door beside the page";
    click(x, y);
    frames(30);
    EXPECT_EQ(volcano->chosenKind, uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE) << "the door beside the page took the click";

    // The screen's Back button still leaves the page and the volcano.
    ASSERT_TRUE(clickId(uires::evl::EVL_VOLCANO_BACK));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600)) << "Back does not leave the page";

    // Back on the volcano the page has gone and the doors take clicks; the
    // page's difficulty starts its challenge.
    switchSubGame(ScreenVolcano, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano) && volcanoScreen(); }, 600));
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_VOLCANO_DOOR_FUSE) != nullptr; }, 600));
    ASSERT_TRUE(clickId(uires::evl::EVL_VOLCANO_DOOR_FUSE));
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_VOLCANO_START_EASY) != nullptr; }, 120));
    ASSERT_TRUE(clickId(uires::evl::EVL_VOLCANO_START_EASY));
    EXPECT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && LevelState::level; }, 600))
        << "the page's difficulty starts no challenge";
}
