// The games' own widgets on the project's layout: each game registers them
// with its parts, the install builds them on their placeholders and checks
// what each needs of its placeholder first, removal and the widgets layer's
// reset empty the games' slots; and what the moved widgets do by themselves.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "games/GameFactory.h"
#include "games/bash/CurrTargetW.h"
#include "games/firework/FireworkWidgets.h"
#include "games/fuse/FTPassButtonW.h"
#include "games/fuse/FuseLightW.h"
#include "games/stall/EjectW.h"
#include "games/stall/OrderW.h"
#include "games/stall/ShopItemW.h"
#include "games/tiki/ArrowButtonW.h"
#include "games/tiki/TikiCompleteW.h"
#include "games/tiki/TikiShopItemW.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Hud.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/TikiPowers.h"
#include "state/TileKinds.h"
#include "support/ProjectLayout.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIevent.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/HelpW.h"
#include "widgets/Installer.h"
#include "widgets/LevelButtonW.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/ProfileWidgets.h"
#include "widgets/StatsPanels.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

// Loads the layout and registers the games but leaves the install to the tests, so a test can
// first edit the layout, measure it or add probes of its own.
class GameWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The layout's pictures are made for the current renderer, so one has to be alive
            // while the layout loads.
            RecordingRenderer loading;
            resources = loadProjectUi();
        }
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        uiResources = resources.get();
        setBoardFx(&fx);
        LevelState::resetToStart();
        registerGames();
    }
    void TearDown() override
    {
        // The widgets leave while the layout they hang on is still loaded: resources is a member
        // and outlives this method unless the test has reset it.
        removeGameWidgets();
        indicatorHooks = {};
        freeTilePictureRegistry();
        LevelState::resetToStart();
        setBoardFx(nullptr);
        uiResources = nullptr;
    }
    // Gives the root the given number of updates of ms each, so run(spot, 16, 200) plays 3.2
    // seconds.
    static void run(UIwidget& root, int ms, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            root.update(ms);
    }
    UIwidget* widget(int t, int id) { return resources->findWidget(t, id); }
    // A segment counts as lit as soon as its value is above 0, so one that is still fading counts
    // too.
    static int litCount(const SegmentMeterW& m)
    {
        int n = 0;
        for (float s : m.segments)
            n += s > 0;
        return n;
    }
    // True when the slots named here are null together with each entry of the two tiki arrays. One
    // pointer left behind makes it false.
    static bool slotsEmpty()
    {
        bool empty = !stallEjectButton && !fusePassButton && !hudOrder && !bashCurrentTarget && !hudMics[0] &&
                     !hudMics[1] && !hoveredShopItem && !hoveredTikiShopItem;
        for (ArrowButtonW* a : tikiArrowButtons)
            empty = empty && !a;
        for (TikiShopItemW* item : tikiShopItems)
            empty = empty && !item;
        return empty;
    }

    BoardFx fx;
    RecordingRenderer renderer;
    std::unique_ptr<UIResourceSet> resources;
};

TEST_F(GameWidgets, EachGameBuildsItsWidgetsOnTheirPlaceholdersAndRemovalEmptiesItsSlots)
{
    UIwidget* customer = resources->widgetTrees.get(tree::TREE_CUSTOMER_3);
    // Read before the install, because the install shrinks these two children to 0.6 of their size
    // and the check below needs the layout's own widths.
    const float customerWidth = customer->firstChild->w, cardWidth = customer->firstChild->nextSibling->w;
    std::string error;
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    const int arrows[6] = {wid::W_TIKI_ARROW_0, wid::W_TIKI_ARROW_1, wid::W_TIKI_ARROW_2,
                           wid::W_TIKI_ARROW_3, wid::W_TIKI_ARROW_4, wid::W_TIKI_ARROW_5};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(tikiArrowButtons[i], nullptr) << i;
        // The arrow hangs on the first child of its placeholder, one level deeper than the other
        // widgets checked here. That is why a placeholder without children is refused by the
        // install.
        EXPECT_EQ(tikiArrowButtons[i]->parent, widget(tree::TREE_TIKI_ARROWS, arrows[i])->firstChild) << i;
    }
    for (int i = 0; i < tikipower::kCount; ++i) {
        ASSERT_NE(tikiShopItems[i], nullptr) << i;
        EXPECT_EQ(tikiShopItems[i]->power, i);
        // The index ties three things together: slot i, the power i the item carries, and row i of
        // kPowers, which names the placeholder.
        EXPECT_EQ(tikiShopItems[i]->parent, widget(tree::TREE_TIKI_SHOP, tikipower::kPowers[i].shopItem)) << i;
    }
    ASSERT_NE(stallEjectButton, nullptr);
    // The eject button sits on the root of its tree, not on a placeholder found by id.
    EXPECT_EQ(stallEjectButton->parent, resources->widgetTrees.get(tree::TREE_EJECT));
    ASSERT_NE(hudOrder, nullptr);
    EXPECT_EQ(hudOrder->parent->resourceId, wid::W_HUD_ORDER);
    ASSERT_NE(bashCurrentTarget, nullptr);
    EXPECT_EQ(bashCurrentTarget->parent->resourceId, wid::W_BASH_TARGET);
    ASSERT_NE(fusePassButton, nullptr);
    EXPECT_EQ(fusePassButton->parent->resourceId, wid::W_FUSE_PASS);
    // The crowd meter is looked up by its type under its placeholder, as no slot is used for it
    // here.
    EXPECT_NE(dynamic_cast<ApplauseW*>(widget(tree::TREE_HUD_LEVEL, wid::W_HUD_APPLAUSE)->firstChild), nullptr);
    ASSERT_NE(hudMics[0], nullptr);
    EXPECT_EQ(hudMics[0]->parent->resourceId, wid::W_HUD_MIC_0);
    EXPECT_EQ(hudMics[1]->parent->resourceId, wid::W_HUD_MIC_1);
    // Every item of the stall's shop shows its own feature.
    for (int id : {wid::W_STALL_ITEM_1, wid::W_STALL_ITEM_128, wid::W_STALL_ITEM_4096}) {
        UIwidget* item = widget(tree::TREE_SMOOTHIE_SHOP, id);
        UIwidget* last = item->firstChild;
        // The shop item is added behind the children the layout gives the placeholder, so it is
        // found at the end of the sibling chain.
        while (last->nextSibling)
            last = last->nextSibling;
        auto* shopItem = dynamic_cast<ShopItemW*>(last);
        ASSERT_NE(shopItem, nullptr) << id;
        EXPECT_NE(shopItem->frame(), nullptr);
        // The price caption is a widget of the layout, the placeholder's third child; the shop
        // item points to it and does not make its own.
        EXPECT_EQ(shopItem->priceCaption(), item->firstChild->nextSibling->nextSibling);
        EXPECT_FALSE(shopItem->isVisible()) << "hit tests find the placeholder";
    }
    // The customers' cards show at their size on the counter.
    EXPECT_FLOAT_EQ(customer->firstChild->w, 0.6f * customerWidth);
    EXPECT_FLOAT_EQ(customer->firstChild->nextSibling->w, 0.6f * cardWidth);

    // The placeholder is kept in a local because the removal empties hudMics, and its children are
    // still to be searched afterwards.
    UIwidget* mic = hudMics[0]->parent;
    hoveredShopItem = dynamic_cast<ShopItemW*>(widget(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_ITEM_1)->firstChild);
    removeGameWidgets();
    EXPECT_TRUE(slotsEmpty());
    for (UIwidget* c = mic->firstChild; c; c = c->nextSibling)
        EXPECT_EQ(dynamic_cast<MicW*>(c), nullptr) << "the microphone left its placeholder";
}

// The install builds its rows in order, the games' widgets each at its own
// row: a probe registered at a row (after the games, so after their widgets
// of that row) sees what the rows before it built and nothing of the rows
// after it.
namespace order {
// Tells whether a widget of type W is a direct child of the placeholder. An id of 0 means the root
// of the tree itself, and a placeholder that is not found counts as holding nothing.
template <class W>
bool holds(int t, int id)
{
    UIwidget* p = id ? uiResources->findWidget(t, id) : uiResources->widgetTrees.get(t);
    for (UIwidget* c = p ? p->firstChild : nullptr; c; c = c->nextSibling)
        if (dynamic_cast<W*>(c))
            return true;
    return false;
}
// The panels are built by their trees' numbers, whatever order their games
// registered them in.
bool panelsBuiltUpTo(int lastTree)
{
    for (int i = 0; i < resultsPanelCount(); ++i)
        if ((resultsPanels()[i].panel != nullptr) != (resultsPanels()[i].panelTree <= lastTree))
            return false;
    return true;
}
bool panelsBuilt(bool all)
{
    for (int i = 0; i < resultsPanelCount(); ++i)
        if ((resultsPanels()[i].panel != nullptr) != all)
            return false;
    // With no panels registered the loop finds nothing wrong, so an empty table has to be turned
    // down here.
    return resultsPanelCount() > 0;
}
// Filled in by the test before it installs; the probes are plain functions and can reach it only
// at this level.
float customerWidth = 0; // the first customer's width in the layout
// An exact comparison serves here: a width nobody has scaled is still the very value that was read
// from the layout.
bool customerScaled() { return uiResources->widgetTrees.get(tree::TREE_CUSTOMER_0)->firstChild->w != customerWidth; }
// Accepts null, so a path that finds no widget reads as not clipped.
bool clipped(UIwidget* w) { return w && w->clipRect; }
bool photoClipped()
{
    return clipped(uiResources->findWidget(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO)->firstChild->firstChild);
}
bool iceClipped()
{
    return clipped(uiResources->findWidget(tree::TREE_HELP_SMOOTHIE_3, wid::W_HELP_ICE_6)->firstChild->firstChild);
}
bool creditsClipped()
{
    return clipped(uiResources->findWidgetPath(tree::TREE_CREDITS, wid::W_CREDITS_AREA, wid::W_CREDITS_FRAME));
}
// Reads through both slots without a null check, so it may be asked only once the two power-ups
// are built, as at row 13.
bool powerupCosts() { return hudPowerups[0]->cost() == 10 && hudPowerups[1]->cost() == 5; }

// A question put to the install at one row: holds is called when the install reaches the probe,
// and sees is the text for the failure message. Among widgets of the same row, order decides who
// comes first.
struct Probe {
    int row;
    const char* sees;
    bool (*holds)();
    int order = 0;
};
// Most entries pair something already built with something still to come, which pins the row from
// both sides. The row 6 entry takes the tiki panel's tree number as its order, so it runs after
// that panel and before panels with higher tree numbers. The scaling and clip rows do their work
// between rows 35 and 36, as their neighbours here show.
const Probe kProbes[] = {
    {5, "the stars, no game's panel", [] { return resultStars[2] && panelsBuilt(false); }},
    {6, "the panels up to the tiki's", [] { return panelsBuiltUpTo(tree::TREE_PANEL_TIKI); }, tree::TREE_PANEL_TIKI},
    {7, "every game's panel and the target column, not the volcano's panels",
     [] { return panelsBuilt(true) && bashCurrentTarget && !statsPanelBreather; }},
    {8, "the volcano's panels, not the order strip", [] { return statsPaneEndurance && !hudOrder; }},
    {9, "the order strip, not the score", [] { return hudOrder && !hudScore; }},
    {13, "both power-ups and their costs, not the crowd meter",
     [] { return powerupCosts() && !holds<ApplauseW>(tree::TREE_HUD_LEVEL, wid::W_HUD_APPLAUSE); }},
    {14, "the crowd meter, not the microphones",
     [] { return holds<ApplauseW>(tree::TREE_HUD_LEVEL, wid::W_HUD_APPLAUSE) && !hudMics[0]; }},
    {16, "the microphones", [] { return hudMics[1] != nullptr; }},
    {20, "the signs, not the eject button", [] { return signButtons[7] && !stallEjectButton; }},
    {21, "the eject button, not the tutorials' bubble", [] { return stallEjectButton && !tutorialInfo; }},
    {35, "the leaves, no customer scaled", [] { return !leafGroupB.empty() && !customerScaled(); }},
    {kRowScaling, "the customers scaled, no clip yet", [] { return customerScaled() && !photoClipped(); }},
    {kRowClips, "the clips, the ice's too, not the level screen's button",
     [] { return photoClipped() && iceClipped() && !levelScreenButton; }},
    {36, "the level screen's button, not the pass button", [] { return levelScreenButton && !fusePassButton; }},
    {37, "the pass button, not the name entry", [] { return fusePassButton && !profileNameEdit; }},
    {41, "the photos, not the tower's meter", [] { return profilePhoto && !tikiCompleteMeter; }},
    {42, "the tower's meter, not its arrows", [] { return tikiCompleteMeter && !tikiArrowButtons[5]; }},
    {43, "the arrows, not the stall's shop",
     [] { return tikiArrowButtons[5] && !holds<ShopItemW>(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_ITEM_4096); }},
    {44, "the stall's shop, not the tiki shop",
     [] { return holds<ShopItemW>(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_ITEM_4096) && !tikiShopItems[8]; }},
    {45, "the tiki shop, not the fuse lights", [] { return tikiShopItems[8] && !fuseLights[4]; }},
    {46, "the fuse lights, not the credits' clip", [] { return fuseLights[4] && !creditsClipped(); }},
    {47, "the credits, not the help window", [] { return creditsScroller && !helpWindow; }},
};
constexpr int kProbeCount = static_cast<int>(std::size(kProbes));
// Holds -1 for a probe that was not reached, 0 for one whose condition was false and 1 for one
// that held.
int seen[kProbeCount];
} // namespace order

// A widget the install puts on a button's placeholder is drawn over the
// button and is the topmost thing under the pointer there: the button must
// hold it, or a click at the button's middle reaches nothing. Each game's
// buttons, armed as a level arms them, take a click at their middles once
// the install has built its widgets on them.
TEST_F(GameWidgets, ButtonsUnderInstalledWidgetsStillTakeTheirClicks)
{
    std::string error;
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    // The event lists that arm the buttons need a context that knows the layout. They run after
    // the install, so the clicks are given with the games' widgets already in place.
    UIcontext context{nullptr, nullptr, resources.get()};
    context.runEventList(evl::EVL_STALL_ARM);
    context.runEventList(evl::EVL_TIKI_ARM);
    static constexpr struct {
        int tree;
        int event;
    } kButtons[] = {
        {tree::TREE_EJECT, evl::EVL_STALL_EJECT},           {tree::TREE_STALL_TUBE_BUTTONS, evl::EVL_PUSH_A_0},
        {tree::TREE_STALL_TUBE_BUTTONS, evl::EVL_PUSH_A_5}, {tree::TREE_TIKI_ARROWS, evl::EVL_PUSH_C_0},
        {tree::TREE_TIKI_ARROWS, evl::EVL_PUSH_C_5},
    };
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.event);
        UIwidget* root = resources->widgetTrees.get(b.tree);
        ASSERT_NE(root, nullptr);
        // Searches depth first and returns the first widget whose click is the wanted event. It is
        // a std::function because a lambda held in auto could not call itself by name.
        std::function<UIwidget*(UIwidget*)> armed = [&](UIwidget* w) -> UIwidget* {
            if (w->clickId == b.event)
                return w;
            for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
                if (UIwidget* hit = armed(c))
                    return hit;
            return nullptr;
        };
        UIwidget* button = armed(root);
        ASSERT_NE(button, nullptr) << "the level's arming gives the button its click";
        // The button's middle in the coordinates the tree's root stands in.
        float x = button->w / 2, y = button->h / 2;
        // Adds the offset of the button and of its ancestors up to and including the root. A
        // button 80 wide at x 10 in a root at x 100 gives 40 + 10 + 100 = 150. Scales are left out
        // of the sum.
        for (UIwidget* q = button; q; q = q->parent) {
            x += static_cast<float>(q->x);
            y += static_cast<float>(q->y);
        }
        UIwidget* target = root->clickTarget(UIpoint{static_cast<int>(x), static_cast<int>(y)});
        EXPECT_EQ(target, button) << "a click at its middle reaches it";
    }
}

TEST_F(GameWidgets, TheInstallBuildsEachGamesWidgetsAtTheirOwnRows)
{
    // Has to be read before the install, since customerScaled compares against the layout's
    // unscaled width.
    order::customerWidth = resources->widgetTrees.get(tree::TREE_CUSTOMER_0)->firstChild->w;
    for (int i = 0; i < order::kProbeCount; ++i) {
        // Marks the probe as not yet run, so one the install skips fails the check for 1 instead
        // of passing on an old value.
        order::seen[i] = -1;
        GameWidget probe;
        // No id is set, so the probe's placeholder is the root of its tree, and adding i gives
        // each probe a root to itself.
        probe.tree = tree::TREE_TILE_APPLE + i; // the tile trees' roots, which nothing else takes
        probe.row = order::kProbes[i].row;
        probe.order = order::kProbes[i].order;
        // Builds nothing and returns null; the call itself is the point, as it records what the
        // widgets look like at that moment. The lambda has no captures, so the probe's index comes
        // in through arg.
        probe.make = [](UIwidget*, int n) -> UIwidget* {
            order::seen[n] = order::kProbes[n].holds();
            return nullptr;
        };
        probe.arg = i;
        // SetUp has already registered the games, so on an equal row and order the probe comes
        // behind their widgets.
        ASSERT_TRUE(registerGameWidget(probe)) << i;
    }
    std::string error;
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    for (int i = 0; i < order::kProbeCount; ++i)
        EXPECT_EQ(order::seen[i], 1) << "at row " << order::kProbes[i].row << " the install has built "
                                     << order::kProbes[i].sees;
    GameWidget outside;
    outside.tree = tree::TREE_TILE_APPLE;
    outside.make = [](UIwidget*, int) -> UIwidget* { return nullptr; };
    // Row 0 and the row one past kRowClips are refused. The number of the clip row is a limit of
    // the range even though its work is done before row 36.
    for (int row : {0, kRowClips + 1}) {
        outside.row = row;
        EXPECT_FALSE(registerGameWidget(outside)) << "no row " << row;
    }
}

TEST_F(GameWidgets, TheLayersResetEmptiesTheGamesSlotsOnceTheLayoutIsGone)
{
    ASSERT_TRUE(installGameWidgets());
    // It hangs in no tree of the layout, so resetting resources would not free it. The slot still
    // holds the old address until resetWidgetState runs.
    delete tutorialInfo; // the one widget without a placeholder
    resources.reset();   // the others go with the layout's trees
    // From here the widgets are freed and there is no layout to ask, so the reset can clear the
    // slots but must not follow them.
    uiResources = nullptr;
    resetWidgetState();
    EXPECT_TRUE(slotsEmpty());
}

TEST_F(GameWidgets, AWidgetRegisteredAfterTheInstallIsBuiltOnlyOnAPlaceholderThatServes)
{
    ASSERT_TRUE(installGameWidgets());
    // Static because the make function has no captures; set again below so that a repeated run in
    // the same process starts from 0.
    static int made = 0;
    made = 0;
    GameWidget w;
    w.tree = tree::TREE_CREDITS;
    w.id = wid::W_CREDITS_EXTRA;
    w.row = 47;
    w.make = [](UIwidget*, int) -> UIwidget* {
        ++made;
        return nullptr;
    };
    // A check answers with the text of what is missing, or with null when the placeholder serves.
    // Any text stops the registration before make is called.
    w.check = [](UIwidget*, int) -> const char* { return "something it lacks"; };
    EXPECT_FALSE(registerGameWidget(w));
    EXPECT_EQ(made, 0);
    w.check = [](UIwidget*, int) -> const char* { return nullptr; };
    // With the layout already installed, registering builds at once: made goes from 0 to 1 without
    // a second install.
    EXPECT_TRUE(registerGameWidget(w));
    EXPECT_EQ(made, 1);
}

TEST_F(GameWidgets, TheStallsHoverMarkIsEmptiedBeforeEveryUpdate)
{
    ASSERT_TRUE(installGameWidgets());
    auto* item = dynamic_cast<ShopItemW*>(widget(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_ITEM_64)->firstChild);
    hoveredShopItem = item;
    clearHoverMarks();
    EXPECT_EQ(hoveredShopItem, nullptr);
    // A mark registered twice is kept once; past the table's size none is taken.
    static int cleared = 0;
    cleared = 0;
    auto count = [] { ++cleared; };
    EXPECT_TRUE(registerHoverMark(count));
    // The second registration of the same function also reports success, but it adds no second
    // entry: one clearing raises the counter to 1, not 2.
    EXPECT_TRUE(registerHoverMark(count));
    clearHoverMarks();
    EXPECT_EQ(cleared, 1);
    // Null is refused on registration, so the clearing has no empty entry to call.
    EXPECT_FALSE(registerHoverMark(nullptr));
}

// A layout edit that leaves a game's widget without what it needs, and what
// the refusal names.
struct UnusableCase {
    // Becomes the last part of the test's name through the generator at the end of the suite, so
    // it may hold only letters, digits and underscores.
    const char* name;
    std::function<void(UIResourceSet&)> edit;
    // A part of the expected error text; the test searches for it and does not compare the whole
    // message.
    const char* named;
};

// Takes every child of the widget after the first `keep` and deletes it.
void keepChildren(UIwidget* w, int keep)
{
    // With keep 3 this stops at the third child, and the loop below takes whatever follows it. If
    // there are fewer children than keep, c runs out to null and nothing is taken. With keep 0
    // there is no child to stand behind, so the loop takes the first child until none is left.
    UIwidget* c = w->firstChild;
    for (int i = 1; c && i < keep; ++i)
        c = c->nextSibling;
    while (UIwidget* extra = keep == 0 ? w->firstChild : c ? c->nextSibling : nullptr) {
        // Unlinked before it is deleted, so the parent's child list does not keep a pointer to
        // freed memory.
        w->removeChild(extra);
        delete extra;
    }
}

class GameWidgetsUnusable : public GameWidgets, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(GameWidgetsUnusable, TheInstallRefusesTheLayoutNamingWhatIsMissingAndBuildsNothing)
{
    // The edit falls between the registration in SetUp and the install, so the install meets a
    // layout that has already lost the part.
    GetParam().edit(*resources);
    std::string error;
    EXPECT_FALSE(installGameWidgets(&error));
    EXPECT_NE(error.find(GetParam().named), std::string::npos) << error;
    EXPECT_FALSE(gameWidgetsInstalled());
    // One unusable placeholder stops the whole install. The games whose placeholders are intact
    // get no widgets either, which shows that the checks run ahead of the building.
    EXPECT_TRUE(slotsEmpty());
    EXPECT_EQ(hudScore, nullptr) << "nothing shared is built either";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GameWidgetsUnusable,
    ::testing::Values(UnusableCase{"stallItemWithoutItsFrame",
                                   [](UIResourceSet& ui) {
                                       // Keeps the three texts and drops what follows, the last
                                       // picture that the shop item needs as its frame.
                                       keepChildren(ui.findWidget(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_ITEM_128), 3);
                                   },
                                   "158/1731 (three texts and a last picture)"},
                      UnusableCase{"tikiItemWithoutItsPips",
                                   [](UIResourceSet& ui) {
                                       // Two children stay, so the third, where the pip group is
                                       // expected, is gone.
                                       keepChildren(ui.findWidget(tree::TREE_TIKI_SHOP, tikipower::kPowers[2].shopItem),
                                                    2);
                                   },
                                   "a pip group as the third child"},
                      UnusableCase{"arrowWithoutItsGlow",
                                   [](UIResourceSet& ui) {
                                       // Leaves the placeholder bare: the arrow is built on the
                                       // first child, and there is none now.
                                       keepChildren(ui.findWidget(tree::TREE_TIKI_ARROWS, wid::W_TIKI_ARROW_4), 0);
                                   },
                                   "(a first child)"},
                      UnusableCase{
                          "customerWithOneChild",
                          [](UIResourceSet& ui) { keepChildren(ui.widgetTrees.get(tree::TREE_CUSTOMER_5), 1); },
                          "(two children)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameWidgets, EachGamesVolcanoDoorCarriesTheSignItsGameRegistered)
{
    // No install is made here; the signs are known from the registration in SetUp alone.
    const struct {
        int id, image, rect;
        bool emblem, lowered;
    } cases[] = {
        {wid::W_DOOR_SMOOTHIE, img::IMG_SIGNS_B, rect::RECT_SIGN_SMOOTHIE, true, true},
        {wid::W_DOOR_SNAP, img::IMG_SIGNS_B, rect::RECT_SIGN_SNAP, false, false},
        {wid::W_DOOR_TIKI, img::IMG_SIGNS_A, rect::RECT_SIGN_TIKI, true, false},
        {wid::W_DOOR_POPPING, img::IMG_SIGNS_A, rect::RECT_SIGN_POPPING, false, true},
        {wid::W_DOOR_FIREWORK, img::IMG_SIGNS_A, rect::RECT_SIGN_FIREWORK, true, false},
        {wid::W_DOOR_FUSE, img::IMG_SIGNS_B, rect::RECT_SIGN_FUSE, false, false},
    };
    for (const auto& c : cases) {
        const VolcanoDoorW::Sign s = VolcanoDoorW::signFor(c.id);
        EXPECT_EQ(s.image, c.image) << c.id;
        EXPECT_EQ(s.rect, c.rect) << c.id;
        EXPECT_EQ(s.emblem, c.emblem) << c.id;
        EXPECT_EQ(s.lowered, c.lowered) << c.id;
    }
}

// The games of one campaign set share its buttons' look: the challenge coin
// of the set, and the set's ornaments and bonus signs.
TEST_F(GameWidgets, TheGamesOfASetShareTheLookOfItsLevelButtons)
{
    const struct {
        int mode, partner, coin;
    } sets[] = {
        {BoardMode::kFirework, BoardMode::kFuse, img::IMG_COIN_FIREWORK},
        {BoardMode::kFruit, BoardMode::kSnap, img::IMG_COIN_SMOOTHIE},
        {BoardMode::kTiki, BoardMode::kBash, img::IMG_COIN_TIKI},
    };
    for (const auto& s : sets) {
        const LevelButtonW::Look* look = LevelButtonW::lookFor(s.mode);
        ASSERT_NE(look, nullptr) << s.mode;
        // Compares addresses: both modes of a set have to lead to the same Look object, so a
        // change to it shows on the buttons of both games.
        EXPECT_EQ(LevelButtonW::lookFor(s.partner), look) << s.partner;
        EXPECT_EQ(look->challengeCoin, s.coin) << s.mode;
    }
    // From here on, single fields are spot-checked for the three sets, one or two of the fields in
    // which their looks differ.
    EXPECT_EQ(LevelButtonW::lookFor(BoardMode::kFirework)->bonusSign, rect::RECT_FIREWORK_BONUS_SIGN);
    EXPECT_EQ(LevelButtonW::lookFor(BoardMode::kFruit)->bonusPlate, rect::RECT_SMOOTHIE_BONUS_PLATE);
    EXPECT_EQ(LevelButtonW::lookFor(BoardMode::kFruit)->lettersSheet, img::IMG_LETTERS_ORNAMENT);
    EXPECT_EQ(LevelButtonW::lookFor(BoardMode::kTiki)->pieceFlag, FrameFlag::kSpotlight);
    EXPECT_TRUE(LevelButtonW::lookFor(BoardMode::kTiki)->iconAlone);
}

TEST_F(GameWidgets, EachGamesHelpEventShowsItsTopicAtItsFirstPage)
{
    ASSERT_TRUE(installGameWidgets());
    ASSERT_NE(helpWindow, nullptr);
    const struct {
        int event, firstPage, pages;
    } cases[] = {
        {evl::EVL_HELP_TOPIC_FIREWORK, tree::TREE_HELP_FIREWORK_1, 2},
        {evl::EVL_HELP_TOPIC_SMOOTHIE, tree::TREE_HELP_SMOOTHIE_1, 6},
        {evl::EVL_HELP_TOPIC_PAIRS, tree::TREE_HELP_PAIRS_1, 2},
        {evl::EVL_HELP_TOPIC_TIKI, tree::TREE_HELP_TIKI_1, 5},
        {evl::EVL_HELP_TOPIC_POPPING, tree::TREE_HELP_POPPING_1, 3},
        {evl::EVL_HELP_TOPIC_FUSE, tree::TREE_HELP_FUSE_1, 2},
    };
    int topics = 0;
    // The topics form a linked list, so they are counted by walking it to its end.
    for (HelpTopic* t = helpWindow->firstTopic(); t; t = t->next)
        ++topics;
    EXPECT_EQ(topics, 7) << "the basics and one topic a game";
    for (const auto& c : cases) {
        // Goes back to the first topic before each event, so the topic found afterwards is the
        // work of this event and not left over from the case before.
        helpWindow->showFirstTopic();
        EXPECT_TRUE(helpScreenEvent(c.event)) << c.event;
        HelpTopic* t = helpWindow->currentTopic();
        ASSERT_NE(t, nullptr) << c.event;
        EXPECT_EQ(t->pages[0].treeIndex, c.firstPage) << c.event;
        // The first page has to be the one on show, as well as the first in the topic's list.
        EXPECT_EQ(t->current, 0) << c.event;
        EXPECT_EQ(t->pageCount, c.pages) << c.event;
    }
    // The ice of the stall's help page shows inside its frames: the first
    // child of each frame's first child is clipped.
    UIwidget* ice = widget(tree::TREE_HELP_SMOOTHIE_3, wid::W_HELP_ICE_4)->firstChild->firstChild;
    ASSERT_NE(ice->clipRect, nullptr);
    EXPECT_FLOAT_EQ(ice->clipRect->w, ice->w);
}

TEST_F(GameWidgets, PassButtonCountsDownBeforeItTakesClicks)
{
    auto* holder = new UIwidgetS(UIrect{0, 0, 80, 40});
    UIwidget root(UIrect{0, 0, 800, 600});
    root.addChild(holder);
    auto* pass = new FTPassButtonW(holder, 1, 1.125f);
    pass->startCountdown(4);
    int steps = 0;
    // The button has no click while it counts. 4 seconds at 16 ms a step make 250 steps, with one
    // step of slack for rounding; the limit of 1000 ends the loop if the click does not come.
    while (pass->clickId == -1 && steps < 1000) {
        root.update(16);
        ++steps;
    }
    EXPECT_NEAR(steps, 250, 1);
    EXPECT_EQ(pass->clickId, FTPassButtonW::kPassCommand);
    // A countdown of no time has nothing to wait for, even over a step of 0 ms.
    for (float seconds : {0.0f, -2.0f}) {
        // A negative time behaves like none at all: the click is there after these two updates and
        // remaining stands at 0, not at -2.
        pass->startCountdown(seconds);
        root.update(0);
        root.update(16);
        EXPECT_EQ(pass->clickId, FTPassButtonW::kPassCommand) << seconds;
        EXPECT_FLOAT_EQ(pass->remaining, 0) << "no strip drawn";
    }
}

TEST_F(GameWidgets, TheCrowdMeterLightsThirtiethsOfItsValue)
{
    UIwidget spot(UIrect{750, 200, 32, 200});
    auto* meter = new ApplauseW(&spot);
    // Static so that the meter hook, a lambda without captures, can read the value each case sets.
    static float crowd = 0;
    run(spot, 1000);
    EXPECT_EQ(litCount(*meter), 0) << "no game: nothing lit";
    // Until this hook is set the meter has no value to show, which is the state the first check
    // covers. TearDown empties the hooks again.
    indicatorHooks.crowdMeter = [] { return crowd; };
    const struct {
        float crowd;
        int lit;
    } cases[] = {{0.5f, 15}, {1.0f, 30}, {1.6f, 30}, {0.02f, 0}, {-0.5f, 0}};
    // The value times 30, rounded down and held between 0 and 30: 0.5 gives 15, 1.6 stops at 30,
    // 0.02 gives 0.6 and so lights nothing, and -0.5 counts as 0.
    for (const auto& c : cases) {
        crowd = c.crowd;
        // A full second is longer than the half-second fade, so segments from the case before have
        // gone out and the new ones are fully lit.
        run(spot, 1000);
        EXPECT_EQ(litCount(*meter), c.lit) << c.crowd;
    }
    crowd = 0.5f;
    // The last case left the segments dark, so 250 ms of the 500 ms fade bring the first one to
    // exactly one half.
    run(spot, 250);
    EXPECT_FLOAT_EQ(meter->segments[0], 0.5f) << "a segment fades in over half a second";
    run(spot, 1000);
    // Drops what was recorded earlier, so the slices counted below come from this one draw.
    renderer.clearCalls();
    meter->draw(&renderer);
    const std::vector<RecordedCall> slices = renderer.callsOf("drawSpriteCoordsColour");
    ASSERT_EQ(slices.size(), 15u);
    // The arguments at 1 and 3 are the slice's top and bottom. The spot starts at y 200 and is 200
    // high, so its bottom is at 400 and the first slice ends at 402. A slice is a thirtieth of the
    // height, about 6.67.
    EXPECT_FLOAT_EQ(slices[0].args[3], 200 + 200 + 2) << "from 2 pixels below the bottom";
    EXPECT_NEAR(slices[0].args[3] - slices[0].args[1], 200.0f / 30, 1e-4f);
}

TEST_F(GameWidgets, EjectStaysDisabledAfterTheTutorialStep)
{
    UIwidget root(UIrect{0, 0, 800, 600});
    auto* holder = new UIwidget(UIrect{0, 0, 96, 48});
    root.addChild(holder);
    auto* eject = new EjectW(holder);
    // The tutorial state is shared by the whole program; the resetToStart in TearDown keeps it
    // from reaching the next test.
    LevelState::tutorialActive = 1;
    LevelState::tutorialStep = 9;
    root.update(16);
    EXPECT_FALSE(eject->isEnabled());
    LevelState::tutorialStep = 10;
    // Twenty steps make 320 ms, enough for the disabled look to fade in fully. The button has to
    // stay disabled all the way through although the tutorial has moved on from step 9.
    for (int i = 0; i < 20; ++i)
        root.update(16);
    EXPECT_FALSE(eject->isEnabled());
    EXPECT_FLOAT_EQ(eject->disabledFade, 1.0f);
}

TEST_F(GameWidgets, TheTargetColumnShowsThePicturesFirstColumnBottomUpAndIsReplacedAtOnce)
{
    // Builds a small widget tree in the shape a tile picture is made from: one child per column,
    // one box per row in it, and an image in each box. The tree is a local and lives only until
    // the picture is registered.
    auto picture = [](int id, int cols, int rows) {
        UIwidget root(UIrect{0, 0, 72.0f * cols, 36.0f * rows});
        for (int k = 0; k < cols; ++k) {
            // The columns are added from right to left: with two columns, child 0 stands at x 72
            // and child 1 at x 0.
            auto* column = new UIwidget(UIrect{72.0f * (cols - 1 - k), 0, 72, 36.0f * rows});
            root.addChild(column);
            for (int j = 0; j < rows; ++j) {
                auto* box = new UIwidget(UIrect{0, 0, 72, 36});
                box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, nullptr, UIrect{0, 0, 72, 36}));
                column->addChild(box);
            }
        }
        return registerTilePicture(id, cols, rows, "test", nullptr, &root, UIrect{});
    };
    TilePicture* rocket = picture(TileKind::kFireworkRed, 2, 3);
    TilePicture* tiki = picture(TileKind::kGreenTiki, 1, 2);
    UIwidget spot(UIrect{60, 0, 80, 160});
    auto* target = new CurrTargetW(&spot);
    EXPECT_EQ(target->stack, nullptr) << "no column before the first target";
    run(spot, 16);
    // Drawing has to work before the first target, while there is no stack yet.
    target->draw(&renderer);

    target->setTarget(TileKind::kFireworkRed);
    ASSERT_EQ(target->stack->count, 3u);
    std::vector<SubImage*> cells;
    for (Tile* t = target->stack->bottom; t; t = t->up)
        cells.push_back(t->cell);
    // Cells are numbered row by row from the top, so in a picture of 2 columns and 3 rows column 0
    // is made of cells 0, 2 and 4. Read from the bottom tile upwards that is 4, 2, 0.
    EXPECT_EQ(cells, (std::vector<SubImage*>{rocket->cell(4), rocket->cell(2), rocket->cell(0)}))
        << "column 0, the bottom row at the bottom";
    run(spot, 16, 200);
    // After 3.2 seconds the column stands centred at the spot's foot: x is 60 + 80 / 2 = 100 and y
    // is 0 + 160.
    EXPECT_FLOAT_EQ(target->stack->baseX, 100);
    EXPECT_FLOAT_EQ(target->stack->baseY, 160);

    target->setTarget(TileKind::kGreenTiki);
    // No update runs between setting the target and this check, so the old three tiles have to be
    // replaced within setTarget itself.
    ASSERT_EQ(target->stack->count, 2u);
    EXPECT_EQ(target->stack->bottom->cell, tiki->cell(1));
    target->setTarget(0x7777); // no such picture
    // An unknown kind empties the column but leaves the stack object in place, and the draw below
    // has to cope with a stack of no tiles.
    EXPECT_EQ(target->stack->count, 0u);
    target->draw(&renderer);
}

TEST_F(GameWidgets, AMicSwitchedOffShrinksBackToScaleOneInAFractionOfASecond)
{
    UIwidgetS group(UIrect{740, 420, 40, 40});
    auto* mic = new MicW(&group);
    mic->on = 1;
    for (int i = 0; i < 100; ++i) {
        run(group, 16);
        ASSERT_LE(mic->phase, 1.0f);
        // The microphone scales the group it hangs on, not itself. With the phase held to at most
        // 1, the scale does not go above 1.25.
        ASSERT_FLOAT_EQ(group.scale, 1 + 0.25f * mic->phase);
    }
    // Set by hand so the shrinking starts from a known point, wherever the pulsing happened to
    // stop.
    mic->phase = 0.6f;
    mic->on = 0;
    // Nine steps are 144 ms, just short of the end. The tenth makes 160 ms and has to land on
    // exactly 1, so the phase stops at 0 and does not run below it.
    run(group, 16, 9);
    EXPECT_GT(group.scale, 1.0f) << "0.144 s";
    run(group, 16);
    EXPECT_FLOAT_EQ(group.scale, 1.0f) << "0.16 s";
}

} // namespace
