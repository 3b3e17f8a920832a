#pragma once
// A screen of the game: the title screen, the campaign map, the profile
// screen, the level screen or the volcano area. The game keeps one of each in
// its screen table and calls the current one every step and frame.
#include "render/GDCamera.h"
#include "ui/UIwidget.h"

class QMGraphics;
class ShapeSet;

class SubGame : public UIeventListener {
public:
    // The camera looks down the screen from the origin and covers the game
    // surface (the host's size).
    SubGame();
    ~SubGame() override = default;
    SubGame(const SubGame&) = delete;
    SubGame& operator=(const SubGame&) = delete;

    // Event ids from event lists and listener click ids (0x7000 and above).
    int onEvent(int id) override = 0;
    // The window was minimised, the application deactivated or the
    // full-screen state changed.
    virtual void onPause() {}
    // param: the level set for the map, the level for the level screen, else null.
    virtual void enter(void* param) = 0;
    virtual void leave(int) = 0;
    // The screen's 3D pass around the two scene hooks.
    virtual void render();
    virtual void update(int ms) = 0;
    virtual void preDraw(QMGraphics* g) = 0;
    virtual void drawScene() = 0;
    virtual void drawSceneOverlay() = 0;
    virtual void draw(QMGraphics* g) = 0;
    virtual void spare1() {}
    virtual void spare2() {}
    virtual void spare3() {}
    // Shapes of the screen fades; null fades through plain black.
    virtual ShapeSet* fadeOutShape() { return nullptr; }
    virtual ShapeSet* fadeInShape() { return nullptr; }

    GDCamera camera;
    // The screen asked to switch away or quit; it handles no more events.
    bool leaving = false;
};
