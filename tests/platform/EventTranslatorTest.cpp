/*
 * Checks how key presses and UTF-8 text become queued events. Each test hands a translator a deque
 * to fill, feeds it calls, and compares the deque, flattened to one string by describe(), so a
 * missing, extra or misplaced event shows as a text difference. The translator keeps state between
 * calls, so the order of presses and releases matters.
 */
#include "platform/EventTranslator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Events written compactly: "D:Return" key down, "U:Return" key up,
// "C:9" a character, "T" the full-screen toggle.
std::string describe(const std::deque<Event>& events)
{
    auto keyName = [](Key k) -> std::string {
        switch (k) {
        case Key::Return: return "Return";
        case Key::Tab: return "Tab";
        case Key::Ctrl: return "Ctrl";
        case Key::Alt: return "Alt";
        default:
            // Letter keys have the codes of their capitals as values, so the cast prints the
            // letter.
            if (k >= Key::A && k <= Key::Z)
                return std::string(1, static_cast<char>(static_cast<int>(k)));
            return "?";
        }
    };
    std::string out;
    for (const Event& e : events) {
        if (!out.empty())
            out += ' ';
        switch (e.type) {
        case EventType::KeyDown: out += "D:" + keyName(e.key); break;
        case EventType::KeyUp: out += "U:" + keyName(e.key); break;
        case EventType::Char: out += "C:" + std::to_string(e.ch); break;
        case EventType::ToggleFullScreen: out += "T"; break;
        default: out += "other"; break;
        }
    }
    return out;
}

struct Mods {
    bool ctrl = false;
    bool alt = false;
};

TEST(EventTranslator, AltEnterTogglesAndNeverReachesTheKeys)
{
    std::deque<Event> out;
    EventTranslator t(out);
    t.keyDown(1, Key::Alt, false, false, true, false);
    t.keyDown(1, Key::Return, false, false, true, false);
    t.keyDown(1, Key::Return, false, false, true, true); // held: auto-repeat
    // This release carries no Alt flag yet must still be dropped, so the translator has to
    // remember that the toggle took the press.
    t.keyUp(1, Key::Return, false, false, false);        // Alt let go first
    t.keyUp(1, Key::Alt, false, false, false);
    EXPECT_EQ(describe(out), "D:Alt T U:Alt");

    out.clear();
    // The same translator must let a plain Enter through again: the remembered press ends with its
    // release.
    t.keyDown(1, Key::Return, false, false, false, false);
    t.keyUp(1, Key::Return, false, false, false);
    EXPECT_EQ(describe(out), "D:Return U:Return");
}

TEST(EventTranslator, CharactersMadeFromKeys)
{
    struct Case {
        Key key;
        Mods mods;
        bool repeat;
        const char* expected;
    };
    // Ctrl with a letter gives its place in the alphabet (V is the 22nd, so 22), unless Alt is
    // down too; a plain letter gives only its key event.
    const Case cases[] = {
        {Key::Tab, {}, false, "D:Tab C:9"},
        {Key::Tab, {true, false}, false, "D:Tab"},
        {Key::Tab, {false, true}, false, "D:Tab"},
        {letterKey('V'), {true, false}, false, "D:V C:22"},
        {Key::A, {true, false}, true, "D:A C:1"},
        {Key::Z, {true, false}, false, "D:Z C:26"},
        {letterKey('V'), {true, true}, false, "D:V"},
        {letterKey('V'), {}, false, "D:V"},
        {Key::Return, {true, false}, false, "D:Return"},
    };
    for (const Case& c : cases) {
        std::deque<Event> out;
        EventTranslator t(out);
        t.keyDown(7, c.key, false, c.mods.ctrl, c.mods.alt, c.repeat);
        EXPECT_EQ(describe(out), c.expected) << static_cast<int>(c.key) << " ctrl " << c.mods.ctrl;
        for (const Event& e : out)
            EXPECT_EQ(e.windowId, 7u);
    }
}

TEST(EventTranslator, TextBecomesLatin1Bytes)
{
    struct Case {
        const char* utf8;
        const char* expected;
    };
    // A two-byte sequence joins its low bits: C3 A9 gives 3 x 64 + 41 = 233. Characters above 255
    // and broken bytes are dropped, while the text around them is kept.
    const Case cases[] = {
        {"a", "C:97"},
        {"Az~", "C:65 C:122 C:126"},
        {"\xC3\xA9", "C:233"}, // U+00E9
        {"\xC2\x81", "C:129"}, // U+0081
        {"\xE2\x82\xAC", ""},  // U+20AC has no byte
        {"x\xF0\x9F\x98\x80y", "C:120 C:121"},
        {"\xC3", ""}, // cut short
        {"\xFF"
         "b",
         "C:98"}, // not UTF-8 at all
        {"", ""},
    };
    for (const Case& c : cases) {
        std::deque<Event> out;
        EventTranslator t(out);
        t.text(1, c.utf8);
        EXPECT_EQ(describe(out), c.expected) << c.utf8;
    }
}

} // namespace
