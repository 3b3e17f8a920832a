#pragma once
// Program-wide random helpers over the main thread's generator.

// rand() / 32768 x max: 0 <= result < max.
float frand(float max);

// rand() / 32768: 0 <= result < 1, the unit draw the effects scale.
inline float unitRand() { return frand(1.0f); }

// Integer part of rand() / 32768 x n: 0 .. n-1 for n > 0.
int irand(int n);

// rand() / 32767: 0..1 with both ends possible.
float frand01();
