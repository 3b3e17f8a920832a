#pragma once
// The level screen: every level is played here. It owns one controller per
// game (games/GameFactory.h lists the games), picks the one for the level's
// kind when a level starts, drives it
// each fixed step (pause, spotlight, end test, celebration bursts, pops and
// effects), draws the board between the game's layers and the UI, and turns
// the UI's events into pause, options, the in-level offers, quitting and the
// way back to the map. Whether a popup is up it reads from the popup
// overlay's flag (widgets/WidgetSlots.h).
#include <memory>
#include <vector>

#include "puzzle/GameRun.h"
#include "shell/SubGame.h"
#include "shell/ShellGlobals.h"

class GameManager;
class LevelDef;
struct GameDescriptor;
class QMSprite;

class PLGame : public SubGame {
public:
    PLGame();
    ~PLGame() override;

    int onEvent(int id) override;
    void onPause() override;
    void enter(void* param) override;
    void leave(int) override {}
    void update(int ms) override;
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics* g) override;
    // The main root's trees, then the trees drawn over the greyed backdrop
    // in their drawing order.
    void stackedTrees(std::vector<UIwidget*>& trees) const override;
    // How many trees the main UI pass leaves to be drawn over the greyed
    // backdrop.
    static constexpr int kLateTreeCount = 16;
    ShapeSet* fadeOutShape() override;
    ShapeSet* fadeInShape() override;

    // Keeps the larger strength and the larger duration.
    void shake(float strength, float duration);
    // The controller slot of a level kind (the game's place in
    // games/GameFactory's list), or -1 for a kind no game plays.
    static int controllerSlot(int kind);
    GameManager* controller(int slot) const;
    GameManager* currentGameManager() const { return current_; }
    // The spotlight's radius for the current fade: 960 at the start, 160 in play.
    float spotlightRadius() const { return 160.0f + 800.0f * spotlightFade; }
    // Fills the small greyed picture behind the pause and results pages.
    void snapshotPLGame();

    // Leaves the finished level after its results: the next challenge, or the
    // map behind a random transition.
    void continueAfterResults();
    // Leaves for the map behind a random Zoom, Wipe or break-up transition,
    // the results panel committed first.
    void leaveForMap();
    // Leaves a volcano challenge for the next one, the screen shattering.
    void leaveForNextChallenge();
    // The click id of the placeholder that holds the level screen's button.
    void setLevelButtonCommand(int id);

    static inline bool levelQuit = false;
    static inline bool shopScreenShown = false;
    // The spotlight's flicker, carried from step to step.
    static inline float spotlightFlicker = 1.0f;
    bool pauseShown = false;
    bool pausedBeforePause = false;
    float shakeTime = 0, shakeStrength = 0;
    // The offsets the next frame shakes the main pass and the late trees by,
    // drawn in the step: drawing takes no random numbers.
    float shakeX = 0, shakeY = 0, lateShakeX = 0, lateShakeY = 0;
    float spotlightFade = 1.0f;
    float spotlightX = 400, spotlightY = 300;

private:
    // The screen's events, by what they are for; each answers whether the
    // event was its own. The rest go to the help window, then the game.
    // The results' continue, the results asked for, the badge card.
    bool onResultsEvent(int id);
    // The in-level offer page.
    bool onOfferEvent(int id);
    // The level screen's own button and the panels it disables.
    bool onLevelButtonEvent(int id);
    void setLevelPanelsEnabled(bool on);
    // The options page: sound, screen, the credits, accept and cancel.
    bool onOptionsEvent(int id);
    // Pausing, resuming and quitting the level.
    bool onPauseEvent(int id);
    // The pages' and popups' own moments: a thud and shake, the greyed
    // snapshot, a popup closed, a page's second close button.
    bool onPageEvent(int id);
    // The layout's pause list, whose request the pause event answers.
    void requestPause();
    void startLevel(LevelDef* def);
    void acceptOffer(int item);
    void showOffer();
    void closeOffer();
    void celebrationBurst();
    // What both ways out after the results do first: the mouse (or the
    // screen's centre) into cx, cy and the screen into the transitions'
    // snapshot. True when the transitions' layer exists.
    bool prepareToLeave(float& cx, float& cy);
    // The screen as it stands, into the transitions' snapshot.
    void drawIntoTransitionSnapshot();
    // The backdrop trees stand under no root: the step shows the parts the
    // running game's scenery wants and updates them, the draw only draws them.
    void updateBackdrop(const LevelDef* def, int ms);
    void drawBackdrop(QMGraphics* g, const LevelDef* def);
    void drawSpotlight(QMGraphics* g, float x, float y, float r);
    // The trees drawn over the greyed backdrop, in their drawing order, the
    // board's HUD tree among them (null where the layout has none).
    void lateTrees(const LevelDef* def, UIwidget* (&trees)[kLateTreeCount]) const;

    // One per game, in slot order.
    std::vector<std::unique_ptr<GameManager>> controllers_;
    GameManager* current_ = nullptr;
    const GameDescriptor* game_ = nullptr;
    // The running level's own record of its game (puzzle/GameRun.h), made
    // as the level starts and dropped as the next one starts (or with the
    // screen at the program's end).
    std::unique_ptr<GameRun> levelRun_;
    QMSprite* backdropSnapshot_ = nullptr;
};

// The one level screen of the game (null before the game made its screens).
PLGame* getPLGame();
