#pragma once
// The firework game: rockets of one colour (a bottom, one or more middles and
// a top) stacked in a column launch and burst over the water. Bursts close
// together cheer the crowd, whose meter pays out as coins (the level's
// points); new pieces come from the tile queue, which the stack board
// generator refills with whole rockets cut apart. The six push buttons fire a
// tube's pieces up into its column. A level that offers a bonus item is won
// only once its Blueprint was completed; otherwise it is won when the clock
// runs out. The first level of the set is a scripted tutorial.
#include "games/GamesState.h"
#include "games/firework/RainbowPowerup.h"
#include "puzzle/GameRun.h"
#include "puzzle/Stack.h"
#include "puzzle/StackGame.h"
#include "state/TileKinds.h"

class RocketFrame;
struct RocketRun;
class StackBoardGenerator;
class TilePicture;
struct UIrect;

class RocketGame : public StackGame {
public:
    RocketGame();
    ~RocketGame() override;

    void clearLevel() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;
    void setupTutorialBoard() override;
    void updateTutorial(float dt) override;
    void setup(LevelDef* level) override;
    void addRow(float row) override;
    void addTwoRows() override;
    bool canShowResults() override;
    void updateSpeed() override;
    bool onCleared(int kind, Tile* tile) override;
    // The start of the end test the firework games share: nothing during
    // the countdown, a lost level is over, a won one finishes. True when
    // that decides the test, its answer in `answer`.
    bool endDecided(bool& answer);
    // The Blueprint pays a campaign level's award.
    bool paysAwards() override { return true; }
    bool checkLevelEnd() override;
    // A level does not close while a launched rocket's pop still waits to
    // burst, nor while tiles fall.
    bool isBusy() override;
    void onPictureCompleted(int kind, Tile* tile) override;
    Tile* makeTile() override;
    Tile* makeTileAvoiding(SubImage* cell) override;
    void recycleTiles(TileList* list) override;
    void onFeedFinished() override;
    void onCommand(int id) override;
    // The rockets' links show, and spark as they break.
    bool showsLinks() override { return true; }

    // The generator lays out whole rockets on the hidden frame; they are read
    // back cut apart and shuffled onto the tile queue.
    void refillQueue();
    // Tiles that start a two-wide piece, over every tile in play and queued.
    float wideShare() const;
    // The first tile showing the cell index, column by column from the left
    // and bottom up; null when none.
    Tile* findBoardTileOfCell(int cellIndex) const;
    Tile* findHandTileOfCell(int cellIndex) const;
    // Drops the Blueprint's cells that no live tile shows.
    void dropBlueprint();
    // Whether the level in the current slot still offers its bonus.
    static bool bonusOpen();

    // Scores a closed burst window, every frame while the level runs.
    static void tickChainBurst();
    static void scoreChainBurst();
    static void tickCrowdMeter(float dt);
    static void playCrowdSounds(float x);
    // One voice of the crowd's cheer: its sample, volume, start delay in
    // output frames and the gains set on it (below 0: left as started). The
    // first is played in the sample's own category, the others as effects.
    struct CrowdVoice {
        const char* sample;
        float volume;
        uint32_t delayFrames;
        float leftGain, rightGain;
    };
    static constexpr int kMaxCrowdVoices = 6;
    // The voices a cheer of strength x plays, with the echoes' two pans
    // given; answers how many (none below 0).
    static int crowdVoices(float x, float leftPan, float rightPan, CrowdVoice out[kMaxCrowdVoices]);

    // The hidden board the generator fills; null outside a level.
    RocketFrame* generatorFrame = nullptr;

    // The running level's record (RocketRun, below): the level screen's
    // while a firework or fuse level runs, else the game's idle one.
    static RocketRun& run();

    // Back to the values of program start: the idle record, and the rainbow
    // phase, which runs on from level to level.
    static void resetState();

protected:
    // The generator the queue refills and the fuse rounds are laid out with.
    StackBoardGenerator* generator() const { return generator_; }

private:
    // The tutorial's hint for the red rocket being stacked.
    void showStackingHint();
    void showReminder();
    void pushColumn(int index);
    void updateTubeHighlights();
    Tile* takeQueuedTile();
    // The tutorial's buttons: next, feeding on, the end, the refill.
    void onTutorialCommand(int id);

    StackBoardGenerator* generator_ = nullptr;
    float lastDt_ = 0;
    char hudTextNarrow_[16] = {};
};

// The running firework level, read by the meters and the panels. The fuse
// rounds' record derives from it, so the firework game's code finds its part
// of a fuse level there.
struct RocketRun : GameRun {
    float crowdTarget = 0;     // the value the crowd meter rises to
    float crowdMeter = 0;      // the meter as shown, from 0; above 1 only briefly
    float crowdRiseStart = -1; // the meter when the rise began; -1 none
    float crowdHoldTimer = 0;  // -2 while rising, then up to 0 before the decay
    int crowdCoinsPending = 0; // crowd points not yet paid out as coins
    float burstTimer = 0;      // time left in the open burst window
    int burstChains = 0;       // rockets counted in the open burst window
    int burstTiles = 0;        // and their tiles
    int minChainLength = 0;    // shorter rockets are not counted
    char16_t hudText[16] = {}; // the points caption, written before each show
};

inline RocketRun& RocketGame::run() { return gameRun<RocketRun>(); }

// Called by the firework pop when a launched rocket bursts, with the pop's
// first tile (the others follow through Tile::up).
void recordCompletedChain(Tile* first);
// Raises the crowd meter's target; a negative amount is ignored.
void feedCrowdMeter(float amount);
// The sum over the picture's cells of the live tiles that show them.
int tilesInPlay(const TilePicture* picture);

// A bomb among a firework level's rockets blows up the tile above it and the
// one below its picture.
inline void fireworkBombBlast(Stack& column, Tile* first) { column.bombBlast(first, 0); }
