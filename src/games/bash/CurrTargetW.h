#pragma once
// The popping stacks' target column: the target picture's first column,
// bottom row at the bottom, falling into place inside the widget.
#include "ui/UIwidget.h"

class Stack;

class CurrTargetW : public UIwidget {
public:
    static constexpr int kType = 0x1001;
    explicit CurrTargetW(UIwidget* placeholder);
    ~CurrTargetW() override;
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    // Replaces the column at once; a kind without a picture leaves it empty.
    void setTarget(int kind);

    // Owned. Made by the first target, not with the widget: a new column
    // draws its sway from the game's random sequence, and the installer
    // builds this widget at start-up.
    Stack* stack = nullptr;
};

// The column, built by registerBashWidgets.
inline CurrTargetW* bashCurrentTarget = nullptr;

// Registers the column on its placeholder, with the popping stacks' parts
// (registerBashResults).
void registerBashWidgets();
