/*
 * Installs its own input state as the global one, writes scripted cursor, button and key values
 * straight into it, and restores the saved pointer on destruction, so nested instances must end in
 * reverse order.
 */
#include "support/FakeInput.h"

FakeInput::FakeInput() : previous_(uiInput)
{
    // Answers with the scripted position, so asking the source for the cursor leaves it where
    // moveTo() put it.
    input_.cursorSource = [this](int& x, int& y) {
        x = input_.cursorX;
        y = input_.cursorY;
    };
    uiInput = &input_;
}

FakeInput::~FakeInput() { uiInput = previous_; }

void FakeInput::moveTo(int x, int y)
{
    input_.cursorX = x;
    input_.cursorY = y;
}

void FakeInput::pressAt(int x, int y)
{
    moveTo(x, y);
    input_.pressed |= MouseLeft;
    input_.released &= ~MouseLeft;
    input_.polledButtons |= MouseLeft;
    input_.buttons |= MouseLeft;
}

void FakeInput::releaseAt(int x, int y)
{
    moveTo(x, y);
    input_.released |= MouseLeft;
    input_.pressed &= ~MouseLeft;
    input_.polledButtons &= ~MouseLeft;
    input_.buttons &= ~MouseLeft;
}

void FakeInput::settle()
{
    input_.pressed = 0;
    input_.released = 0;
}

void FakeInput::queue(std::initializer_list<int> codes)
{
    for (int c : codes)
        input_.pushKey(static_cast<std::uint8_t>(c));
}

void FakeInput::type(const char* text)
{
    for (const char* p = text; *p; ++p)
        input_.pushKey(static_cast<std::uint8_t>(*p));
}
