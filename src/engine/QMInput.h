#pragma once
// The mouse and keyboard state of the program. The shell feeds it events as
// they arrive; the game polls it once per frame into pressed/released edges
// and a cursor position in game coordinates. Main thread only.
#include <cstdint>
#include <functional>

#include "platform/Events.h"

// Button bits of pressed, released, polledButtons and buttons.
enum MouseButton : int {
    MouseLeft = 1,
    MouseMiddle = 2,
    MouseRight = 4,
    MouseWheelUp = 8,
    MouseWheelDown = 16,
};

// Bits of heldKeys.
enum HeldKey : int {
    HeldShift = 1,
    HeldCtrl = 2,
    HeldUp = 4,
    HeldDown = 8,
    HeldLeft = 16,
    HeldRight = 32,
    HeldSpace = 64,
};

// Codes queued for special keys; typed characters are queued as their own
// 8-bit code, so a typed Tab also reads as 9.
enum KeyCode : std::uint8_t {
    KeyUp = 1,
    KeyDown = 2,
    KeyLeft = 3,
    KeyRight = 4,
    KeyBackspace = 5,
    KeyDelete = 6,
    KeyPageUp = 7,
    KeyPageDown = 8,
    KeyEnter = 9,
    KeyEscape = 16,
};

enum class MouseMessage { LeftDown, LeftUp, MiddleDown, MiddleUp, RightDown, RightUp, Wheel, Move };
enum class KeyMessage { KeyDown, KeyUp, Char };

class QMInput {
public:
    static constexpr int QueueSize = 32;

    int pressed = 0;
    int released = 0;
    int cursorX = 0;
    int cursorY = 0;
    std::uint8_t keyQueue[QueueSize] = {};
    std::uint8_t keyCount = 0;
    int polledButtons = 0;
    int buttons = 0;
    // Buttons that went down since the last poll. A tap whose press and
    // release both fall between two polls (a touchpad's tap-to-click does
    // this) still shows as a press at the next poll and a release at the one
    // after, instead of leaving no edge at all.
    int downSincePoll = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int heldKeys = 0;

    // Where poll reads the pointer, in client coordinates of the main window.
    // Empty: the shell's main window (0, 0 while there is none). Test seam.
    std::function<void(int& x, int& y)> cursorSource;

    // wheelDelta: for Wheel, > 0 away from the user.
    void onMouseMessage(MouseMessage message, int wheelDelta = 0);
    // key: a Key value for KeyDown/KeyUp, the 8-bit character for Char.
    void onKeyMessage(KeyMessage message, int key);
    void onKeyMessage(KeyMessage message, Key key) { onKeyMessage(message, static_cast<int>(key)); }

    void pushKey(std::uint8_t code);
    std::uint8_t popKey();
    std::uint8_t peekKey() const;
    void clearKeys();

    // Once per frame: cursor, then edges, then the wheel bits drop.
    void poll();
    void updateEdges(int now);

    // On deactivation: nothing stays held, neither keys nor buttons, so a
    // drag does not go on after the player switched away.
    void clearHeld();
};

// The program's single input state; made and deleted by the UI runtime.
// Null while it does not exist, and then the shell forwards nothing.
extern QMInput* uiInput;
