#pragma once
// The game as the engine's frame loop sees it. The applet drives it only
// through these operations.
#include "ui/UIwidget.h"

class QMGraphics;

class QMGame : public UIeventListener {
public:
    int onEvent(int id) override = 0;
    ~QMGame() override = default;

    // Loads what the game needs to show its first frame; false ends the run.
    // May throw RCException* when a thread it needs cannot start.
    virtual bool init() = 0;
    // One simulation step of ms milliseconds; firstStepOfFrame is set on the
    // first of the steps a frame runs.
    virtual void update(int ms, bool firstStepOfFrame) = 0;
    virtual void draw(QMGraphics* graphics) = 0;
    virtual void preDraw(QMGraphics*) {}
    virtual void renderScene() {}
    virtual void postDraw(QMGraphics* graphics) = 0;
    // Sound off and devices closed, once, after the message loop.
    virtual void stop() = 0;
    // Everything saved and freed, once, when the application is deleted.
    // Only called when init was called, but also when init failed or threw:
    // it must then wait only for what init actually started.
    virtual void shutdown() = 0;
    // Called instead of update while the application is suspended.
    virtual void idle() = 0;
    // Asked when the player closes the window.
    virtual bool canClose() { return true; }
    // The current screen's name for the heartbeat (Heartbeat.h); null: none.
    virtual const char* screenName() const { return nullptr; }
    // On the level screen, the name of the game that plays its level; null
    // elsewhere.
    virtual const char* levelGameName() const { return nullptr; }
};
