#pragma once
// Milliseconds since the clock was started, over the system's 32-bit timer:
// the timer's wrap is invisible and the total is kept in 64 bits, so it does
// not overflow on a long run. Read by the frame loop, the sound output and
// the UI timers, all on the main thread.
#include <cstdint>

class GameClock {
public:
    using Timer = std::uint32_t (*)();

    // last := the timer; the total keeps its value (0 at program start).
    static void init();
    // Adds the 32-bit difference since the last reading and answers the total.
    static std::int64_t now();

    // Test seam: the timer read by init and now; null restores the system's.
    static void setTimer(Timer timer);
    // Total back to 0 and last to the timer (a fresh run, or a test).
    static void reset();

    static std::uint32_t last;
    static std::int64_t total;
};
