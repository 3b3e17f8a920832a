// The endurance panel of a volcano challenge drawn on the software device in
// its results frame, counted to its end, with the top five and the new entry
// lit, compared with tests/expected/results_endurance.png.
//
// After a deliberate change to the panel or its layout, look at the new
// picture and store it with
//     PELNORA_UPDATE_GOLDENS=1 ./test_widgets --gtest_filter='StatsPanelsGolden*'
#include "render/DXFixture.h"

#include <memory>

#include "puzzle/PuzzleGlobals.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TileKinds.h"
#include "support/Golden.h"
#include "support/ProjectLayout.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/Installer.h"
#include "widgets/StatsPanels.h"
#include "widgets/WidgetSlots.h"

using namespace dxtest;
using namespace uires;

namespace {

class StatsPanelsGolden : public DXTest {
protected:
    void TearDown() override
    {
        removeGameWidgets();
        resultsHooks = {};
        selectProfile(nullptr);
        setProfileFactory(nullptr);
        LevelState::resetToStart();
        LevelState::level = nullptr;
        uiResources = previous;
        set.reset();
        DXTest::TearDown();
    }
    testsupport::ScopedRegistryHome home{"results-golden"};
    std::unique_ptr<UIResourceSet> set;
    UIResourceSet* previous = nullptr;
};

TEST_F(StatsPanelsGolden, AnEnduranceRunsPanelWithItsTopFive)
{
    start(800, 600);
    previous = uiResources;
    set = std::make_unique<UIResourceSet>();
    ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
    uiResources = set.get();
    std::string why;
    ASSERT_TRUE(installGameWidgets(&why)) << why;
    setProfileFactory(createPelnoraProfile);
    ASSERT_TRUE(selectProfile(u"Juggler"));
    resetHighScores();
    const int earlier[5] = {900, 400, 250, 120, 60};
    const char16_t* names[5] = {u"Ada", u"Bo", u"Cy", u"Di", u"Ed"};
    for (int i = 0; i < 5; ++i) {
        topScore(8, i).score = earlier[i];
        topScore(8, i).setName(names[i]);
    }
    resultsHooks.challengeTable = [] { return 8; };
    resultsHooks.currentChallengeMode = [] { return BoardMode::kFuse; };

    LevelDef level(u"Fusetastic", GameKind::kFuse, BoardMode::kFuse, 0, -1, 6, 72.0f, 36.0f);
    level.timeLimit = 180;
    level.volcanoChallenge = 1;
    level.challengeRound = 1;
    LevelState::level = &level;
    LevelState::elapsed = 185;
    LevelState::timeLeft = 0;
    LevelState::powerupPoints = 310;
    LevelState::difficultyMultiplier = 2;
    showStatsPanel(BoardMode::kFuse, false);
    ASSERT_EQ(currentStatsPanel, statsPaneEndurance);
    EXPECT_EQ(statsPaneVolcanoScores->highlighted, 2) << "310 + 30 goes below 400";

    UIwidget root(UIrect{0, 0, 800, 600});
    for (int t : {tree::TREE_RESULTS_FRAME, tree::TREE_RESULTS_TITLE})
        root.addChild(uiResources->widgetTrees.get(t));
    for (int i = 0; i < 16; ++i)
        root.update(1000);

    frame(0xFF304050u);
    root.draw(g.get());
    g->endFrame();
    while (UIwidget* c = root.firstChild)
        root.removeChild(c);
    // Only the results frame, without the backdrop around it.
    matchesGolden("results_endurance", *backBuffer(), GoldenCrop{144, 56, 512, 488}, 2);
}

} // namespace
