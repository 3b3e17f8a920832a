/*
 * Turns raw key and text input into Event records appended to out_. A key press can yield a
 * KeyDown and also a Char for Tab or a Ctrl letter, while ordinary characters arrive through text.
 */
#include "platform/EventTranslator.h"

#include "platform/Clipboard.h"

void EventTranslator::keyDown(std::uint32_t windowId, Key key, bool shift, bool ctrl, bool alt, bool repeat)
{
    Event e;
    e.windowId = windowId;
    e.key = key;
    e.shift = shift;
    e.ctrl = ctrl;
    e.alt = alt;
    e.repeat = repeat;
    if (key == Key::Return && alt) {
        // The accelerator: one toggle per press, however long it is held.
        swallowReturnUp_ = true;
        if (!repeat) {
            e.type = EventType::ToggleFullScreen;
            e.key = Key::None;
            out_.push_back(e);
        }
        return;
    }
    e.type = EventType::KeyDown;
    out_.push_back(e);

    // With Alt held, a key press produces no Char.
    if (alt)
        return;
    // Ctrl with a letter gives its control code, so Ctrl+C becomes 3. This relies on Key::A to
    // Key::Z being consecutive.
    int ch = 0;
    if (key == Key::Tab && !ctrl)
        ch = 9;
    else if (ctrl && key >= Key::A && key <= Key::Z)
        ch = static_cast<int>(key) - static_cast<int>(Key::A) + 1;
    if (ch) {
        Event c;
        c.type = EventType::Char;
        c.windowId = windowId;
        c.ch = static_cast<std::uint8_t>(ch);
        c.shift = shift;
        c.ctrl = ctrl;
        c.repeat = repeat;
        out_.push_back(c);
    }
}

void EventTranslator::keyUp(std::uint32_t windowId, Key key, bool shift, bool ctrl, bool alt)
{
    // Drops the release belonging to the toggle even if Alt was let go first, so no KeyUp appears
    // without its KeyDown.
    if (key == Key::Return && swallowReturnUp_) {
        swallowReturnUp_ = false;
        return;
    }
    Event e;
    e.type = EventType::KeyUp;
    e.windowId = windowId;
    e.key = key;
    e.shift = shift;
    e.ctrl = ctrl;
    e.alt = alt;
    out_.push_back(e);
}

void EventTranslator::text(std::uint32_t windowId, const char* utf8)
{
    if (!utf8)
        return;
    // Typed text takes the same 8-bit reading as pasted text.
    for (char c : narrowUtf8(utf8)) {
        Event e;
        e.type = EventType::Char;
        e.windowId = windowId;
        e.ch = static_cast<std::uint8_t>(c);
        out_.push_back(e);
    }
}
