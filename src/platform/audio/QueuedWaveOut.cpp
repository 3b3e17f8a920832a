/*
 * Keeps the open state of a wave output and the rules for its headers. open checks the format,
 * empties the queue and starts the subclass's output, which pulls what write appends. The open
 * flag gates write, restart, reset and close, while prepare and unprepare touch only header flags.
 */
#include "platform/audio/QueuedWaveOut.h"

bool QueuedWaveOut::open(const WaveFormat& format, WaveDoneCallback done, void* user)
{
    if (open_)
        return false;
    // Only plain PCM of the two widths a device plays.
    if (format.formatTag != kWaveFormatPcm || format.channels < 1 || format.channels > 2 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSec == 0)
        return false;
    queue_.clear();
    queue_.setCallback(done, user);
    if (!startOutput(format)) {
        queue_.setCallback(nullptr, nullptr);
        return false;
    }
    format_ = format;
    open_ = true;
    return true;
}

bool QueuedWaveOut::prepare(WaveHeader* header)
{
    if (!header || !header->data)
        return false;
    header->flags.fetch_or(kWaveHeaderPrepared);
    return true;
}

bool QueuedWaveOut::unprepare(WaveHeader* header)
{
    if (!header || (header->flags.load() & kWaveHeaderQueued))
        return false;
    header->flags.fetch_and(~kWaveHeaderPrepared);
    return true;
}

bool QueuedWaveOut::write(WaveHeader* header)
{
    if (!open_ || !header)
        return false;
    uint32_t f = header->flags.load();
    // Refusing a queued header keeps it in the queue at most once.
    if (!(f & kWaveHeaderPrepared) || (f & kWaveHeaderQueued))
        return false;
    queue_.push(header);
    return true;
}

void QueuedWaveOut::restart()
{
    if (open_)
        resumeOutput();
}

void QueuedWaveOut::reset()
{
    if (open_)
        queue_.reset();
}

void QueuedWaveOut::close()
{
    if (!open_)
        return;
    // stopOutput returns only when no pull is running, so emptying the queue and removing the
    // callback cannot race a report.
    stopOutput();
    queue_.clear();
    queue_.setCallback(nullptr, nullptr);
    open_ = false;
}
