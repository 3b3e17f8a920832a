#pragma once
// The in-order queue of written buffers behind a wave output device: the
// device's thread pulls bytes from it, and every buffer whose last byte has
// been pulled is reported done, exactly once and in write order.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/audio/WaveOut.h"

class WaveQueue {
public:
    // The callback runs under the queue's lock, so reports stay in order
    // even when reset and pull race; it must not call back into the queue.
    void setCallback(WaveDoneCallback done, void* user);

    void push(WaveHeader* header);

    // Fills out with the next bytes of the queued buffers; what the queue
    // cannot supply is silence (zero bytes: 16-bit signed samples).
    void pull(uint8_t* out, size_t bytes);

    // Drops every queued buffer, reporting each one done.
    void reset();
    // Drops every queued buffer without a report.
    void clear();

    size_t queued() const;
    // Bytes of the front buffer not yet pulled (0 when empty).
    size_t frontRemaining() const;

private:
    void finish(WaveHeader* header, bool report);

    mutable std::mutex mutex_;
    std::deque<WaveHeader*> queue_;
    size_t offset_ = 0; // bytes of the front buffer already pulled
    WaveDoneCallback done_ = nullptr;
    void* user_ = nullptr;
};
