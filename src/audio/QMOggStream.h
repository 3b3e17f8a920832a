#pragma once
// Ogg Vorbis decoding into the mixer's format (16-bit, 22050 Hz, stereo or
// mono): streamed a buffer at a time into a two-buffer ring for music, or
// whole into a wave for sound effects.
#include <cstdint>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "audio/QMWave.h"

class QMBuffer;

// Turns decoded float samples into output frames, stepping through the source
// at rate / 22050 source samples per frame. The step is exact and fractional:
// *phase keeps the part of a source sample (in 1/22050ths) between calls, so
// 44100 Hz takes every second sample, 48000 Hz advances 2.1768.. a frame and
// a rate below 22050 repeats samples instead of playing fast.
//
// Stereo output: left = trunc(pcm[0] x 32767), right = trunc(pcm[1] x 32767)
// (a mono source feeds both), each clamped to 16 bits. Mono output: the sum
// of the source channels x 32767, truncated, then shifted right
// arithmetically by one bit for each channel past the first, then clamped.
//
// Writes at most maxFrames frames to out while *consumed < available and
// returns how many; *consumed moves on and may pass available by what the
// last step skipped.
int oggPcmToFrames(float** pcm, int sourceChannels, int available, int* consumed, uint32_t* phase, uint32_t rate,
                   bool stereoOut, int16_t* out, int maxFrames);

class QMOggStream {
public:
    static constexpr int kBufferFrames = 8192;

    explicit QMOggStream(bool stereo);
    QMOggStream(const QMOggStream&) = delete;
    QMOggStream& operator=(const QMOggStream&) = delete;
    ~QMOggStream();

    // Copies size bytes of a whole Ogg Vorbis file from the stream and opens
    // the copy; false when the read fails or the file is not Ogg Vorbis.
    bool attach(QMBuffer* stream, int32_t size);
    // Starts decoding source (owned from now on) from its beginning; the
    // current source is closed first, and kept when keepSource is set.
    bool open(QMBuffer* source, bool keepSource);
    void close(bool keepSource);
    // Decodes into the ring until the buffer being filled is full, or the
    // data run out for now. The step length is not used.
    bool fill(float dt);
    // Back to the start of the same file.
    bool reopen();

    QMBufferedWave wave;
    bool loop = true;

    // The last fill ran out of data on a stream that does not loop.
    bool finished() const { return finished_; }
    uint32_t writePosition() const { return writePos_; }
    uint32_t lastFilledLength() const { return lastFilled_; }
    int16_t* currentBuffer() const { return current_; }
    // Ring buffers completed so far (full or, at the end, padded).
    uint32_t buffersCompleted() const { return completed_; }
    int sourceRate() const { return info_.rate > 0 ? static_cast<int>(info_.rate) : 0; }
    int sourceChannels() const { return info_.channels; }

private:
    int readInput();
    bool nextPacket();
    bool morePcm();
    void releaseLibraries();
    void finishBuffer(uint32_t frames);

    ogg_sync_state sync_{};
    ogg_stream_state stream_{};
    ogg_page page_{};
    ogg_packet packet_{};
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    bool syncReady_ = false;
    bool streamReady_ = false;
    bool infoReady_ = false;
    bool dspReady_ = false;
    bool blockReady_ = false;

    QMBuffer* source_ = nullptr;
    char* input_ = nullptr;
    int32_t inputRead_ = 0;
    bool endOfStream_ = false;
    bool eosPage_ = false;
    bool finished_ = false;
    uint32_t writePos_ = 0;
    uint32_t lastFilled_ = 0;
    uint32_t completed_ = 0;
    float** pcm_ = nullptr;
    int available_ = 0;
    int consumed_ = 0;
    uint32_t phase_ = 0;
    int16_t* current_ = nullptr;
    int32_t compressedSize_ = 0;
    uint8_t* compressed_ = nullptr;
};

// Decodes size bytes of Ogg Vorbis from the stream whole into a new mono
// wave, to the file's last sample; null when it is not Ogg Vorbis or too long
// for a wave.
QMWave* decodeOggToWave(QMBuffer* stream, int32_t size);
