#pragma once
// A test aid for runs under an outside driver (tools/soak): with
// PELNORA_HEARTBEAT=path in the environment the application object writes
// to that file, on the first drawn frame and then about once a second, the
// number of frames drawn, the current screen's name (with the game of the
// level on the level screen) and the centres of the
// buttons a click would reach just now, each with what its click sends. A
// driver tells a live game from a hung one by the count, and aims some of
// its clicks at the centres. Off
// when the variable is unset or empty.
#include <cstdint>
#include <string>

class Heartbeat {
public:
    static constexpr std::int64_t PeriodMicros = 1000000;

    explicit Heartbeat(std::string path);

    // The file PELNORA_HEARTBEAT names; empty when unset.
    static std::string wantedPath();

    // One drawn frame at `micros` on the monotonic clock, on `screen` (null
    // or empty: none yet), with `game` playing the level on the level screen
    // (null or empty: none). Writes the file on the first frame and whenever a
    // period has passed since the last write.
    void frame(std::int64_t micros, const char* screen, const char* game = nullptr);

    std::uint64_t frames() const { return frames_; }

    // "x,y,id x,y,id ...": the centres and click ids (the event or listener
    // a click sends) of the visible, enabled clickable widgets
    // of the live roots that a click at their centre reaches, as the game's
    // click dispatch routes it (routeClick: while a box that takes every
    // click shows, only its buttons and those stacked over it), front-most
    // root last; at most MaxTargets of them.
    static constexpr int MaxTargets = 64;
    static std::string clickTargets();

private:
    void write(const char* screen, const char* game) const;

    std::string path_;
    std::uint64_t frames_ = 0;
    std::int64_t lastWrite_ = 0;
};
