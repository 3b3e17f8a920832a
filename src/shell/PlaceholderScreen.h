#pragma once
// A stand-in for a screen the game does not have yet: it shows the layout's
// trees of that screen and nothing else, so a run reaches a first screen and
// can be looked at.
#include "shell/SubGame.h"

class PlaceholderScreen : public SubGame {
public:
    explicit PlaceholderScreen(int index) : index(index) {}
    int onEvent(int) override { return 0; }
    void enter(void* param) override;
    void leave(int) override {}
    void update(int) override {}
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics* g) override;
    ShapeSet* fadeOutShape() override;
    ShapeSet* fadeInShape() override;

    int index;
};
