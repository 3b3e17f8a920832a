#pragma once
// A real input state installed as the program's one (uiInput) for the
// lifetime of the object, with helpers that script what a poll would leave
// behind. The previous input state comes back afterwards.
#include <initializer_list>

#include "engine/QMInput.h"

class FakeInput {
public:
    FakeInput();
    ~FakeInput();
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    QMInput& state() { return input_; }
    QMInput* operator->() { return &input_; }

    void moveTo(int x, int y);
    // The left button went down this frame at (x, y).
    void pressAt(int x, int y);
    void releaseAt(int x, int y);
    // No edges, button up.
    void settle();
    void queue(std::initializer_list<int> codes);
    void type(const char* text);

private:
    QMInput input_;
    QMInput* previous_;
};
