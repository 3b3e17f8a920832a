// The results panels drawn on the software device in their results frame,
// counted to their end: the endurance panel of a volcano challenge with the
// top five and the new entry lit, and campaign panels of the tiki, firework
// and fuse games, compared with the pictures in tests/expected.
//
// After a deliberate change to the panel or its layout, look at the new
// picture and store it with
//     PELNORA_UPDATE_GOLDENS=1 ./test_games --gtest_filter='StatsPanelsGolden*'
#include "render/DXFixture.h"

#include <functional>
#include <memory>
#include <vector>

#include "games/GameFactory.h"
#include "games/fuse/Fusetastic.h"
#include "platform/CrtRand.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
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
#include "ui/UIwidgetI.h"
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
        freeTilePictureRegistry();
        currentLevelSet = nullptr;
        LevelState::resetToStart();
        LevelState::level = nullptr;
        uiResources = previous;
        set.reset();
        DXTest::TearDown();
    }
    // The project's layout and the game widgets on it, a profile selected.
    void install()
    {
        start(800, 600);
        previous = uiResources;
        set = std::make_unique<UIResourceSet>();
        ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
        uiResources = set.get();
        registerGames(); // the games' panels, built by the install
        std::string why;
        ASSERT_TRUE(installGameWidgets(&why)) << why;
        setProfileFactory(createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"Juggler"));
        resetHighScores();
    }
    // The results frame counted to its end, drawn alone and compared.
    void drawAndMatch(const std::string& golden)
    {
        drawFrame();
        // Only the results frame, without the backdrop around it.
        matchesGolden(golden, *backBuffer(), GoldenCrop{144, 56, 512, 488}, 2);
    }
    // The results frame counted to its end and drawn alone.
    void drawFrame()
    {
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
    }
    // A one-column picture of `rows` cells registered under the kind.
    static TilePicture* picture(int id, int rows)
    {
        UIwidget root(UIrect{0, 0, 72, 36.0f * rows});
        auto* column = new UIwidget(UIrect{0, 0, 72, 36.0f * rows});
        root.addChild(column);
        for (int j = 0; j < rows; ++j) {
            auto* box = new UIwidget(UIrect{0, 0, 72, 36});
            box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, nullptr, UIrect{0, 0, 72, 36}));
            column->addChild(box);
        }
        return registerTilePicture(id, 1, rows, "test", nullptr, &root, UIrect{});
    }
    testsupport::ScopedRegistryHome home{"results-golden"};
    std::unique_ptr<UIResourceSet> set;
    UIResourceSet* previous = nullptr;
};

TEST_F(StatsPanelsGolden, AnEnduranceRunsPanelWithItsTopFive)
{
    install();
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

    drawAndMatch("results_endurance");
}

// Campaign panels: a lost tiki level whose rows show the kinds it had, with
// their counts, and the outlines of the kinds it had not; a won firework
// level's shares of the launches under their caption; a fuse level whose
// clock ran out after two of its five rounds.
TEST_F(StatsPanelsGolden, TheGamesPanelsAfterAWinAndALoss)
{
    install();
    LevelSetProgress progress(0);
    currentLevelSet = &progress;
    const struct {
        const char* golden;
        int kind, boardMode;
        bool won;
        std::function<void()> arrange;
    } cases[] = {
        {"results_tiki_lost", GameKind::kTiki, BoardMode::kTiki, false,
         [] {
             const int kinds[3] = {TileKind::kMonkeyTiki, TileKind::kGreenTiki, TileKind::kParrotTiki};
             const int built[3] = {4, 0, 2};
             for (int i = 0; i < 3; ++i) {
                 TilePicture* p = picture(kinds[i], 2);
                 p->copies = 300;
                 p->completedCount = built[i];
             }
             LevelState::timeLeft = 0;
         }},
        {"results_firework_won", GameKind::kRocket, BoardMode::kFirework, true,
         [] {
             picture(TileKind::kFireworkRed, 3)->cell(0)->launchCount = 6;
             picture(TileKind::kFireworkBlue, 3)->cell(0)->launchCount = 2;
             LevelState::powerupPoints = 120;
         }},
        {"results_fuse_lost", GameKind::kFuse, BoardMode::kFuse, false,
         [] {
             Fusetastic::run().roundResults[0] = {8, 41};
             Fusetastic::run().roundResults[1] = {10, 77};
             Fusetastic::run().roundResults[2] = {0, 62};
             LevelState::powerupPoints = 30;
             LevelState::timeLeft = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        freeTilePictureRegistry();
        LevelState::resetToStart();
        Fusetastic::resetState();
        LevelDef level(u"Level", c.kind, c.boardMode, 0, 5, 6, 72.0f, 36.0f);
        level.timeLimit = 180;
        level.challengeRound = c.boardMode == BoardMode::kFuse ? 1 : 0;
        auto* params = new GameParams;
        params->starTargets[1] = 100;
        params->starTargets[2] = 400;
        level.setParams(params);
        LevelState::level = &level;
        c.arrange();
        qmSrand(3);
        showStatsPanel(c.boardMode, c.won);
        ASSERT_NE(currentStatsPanel, nullptr);
        drawAndMatch(c.golden);
        LevelState::level = nullptr;
    }
}

// The rule under the bonus line runs flat and unbroken across the tally: the
// rows it colours are the same in every column from one end to the other.
TEST_F(StatsPanelsGolden, TheTallysRuleIsOneFlatUnbrokenLine)
{
    install();
    LevelSetProgress progress(0);
    currentLevelSet = &progress;
    LevelDef level(u"Level", GameKind::kRocket, BoardMode::kFirework, 0, 5, 6, 72.0f, 36.0f);
    level.timeLimit = 180;
    LevelState::level = &level;
    showStatsPanel(BoardMode::kFirework, true);
    ASSERT_NE(currentStatsPanel, nullptr);
    drawFrame();
    const UIwidget* rule = uiResources->findWidget(tree::TREE_TALLY, wid::W_TALLY_SEPARATOR);
    ASSERT_NE(rule, nullptr);
    const auto ruleRows = [&](int x) {
        std::vector<int> rows;
        const uint32_t want = 0xB07A3Au;
        for (int y = static_cast<int>(rule->absY) - 4; y <= static_cast<int>(rule->absY + rule->h) + 4; ++y) {
            const uint32_t p = px(x, y);
            bool near = true;
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
                near = near && d >= -12 && d <= 12;
            }
            if (near)
                rows.push_back(y);
        }
        return rows;
    };
    const int left = static_cast<int>(rule->absX), right = static_cast<int>(rule->absX + rule->w);
    const std::vector<int> first = ruleRows(left + 1);
    ASSERT_FALSE(first.empty()) << "the rule shows at its left end";
    for (int x = left + 1; x < right - 1; ++x)
        ASSERT_EQ(ruleRows(x), first) << "column " << x << " of " << left << ".." << right;
    LevelState::level = nullptr;
}

} // namespace
