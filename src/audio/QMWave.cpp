/*
 * Owns the PCM memory behind sampled sounds: one block for a plain wave, a fixed ring of equal
 * blocks for a buffered one. In a ring, freeMask_ links the two sides: acquire() hands out a
 * buffer only while its bit is set, and advance() sets the bit of the buffer just played. The
 * base's data pointer follows the playing buffer and does not own it.
 */
#include "audio/QMWave.h"

#include <cstdlib>
#include <cstring>
#include <new>

QMWave::QMWave(bool stereo) : channels(stereo ? 2 : 1) {}

QMWave::~QMWave() { std::free(data); }

void QMWave::adopt(int16_t* block, uint32_t bytes)
{
    if (block != data)
        std::free(data);
    data = block;
    size = block ? bytes : 0;
    loopStart = 0;
    // Two bytes make a sample and a sample counts 256, hence 128 per byte: 11024 bytes are 5512
    // samples, or 1411072.
    loopEnd = size * 128u;
}

QMBufferedWave::QMBufferedWave(bool stereo, int bufferCount, uint32_t bytesPerChannel)
    : QMWave(stereo), count_(bufferCount < 1 ? 1 : (bufferCount > kMaxBuffers ? kMaxBuffers : bufferCount)),
      ownsBuffers_(bytesPerChannel != 0), bufferBytes_(bytesPerChannel * static_cast<uint32_t>(channels))
{
    buffers_ = static_cast<int16_t**>(std::calloc(static_cast<size_t>(count_), sizeof(int16_t*)));
    if (!buffers_)
        throw std::bad_alloc();
    if (bufferBytes_ > 0) {
        for (int i = 0; i < count_; ++i) {
            buffers_[i] = static_cast<int16_t*>(std::calloc(bufferBytes_, 1));
            if (!buffers_[i]) {
                // A constructor that throws never has its destructor run, so the buffers made so
                // far are freed here.
                for (int j = 0; j < i; ++j)
                    std::free(buffers_[j]);
                std::free(buffers_);
                throw std::bad_alloc();
            }
        }
    }
    data = buffers_[0];
    size = bufferBytes_;
    loopStart = 0;
    loopEnd = size * 128u;
    // Buffer 0 starts out playing. With three buffers acquire() gives 1, then 2, then null until
    // advance() releases 0.
    for (int i = 1; i < count_; ++i)
        freeMask_ |= 1u << i;
}

QMBufferedWave::~QMBufferedWave()
{
    // The base would free the playing buffer as if it owned it.
    data = nullptr;
    if (ownsBuffers_)
        for (int i = 0; i < count_; ++i)
            std::free(buffers_[i]);
    std::free(buffers_);
}

int16_t* QMBufferedWave::acquire()
{
    // A one-buffer ring has producer index 1, whose bit is never set.
    const uint32_t bit = producer_ < kMaxBuffers ? 1u << producer_ : 0u;
    if (!(freeMask_ & bit))
        return nullptr;
    freeMask_ &= ~bit;
    int16_t* b = buffers_[producer_];
    producer_ = producer_ + 1 >= count_ ? 0 : producer_ + 1;
    return b;
}

void QMBufferedWave::advance()
{
    freeMask_ |= 1u << playing_;
    playing_ = playing_ + 1 >= count_ ? 0 : playing_ + 1;
    data = buffers_[playing_];
    // The player claims its new buffer even if it was never acquired, so acquire() cannot hand it
    // out while it plays.
    freeMask_ &= ~(1u << playing_);
}

void QMBufferedWave::clear()
{
    if (bufferBytes_ == 0)
        return;
    for (int i = 0; i < count_; ++i)
        if (buffers_[i])
            std::memset(buffers_[i], 0, bufferBytes_);
}
