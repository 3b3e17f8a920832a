#pragma once
// The program's generator seen from outside: what its next draws will be,
// the draw that left it where it stands, and a seed that makes its next
// draw a chosen value, for tests of which draws a piece of code takes, in
// which order and over which range.
#include <cstdint>
#include <vector>

#include "platform/CrtRand.h"

namespace randdraws {

constexpr std::uint32_t kMul = 214013u, kAdd = 2531011u;

constexpr std::uint32_t inverseOf(std::uint32_t a)
{
    std::uint32_t x = a; // right in its low three bits for any odd a
    for (int i = 0; i < 5; ++i)
        x *= 2u - a * x;
    return x;
}
constexpr std::uint32_t kInverseMul = inverseOf(kMul);
static_assert(kMul * kInverseMul == 1u);

// The generator's state one draw before `state`.
constexpr std::uint32_t previous(std::uint32_t state) { return (state - kAdd) * kInverseMul; }
// The value of the draw that left the generator at `state`.
constexpr int valueAt(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

// Sets the generator so that its next draw returns v (0..32767).
inline void setNext(int v) { qmSrand(previous(static_cast<std::uint32_t>(v) << 16)); }

// The next n values, leaving the generator where it was.
inline std::vector<int> peek(int n)
{
    const unsigned state = qmRandState();
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(qmRand());
    qmSrand(state);
    return values;
}

// How many draws lead from `from` to `to` (-1 when more than `limit`).
inline int drawsBetween(std::uint32_t from, std::uint32_t to, int limit = 100000)
{
    for (int n = 0; n <= limit; ++n, from = from * kMul + kAdd)
        if (from == to)
            return n;
    return -1;
}

} // namespace randdraws
