#include "platform/EventTranslator.h"

namespace {

// Decodes one UTF-8 sequence; malformed bytes give 0xFFFD and advance by one.
char32_t nextCodePoint(const unsigned char*& p)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        if ((*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

} // namespace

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

    if (alt)
        return;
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
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        const char32_t cp = nextCodePoint(p);
        if (cp > 0xFF)
            continue;
        Event e;
        e.type = EventType::Char;
        e.windowId = windowId;
        e.ch = static_cast<std::uint8_t>(cp);
        out_.push_back(e);
    }
}
