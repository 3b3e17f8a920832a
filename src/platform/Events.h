#pragma once
// The event pump: system events in our own vocabulary, one at a time.
#include <cstdint>

enum class EventType : std::uint8_t {
    None,
    Quit,  // the session asks the program to end (also SIGINT/SIGTERM)
    Close, // the user closes the main window
    FocusGained,
    FocusLost,
    Minimised,
    Restored,
    Maximised, // the user asked to maximise (a full-screen toggle for us)
    Exposed,
    KeyDown, // with auto-repeat
    KeyUp,
    Char,      // an 8-bit character code (see Event::ch)
    MouseDown, // every press, the second of a double click included
    MouseUp,
    MouseWheel,
    MouseMove,
    ToggleFullScreen, // Alt+Enter; that Enter never arrives as a key
    Wake,             // posted by postWakeEvent
    WindowLost,       // another program destroyed the window; it shows nothing any more
    DisplayLost,      // the connection to the display broke; no window shows anything any more
};

// Keys the program reacts to. Letters have their upper-case code.
enum class Key : int {
    None = 0,
    Tab = 9,
    A = 'A',
    Z = 'Z',
    Shift = 0x100,
    Ctrl,
    Alt,
    Space,
    Up,
    Down,
    Left,
    Right,
    Backspace,
    Delete,
    PageUp,
    PageDown,
    Return,
    Escape,
    Other,
};

// The key of an upper-case letter 'A'..'Z'.
constexpr Key letterKey(char upper) { return static_cast<Key>(upper); }

enum class PointerButton : std::uint8_t { Left, Middle, Right, Other };

struct Event {
    EventType type = EventType::None;
    std::uint32_t windowId = 0; // 0 for events of no window
    Key key = Key::None;        // KeyDown, KeyUp
    bool repeat = false;        // KeyDown from auto-repeat
    bool shift = false;         // modifiers held, for key events
    bool ctrl = false;
    bool alt = false;
    // Char: the character as one byte. Text is read as Latin-1 (code points
    // up to 255 keep their value; anything above has no byte and is dropped).
    // Tab and Ctrl+letter (1..26) are made from the key events, which is the
    // only way they arrive.
    std::uint8_t ch = 0;
    PointerButton button = PointerButton::Left; // MouseDown, MouseUp
    int clicks = 1;
    int wheel = 0; // MouseWheel: notches, > 0 away from the user
    int x = 0;     // mouse events: client coordinates
    int y = 0;
};

// Takes the next event; false when none waits. Never blocks.
bool pollEvent(Event& event);

// Whether an event waits, without taking it.
bool eventPending();

// Whether a Quit (the session's, SIGINT's or SIGTERM's) waits among the
// events, without taking any.
bool quitPending();

// Wakes the pump with a Wake event. Safe from any thread.
void postWakeEvent();

// Where the display connection breaks while the system's own event handling
// is reading it, the window system library cannot go on: it stops the
// process on an assertion. `endRun` is run there instead; it must end the
// process itself, after saving what the run must keep. Null (the default)
// leaves that case to the library.
void setDisplayLostWhilePumpingExit(void (*endRun)());
