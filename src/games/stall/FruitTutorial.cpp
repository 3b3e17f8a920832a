// The stall's first level as a lesson. Until its scripted steps exist the
// lesson level plays as an ordinary level (see FruitGame::setup).
#include "games/stall/FruitGame.h"

void FruitGame::setupTutorialBoard() {}

void FruitGame::updateTutorial(float) {}
