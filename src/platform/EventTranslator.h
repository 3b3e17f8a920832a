#pragma once
// Turns raw key and text input into our events: the rules that the system's
// own events do not give us. Alt+Enter becomes ToggleFullScreen and its
// Enter is never seen, neither down nor up. Tab and Ctrl+letter produce
// their character (9, and 1..26), which arrives in no text event. Text is
// cut into 8-bit characters: code points up to 255 (Latin-1), others dropped.
#include <deque>

#include "platform/Events.h"

class EventTranslator {
public:
    explicit EventTranslator(std::deque<Event>& out) : out_(out) {}

    void keyDown(std::uint32_t windowId, Key key, bool shift, bool ctrl, bool alt, bool repeat);
    void keyUp(std::uint32_t windowId, Key key, bool shift, bool ctrl, bool alt);
    void text(std::uint32_t windowId, const char* utf8);

private:
    std::deque<Event>& out_;
    bool swallowReturnUp_ = false;
};
