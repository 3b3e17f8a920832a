/*
 * Records calls on top of the queued output and lets a test pull bytes from its queue by hand.
 */
#include "platform/audio/FakeWaveOut.h"

bool FakeWaveOut::write(WaveHeader* header)
{
    if (!QueuedWaveOut::write(header))
        return false;
    written.push_back(header);
    return true;
}

void FakeWaveOut::reset()
{
    ++resets;
    QueuedWaveOut::reset();
}

void FakeWaveOut::close()
{
    // Asked before the base closes, so closing an unopened device adds nothing.
    if (isOpen())
        ++closes;
    QueuedWaveOut::close();
}

std::vector<uint8_t> FakeWaveOut::play(size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    queue_.pull(out.data(), bytes);
    return out;
}

bool FakeWaveOut::finishNext()
{
    if (queue_.queued() == 0)
        return false;
    play(queue_.frontRemaining());
    return true;
}
