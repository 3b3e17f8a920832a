#pragma once
// Sampled sound in the mixer's format: 16-bit signed PCM at 22050 Hz, mono or
// interleaved stereo. Positions into it are unsigned 24.8 fixed-point counts
// of 16-bit samples (a stereo frame is two samples).
#include <cstdint>

class QMWave {
public:
    explicit QMWave(bool stereo = false);
    QMWave(const QMWave&) = delete;
    QMWave& operator=(const QMWave&) = delete;
    virtual ~QMWave();

    virtual int isBuffered() const { return 0; }

    // Takes ownership of a block from std::malloc (freed with std::free),
    // replacing the current data; loop start 0, loop end bytes x 128.
    void adopt(int16_t* block, uint32_t bytes);

    int16_t* data = nullptr; // owned (see adopt)
    uint32_t size = 0;       // bytes of data
    int channels = 1;
    uint32_t loopStart = 0; // 24.8
    uint32_t loopEnd = 0;   // 24.8
    float volume = 1.0f;    // default volume of plays, the "volume factor"
    float pitchFactor = 1.0f;
    int category = 0; // default SoundCategory
};

// A ring of PCM buffers: a producer fills them one at a time while a voice
// plays them in turn. The base fields describe the buffer being played.
class QMBufferedWave : public QMWave {
public:
    static constexpr int kMaxBuffers = 32; // one bit each in the free mask

    // bytesPerChannel 0 gives a ring with no buffers of its own.
    QMBufferedWave(bool stereo, int bufferCount, uint32_t bytesPerChannel);
    ~QMBufferedWave() override;

    int isBuffered() const override { return 1; }

    // Producer side: the next buffer to fill, or null while the player has
    // not yet let go of it.
    int16_t* acquire();
    // Player side: frees the playing buffer and moves on to the next.
    void advance();
    // Zeroes every buffer.
    void clear();

    int bufferCount() const { return count_; }
    int16_t* buffer(int i) const { return buffers_[i]; }
    uint32_t bufferBytes() const { return bufferBytes_; }

private:
    int count_;
    int16_t** buffers_;
    int producer_ = 1;
    int playing_ = 0;
    uint32_t freeMask_ = 0;
    bool ownsBuffers_;
    uint32_t bufferBytes_;
};
