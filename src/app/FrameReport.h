#pragma once
// The frame-time report: how long each frame of the loop kept the main thread
// busy (its steps and its drawing, not its sleep), and how many steps were
// run late as catch-up. With PELNORA_FRAME_REPORT=1 in the environment the
// application object keeps one and prints it to stderr when it ends
// (PELNORA_FRAME_REPORT_SKIP=seconds leaves the first seconds out).
#include <cstdint>
#include <string>
#include <vector>

// The process's resident peak (VmHWM) in KiB; 0 where it cannot be read.
long residentPeakKiB();

class FrameReport {
public:
    // Busy times are kept in 10-microsecond bins up to this bound; longer
    // frames count in the last bin (their true length still sets the max).
    static constexpr std::int64_t BinMicros = 10;
    static constexpr std::int64_t LimitMicros = 200000;

    FrameReport();

    // One drawn frame: its busy time and the steps it ran beyond the first;
    // startMicros, when given (0 or more), is when its busy time began on a
    // monotonic clock, so that the report knows the time its frames span.
    void add(std::int64_t busyMicros, int lateSteps, std::int64_t startMicros = -1);

    std::uint64_t frames() const { return frames_; }
    std::uint64_t lateSteps() const { return late_; }
    // The busy time at or below which the given share of frames lies (0..1),
    // to the bin's upper edge; 0 without frames.
    std::int64_t percentileMicros(double share) const;
    std::int64_t maxMicros() const { return max_; }
    // From the first frame's start to the last one's, of the frames given a
    // start; 0 when fewer than two were.
    std::int64_t spanMicros() const { return timed_ > 1 ? last_ - first_ : 0; }
    // Frames a second over that span (the frames between the first and the
    // last start over their time), 0 without a span: the rate a driver
    // outside reads, counted by the loop itself.
    double framesPerSecond() const;

    // "frame report: N frames, busy p50 X ms, p95 Y ms, max Z ms, K late
    // steps", and with a span ", over S s at F frames a second".
    std::string text() const;

    // Whether PELNORA_FRAME_REPORT asks for the report.
    static bool wanted();
    // PELNORA_FRAME_REPORT_SKIP: the seconds at the start of the run (the
    // loading) whose frames are left out; 0 when unset or not a number.
    static double skipSeconds();

private:
    std::vector<std::uint32_t> bins_;
    std::uint64_t frames_ = 0;
    std::uint64_t late_ = 0;
    std::int64_t max_ = 0;
    std::uint64_t timed_ = 0;
    std::int64_t first_ = 0, last_ = 0;
};
