/*
 * Feeds QMInput scripted key and mouse messages and checks what a reader of it gets: the queue of
 * key codes, the held keys, and the button edges and cursor of each poll. Key messages reach the
 * queue and the held bits at once, while button changes appear in pressed, released and
 * polledButtons when poll() runs. poll() takes the position from cursorSource, so tests that poll
 * install a stub first.
 */
#include "engine/QMInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a scripted message sequence.
struct Msg {
    enum Kind { Down, Up, Char } kind;
    // A key for Down and Up, a character code for Char.
    int value;
};

std::string queueOf(const std::vector<Msg>& messages)
{
    QMInput in;
    for (const Msg& m : messages) {
        switch (m.kind) {
        case Msg::Down: in.onKeyMessage(KeyMessage::KeyDown, m.value); break;
        case Msg::Up: in.onKeyMessage(KeyMessage::KeyUp, m.value); break;
        case Msg::Char: in.onKeyMessage(KeyMessage::Char, m.value); break;
        }
    }
    std::string out;
    // popKey() answers 0 for an empty queue, so 0 ends the loop and cannot itself be seen as a
    // queued key.
    while (std::uint8_t c = in.popKey())
        out += static_cast<char>(c);
    return out;
}

constexpr int K(Key k) { return static_cast<int>(k); }

struct QueueCase {
    const char* what;
    std::vector<Msg> messages;
    std::string expected;
};

class QMInputQueue : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QMInputQueue, MessagesGiveTheQueue) { EXPECT_EQ(queueOf(GetParam().messages), GetParam().expected); }

// With Ctrl held, character 22 is turned back into its letter: 22 + 96 = 118, which is 'v'. Return
// is queued as 9 on the key press and its character 13 is dropped, so one press gives one entry.
// Tab arrives as character 9 and so ends up as the same code.
INSTANTIATE_TEST_SUITE_P(
    Sequences, QMInputQueue,
    ::testing::Values(
        QueueCase{"CtrlVQueuesLetter", {{Msg::Down, K(Key::Ctrl)}, {Msg::Char, 22}, {Msg::Up, K(Key::Ctrl)}}, "v"},
        QueueCase{"CtrlDropsOtherChars", {{Msg::Down, K(Key::Ctrl)}, {Msg::Char, 'v'}, {Msg::Char, 0}}, ""},
        QueueCase{"ReturnQueuesEnterAndDropsChar13", {{Msg::Down, K(Key::Return)}, {Msg::Char, 13}}, "\x09"},
        QueueCase{"TabChar", {{Msg::Char, 9}}, "\x09"}, QueueCase{"Char22WithoutCtrl", {{Msg::Char, 22}}, "\x16"},
        QueueCase{"DelAnd128Dropped", {{Msg::Char, 0x7F}, {Msg::Char, 128}, {Msg::Char, 31}, {Msg::Char, 8}}, ""},
        QueueCase{"PrintableAndHighKept",
                  {{Msg::Char, 'a'}, {Msg::Char, 126}, {Msg::Char, 129}, {Msg::Char, 255}},
                  "a~\x81\xff"},
        QueueCase{"SpecialKeys",
                  {{Msg::Down, K(Key::Up)},
                   {Msg::Down, K(Key::Down)},
                   {Msg::Down, K(Key::Left)},
                   {Msg::Down, K(Key::Right)},
                   {Msg::Down, K(Key::Backspace)},
                   {Msg::Down, K(Key::Delete)},
                   {Msg::Down, K(Key::PageUp)},
                   {Msg::Down, K(Key::PageDown)},
                   {Msg::Down, K(Key::Escape)}},
                  "\x01\x02\x03\x04\x05\x06\x07\x08\x10"},
        QueueCase{"KeyUpQueuesNothing", {{Msg::Up, K(Key::Up)}, {Msg::Up, K(Key::Return)}}, ""},
        QueueCase{"RepeatedArrowQueuesEachTime",
                  {{Msg::Down, K(Key::Left)}, {Msg::Down, K(Key::Left)}, {Msg::Down, K(Key::Left)}},
                  "\x03\x03\x03"},
        QueueCase{"OtherKeysNothing", {{Msg::Down, K(Key::Other)}, {Msg::Down, K(Key::A)}}, ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(QMInput, QueueHolds32AndPopAnswersZeroWhenEmpty)
{
    QMInput in;
    EXPECT_EQ(in.popKey(), 0);
    EXPECT_EQ(in.peekKey(), 0);
    // One push more than the queue can hold; the newest key is dropped and the oldest stays in
    // front.
    for (int i = 1; i <= 33; ++i)
        in.pushKey(static_cast<std::uint8_t>(i));
    EXPECT_EQ(in.keyCount, 32);
    EXPECT_EQ(in.peekKey(), 1);
    std::uint8_t last = 0;
    for (int i = 0; i < 32; ++i)
        last = in.popKey();
    EXPECT_EQ(last, 32); // the 33rd was lost
    EXPECT_EQ(in.popKey(), 0);
    EXPECT_EQ(in.keyCount, 0);
}

TEST(QMInput, HeldArrowStaysSetUntilKeyUpAndDeactivationClearsIt)
{
    QMInput in;
    in.onKeyMessage(KeyMessage::KeyDown, Key::Up);
    // A repeated key down sets the same bit again, so a single key up is enough to clear it.
    in.onKeyMessage(KeyMessage::KeyDown, Key::Up);
    in.onKeyMessage(KeyMessage::KeyDown, Key::Shift);
    EXPECT_EQ(in.heldKeys, HeldUp | HeldShift);
    in.onKeyMessage(KeyMessage::KeyUp, Key::Up);
    EXPECT_EQ(in.heldKeys, HeldShift);
    in.onKeyMessage(KeyMessage::KeyDown, Key::Space);
    in.onMouseMessage(MouseMessage::LeftDown);
    // Deactivation must clear keys and buttons together, as their up messages may go to another
    // window.
    in.clearHeld();
    EXPECT_EQ(in.heldKeys, 0);
    EXPECT_EQ(in.buttons, 0);
}

TEST(QMInput, DeactivationEndsADrag)
{
    QMInput in;
    in.cursorSource = [](int& x, int& y) { x = y = 0; };
    in.onMouseMessage(MouseMessage::LeftDown);
    in.poll();
    EXPECT_EQ(in.polledButtons & MouseLeft, MouseLeft);
    in.clearHeld(); // switched away; the button goes up elsewhere
    // The held button is gone, so this poll reports an ordinary release and a drag in progress can
    // end.
    in.poll();
    EXPECT_EQ(in.polledButtons & MouseLeft, 0);
    EXPECT_EQ(in.released, MouseLeft);
}

// A tap whose press and release both fall between two polls is a click: a
// press at the next poll and a release at the one after.
TEST(QMInput, ATapBetweenPollsIsAPressThenARelease)
{
    QMInput in;
    in.cursorSource = [](int& x, int& y) { x = y = 0; };
    in.poll();
    in.onMouseMessage(MouseMessage::RightDown);
    in.onMouseMessage(MouseMessage::RightUp);
    // The button is already up, yet the poll must still report the press; the release waits for
    // the next poll so that both edges are seen.
    in.poll();
    EXPECT_EQ(in.pressed, MouseRight);
    EXPECT_EQ(in.released, 0);
    in.poll();
    EXPECT_EQ(in.pressed, 0);
    EXPECT_EQ(in.released, MouseRight);
    EXPECT_EQ(in.polledButtons, 0);
    in.poll();
    EXPECT_EQ(in.released, 0) << "one tap gives one click";

    // Released and pressed again between polls while held: still held, no edge.
    in.onMouseMessage(MouseMessage::LeftDown);
    in.poll();
    ASSERT_EQ(in.pressed, MouseLeft);
    in.onMouseMessage(MouseMessage::LeftUp);
    in.onMouseMessage(MouseMessage::LeftDown);
    // Edges come from comparing polls, and the button is down at both, so the quick release in
    // between leaves no trace.
    in.poll();
    EXPECT_EQ(in.pressed, 0);
    EXPECT_EQ(in.released, 0);
    in.onMouseMessage(MouseMessage::LeftUp);
    in.poll();
    EXPECT_EQ(in.released, MouseLeft);

    // Switching away drops a tap not yet seen.
    in.onMouseMessage(MouseMessage::LeftDown);
    in.onMouseMessage(MouseMessage::LeftUp);
    // Clears the remembered tap as well; otherwise the next poll would report a press made before
    // the switch.
    in.clearHeld();
    in.poll();
    EXPECT_EQ(in.pressed, 0);
}

TEST(QMInput, EdgesAreReplacedAtEachPoll)
{
    QMInput in;
    in.cursorSource = [](int& x, int& y) { x = y = 0; };
    in.poll();

    in.onMouseMessage(MouseMessage::LeftDown);
    in.onMouseMessage(MouseMessage::MiddleDown);
    in.poll();
    EXPECT_EQ(in.pressed, MouseLeft | MouseMiddle);
    in.poll(); // edges are replaced, not kept
    EXPECT_EQ(in.pressed, 0);
    in.onMouseMessage(MouseMessage::LeftUp);
    in.poll();
    EXPECT_EQ(in.released, MouseLeft);
    EXPECT_EQ(in.polledButtons, MouseMiddle);
}

// A wheel turn has no up message, so poll() treats it as a button held for one poll: pressed
// first, then released. The sign picks the direction, a movement of 3 gives the same single press
// as 1, and 0 gives none.
TEST(QMInput, WheelNotchLastsOnePoll)
{
    QMInput in;
    in.cursorSource = [](int& x, int& y) { x = y = 0; };
    in.onMouseMessage(MouseMessage::Wheel, -1);
    in.poll();
    EXPECT_EQ(in.pressed, MouseWheelDown);
    in.poll();
    EXPECT_EQ(in.pressed, 0);
    EXPECT_EQ(in.released, MouseWheelDown);
    in.onMouseMessage(MouseMessage::Wheel, 3);
    in.poll();
    EXPECT_EQ(in.pressed, MouseWheelUp);
    in.onMouseMessage(MouseMessage::Wheel, 0);
    in.poll();
    EXPECT_EQ(in.pressed, 0);
}

// Both scales are 0.78125, so x = 1023 gives 799.2 and becomes 799, and x = -10 gives -7.8 and
// becomes -7, where rounding down would give -8. Positions outside the window are not clamped:
// 1100 becomes 859.
TEST(QMInput, CursorIsScaledToGameCoordinates)
{
    struct Case {
        int x, y;
        int gx, gy;
    };
    const Case cases[] = {
        {1023, 767, 799, 599}, {0, 0, 0, 0},
        {-10, -1, -7, 0},                             // outside, left and above: truncated toward zero
        {-20, -20, -15, -15},  {1100, 800, 859, 625}, // beyond the right and bottom edges
    };
    for (const Case& c : cases) {
        QMInput in;
        in.scaleX = 800.0f / 1024.0f;
        in.scaleY = 600.0f / 768.0f;
        // The stub refers to the current case, which outlives the QMInput created in the same pass
        // of the loop.
        in.cursorSource = [&](int& x, int& y) {
            x = c.x;
            y = c.y;
        };
        in.poll();
        EXPECT_EQ(in.cursorX, c.gx) << c.x << "," << c.y;
        EXPECT_EQ(in.cursorY, c.gy) << c.x << "," << c.y;
    }
}

} // namespace
