#include "TestGame.h"

#include "engine/QMInput.h"
#include "games/firework/FireworkDescriptor.h"
#include "games/firework/RocketResults.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Hud.h"
#include "state/LevelDef.h"
#include "ui/UINames.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"
#include "widgets/StatsPanels.h"

void TestBoardGame::setup(LevelDef* level)
{
    StackGame::setup(level);
    clicks = 0;
}

void TestBoardGame::update(float dt)
{
    // A press on the board in play is the game's move; the board controller
    // gets the step without it.
    const bool inPlay = LevelState::countdown <= 0 && !LevelState::won && !LevelState::lost && !LevelState::paused;
    if (inPlay && board && uiInput && (uiInput->pressed & MouseLeft)) {
        // The board stands on its bottom edge, centred on its x.
        const float x = static_cast<float>(uiInput->cursorX), y = static_cast<float>(uiInput->cursorY);
        const float left = board->x - board->width / 2, top = board->y - board->height;
        if (x >= left && x < left + board->width && y >= top && y < board->y) {
            uiInput->pressed &= ~MouseLeft;
            ++clicks;
            addScore(testgame::kClickScore);
            decrementGoal();
        }
    }
    StackGame::update(dt);
}

namespace {
constexpr int kKinds[] = {testgame::kKind};

// Its results panel, in the results frame's holder: the level's name as the
// title, the score counter as its points, a fifth of them as a won level's
// bonus, its stars by the level's star targets. It steps only while it is
// the panel on screen.
class TestGamePanelW : public StatsPaneMainW {
public:
    using StatsPaneMainW::StatsPaneMainW;
    void begin(bool won) override
    {
        panelparts::setText(lines[Title], LevelState::level && LevelState::level->name ? LevelState::level->name : u"");
        setLabels(uires::str::STR_LABEL_POINTS, uires::str::STR_LABEL_BONUS_EXTRA, uires::str::STR_LABEL_TOTAL);
        tallyByTargets(won, hudScore ? hudScore->target() : 0.0f);
        StatsPaneMainW::begin(won);
    }
    void update(int ms) override
    {
        if (currentStatsPanel != this)
            return;
        StatsPaneMainW::update(ms);
        clickThrough();
    }
};

// Its parts in the shared layers: the map's looks of the set it plays in,
// and its results panel.
void registerTestGameParts()
{
    MapLogoW::setLook(testgame::kBoardMode, &kFireworkMapLogo);
    LevelButtonW::setLook(testgame::kBoardMode, &kFireworkLevelButtons);
    registerResultsPanel(ResultsPanel{
        .boardMode = testgame::kBoardMode,
        .panelTree = uires::tree::TREE_RESULTS_FRAME,
        .panelWidget = uires::wid::W_RESULTS_PANEL_HOLDER,
        .make = [](UIwidget* placeholder) -> StatsPaneMainW* { return new TestGamePanelW(placeholder); },
    });
}
} // namespace

constexpr GameDescriptor testBoardGame{
    .name = "testgame",
    .kinds = kKinds,
    .boardMode = testgame::kBoardMode,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<TestBoardGame>(); },
    .scenery = &kFireworkBay,
    .registerParts = registerTestGameParts,
};
