#pragma once
// The results panels: one per game, shown in the results frame when a level
// ends, counting up its points, bonus and total, lighting the stars it earned
// and feeding them to the map badge; on continue the total is paid as money,
// recorded as the level's best score and the stars are added to the level
// set. The volcano challenges end on panels of their own: a breather between
// the challenges of a run, the run's summary, the endurance panel of a single
// challenge, and the challenge's top-five table with the new entry lit.
//
// The games' panels live with their games: each game registers its panel
// and its place in the volcano's panels by its board mode
// (registerResultsPanel), and reads its own results. The panels read the
// volcano run through the hooks the shell installs.
#include "ui/UIwidget.h"
#include "widgets/WidgetSlots.h"

class UIwidgetI;
class UIwidgetS;
class UIwidgetT;
class StatsPaneMainW;
class GameParams;

struct ResultsHooks {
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

// What the results need of one game, by its board mode: its panel and where
// the volcano's panels place it. Each game registers its own.
struct ResultsPanel {
    int boardMode = 0;
    // The tree whose root carries the panel (or its widget panelWidget, when
    // not 0), the panel built there, and the list of texts one of which is a
    // campaign level's comment.
    int panelTree = 0;
    int panelWidget = 0;
    StatsPaneMainW* (*make)(UIwidget* placeholder) = nullptr;
    int commentsTree = 0;
    // A challenge of a queued volcano run: the entry of challengeResults the
    // game's points fill (-1: the game plays in no run) and whether its bonus
    // counts there, its marker on the breather, and which of the run
    // summary's three icons is its own (in the layout's row order).
    int runResult = -1;
    bool runCountsBonus = false;
    int breatherMarker = 0;
    int runIcon = -1;
    // A challenge round or endless level: whether the total counts the
    // bonus, whether the bonus is the endurance panel's bonus line, whether
    // the frame takes the minigames' title, and the sign (image and rect)
    // the endurance panel shows.
    bool enduranceCountsBonus = false;
    bool enduranceBonusLine = false;
    bool minigameTitle = false;
    int signImage = 0, signRect = 0;

    // Built by the installer; null until then.
    StatsPaneMainW* panel = nullptr;
};

// Registers the game's entry in place of one of the same board mode (a
// panel built for it stays); the panel is a registered game widget
// (widgets/Installer.h), built at once when the game widgets are installed,
// else by their install, among the install's results panels by the number
// of its tree. At most kResultsPanels modes: past them a new one
// is refused (false), as when the installer's registrations are full.
inline constexpr int kResultsPanels = 8;
bool registerResultsPanel(const ResultsPanel& entry);
// The entry of the board mode, or null.
const ResultsPanel* resultsPanelFor(int boardMode);
// The registered entries in registration order (the installer builds their
// panels), and how many there are.
ResultsPanel* resultsPanels();
int resultsPanelCount();
// Forgets every registration (the layer's reset).
void forgetResultsPanels();

// What a campaign level's results page shows the player earned: the stars
// it lit (each fed to the map badge) and the money its total pays.
struct LevelResult {
    int stars = 0;
    int money = 0;
};

// The base of every panel: it sits on the root of its widget tree.
class StatsPanelW : public UIwidget {
public:
    explicit StatsPanelW(UIwidget* placeholder);
    virtual void begin(bool won);
    // Runs the panel to its end at once: every fade and count finished.
    virtual void finish();
    // The campaign level's result the panel shows, once per begin: false
    // for a volcano's panel, or when it was taken already.
    virtual bool takeResult(LevelResult& result);
};

// The stars of a campaign level: lit one a second after the tally, each fed
// to the map badge.
class StatsPanelMapW : public StatsPanelW {
public:
    explicit StatsPanelMapW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
    // Also lights every earned star not lit yet, each fed to the badge, so
    // the panel, the badge and the level set count the same stars.
    void finish() override;
    // Lights the next star: the star message, the badge's count, the star.
    void lightNextStar();

    bool won = false;
    UIwidget* starGroup = nullptr;
    float clock = 0;
    float starDelay = 4;
    float starTimer = 0;
    int starsLit = 0;
    int starsEarned = 1;
    bool starGroupShown = false;
    // Set once the result is taken after begin, so a second pays nothing.
    bool committed = false;
};

// The tally of points, bonus and total that every game panel shows.
class StatsPaneMainW : public StatsPanelMapW {
public:
    enum Line { Title, Points, Bonus, Separator, Total, kLines };

    explicit StatsPaneMainW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
    // Its stars and its total as money.
    bool takeResult(LevelResult& result) override;

    // The title line's text and the three labels, by string number.
    void setTexts(int title, int pointsLabel, int bonusLabel, int totalLabel);
    void setLabels(int pointsLabel, int bonusLabel, int totalLabel);
    // The end of every game panel's update: a click runs the panel once with
    // a minute, finishing every fade and count and lighting the next star.
    void clickThrough();
    // The points, the bonus of a won level (a fifth of the points, at most a
    // hundred per difficulty step) and the stars by the level's targets.
    void tallyByTargets(bool won, float points);
    // The minigames' panels: the frame's title is replaced and the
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

// A panel with one row per tile kind, lit when the kind took part in the
// level, its count a number or a share in percent.
class StatsPanelKindsW : public StatsPaneMainW {
public:
    StatsPanelKindsW(UIwidget* placeholder, const int* rowIds, int count, bool percent);
    void update(int ms) override;
    // Empties every row's count text (each begin).
    void clearCounts();
    // The bonus of such a panel: a fifth of the points, at most a hundred
    // per difficulty step, for a won level only.
    static float cappedBonus(bool won, float points);

    int count;
    bool percent;
    PanelRow rows[11];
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
    bool unplayedDashes = false; // "---" for a negative value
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
    // The game icons as the layout built them, the first row's first; each
    // game of a run names its own (ResultsPanel::runIcon).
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
// The volcano's panels, built by the installer (the games' are in their
// registrations).
inline StatsPanelChallengeBreatherW* statsPanelBreather = nullptr;
inline StatsPaneChallengeW* statsPaneChallenge = nullptr;
inline StatsPaneVolcanoScoresW* statsPaneVolcanoScores = nullptr;
inline StatsPaneEnduranceW* statsPaneEndurance = nullptr;

// Takes every panel down; with a board mode that registered a panel, wires
// it into the results frame and begins it. A mode without one (and -1) only
// takes the panels down: no panel shows and nothing is booked.
void showStatsPanel(int boardMode, bool won);
// Runs the panel on screen to its end and commits the campaign level's
// result it shows (commitLevelResult); nothing without one, and nothing
// more when asked again.
void finishStatsPanel();
// Books a campaign level's result in the current level set and profile: the
// stars into the set's progress, the money paid, the level's best score, the
// profile saved. Without a current level set nothing is booked.
void commitLevelResult(const LevelResult& result);
// Empties the slots above and the registered panels (the installer's
// removal deletes the panels).
void forgetStatsPanels();
// The star rules, for each panel's begin and its tests: by the share of the
// time left, by the bonus, or by the level's star targets.
namespace stars {
int fromShare(float r);
int fromBonus(float bonus);
int fromTargets(bool won, float score, const float targets[3]);
} // namespace stars

// What the games' panels share with these: the layout's texts and widgets
// and the running level, as every panel reads them.
namespace panelparts {
UIwidget* treeRoot(int tree);
UIwidget* inTree(int tree, int id);
const char16_t* uiString(int i);
// The n-th child, counting from 1; null past the last.
UIwidget* childAt(UIwidget* w, int n);
UIwidget* lastChild(UIwidget* w);
void setText(UIwidget* w, const char16_t* text);
// Visible above 0, with alpha a (0..1) of 255.
void fadeTo(UIwidget* w, float a);
void hide(UIwidget* w);
void formatInt(char16_t* buffer, int capacity, const char* format, int n);
// The level's difficulty multiplier and parameters (null without a level).
int multiplier();
const GameParams* levelParams();
} // namespace panelparts
