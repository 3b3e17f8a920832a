/*
 * Stands in for MIDI output with a device that reports zero outputs and answers each request that
 * returns a result with false; the callback handed to open is neither kept nor called, so no
 * header is ever reported done.
 */
#include "platform/audio/MidiOut.h"

namespace {

class NullMidiOut final : public MidiOutDevice {
public:
    int deviceCount() override { return 0; }
    bool open(MidiDoneCallback, void*) override { return false; }
    void close() override {}
    bool setTimeDivision(uint32_t) override { return false; }
    bool setTempo(uint32_t) override { return false; }
    bool prepare(MidiHeader*) override { return false; }
    bool unprepare(MidiHeader*) override { return false; }
    bool streamOut(MidiHeader*) override { return false; }
    bool restart() override { return false; }
    bool pause() override { return false; }
    bool stop() override { return false; }
    bool shortMessage(uint8_t, uint8_t, uint8_t) override { return false; }
};

} // namespace

MidiOutDevice& systemMidiOut()
{
    static NullMidiOut device;
    return device;
}
