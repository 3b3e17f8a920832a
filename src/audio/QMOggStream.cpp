#include "audio/QMOggStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/WavLoader.h"
#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "engine/QMByteBuffer.h"

namespace {

constexpr uint32_t kOutputRate = 22050;
constexpr int kInputChunk = 4096;

// x kept within lo..hi, NaN taken as lo: safe to convert to an integer.
inline float bound(float x, float lo, float hi)
{
    x = x > lo ? x : lo;
    return x < hi ? x : hi;
}

// trunc(x x 32767) clamped to 16 bits (clamping before or after the
// truncation gives the same value).
inline int16_t toSample(float x)
{
    return static_cast<int16_t>(static_cast<int32_t>(bound(x * 32767.0f, -32768.0f, 32767.0f)));
}

int16_t clamp16(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// The mono mix of one source frame: the channels' sum, shifted down by one
// bit for each channel past the first (a stereo pair is halved, three channels
// are quartered).
inline int16_t monoSample(float** pcm, int channels, int i)
{
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
        sum += pcm[c][i];
    // The bound only guards the conversion: 2^30 is far beyond any sample.
    const int64_t v = static_cast<int32_t>(bound(sum * 32767.0f, -1073741824.0f, 1073741824.0f));
    // A Vorbis stream may carry up to 255 channels; a shift past the value's
    // width is undefined, and 31 bits already leave only the sign.
    return clamp16(v >> std::min(channels - 1, 31));
}

} // namespace

// Where the processor has AVX2 the conversions run eight samples a step; the
// same truncations and bounds give the same samples.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
int oggPcmToFrames(float** pcm, int sourceChannels, int available, int* consumed, uint32_t* phase,
                   uint32_t rate, bool stereoOut, int16_t* out, int maxFrames)
{
    int i = *consumed;
    if (i >= available || maxFrames <= 0)
        return 0;
    const float* left = pcm[0];
    const float* right = sourceChannels > 1 ? pcm[1] : pcm[0];
    int written = 0;
    if (rate % kOutputRate == 0 && *phase == 0) {
        // Whole steps (22050, 44100, ...): no remainder to carry.
        const int k = static_cast<int>(rate / kOutputRate);
        const int n = std::min(maxFrames, (available - i + k - 1) / k);
        if (stereoOut) {
            for (int f = 0; f < n; ++f) {
                out[2 * f] = toSample(left[i + f * k]);
                out[2 * f + 1] = toSample(right[i + f * k]);
            }
        } else {
            for (int f = 0; f < n; ++f)
                out[f] = monoSample(pcm, sourceChannels, i + f * k);
        }
        *consumed = i + n * k;
        return n;
    }
    // Source position += rate / 22050 a frame, kept exact as a whole part
    // and a remainder in 1/22050ths.
    uint32_t ph = *phase;
    for (; written < maxFrames && i < available; ++written) {
        if (stereoOut) {
            out[2 * written] = toSample(left[i]);
            out[2 * written + 1] = toSample(right[i]);
        } else {
            out[written] = monoSample(pcm, sourceChannels, i);
        }
        ph += rate;
        i += static_cast<int>(ph / kOutputRate);
        ph %= kOutputRate;
    }
    *consumed = i;
    *phase = ph;
    return written;
}

QMOggStream::QMOggStream(bool stereo) : wave(stereo, 2, kBufferFrames * 2) { wave.clear(); }

QMOggStream::~QMOggStream()
{
    loop = false;
    close(false);
    std::free(compressed_);
}

int QMOggStream::readInput()
{
    input_ = ogg_sync_buffer(&sync_, kInputChunk);
    if (!input_) {
        inputRead_ = 0;
        return 0;
    }
    inputRead_ = source_->readSome(input_, kInputChunk);
    if (inputRead_ < 0)
        inputRead_ = 0;
    ogg_sync_wrote(&sync_, inputRead_);
    return inputRead_;
}

void QMOggStream::releaseLibraries()
{
    if (streamReady_)
        ogg_stream_clear(&stream_);
    if (blockReady_)
        vorbis_block_clear(&block_);
    if (dspReady_)
        vorbis_dsp_clear(&dsp_);
    if (infoReady_) {
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    if (syncReady_)
        ogg_sync_clear(&sync_);
    streamReady_ = blockReady_ = dspReady_ = infoReady_ = syncReady_ = false;
    std::memset(&info_, 0, sizeof info_);
    pcm_ = nullptr;
    input_ = nullptr;
}

void QMOggStream::close(bool keepSource)
{
    if (!source_)
        return;
    releaseLibraries();
    if (!keepSource) {
        delete source_;
        source_ = nullptr;
        inputRead_ = 0;
        current_ = nullptr;
        writePos_ = 0;
        lastFilled_ = 0;
        consumed_ = 0;
        phase_ = 0;
        endOfStream_ = false;
        eosPage_ = false;
        finished_ = false;
        wave.clear();
    }
    available_ = 0;
}

bool QMOggStream::open(QMBuffer* source, bool keepSource)
{
    close(keepSource);
    source_ = source;
    if (!source_)
        return false;
    source_->seek(0);
    endOfStream_ = false;
    eosPage_ = false;
    finished_ = false;
    consumed_ = 0;
    available_ = 0;
    phase_ = 0;

    ogg_sync_init(&sync_);
    syncReady_ = true;
    readInput();
    if (ogg_sync_pageout(&sync_, &page_) != 1)
        return false;
    ogg_stream_init(&stream_, ogg_page_serialno(&page_));
    streamReady_ = true;
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
    infoReady_ = true;
    if (ogg_stream_pagein(&stream_, &page_) < 0)
        return false;
    if (ogg_stream_packetout(&stream_, &packet_) != 1)
        return false;
    if (vorbis_synthesis_headerin(&info_, &comment_, &packet_) < 0)
        return false;

    int headers = 1;
    while (headers < 3) {
        int r = ogg_sync_pageout(&sync_, &page_);
        if (r == 0) {
            if (readInput() == 0)
                return false; // the file ends inside its headers
            continue;
        }
        if (r < 0)
            continue;
        ogg_stream_pagein(&stream_, &page_);
        while (headers < 3) {
            r = ogg_stream_packetout(&stream_, &packet_);
            if (r == 0)
                break;
            if (r < 0 || vorbis_synthesis_headerin(&info_, &comment_, &packet_) < 0)
                return false;
            ++headers;
        }
    }
    // Rates past a megahertz are not sound and would overflow the step.
    if (info_.channels < 1 || info_.rate < 1 || info_.rate > 1000000)
        return false;
    readInput();
    if (vorbis_synthesis_init(&dsp_, &info_) != 0)
        return false;
    dspReady_ = true;
    if (vorbis_block_init(&dsp_, &block_) != 0)
        return false;
    blockReady_ = true;
    return true;
}

bool QMOggStream::reopen() { return open(source_, true); }

bool QMOggStream::attach(QMBuffer* stream, int32_t size)
{
    // The current source reads the old copy: it goes first.
    close(false);
    std::free(compressed_);
    compressed_ = nullptr;
    compressedSize_ = 0;
    if (!stream || size < 0 || size > stream->remaining())
        return false;
    compressed_ = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!compressed_)
        return false;
    compressedSize_ = size;
    QMByteBuffer* copy = nullptr;
    try {
        stream->readBytes(compressed_, size);
        copy = new QMByteBuffer(compressed_, 0, size);
    } catch (IOException* e) {
        deleteException(e);
    } catch (const std::bad_alloc&) {
    }
    if (copy && open(copy, false))
        return true;
    if (copy) {
        if (source_ == copy)
            close(false);
        else
            delete copy;
    }
    std::free(compressed_);
    compressed_ = nullptr;
    compressedSize_ = 0;
    return false;
}

// Decodes packets until one gives samples. The end is set only when nothing
// is left at all: no packet in the stream state, no page after the last one
// and no more input, so the final page's packets are always decoded.
bool QMOggStream::nextPacket()
{
    if (!dspReady_ || !blockReady_) {
        endOfStream_ = true;
        return false;
    }
    for (;;) {
        const int r = ogg_stream_packetout(&stream_, &packet_);
        if (r == 1) {
            // A packet the synthesis rejects is skipped.
            if (vorbis_synthesis(&block_, &packet_) == 0) {
                vorbis_synthesis_blockin(&dsp_, &block_);
                const int n = vorbis_synthesis_pcmout(&dsp_, &pcm_);
                if (n > 0) {
                    available_ = n;
                    return true;
                }
            }
            continue;
        }
        if (r < 0)
            continue; // a gap in the data
        if (eosPage_) {
            endOfStream_ = true;
            return false;
        }
        const int p = ogg_sync_pageout(&sync_, &page_);
        if (p == 1) {
            // Pages of another logical stream are not ours.
            if (ogg_stream_pagein(&stream_, &page_) == 0 && ogg_page_eos(&page_))
                eosPage_ = true;
            continue;
        }
        if (p < 0)
            continue;
        if (readInput() == 0) {
            endOfStream_ = true;
            return false;
        }
    }
}

// The used samples go back to the decoder; then whatever it still holds, or
// the next packet. Steps that went past the end of a packet carry into the
// next one, so the rate stays exact across packets.
bool QMOggStream::morePcm()
{
    for (;;) {
        int carry = 0;
        if (available_ > 0) {
            carry = consumed_ > available_ ? consumed_ - available_ : 0;
            vorbis_synthesis_read(&dsp_, available_);
            available_ = 0;
        }
        const int n = dspReady_ ? vorbis_synthesis_pcmout(&dsp_, &pcm_) : 0;
        if (n > 0)
            available_ = n;
        else if (!nextPacket())
            return false;
        consumed_ = carry;
        if (consumed_ < available_)
            return true;
    }
}

void QMOggStream::finishBuffer(uint32_t frames)
{
    lastFilled_ = frames;
    writePos_ = 0;
    ++completed_;
}

bool QMOggStream::fill(float)
{
    if (!source_)
        return true;
    if (!current_) {
        current_ = wave.acquire();
        if (!current_)
            return true; // every buffer is decoded ahead of the player
    }
    const int channels = wave.channels;
    if (consumed_ >= available_) {
        bool got = morePcm();
        if (!got && endOfStream_ && loop) {
            if (reopen())
                got = morePcm();
            else
                loop = false;
        }
        if (!got) {
            if (endOfStream_ && !loop) {
                // Pad the rest with silence and let the player have it.
                const uint32_t frames = writePos_;
                std::memset(current_ + frames * channels, 0,
                            (kBufferFrames - frames) * static_cast<size_t>(channels) * 2);
                finishBuffer(frames);
                current_ = nullptr;
                finished_ = true;
            }
            return true;
        }
    }
    const uint32_t rate = static_cast<uint32_t>(info_.rate);
    for (;;) {
        const int n = oggPcmToFrames(pcm_, info_.channels, available_, &consumed_, &phase_, rate, channels == 2,
                                     current_ + writePos_ * channels, kBufferFrames - static_cast<int>(writePos_));
        writePos_ += static_cast<uint32_t>(n);
        if (writePos_ >= static_cast<uint32_t>(kBufferFrames)) {
            finishBuffer(kBufferFrames);
            current_ = wave.acquire();
            return true;
        }
        if (consumed_ >= available_ && !morePcm())
            return true; // continued by the next call
    }
}

QMWave* decodeOggToWave(QMBuffer* stream, int32_t size)
{
    try {
        QMOggStream ogg(false);
        if (!ogg.attach(stream, size))
            return nullptr;
        // Decoded to its very end, never round again.
        ogg.loop = false;
        size_t capacity = 32768;
        size_t bytes = 0;
        auto* block = static_cast<uint8_t*>(std::malloc(capacity));
        if (!block)
            return nullptr;
        while (!ogg.finished()) {
            const uint32_t before = ogg.buffersCompleted();
            ogg.fill(0.0f);
            if (ogg.buffersCompleted() == before)
                continue;
            // As the player would: the buffer just completed becomes the
            // wave's data, and the one before is free to decode into.
            ogg.wave.advance();
            const size_t add = static_cast<size_t>(ogg.lastFilledLength()) * 2;
            if (bytes + add > kMaxWaveBytes) {
                std::free(block);
                return nullptr;
            }
            while (bytes + add > capacity)
                capacity *= 2;
            auto* grown = static_cast<uint8_t*>(std::realloc(block, capacity));
            if (!grown) {
                std::free(block);
                return nullptr;
            }
            block = grown;
            std::memcpy(block + bytes, ogg.wave.data, add);
            bytes += add;
        }
        if (bytes > 0) {
            if (auto* shrunk = static_cast<uint8_t*>(std::realloc(block, bytes)))
                block = shrunk;
        }
        QMWave* wave = new (std::nothrow) QMWave(false);
        if (!wave) {
            std::free(block);
            return nullptr;
        }
        wave->adopt(reinterpret_cast<int16_t*>(block), static_cast<uint32_t>(bytes));
        return wave;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
