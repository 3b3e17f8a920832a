#include "platform/CrtRand.h"
#include "platform/StateReset.h"

#include <cstdint>

namespace {
// Each thread starts its own sequence from 1, as the C runtime does.
thread_local std::uint32_t t_seed = 1;
} // namespace

int qmRand()
{
    t_seed = t_seed * 214013u + 2531011u;
    return static_cast<int>((t_seed >> 16) & 0x7FFFu);
}

void qmSrand(unsigned seed) { t_seed = seed; }

unsigned qmRandState() { return t_seed; }
