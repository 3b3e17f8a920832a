#pragma once
// A MIDI stream output: buffers of timed events played in order on output
// device 0, with the time division and tempo as stream properties. Finished
// buffers are reported through the callback given at open, once each, on the
// device's thread; stop returns every queued buffer that way too. The
// callback must only record what it was given.
#include <cstdint>

struct MidiHeader {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t bytesRecorded = 0;
    uint32_t flags = 0;
    void* user = nullptr;
};

inline constexpr uint32_t kMidiHeaderPrepared = 1u;
inline constexpr uint32_t kMidiHeaderQueued = 2u;

using MidiDoneCallback = void (*)(MidiHeader* header, void* user);

class MidiOutDevice {
public:
    virtual ~MidiOutDevice() = default;

    virtual int deviceCount() = 0;
    // Opens a stream on device 0, paused.
    virtual bool open(MidiDoneCallback done, void* user) = 0;
    virtual void close() = 0;
    virtual bool setTimeDivision(uint32_t ticksPerQuarter) = 0;
    virtual bool setTempo(uint32_t microsecondsPerQuarter) = 0;
    virtual bool prepare(MidiHeader* header) = 0;
    virtual bool unprepare(MidiHeader* header) = 0;
    virtual bool streamOut(MidiHeader* header) = 0;
    virtual bool restart() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    // A short message: status, first and second data byte.
    virtual bool shortMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
};

// The program's MIDI output. There is no MIDI synthesiser to reach on this
// platform, so it reports no devices and refuses every operation.
MidiOutDevice& systemMidiOut();
