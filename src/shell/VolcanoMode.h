#pragma once
// The volcano area: nine doors to bonus challenges that campaign progress
// unlocks, each kind at three difficulties. A challenge run queues one to
// three levels and plays them one after another on the level screen; the
// screen also announces newly earned unlocks one at a time.
#include <array>

#include "games/GameDescriptor.h"
#include "shell/SubGame.h"
#include "shell/ShellGlobals.h"

class LevelDef;
class PelnoraProfile;

namespace volcano {
// The builders and single challenges, by kind, in the table's order, are
// volcano::Kind (games/GameDescriptor.h): each game's challenge names its row.

// A door's command: which set's earned bit enables it, the door, the score
// table, the page and its title.
struct Command {
    int id;
    int set; // 0 firework, 1 fruit, 2 tiki (PelnoraProfile::set)
    int bit;
    int door;
    int scoreTable;
    int page;
    int title;
};
extern const std::array<Command, 9> kCommands;
const Command* command(int id);
bool commandEnabled(const PelnoraProfile* p, int id);

// The next unlock to announce, in the announcement order; false when none.
bool findNewUnlock(const PelnoraProfile& p, int& set, int& bit);

// A door's cover (shown while the door is locked) and the group of its marks,
// one per unlock bit, by the door placeholder.
struct DoorParts {
    int door;
    int cover;
    int marks;
};
extern const std::array<DoorParts, 9> kDoorParts;
const DoorParts* doorParts(int door);

// What the profile's unlock display calls: the cover is shown while locked
// and shatters when it goes with animate, and the door opens when unlocked;
// a mark shown with animate sparkles in.
void showUnlockWidget(int door, bool locked, bool animate);
void burstWidgetSparkles(int door, int mark, bool shown, bool animate);
} // namespace volcano

// Installs the profile's door display and the board's challenge introduction
// (the puzzle core calls it at a challenge's set-up); removing puts them back
// to nothing.
void installVolcanoHooks();
void removeVolcanoHooks();

class VolcanoMode : public SubGame {
public:
    static constexpr int kQueue = 3;

    VolcanoMode();
    ~VolcanoMode() override;
    int onEvent(int id) override;
    void enter(void* param) override;
    void leave(int) override {}
    void update(int ms) override;
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics* g) override;
    ShapeSet* fadeOutShape() override;
    ShapeSet* fadeInShape() override;
    // The main root's trees, then the pages the screen draws over them (a
    // door's challenge page, then its difficulty and start buttons and the
    // Back button, which take the clicks the page holds).
    void stackedTrees(std::vector<UIwidget*>& trees) const override;

    LevelDef* level(int kind, int difficulty) const { return table_[kind][difficulty]; }
    // Queues the chosen kind at the difficulty and starts its first level.
    void startChallenges();
    // The next queued level on the level screen, or back here after the last.
    void nextChallenge();
    bool hasNextChallenge() const;
    void cancelNextChallenge();
    int currentChallengeMode() const;
    int queuedChallengeMode(int i) const;
    // The first level of a builder run or of a single builder shows its
    // introduction popup; other kinds and later levels show none.
    void showChallengeIntro();

    // The camera's turn, pitch then yaw, applied on every step.
    static inline float cameraPitch = 0.0f;
    static inline float cameraYaw = 0.0f;

    int chosenKind = -1; // a command id
    int chosenDifficulty = -1;
    int runPosition = -1; // the queue entry playing; -1 before the first
    std::array<LevelDef*, kQueue> queue{};
    int typeIndex = 0;
    int pendingSet = -1, pendingBit = 0;
    float announceProgress = 0;
    float announceDelay = 0;
    int hoveredDoor = 0;
    int tooltipDoor = 0;
    float tooltipFade = 0;
    bool tooltipShown = false;
    bool busy = false;

private:
    void buildChallengeTable();
    void showChallengePage();
    void markUnlockAnnounced();
    void updateTooltip(float dt);
    LevelDef* table_[volcano::KindCount][3] = {};
};

// The running challenge's difficulty (0..2, -1 none) and score table.
int challengeDifficulty();
int challengeTypeIndex();
// No challenge chosen, as at program start (the shell's reset).
void forgetChallenge();
// The volcano screen of the running game, or null.
VolcanoMode* volcanoScreen();
