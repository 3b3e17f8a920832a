#pragma once
// A screen for the screen switch to go to in the shell's tests: it takes
// nothing and draws nothing, and fades as the game's screens do.
#include "fx/FxGlobals.h"
#include "shell/SubGame.h"

class QuietScreen : public SubGame {
public:
    int onEvent(int) override { return 0; }
    void enter(void*) override { leaving = false; }
    void leave(int) override {}
    void update(int) override {}
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics*) override {}
    ShapeSet* fadeOutShape() override { return circleShape; }
    ShapeSet* fadeInShape() override { return circleShape; }
};
