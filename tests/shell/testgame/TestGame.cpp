#include "TestGame.h"

#include "engine/QMInput.h"
#include "games/firework/FireworkDescriptor.h"
#include "games/firework/RocketResults.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/StackFrame.h"
#include "state/LevelDef.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"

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

// Its parts in the shared layers: the map's looks of the set it plays in.
void registerTestGameParts()
{
    MapLogoW::setLook(testgame::kBoardMode, &kFireworkMapLogo);
    LevelButtonW::setLook(testgame::kBoardMode, &kFireworkLevelButtons);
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
