/*
 * Both functions use only the standard library; time comes from steady_clock, which does not jump
 * when the system's date is changed.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

std::uint32_t systemMilliseconds()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void sleepMilliseconds(int ms)
{
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
