/*
 * Keeps frame times as a histogram of fixed bins, so that percentiles can be read without storing
 * each frame. add() fills the bins, the counters, the maximum and the first and last start; the
 * percentile, rate and text methods only read them. The environment switches and the memory peak
 * do not depend on a report object.
 */
#include "app/FrameReport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// 200000 / 10 gives 20000 regular bins; the one added takes the frames at or over the limit.
FrameReport::FrameReport() : bins_(static_cast<std::size_t>(LimitMicros / BinMicros) + 1, 0) {}

void FrameReport::add(std::int64_t busyMicros, int lateSteps, std::int64_t startMicros)
{
    // A frame without a start still counts in the bins, but not in the span or the rate.
    if (startMicros >= 0) {
        if (timed_++ == 0)
            first_ = startMicros;
        last_ = startMicros;
    }
    // A negative time would index before the first bin.
    if (busyMicros < 0)
        busyMicros = 0;
    // 16734 goes to bin 1673, and 250000 to bin 20000, the last.
    const std::int64_t bin = busyMicros < LimitMicros ? busyMicros / BinMicros : LimitMicros / BinMicros;
    ++bins_[static_cast<std::size_t>(bin)];
    ++frames_;
    late_ += lateSteps > 0 ? static_cast<std::uint64_t>(lateSteps) : 0;
    if (busyMicros > max_)
        max_ = busyMicros;
}

std::int64_t FrameReport::percentileMicros(double share) const
{
    if (frames_ == 0)
        return 0;
    share = share < 0 ? 0 : (share > 1 ? 1 : share);
    // The smallest bin that holds at least the share of frames (at least one).
    std::uint64_t need = static_cast<std::uint64_t>(share * static_cast<double>(frames_) + 0.999999);
    // The sum above rounds up: half of 5 frames is 2.5, so 3 are needed. A share of 0 still asks
    // for one frame.
    need = need == 0 ? 1 : need;
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < bins_.size(); ++b) {
        seen += bins_[b];
        if (seen >= need) {
            if (b + 1 == bins_.size())
                return max_; // past the bins: only the longest is known
            // The edge can lie above the longest time: a lone frame of 16734 sits in the bin
            // ending at 16740, and 16734 is returned.
            const std::int64_t edge = static_cast<std::int64_t>(b + 1) * BinMicros;
            return edge < max_ ? edge : max_;
        }
    }
    return max_;
}

double FrameReport::framesPerSecond() const
{
    const std::int64_t span = spanMicros();
    // The starts bound one interval fewer than their number: 61 starts over 1000000 microseconds
    // make 60 frames a second.
    return span > 0 ? static_cast<double>(timed_ - 1) * 1e6 / static_cast<double>(span) : 0;
}

std::string FrameReport::text() const
{
    char line[260];
    std::snprintf(line, sizeof line,
                  "frame report: %llu frames, busy p50 %.2f ms, p95 %.2f ms, max %.2f ms, %llu late steps",
                  static_cast<unsigned long long>(frames_), static_cast<double>(percentileMicros(0.5)) / 1000.0,
                  static_cast<double>(percentileMicros(0.95)) / 1000.0, static_cast<double>(max_) / 1000.0,
                  static_cast<unsigned long long>(late_));
    std::string out = line;
    if (spanMicros() > 0) {
        std::snprintf(line, sizeof line, ", over %.2f s at %.2f frames a second",
                      static_cast<double>(spanMicros()) / 1e6, framesPerSecond());
        out += line;
    }
    return out;
}

bool FrameReport::wanted()
{
    const char* v = std::getenv("PELNORA_FRAME_REPORT");
    return v && *v && std::strcmp(v, "0") != 0;
}

double FrameReport::skipSeconds()
{
    const char* v = std::getenv("PELNORA_FRAME_REPORT_SKIP");
    if (!v || !*v)
        return 0;
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    // The whole string must be a number: "5s" leaves text after the 5 and gives 0, as do negative
    // values and those from 1e6 up.
    return end && *end == 0 && s > 0 && s < 1e6 ? s : 0;
}

long residentPeakKiB()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            // strtol skips the blanks after the label and stops at the unit.
            kib = std::strtol(line + 6, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kib;
}
