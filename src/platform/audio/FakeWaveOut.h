#pragma once
// Test double for the wave output device: nothing plays by itself. A test
// plays bytes by hand, which reports finished buffers on the test's thread
// exactly as the device thread would, and can make the device absent or
// make it fail to open.
#include <cstdint>
#include <vector>

#include "platform/audio/QueuedWaveOut.h"

class FakeWaveOut final : public QueuedWaveOut {
public:
    int devices = 1;
    bool failOpen = false;
    // Every header handed to write, in order.
    std::vector<WaveHeader*> written;
    int resets = 0;
    int closes = 0;

    int deviceCount() override { return devices; }
    bool write(WaveHeader* header) override;
    void reset() override;
    void close() override;

    // Plays the next bytes as the device would and returns them.
    std::vector<uint8_t> play(size_t bytes);
    // Plays what is left of the front buffer, reporting it done; false when
    // nothing is queued.
    bool finishNext();

protected:
    bool startOutput(const WaveFormat&) override { return !failOpen && devices > 0; }
    void stopOutput() override {}
};
