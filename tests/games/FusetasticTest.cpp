// The fuse minigame on a headless board: the coins a round pays by its light
// and the passed rounds, the volcano's time bonus, the pass command and its
// button's countdowns, the lights, dealing the pieces into the columns, the
// end test, and a round played to its end with the scripted player's mouse.
#include "GameFixture.h"

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/QMInput.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "games/FusePlayer.h"
#include "games/GameHooks.h"
#include "games/fuse/FuseLightW.h"
#include "games/fuse/Fusetastic.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TileKinds.h"
#include "widgets/GameIndicators.h"
#include "games/fuse/FTPassButtonW.h"
#include "widgets/WidgetSlots.h"

namespace {

int difficulty = 0;

class Fuse : public GameTest<Fusetastic> {
protected:
    LevelSetProgress set{0};
    LevelDef* level = nullptr;
    // Placeholders of the lights and the pass button, as the HUD holds them.
    UIwidget hud{UIrect{0, 0, 800, 100}};
    std::vector<UIwidget*> placeholders;

    void SetUp() override
    {
        PuzzleTest::SetUp();
        initEffectLayers(8);
        // A firework's middle joins itself above and below, as the loader
        // makes it, so rockets of any length build from one kind.
        for (int k = TileKind::kFireworkRed; k <= TileKind::kFireworkSpotty; ++k) {
            SubImage* middle = addPicture(k, 1, 3)->cell(1);
            middle->altPrevRow = middle->altNextRow = middle;
        }
        addPicture(TileKind::kScaffold1, 1, 2);
        auto def = std::make_unique<LevelDef>(u"f", GameKind::kFuse, BoardMode::kFuse, 0, 5, 6, 72.0f, 36.0f);
        auto* p = new GameParams;
        p->setKindCount(3);
        p->setKind(0, TileKind::kFireworkRed);
        p->setKind(1, TileKind::kFireworkBlue);
        p->setKind(2, TileKind::kFireworkGreen);
        p->coinChance = 0;
        p->verticalBondChance = 0.1f; // pairs, one above the other
        p->horizontalBondChance = 0;  // no pieces side by side
        def->setParams(p);
        def->timeLimit = 180;
        def->speed = 0.25f;
        def->challengeRound = 1;
        level = def.get();
        set.setLevel(3, std::move(def));
        set.current = 3;
        currentLevelSet = &set;
        takeInput();
        difficulty = 0;
        gameShellHooks.challengeDifficulty = [] { return difficulty; };
        for (int i = 0; i < Fusetastic::kLights; ++i) {
            auto* holder = new UIwidget(UIrect{280.0f + 50 * i, 18, 40, 40});
            hud.addChild(holder);
            fuseLights[i] = new FTLightW(holder, i);
        }
        auto* pass = new UIwidget(UIrect{600, 18, 128, 48});
        hud.addChild(pass);
        fusePassButton = new FTPassButtonW(pass, 1, 1);
        pass->addChild(fusePassButton);
        hud.update(0);
        RocketGame::resetState();
        makeGame();
    }
    void TearDown() override
    {
        game.reset();
        clearEffectLayers();
        shutdownEffectLayers();
        clearPops();
        gameShellHooks = GameShellHooks{};
        indicatorHooks = IndicatorHooks{};
        levelHooks = LevelHooks{};
        for (FTLightW*& l : fuseLights)
            l = nullptr;
        fusePassButton = nullptr;
        releaseLevel();
        PuzzleTest::TearDown();
    }
    // Past the start delay and the countdown: round 1 is due in a second.
    void begin() { beginLevel(level); }
    void step(float dt = 0.016f) override
    {
        game->update(dt);
        game->tickClock(dt);
        game->checkLevelEnd();
        RocketGame::tickChainBurst();
        updatePops(dt);
        hud.update(static_cast<int>(dt * 1000 + 0.5f));
        input.pressed = input.released = 0;
    }
    // The values of the coins flying, in the order they were made.
    static std::vector<float> coinValues()
    {
        std::vector<float> values;
        for (EFFECT* e = getEffectLayer(6)->head; e; e = e->next)
            if (auto* c = dynamic_cast<EFFECT_Coin*>(e))
                values.push_back(c->value);
        return values;
    }
    int boardTiles() const
    {
        int n = 0;
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
            n += static_cast<int>(c->count);
        return n;
    }
    void perform(const FuseMove& m)
    {
        input.cursorX = m.pressX;
        input.cursorY = m.pressY;
        input.pressed = MouseLeft;
        step();
        for (int i = 1; i <= 6; ++i) {
            input.cursorX = m.pressX + (m.dropX - m.pressX) * i / 6;
            input.cursorY = m.pressY + (m.dropY - m.pressY) * i / 6;
            step();
        }
        input.released = MouseLeft;
        step();
    }
};

// The coins of a completed round: 10 for each light up to its own, less the
// passed rounds; five won lights without a pass pay five more coins of 5.
struct CoinCase {
    const char* name;
    bool volcano;
    int lightsLit, litLights;
    std::vector<float> coins;
    int lightsAfter;
};

TEST_F(Fuse, ACompletedRoundPaysByItsLightAndThePassedRounds)
{
    const CoinCase cases[] = {
        {"round 1", false, 0, 0, {10}, 1},
        {"round 3", false, 2, 0, {30}, 3},
        {"a pass, then a completion", true, 1, 0b1, {10}, 2},
        {"the fifth light without a pass", false, 4, 0, {50, 5, 5, 5, 5, 5}, 5},
        {"the fifth light on the volcano starts over", true, 4, 0, {50, 5, 5, 5, 5, 5}, 0},
        {"the fifth light after a pass", true, 4, 0b100, {40}, 0},
        {"rounds after the fifth pay as the fifth", false, 5, 0, {50}, 6},
    };
    for (const CoinCase& c : cases) {
        level->volcanoChallenge = c.volcano;
        begin();
        clearEffectLayers();
        Fusetastic::run().lightsLit = c.lightsLit;
        Fusetastic::run().litLights = c.litLights;
        game->completeRound(12);
        EXPECT_EQ(coinValues(), c.coins) << c.name;
        EXPECT_EQ(Fusetastic::run().lightsLit, c.lightsAfter) << c.name;
        EXPECT_EQ(Fusetastic::run().roundResults[std::min(c.lightsLit, 4)].tiles, 12) << c.name;
    }
}

TEST_F(Fuse, FiveVolcanoRoundsWithoutAPassPayTheLightsAndTheBonusAndStartOver)
{
    level->volcanoChallenge = 1;
    begin();
    clearEffectLayers();
    for (int i = 0; i < 5; ++i)
        game->completeRound(6);
    const auto values = coinValues();
    EXPECT_EQ(std::accumulate(values.begin(), values.end(), 0.0f), 10 + 20 + 30 + 40 + 50 + 5 * 5.0f);
    EXPECT_EQ(Fusetastic::run().lightsLit, 0);
    EXPECT_EQ(Fusetastic::run().litLights, 0);
}

TEST_F(Fuse, AVolcanoRoundGainsTimeByTheDifficultyUpToTheLimit)
{
    level->volcanoChallenge = 1;
    const struct {
        int difficulty;
        float before, after;
    } cases[] = {{0, 100, 115}, {1, 100, 130}, {2, 100, 145}, {2, 150, 180}};
    for (const auto& c : cases) {
        begin();
        difficulty = c.difficulty;
        LevelState::timeLeft = c.before;
        game->completeRound(3);
        EXPECT_FLOAT_EQ(LevelState::timeLeft, c.after) << c.difficulty;
    }
    level->volcanoChallenge = 0;
    begin();
    LevelState::timeLeft = 100;
    game->completeRound(3);
    EXPECT_FLOAT_EQ(LevelState::timeLeft, 100) << "campaign rounds gain no time";
}

TEST_F(Fuse, APassEmptiesTheBoardAndDealsTheRoundAgainOrUsesUpALight)
{
    const struct {
        const char* name;
        bool volcano;
        int lightsLit, litLights;
        int roundAfter, lightsAfter, litAfter;
    } cases[] = {
        {"campaign: the same round again", false, 2, 0, 1, 2, 0},
        {"volcano: the light is passed", true, 2, 0b1, 2, 3, 0b101},
        {"volcano: the fifth light starts over", true, 4, 0, 2, 0, 0},
    };
    for (const auto& c : cases) {
        level->volcanoChallenge = c.volcano;
        begin();
        for (int i = 0; i < 100 && boardTiles() == 0; ++i)
            step();
        ASSERT_GT(boardTiles(), 0) << c.name;
        ASSERT_EQ(Fusetastic::run().round, 1);
        Fusetastic::run().round = 2;
        Fusetastic::run().lightsLit = c.lightsLit;
        Fusetastic::run().litLights = c.litLights;
        game->onCommand(Fusetastic::kPassCommand);
        EXPECT_EQ(boardTiles(), 0) << c.name;
        EXPECT_EQ(Fusetastic::run().round, c.roundAfter) << c.name;
        EXPECT_EQ(Fusetastic::run().lightsLit, c.lightsAfter) << c.name;
        EXPECT_EQ(Fusetastic::run().litLights, c.litAfter) << c.name;
        // The empty board leads to the next deal a second later.
        step();
        EXPECT_FLOAT_EQ(Fusetastic::run().roundDelay, 1.0f) << c.name;
    }
}

TEST_F(Fuse, ThePassButtonOpensTenSecondsIntoTheLevelAndThirtyAfterEachPass)
{
    setUpLevel(level);
    auto after = [&](float seconds) {
        for (float t = 0; t < seconds; t += 0.1f)
            hud.update(100);
        return fusePassButton->clickId;
    };
    EXPECT_EQ(after(9.8f), -1);
    EXPECT_EQ(after(0.4f), Fusetastic::kPassCommand);
    game->onCommand(Fusetastic::kPassCommand);
    EXPECT_EQ(fusePassButton->clickId, -1);
    EXPECT_EQ(after(29.8f), -1);
    EXPECT_EQ(after(0.4f), Fusetastic::kPassCommand);
    // A decided level shuts it for good.
    LevelState::won = 1;
    game->update(0);
    EXPECT_EQ(after(60), -1);
}

TEST_F(Fuse, TheLightsBlinkForTheRoundInPlayAndStayLitForTheRoundsDone)
{
    setUpLevel(level);
    game->update(0);
    EXPECT_TRUE(fuseLights[0]->blinking);
    EXPECT_FALSE(fuseLights[1]->blinking);
    Fusetastic::run().lightsLit = 1;
    game->update(0);
    Fusetastic::run().lightsLit = 2;
    game->update(0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fuseLights[i]->blinking, i <= 2) << i;
        EXPECT_EQ(fuseLights[i]->lit, i <= 1) << i;
    }
}

// Deals `singles` single tiles, then one piece `wide` tiles wide, onto a
// board of `columns` columns; answers the columns the wide piece went into.
struct DealCase {
    int columns, singles, wide;
    std::vector<int> wideColumns;
};

class FuseDeal : public Fuse, public ::testing::WithParamInterface<DealCase> {};

TEST_P(FuseDeal, AWidePieceStartsAgainAtTheFirstColumnWhenItWouldNotFit)
{
    const DealCase c = GetParam();
    level->columns = c.columns;
    setUpLevel(level);
    SubImage* middle = findTilePicture(TileKind::kFireworkRed)->cell(1);
    for (int i = 0; i < c.singles; ++i)
        game->tileQueue.push(new Tile(middle, false), true);
    std::vector<Tile*> wide;
    for (int i = 0; i < c.wide; ++i) {
        wide.push_back(new Tile(findTilePicture(TileKind::kFireworkBlue)->cell(1), false));
        if (i > 0) {
            wide[i - 1]->flags |= Tile::JoinRight;
            wide[i - 1]->right = wide[i];
            wide[i]->flags |= Tile::JoinLeft;
            wide[i]->left = wide[i - 1];
        }
    }
    for (Tile* t : wide)
        game->tileQueue.push(t, true);
    game->dealQueue();
    EXPECT_EQ(game->tileQueue.count, 0);
    std::vector<int> columns;
    for (Tile* t : wide) {
        ASSERT_TRUE(t->column) << "every tile is dealt onto the board";
        int i = 0;
        for (Stack* s = game->board->firstColumn; s != t->column; s = s->rightColumn)
            ++i;
        columns.push_back(i);
    }
    EXPECT_EQ(columns, c.wideColumns);
    // Tiles side by side stand in neighbouring columns; a cut leaves no link.
    for (Tile* t : wide)
        if (t->right) {
            EXPECT_EQ(t->right->column, t->column->rightColumn);
            EXPECT_EQ(t->right->left, t);
        }
}

INSTANTIATE_TEST_SUITE_P(Table, FuseDeal,
                         ::testing::Values(DealCase{6, 3, 2, {3, 4}}, DealCase{6, 4, 2, {0, 1}},
                                           DealCase{6, 5, 2, {0, 1}}, DealCase{6, 6, 2, {0, 1}},
                                           DealCase{6, 2, 3, {2, 3, 4}}, DealCase{6, 3, 3, {0, 1, 2}},
                                           // Wider than the board: cut where the columns run out.
                                           DealCase{2, 0, 3, {0, 1, 0}}));

TEST_F(Fuse, TheLevelIsWonPastItsLastRoundAndLostWhenTheClockRunsOut)
{
    begin();
    Fusetastic::run().round = 5;
    Fusetastic::run().roundDelay = -1;
    game->checkLevelEnd();
    EXPECT_FALSE(LevelState::won);
    // The last round's board empties: the count passes the total.
    game->onBoardEmpty();
    EXPECT_EQ(Fusetastic::run().round, 6);
    game->checkLevelEnd();
    EXPECT_TRUE(LevelState::won);

    level->volcanoChallenge = 1;
    level->goal = -1;
    begin();
    Fusetastic::run().round = 40;
    game->onBoardEmpty();
    EXPECT_FLOAT_EQ(Fusetastic::run().roundDelay, 1.0f) << "no limit: another round";
    game->checkLevelEnd();
    EXPECT_FALSE(LevelState::won || LevelState::lost);
    LevelState::timeLeft = 0;
    game->checkLevelEnd();
    EXPECT_TRUE(LevelState::lost);
}

TEST_F(Fuse, ARoundIsDealtASecondAfterTheStartAndKeepsItsFinishedRocketsWhilePiecesRemain)
{
    begin();
    EXPECT_EQ(Fusetastic::run().round, 0);
    EXPECT_FLOAT_EQ(Fusetastic::run().roundDelay, 1.0f);
    for (int i = 0; i < 70 && Fusetastic::run().round == 0; ++i)
        step();
    EXPECT_EQ(Fusetastic::run().round, 1);
    EXPECT_GT(boardTiles(), 0);
    EXPECT_EQ(LevelState::silentClears, 1);
    EXPECT_EQ(LevelState::maxColumnHeight, 10000);
}

// The scripted player wins the first round with the mouse: every piece ends
// in a rocket, the rockets leave, light 0 pays 10 and round 2 is dealt.
TEST_F(Fuse, TheScriptedPlayerFinishesTheFirstRoundWithTheMouse)
{
    begin();
    FusePlayer player;
    for (int i = 0; i < 6000 && Fusetastic::run().lightsLit == 0; ++i) {
        FuseMove m;
        if (player.next(*game, m))
            perform(m);
        else
            step();
    }
    if (Fusetastic::run().lightsLit != 1)
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn) {
            std::string line;
            for (Tile* t = c->bottom; t; t = t->up)
                line += std::to_string(t->cell->pictureId & 15) + "BMT"[2 - t->cell->index] +
                        ((t->flags & Tile::JoinUp) ? "^" : "") + (t->speed != 0 ? "~" : "") + " ";
            ADD_FAILURE() << line;
        }
    ASSERT_EQ(Fusetastic::run().lightsLit, 1) << "after " << player.movesMade << " moves";
    EXPECT_EQ(coinValues().front(), 10);
    EXPECT_GT(Fusetastic::run().roundResults[0].tiles, 0);
    EXPECT_GT(Fusetastic::run().roundResults[0].seconds, 0);
    for (int i = 0; i < 600 && Fusetastic::run().round < 2; ++i)
        step();
    EXPECT_EQ(Fusetastic::run().round, 2);
    EXPECT_GT(boardTiles(), 0);
}

// All five rounds: the level is won after the last one, and the score
// counter was paid every light and the bonus of a level without a pass.
TEST_F(Fuse, TheScriptedPlayerWinsTheLevel)
{
    begin();
    FusePlayer player;
    float paid = 0;
    for (int i = 0; i < 60000 && !LevelState::won && !LevelState::lost; ++i) {
        for (float v : coinValues())
            paid += v;
        clearEffectLayers();
        FuseMove m;
        if (player.next(*game, m))
            perform(m);
        else
            step();
    }
    for (float v : coinValues())
        paid += v;
    ASSERT_TRUE(LevelState::won) << "round " << Fusetastic::run().round << " after " << player.movesMade << " moves";
    EXPECT_EQ(Fusetastic::run().litLights, 0);
    EXPECT_FLOAT_EQ(paid, 10 + 20 + 30 + 40 + 50 + 25);
}

} // namespace
