#pragma once
// The map's two panels: the level information that follows the pointer over
// a level button, and the badge card that counts a set's stars into badges.
#include "ui/UIwidget.h"
#include "widgets/WidgetSlots.h"

class LevelButtonW;
class UISequencePlayer;

// Fills a text from a layout format, putting `name` for its one %s; %% gives
// a percent sign and any other directive is left out, so a format from data
// never reads an argument that is not there. Always terminated.
void formatWithName(char16_t* out, int capacity, const char16_t* format, const char16_t* name);

class LevelInfoW : public UIwidget {
public:
    static constexpr int kType = 0x100E;

    // Built on the panel's root (it moves and fades that root).
    explicit LevelInfoW(UIwidget* placeholder);
    ~LevelInfoW() override;
    int getType() const override { return kType; }
    void update(int ms) override;
    // Draws nothing: the step fills the panel's four texts, which draw themselves.
    void draw(QMGraphics* g) override;
    void setPending(LevelButtonW* b) { pending = b; }

    LevelButtonW* shown = nullptr;
    LevelButtonW* pending = nullptr;
    float fade = 0;

private:
    // The name, score, record and current-level texts of the shown level.
    void writeTexts();
};

class BadgeW : public UIwidget {
public:
    explicit BadgeW(UIwidget* placeholder);
    ~BadgeW() override;
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    void resetFromProgress();
    void addPending() { ++pendingStars; }
    // The stars drawn for a shown count, the incoming one's scale and alpha factor.
    static int starsShown(float shown, float& incomingScale, float& incomingAlpha);

    // The level screen's shake for each star counted in; installed by the shell.
    static inline void (*shakeScreen)(float strength, float duration) = nullptr;

    bool animating = false;
    int pendingStars = 0;
    int badges = 0;
    float shownStars = 0;
    float tilt = -0.3f;
    bool newBadge = false;
    float clock = 0;
};

// The panels the map reaches (null until built).
struct MapPanels {
    static inline LevelInfoW* info = nullptr;
    static inline BadgeW* badge = nullptr;
    // The player the badge's sequences run on; installed by the shell.
    static inline UISequencePlayer* player = nullptr;
};
