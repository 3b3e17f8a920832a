// The level screen headless on the harness board: the controller by kind,
// the pause guards, the offered items, the spotlight, the celebration bursts,
// the volumes, the options, the way back to the map with the progress in the
// level set, and the help window's events.
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <set>
#include <vector>

#include "support/FakeListener.h"
#include "support/RecordingRenderer.h"
#include "state/TileKinds.h"
#include "audio/QMActiveWave.h"
#include "audio/QMSound.h"
#include "audio/QMWave.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "platform/CrtRand.h"
#include "puzzle/Hud.h"
#include "render/QMFont.h"
#include "puzzle/Pop.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "shell/Frontend.h"
#include "shell/LoadedAssets.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"

#include "fx/Fireworks.h"
#include "games/bash/BashGame.h"
#include "games/bash/BashResults.h"
#include "fx/CoinEffect.h"
#include "fx/FxHooks.h"
#include "games/firework/RocketGame.h"
#include "games/GameHooks.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/GameRun.h"
#include "fx/FxGlobals.h"
#include "support/board/BoardHarness.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/PLGame.h"
#include "shell/PLGameParts.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "widgets/HelpW.h"
#include "widgets/WidgetSlots.h"
#include "support/LayoutOnRoot.h"
#include "support/TestRegistry.h"

namespace {

// Stands in for the map the level screen returns to.
class MapStub : public SubGame {
public:
    int onEvent(int) override { return 0; }
    void enter(void* p) override
    {
        entered = p;
        ++entries;
    }
    void leave(int) override {}
    void update(int) override {}
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics*) override {}
    void* entered = nullptr;
    int entries = 0;
};

// A power-up button of the HUD: only its widget's enabled bit matters here.
class FakePowerup : public HudPowerup {
public:
    int cost() const override { return 5; }
    UIwidget* widget() override { return &button; }
    UIwidget button{UIrect{0, 0, 10, 10}};
};

// Every tile standing in a column of the board, by column.
std::vector<std::vector<Tile*>> boardTiles(StackGame& game)
{
    std::vector<std::vector<Tile*>> columns;
    for (Stack* c = game.board ? game.board->firstColumn : nullptr; c; c = c->rightColumn) {
        columns.emplace_back();
        for (Tile* t = c->bottom; t; t = t->up)
            columns.back().push_back(t);
    }
    return columns;
}

// The tiles of `after` that `before` did not hold, with their column.
std::vector<std::pair<int, Tile*>> newTiles(const std::vector<std::vector<Tile*>>& before,
                                            const std::vector<std::vector<Tile*>>& after)
{
    std::set<Tile*> old;
    for (const auto& c : before)
        old.insert(c.begin(), c.end());
    std::vector<std::pair<int, Tile*>> fresh;
    for (int i = 0; i < static_cast<int>(after.size()); ++i)
        for (Tile* t : after[i])
            if (!old.count(t))
                fresh.emplace_back(i, t);
    return fresh;
}

int pictureOf(const Tile* t) { return t && t->cell && t->cell->picture ? t->cell->picture->id : -1; }

class PLGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        ScreenState::subGames[ScreenMap] = &map;
        popupShown = 0;
        harness = std::make_unique<BoardHarness>(BoardHarness::Options{});
        screen = std::make_unique<PLGame>();
        set = std::make_unique<LevelSetProgress>(2);
        currentLevelSet = set.get();
    }
    void TearDown() override
    {
        screen.reset();
        harness.reset();
        // Each case registers the pictures it plays with.
        freeTilePictureRegistry();
        currentLevelSet = nullptr;
        popupShown = 0;
        levelHooks = LevelHooks{};
        hudPowerups[0] = hudPowerups[1] = nullptr;
        resetShellState();
    }
    StackGame& board() { return *static_cast<StackGame*>(screen->currentGameManager()); }
    // The running level's kind table, as the level start left it.
    void setKinds(const std::vector<int>& kinds)
    {
        GameParams* p = harness->level().params();
        p->setKindCount(static_cast<int>(kinds.size()));
        for (int i = 0; i < static_cast<int>(kinds.size()); ++i)
            p->setKind(i, kinds[i]);
    }
    void enter(int kind, int boardMode = 2)
    {
        harness->level().kind = kind;
        harness->level().boardMode = boardMode;
        screen->enter(&harness->level());
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            screen->update(16);
    }
    // Past the countdown, into play.
    void play() { steps(400); }
    // Steps until the decided level has finished (its board settled).
    int finish()
    {
        int n = 0;
        while (!LevelState::finished && n < 2000) {
            screen->update(16);
            ++n;
        }
        return n;
    }

    MapStub map;
    std::unique_ptr<BoardHarness> harness;
    std::unique_ptr<PLGame> screen;
    std::unique_ptr<LevelSetProgress> set;
};

TEST_F(PLGameTest, ControllerSlotByKind)
{
    const struct {
        int kind, slot;
    } cases[] = {{0, 0},         {1, 1},         {0x1000000, 1}, {2, 2},   {0x8000000, 3},
                 {0x9000000, 4}, {0xA000000, 5}, {3, -1},        {-1, -1}, {0x7000000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(PLGame::controllerSlot(c.kind), c.slot) << std::hex << c.kind;
}

// Every hook the controllers may call is there once the level screen has
// opened: a hook left empty would quietly skip what the game asks (the
// completed mark of a replayed level, the wait for a screen sequence).
TEST_F(PLGameTest, TheLevelScreenInstallsEveryLevelHook)
{
    levelHooks = LevelHooks{};
    // A firework level: its pops report to the firework game through a hook.
    enter(0);
    using Hook = void (*)();
    static_assert(sizeof(LevelHooks) % sizeof(Hook) == 0, "the hooks are function pointers only");
    constexpr std::size_t kHooks = sizeof(LevelHooks) / sizeof(Hook);
    std::uintptr_t words[kHooks];
    std::memcpy(words, &levelHooks, sizeof words);
    for (std::size_t i = 0; i < kHooks; ++i)
        EXPECT_NE(words[i], 0u) << "hook " << i << " of LevelHooks is empty";
    ASSERT_NE(levelHooks.currentLevelCompleted, nullptr);
    EXPECT_FALSE(levelHooks.currentLevelCompleted());
    set->setCompleted(set->current);
    EXPECT_TRUE(levelHooks.currentLevelCompleted());
}

// Each level starts on a fresh record of its game's own state, which stays
// the running one, its results readable, until the next level starts; a game
// outside its levels reads its idle record, never another level's.
TEST_F(PLGameTest, EachLevelStartsOnAFreshRecordOfItsGame)
{
    enter(GameKind::kSnap, BoardMode::kSnap);
    ASSERT_NE(currentGameRun, nullptr);
    EXPECT_EQ(&SnapGame::run(), currentGameRun);
    SnapGame::run().coins = 7;
    steps(3);
    EXPECT_EQ(SnapGame::run().coins, 7) << "the record lives as long as its level";

    enter(GameKind::kSnap, BoardMode::kSnap);
    EXPECT_EQ(&SnapGame::run(), currentGameRun);
    EXPECT_EQ(SnapGame::run().coins, 0) << "the next level starts on a record of its own";

    enter(0);
    EXPECT_EQ(&SnapGame::run(), &IdleGameRun<SnapRun>::record) << "a firework level holds no memory-pairs record";
    screen.reset();
    EXPECT_EQ(currentGameRun, nullptr) << "the screen takes its record with it";
}

// A popping-stacks level's coins arrive in its own record and its results
// read them there; the next level starts at none, and the idle record a
// controller uses outside the level screen is never paid into.
TEST_F(PLGameTest, APoppingStacksLevelCountsIntoItsOwnRecord)
{
    enter(GameKind::kBash, BoardMode::kBash);
    ASSERT_NE(currentGameRun, nullptr);
    EXPECT_EQ(&BashGame::run(), currentGameRun);
    // The game's own program installs the board mode the coins read.
    const auto boardMode = fxHooks().boardMode;
    fxHooks().boardMode = [] { return BoardMode::kBash; };
    EFFECT_Coin::pay(1);
    EFFECT_Coin::pay(1);
    fxHooks().boardMode = boardMode;
    EXPECT_EQ(currentBashResults().coinsCollected, 2);

    enter(GameKind::kBash, BoardMode::kBash);
    EXPECT_EQ(currentBashResults().coinsCollected, 0) << "the next level starts on a record of its own";
    EXPECT_EQ(IdleGameRun<BashRun>::record.coinsCollected, 0);
}

// A fuse level's record holds the firework game's counters of that level
// too, so the firework code the rounds run and the fuse rounds share one
// record; the next firework level starts on its own. The rainbow stripe's
// scroll runs on from level to level.
TEST_F(PLGameTest, AFuseLevelsRecordIsTheFireworkGamesRecordToo)
{
    enter(GameKind::kFuse, BoardMode::kFuse);
    ASSERT_NE(currentGameRun, nullptr);
    EXPECT_EQ(&Fusetastic::run(), currentGameRun);
    EXPECT_EQ(static_cast<GameRun*>(&RocketGame::run()), currentGameRun);
    RocketGame::run().crowdMeter = 0.5f;
    Fusetastic::run().litLights = 0b10;
    steps(3);
    const float meter = Fusetastic::run().crowdMeter;
    EXPECT_GT(meter, 0.0f);
    EXPECT_LT(meter, 0.5f) << "the firework game's step lets the fuse level's own meter decay";
    EXPECT_EQ(Fusetastic::run().litLights, 0b10);

    rainbowPhase = 0.25f;
    enter(GameKind::kRocket, BoardMode::kFirework);
    EXPECT_EQ(static_cast<GameRun*>(&RocketGame::run()), currentGameRun);
    EXPECT_EQ(RocketGame::run().crowdMeter, 0.0f) << "the next level starts on a record of its own";
    EXPECT_EQ(&Fusetastic::run(), &IdleGameRun<FuseRun>::record) << "a firework level holds no fuse record";
    EXPECT_EQ(rainbowPhase, 0.25f) << "the stripe's scroll carries into the next level";
}

// Every step puts the level screen's camera back where the board is seen
// from: its lens, and its place straight in front of the board.
TEST_F(PLGameTest, EachStepPutsTheCameraBack)
{
    enter(2);
    screen->camera.fov = 1.0f;
    screen->camera.zNear = 1.0f;
    screen->camera.position = Vec3{5, 6, 7};
    screen->camera.rotation.setRotationY(0.5f);
    steps(1);
    EXPECT_FLOAT_EQ(screen->camera.fov, 0.523583f);
    EXPECT_FLOAT_EQ(screen->camera.zNear, 8.0f);
    EXPECT_EQ(screen->camera.position.x, 0.0f);
    EXPECT_EQ(screen->camera.position.y, 0.0f);
    EXPECT_EQ(screen->camera.position.z, -28.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(screen->camera.rotation.m[i], Matrix3::identity.m[i]) << i;
}

TEST_F(PLGameTest, UnknownKindKeepsThePreviousController)
{
    enter(2);
    GameManager* tiki = screen->currentGameManager();
    EXPECT_EQ(tiki, screen->controller(2));
    EXPECT_EQ(::currentGameManager, tiki);
    enter(0x7777);
    EXPECT_EQ(screen->currentGameManager(), tiki);
    enter(0);
    EXPECT_EQ(screen->currentGameManager(), screen->controller(0));
    EXPECT_EQ(liveCoinCount, 0);
}

TEST_F(PLGameTest, PauseGuards)
{
    enter(2);
    play();
    // Escape under a popup does nothing.
    popupShown = 1;
    uiInput->pushKey(KeyEscape);
    steps(1);
    EXPECT_FALSE(screen->pauseShown);
    popupShown = 0;
    // A level already paused (an offer) does not stack the pause page.
    LevelState::paused = 1;
    screen->onEvent(uires::evl::EVL_PAUSE);
    EXPECT_FALSE(screen->pauseShown);
    LevelState::paused = 0;
    // Escape in play pauses; resuming restores the earlier paused value.
    uiInput->pushKey(KeyEscape);
    steps(1);
    EXPECT_TRUE(screen->pauseShown);
    EXPECT_EQ(LevelState::paused, 1);
    screen->onEvent(uires::evl::EVL_RESUME);
    EXPECT_FALSE(screen->pauseShown);
    EXPECT_EQ(LevelState::paused, 0);
    // After the level is decided Escape does nothing.
    LevelState::won = 1;
    uiInput->pushKey(KeyEscape);
    steps(1);
    EXPECT_FALSE(screen->pauseShown);
}

TEST_F(PLGameTest, CoinItemRestoresTheCoinChance)
{
    harness->level().params()->coinChance = 0.3f;
    enter(0);
    play();
    LevelState::offerItemId = 195;
    screen->onEvent(uires::evl::EVL_OFFER_ACCEPT);
    EXPECT_FLOAT_EQ(harness->level().params()->coinChance, 0.1f);
}

TEST_F(PLGameTest, OfferWithoutItsTreesStaysPausedUntilClosed)
{
    enter(0);
    play();
    LevelState::offerItemId = 9999;
    screen->onEvent(uires::evl::EVL_OFFER_SHOW);
    EXPECT_EQ(LevelState::paused, 1);
    screen->onEvent(uires::evl::EVL_OFFER_CLOSE);
    EXPECT_EQ(LevelState::paused, 0);
    EXPECT_EQ(LevelState::offerItemId, 0);
}

TEST_F(PLGameTest, SpotlightNarrowsInPlayAndWidensAfterTheEnd)
{
    enter(2);
    EXPECT_FLOAT_EQ(screen->spotlightRadius(), 960.0f);
    steps(63); // just over a second
    EXPECT_FLOAT_EQ(screen->spotlightRadius(), 160.0f);
    play();
    LevelState::won = 1;
    finish();
    ASSERT_EQ(LevelState::finished, 1);
    steps(31);
    EXPECT_GT(screen->spotlightRadius(), 500.0f);
}

TEST_F(PLGameTest, CelebrationBurstsOnlyOnWonFireworkLevels)
{
    const struct {
        int kind, boardMode;
        bool lose;
        bool bursts;
    } cases[] = {{GameKind::kRocket, BoardMode::kFirework, false, true},
                 {GameKind::kRocket, BoardMode::kFirework, true, false},
                 {GameKind::kTiki, BoardMode::kTiki, false, false}};
    for (const auto& c : cases) {
        enter(c.kind, c.boardMode);
        play();
        if (c.lose)
            LevelState::lost = 1;
        else
            LevelState::won = 1;
        finish();
        ASSERT_EQ(LevelState::finished, 1);
        fireworkFragments->count = 0;
        fireworkSparkles->count = 0;
        int seen = 0;
        for (int i = 0; i < 1000; ++i) {
            steps(1);
            seen += fireworkSparkles->count;
            fireworkSparkles->count = 0;
            fireworkFragments->count = 0;
        }
        EXPECT_EQ(seen > 0, c.bursts) << c.boardMode << " lost " << c.lose;
    }
}

// A celebration burst sounds far away: its pop starts 5000 output frames
// late, the crackle that follows every other burst or so 4000 frames after
// the pop, both at full volume and at their own pitch.
TEST_F(PLGameTest, CelebrationBurstsSoundFromFarAway)
{
    QMWave pop, crackleA, crackleB;
    QMWave* const before[3] = {distantPopSample, crackleSamples[0], crackleSamples[1]};
    distantPopSample = &pop;
    crackleSamples[0] = &crackleA;
    crackleSamples[1] = &crackleB;
    struct Played {
        QMWave* sample;
        float volume, pitch;
        std::unique_ptr<QMActiveWave> voice;
    };
    static std::vector<Played> played;
    played.clear();
    const auto savedPlayVoice = fxHooks().playVoice;
    fxHooks().playVoice = [](QMWave* w, bool, float volume, float pitch) {
        played.push_back(Played{w, volume, pitch, std::make_unique<QMActiveWave>()});
        return played.back().voice.get();
    };
    enter(GameKind::kRocket, BoardMode::kFirework);
    play();
    LevelState::won = 1;
    finish();
    ASSERT_EQ(LevelState::finished, 1);
    played.clear();
    int pops = 0, crackles = 0;
    for (int i = 0; i < 3000; ++i) {
        steps(1);
        for (const Played& p : played) {
            // The shells' own bursts sound at half volume.
            if (p.volume != 1.0f)
                continue;
            EXPECT_FLOAT_EQ(p.pitch, 1.0f);
            if (p.sample == &pop) {
                ++pops;
                EXPECT_EQ(p.voice->startDelayFrames, 5000u);
            } else {
                EXPECT_TRUE(p.sample == &crackleA || p.sample == &crackleB);
                ++crackles;
                EXPECT_EQ(p.voice->startDelayFrames, 9000u);
            }
        }
        played.clear();
    }
    EXPECT_GT(pops, 0);
    EXPECT_GT(crackles, 0);
    EXPECT_LT(crackles, pops);
    fxHooks().playVoice = savedPlayVoice;
    distantPopSample = before[0];
    crackleSamples[0] = before[1];
    crackleSamples[1] = before[2];
}

// A celebration burst takes its draws in the order its recipe lists them:
// the point, the colour, then for each of the 32 pieces its alpha and its
// chance of being a shell, and the velocity, size and life of the shell, or
// of the fragment and then of its sparkle. The pieces found in the pools
// after the burst's step are matched against the generator's sequence from
// where the step began.
TEST_F(PLGameTest, ACelebrationBurstDrawsItsValuesInTheirListedOrder)
{
    enter(GameKind::kRocket, BoardMode::kFirework);
    play();
    LevelState::won = 1;
    finish();
    ASSERT_EQ(LevelState::finished, 1);
    unsigned start = 0;
    for (int i = 0; i < 5000; ++i) {
        fireworkFragments->count = 0;
        fireworkSparkles->count = 0;
        start = qmRandState();
        steps(1);
        if (fireworkFragments->count > 0)
            break;
    }
    ASSERT_GT(fireworkFragments->count, 0) << "no burst in 5000 steps";
    const Fragment2D* const f = fireworkFragments->fragments;
    constexpr int kLookAhead = 20000;
    qmSrand(start);
    std::vector<float> u; // each draw as rand() / 32768
    std::vector<int> raw;
    for (int i = 0; i < kLookAhead; ++i) {
        raw.push_back(qmRand());
        u.push_back(static_cast<float>(raw.back()) / 32768.0f);
    }
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-2f; };
    struct Piece {
        uint32_t alpha;
        bool shell;
        float vx, vy, size, life, drag;
    };
    // The pools move each piece once in the burst's own step, and take off
    // those that left the screen (a sparkle born at the top edge), moving
    // their last piece into the gap: the pieces are matched by value.
    auto matches = [&](const Fragment2D& p, const Piece& e) {
        const float keep = 1.0f - e.drag;
        return (p.colour >> 24 == e.alpha || !e.alpha) && (p.burst != 0) == e.shell && near(p.vx, e.vx * keep) &&
               near(p.vy, (e.vy + 100.0f * 0.016f) * keep) && near(p.size, e.size * 0.99f) && near(p.totalLife, e.life);
    };
    auto stays = [&](const Piece& e, float y) { return y + (e.vy + 1.6f) * 0.016f >= -e.size * 0.99f; };
    auto poolHolds = [&](const PMgr2D& pool, const std::vector<Piece>& expected, float y) {
        std::vector<bool> used(expected.size(), false);
        int staying = 0;
        for (const Piece& e : expected)
            staying += stays(e, y) ? 1 : 0;
        if (pool.count != staying)
            return false;
        for (int i = 0; i < pool.count; ++i) {
            bool hit = false;
            for (size_t j = 0; j < expected.size() && !hit; ++j)
                if (!used[j] && matches(pool.fragments[i], expected[j]))
                    used[j] = hit = true;
            if (!hit)
                return false;
        }
        return true;
    };
    // Whether the burst's draws begin at draw k: the point, the colour, then
    // the pieces in turn.
    auto matchesFrom = [&](int k) {
        if (k + 3 + 32 * 10 >= kLookAhead || !near(f[0].startX, 100 + u[k] * 600) || !near(f[0].startY, u[k + 1] * 200))
            return false;
        std::vector<Piece> fragments, sparkles;
        int d = k + 3;
        for (int piece = 0; piece < 32; ++piece) {
            const uint32_t alpha = 128u + static_cast<uint32_t>(u[d] * 128);
            const bool shell = static_cast<float>(raw[d + 1]) / 32767.0f < 0.1f;
            d += 2;
            if (shell) {
                fragments.push_back({alpha, true, u[d] * 192 - 96, u[d + 1] * 128 - 128, 8 + u[d + 2] * 2, 2.0f, 0});
                d += 3;
                continue;
            }
            fragments.push_back(
                {alpha, false, u[d] * 256 - 128, u[d + 1] * 256 - 256, 8 + u[d + 2] * 2, 2 + u[d + 3] * 2, 0.04f});
            sparkles.push_back(
                {0xFF, false, u[d + 4] * 256 - 128, u[d + 5] * 256 - 256, 2 + u[d + 6] * 2, 3 + u[d + 7] * 2, 0.04f});
            d += 8;
        }
        const float y = u[k + 1] * 200;
        return poolHolds(*fireworkFragments, fragments, y) && poolHolds(*fireworkSparkles, sparkles, y);
    };
    bool found = false;
    for (int k = 0; k < kLookAhead && !found; ++k)
        found = matchesFrom(k);
    EXPECT_TRUE(found) << "the burst's pieces are not the generator's draws in their listed order";
}

TEST_F(PLGameTest, WonLevelWaitsOnItsResultsUntilTheContinueLeadsToTheMap)
{
    set->current = 0;
    enter(2);
    play();
    LevelState::won = 1;
    finish();
    EXPECT_TRUE(set->isCompleted(0));
    // No way back to the map but the results' continue, which leads the
    // tiki game to its between-levels page, and the page's Map button.
    steps(600);
    EXPECT_EQ(map.entries, 0);
    EXPECT_FALSE(screen->leaving);
    screen->onEvent(uires::evl::EVL_CONTINUE);
    EXPECT_TRUE(PLGame::shopScreenShown);
    EXPECT_EQ(map.entries, 0);
    EXPECT_FALSE(screen->leaving);
    steps(60);
    screen->onEvent(uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP);
    EXPECT_FALSE(PLGame::shopScreenShown);
    EXPECT_EQ(map.entries, 1);
    EXPECT_EQ(map.entered, set.get());
    // Only quitting marks the level screen as left.
    EXPECT_FALSE(screen->leaving);
}

// A player's profile that counts its saves.
class CountingProfile : public PelnoraProfile {
public:
    using PelnoraProfile::PelnoraProfile;
    bool save() override
    {
        ++saves;
        return PelnoraProfile::save();
    }
    static inline int saves = 0;
};

// Leaving a finished level saves the profile only through the results
// panel's commit on the way to the map (here there is no panel), and not at
// all on the way to the next volcano challenge: the level's end saved it.
TEST_F(PLGameTest, LeavingAfterTheResultsSavesOnlyThroughTheResultsPanel)
{
    testsupport::ScopedRegistryHome home{"leaving"};
    setProfileFactory([](const char16_t* name) -> Profile* { return new CountingProfile(name); });
    ASSERT_TRUE(selectProfile(u"Leaver"));
    MapStub volcano;
    ScreenState::subGames[ScreenVolcano] = &volcano;
    for (bool challenge : {false, true}) {
        SCOPED_TRACE(challenge ? "on to the next challenge" : "back to the map");
        harness->level().volcanoChallenge = challenge ? 1 : 0;
        enter(2);
        play();
        LevelState::lost = 1;
        finish();
        ASSERT_EQ(LevelState::finished, 1);
        CountingProfile::saves = 0;
        screen->continueAfterResults();
        EXPECT_EQ((challenge ? volcano : map).entries, 1);
        EXPECT_EQ(CountingProfile::saves, 0);
        EXPECT_FALSE(screen->leaving) << "only quitting marks the level screen as left";
    }
    shutdownProfiles();
    setProfileFactory(nullptr);
}

// The games' every-step hook runs after the end test: a firework chain
// burst whose window has closed in the step the clock runs out is scored
// after the end test has decided the level.
TEST_F(PLGameTest, TheEveryStepHookRunsAfterTheEndTest)
{
    enter(0);
    play();
    ASSERT_FALSE(LevelState::won || LevelState::lost);
    static int chainsAtTheEnd;
    chainsAtTheEnd = -1;
    levelHooks.saveProfile = [] {
        if (chainsAtTheEnd < 0)
            chainsAtTheEnd = RocketGame::run().burstChains;
    };
    RocketGame::run().burstChains = 2;
    RocketGame::run().burstTimer = 0;
    LevelState::timeLeft = 0;
    steps(1);
    ASSERT_TRUE(LevelState::won || LevelState::lost) << "the clock ran out";
    EXPECT_EQ(chainsAtTheEnd, 2) << "the end test saw the burst still open";
    EXPECT_EQ(RocketGame::run().burstChains, 0) << "the hook scored it in the same step";
}

TEST_F(PLGameTest, QuitMarksTheQuitAndAsksForTheMap)
{
    enter(2);
    play();
    screen->onEvent(uires::evl::EVL_QUIT_LEVEL);
    EXPECT_TRUE(PLGame::levelQuit);
    EXPECT_TRUE(screen->leaving);
    EXPECT_EQ(requestedSubGame(), ScreenMap);
    EXPECT_FALSE(set->isCompleted(0));
}

TEST_F(PLGameTest, PairItemsDrawTwoKindsAndNeverHangOnOneKind)
{
    const int a = harnessKinds()[0], b = harnessKinds()[1];
    const struct {
        std::vector<int> kinds;
        bool distinct;
    } tables[] = {{{a, a, a}, false}, {{a}, false}, {{a, a, b}, true}, {{b, a}, true}};
    for (int item : {201, 209})
        for (const auto& t : tables) {
            enter(0);
            play();
            setKinds(t.kinds);
            const auto before = boardTiles(board());
            LevelState::offerItemId = item;
            screen->onEvent(uires::evl::EVL_OFFER_ACCEPT);
            const auto fresh = newTiles(before, boardTiles(board()));
            ASSERT_EQ(fresh.size(), 2u) << item << " kinds " << t.kinds.size();
            Tile* first = fresh[0].second;
            Tile* second = fresh[1].second;
            EXPECT_EQ(pictureOf(first) != pictureOf(second), t.distinct) << item;
            for (Tile* n : {first, second})
                EXPECT_EQ(n->cell, findTilePicture(pictureOf(n))->cellAt(0, 1));
            if (item == 201) {
                // One column, the second riding on the first.
                EXPECT_EQ(fresh[0].first, fresh[1].first);
                Tile* lower = first->up == second ? first : second;
                Tile* upper = lower == first ? second : first;
                EXPECT_EQ(lower->up, upper);
                EXPECT_TRUE(lower->flags & Tile::JoinUp);
                EXPECT_TRUE(upper->flags & Tile::JoinDown);
            } else {
                // Side by side in the third and fourth columns.
                EXPECT_EQ(fresh[0].first, 2);
                EXPECT_EQ(fresh[1].first, 3);
                EXPECT_EQ(first->right, second);
                EXPECT_EQ(second->left, first);
                EXPECT_TRUE(first->flags & Tile::JoinRight);
                EXPECT_TRUE(second->flags & Tile::JoinLeft);
            }
        }
}

// The paired offers' second kind is drawn again from the whole kind table
// while it repeats the first: after the middle kind of {a, a, b, c} the
// second is a two times in three (a draw among the other distinct kinds
// would give one in two). A table of one kind gives it twice, without hanging.
TEST(PLGameOffers, TheSecondKindIsDrawnAgainFromTheWholeTable)
{
    const int a = 0x2001, b = 0x2002, c = 0x2003;
    auto table = [](const std::vector<int>& kinds) {
        auto p = std::make_unique<GameParams>();
        p->setKindCount(static_cast<int>(kinds.size()));
        for (int i = 0; i < static_cast<int>(kinds.size()); ++i)
            p->setKind(i, kinds[i]);
        return p;
    };
    qmSrand(20);
    const auto mixed = table({a, a, b, c});
    int afterB = 0, aAfterB = 0;
    for (int i = 0; i < 6000; ++i) {
        int first = 0, second = 0;
        ASSERT_TRUE(plgameparts::drawTwoKinds(mixed.get(), first, second));
        ASSERT_NE(first, second);
        if (first == b) {
            ++afterB;
            aAfterB += second == a;
        }
    }
    ASSERT_GT(afterB, 1000);
    EXPECT_NEAR(static_cast<double>(aAfterB) / afterB, 2.0 / 3.0, 0.05);
    for (const std::vector<int>& one : {std::vector<int>{a}, std::vector<int>{a, a, a}}) {
        const auto p = table(one);
        int first = 0, second = 0;
        ASSERT_TRUE(plgameparts::drawTwoKinds(p.get(), first, second));
        EXPECT_EQ(first, a);
        EXPECT_EQ(second, a);
    }
    const auto none = table({});
    int first = 0, second = 0;
    EXPECT_FALSE(plgameparts::drawTwoKinds(none.get(), first, second));
    EXPECT_FALSE(plgameparts::drawTwoKinds(nullptr, first, second));
}

TEST_F(PLGameTest, PairItemWithoutAKindTableDropsNothing)
{
    enter(0);
    play();
    setKinds({});
    const auto before = boardTiles(board());
    LevelState::offerItemId = 201;
    screen->onEvent(uires::evl::EVL_OFFER_ACCEPT);
    EXPECT_TRUE(newTiles(before, boardTiles(board())).empty());
}

// A two-cell Bomb picture in the registry, as the layout's tiles give it;
// with no copies the board never deals it by itself.
void registerBombPicture()
{
    {
        UIwidget layout(UIrect{0, 0, 72, 72});
        auto* column = new UIwidget(UIrect{0, 0, 72, 72});
        layout.addChild(column);
        for (int r = 1; r >= 0; --r) {
            auto* box = new UIwidget(UIrect{0, 36.0f * r, 72, 36});
            box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, nullptr, UIrect{0, 0, 72, 36}));
            column->addChild(box);
        }
        registerTilePicture(0x503, 1, 2, "Bomb", nullptr, &layout, UIrect{});
    }
    setTilePictureCopies(0x503, 0);
}

TEST_F(PLGameTest, BombItemDropsBothCellsAsExpandingTilesWithoutOverlay)
{
    registerBombPicture();
    enter(0);
    play();
    const auto before = boardTiles(board());
    LevelState::offerItemId = 205;
    screen->onEvent(uires::evl::EVL_OFFER_ACCEPT);
    const auto fresh = newTiles(before, boardTiles(board()));
    ASSERT_EQ(fresh.size(), 2u);
    TilePicture* bomb = findTilePicture(0x503);
    std::set<SubImage*> cells;
    for (const auto& [column, t] : fresh) {
        EXPECT_GE(column, 0);
        EXPECT_EQ(t->popManager, expandingPopMgr);
        EXPECT_EQ(t->overlayId, -1);
        cells.insert(t->cell);
    }
    EXPECT_EQ(cells, (std::set<SubImage*>{bomb->nthCell(0), bomb->nthCell(1)}));
}

TEST_F(PLGameTest, PowerupItemsApplyAfterTheEndAndBoardItemsDoNot)
{
    FakePowerup rainbow, remove;
    hudPowerups[0] = &rainbow;
    hudPowerups[1] = &remove;
    const struct {
        int item;
        bool decided;
        bool buttonOn, tilesAdded;
    } cases[] = {
        {199, true, true, false},  {207, true, true, false},  {199, false, true, false},
        {201, true, false, false}, {201, false, false, true}, {209, true, false, false},
    };
    for (const auto& c : cases) {
        enter(0);
        play();
        setKinds({harnessKinds()[0], harnessKinds()[1]});
        for (FakePowerup* p : {&rainbow, &remove})
            p->button.flags &= ~UIwidget::FlagVisible;
        if (c.decided)
            LevelState::won = 1;
        const auto before = boardTiles(board());
        LevelState::offerItemId = c.item;
        screen->onEvent(uires::evl::EVL_OFFER_ACCEPT);
        FakePowerup& button = c.item == 207 ? rainbow : remove;
        EXPECT_EQ((button.button.flags & UIwidget::FlagVisible) != 0, c.buttonOn) << c.item << " " << c.decided;
        EXPECT_EQ(!newTiles(before, boardTiles(board())).empty(), c.tilesAdded) << c.item << " " << c.decided;
        LevelState::won = 0;
    }
}

TEST_F(PLGameTest, AmbientSoundsDimAndFireworkSoundsFollowTheEnd)
{
    QMWave waves, gull, pop, crackle;
    LoadedAssets::samples[SfxBeachWaves] = &waves;
    LoadedAssets::samples[SfxSeagull] = &gull;
    QMWave* savedPop = distantPopSample;
    QMWave* savedCrackle = crackleSamples[0];
    distantPopSample = &pop;
    crackleSamples[0] = &crackle;
    enter(2);
    steps(63); // a second: half a unit of volume
    EXPECT_NEAR(waves.volume, 0.496f, 1e-4f);
    EXPECT_NEAR(gull.volume, 0.496f, 1e-4f);
    EXPECT_FLOAT_EQ(pop.volume, 0.75f);
    EXPECT_FLOAT_EQ(crackle.volume, 1.0f);
    play();
    EXPECT_FLOAT_EQ(waves.volume, 0.125f);
    EXPECT_FLOAT_EQ(gull.volume, 0.025f);
    LevelState::won = 1;
    finish();
    steps(1);
    EXPECT_FLOAT_EQ(pop.volume, 0.3f);
    EXPECT_FLOAT_EQ(crackle.volume, 0.3f);
    // The dimming goes on after the player quit.
    waves.volume = 1.0f;
    screen->onEvent(uires::evl::EVL_QUIT_LEVEL);
    steps(1);
    EXPECT_LT(waves.volume, 1.0f);
    LoadedAssets::samples[SfxBeachWaves] = LoadedAssets::samples[SfxSeagull] = nullptr;
    distantPopSample = savedPop;
    crackleSamples[0] = savedCrackle;
}

TEST_F(PLGameTest, OptionsEventsToggleAndCancelRestoresTheBackup)
{
    WinShell::resetState();
    QMSound::setMuted(false);
    Settings::setDefaults();
    Settings::fullScreen = 1;
    Settings::sfxVolume = 100;
    enter(2);
    screen->onEvent(uires::evl::EVL_OPTIONS_OPENED);
    screen->onEvent(uires::evl::EVL_MUTE);
    EXPECT_TRUE(QMSound::isMuted());
    screen->onEvent(uires::evl::EVL_FULL_SCREEN);
    EXPECT_TRUE(WinShell::state().toggleRequested);
    // What the game records of the options as they change.
    WinShell::state().toggleRequested = false;
    Settings::muteAll = 1;
    Settings::fullScreen = 0;
    Settings::sfxVolume = 7;
    screen->onEvent(uires::evl::EVL_OPTIONS_CANCEL);
    EXPECT_FALSE(QMSound::isMuted());
    EXPECT_TRUE(WinShell::state().toggleRequested);
    EXPECT_EQ(Settings::sfxVolume, 100);
    EXPECT_EQ(Settings::fullScreen, 1);
    EXPECT_EQ(Settings::muteAll, 0);
    // Cancelling with nothing changed toggles nothing back.
    WinShell::state().toggleRequested = false;
    screen->onEvent(uires::evl::EVL_OPTIONS_OPENED);
    screen->onEvent(uires::evl::EVL_OPTIONS_CANCEL);
    EXPECT_FALSE(WinShell::state().toggleRequested);
    EXPECT_FALSE(QMSound::isMuted());
    WinShell::resetState();
    Settings::setDefaults();
}

TEST_F(PLGameTest, SpotlightIsCutInsideTheBoardBand)
{
    harness->level().frameFlags |= 0x800000;
    enter(2);
    RecordingRenderer g;
    const struct {
        float x, y;
        int fan, fills;
    } cases[] = {{400, 300, 1, 0}, {-2000, 300, 0, 1}};
    for (const auto& c : cases) {
        screen->spotlightX = c.x;
        screen->spotlightY = c.y;
        g.clearCalls();
        screen->draw(&g);
        // The band's clip, then the whole surface again.
        const auto clips = g.callsOf("setClipRect");
        const std::vector<float> band{170, 0, 630, 600};
        auto at = std::find_if(clips.begin(), clips.end(), [&](const RecordedCall& r) { return r.args == band; });
        ASSERT_NE(at, clips.end());
        ASSERT_NE(at + 1, clips.end());
        EXPECT_EQ((at + 1)->args, (std::vector<float>{0, 0, 800, 600}));
        const auto fans = g.callsOf("beginTriangles");
        EXPECT_EQ(static_cast<int>(fans.size()), c.fan);
        if (!fans.empty()) {
            EXPECT_EQ(fans[0].args.at(0), 128);
        }
        EXPECT_EQ(g.count("fillRectColour"), c.fills);
    }
}

// The same screen on the project's own layout.
class PLGameOnLayout : public PLGameTest {
protected:
    void SetUp() override
    {
        PLGameTest::SetUp();
        ASSERT_TRUE(layout.install()) << "the sample UI file is built with the tests";
    }
    void TearDown() override
    {
        layout.uninstall();
        PLGameTest::TearDown();
    }
    UIwidget* tree(int i) { return set.widgetTrees.get(i); }
    static std::u16string text(UIwidget* w)
    {
        auto* t = dynamic_cast<UIwidgetT*>(w);
        return t && t->text ? std::u16string(t->text) : std::u16string();
    }

    RecordingRenderer renderer;
    LayoutOnRoot layout;
    UIResourceSet& set = layout.set;
    UIwidget& root = layout.root;
};

TEST_F(PLGameOnLayout, OfferShowsTheItemsTextsAndPicture)
{
    enter(0);
    play();
    LevelState::offerItemId = uires::tree::TREE_OFFER_ITEM_0;
    screen->onEvent(uires::evl::EVL_OFFER_SHOW);
    EXPECT_EQ(LevelState::paused, 1);
    UIwidget* item = tree(uires::tree::TREE_OFFER_ITEM_0);
    UIwidget* panel = tree(uires::tree::TREE_OFFER_PANEL);
    const int targets[] = {uires::wid::W_OFFER_NAME, uires::wid::W_OFFER_TEXT_1, uires::wid::W_OFFER_TEXT_2};
    UIwidget* from = item->firstChild;
    for (int id : targets) {
        ASSERT_NE(from, nullptr);
        EXPECT_EQ(text(panel->findById(id)), text(from)) << id;
        from = from->nextSibling;
    }
    EXPECT_EQ(tree(uires::tree::TREE_OFFER_PICTURE_0)->parent, panel->findById(uires::wid::W_OFFER_PICTURE));
    screen->onEvent(uires::evl::EVL_OFFER_CLOSE);
    EXPECT_EQ(LevelState::paused, 0);
}

// Escape in play and a pause of the window both run the layout's pause list,
// which sends the pause request to whoever listens.
TEST_F(PLGameOnLayout, EscapeAndAWindowPauseRunThePauseList)
{
    enter(2);
    play();
    FakeListener listener;
    UIcontext context{&listener, nullptr, &set};
    UIcontext* saved = std::exchange(uiContext, &context);
    uiInput->pushKey(KeyEscape);
    steps(1);
    screen->onPause();
    uiContext = saved;
    EXPECT_EQ(listener.ids, (std::vector<int>{uires::evl::EVL_PAUSE, uires::evl::EVL_PAUSE}));
    EXPECT_FALSE(screen->pauseShown) << "the list's request went to its listener";
}

// Each offer appends its item's picture to the panel's picture holder, so
// the picture drawn on top is the offered item's, also when that item was
// offered before another.
TEST_F(PLGameOnLayout, AnOfferedItemsPictureIsDrawnOnTopOfTheOthers)
{
    enter(0);
    play();
    UIwidget* holder = tree(uires::tree::TREE_OFFER_PANEL)->findById(uires::wid::W_OFFER_PICTURE);
    for (int item : {uires::tree::TREE_OFFER_ITEM_0, uires::tree::TREE_OFFER_ITEM_1, uires::tree::TREE_OFFER_ITEM_0}) {
        LevelState::offerItemId = item;
        screen->onEvent(uires::evl::EVL_OFFER_SHOW);
        UIwidget* top = holder->firstChild;
        while (top && top->nextSibling)
            top = top->nextSibling;
        EXPECT_EQ(top, tree(item + 1)) << item;
        EXPECT_EQ(top->x, 0);
        EXPECT_EQ(top->y, 0);
        screen->onEvent(uires::evl::EVL_OFFER_CLOSE);
    }
}

TEST_F(PLGameOnLayout, OptionsAndRearmPointTheLevelButtonAtItsContinue)
{
    enter(2);
    UIwidget* holder = tree(uires::tree::TREE_LEVEL_BUTTON);
    for (int event : {uires::evl::EVL_LEVEL_OPTIONS_OPEN, uires::evl::EVL_LEVEL_BUTTON_REARM}) {
        holder->clickId = -1;
        screen->onEvent(event);
        EXPECT_EQ(holder->clickId, uires::evl::EVL_LEVEL_BUTTON) << event;
    }
    // The options page pauses both players and disables the level's panels
    // until the button's continue.
    EXPECT_FALSE(tree(uires::tree::TREE_LEVEL_BACK_PANEL)->isEnabled());
    screen->onEvent(uires::evl::EVL_LEVEL_BUTTON);
    EXPECT_TRUE(tree(uires::tree::TREE_LEVEL_BACK_PANEL)->isEnabled());
}

// A game's full-column page pauses the level; its OK, as the layout arms it,
// lets the level run on through the level screen's resume.
TEST_F(PLGameOnLayout, TheFullColumnPagesOkLetsTheLevelRunOn)
{
    struct Page {
        const char* game;
        int kind, closed;
    } const pages[] = {{"firework", 0, uires::evl::EVL_FIREWORK_DANGER_HELP_CLOSED},
                       {"tiki", 2, uires::evl::EVL_TIKI_DANGER_HELP_CLOSED}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.game);
        enter(p.kind);
        play();
        LevelState::paused = 1;
        UIcontext context{screen.get(), nullptr, &set};
        context.runEventList(p.closed);
        EXPECT_EQ(LevelState::paused, 0);
    }
}

// The trees drawn over the greyed backdrop come in their own order, whatever
// order they were attached in, each once, and each one attached is made
// visible: the level button hidden before shows.
TEST_F(PLGameOnLayout, TheLateTreesAreDrawnInTheirOrderEachMadeVisible)
{
    enter(2);
    struct Late {
        int tree, picture;
    } const late[] = {{uires::tree::TREE_BETWEEN_LEVELS, uires::img::IMG_PANEL_460X300},
                      {uires::tree::TREE_OPTIONS, uires::img::IMG_PANEL_500X420},
                      {uires::tree::TREE_SHOP_DIALOG, uires::img::IMG_PANEL_400X300},
                      {uires::tree::TREE_CREDITS, uires::img::IMG_PANEL_500X480}};
    for (int i : {3, 1, 0, 2})
        root.addChild(tree(late[i].tree));
    UIwidget* button = tree(uires::tree::TREE_LEVEL_BUTTON);
    root.addChild(button);
    button->setVisible(false);
    screen->draw(&renderer);
    std::vector<QMSprite*> drawn;
    for (const RecordedCall& c : renderer.calls)
        if (c.sprite && (drawn.empty() || drawn.back() != c.sprite))
            drawn.push_back(c.sprite);
    std::size_t after = 0;
    for (const Late& l : late) {
        QMSprite* picture = set.images.get(l.picture);
        const auto first = std::find(drawn.begin(), drawn.end(), picture);
        ASSERT_NE(first, drawn.end()) << l.tree << " drawn";
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), picture), 1) << l.tree << " drawn once";
        EXPECT_GE(static_cast<std::size_t>(first - drawn.begin()), after) << l.tree << " in its place";
        after = static_cast<std::size_t>(first - drawn.begin());
        EXPECT_TRUE(tree(l.tree)->isVisible());
    }
    EXPECT_TRUE(button->isVisible()) << "an attached late tree is made visible";
}

// The player in frame steps, as the game runs it.
void advance(UISequencePlayer& player, int ms)
{
    for (int t = 0; t < ms; t += 16)
        player.advance(16);
}

// The screen's context and sequence player on the layout, installed as the
// game's for as long as it lives.
struct ScreenPlayer {
    ScreenPlayer(UIeventListener* screen, UIResourceSet& set, UIwidget& root)
        : context{screen, nullptr, &set}, player(&context), savedContext(uiContext), savedPlayer(uiSequencePlayer)
    {
        context.sequencePlayer = &player;
        player.root = &root;
        uiContext = &context;
        uiSequencePlayer = &player;
    }
    ~ScreenPlayer()
    {
        player.stopAll();
        uiContext = savedContext;
        uiSequencePlayer = savedPlayer;
    }
    UIcontext context;
    UISequencePlayer player;
    UIcontext* savedContext;
    UISequencePlayer* savedPlayer;
};

// One options page for both screens, saying and doing what the sequence that
// brings it in sets: the title screen's (19) says Options with OK and Cancel,
// a level's pause page (95) says Paused with Resume and Quit level, and the
// third button drops the changes on the one and quits the level on the other,
// whichever page showed before.
TEST_F(PLGameOnLayout, TheOptionsPageIsWhatTheSequenceThatBringsItInMakesIt)
{
    UIwidget* options = tree(uires::tree::TREE_OPTIONS);
    UIwidget* third = options->findById(uires::wid::W_OPTIONS_CANCEL_QUIT);
    ASSERT_NE(third, nullptr);
    auto expectPage = [&](const char16_t* title, const char16_t* first, const char16_t* last, int thirdEvent) {
        ASSERT_EQ(options->parent, &root) << "the page came in";
        EXPECT_EQ(text(options->findById(uires::wid::W_OPTIONS_TITLE)), title);
        EXPECT_EQ(text(options->findById(uires::wid::W_OPTIONS_RESUME_LABEL)), first);
        EXPECT_EQ(text(options->findById(uires::wid::W_OPTIONS_CANCEL_QUIT_LABEL)), last);
        EXPECT_EQ(third->clickId, thirdEvent);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            Frontend front;
            ScreenPlayer screenPlayer(&front, set, root);
            front.onEvent(uires::evl::EVL_FRONT_OPTIONS);
            advance(screenPlayer.player, 600);
            expectPage(u"Options", u"OK", u"Cancel", uires::evl::EVL_OPTIONS_CANCEL);
            while (root.firstChild)
                root.removeChild(root.firstChild);
        }
        ScreenPlayer screenPlayer(screen.get(), set, root);
        enter(2);
        play();
        screen->onEvent(uires::evl::EVL_PAUSE);
        ASSERT_TRUE(screen->pauseShown);
        advance(screenPlayer.player, 600);
        expectPage(u"Paused", u"Resume", u"Quit level", uires::evl::EVL_QUIT_LEVEL);
        screen->onEvent(uires::evl::EVL_RESUME);
        advance(screenPlayer.player, 600);
    }
}

// Each of the page's buttons keeps its word inside its face, whichever page
// set the word: 8 px clear of either end of the button's picture, whose rim
// takes the outer 4.
TEST_F(PLGameOnLayout, TheOptionsPagesWordsLieInsideTheirButtons)
{
    UIwidget* options = tree(uires::tree::TREE_OPTIONS);
    auto absX = [](const UIwidget* w) {
        float x = 0;
        for (; w; w = w->parent)
            x += w->x;
        return x;
    };
    for (int face : {uires::evl::EVL_OPTIONS_FACE, uires::evl::EVL_PAUSE_FACE}) {
        UIcontext context{nullptr, nullptr, &set};
        context.runEventList(face);
        for (int id : {uires::wid::W_OPTIONS_RESUME, uires::wid::W_OPTIONS_CREDITS, uires::wid::W_OPTIONS_CANCEL_QUIT,
                       uires::wid::W_OPTIONS_HELP}) {
            UIwidget* states = options->findById(id)->firstChild;
            ASSERT_NE(states, nullptr) << id;
            const UIwidget* picture = states->firstChild;
            auto* word = dynamic_cast<UIwidgetT*>(picture ? picture->nextSibling : nullptr);
            ASSERT_TRUE(picture && word && word->font) << id;
            const float width = word->font->widthScaled(word->text, word->scale);
            const float left = absX(word) + (word->w - width) / 2;
            const float faceLeft = absX(picture) + 8, faceRight = absX(picture) + picture->w - 8;
            const std::u16string said = word->text;
            const std::string shown(said.begin(), said.end());
            EXPECT_GE(left, faceLeft) << shown;
            EXPECT_LE(left + width, faceRight) << shown;
        }
    }
}

// The pause page is the options page: its first button must leave the pause,
// not only close the page over a level that stays paused.
TEST_F(PLGameOnLayout, PausePageResumeButtonLeavesThePause)
{
    ScreenPlayer screenPlayer(screen.get(), set, root);
    UIcontext& context = screenPlayer.context;
    UISequencePlayer& player = screenPlayer.player;
    enter(2);
    play();
    screen->onEvent(uires::evl::EVL_PAUSE);
    ASSERT_TRUE(screen->pauseShown);
    advance(player, 600);
    UIwidget* options = tree(uires::tree::TREE_OPTIONS);
    ASSERT_EQ(options->parent, &root) << "the pause sequence brings the page in";
    UIwidget* resume = options->findById(uires::wid::W_OPTIONS_RESUME);
    ASSERT_NE(resume, nullptr);
    float x = resume->w / 2, y = resume->h / 2;
    for (UIwidget* w = resume; w && w != &root; w = w->parent)
        x += w->x, y += w->y;
    root.click(UIpoint{static_cast<int>(x), static_cast<int>(y)}, context);
    EXPECT_FALSE(screen->pauseShown);
    EXPECT_EQ(LevelState::paused, 0);
    advance(player, 600);
    EXPECT_EQ(tree(uires::tree::TREE_BACKDROP_ALPHA)->y, 0) << "the greyed backdrop fades out";

    // Back from the help window or from the credits, the page's resume
    // button still leaves the pause.
    auto clickOn = [&](UIwidget* w) {
        float cx = w->w / 2, cy = w->h / 2;
        for (; w && w != &root; w = w->parent)
            cx += w->x, cy += w->y;
        root.click(UIpoint{static_cast<int>(cx), static_cast<int>(cy)}, context);
    };
    for (const char* way : {"help", "credits"}) {
        SCOPED_TRACE(way);
        screen->onEvent(uires::evl::EVL_PAUSE);
        ASSERT_TRUE(screen->pauseShown);
        advance(player, 600);
        if (way[0] == 'h') {
            context.runEventList(uires::evl::EVL_OPTIONS_HELP);
            advance(player, 600);
            screen->onEvent(uires::evl::EVL_PAGE_CLOSE_B);
        } else {
            clickOn(options->findById(uires::wid::W_OPTIONS_CREDITS));
            advance(player, 600);
            UIwidget* credits = tree(uires::tree::TREE_CREDITS);
            ASSERT_EQ(credits->parent, &root) << "the credits come in";
            clickOn(credits->findById(uires::wid::W_CREDITS_BACK));
        }
        advance(player, 600);
        ASSERT_EQ(options->parent, &root) << "the page comes back";
        EXPECT_TRUE(screen->pauseShown);
        clickOn(resume);
        EXPECT_FALSE(screen->pauseShown);
        EXPECT_EQ(LevelState::paused, 0);
        advance(player, 600);
    }

    // The options' OK takes the page away and nothing more: the level stays
    // paused until Resume.
    screen->onEvent(uires::evl::EVL_PAUSE);
    ASSERT_TRUE(screen->pauseShown);
    advance(player, 600);
    screen->onEvent(uires::evl::EVL_OPTIONS_ACCEPT);
    EXPECT_TRUE(player.isRunning(set.sequences.get(uires::seq::SEQ_OPTIONS_CLOSED)));
    EXPECT_TRUE(screen->pauseShown);
    EXPECT_EQ(LevelState::paused, 1);
    advance(player, 600);
    EXPECT_EQ(options->parent, nullptr) << "the page is gone";
    EXPECT_EQ(LevelState::paused, 1);
    screen->onEvent(uires::evl::EVL_RESUME);
    EXPECT_FALSE(screen->pauseShown);
    EXPECT_EQ(LevelState::paused, 0);
    advance(player, 600);

    // Its quit button, shown on the pause page only, leaves the level.
    screen->onEvent(uires::evl::EVL_PAUSE);
    ASSERT_TRUE(screen->pauseShown);
    advance(player, 600);
    UIwidget* quit = options->findById(uires::wid::W_OPTIONS_CANCEL_QUIT);
    ASSERT_TRUE(quit->isVisible());
    float qx = quit->w / 2, qy = quit->h / 2;
    for (UIwidget* w = quit; w && w != &root; w = w->parent)
        qx += w->x, qy += w->y;
    root.click(UIpoint{static_cast<int>(qx), static_cast<int>(qy)}, context);
    EXPECT_TRUE(screen->levelQuit) << "the quit button leaves the level";
    player.stopAll();
}

} // namespace

TEST_F(PLGameTest, HelpEventsGoToTheHelpWindowNotTheGame)
{
    HelpW window(nullptr);
    struct Slot {
        explicit Slot(HelpW* w) { helpWindow = w; }
        ~Slot() { helpWindow = nullptr; }
    } slot(&window);
    enter(0);
    struct Case {
        int id, topicPage, current;
    } cases[] = {{253, 357, 0}, {249, 357, 1}, {249, 357, 1}, {248, 357, 0}, {248, 357, 0},
                 {254, 371, 0}, {249, 371, 1}, {256, 377, 0}, {255, 379, 0}, {257, 387, 0},
                 {258, 384, 0}, {246, 391, 0}, {254, 371, 0}, {250, 391, 0}};
    for (const Case& c : cases) {
        screen->onEvent(c.id);
        ASSERT_NE(window.currentTopic(), nullptr) << c.id;
        EXPECT_EQ(window.currentTopic()->pages[0].treeIndex, c.topicPage) << "after " << c.id;
        EXPECT_EQ(window.currentTopic()->current, c.current) << "after " << c.id;
    }
}

// A bay level draws the sun and below its horizon the sun's mirror image: 22
// strips of the sun's picture inside the water band the level's sun path
// gives (the bay's horizon at 205 down to 340). A level elsewhere draws no
// sun at all.
TEST_F(PLGameOnLayout, TheBayMirrorsTheSunInItsWater)
{
    QMSprite* sun = set.images.get(uires::img::IMG_SUN);
    ASSERT_NE(sun, nullptr);
    for (int kind : {GameKind::kRocket, GameKind::kTiki}) {
        SCOPED_TRACE(kind);
        enter(kind);
        steps(60);
        renderer.clearCalls();
        screen->draw(&renderer);
        int sky = 0, water = 0;
        std::vector<float> clip;
        for (const RecordedCall& c : renderer.calls) {
            if (c.op == "setClipRect")
                clip = c.args;
            if (c.sprite == sun && clip == std::vector<float>{0, 0, 800, 205})
                ++sky;
            if (c.sprite == sun && clip == std::vector<float>{0, 205, 800, 135})
                water += c.op == "drawSpriteCoordsColour";
        }
        EXPECT_EQ(sky > 0, kind == GameKind::kRocket) << "the sun over the horizon";
        EXPECT_EQ(water, kind == GameKind::kRocket ? 22 : 0) << "its mirror image in the water";
    }
}

// The game's sequence player on its own root, installed as the game's for as
// long as it lives, with the screen's context for the lists its keys fire.
struct GamePlayer {
    explicit GamePlayer(UIcontext& context)
        : player(&context), savedPlayer(uiGameSequencePlayer), savedRoot(uiGameRoot),
          savedStart(gameShellHooks.startGameSequence), savedGameRoot(gameShellHooks.gameRoot)
    {
        player.root = &root;
        uiGameSequencePlayer = &player;
        uiGameRoot = &root;
        gameShellHooks.startGameSequence = startGameSequence;
        gameShellHooks.gameRoot = [] { return uiGameRoot; };
    }
    ~GamePlayer()
    {
        player.stopAll();
        while (root.firstChild)
            root.removeChild(root.firstChild);
        uiGameSequencePlayer = savedPlayer;
        uiGameRoot = savedRoot;
        gameShellHooks.startGameSequence = savedStart;
        gameShellHooks.gameRoot = savedGameRoot;
    }
    UISequencePlayer player;
    UIwidget root{UIrect{0, 0, 800, 600}};
    UISequencePlayer* savedPlayer;
    UIwidget* savedRoot;
    void (*savedStart)(int);
    UIwidget* (*savedGameRoot)();
};

// Firework Bay's levels and the fuse rounds in the bay, with a goal or
// without, bring in their HUD with their start sequence, on the game's root
// as every game does, the screen adding nothing: the plaque with the score,
// time and goal counters drawn over it and inside it, the goal captioned, and
// the power buttons on the pier, clear of the push buttons over the tubes,
// the crowd's meters and points and the plaque; the push buttons under the
// HUD still take their clicks. The tiki board after them
// brings its own HUD, and the bay's is not on the screen.
// A widget that notes how it is stepped and drawn.
class ProbeWidget : public UIwidget {
public:
    ProbeWidget() : UIwidget(UIrect{0, 0, 1, 1}) {}
    void update(int ms) override
    {
        steppedMs = ms;
        UIwidget::update(ms);
    }
    void draw(QMGraphics* g) override
    {
        ++draws;
        UIwidget::draw(g);
    }
    int steppedMs = -1, draws = 0;
};

// Each board draws its own backdrop behind it once a frame: the bay its sea
// and foreground, the stall its whole scene, the island its jungle, and a
// challenge round of the memory pairs or of the popping stacks its own
// backdrop, with the challenge overlay drawn over the board. Only the bay's
// foreground and the island step with the step's time; the other backdrops
// only settle, with no time passing.
TEST_F(PLGameOnLayout, EachBoardDrawsItsOwnBackdrop)
{
    const struct {
        int kind, boardMode;
        bool challenge;
        int tree, widget; // widget -1: the tree itself
        int steppedMs;
    } cases[] = {
        {GameKind::kRocket, BoardMode::kFirework, false, uires::tree::TREE_FIREWORK_SCENE,
         uires::wid::W_FIREWORK_BACKDROP, 0},
        {GameKind::kRocket, BoardMode::kFirework, false, uires::tree::TREE_FIREWORK_SCENE,
         uires::wid::W_FIREWORK_FOREGROUND, 16},
        {GameKind::kFruit, BoardMode::kFruit, false, uires::tree::TREE_STALL_COUNTER, -1, 0},
        {GameKind::kTiki, BoardMode::kTiki, false, uires::tree::TREE_TIKI_BACKDROP, -1, 16},
        {GameKind::kSnap, BoardMode::kSnap, true, uires::tree::TREE_CHALLENGE_BACKDROP,
         uires::wid::W_CHALLENGE_PAIRS_BACK, 0},
        {GameKind::kSnap, BoardMode::kSnap, true, uires::tree::TREE_CHALLENGE_BACKDROP, uires::wid::W_CHALLENGE_OVERLAY,
         0},
        {GameKind::kBash, BoardMode::kBash, true, uires::tree::TREE_POPPING_BACKDROP, -1, 0},
        {GameKind::kBash, BoardMode::kBash, true, uires::tree::TREE_CHALLENGE_BACKDROP, uires::wid::W_CHALLENGE_OVERLAY,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.boardMode << " tree " << c.tree << " widget " << c.widget);
        harness->level().challengeRound = c.challenge ? 1 : 0;
        enter(c.kind, c.boardMode);
        UIwidget* holder = c.widget < 0 ? tree(c.tree) : tree(c.tree)->findById(c.widget);
        ASSERT_NE(holder, nullptr);
        ProbeWidget probe;
        holder->addChild(&probe);
        steps(1);
        screen->draw(&renderer);
        holder->removeChild(&probe);
        EXPECT_EQ(probe.steppedMs, c.steppedMs);
        EXPECT_EQ(probe.draws, 1);
    }
}

TEST_F(PLGameOnLayout, TheBaysStartSequenceBringsItsHudAsTheLayoutPlacesIt)
{
    ScreenPlayer screenPlayer(screen.get(), set, root);
    GamePlayer game(screenPlayer.context);
    auto rectOf = [](const UIwidget* w) {
        UIrect r{0, 0, w->w, w->h};
        for (; w; w = w->parent)
            r.x += w->x, r.y += w->y;
        return r;
    };
    auto meets = [](const UIrect& a, const UIrect& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    auto inside = [](const UIrect& a, const UIrect& b) {
        return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
    };
    UIwidget* hud = tree(uires::tree::TREE_HUD_LEVEL);
    const int counters[] = {uires::tree::TREE_HUD_SCORE, uires::tree::TREE_HUD_TIMER, uires::tree::TREE_HUD_GOAL};
    struct Case {
        int kind, mode, goal;
    } const cases[] = {{GameKind::kRocket, 2, -1},
                       {GameKind::kRocket, 2, 10},
                       {GameKind::kFuse, BoardMode::kFuse, 5},
                       {GameKind::kFuse, BoardMode::kFuse, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " goal " << c.goal);
        harness->level().goal = c.goal;
        enter(c.kind, c.mode);
        for (int i = 0; i < 400; ++i) {
            screen->update(16);
            game.player.advance(16);
            screenPlayer.player.advance(16);
        }
        ASSERT_EQ(hud->parent, &game.root);
        EXPECT_EQ(tree(uires::tree::TREE_HUD_FIREWORK)->parent, nullptr) << "the screen brings no plaque";
        const UIrect plaque = rectOf(hud->findById(uires::wid::W_HUD_PLAQUE));
        for (int t : counters) {
            UIwidget* counter = tree(t);
            ASSERT_EQ(counter->parent, &game.root) << t;
            EXPECT_TRUE(counter->isVisible()) << t;
            EXPECT_TRUE(inside(rectOf(counter), plaque)) << t << " on the plaque";
            bool afterHud = false;
            for (UIwidget* w = hud; w; w = w->nextSibling)
                afterHud = afterHud || w == counter;
            EXPECT_TRUE(afterHud) << t << " drawn over the plaque";
        }
        EXPECT_TRUE(tree(uires::tree::TREE_HUD_GOAL)->findById(uires::wid::W_HUD_GOAL_CAPTION)->isVisible());
        std::vector<std::pair<std::string, UIrect>> others;
        for (UIwidget* w = tree(uires::tree::TREE_FIREWORK_PUSH_BUTTONS)->firstChild; w; w = w->nextSibling) {
            const UIrect r = rectOf(w);
            others.emplace_back("push button " + std::to_string(w->resourceId), r);
            // The HUD over them leaves them their clicks.
            const UIpoint centre{static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2)};
            UIwidget* target = game.root.clickTarget(centre);
            EXPECT_TRUE(target && (target == w || target->isDescendantOf(w))) << w->resourceId << " takes its click";
        }
        for (int id : {uires::wid::W_HUD_APPLAUSE_TROUGH, uires::wid::W_HUD_TIME_TROUGH, uires::wid::W_HUD_MIC_0,
                       uires::wid::W_HUD_MIC_1, uires::wid::W_HUD_POINTS_CAPTION, uires::wid::W_HUD_POINTS})
            others.emplace_back("hud widget " + std::to_string(id), rectOf(hud->findById(id)));
        others.emplace_back("plaque", plaque);
        std::vector<UIrect> placed;
        for (int id : {uires::wid::W_HUD_POWERUP_0, uires::wid::W_HUD_POWERUP_1}) {
            UIwidget* button = hud->findById(id);
            EXPECT_TRUE(button->isVisible()) << id;
            const UIrect r = rectOf(button);
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 800 && r.y + r.h <= 600) << id << " on the screen";
            for (const auto& [name, o] : others)
                EXPECT_FALSE(meets(r, o)) << id << " over the " << name;
            for (const UIrect& p : placed)
                EXPECT_FALSE(meets(r, p)) << id << " over the other power button";
            placed.push_back(r);
        }
    }
    game.player.stopAll();
    while (game.root.firstChild)
        game.root.removeChild(game.root.firstChild);
    enter(GameKind::kTiki, BoardMode::kTiki);
    play();
    for (int t : {uires::tree::TREE_HUD_OTHER, uires::tree::TREE_HUD_LEVEL, uires::tree::TREE_HUD_SCORE})
        EXPECT_EQ(tree(t)->parent, nullptr) << t;
}

// A tiki level starts on a record of its own: a shop choice left unbought and
// the HUD's flicker start afresh. The request that the next level open the
// power shop is made before that level starts, so it carries.
TEST_F(PLGameOnLayout, ATikiLevelStartsOnItsOwnRecordAndTheShopRequestCarries)
{
    enter(GameKind::kTiki, BoardMode::kTiki);
    ASSERT_EQ(&TikiGame::run(), currentGameRun);
    TikiGame::run().selectedPower = 4;
    steps(3);
    ASSERT_NE(TikiGame::run().flickerSeed, TikiRun::kFlickerStart) << "the flicker moves on every step";
    EXPECT_EQ(LevelState::shopOpen, 0);

    TikiGame::shopRequested = true;
    enter(GameKind::kTiki, BoardMode::kTiki);
    EXPECT_EQ(&TikiGame::run(), currentGameRun);
    EXPECT_EQ(TikiGame::run().selectedPower, -1);
    EXPECT_EQ(TikiGame::run().flickerSeed, TikiRun::kFlickerStart);
    EXPECT_EQ(LevelState::shopOpen, 1) << "the request made between the levels opens the next one's shop";
    EXPECT_FALSE(TikiGame::shopRequested);
}
