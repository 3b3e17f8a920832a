/*
 * Holds written headers in a deque and copies their bytes out in order, reporting each through the
 * callback as it ends. offset_ counts the consumed bytes of the front header, so it goes back to
 * zero when that header leaves. One mutex covers the deque, the offset and the callback; finish
 * takes no lock itself and is called with it held.
 */
#include "platform/audio/WaveQueue.h"

#include <algorithm>
#include <cstring>

void WaveQueue::setCallback(WaveDoneCallback done, void* user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = done;
    user_ = user;
}

void WaveQueue::push(WaveHeader* header)
{
    std::lock_guard<std::mutex> lock(mutex_);
    header->flags.fetch_and(~kWaveHeaderDone);
    header->flags.fetch_or(kWaveHeaderQueued);
    queue_.push_back(header);
}

void WaveQueue::finish(WaveHeader* header, bool report)
{
    uint32_t f = header->flags.load();
    // The flags change before the report, so the callback already sees the header done and no
    // longer queued.
    header->flags.store((f & ~kWaveHeaderQueued) | kWaveHeaderDone);
    if (report && done_)
        done_(header, user_);
}

void WaveQueue::pull(uint8_t* out, size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (bytes > 0)
                std::memset(out, 0, bytes);
            return;
        }
        WaveHeader* front = queue_.front();
        // Tested before the bytes == 0 return, so a buffer whose last byte exactly fills the
        // request is reported in this same pull, and an empty buffer ends without a copy.
        if (offset_ >= front->length) {
            queue_.pop_front();
            offset_ = 0;
            finish(front, true);
            continue;
        }
        if (bytes == 0)
            return;
        size_t n = std::min<size_t>(front->length - offset_, bytes);
        std::memcpy(out, front->data + offset_, n);
        out += n;
        bytes -= n;
        offset_ += n;
    }
}

void WaveQueue::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
        WaveHeader* front = queue_.front();
        queue_.pop_front();
        finish(front, true);
    }
    offset_ = 0;
}

void WaveQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
        WaveHeader* front = queue_.front();
        queue_.pop_front();
        finish(front, false);
    }
    offset_ = 0;
}

size_t WaveQueue::queued() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

size_t WaveQueue::frontRemaining() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty())
        return 0;
    size_t length = queue_.front()->length;
    return length > offset_ ? length - offset_ : 0;
}
