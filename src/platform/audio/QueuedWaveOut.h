#pragma once
// The part of a wave output device that does not depend on where the bytes
// go: header bookkeeping and the in-order queue. A subclass starts and stops
// whatever pulls from the queue.
#include "platform/audio/WaveOut.h"
#include "platform/audio/WaveQueue.h"

class QueuedWaveOut : public WaveOutDevice {
public:
    bool open(const WaveFormat& format, WaveDoneCallback done, void* user) override;
    bool isOpen() const override { return open_; }
    bool prepare(WaveHeader* header) override;
    bool unprepare(WaveHeader* header) override;
    bool write(WaveHeader* header) override;
    void restart() override;
    void reset() override;
    void close() override;

    const WaveFormat& format() const { return format_; }

protected:
    // Starts pulling in the given format; false when that cannot be done.
    virtual bool startOutput(const WaveFormat& format) = 0;
    // Stops pulling; when it returns no pull is running.
    virtual void stopOutput() = 0;
    virtual void resumeOutput() {}

    WaveQueue queue_;

private:
    bool open_ = false;
    WaveFormat format_;
};
