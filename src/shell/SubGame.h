#pragma once
// A screen of the game: the title screen, the campaign map, the profile
// screen, the level screen or the volcano area. The game keeps one of each in
// its screen table and calls the current one every step and frame.
#include <vector>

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
    // The screen's trees in the order they stack for clicks, bottom first:
    // the base gives the main root's trees in their drawing order; a screen
    // that draws some of them later (over the rest) gives its own order.
    virtual void stackedTrees(std::vector<UIwidget*>& trees) const;
    // The boxes that take every click while they show (a question, a popup,
    // a page over the screen: every widget carrying UIwidget::FlagModal).
    // True when one shows: `boxes` then holds the topmost such box and what
    // stacks over it (uiHeldBoxes), a click lands only on a button of one of
    // them, or nowhere, and never on what lies under them nor on the game's
    // own root.
    bool modalBoxes(std::vector<UIwidget*>& boxes) const;
    // Shapes of the screen fades; null fades through plain black.
    virtual ShapeSet* fadeOutShape() { return nullptr; }
    virtual ShapeSet* fadeInShape() { return nullptr; }

    GDCamera camera;
    // The screen asked to switch away or quit; it handles no more events.
    bool leaving = false;
};

// Where a left click at screen point `at` goes just now on the current
// screen, as Game::dispatchClicks gives it: to a held box (the current
// screen's modalBoxes), else to the main root, else to the game's root.
struct ClickRoute {
    UIwidget* root = nullptr;   // the box or root that takes the click; null: none
    UIpoint local;              // the point in root's parent's coordinates
    UIwidget* target = nullptr; // the button the click fires; null: none
    bool held = false;          // clicks are held to boxes
    bool overBox = false;       // held, and the point lies on a box
};
ClickRoute routeClick(UIpoint at);
