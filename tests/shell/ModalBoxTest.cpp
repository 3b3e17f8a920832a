// The boxes that take every click while they show, on the real Game with the
// sample data: every widget of the layout that carries the flag is shown on
// a screen where it comes, and every button behind it is clicked, under the
// box as well as beside it. None of them takes the click, the screen stays,
// the box stays, and the paused level does not move.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "FlowRun.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/Tile.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "shell/SubGame.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetS.h"
#include "widgets/PopupOverlay.h"

namespace {

namespace tree = uires::tree;

// The screens the boxes are walked on; a level screen plays a campaign level
// of the game kind given.
struct ScreenCase {
    const char* name;
    int screen;
    int kind;
    std::vector<int> boxes;
    // The trees a box of this screen lets take clicks over it (its page's
    // own buttons); every other button, drawn under the box or over it,
    // takes none.
    std::vector<int> over = {};
};

const ScreenCase kScreens[] = {
    {"front", ScreenFrontend, -1, {tree::TREE_OPTIONS, tree::TREE_CREDITS, tree::TREE_CONFIRM, tree::TREE_HELP_WINDOW}},
    {"profile", ScreenProfile, -1, {tree::TREE_PROFILE_CURRENT}},
    {"map", ScreenMap, -1, {tree::TREE_POPUP_HOLDER}},
    {"volcano",
     ScreenVolcano,
     -1,
     {tree::TREE_CHALLENGE_PAGE, tree::TREE_POPUP_HOLDER},
     {tree::TREE_VOLCANO_DIFFICULTY, tree::TREE_VOLCANO_START, tree::TREE_VOLCANO_PAGE_BACK}},
    {"firework",
     ScreenLevel,
     0,
     {tree::TREE_OPTIONS, tree::TREE_POPUP_HOLDER, tree::TREE_OFFER_PANEL, tree::TREE_RESULTS_FRAME,
      tree::TREE_HELP_WINDOW, tree::TREE_CREDITS, tree::TREE_FIREWORK_DANGER_HELP}},
    {"stall",
     ScreenLevel,
     1,
     {tree::TREE_OPTIONS, tree::TREE_POPUP_HOLDER, tree::TREE_SMOOTHIE_SHOP, tree::TREE_SHOP_DIALOG,
      tree::TREE_BETWEEN_LEVELS}},
    {"tiki",
     ScreenLevel,
     2,
     {tree::TREE_OPTIONS, tree::TREE_POPUP_HOLDER, tree::TREE_TIKI_SHOP, tree::TREE_SHOP_DIALOG,
      tree::TREE_RESULTS_FRAME, tree::TREE_BETWEEN_LEVELS, tree::TREE_TIKI_DANGER_HELP}},
    {"fuse", ScreenLevel, 0xA000000, {tree::TREE_OPTIONS, tree::TREE_POPUP_HOLDER}},
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

bool carriesFlag(const UIwidget* w)
{
    if (w->flags & UIwidget::FlagModal)
        return true;
    for (const UIwidget* c = w->firstChild; c; c = c->nextSibling)
        if (carriesFlag(c))
            return true;
    return false;
}

class BoxRun : public FlowRun {
protected:
    void enterScreen(const ScreenCase& c)
    {
        PelnoraProfile* profile = currentProfile();
        ASSERT_NE(profile, nullptr);
        void* param = nullptr;
        if (c.screen == ScreenMap)
            param = currentLevelSet = &profile->set(0);
        if (c.screen == ScreenLevel) {
            int setIndex = 0;
            LevelDef* level = levelOfKind(*profile, c.kind, setIndex);
            ASSERT_NE(level, nullptr) << c.name;
            currentLevelSet = &profile->set(setIndex);
            param = level;
        }
        switchSubGame(c.screen, param, true);
        ASSERT_TRUE(framesUntil([&] { return onScreen(c.screen); }, 600)) << c.name;
        frames(120);
        if (c.screen != ScreenLevel)
            return;
        // The level's introduction closed and its countdown over, then
        // paused as its pages pause it.
        UIwidget* holder = uiResources->widgetTrees.get(tree::TREE_POPUP_HOLDER);
        for (int n = 0; n < 1200 && (LevelState::countdown > 0 || (holder->parent && holder->firstChild)); ++n) {
            if (UIwidget* close = holder->parent ? findClickableIn(holder) : nullptr) {
                frames(30);
                tryClickWidget(close);
            }
            frame();
        }
        frames(30);
        LevelState::paused = 1;
        frames(10);
    }

    static void show(int t)
    {
        UIwidget* root = uiResources->widgetTrees.get(t);
        if (t == tree::TREE_POPUP_HOLDER) {
            showPopup(tree::TREE_FUSE_INTRO);
            static_cast<UIwidgetS*>(root)->scale = 1.0f;
        }
        if (!root->parent)
            uiMainRoot->addChild(root);
        root->setVisible(true);
        root->alpha = 256;
    }

    static void hide(int t)
    {
        UIwidget* root = uiResources->widgetTrees.get(t);
        if (t == tree::TREE_POPUP_HOLDER)
            showPopup(-1);
        if (root->parent)
            root->parent->removeChild(root);
    }

    // A tree on the screen with something in it.
    static bool shows(const UIwidget* t) { return t->parent && t->isVisible() && t->firstChild; }

    // With `root` showing, the screen holds the clicks in it, and every
    // button behind it, under it or beside it, is clicked: none takes the
    // click, the screen and the box stay, and a level's board does not move.
    void walkBox(const ScreenCase& c, UIwidget* root, const std::string& what)
    {
        SubGame* screen = ScreenState::currentScreen;
        std::vector<UIwidget*> boxes;
        ASSERT_TRUE(screen->modalBoxes(boxes)) << c.name << ": " << what << " holds the clicks";
        ASSERT_TRUE(boxes[0] == root || boxes[0]->isDescendantOf(root))
            << c.name << ": " << what << " is the box that holds them";

        // The box and the trees it lets through, against the screen's own
        // account of what stacks over it.
        std::vector<UIwidget*> through{root};
        for (int o : c.over)
            if (UIwidget* w = uiResources->widgetTrees.get(o); w && w->parent && w->isVisible())
                through.push_back(w);
        const std::vector<ButtonBehind> behind = buttonsBehind(through);
        int clicked = 0;
        for (auto [w, at] : behind) {
            const int id = w->clickId;
            w->flashTimer = 0;
            click(at.x, at.y);
            ++clicked;
            EXPECT_EQ(w->clickId, id) << c.name << ": the button " << id << " behind " << what << " at " << at.x << ","
                                      << at.y << " took a click";
            EXPECT_LE(w->flashTimer, 0) << c.name << ": the button " << id << " behind " << what << " at " << at.x
                                        << "," << at.y << " took a click";
            ASSERT_EQ(ScreenState::currentScreen, screen)
                << c.name << ": the click at " << at.x << "," << at.y << " behind " << what << " left the screen";
            ASSERT_TRUE(root->parent && root->isVisible())
                << c.name << ": the click at " << at.x << "," << at.y << " took " << what << " away";
            if (c.screen == ScreenLevel) {
                EXPECT_EQ(currentGameManager->hand, nullptr) << c.name << ": a piece picked up under " << what;
                EXPECT_EQ(LevelState::armedPowerup, nullptr) << c.name << ": a power armed under " << what;
            }
        }
        EXPECT_GT(clicked, 0) << c.name << ": no button behind " << what;
    }
};

class ModalBoxes : public BoxRun, public ::testing::WithParamInterface<ScreenCase> {};
class ModalBoxPress : public BoxRun {};
// The level screens of kScreens whose board fills: firework, stall, tiki.
class GamePages : public BoxRun, public ::testing::WithParamInterface<int> {};

TEST_P(ModalBoxes, NoButtonBehindABoxTakesAClick)
{
    load();
    ASSERT_TRUE(selectProfile(u"Boxes"));
    drawEvery = 0;
    const ScreenCase& c = GetParam();

    // Every box of the layout is walked on some screen of the table.
    std::set<int> walked;
    for (const ScreenCase& s : kScreens)
        walked.insert(s.boxes.begin(), s.boxes.end());
    for (int t = 0; t < uiResources->widgetTrees.count; ++t)
        if (UIwidget* root = uiResources->widgetTrees.get(t); root && carriesFlag(root)) {
            EXPECT_TRUE(walked.count(t)) << "the box of tree " << t << " is walked on no screen";
        }

    ASSERT_NO_FATAL_FAILURE(enterScreen(c));
    for (int t : c.boxes) {
        UIwidget* root = uiResources->widgetTrees.get(t);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(carriesFlag(root)) << c.name << ": tree " << t << " takes every click";
        show(t);
        frames(2);
        ASSERT_NO_FATAL_FAILURE(walkBox(c, root, "tree " + std::to_string(t)));
        hide(t);
        frames(2);
    }
}

// What a game shows over its board once it has paused it, found by the
// game's own way there rather than by a list: the first full column of a
// level brings its help page, which must hold the clicks as every flagged
// box does (the push buttons beside the firework and tiki pages pushed their
// columns while it showed).
TEST_P(GamePages, WhatAGameShowsOverItsPausedBoardHoldsTheClicks)
{
    const ScreenCase& c = kScreens[GetParam()];
    load();
    ASSERT_TRUE(selectProfile(u"Boxes"));
    drawEvery = 0;
    ASSERT_NO_FATAL_FAILURE(enterScreen(c));
    StackGame* game = board();
    ASSERT_TRUE(game && game->board) << c.name;

    std::set<UIwidget*> before;
    for (UIwidget* t = uiMainRoot->firstChild; t; t = t->nextSibling)
        if (shows(t))
            before.insert(t);
    LevelState::paused = 0;
    game->board->firstColumn->danger = 5;
    ASSERT_TRUE(framesUntil([] { return LevelState::paused != 0; }, 60)) << c.name << ": the full column pauses";
    frames(60);
    std::vector<UIwidget*> shown;
    for (UIwidget* t = uiMainRoot->firstChild; t; t = t->nextSibling)
        if (shows(t) && !before.count(t))
            shown.push_back(t);
    ASSERT_FALSE(shown.empty()) << c.name << ": the full column shows its page";
    for (UIwidget* root : shown) {
        std::vector<UIwidget*> boxes;
        ASSERT_TRUE(ScreenState::currentScreen->modalBoxes(boxes))
            << c.name << ": tree " << root->resourceId << " shows over the paused board and holds no clicks";
        ASSERT_NO_FATAL_FAILURE(walkBox(c, root, "the full column's page"));
    }
}

// A popup over a board that goes on (as the stall's fruit and ice
// introductions show) keeps a press beside it from the board as well as from
// the buttons: the holder spans the screen, so the press lies on the box, and
// no widget of the box takes it; the piece under the pointer is not picked up.
TEST_F(ModalBoxPress, BesideAHeldBoxDoesNotReachTheRunningBoard)
{
    load();
    ASSERT_TRUE(selectProfile(u"Boxes"));
    drawEvery = 0;
    ASSERT_NO_FATAL_FAILURE(enterScreen(kScreens[6]));
    ASSERT_STREQ(kScreens[6].name, "tiki");
    StackGame* game = board();
    ASSERT_TRUE(game && game->board);
    LevelState::paused = 0;
    // The level's pieces have dropped onto the board.
    ASSERT_TRUE(framesUntil(
        [&] {
            for (Stack* col = game->board->firstColumn; col; col = col->rightColumn)
                for (const Tile* t = col->bottom; t; t = t->up)
                    if (!t->cell || t->speed != 0 || t->y < LevelState::tileHeight)
                        return false;
            return true;
        },
        900));
    showPopup(tree::TREE_STALL_FRUIT_INTRO);
    UIwidget* holder = uiResources->widgetTrees.get(tree::TREE_POPUP_HOLDER);
    static_cast<UIwidgetS*>(holder)->scale = 1.0f;
    if (!holder->parent)
        uiMainRoot->addChild(holder);
    holder->alpha = 256;
    frames(2);
    std::vector<UIwidget*> boxes;
    ASSERT_TRUE(ScreenState::currentScreen->modalBoxes(boxes)) << "the popup holds the clicks";

    // A settled piece on the board that no box covers.
    const UIwidget* popup = holder->firstChild;
    ASSERT_NE(popup, nullptr);
    Tile* piece = nullptr;
    for (Stack* col = game->board->firstColumn; col && !piece; col = col->rightColumn)
        for (Tile* t = col->bottom; t && !piece; t = t->up) {
            const float y = t->y - LevelState::tileHeight / 2;
            const bool beside = t->x < popup->absX - 10 || t->x > popup->absX + popup->w + 10 || y < popup->absY - 10 ||
                                y > popup->absY + popup->h + 10;
            if (beside && t->x > 0 && t->x < 800 && y > 0 && y < 600)
                piece = t;
        }
    ASSERT_NE(piece, nullptr) << "a piece beside the popup";
    auto aim = [&] { moveTo(static_cast<int>(piece->x), static_cast<int>(piece->y - LevelState::tileHeight / 2), 1); };
    aim();
    input->state().onMouseMessage(MouseMessage::LeftDown);
    frames(3);
    EXPECT_EQ(game->hand, nullptr) << "the press beside the popup picked a piece up";
    input->state().onMouseMessage(MouseMessage::LeftUp);
    frames(2);
    EXPECT_EQ(game->hand, nullptr);

    // The same press with the popup gone picks it up.
    showPopup(-1);
    frames(2);
    aim();
    input->state().onMouseMessage(MouseMessage::LeftDown);
    frames(3);
    EXPECT_NE(game->hand, nullptr) << "the press picks the piece up once the popup is gone";
    input->state().onMouseMessage(MouseMessage::LeftUp);
    frames(2);
}

// The tiki power shop before Tiki Jungle's third level: with the Buy box up
// over the shop, Play! beside the box does not start the level, and Buy then
// buys the power.
class TikiShopBuyBox : public FlowRun {};

TEST_F(TikiShopBuyBox, PlayBesideItLeavesTheShopUpAndBuyBuys)
{
    load();
    ASSERT_TRUE(selectProfile(u"Buyer"));
    drawEvery = 0;
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    profile->money = 1510;
    LevelSetProgress& set = profile->set(2);
    for (int i = 0; i < 2; ++i)
        set.setCompleted(i);
    set.unlock(0);
    set.unlock(1);
    set.unlock(2);
    currentLevelSet = &set;
    switchSubGame(ScreenMap, &set, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
    frames(240);
    UIwidget* holder = uiResources->widgetTrees.get(tree::TREE_POPUP_HOLDER);
    for (int n = 0; n < 5 && holder->parent && holder->firstChild; ++n) {
        if (UIwidget* close = findClickableIn(holder))
            tryClickWidget(close);
        frames(60);
    }
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_LEVEL_0 + 2));
    frames(30);
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PLAY_ALT)) << "the map's shop button";
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && LevelState::shopOpen != 0; }, 900))
        << "the shop opens before the level";
    frames(90);

    ASSERT_TRUE(clickId(uires::evl::EVL_TIKI_POWER_0));
    UIwidget* dialog = uiResources->widgetTrees.get(tree::TREE_SHOP_DIALOG);
    ASSERT_TRUE(framesUntil([&] { return dialog->parent && findClickable(uires::evl::EVL_SHOP_BUY); }, 120))
        << "the Buy box comes up";
    frames(10);
    UIwidget* play = findClickable(uires::evl::EVL_TIKI_SHOP_PLAY);
    ASSERT_NE(play, nullptr);
    click(static_cast<int>(play->absX + play->w / 2), static_cast<int>(play->absY + play->h / 2));
    frames(30);
    EXPECT_NE(LevelState::shopOpen, 0) << "Play! beside the Buy box started the level";
    EXPECT_TRUE(dialog->parent) << "the Buy box went away";

    const int money = profile->money;
    ASSERT_TRUE(clickId(uires::evl::EVL_SHOP_BUY));
    frames(30);
    EXPECT_EQ(profile->upgradeLevel(0), 1) << "Buy bought the power";
    EXPECT_LT(profile->money, money) << "Buy took its price";
}

INSTANTIATE_TEST_SUITE_P(Screens, ModalBoxes, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Games, GamePages, ::testing::Values(4, 5, 6),
                         [](const auto& info) { return std::string(kScreens[info.param].name); });

} // namespace
