// The results panels' registrations: a game's panel is built on its tree by
// the install, or at once when the game registers after it; registering
// again keeps the panel; removal empties it and a new install builds it
// again; showStatsPanel shows the panel of the mode that registered it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "puzzle/BoardFx.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/LevelDef.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/Installer.h"
#include "widgets/ProjectLayout.h"
#include "widgets/StatsPanels.h"

using namespace uires;

namespace {

// A game's panel that counts how often it is built and begun.
class CountingPanel : public StatsPaneMainW {
public:
    // Runs once for each panel the registry builds through the factory in entry(), so made tells a
    // rebuilt panel from one that was kept.
    explicit CountingPanel(UIwidget* placeholder) : StatsPaneMainW(placeholder) { ++made; }
    void begin(bool won) override
    {
        ++begun;
        StatsPaneMainW::begin(won);
    }
    // Static because the registry creates the panels itself and a test has no instance to ask
    // beforehand. The counts outlive a test, so SetUp zeroes them.
    static inline int made = 0, begun = 0;
};

constexpr int kMode = 0x7000;

// Registering only stores the factory, which is called with the widget the panel is to be built
// on. The defaults give a panel the layout can hold; tests pass tree 100000 for one it lacks.
ResultsPanel entry(int mode = kMode, int tree = tree::TREE_PANEL_SNAP)
{
    ResultsPanel r;
    r.boardMode = mode;
    r.panelTree = tree;
    r.make = [](UIwidget* p) -> StatsPaneMainW* { return new CountingPanel(p); };
    r.commentsTree = tree::TREE_COMMENTS_SNAP;
    return r;
}

class ResultsPanelRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The renderer is needed only while the layout loads, and the inner scope ends it
            // before the test body runs.
            RecordingRenderer loading;
            resources = loadProjectUi();
        }
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        // A borrowed pointer: the fixture's resources member owns the layout and is destroyed only
        // after TearDown.
        uiResources = resources.get();
        setBoardFx(&fx);
        CountingPanel::made = CountingPanel::begun = 0;
    }
    void TearDown() override
    {
        // The widgets go first, while uiResources still points at the layout they hang in.
        // Forgetting the registrations afterwards gives the next test an empty table.
        removeGameWidgets();
        forgetResultsPanels();
        forgetGameWidgetRegistrations();
        LevelState::level = nullptr;
        setBoardFx(nullptr);
        uiResources = nullptr;
    }
    UIwidget* treeRoot(int t) { return uiResources->widgetTrees.get(t); }

    BoardFx fx;
    std::unique_ptr<UIResourceSet> resources;
};

TEST_F(ResultsPanelRegistry, TheInstallBuildsARegisteredPanelOnItsTreeAndRemovalEmptiesIt)
{
    ASSERT_TRUE(registerResultsPanel(entry()));
    EXPECT_EQ(resultsPanelFor(kMode)->panel, nullptr) << "nothing is built before the install";
    std::string why;
    ASSERT_TRUE(installGameWidgets(&why)) << why;
    StatsPaneMainW* panel = resultsPanelFor(kMode)->panel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent, treeRoot(tree::TREE_PANEL_SNAP));
    EXPECT_EQ(CountingPanel::made, 1);

    // Must come before the layout is replaced below, because the built panel hangs in a tree of
    // the old one.
    removeGameWidgets();
    ASSERT_NE(resultsPanelFor(kMode), nullptr) << "the registration outlives the widgets";
    EXPECT_EQ(resultsPanelFor(kMode)->panel, nullptr);
    // The next load's layout gets the panel again.
    {
        RecordingRenderer loading;
        resources = loadProjectUi();
    }
    // The assignment above destroyed the old layout, so the global must point at the new one
    // before the install looks up its trees.
    uiResources = resources.get();
    ASSERT_TRUE(installGameWidgets(&why)) << why;
    EXPECT_NE(resultsPanelFor(kMode)->panel, nullptr);
    EXPECT_EQ(CountingPanel::made, 2);
}

TEST_F(ResultsPanelRegistry, APanelRegisteredAfterTheInstallIsBuiltAtOnceAndOnlyOnce)
{
    std::string why;
    ASSERT_TRUE(installGameWidgets(&why)) << why;
    ASSERT_TRUE(registerResultsPanel(entry()));
    StatsPaneMainW* panel = resultsPanelFor(kMode)->panel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parent, treeRoot(tree::TREE_PANEL_SNAP));

    // The same mode with one changed field: the entry takes the new minigameTitle, yet the panel
    // pointer, made and the table's count stay as they were.
    ResultsPanel again = entry();
    again.minigameTitle = true;
    ASSERT_TRUE(registerResultsPanel(again));
    EXPECT_EQ(resultsPanelFor(kMode)->panel, panel) << "registering again keeps the panel";
    EXPECT_TRUE(resultsPanelFor(kMode)->minigameTitle);
    EXPECT_EQ(CountingPanel::made, 1);
    EXPECT_EQ(resultsPanelCount(), 1);

    // A tree the layout lacks builds nothing, and its mode shows no panel.
    ASSERT_TRUE(registerResultsPanel(entry(kMode + 1, 100000)));
    EXPECT_EQ(resultsPanelFor(kMode + 1)->panel, nullptr);
    showStatsPanel(kMode + 1, true);
    EXPECT_EQ(currentStatsPanel, nullptr);
}

// Registered before the install, as the game's load has it, a panel whose
// tree the layout lacks fails the install, which names the tree and builds
// nothing.
TEST_F(ResultsPanelRegistry, APanelRegisteredBeforeTheInstallOnATreeTheLayoutLacksFailsIt)
{
    // A valid panel is registered first, so made staying 0 shows that one bad entry keeps the good
    // one from being built too.
    ASSERT_TRUE(registerResultsPanel(entry()));
    ASSERT_TRUE(registerResultsPanel(entry(kMode + 1, 100000)));
    std::string why;
    EXPECT_FALSE(installGameWidgets(&why));
    EXPECT_NE(why.find("100000"), std::string::npos) << why;
    EXPECT_FALSE(gameWidgetsInstalled());
    EXPECT_EQ(CountingPanel::made, 0);
    EXPECT_EQ(resultsPanelFor(kMode)->panel, nullptr);
}

TEST_F(ResultsPanelRegistry, TheLevelsModeShowsItsGamesPanelInTheResultsFrame)
{
    LevelDef level(u"l", 0, kMode, 0, 10, 6, 72.0f, 36.0f);
    LevelState::level = &level;
    std::string why;
    ASSERT_TRUE(installGameWidgets(&why)) << why;
    ASSERT_TRUE(registerResultsPanel(entry()));
    // Showing a panel begins it once and hangs its tree's root under the results frame's holder.
    showStatsPanel(kMode, true);
    EXPECT_EQ(currentStatsPanel, resultsPanelFor(kMode)->panel);
    EXPECT_EQ(CountingPanel::begun, 1);
    UIwidget* holder = uiResources->findWidget(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_PANEL_HOLDER);
    EXPECT_EQ(treeRoot(tree::TREE_PANEL_SNAP)->parent, holder);

    // No panel is registered for this mode, so the call only takes down the one shown before.
    showStatsPanel(kMode + 1, true);
    EXPECT_EQ(currentStatsPanel, nullptr) << "a mode without a panel of its own shows none";
    EXPECT_EQ(holder->firstChild, nullptr) << "the results frame's holder stays empty";
    EXPECT_EQ(treeRoot(tree::TREE_PANEL_SNAP)->parent, nullptr) << "every registered panel is taken down";
    showStatsPanel(-1, false);
    EXPECT_EQ(currentStatsPanel, nullptr);
}

TEST_F(ResultsPanelRegistry, AFullTableRefusesANewModeButStillReplacesARegisteredOne)
{
    // Fills the table with the modes from kMode to kMode + kResultsPanels - 1. They can share one
    // tree here because nothing is installed and so no panel is built.
    for (int i = 0; i < kResultsPanels; ++i)
        ASSERT_TRUE(registerResultsPanel(entry(kMode + i))) << i;
    EXPECT_FALSE(registerResultsPanel(entry(kMode + kResultsPanels)));
    EXPECT_EQ(resultsPanelFor(kMode + kResultsPanels), nullptr);
    // A registered mode reuses its own entry, so it needs no free place and the count does not
    // change.
    EXPECT_TRUE(registerResultsPanel(entry(kMode)));
    EXPECT_EQ(resultsPanelCount(), kResultsPanels);
    forgetResultsPanels();
    EXPECT_EQ(resultsPanelCount(), 0);
    EXPECT_EQ(resultsPanelFor(kMode), nullptr);
}

} // namespace
