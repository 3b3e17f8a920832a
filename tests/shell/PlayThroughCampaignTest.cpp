// The whole campaign on the real Game with the sample data: every level of
// the three sets and every volcano challenge, each started on the level
// screen and played to its end with the mouse by the scripted player of the
// game the level screen gives it, from a fixed seed per level, with only the
// first frame of each screen it enters drawn. Each level's row (the game, won or lost, score, stars, the steps to
// its end and a checksum of the state it ended in) is printed to the log
// and compared with the stored table tests/expected/playthrough_campaign.txt
// (PELNORA_UPDATE_GOLDENS=1 stores this test's rows in it). Every level must
// end within its step cap, level 1 of each set must be won, and a volcano
// challenge of each kind that can be won (see the volcano tests for the ones
// that cannot).
#include <gtest/gtest.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "FlowRun.h"
#include "games/BashPlayer.h"
#include "games/GameFactory.h"
#include "games/FruitPlayer.h"
#include "games/stall/FruitGame.h"
#include "games/FusePlayer.h"
#include "games/SnapPlayer.h"
#include "games/TikiPlayer.h"
#include "games/bash/BashGame.h"
#include "games/firework/RocketGame.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/tiki/TikiGame.h"
#include "platform/CrtRand.h"
#include "support/board/BoardHarness.h"
#include "puzzle/BoardPlayer.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/StackGame.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "support/TestSupport.h"
#include "ui/UINames.h"
#include "widgets/StatsPanels.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "widgets/HudButtons.h"
#include "widgets/WidgetSlots.h"

namespace {

constexpr float kStep = 0.016f;
// A level's step cap: its clock four times over (a player who hits the
// popping stacks' clocks or launches the endless builder's rockets earns
// time back), and the start, a lesson (its clock waits), pages and the
// pause before the results.
constexpr float kClockTimes = 4;
constexpr int kSpareSteps = 180 * 62;
// Steps from a level's end until the screen that follows it is up.
constexpr int kLeaveSteps = 3000;
// Steps a page's button is left alone after a click while the page closes.
constexpr int kPageWait = 120;
// Steps the fuse player waits without a move before it passes the round.
constexpr int kPassAfter = 120;
// A player plays a level for at most its clock this many times over, then
// stops: the endurance challenges give time back without end to a player
// who never forgets a card, and there the clock must run out in the end.
constexpr float kPatience = 2;
// The firework player pushes a tube only while the board is less full than
// this: the board's own pushes bring pieces faster than the player's rockets
// take them away once it is fuller, and a board kept low lasts out a
// builder's five minutes.
constexpr float kPushBelowFill = 0.2f;
// On a volcano challenge the player never pushes: it must last the clock
// out, and over many seeded runs its own pushes lost more challenges than
// they won time.
float pushBelowFill() { return LevelState::level && LevelState::level->volcanoChallenge ? 0.0f : kPushBelowFill; }

// The share of the board's cells that hold tiles.
float boardFill(const StackGame& game)
{
    if (!game.board || game.board->count == 0)
        return 0;
    int tiles = 0;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
        tiles += static_cast<int>(c->count);
    return static_cast<float>(tiles) / static_cast<float>(game.board->count * columnLimit());
}

bool onLevelScreen()
{
    return ScreenState::currentScreen && ScreenState::currentScreen == ScreenState::subGames[ScreenLevel];
}

struct Row {
    std::string level;
    std::string game;
    bool won = false;
    int score = 0;
    int stars = 0;
    int steps = 0;
    uint32_t sum = 0;
    int volcanoKind = -1;
};

std::string format(const Row& r)
{
    char line[160];
    std::snprintf(line, sizeof line, "%-38s %-12s %-4s %7d %d %6d %08x", r.level.c_str(), r.game.c_str(),
                  r.won ? "won" : "lost", r.score, r.stars, r.steps, r.sum);
    return line;
}

constexpr const char* kHeader = "# level                                game         end    score stars steps checksum";

// The class the level screen runs, as its source names it.
std::string gameName(GameManager* game)
{
    if (!game)
        return "none";
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*game).name(), nullptr, nullptr, &status);
    std::string s = status == 0 && name ? name : typeid(*game).name();
    std::free(name);
    return s;
}

// The descriptor of the game the level screen runs; null off the level screen.
const GameDescriptor* runningGame()
{
    PLGame* screen = getPLGame();
    if (!screen || !currentGameManager)
        return nullptr;
    for (int slot = 0; GameManager* gm = screen->controller(slot); ++slot)
        if (gm == currentGameManager)
            return gameDescriptor(slot);
    return nullptr;
}

int boardScore() { return hudScore ? static_cast<int>(hudScore->target()) : 0; }

// The points the level's counter shows: the minigames with their own HUD
// count coins, the fuse rounds pay points, the boards pay into the score
// counter.
int levelScore(const GameDescriptor* game)
{
    const std::string_view name = game ? game->name : "";
    if (name == "snap")
        return SnapGame::run().coins;
    if (name == "bash")
        return BashGame::run().coinsCollected * LevelState::difficultyMultiplier;
    // The fuse rounds' coins pay the points the fuse HUD shows.
    if (name == "fuse")
        return std::max(LevelState::powerupPoints, boardScore());
    return boardScore();
}

// The stored table: one line per level, keyed by its first word.
std::map<std::string, std::string> parseTable(const std::string& text)
{
    std::map<std::string, std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            rows[line.substr(0, line.find(' '))] = line;
    return rows;
}

// The pages and popups a level shows that wait for a click, by what their
// buttons send: the introductions, the lessons' pages, the help and offer
// pages, the results' continue and the between-levels page's way to the map.
constexpr int kPageClicks[] = {
    uires::evl::EVL_LEVEL_POPUP_CLOSED,
    uires::evl::EVL_LEVEL_PAGE_CLOSED,
    uires::evl::EVL_PAGE_CLOSE,
    uires::evl::EVL_PAGE_CLOSE_B,
    uires::evl::EVL_FIREWORK_DANGER_HELP_CLOSED,
    uires::evl::EVL_TIKI_DANGER_HELP_CLOSED,
    uires::evl::EVL_TIKI_TUTORIAL_NEXT_A,
    uires::evl::EVL_TIKI_TUTORIAL_NEXT_B,
    uires::evl::EVL_TIKI_TUTORIAL_NEXT_C,
    uires::evl::EVL_OFFER_CLOSE,
    uires::evl::EVL_CONTINUE,
    uires::evl::EVL_STALL_BETWEEN_LEVELS_MAP,
    uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP,
};

class PlayThroughCampaign : public FlowRun {
protected:
    void SetUp() override
    {
        FlowRun::SetUp();
        tracing = false;
        drawEvery = 0;
        start_ = std::chrono::steady_clock::now();
        std::printf("%s\n", kHeader);
    }

    // Every player of one level, so each starts the level knowing nothing.
    struct Players {
        BoardPlayer board;
        FusePlayer fuse;
        SnapPlayer snap;
        TikiPlayer tiki;
        FruitPlayer fruit;
        QMInput bashInput;
        int idle = 0;
    };

    // A page or popup that waits for a click is answered; false when none
    // shows. A page just answered is given time to leave: its button may
    // still show while it closes, and a second click would start the
    // closing again.
    bool answerPage()
    {
        // The between-levels page first, which comes up over the results'
        // button, then the results page: a page behind it may still take
        // clicks that lead nowhere.
        UIwidget* page = nullptr;
        for (int id : {uires::evl::EVL_STALL_BETWEEN_LEVELS_MAP, uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP})
            if (!page)
                page = findClickable(id);
        if (!page && currentStatsPanel)
            page = findClickable(uires::evl::EVL_CONTINUE);
        if (!page)
            page = tutorialButton();
        for (int id : kPageClicks)
            if (!page)
                page = findClickable(id);
        if (!page && ::popupShown)
            if (UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
                holder && holder->parent)
                page = findClickableIn(holder);
        if (!page || (page == answered_ && frameCount() - answeredAt_ < kPageWait))
            return false;
        if (!tryClickWidget(page))
            return false;
        answered_ = page;
        answeredAt_ = frameCount();
        return true;
    }

    // One move of the running game's player, or a step of waiting.
    void act(Players& p)
    {
        if (answerPage())
            return;
        GameManager* gm = currentGameManager;
        const GameDescriptor* game = runningGame();
        const auto player = game ? kPlayers.find(game->name) : kPlayers.end();
        const Move move = player != kPlayers.end() ? player->second : &PlayThroughCampaign::moveOnBoard;
        if (!(this->*move)(p, gm))
            frame();
    }

    // A move of one game's player: true when it clicked or dragged, false
    // to wait a step.
    using Move = bool (PlayThroughCampaign::*)(Players&, GameManager*);

    bool moveFuse(Players& p, GameManager* gm)
    {
        auto& fuse = static_cast<Fusetastic&>(*gm);
        // A round the player cannot finish (it finds no layout for the
        // deal, or its moves go round in circles) is passed with the pass
        // button once no move has come for a while.
        FuseMove m;
        if (p.fuse.next(fuse, m)) {
            p.idle = 0;
            drag(m.pressX, m.pressY, m.dropX, m.dropY);
            return true;
        }
        // Only a settled board in play counts as idle: while a finished
        // round's rockets wait and leave the player has no move either.
        const bool passable = FusePlayer::ready(fuse) && LevelState::silentClears && Fusetastic::run().round > 0;
        if (!passable)
            p.idle = 0;
        else if (++p.idle > kPassAfter && tryClickWidget(findClickable(uires::evl::EVL_FUSE_PASS))) {
            p.idle = 0;
            return true;
        }
        return false;
    }

    bool moveStall(Players& p, GameManager* gm)
    {
        auto& stall = static_cast<FruitGame&>(*gm);
        // The lesson's pages first, then the stall player's move.
        for (int t : {uires::tree::TREE_STALL_TUTORIAL_SERVED, uires::tree::TREE_STALL_TUTORIAL_DONE})
            if (UIwidget* page = uiResources->widgetTrees.get(t); page && page->parent && page->y > 100)
                if (UIwidget* button = findClickableIn(page); button && tryClickWidget(button))
                    return true;
        const FruitMove m = p.fruit.next(stall);
        switch (m.kind) {
        case FruitMove::Drag: drag(m.x, m.y, m.x2, m.y2); return true;
        case FruitMove::Click:
        case FruitMove::Push:
            moveTo(m.x, m.y, 3);
            click(m.x, m.y);
            return true;
        case FruitMove::Eject: return tryClickWidget(findClickable(uires::evl::EVL_STALL_EJECT));
        default: return false;
        }
    }

    bool moveSnap(Players& p, GameManager* gm)
    {
        SnapClick c;
        if (!p.snap.next(static_cast<SnapGame&>(*gm), c))
            return false;
        moveTo(c.x, c.y, 3);
        click(c.x, c.y);
        return true;
    }

    bool moveBash(Players& p, GameManager* gm)
    {
        BashPlayer player(static_cast<BashGame&>(*gm), p.bashInput);
        if (!player.step())
            return false;
        click(p.bashInput.cursorX, p.bashInput.cursorY);
        return true;
    }

    bool moveTiki(Players& p, GameManager* gm)
    {
        TikiMove m;
        if (!p.tiki.next(static_cast<TikiGame&>(*gm), m))
            return false;
        if (m.onBoard) {
            drag(m.board.pressX, m.board.pressY, m.board.dropX, m.board.dropY);
            return true;
        }
        return m.arrow >= 0 && tryClickWidget(findClickable(tiki::kFirstArrow + m.arrow));
    }

    bool moveFirework(Players& p, GameManager* gm)
    {
        auto* rocket = static_cast<RocketGame*>(gm);
        // The rockets the lesson counts, the Blueprint first while it is
        // open, and a push of the fullest tube while no move helps and
        // the board has room: the board pushes by itself, faster the
        // emptier it is, and extra pushes on a full board lose it.
        BoardMove m;
        p.board.minCells = RocketGame::run().minChainLength;
        p.board.favouredKind = RocketGame::bonusOpen() ? 0x502 : 0;
        if (p.board.next(*rocket, m)) {
            p.idle = 0;
            drag(m.pressX, m.pressY, m.dropX, m.dropY);
            return true;
        }
        if (++p.idle > 40 && boardFill(*rocket) < pushBelowFill() && pushFullestTube(rocket)) {
            p.idle = 0;
            return true;
        }
        return false;
    }

    // Any other board game: the board player's move.
    bool moveOnBoard(Players& p, GameManager* gm)
    {
        auto* stack = dynamic_cast<StackGame*>(gm);
        BoardMove m;
        if (!stack || !p.board.next(*stack, m))
            return false;
        drag(m.pressX, m.pressY, m.dropX, m.dropY);
        return true;
    }

    // Each game's player, by the name of the game's descriptor.
    inline static const std::map<std::string_view, Move> kPlayers = {
        {"fuse", &PlayThroughCampaign::moveFuse}, {"stall", &PlayThroughCampaign::moveStall},
        {"snap", &PlayThroughCampaign::moveSnap}, {"bash", &PlayThroughCampaign::moveBash},
        {"tiki", &PlayThroughCampaign::moveTiki}, {"firework", &PlayThroughCampaign::moveFirework},
    };

    // The level entered on the level screen, played to its end and left:
    // its row.
    Row play(const std::string& name, const LevelDef* def)
    {
        Row row;
        row.level = name;
        EXPECT_TRUE(framesUntil([&] { return onScreen(ScreenLevel) && LevelState::level == def; }, 600))
            << name << " starts on the level screen";
        row.game = gameName(currentGameManager);
        const long begin = frameCount();
        const int patience = static_cast<int>(kPatience * std::max(def->timeLimit, 0.0f) / kStep) + kSpareSteps;
        long cap = static_cast<long>(kClockTimes * std::max(def->timeLimit, 0.0f) / kStep) + kSpareSteps;
        Players players;
        bool handsOff = false;
        while (!LevelState::finished && frameCount() - begin < cap && onLevelScreen() && LevelState::level == def) {
            row.score = std::max(row.score, levelScore(runningGame()));
            if (frameCount() - begin < patience) {
                act(players);
                continue;
            }
            // Hands off: the clock left runs out.
            if (!handsOff)
                cap =
                    std::max(cap, frameCount() - begin + static_cast<long>(LevelState::timeLeft / kStep) + kSpareSteps);
            handsOff = true;
            if (!answerPage())
                frame();
        }
        row.steps = static_cast<int>(frameCount() - begin);
        EXPECT_TRUE(LevelState::finished) << name << " did not end within " << cap << " steps";
        row.won = LevelState::won;
        row.sum = checksum();
        // The coins still flying pay the score until the screen moves on; the
        // row keeps the most the counter showed.
        const long ended = frameCount();
        while (onLevelScreen() && LevelState::level == def && frameCount() - ended < kLeaveSteps) {
            row.score = std::max(row.score, levelScore(runningGame()));
            // The stars are the ones the level's results page earned.
            if (auto* panel = dynamic_cast<StatsPanelMapW*>(currentStatsPanel))
                row.stars = panel->starsEarned;
            if (!answerPage())
                frame();
        }
        EXPECT_LT(frameCount() - ended, kLeaveSteps) << name << " stays on the level screen after its end";
        // The steps since the last row: the map and the way into the level,
        // the level, its results (the money it pays) and the way out.
        row.sum =
            checksumWord(checksumWord(row.sum, static_cast<uint32_t>(row.score)), static_cast<uint32_t>(row.stars));
        row.sum = checksumWord(row.sum, takeTrail());
        std::printf("%s\n", format(row).c_str());
        std::fflush(stdout);
        return row;
    }

    // The set's levels first..last one after another, each from the map the
    // last one went back to, as unlocked in turn.
    std::vector<Row> playSet(int setIndex, const char* name, int first, int last)
    {
        load();
        std::vector<Row> rows;
        if (HasFatalFailure() || !selectProfile(u"Campaign"))
            return rows;
        LevelSetProgress& set = currentProfile()->set(setIndex);
        for (int i = first; i <= last && i < LevelSetProgress::kCount; ++i) {
            LevelDef* def = set.level(i);
            if (!def)
                continue;
            set.unlock(i);
            set.current = i;
            currentLevelSet = &set;
            qmSrand(kSeed + static_cast<unsigned>(setIndex * 100 + i));
            switchSubGame(ScreenLevel, def, true);
            char label[64];
            std::snprintf(label, sizeof label, "%s-%02d", name, i + 1);
            rows.push_back(play(label, def));
            framesUntil([] { return onScreen(ScreenMap); }, 600);
        }
        return rows;
    }

    // Ends the printed table (a row was printed as each level ended) and
    // compares its rows with the stored ones, or stores them. A part whose
    // rows are not known before it plays (a run that ends when a challenge
    // is lost) names the start they share, `owned`: a stored row of that
    // start that the part did not play fails the comparison, and storing
    // drops it.
    void compareTable(const std::vector<Row>& rows, const char* table = "tests/expected/playthrough_campaign.txt",
                      const std::string& owned = "")
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::printf("# %zu levels, %d won, in %.1f s\n", rows.size(),
                    static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.won; })),
                    seconds);
        const std::string path = testsupport::sourcePath(table).string();
        const bool update = std::getenv("PELNORA_UPDATE_GOLDENS") != nullptr;
        // Each part of the replay runs in its own process, maybe at once:
        // a part rewrites only its own rows, under a lock on the file.
        const int fd = ::open(path.c_str(), update ? O_RDWR | O_CREAT : O_RDONLY, 0644);
        ASSERT_GE(fd, 0) << "missing " << path << "; PELNORA_UPDATE_GOLDENS=1 stores it";
        ::flock(fd, LOCK_EX);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        auto stored = parseTable(text);
        const auto played = [&](const std::string& level) {
            return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.level == level; });
        };
        std::vector<std::string> notPlayed;
        if (!owned.empty())
            for (const auto& [key, line] : stored)
                if (key.starts_with(owned) && !played(key))
                    notPlayed.push_back(key);
        if (update) {
            for (const std::string& key : notPlayed)
                stored.erase(key);
            for (const Row& r : rows)
                stored[r.level] = format(r);
            std::string out = std::string(kHeader) + "\n";
            for (const auto& [key, line] : stored)
                out += line + "\n";
            ::ftruncate(fd, 0);
            ::lseek(fd, 0, SEEK_SET);
            EXPECT_EQ(::write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
        } else {
            for (const Row& r : rows) {
                auto it = stored.find(r.level);
                if (it == stored.end())
                    ADD_FAILURE() << r.level << " has no stored row in " << path;
                else
                    EXPECT_EQ(it->second, format(r)) << "the replay leaves the stored table at " << r.level;
            }
            for (const std::string& key : notPlayed)
                ADD_FAILURE() << key << " is stored in " << path << " but was not played";
        }
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }

    std::chrono::steady_clock::time_point start_;
    UIwidget* answered_ = nullptr;
    long answeredAt_ = 0;
};

// Each set is played in parts, each in its own process, so that the
// replay's parts run side by side and none takes long alone.
class PlayThroughCampaignSet : public PlayThroughCampaign {
protected:
    static constexpr int kHalf = LevelSetProgress::kCount / 2;
    static constexpr int kQuarter = LevelSetProgress::kCount / 4;

    void run(int setIndex, const char* name, int first, int last)
    {
        const std::vector<Row> rows = playSet(setIndex, name, first, last);
        ASSERT_EQ(rows.size(), static_cast<size_t>(last - first + 1));
        if (first == 0) {
            EXPECT_TRUE(rows[0].won) << "the scripted player wins level 1 of " << name;
        }
        compareTable(rows);
    }
};

// The firework levels are the longest to play: that set goes in quarters.
TEST_F(PlayThroughCampaignSet, FireworkSetFirstQuarter) { run(0, "firework", 0, kQuarter - 1); }
TEST_F(PlayThroughCampaignSet, FireworkSetSecondQuarter) { run(0, "firework", kQuarter, kHalf - 1); }
TEST_F(PlayThroughCampaignSet, FireworkSetThirdQuarter) { run(0, "firework", kHalf, kHalf + kQuarter - 1); }
TEST_F(PlayThroughCampaignSet, FireworkSetFourthQuarter)
{
    run(0, "firework", kHalf + kQuarter, LevelSetProgress::kCount - 1);
}
TEST_F(PlayThroughCampaignSet, FruitSetFirstHalf) { run(1, "fruit", 0, kHalf - 1); }
TEST_F(PlayThroughCampaignSet, FruitSetSecondHalf) { run(1, "fruit", kHalf, LevelSetProgress::kCount - 1); }
TEST_F(PlayThroughCampaignSet, TikiSetFirstHalf) { run(2, "tiki", 0, kHalf - 1); }
TEST_F(PlayThroughCampaignSet, TikiSetSecondHalf) { run(2, "tiki", kHalf, LevelSetProgress::kCount - 1); }

// A level of each game alone, from a fresh start, held to its row of
// tests/expected/playthrough_levels.txt. ctest runs each in a process of its
// own, and three at a time twice over in one process
// (PlayThroughLevelsTwiceInOneProcess/*): with every layer's state reset after
// each test, a level played after others, or after itself, ends as it does
// alone.
struct LevelCase {
    const char* name;
    int set;
    const char* setName; // the row's prefix
    int level;           // from 0
};

class PlayThroughCampaignLevel : public PlayThroughCampaign, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(PlayThroughCampaignLevel, EndsAsItsStoredRow)
{
    const LevelCase& c = GetParam();
    const std::vector<Row> rows = playSet(c.set, c.setName, c.level, c.level);
    ASSERT_EQ(rows.size(), 1u);
    compareTable(rows, "tests/expected/playthrough_levels.txt");
}

INSTANTIATE_TEST_SUITE_P(Games, PlayThroughCampaignLevel,
                         ::testing::Values(LevelCase{"Firework", 0, "firework", 0}, LevelCase{"Fuse", 0, "firework", 3},
                                           LevelCase{"Stall", 1, "fruit", 0}, LevelCase{"MemoryPairs", 1, "fruit", 3},
                                           LevelCase{"Tiki", 2, "tiki", 0}, LevelCase{"PoppingStacks", 2, "tiki", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every volcano challenge from its door: the three builder runs, and each
// single challenge at its three difficulties.
class PlayThroughCampaignVolcano : public PlayThroughCampaign {
protected:
    static constexpr const char* kKindNames[volcano::KindCount] = {"fruit-builder",  "tiki-builder", "firework-builder",
                                                                   "popping-stacks", "memory-pairs", "firework-fuses"};
    static constexpr const char* kDifficulty[3] = {"easy", "medium", "hard"};

    void openVolcano()
    {
        load();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(selectProfile(u"Campaign"));
        // Every door open and announced, as the finished campaign leaves them.
        PelnoraProfile* profile = currentProfile();
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < LevelSetProgress::kCount; ++i)
                profile->set(s).setCompleted(i);
        profile->refreshUnlocks(false);
        for (int s = 0; s < 3; ++s)
            profile->set(s).announced = profile->set(s).earned;
        profile->refreshUnlocks(false);
        switchSubGame(ScreenVolcano, nullptr, true);
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano) && volcanoScreen(); }, 600));
    }

    // The kind of a challenge level, by the volcano's table.
    static int kindOf(const LevelDef* def)
    {
        VolcanoMode* v = volcanoScreen();
        for (int k = 0; v && k < volcano::KindCount; ++k)
            for (int d = 0; d < 3; ++d)
                if (v->level(k, d) == def)
                    return k;
        return -1;
    }

    // A door's challenges at one difficulty, from the door's page, played
    // one after another until the volcano is back.
    void playDoor(int command, int difficulty, const std::string& name, std::vector<Row>& rows)
    {
        VolcanoMode* v = volcanoScreen();
        ASSERT_NE(v, nullptr);
        v->onEvent(command);
        frames(30);
        // Seeded as the challenge starts, after the door's page: the volcano's
        // own scenery draws from the generator while it shows, and how much
        // depends on how the door before ended.
        qmSrand(kSeed + static_cast<unsigned>(command * 10 + difficulty));
        if (command <= uires::evl::EVL_VOLCANO_DOOR_RUN_HARD)
            v->onEvent(uires::evl::EVL_VOLCANO_START);
        else
            v->onEvent(uires::evl::EVL_VOLCANO_START_EASY + difficulty);
        for (int n = 1; n <= VolcanoMode::kQueue; ++n) {
            if (!framesUntil([] { return onLevelScreen() || onScreen(ScreenVolcano); }, 600) || !onLevelScreen())
                break;
            const LevelDef* def = LevelState::level;
            const int kind = kindOf(def);
            std::string label = name;
            if (command <= uires::evl::EVL_VOLCANO_DOOR_RUN_HARD)
                label += "-" + std::to_string(n) + "-" + (kind >= 0 ? kKindNames[kind] : "?");
            Row row = play(label, def);
            row.volcanoKind = kind;
            rows.push_back(row);
            if (framesUntil([] { return onScreen(ScreenVolcano); }, 600))
                break;
        }
        EXPECT_TRUE(framesUntil([] { return onScreen(ScreenVolcano); }, 600)) << name << " goes back to the volcano";
    }

    // A challenge of the kind ended as the kind must end at least once.
    static void expectKind(const std::vector<Row>& rows, int kind);
};

// What each kind's challenges must show. The builders in a run are won by
// the players. The endless builders of the single doors can only be lost:
// the firework's clock never wins an endless level, the stall loses one when
// its clock runs out, and the tiki goal starts again each time it is met. The
// popping stacks are won by their goal. The memory pairs and the fuses cannot
// be won: the memory pairs are won only on an empty board, and the volcano's
// endless supply drops the next card in while the last pair is still
// bursting; the fuse rounds have no last round. Their runs are over when the
// clock runs out, and a scored one (a round finished, for the fuses) is
// asked for.
enum Need { kWon, kScored };
constexpr Need kNeeds[volcano::KindCount] = {kWon, kWon, kWon, kWon, kScored, kScored};

void PlayThroughCampaignVolcano::expectKind(const std::vector<Row>& rows, int kind)
{
    const bool scored = kNeeds[kind] == kScored;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [&](const Row& r) { return r.volcanoKind == kind && (scored ? r.score > 0 : r.won); }))
        << "no " << kKindNames[kind] << " challenge is " << (scored ? "scored" : "won");
}

// The three builder runs: each plays a builder of each game in turn while it
// wins them.
TEST_F(PlayThroughCampaignVolcano, BuilderRuns)
{
    ASSERT_NO_FATAL_FAILURE(openVolcano());
    std::vector<Row> rows;
    for (int d = 0; d < 3; ++d)
        playDoor(uires::evl::EVL_VOLCANO_DOOR_RUN_EASY + d, d, std::string("volcano-run-") + kDifficulty[d], rows);
    for (int k : {volcano::FruitBuilder, volcano::DoraZivadoz, volcano::FireworkBuilder})
        expectKind(rows, k);
    compareTable(rows, "tests/expected/playthrough_campaign.txt", "volcano-run-");
}

// The single challenges' doors, each door at each difficulty in a run of
// its own: the fuses' scripted player searches every round it plays, and a
// kind's doors together would take longer than a test may. The endless
// builders are played until their clocks run out and can only be lost; the
// minigames must each end as their kind must.
struct VolcanoDoor {
    const char* name;
    int command;
    int kind;
    int difficulty;
};

class PlayThroughCampaignVolcanoDoor : public PlayThroughCampaignVolcano,
                                       public ::testing::WithParamInterface<VolcanoDoor> {};

TEST_P(PlayThroughCampaignVolcanoDoor, IsPlayedToItsEnd)
{
    const VolcanoDoor& m = GetParam();
    ASSERT_NO_FATAL_FAILURE(openVolcano());
    std::vector<Row> rows;
    playDoor(m.command, m.difficulty, std::string("volcano-") + kKindNames[m.kind] + "-" + kDifficulty[m.difficulty],
             rows);
    if (m.kind == volcano::MemoryPairs || m.kind == volcano::PoppingStacks || m.kind == volcano::FireworkFuses)
        expectKind(rows, m.kind);
    compareTable(rows);
}

constexpr VolcanoDoor kSingleDoors[] = {
    {"fruit_builder_easy", uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE, volcano::FruitBuilder, 0},
    {"fruit_builder_medium", uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE, volcano::FruitBuilder, 1},
    {"fruit_builder_hard", uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE, volcano::FruitBuilder, 2},
    {"firework_builder_easy", uires::evl::EVL_VOLCANO_DOOR_FIREWORK, volcano::FireworkBuilder, 0},
    {"firework_builder_medium", uires::evl::EVL_VOLCANO_DOOR_FIREWORK, volcano::FireworkBuilder, 1},
    {"firework_builder_hard", uires::evl::EVL_VOLCANO_DOOR_FIREWORK, volcano::FireworkBuilder, 2},
    {"tiki_builder_easy", uires::evl::EVL_VOLCANO_DOOR_TIKI, volcano::DoraZivadoz, 0},
    {"tiki_builder_medium", uires::evl::EVL_VOLCANO_DOOR_TIKI, volcano::DoraZivadoz, 1},
    {"tiki_builder_hard", uires::evl::EVL_VOLCANO_DOOR_TIKI, volcano::DoraZivadoz, 2},
    {"pairs_easy", uires::evl::EVL_VOLCANO_DOOR_SNAP, volcano::MemoryPairs, 0},
    {"pairs_medium", uires::evl::EVL_VOLCANO_DOOR_SNAP, volcano::MemoryPairs, 1},
    {"pairs_hard", uires::evl::EVL_VOLCANO_DOOR_SNAP, volcano::MemoryPairs, 2},
    {"stacks_easy", uires::evl::EVL_VOLCANO_DOOR_POPPING, volcano::PoppingStacks, 0},
    {"stacks_medium", uires::evl::EVL_VOLCANO_DOOR_POPPING, volcano::PoppingStacks, 1},
    {"stacks_hard", uires::evl::EVL_VOLCANO_DOOR_POPPING, volcano::PoppingStacks, 2},
    {"fuses_easy", uires::evl::EVL_VOLCANO_DOOR_FUSE, volcano::FireworkFuses, 0},
    {"fuses_medium", uires::evl::EVL_VOLCANO_DOOR_FUSE, volcano::FireworkFuses, 1},
    {"fuses_hard", uires::evl::EVL_VOLCANO_DOOR_FUSE, volcano::FireworkFuses, 2},
};

INSTANTIATE_TEST_SUITE_P(Singles, PlayThroughCampaignVolcanoDoor, ::testing::ValuesIn(kSingleDoors),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
