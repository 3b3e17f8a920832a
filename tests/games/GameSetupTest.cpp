// What each game's set-up asks of the level screen's UI: the memory pairs,
// the popping stacks and the tiki game clear both UI roots and their
// sequence players before they start their own sequences; the firework game
// neither clears them nor hangs a tree of its own on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "games/GameHooks.h"
#include "games/firework/RocketGame.h"
#include "puzzle/GameManager.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

namespace {

// The recording hooks capture nothing, so they write to this file-level list. Its order is the
// order of the calls, which is what shows that the clearing came first.
std::vector<std::string> calls;

struct SetupCase {
    const char* name;
    int kind, boardMode;
    bool clears;
};

// GoogleTest prints a parameter through PrintTo when it finds one, so a failing case shows its
// name instead of raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class GameSetUp : public LayoutGameTest<RocketGame>, public ::testing::WithParamInterface<SetupCase> {
protected:
    LevelSetProgress set{0};
    GameShellHooks savedShell;
    LevelHooks savedLevel;

    void SetUp() override
    {
        LayoutGameTest::SetUp();
        // A failed ASSERT returns from the base SetUp alone, so without this check the rest would
        // run on a half-made fixture.
        if (HasFatalFailure())
            return;
        for (int k : {0x3000, 0x3001, TileKind::kFireworkRed, TileKind::kFireworkBlue})
            addPicture(k, 1, 3);
        // Copied after the base set-up, so TearDown puts back the hooks as that set-up left them.
        savedShell = gameShellHooks;
        savedLevel = levelHooks;
        calls.clear();
        gameShellHooks.clearUI = [] { calls.push_back("clear"); };
        gameShellHooks.startGameSequence = [](int i) { calls.push_back("game sequence " + std::to_string(i)); };
        gameShellHooks.startScreenSequence = [](int i) { calls.push_back("screen sequence " + std::to_string(i)); };
        levelHooks.attachTree = [](int t) { calls.push_back("tree " + std::to_string(t)); };
    }
    void TearDown() override
    {
        gameShellHooks = savedShell;
        levelHooks = savedLevel;
        LayoutGameTest::TearDown();
    }
    // The test looks at the set-up alone and no step is made; the body is here because the base
    // declares it pure virtual.
    void step(float) override {}
};

TEST_P(GameSetUp, ClearsTheUiBeforeItsOwnSequencesWhereItsRulesSay)
{
    const SetupCase c = GetParam();
    auto def = std::make_unique<LevelDef>(u"t", c.kind, c.boardMode, 0, 10, 6, 72.0f, 36.0f);
    auto* p = new GameParams;
    p->setKindCount(2);
    p->setKind(0, c.kind == GameKind::kRocket ? TileKind::kFireworkRed : 0x3000);
    p->setKind(1, c.kind == GameKind::kRocket ? TileKind::kFireworkBlue : 0x3001);
    def->setParams(p);
    def->timeLimit = 60;
    LevelDef* level = def.get();
    // The move empties def, so the raw pointer for setup has to be taken before it.
    set.setLevel(0, std::move(def));
    currentLevelSet = &set;
    // Four kinds of controller run here, while the fixture's own game member is typed for one. So
    // the controller is made by the factory and taken down at the end of the test, not by
    // dropGame.
    std::unique_ptr<GameManager> controller = makeController(c.kind);
    ASSERT_NE(controller, nullptr);
    currentGameManager = controller.get();
    controller->setup(level);

    const std::vector<std::string> ui = calls;
    ASSERT_FALSE(ui.empty()) << "the set-up starts its sequences";
    if (c.clears) {
        EXPECT_EQ(ui.front(), "clear") << "the roots are cleared before its sequences start";
        EXPECT_EQ(std::count(ui.begin(), ui.end(), "clear"), 1);
    } else {
        EXPECT_EQ(std::count(ui.begin(), ui.end(), "clear"), 0);
    }
    // rfind from position 0 matches a prefix: "tree 12" would fail here, while "clear" and "game
    // sequence 3" pass.
    for (const std::string& call : ui)
        EXPECT_NE(call.rfind("tree", 0), 0u) << "the set-up hangs " << call << " on a root";
    controller.reset();
    currentGameManager = nullptr;
    clearPops();
}

INSTANTIATE_TEST_SUITE_P(Games, GameSetUp,
                         ::testing::Values(SetupCase{"memory pairs", GameKind::kSnap, BoardMode::kSnap, true},
                                           SetupCase{"popping stacks", GameKind::kBash, BoardMode::kBash, true},
                                           SetupCase{"tiki", GameKind::kTiki, BoardMode::kTiki, true},
                                           SetupCase{"firework", GameKind::kRocket, BoardMode::kFirework, false}));

} // namespace
