/*
 * Scales one qmRand() draw per call; irand(6) turns 16384 into 0.5 x 6 = 3.
 */
#include "engine/Random.h"

#include "platform/CrtRand.h"

float frand(float max) { return static_cast<float>(qmRand()) / 32768.0f * max; }

int irand(int n) { return static_cast<int>(static_cast<float>(qmRand()) / 32768.0f * static_cast<float>(n)); }

float frand01() { return static_cast<float>(qmRand()) / 32767.0f; }
