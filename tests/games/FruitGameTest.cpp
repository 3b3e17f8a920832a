// The Smoothie Stall on a headless board with the project's layout and a
// fixed seed: the recipe table and the menu's orders, a customer's patience
// and pay, the blender's slots and recipes, ice and boosters from stock, the
// fruit supply, the money format, the stocks lent for a level, and whole
// levels played by the scripted player with mouse input.
#include "puzzle/PuzzleFixture.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <memory>

#include "engine/QMInput.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "games/FruitPlayer.h"
#include "games/stall/FruitGame.h"
#include "puzzle/Hud.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/Profile.h"
#include "state/TileKinds.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "ui/UIwidgetT.h"
#include "widgets/ProjectLayout.h"

namespace {

// The score counter as the HUD keeps it: a value the game adds to.
struct TestCounter : HudCounter {
    float value = 0;
    float& target() override { return value; }
    void setValue(int v) override { value = static_cast<float>(v); }
};

class Stall : public PuzzleTest {
protected:
    std::unique_ptr<LevelDef> level;
    std::unique_ptr<FruitGame> game;
    std::unique_ptr<UIResourceSet> resources;
    testsupport::ScopedRegistryHome home{"stall"};
    PelnoraProfile* profile = nullptr;
    TestCounter score, clock;
    QMInput input;
    QMInput* previousInput = nullptr;

    void SetUp() override
    {
        {
            RecordingRenderer loading;
            resources = loadProjectUi();
        }
        ASSERT_NE(resources, nullptr);
        uiResources = resources.get();
        PuzzleTest::SetUp();
        initFx();
        installLevelFxHooks();
        static constexpr struct {
            int kind, cols, rows;
        } kPictures[] = {{TileKind::kApple, 1, 2},  {TileKind::kLemon, 1, 2},      {TileKind::kGrapes, 1, 2},
                         {TileKind::kOrange, 1, 2}, {TileKind::kStrawberry, 1, 2}, {TileKind::kCoconut, 1, 2},
                         {TileKind::kPlum, 1, 2},   {TileKind::kPineapple, 1, 3},  {TileKind::kBanana, 2, 1},
                         {TileKind::kMelon, 2, 2},  {stall::kBatteryKind, 1, 2},   {stall::kIceKind, 1, 2}};
        for (auto p : kPictures)
            addPicture(p.kind, p.cols, p.rows);
        previousInput = uiInput;
        uiInput = &input;
        hudScore = &score;
        hudTimer = &clock;
        FruitGame::resetState();
        setProfileFactory(&createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"t"));
        profile = currentProfile();
        ASSERT_NE(profile, nullptr);
        // The tips and introduction cards wait for a click on their page,
        // which these tests have not: they count as seen.
        profile->helpSeen = ~0;
        profile->tipsShown = 0x7F;
        game = std::make_unique<FruitGame>();
        currentGameManager = game.get();
        level = makeLevel("oa", 2);
    }
    void TearDown() override
    {
        game.reset();
        clearPops();
        clearFx();
        shutdownFx();
        resetFxHooks();
        shutdownProfiles();
        setProfileFactory(nullptr);
        currentLevelSet = nullptr;
        currentGameManager = nullptr;
        hudScore = hudTimer = nullptr;
        uiInput = previousInput;
        LevelState::level = nullptr;
        PuzzleTest::TearDown();
        uiResources = nullptr;
    }
    static std::unique_ptr<LevelDef> makeLevel(const char* letters, int count)
    {
        auto def = std::make_unique<LevelDef>(u"s", GameKind::kFruit, BoardMode::kFruit, 0, 10, 6, 72.0f, 36.0f);
        auto* p = new GameParams;
        def->setParams(p);
        p->setLetters(count, letters, "");
        p->initialRows = 2;
        p->starTargets[0] = 100;
        def->timeLimit = 120;
        def->goal = 10;
        return def;
    }
    void begin()
    {
        LevelState::level = level.get();
        game->setup(level.get());
        game->startClock(level->timeLimit);
        for (int i = 0; i < 400 && (LevelState::countdown > 0 || LevelState::startDelay > 0); ++i)
            step();
    }
    int stepCount = 0;
    void step(float dt = 0.016f)
    {
        ++stepCount;
        game->update(dt);
        game->tickClock(dt);
        clock.value = LevelState::timeLeft;
        game->checkLevelEnd();
        updatePops(dt);
        updateFx(dt);
        input.pressed = 0;
        input.released = 0;
    }
    void steps(float seconds)
    {
        for (float t = 0; t < seconds; t += 0.016f)
            step();
    }
    void moveTo(int x, int y)
    {
        input.cursorX = x;
        input.cursorY = y;
    }
    // The player's move, made with the mouse (a push clicks the tube's button).
    void perform(const FruitMove& m)
    {
        switch (m.kind) {
        case FruitMove::Click:
            moveTo(m.x, m.y);
            input.pressed |= MouseLeft;
            step();
            input.released |= MouseLeft;
            step();
            break;
        case FruitMove::Drag:
            moveTo(m.x, m.y);
            input.pressed |= MouseLeft;
            step();
            for (int i = 1; i <= 8; ++i) {
                moveTo(m.x + (m.x2 - m.x) * i / 8, m.y + (m.y2 - m.y) * i / 8);
                step();
            }
            input.released |= MouseLeft;
            step();
            break;
        case FruitMove::Push:
            game->onCommand(uires::evl::EVL_PUSH_A_0 + m.column);
            step();
            break;
        case FruitMove::Eject:
            game->onCommand(uires::evl::EVL_STALL_EJECT);
            step();
            break;
        default: break;
        }
    }
    // Plays until the level ends or the time is up; answers whether it was won.
    bool playOut(FruitPlayer& player, float seconds)
    {
        const int end = stepCount + static_cast<int>(seconds / 0.016f);
        while (stepCount < end && !LevelState::won && !LevelState::lost) {
            if (getenv("STALL_DUMP") && stepCount % 300 == 0) {
                printf("t=%.1f settled %d %d lidOpen %d slots %x:%d %x:%d arriving %zu lid %.2f\n",
                       LevelState::timeLeft, game->blender->slot[0].settled, game->blender->slot[1].settled,
                       game->blender->lidOpen, game->blender->slot[0].kind, game->blender->slot[0].count,
                       game->blender->slot[1].kind, game->blender->slot[1].count, game->blender->arriving.size(),
                       game->blender->lid);
                for (Customer* c : game->blender->counter)
                    if (c)
                        printf("  cust %d leaving %d match %d complete %d order %x %x mood %.2f\n", c->kind, c->leaving,
                               c->matches, c->complete, c->kinds[0], c->kindCount > 1 ? c->kinds[1] : 0, c->mood);
                for (Stack* c = game->board->firstColumn; c; c = c->rightColumn) {
                    std::string line;
                    for (Tile* t = c->bottom; t; t = t->up)
                        line += std::to_string(t->cell->picture->id & 0xFF) + ":" + std::to_string(t->cell->index) +
                                ((t->flags & Tile::Popping) ? "* " : " ");
                    printf("  col %s | tube %d\n", line.c_str(), c->pushIn && c->pushIn->hasTiles());
                }
            }
            const FruitMove m = player.next(*game);
            if (m.kind != FruitMove::None)
                perform(m);
            else
                step();
        }
        return LevelState::won;
    }
};

} // namespace

// ---- A whole level ----

TEST_F(Stall, TheScriptedPlayerWinsTheFirstBeachLevel)
{
    begin();
    FruitPlayer player;
    EXPECT_TRUE(playOut(player, 200));
    EXPECT_GE(score.value, FruitGame::starTargets[0])
        << "serves " << player.serves << " fills " << player.fills << " joins " << player.joins << " digs "
        << player.digs << " pushes " << player.pushes << " ejects " << player.ejects << " lost "
        << int(LevelState::lost) << " time " << LevelState::timeLeft << " tips " << FruitGame::tips << " income "
        << FruitGame::income;
    EXPECT_GT(player.serves, 3) << "fills " << player.fills << " joins " << player.joins << " digs " << player.digs
                                << " pushes " << player.pushes << " ejects " << player.ejects << " lost "
                                << int(LevelState::lost) << " time " << LevelState::timeLeft << " tips "
                                << FruitGame::tips << " income " << FruitGame::income;
    EXPECT_GT(FruitGame::income, 0);
}
