/*
 * Returns the puzzle's globals to their starting values in one pass. Widget and controller
 * pointers are only set to null here, so deleting those objects stays with their owners.
 */
#include "puzzle/PuzzleReset.h"

#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/GameRun.h"
#include "puzzle/Hud.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"

void resetPuzzleState()
{
    LevelState::resetToStart();
    clearPressState();
    showTubes = 0;
    tubeBack = tubeFront = nullptr;
    tileCoinCount = 0;
    chainCounter = 0;
    coinDelay = 0;
    currentGameManager = nullptr;
    currentGameRun = nullptr;

    hudScore = hudTimer = hudGoal = nullptr;
    hudPowerups[0] = hudPowerups[1] = nullptr;

    destroyPopMgrs();
    // Emptied after the managers are deleted, so a later walk cannot start at a dead one.
    popMgrList = nullptr;
    explosionList = nullptr;

    freeTilePictureRegistry();
    outlineSheets = OutlineSheets{};

    levelHooks = LevelHooks{};
    clearQueuedGlows();
    forgetOverlayWidgets();
    setBoardFx(nullptr);
}
