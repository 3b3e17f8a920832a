/*
 * Gathers mouse and key messages between frames and turns them into state the game can read. Mouse
 * messages set bits in buttons and downSincePoll, which poll compares with polledButtons to get
 * pressed and released. Keys do not wait for poll: their codes go straight into a first-in,
 * first-out queue, while Shift, Ctrl, Space and the arrows are also tracked as bits in heldKeys.
 */
#include "engine/QMInput.h"
#include "engine/EngineState.h"

#include "engine/WinShell.h"
#include "platform/Window.h"

QMInput* uiInput = nullptr;

void QMInput::onMouseMessage(MouseMessage message, int wheelDelta)
{
    switch (message) {
    case MouseMessage::LeftDown:
        buttons |= MouseLeft;
        downSincePoll |= MouseLeft;
        break;
    case MouseMessage::LeftUp: buttons &= ~MouseLeft; break;
    case MouseMessage::MiddleDown:
        buttons |= MouseMiddle;
        downSincePoll |= MouseMiddle;
        break;
    case MouseMessage::MiddleUp: buttons &= ~MouseMiddle; break;
    case MouseMessage::RightDown:
        buttons |= MouseRight;
        downSincePoll |= MouseRight;
        break;
    case MouseMessage::RightUp: buttons &= ~MouseRight; break;
    case MouseMessage::Wheel:
        if (wheelDelta < 0)
            buttons |= MouseWheelDown;
        else if (wheelDelta > 0)
            buttons |= MouseWheelUp;
        break;
    case MouseMessage::Move: break;
    }
}

void QMInput::onKeyMessage(KeyMessage message, int key)
{
    if (message == KeyMessage::Char) {
        const int ch = key & 0xFF;
        // With Ctrl held, control characters become letters: 3 is queued as 99, 'c'. Other
        // characters are dropped.
        if (heldKeys & HeldCtrl) {
            if (ch >= 1 && ch <= 26)
                pushKey(static_cast<std::uint8_t>(ch + 96));
            return;
        }
        // Low codes stand for special keys in the queue, so most control characters are kept out:
        // a typed 8 would read as KeyPageDown.
        if (ch == 9 || ch == 22 || (ch >= 32 && ch <= 126) || (ch >= 129 && ch <= 255))
            pushKey(static_cast<std::uint8_t>(ch));
        return;
    }
    const bool down = message == KeyMessage::KeyDown;
    int held = 0;
    int code = 0;
    switch (static_cast<Key>(key)) {
    case Key::Shift: held = HeldShift; break;
    case Key::Ctrl: held = HeldCtrl; break;
    // Space sets no code here, as its character 32 is queued through Char.
    case Key::Space: held = HeldSpace; break;
    case Key::Up:
        held = HeldUp;
        code = KeyUp;
        break;
    case Key::Down:
        held = HeldDown;
        code = KeyDown;
        break;
    case Key::Left:
        held = HeldLeft;
        code = KeyLeft;
        break;
    case Key::Right:
        held = HeldRight;
        code = KeyRight;
        break;
    case Key::Backspace: code = KeyBackspace; break;
    case Key::Delete: code = KeyDelete; break;
    case Key::PageUp: code = KeyPageUp; break;
    case Key::PageDown: code = KeyPageDown; break;
    case Key::Return: code = KeyEnter; break;
    case Key::Escape: code = KeyEscape; break;
    default: break;
    }
    if (down) {
        heldKeys |= held;
        if (code)
            pushKey(static_cast<std::uint8_t>(code));
    } else {
        heldKeys &= ~held;
    }
}

void QMInput::pushKey(std::uint8_t code)
{
    // When 32 codes are waiting, the new one is dropped and the older ones stay in order.
    if (keyCount < QueueSize)
        keyQueue[keyCount++] = code;
}

std::uint8_t QMInput::popKey()
{
    if (keyCount == 0)
        return 0;
    const std::uint8_t code = keyQueue[0];
    for (int i = 1; i < keyCount; ++i)
        keyQueue[i - 1] = keyQueue[i];
    --keyCount;
    return code;
}

std::uint8_t QMInput::peekKey() const { return keyCount ? keyQueue[0] : 0; }

void QMInput::clearKeys() { keyCount = 0; }

void QMInput::poll()
{
    int x = 0;
    int y = 0;
    if (cursorSource)
        cursorSource(x, y);
    else if (Window* window = WinShell::mainWindow())
        window->cursorPosition(x, y);
    cursorX = static_cast<int>(static_cast<float>(x) * scaleX);
    cursorY = static_cast<int>(static_cast<float>(y) * scaleY);
    const int now = buttons & 0xFFFF;
    // Up now and up at the last poll, but pressed in between: a whole tap.
    const int tapped = downSincePoll & ~now & ~polledButtons;
    // For a left tap now is 0 and tapped 1, so pressed becomes 1 and polledButtons 1; the next
    // poll, with nothing down, gives released 1.
    updateEdges(now | tapped);
    downSincePoll = 0;
    // The wheel has no up message, so its bits are dropped here, after the edges have been taken.
    buttons &= ~(MouseWheelUp | MouseWheelDown);
}

void QMInput::updateEdges(int now)
{
    // XOR marks the bits that differ: polledButtons 1 and now 4 give changed 5, pressed 4 and
    // released 1.
    const int changed = (now ^ polledButtons) & 0xFFFF;
    pressed = changed & now;
    released = changed & ~now;
    polledButtons = now;
}

void QMInput::clearHeld()
{
    // polledButtons is left alone, so the next poll still reports buttons that were down as
    // released. Queued keys stay too.
    heldKeys = 0;
    buttons = 0;
    downSincePoll = 0;
}
