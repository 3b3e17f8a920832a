#pragma once
// Stand-in for the C runtime's rand()/srand(): the same linear congruential
// sequence on every platform, one generator per thread, seed 1 at start.
// Game code must draw its random numbers from here, never from the system.

constexpr int QM_RAND_MAX = 0x7FFF;

// Next value of the calling thread's generator, 0..32767.
int qmRand();

// Sets the calling thread's seed (the game itself never does).
void qmSrand(unsigned seed);

// The calling thread's generator as it stands, for checks that a piece of
// code leaves the sequence where it found it.
unsigned qmRandState();
