#pragma once
// The system's millisecond timer and sleep.
#include <cstdint>

// Milliseconds on a monotonic timer, truncated to 32 bits: it wraps after
// about 49.7 days, so callers must only ever use differences (unsigned).
std::uint32_t systemMilliseconds();

// Blocks the calling thread for about ms milliseconds; 0 or less only yields.
void sleepMilliseconds(int ms);
