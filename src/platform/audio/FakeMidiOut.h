#pragma once
// Test double for the MIDI stream output: records every call in order as a
// line of text, holds queued buffers until the test returns them, and can be
// told to fail any one operation or to keep its buffers on stop (a device
// that never gives them back).
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/audio/MidiOut.h"

class FakeMidiOut final : public MidiOutDevice {
public:
    int devices = 1;
    // Name of the operation that fails ("open", "prepare", "out", "restart",
    // "stop", "unprepare", "timediv", "tempo", "pause", "msg"), or empty.
    std::string failing;
    // Fail only the n-th call (from 1) of the failing operation; 0 fails all.
    int failingCall = 0;
    bool keepBuffersOnStop = false;

    // "timediv 96", "tempo 500000", "prepare", "out", "restart", "pause",
    // "stop", "unprepare", "msg b0 07 127", "open", "close".
    std::vector<std::string> log;

    int deviceCount() override { return devices; }
    bool open(MidiDoneCallback done, void* user) override;
    void close() override;
    bool setTimeDivision(uint32_t ticksPerQuarter) override;
    bool setTempo(uint32_t microsecondsPerQuarter) override;
    bool prepare(MidiHeader* header) override;
    bool unprepare(MidiHeader* header) override;
    bool streamOut(MidiHeader* header) override;
    bool restart() override;
    bool pause() override;
    bool stop() override;
    bool shortMessage(uint8_t status, uint8_t data1, uint8_t data2) override;

    // Reports the oldest n queued buffers done, as the device thread would.
    void returnBuffers(int n);
    size_t queued() const { return queue_.size(); }
    bool isOpen() const { return open_; }
    // The lines of the log that start with prefix.
    std::vector<std::string> calls(const std::string& prefix) const;
    int count(const std::string& prefix) const { return static_cast<int>(calls(prefix).size()); }

private:
    bool fails(const std::string& op);

    bool open_ = false;
    MidiDoneCallback done_ = nullptr;
    void* user_ = nullptr;
    std::deque<MidiHeader*> queue_;
    std::vector<std::pair<std::string, int>> callCounts_;
};
