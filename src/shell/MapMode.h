#pragma once
// The campaign map: the 20 level buttons of one level set along a scrolling
// landscape, the choice of a level with the mouse or the arrows, the unlock
// animation after a completed level with its trophy and milestone popups, and
// the way into the level screen or back to the front screen.
#include "shell/SubGame.h"
#include "shell/ShellGlobals.h"

class LevelSetProgress;
class LevelButtonW;
class UIwidget;

class MapMode : public SubGame {
public:
    static constexpr int kBobbers = 14;
    static constexpr int kStrips = 38;

    MapMode();
    ~MapMode() override;

    int onEvent(int id) override;
    void enter(void* param) override;
    void leave(int) override {}
    void update(int ms) override;
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics* g) override;
    // The map under the main root's other trees.
    void stackedTrees(std::vector<UIwidget*>& trees) const override;
    ShapeSet* fadeOutShape() override;
    ShapeSet* fadeInShape() override;

    // The scroll fraction that shows level v of a set of `count`: 0 for the
    // first four levels, 1 for the last four, linear between.
    static float scrollTarget(int v, int count = 20);
    // Keeps the view off the locked middle of the map's ends.
    static int clampView(int v, int completedPrefix, int count);
    void shake(float strength, float duration);
    void showAwardPopup(int trophy);
    void showCampaignPopup();
    // The help bit that marks a set's other-campaigns hint as seen.
    static int helpBit(int kind);
    // A firework over the firework set's sea.
    void mapFirework();
    // Where a bobbing child of the tiki water sits, and how far a water strip's
    // texture slides, for a phase.
    static float bobY(float base, float phase);
    static float stripShift(float phase);
    // The map's two walkers on the Smoothie Stall beach: the scenery's last
    // two records, whose bands lie on the sand (the title screen walks the
    // first five).
    static constexpr int kCrossers[2] = {5, 6};

    static inline int viewIndex = 0;
    static inline float scroll = 0, target = 0;
    static inline int pendingClick = -1;
    static inline int unlockStep = 0;
    static inline int unlockFrom = 0, unlockTo = 0;
    static inline int awardPopupState = -1;
    static inline float hintTimer = -1;
    static inline float levelInfoFade = 0;
    static inline bool replayKeepsSelection = false;
    static inline bool startedWithAlternate = false;
    static inline bool firstUnlockPending = false;
    float shakeTime = 0, shakeStrength = 0;
    // This step's shake offset, drawn by the next frame.
    float shakeX = 0, shakeY = 0;
    float stripPhases[kStrips] = {};
    float bobPhases[kBobbers] = {};
    float bobBases[kBobbers] = {};

    // Seams for the unlock steps: the buttons' glow and rise, and the two
    // particle managers the steps wait on. Null reads the real ones.
    static inline float (*buttonGlow)(int index) = nullptr;
    static inline float (*buttonRise)(int index) = nullptr;
    static inline bool (*burstsDone)() = nullptr;
    static inline bool (*sparklesDone)() = nullptr;

private:
    void stepUnlock();
    void wireWidgets();
    void chooseLayers();
    void play(bool alternate);
    void snapshotAndShatter();
    void startAmbience(int kind);
    void placeCritters(int kind);
    void showOtherCampaigns(int kind);
    void drawFireworkSea(QMGraphics* g);
    void drawWater(QMGraphics* g);
    void drawCrossers(QMGraphics* g);
    LevelButtonW* button(int i) const;
    float glow(int i) const;
    float riseOf(int i) const;
    bool helpUnseen() const;
    bool unlockWanted() const;

    UIwidget* layers_[4] = {};
};
