// The program-wide values of fx/FxGlobals.h that belong to no one file.
#include "fx/FxGlobals.h"

int liveCoinCount = 0;
float sceneHour = 12.0f;
int sceneryTargetCounts[3] = {};
