#pragma once
// The game the frame loop drives: the splash pictures while the loader
// thread reads the pack, then the post-load set-up on the main thread, then
// every fixed step (pause and sound handling, clicks, sequences, the screen
// switch, the UI roots, the current screen) and every frame (the screen, its
// fade and the game's own cursor). All of its state is program-wide.
#include <cstdint>
#include <string>

#include "state/GameState.h"
#include "ui/UIwidget.h"
#include "shell/ShellGlobals.h"

class QMGraphics;
class QMSprite;
class GDDirectionalLight;
class GameHost;

class Game : public UIeventListener {
public:
    explicit Game(GameHost* host);
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    int onEvent(int) override { return 0; }
    bool init();
    void update(int ms, bool firstStepOfFrame);
    void draw(QMGraphics* g);
    void preDraw(QMGraphics* g);
    void renderScene();
    void stop();
    void shutdown();
    void idle() { update(0, false); }

    // Loading phases: 1 first picture, 2 second picture, 3 waiting for the
    // loader, 0 loaded and running.
    static inline int loadingPhase = 1;
    static inline int phaseTimer = 5000; // ms left of the current picture
    static inline bool quitting = false;
    static inline QMSprite* splashPicture = nullptr;
    static inline QMSprite* nextSplashPicture = nullptr;
    static inline bool paused = false;
    static inline int lastFullScreen = -1; // -1: not seen yet
    static inline float cursorAlpha = 0.0f;
    static inline bool gameCursorHidden = false;
    static inline float cursorHoverGlow = 0.0f;
    // ms the pressed cursor still shows; the sound helpers set it with the click.
    static inline int& clickTimer = gameClickTimer;
    static inline int cursorFrame = 0; // 0 normal, 1 pressed
    static inline bool loaded = false; // the post-load set-up ran
    static inline GDDirectionalLight* lights[2] = {};

    // Back to program start (tests).
    static void resetState();

    static constexpr int kPictureMs = 5000;
    static constexpr int kClickShowsMs = 250;

private:
    void updateLoading(int ms, bool firstStepOfFrame);
    void finishLoading();
    void onLoaded();
    void loadFailedAfterLoad(const std::string& why);
    void drawSplash(QMGraphics* g);
    void drawCursor(QMGraphics* g);
    void updateOptionsPanel();
    void setUpLights();
    // True when a box held the press (SubGame::modalBoxes): what of it no
    // widget took is not the screen's.
    bool dispatchClicks();
};

// The brightness of a splash picture, 0..1, for its phase and time left.
float splashBrightness(int phase, int timerMs);

// The number of the game's screen shown first after loading: the title
// screen once a profile exists, else the profile screen.
int firstScreenIndex();
