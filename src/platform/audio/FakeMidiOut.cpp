/*
 * Imitates a MIDI stream for tests by logging calls, tracking an open flag and moving borrowed
 * headers through a queue. A header must be prepared, then queued, then returned before it can be
 * unprepared; flag bits in the header itself carry that state. Calls are logged before they are
 * judged, so refused ones appear too.
 */
#include "platform/audio/FakeMidiOut.h"

#include <cstdio>

// Counts the call as well as judging it, so ask once per operation. Callers test their other
// conditions first, and a call refused by those is not counted: with failingCall 2, an out on a
// closed device does not use up a turn.
bool FakeMidiOut::fails(const std::string& op)
{
    int n = 0;
    for (auto& entry : callCounts_)
        if (entry.first == op)
            n = ++entry.second;
    if (n == 0) {
        callCounts_.emplace_back(op, 1);
        n = 1;
    }
    return failing == op && (failingCall == 0 || failingCall == n);
}

bool FakeMidiOut::open(MidiDoneCallback done, void* user)
{
    log.push_back("open");
    if (devices <= 0 || open_ || fails("open"))
        return false;
    open_ = true;
    done_ = done;
    user_ = user;
    return true;
}

// Forgets queued buffers without reporting them, and their queued flag stays set.
void FakeMidiOut::close()
{
    log.push_back("close");
    open_ = false;
    done_ = nullptr;
    user_ = nullptr;
    queue_.clear();
}

bool FakeMidiOut::setTimeDivision(uint32_t ticksPerQuarter)
{
    log.push_back("timediv " + std::to_string(ticksPerQuarter));
    return open_ && !fails("timediv");
}

bool FakeMidiOut::setTempo(uint32_t microsecondsPerQuarter)
{
    log.push_back("tempo " + std::to_string(microsecondsPerQuarter));
    return open_ && !fails("tempo");
}

bool FakeMidiOut::prepare(MidiHeader* header)
{
    log.push_back("prepare");
    if (!open_ || !header || fails("prepare"))
        return false;
    header->flags |= kMidiHeaderPrepared;
    return true;
}

bool FakeMidiOut::unprepare(MidiHeader* header)
{
    log.push_back("unprepare");
    // A real stream refuses to let go of a buffer it still plays.
    if (!open_ || !header || (header->flags & kMidiHeaderQueued) || fails("unprepare"))
        return false;
    header->flags &= ~kMidiHeaderPrepared;
    return true;
}

bool FakeMidiOut::streamOut(MidiHeader* header)
{
    log.push_back("out");
    if (!open_ || !header || !(header->flags & kMidiHeaderPrepared) || fails("out"))
        return false;
    header->flags |= kMidiHeaderQueued;
    queue_.push_back(header);
    return true;
}

bool FakeMidiOut::restart()
{
    log.push_back("restart");
    return open_ && !fails("restart");
}

bool FakeMidiOut::pause()
{
    log.push_back("pause");
    return open_ && !fails("pause");
}

bool FakeMidiOut::stop()
{
    log.push_back("stop");
    if (!open_ || fails("stop"))
        return false;
    // The count is taken before any callback runs, so a buffer queued again from the callback does
    // not prolong the loop.
    if (!keepBuffersOnStop)
        returnBuffers(static_cast<int>(queue_.size()));
    return true;
}

bool FakeMidiOut::shortMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    char line[32];
    std::snprintf(line, sizeof line, "msg %02x %02x %d", status, data1, data2);
    log.push_back(line);
    return open_ && !fails("msg");
}

void FakeMidiOut::returnBuffers(int n)
{
    for (int i = 0; i < n && !queue_.empty(); ++i) {
        MidiHeader* h = queue_.front();
        queue_.pop_front();
        // Unqueued before the callback, which therefore sees a header that can be unprepared or
        // queued again.
        h->flags &= ~kMidiHeaderQueued;
        if (done_)
            done_(h, user_);
    }
}

std::vector<std::string> FakeMidiOut::calls(const std::string& prefix) const
{
    std::vector<std::string> out;
    // Matches at the start of the line only, so "prepare" does not pick up "unprepare"; an empty
    // prefix returns the whole log.
    for (const auto& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}
