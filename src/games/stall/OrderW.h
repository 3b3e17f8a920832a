#pragma once
// The Smoothie Stall's order strip on the level's HUD. Nothing gives it an
// order, so it only runs the front pass of its own pop manager, which is
// never registered with the others.
#include <memory>

#include "ui/UIwidget.h"

class ExpandingPopMgr;

class OrderW : public UIwidget {
public:
    static constexpr int kType = 0x1003;
    explicit OrderW(UIwidget* placeholder);
    ~OrderW() override;
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    std::unique_ptr<ExpandingPopMgr> popMgr;
};

// The strip, built by registerStallWidgets.
inline OrderW* hudOrder = nullptr;
