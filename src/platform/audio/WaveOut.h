#pragma once
// A sampled-sound output stream that plays, in order, the buffers handed to it.
//
// The caller owns the buffers and their headers; the device only points at
// them from write until it reports them done. "Done" comes once per buffer, in
// the order they were written, through the callback given at open; the callback
// runs on the device's own thread (and, for buffers dropped by reset, on the
// thread calling reset). The callback must only record what it was given: it
// may not call back into the device.
#include <atomic>
#include <cstdint>

#include "platform/audio/WaveFormat.h"

// Header flag bits.
inline constexpr uint32_t kWaveHeaderPrepared = 1u;
inline constexpr uint32_t kWaveHeaderDone = 2u;
inline constexpr uint32_t kWaveHeaderQueued = 4u;

struct WaveHeader {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // Written by the device thread when a buffer finishes, so atomic.
    std::atomic<uint32_t> flags{0};
    void* user = nullptr;
};

using WaveDoneCallback = void (*)(WaveHeader* header, void* user);

class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;

    // Output devices present; 0 when the sound system cannot start.
    virtual int deviceCount() = 0;
    // Opens the default device in exactly this format (the device converts to
    // the hardware). false when no device opens or one is open already.
    virtual bool open(const WaveFormat& format, WaveDoneCallback done, void* user) = 0;
    virtual bool isOpen() const = 0;
    // Marks a header usable for write. false for a null header or no data.
    virtual bool prepare(WaveHeader* header) = 0;
    // false while the buffer is still queued.
    virtual bool unprepare(WaveHeader* header) = 0;
    // Queues a prepared buffer behind the others; false when closed, not
    // prepared or already queued.
    virtual bool write(WaveHeader* header) = 0;
    // Resumes playing (the device plays from open on; this undoes a pause).
    virtual void restart() = 0;
    // Drops every queued buffer and reports each one done, in order.
    virtual void reset() = 0;
    // Stops the device. When it returns no callback is running or will run;
    // buffers still queued are dropped without a report.
    virtual void close() = 0;
};

// The program's output device: SDL audio. With no usable audio driver it
// reports no devices.
WaveOutDevice& systemWaveOut();
