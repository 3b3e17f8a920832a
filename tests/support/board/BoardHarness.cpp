/*
 * Plays a level in memory by pointing process-wide globals (input, HUD counters, effects, current
 * game manager) at objects the harness owns. The constructor seeds the generator, builds the level
 * and starts the game; each step then feeds one input, advances everything by the same fixed time
 * and adds a checksum to the trace. The destructor takes the globals away again. Because they are
 * shared by the whole process, two harnesses must not be alive at once.
 */
#include "support/board/BoardHarness.h"

#include <cmath>
#include <cstdio>

#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "games/GameFactory.h"
#include "games/firework/FireworkPop.h"
#include "games/tiki/TikiGame.h" // the level is of the tiki game's kind and stands on its base
#include "platform/CrtRand.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Hud.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackHand.h"
#include "support/board/StandInGame.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"

namespace {

struct KindEntry {
    int id;
    int rows;
    const char* name;
};
// The order matters twice: a level with n kinds uses the first n entries, and an entry's position
// picks its row on the sheet. Inserting one in the middle therefore changes recorded runs as well
// as pictures.
const KindEntry kHarnessKinds[] = {
    {0x3000, 2, "Monkey Tiki"},
    {0x3001, 2, "Green Tiki"},
    {0x3002, 2, "Parrot Tiki"},
    {0x3003, 3, "E. Island Tiki"},
};

uint32_t fnv(uint32_t h, uint32_t v) { return checksumWord(h, v); }
uint32_t quant(float v) { return checksumValue(v); }

} // namespace

uint32_t checksumWord(uint32_t h, uint32_t v)
{
    // The bytes are taken low end first by shifting, so the hash does not depend on the machine's
    // byte order. The product wraps at 32 bits, as FNV-1a expects.
    for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 16777619u;
    }
    return h;
}

// Rounding hides float noise below a thousandth: 1.2346 becomes 1235. The signed step in between
// keeps negative values well defined, so -0.5 becomes -500 and then 0xFFFFFE0C.
uint32_t checksumValue(float v) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 1000))); }

uint32_t checksumBoard(uint32_t h, const StackFrame* board)
{
    // A null board leaves the hash as it came. Each column's count goes in ahead of its tiles, so
    // the hash also sees where one column ends and the next begins.
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn) {
        h = fnv(h, c->count);
        for (Tile* t = c->bottom; t; t = t->up) {
            h = fnv(h, (t->cell && t->cell->picture) ? static_cast<uint32_t>(t->cell->picture->id) : 0);
            h = fnv(h, t->cell ? static_cast<uint32_t>(t->cell->index) : 0);
            h = fnv(h, quant(t->row));
            h = fnv(h, t->flags);
        }
    }
    return h;
}

std::vector<int> harnessKinds()
{
    std::vector<int> ids;
    for (const KindEntry& k : kHarnessKinds)
        ids.push_back(k.id);
    return ids;
}

int registerHarnessPictures(QMSprite* sheet)
{
    int made = 0;
    int kindIndex = 0;
    for (const KindEntry& k : kHarnessKinds) {
        // The index moves on even for a kind that is skipped, so the kinds after it still cut
        // their boxes from their own sheet row.
        if (findTilePicture(k.id)) {
            ++kindIndex;
            continue;
        }
        // The layout shape the registry reads: one column, one box per row
        // (the first is the bottom row), an image in each box.
        UIwidget root(UIrect{0, 0, 72, 36.0f * k.rows});
        auto* column = new UIwidget(UIrect{0, 0, 72, 36.0f * k.rows});
        root.addChild(column);
        for (int j = 0; j < k.rows; ++j) {
            // Boxes are added bottom first while y grows downwards. With two rows, j = 0 gives r =
            // 1, a box at y 36 cut from sheet x 72, and j = 1 gives r = 0, the top box.
            const int r = k.rows - 1 - j;
            auto* box = new UIwidget(UIrect{0, 36.0f * r, 72, 36});
            const UIrect src{72.0f * r, 36.0f * kindIndex, 72, 36};
            box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, sheet, src));
            column->addChild(box);
        }
        registerTilePicture(k.id, 1, k.rows, k.name, sheet, &root, UIrect{});
        ++made;
        ++kindIndex;
    }
    return made;
}

// The harness's controller: the stand-in board controller, with the level's
// kinds in play and its own column height.
class BoardHarness::Game : public StandInGame {
public:
    explicit Game(int maxHeight) : maxHeight_(maxHeight) {}
    void setup(LevelDef* level) override
    {
        StandInGame::setup(level);
        registerPopMgr(expandingPopMgr);
        const GameParams* p = level->params();
        for (int i = 0; p && i < p->kindCount(); ++i)
            setTilePictureCopies(p->kind(i), 3);
        LevelState::maxColumnHeight = maxHeight_;
    }
    // As on the tiki board the harness was first built on, every piece that
    // leaves (its own coin first) pays three by a coin to the score.
    void announcePoppedTile(Tile* tile, bool quiet) override
    {
        StandInGame::announcePoppedTile(tile, quiet);
        if (quiet)
            return;
        // With coinDelay at 0 the coin is asked for after 1 s, and the effects seam adds its half
        // second, so the 3 points arrive after 1.5 s. Each further piece pays 0.15 s later.
        boardFx()->coin(tile->x, tile->y - 15, tiki::kTikiCoinTargetX, tiki::kTikiCoinTargetY, 3, coinDelay + 1);
        coinDelay += 0.15f;
    }

private:
    int maxHeight_;
};

// The target and the set value are the same float, so nothing is eased and a score can be read
// back as soon as it is written.
class BoardHarness::Counter : public HudCounter {
public:
    float value = 0;
    float& target() override { return value; }
    void setValue(int v) override { value = static_cast<float>(v); }
};

// Coins pay their value (10 when they carry none) half a second after their
// delay; everything else is silent and makes nothing.
class BoardHarness::Fx : public BoardFx {
public:
    struct Coin {
        float delay;
        int value;
    };
    std::vector<Coin> coins;

    void sound(Sfx, float, float) override {}
    void sound3d(Sfx, float, float, float, float, float) override {}
    void coin(float, float, float, float, int value, float delay) override
    {
        coins.push_back({delay + 0.5f, value ? value : 10});
    }
    // Stays true until the last coin has paid, so a caller that waits for the effects also waits
    // for the score.
    bool effectsBusy() override { return !coins.empty(); }
    void advance(float dt)
    {
        // A paid coin is replaced by the last one and the index stays put, so the coin moved in
        // still gets its own countdown this step.
        for (std::size_t i = 0; i < coins.size();) {
            coins[i].delay -= dt;
            if (coins[i].delay <= 0) {
                if (currentGameManager)
                    currentGameManager->addScore(coins[i].value);
                coins[i] = coins.back();
                coins.pop_back();
            } else {
                ++i;
            }
        }
    }
};

BoardHarness::BoardHarness(const Options& o) : options_(o)
{
    // Seeding comes before the rest of the set-up, so draws made there repeat too and equal
    // options give equal traces.
    qmSrand(o.seed);
    LevelState::resetToStart();
    clearPressState();
    tileCoinCount = 0;
    chainCounter = 0;
    previousInput_ = uiInput;
    uiInput = &input_;
    // The pictures must be registered before the game's set-up below, which looks the level's
    // kinds up by id.
    registerHarnessPictures(nullptr);
    registerGames();
    if (!fireworkPopMgr)
        createPopMgrs();
    clearPops();
    // Fragments left by an earlier run would burst and draw from the
    // generator, so every run starts with the pools empty.
    for (PMgr2D* pool : {static_cast<PMgr2D*>(rocketSparks), static_cast<PMgr2D*>(rocketSparkLines),
                         static_cast<PMgr2D*>(fireworkFragments), static_cast<PMgr2D*>(fireworkLines),
                         static_cast<PMgr2D*>(fireworkSparkles)})
        if (pool)
            pool->count = 0;

    level_ = std::make_unique<LevelDef>(u"Harness", 2, 2, o.frameFlags, o.goal, o.columns, 72.0f, 36.0f);
    level_->timeLimit = o.timeLimit;
    auto* params = new GameParams;
    const std::vector<int> kinds = harnessKinds();
    // Asking for more kinds than the table holds is capped: 9 gives 4.
    const int n = std::min<int>(o.kinds, static_cast<int>(kinds.size()));
    params->setKindCount(n);
    for (int i = 0; i < n; ++i)
        params->setKind(i, kinds[static_cast<std::size_t>(i)]);
    params->initialRows = o.initialRows;
    params->pushRateMin = o.pushRateMin;
    params->pushRateMax = o.pushRateMax;
    level_->setParams(params);

    score_ = std::make_unique<Counter>();
    timer_ = std::make_unique<Counter>();
    goal_ = std::make_unique<Counter>();
    // The counters, the effects and the current manager are in place before the game is set up, so
    // whatever it reports on the way lands in this harness.
    hudScore = score_.get();
    hudTimer = timer_.get();
    hudGoal = goal_.get();
    fx_ = std::make_unique<Fx>();
    setBoardFx(fx_.get());

    game_ = std::make_unique<Game>(o.maxColumnHeight);
    currentGameManager = game_.get();
    game_->resetScore();
    game_->setup(level_.get());
    game_->startClock(level_->timeLimit);
}

BoardHarness::~BoardHarness()
{
    // The board goes before the pops, so no board tile outlives its copy's pop.
    game_.reset();
    clearPops();
    // These globals point at members that are destroyed right after this body, so they are cleared
    // here; the input goes back to the one found at construction.
    currentGameManager = nullptr;
    setBoardFx(nullptr);
    hudScore = hudTimer = hudGoal = nullptr;
    LevelState::level = nullptr;
    uiInput = previousInput_;
}

void BoardHarness::step(const HarnessInput& in)
{
    input_.cursorX = in.x;
    input_.cursorY = in.y;
    // The edges are rewritten on every step, while the button mask stays set from press to
    // release. The middle steps of a drag thus read as held with no new press.
    input_.pressed = in.press ? MouseLeft : 0;
    input_.released = in.release ? MouseLeft : 0;
    if (in.press)
        input_.buttons |= MouseLeft;
    if (in.release)
        input_.buttons &= ~MouseLeft;
    game_->update(kStep);
    game_->tickClock(kStep);
    if (!LevelState::finished)
        game_->checkLevelEnd();
    // Tested afresh because the end test above may just have finished the level: the hand is then
    // dropped in the same step. Pops and coins keep running afterwards, so the score can still
    // rise.
    if (LevelState::finished)
        game_->dropHand();
    updatePops(kStep);
    fx_->advance(kStep);
    ++steps_;
    trace_.push_back(checksum());
}

void BoardHarness::idle(int n, int x, int y)
{
    for (int i = 0; i < n; ++i)
        step(HarnessInput{x, y, false, false});
}

void BoardHarness::drag(int x0, int y0, int x1, int y1, int n)
{
    // With n = 10 this makes 11 steps: the press, nine moves and the release. From x 100 to 200
    // the moves run from 110 to 190 and the release lands on 200 exactly. An n of 1 or less leaves
    // just the press and the release.
    step(HarnessInput{x0, y0, true, false});
    for (int i = 1; i < n; ++i)
        step(HarnessInput{x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n, false, false});
    step(HarnessInput{x1, y1, false, true});
}

int BoardHarness::runUntilFinished(int maxSteps)
{
    // The limit counts steps since construction, not since this call: after 100 steps a limit of
    // 300 allows at most 200 more.
    while (steps_ < maxSteps && !LevelState::finished)
        idle(1);
    return steps_;
}

int BoardHarness::score() const { return static_cast<int>(std::lround(score_->value)); }

uint32_t BoardHarness::checksum() const
{
    uint32_t h = 2166136261u;
    h = checksumBoard(h, game_->board);
    // Having no hand gets a value of its own, so it differs from a hand that holds zero tiles.
    h = fnv(h, game_->hand ? game_->hand->count : 0xFFFFFFFFu);
    h = fnv(h, quant(score_->value));
    h = fnv(h, quant(LevelState::timeLeft));
    h = fnv(h, static_cast<uint32_t>(LevelState::goalLeft));
    // One bit for each outcome: won and finished together give 1 + 4 = 5.
    h = fnv(h, LevelState::won | (LevelState::lost << 1) | (LevelState::finished << 2));
    return h;
}

std::string BoardHarness::dump() const
{
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "steps %d\nscore %d\ntime %.3f\ngoal %d of %d\nwon %d lost %d finished %d\n",
                  steps_, score(), static_cast<double>(LevelState::timeLeft), LevelState::goalLeft,
                  LevelState::goalStart, LevelState::won, LevelState::lost, LevelState::finished);
    out += line;
    int i = 0;
    const StackFrame* board = game_->board;
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn, ++i) {
        std::snprintf(line, sizeof line, "column %d: %u tiles, danger %.2f\n", i, c->count,
                      static_cast<double>(c->danger));
        out += line;
        for (Tile* t = c->bottom; t; t = t->up) {
            std::snprintf(line, sizeof line, "  %04x/%d row %.3f flags %04x\n",
                          (t->cell && t->cell->picture) ? t->cell->picture->id : 0, t->cell ? t->cell->index : -1,
                          static_cast<double>(t->row), t->flags);
            out += line;
        }
    }
    out += "checksums every 60 steps:";
    // Entry k is the state after step k + 1, so index 59 is the 60th step. A run of 150 steps
    // prints entries 59 and 119, and one shorter than 60 prints just the final checksum.
    for (std::size_t k = 59; k < trace_.size(); k += 60) {
        std::snprintf(line, sizeof line, " %08x", trace_[k]);
        out += line;
    }
    std::snprintf(line, sizeof line, "\nfinal %08x\n", checksum());
    out += line;
    return out;
}

void BoardHarness::draw(QMGraphics* g)
{
    // The order is the stacking order: pops behind the board, the board, pops in front of it, then
    // the overlay over everything.
    drawPopsBehind(g);
    game_->draw(g);
    drawPopsFront(g);
    game_->drawOverlay(g);
}

StackGame& BoardHarness::game() { return *game_; }
