/*
 * Turns a wrapping 32-bit millisecond timer into a 64-bit total by adding up the differences
 * between readings.
 */
#include "engine/GameClock.h"
#include "engine/EngineState.h"

#include "platform/Clock.h"

std::uint32_t GameClock::last = 0;
std::int64_t GameClock::total = 0;

namespace {
GameClock::Timer g_timer = nullptr;

std::uint32_t readTimer() { return g_timer ? g_timer() : systemMilliseconds(); }
} // namespace

void GameClock::init() { last = readTimer(); }

std::int64_t GameClock::now()
{
    const std::uint32_t t = readTimer();
    // Unsigned subtraction survives one wrap: last 0xFFFFFFF0 and t 0x10 give 32.
    total += static_cast<std::uint32_t>(t - last);
    last = t;
    return total;
}

void GameClock::setTimer(Timer timer) { g_timer = timer; }

void GameClock::reset()
{
    total = 0;
    last = readTimer();
}
