#pragma once
// The results panels: one per game, shown in the results frame when a level
// ends, counting up its points, bonus and total, lighting the stars it earned
// and feeding them to the map badge; on continue the total is paid as money,
// recorded as the level's best score and the stars are added to the level
// set. The volcano challenges end on panels of their own: a breather between
// the challenges of a run, the run's summary, the endurance panel of a single
// challenge, and the challenge's top-five table with the new entry lit.
//
// The panels read the games' results through resultsHooks, which the games
// layer installs (an unset hook reads every value as 0), and the volcano run
// through the hooks the shell installs.
#include "ui/UIwidget.h"
#include "widgets/WidgetSlots.h"

class UIwidgetI;
class UIwidgetS;
class UIwidgetT;

// What a game leaves for its results panel once its level has ended.
struct SnapResults {
    int coins = 0; // coins collected, times the difficulty
};
struct BashResults {
    int coinsCollected = 0, targetsHit = 0, clocksHit = 0, misses = 0, missedTargets = 0;
};
struct FuseResults {
    int launches[5] = {};  // per round; 0 for a round not played
    float seconds[5] = {}; // time spent in the round
};
struct StallCustomerResult {
    int kind = -1;  // customer kind 0..6, negative for an unused entry
    int served = 0; // customers of the kind served
    float mood = 0; // their mean mood, 0..1
};
struct StallResults {
    float income = 0, tips = 0;
    float starTargets[3] = {};
    StallCustomerResult customers[7];
};

struct ResultsHooks {
    // The games' results (the games layer installs them).
    void (*snap)(SnapResults&) = nullptr;
    void (*bash)(BashResults&) = nullptr;
    void (*fuse)(FuseResults&) = nullptr;
    void (*stall)(StallResults&) = nullptr;
    // The volcano run (the shell installs them): the running challenge's
    // score table, its board mode, the board mode of queue entry i (-1 for
    // none), whether another challenge follows, and dropping it.
    int (*challengeTable)() = nullptr;
    int (*currentChallengeMode)() = nullptr;
    int (*queuedChallengeMode)(int i) = nullptr;
    bool (*hasNextChallenge)() = nullptr;
    void (*cancelNextChallenge)() = nullptr;
};
inline ResultsHooks resultsHooks;

// The base of every panel: it sits on the root of its widget tree.
class StatsPanelW : public UIwidget {
public:
    explicit StatsPanelW(UIwidget* placeholder);
    virtual void begin(bool won);
    virtual void commit();
};

// The stars of a campaign level: lit one a second after the tally, each fed
// to the map badge; commit adds them to the level set.
class StatsPanelMapW : public StatsPanelW {
public:
    explicit StatsPanelMapW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
    void commit() override;

    bool won = false;
    UIwidget* starGroup = nullptr;
    float clock = 0;
    float starDelay = 4;
    float starTimer = 0;
    int starsLit = 0;
    int starsEarned = 1;
    bool starGroupShown = false;
    // Set by the first commit after begin, so a second pays nothing.
    bool committed = false;
};

// The tally of points, bonus and total that every game panel shows.
class StatsPaneMainW : public StatsPanelMapW {
public:
    enum Line { Title, Points, Bonus, Separator, Total, kLines };

    explicit StatsPaneMainW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
    void commit() override;

    // The title line's text and the three labels, by string number.
    void setTexts(int title, int pointsLabel, int bonusLabel, int totalLabel);
    // The end of every game panel's update: a click runs the panel once with
    // a minute, finishing every fade and count and lighting the next star.
    void clickThrough();
    // Snap, popping and fuse panels: the frame's title is replaced and the
    // star message takes the won variant.
    void overrideTitle();

    UIwidget* tally = nullptr;
    UIwidget* lines[kLines] = {};
    bool lineShown[kLines] = {};
    float points = 0, bonus = 0, total = 0;
    float shown[3] = {}, rates[3] = {};
};

// One counted row of a game panel: it pops in, then counts up to its target.
struct PanelRow {
    UIwidget* widget = nullptr;
    float timer = 0, target = 0, shown = 0, rate = 0;
    bool takesPart = true;

    void start(float startTimer, float targetCount);
    // Advances the row; answers whether its count text should show.
    bool step(float dt);
};

class StatsPanelSmoothieW : public StatsPaneMainW {
public:
    static constexpr int kRows = 7;
    explicit StatsPanelSmoothieW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
    void drawSelf(QMGraphics* g) override;

    UIwidget* header = nullptr;
    PanelRow rows[kRows];
    UIwidgetI* pictures[kRows] = {};
    UIrect pictureBoxes[kRows];
    int kinds[kRows] = {};
    float rating[kRows] = {}, ratingTarget[kRows] = {}, flash[kRows] = {};
    char16_t text[32] = {};
};

class StatsPanelSnapW : public StatsPaneMainW {
public:
    static constexpr int kRows = 5;
    explicit StatsPanelSnapW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;

    UIwidget* rows[kRows] = {};
    float timers[kRows] = {};
};

// The tiki and firework panels: one row per tile kind, lit when the kind
// took part in the level.
class StatsPanelKindsW : public StatsPaneMainW {
public:
    StatsPanelKindsW(UIwidget* placeholder, const int* rowIds, int count, bool percent);
    void update(int ms) override;
    // Empties every row's count text (each begin).
    void clearCounts();

    int count;
    bool percent;
    PanelRow rows[11];
    char16_t text[32] = {};
};

class StatsPanelTikiW : public StatsPanelKindsW {
public:
    explicit StatsPanelTikiW(UIwidget* placeholder);
    void begin(bool won) override;
};

class StatsPanelRocketW : public StatsPanelKindsW {
public:
    explicit StatsPanelRocketW(UIwidget* placeholder);
    void begin(bool won) override;
};

class StatsPanelBashW : public StatsPaneMainW {
public:
    static constexpr int kRows = 5;
    explicit StatsPanelBashW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;

    PanelRow rows[kRows];
    char16_t text[32] = {};
};

class StatsPanelFuseW : public StatsPaneMainW {
public:
    static constexpr int kRows = 5;
    explicit StatsPanelFuseW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;

    UIwidget* rows[kRows] = {};
    float timers[kRows] = {};
    int launches[kRows] = {};
    float seconds[kRows] = {};
    float shownLaunches[kRows] = {}, shownSeconds[kRows] = {};
    char16_t text[32] = {};
};

// Between two challenges of a volcano run.
class StatsPanelChallengeBreatherW : public StatsPanelW {
public:
    explicit StatsPanelChallengeBreatherW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
};

// The running challenge's top-five table, the new entry's name lit.
class StatsPaneVolcanoScoresW : public StatsPanelW {
public:
    static constexpr int kRows = 5;
    static constexpr uint32_t kHighlight = 0xFF40FF40u;
    explicit StatsPaneVolcanoScoresW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
    void setRow(int place, const char16_t* name, int score);

    float clock = 0, delay = 0;
    int highlighted = -1;
    UIwidget* frame = nullptr;
    UIwidget* header = nullptr;
    UIwidget* rows[kRows] = {};
    bool shownOnce[kRows + 1] = {};
    uint32_t nameColour = 0xFFFFFFFFu;
};

// The counting lines both summaries share: each fades in over a second from
// its start with its sound, then counts up to its value.
struct SummaryLine {
    UIwidget* widget = nullptr;
    float start = 0;
    int sound = 0; // 1..6: powerup1..6
    bool counts = false;
    bool timeFormat = false;
    float value = 0, shown = 0, rate = 0;
    bool shownOnce = false;
};

class StatsPaneSummaryW : public StatsPanelW {
public:
    static constexpr int kLines = 6;
    explicit StatsPaneSummaryW(UIwidget* placeholder);
    void update(int ms) override;

    // The values set, counts and fades restarted, the table entered.
    void restart(float total, bool won);

    float clock = 0;
    SummaryLine lines[kLines];
    char16_t text[32] = {};
    int place = -1;
};

// The summary of a volcano run: one row per game and the run's total.
class StatsPaneChallengeW : public StatsPaneSummaryW {
public:
    explicit StatsPaneChallengeW(UIwidget* placeholder);
    void begin(bool won) override;
    // Keeps the board modes of the run's three queue places for the next
    // begin (showStatsPanel calls it before a loss cancels what follows);
    // a begin without it reads the queue as it is.
    void noteQueue();

    int queueModes[3] = {-1, -1, -1};
    bool queueNoted = false;

    UIwidget* rowWidgets[3] = {};
    // The game icons as the layout built them: Smoothie Stall (row 0's),
    // tiki (row 1's), firework (row 2's).
    UIwidget* icons[3] = {};
};

// A challenge round or endless level: time, points, time bonus and total.
class StatsPaneEnduranceW : public StatsPaneSummaryW {
public:
    explicit StatsPaneEnduranceW(UIwidget* placeholder);
    void begin(bool won) override;

    UIwidget* picture = nullptr;
};

// The panel on screen, or null.
inline StatsPanelW* currentStatsPanel = nullptr;
// The panels, built by the installer.
inline StatsPanelSmoothieW* statsPanelSmoothie = nullptr;
inline StatsPanelSnapW* statsPanelSnap = nullptr;
inline StatsPanelTikiW* statsPanelTiki = nullptr;
inline StatsPanelRocketW* statsPanelRocket = nullptr;
inline StatsPanelBashW* statsPanelBash = nullptr;
inline StatsPanelFuseW* statsPanelFuse = nullptr;
inline StatsPanelChallengeBreatherW* statsPanelBreather = nullptr;
inline StatsPaneChallengeW* statsPaneChallenge = nullptr;
inline StatsPaneVolcanoScoresW* statsPaneVolcanoScores = nullptr;
inline StatsPaneEnduranceW* statsPaneEndurance = nullptr;

// Takes every panel down; with a board mode that has a panel, wires it into
// the results frame and begins it.
void showStatsPanel(int boardMode, bool won);
// Runs the panel on screen to its end and commits it; nothing without one.
void finishStatsPanel();
// Empties the slots above (the installer's removal deletes the panels).
void forgetStatsPanels();
// The star rules, for each panel's begin and its tests.
namespace stars {
int fromShare(float r);                                         // memory pairs
int fromBonus(float bonus);                                     // popping stacks, fuse
int fromTargets(bool won, float score, const float targets[3]); // tiki, firework, stall
} // namespace stars
