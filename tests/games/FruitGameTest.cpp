// The Smoothie Stall on a headless board with the project's layout and a
// fixed seed: the recipe table and the menu's orders, a customer's patience
// and pay, the blender's slots and recipes, ice and boosters from stock, the
// fruit supply, the money format, the stocks lent for a level, and whole
// levels played by the scripted player with mouse input.
#include "GameFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <memory>

#include "engine/QMByteBuffer.h"
#include "engine/QMInput.h"
#include "platform/CrtRand.h"
#include "fx/Effect.h"
#include "puzzle/TilePicture.h"
#include "render/ImageDecode.h"
#include "render/QMFont.h"
#include "render/QMSprite.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "fx/ShapeSet.h"
#include "games/FruitPlayer.h"
#include "games/StallPictures.h"
#include "games/GameHooks.h"
#include "games/stall/EjectW.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallEffects.h"
#include "games/stall/StallShop.h"
#include "puzzle/Hud.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/Profile.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "support/GlyphBox.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/PopupOverlay.h"
#include "widgets/ProjectLayout.h"
#include "puzzle/BoardArt.h"
#include "widgets/WidgetSlots.h"
#include "widgets/TutorialWidgets.h"

namespace {

// The score counter as the HUD keeps it: a value the game adds to.
struct TestCounter : HudCounter {
    float value = 0;
    float& target() override { return value; }
    void setValue(int v) override { value = static_cast<float>(v); }
};

class Stall : public LayoutGameTest<FruitGame> {
protected:
    std::unique_ptr<LevelDef> level;
    testsupport::ScopedRegistryHome home{"stall"};
    PelnoraProfile* profile = nullptr;
    TestCounter score, clock;

    void SetUp() override
    {
        LayoutGameTest::SetUp();
        if (HasFatalFailure())
            return;
        static constexpr struct {
            int kind, cols, rows;
        } kPictures[] = {{TileKind::kApple, 1, 2},  {TileKind::kLemon, 1, 2},      {TileKind::kGrapes, 1, 2},
                         {TileKind::kOrange, 1, 2}, {TileKind::kStrawberry, 1, 2}, {TileKind::kCoconut, 1, 2},
                         {TileKind::kPlum, 1, 2},   {TileKind::kPineapple, 1, 3},  {TileKind::kBanana, 2, 1},
                         {TileKind::kMelon, 2, 2},  {stall::kBatteryKind, 1, 2},   {stall::kIceKind, 1, 2}};
        for (auto p : kPictures)
            addPicture(p.kind, p.cols, p.rows);
        hudScore = &score;
        hudTimer = &clock;
        setProfileFactory(&createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"t"));
        profile = currentProfile();
        ASSERT_NE(profile, nullptr);
        // The tips and introduction cards wait for a click on their page,
        // which these tests have not: they count as seen.
        profile->helpSeen = ~0;
        profile->tipsShown = 0x7F;
        makeGame();
        level = makeLevel("oa", 2);
    }
    // Every tile off the board.
    void emptyBoard()
    {
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
            while (c->bottom)
                c->deleteTile(c->bottom);
    }
    // count whole pictures stood on the board, one to a column from the
    // left, round again after the sixth.
    void layWhole(TilePicture* picture, int count)
    {
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < picture->cellCount; ++k)
                game->board->column(i % 6)->insertTiles(new Tile(picture->cell(k), false), 0, 0, false);
    }
    // Nobody but customers for Orange + Strawberry: one at the counter, which
    // this answers (null on a menu without that recipe), and the queue.
    Customer* onlyOrangeAndStrawberry()
    {
        const SmoothieRecipe* order = game->menu.recipe(3, 4);
        if (!order)
            return nullptr;
        for (Customer*& k : game->blender->counter) {
            delete k;
            k = nullptr;
        }
        for (Customer* c = game->waitingCustomers; c; c = c->next)
            c->setOrder(order);
        return game->blender->counter[0] = new Customer(order, 1 << 2);
    }
    void TearDown() override
    {
        // The game goes before the profile it reads.
        game.reset();
        shutdownProfiles();
        setProfileFactory(nullptr);
        hudScore = hudTimer = nullptr;
        LayoutGameTest::TearDown();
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
        beginLevel(level.get());
    }
    int stepCount = 0;
    void step(float dt = 0.016f) override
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

// Not the lesson: the level as it plays once its lesson is over, with
// customers coming for the whole clock.
TEST_F(Stall, TheScriptedPlayerWinsTheFirstBeachLevel)
{
    begin();
    FruitPlayer player;
    EXPECT_TRUE(playOut(player, 200));
    EXPECT_GE(score.value, FruitGame::run().starTargets[0]);
    EXPECT_GT(player.serves, 3);
    steps(6); // the last money texts arrive
    EXPECT_FLOAT_EQ(score.value, FruitGame::run().income + FruitGame::run().tips)
        << "every price and tip paid into the score";
}

// The scripted player builds two pictures of a shape from its pieces spread
// over the fed columns, each under an Orange's upper half and no two that
// belong together touching, and serves the one customer, who orders that
// fruit twice. The board is not fed meanwhile: all it has is what was laid.
struct ShapeCase {
    const char* name;
    int kind;
};
class StallShapes : public Stall, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(StallShapes, TheScriptedPlayerBuildsAndServesTwoPicturesOfTheShape)
{
    begin();
    const int f = fruit::indexOf(GetParam().kind);
    game->menu.add(f);
    const SmoothieRecipe* order = game->menu.single(f);
    ASSERT_NE(order, nullptr);
    BlenderFrame& b = *game->blender;
    for (Customer*& k : b.counter) {
        delete k;
        k = nullptr;
    }
    b.counter[0] = new Customer(order, 1 << 2);
    b.counter[0]->x = 192;
    b.counter[0]->y = 500;
    game->arrivalTimer = 1e6f;
    LevelState::feedEnabled = 0;
    emptyBoard();
    // Column c (1..4) stands c - 1 Oranges high, then takes piece and Orange
    // in turn: pieces in neighbouring columns are a row apart.
    const TilePicture* p = findTilePicture(GetParam().kind);
    SubImage* orange = findTilePicture(TileKind::kOrange)->cellAt(0, 0);
    for (int c = 1; c <= 4; ++c)
        for (int i = 1; i < c; ++i)
            game->board->column(c)->insertTiles(new Tile(orange, false), 0, 0, false);
    int n = 0;
    for (int copy = 0; copy < 2; ++copy)
        for (int r = p->rows - 1; r >= 0; --r)
            for (int x = 0; x < p->cols; ++x, ++n) {
                Stack* column = game->board->column(1 + n % 4);
                column->insertTiles(new Tile(p->cellAt(x, r), false), 0, 0, false);
                column->insertTiles(new Tile(orange, false), 0, 0, false);
            }
    steps(1);
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        for (const Tile* t = c->bottom; t; t = t->up)
            ASSERT_FALSE(t->flags & Tile::Popping) << "no picture is whole before the player starts";
    FruitPlayer player;
    const int end = stepCount + static_cast<int>(60 / 0.016f);
    while (stepCount < end && FruitGame::run().income == 0) {
        const FruitMove m = player.next(*game);
        if (m.kind != FruitMove::None)
            perform(m);
        else
            step();
    }
    EXPECT_GT(FruitGame::run().income, 0) << "the order is served its own recipe";
    EXPECT_EQ(player.serves, 1);
    EXPECT_EQ(player.ejects, 0) << "nothing went into the blender that the order does not want";
}

INSTANTIATE_TEST_SUITE_P(Pictures, StallShapes,
                         ::testing::Values(ShapeCase{"TwoHigh", TileKind::kApple},
                                           ShapeCase{"ThreeHigh", TileKind::kPineapple},
                                           ShapeCase{"TwoWide", TileKind::kBanana},
                                           ShapeCase{"TwoByTwo", TileKind::kMelon}),
                         [](const auto& info) { return std::string(info.param.name); });

// A piece still carried after the player's drag let go (the stall paused
// under the drag, so the release did not drop it) is put down with a click
// where the drag let go; not while the screen's sequences play, when the
// stall takes no input.
TEST_F(Stall, TheScriptedPlayerPutsDownAPieceTheReleaseDidNotDrop)
{
    begin();
    steps(2); // the first rows land
    FruitPlayer player;
    FruitMove m;
    for (int i = 0; i < 600 && m.kind != FruitMove::Drag; ++i) {
        m = player.next(*game);
        if (m.kind == FruitMove::None)
            step();
        else if (m.kind != FruitMove::Drag)
            perform(m);
    }
    ASSERT_EQ(m.kind, FruitMove::Drag);
    moveTo(m.x, m.y);
    input.pressed |= MouseLeft;
    step();
    ASSERT_NE(game->hand, nullptr) << "the drag took a piece";
    // A card comes in under the drag and goes.
    LevelState::paused = 1;
    step();
    LevelState::paused = 0;
    moveTo(m.x2, m.y2);
    input.released |= MouseLeft;
    step();
    ASSERT_NE(game->hand, nullptr) << "the release after the pause let the piece go";
    const LevelHooks saved = levelHooks;
    levelHooks.sequenceBusy = [] { return true; };
    EXPECT_EQ(player.next(*game).kind, FruitMove::None) << "a click while a sequence plays";
    levelHooks = saved;
    const FruitMove put = player.next(*game);
    EXPECT_EQ(put.kind, FruitMove::Click);
    EXPECT_EQ(put.x, m.x2);
    EXPECT_EQ(put.y, m.y2);
    perform(put);
    EXPECT_EQ(game->hand, nullptr) << "the click put the piece down";
}

// While anything plays on the screen's sequence player (a page coming in, a
// card, a tip) the stall waits, paused or not: no customer comes, the
// arrival clock stands.
TEST_F(Stall, TheStallWaitsWhileTheScreensSequencePlayerIsBusy)
{
    begin();
    steps(1);
    const LevelHooks saved = levelHooks;
    levelHooks.sequenceBusy = [] { return true; };
    LevelState::paused = 0;
    const float arrival = game->arrivalTimer;
    const int waiting = game->blender->customerCount();
    steps(10);
    EXPECT_EQ(game->arrivalTimer, arrival) << "the arrival clock ran while a sequence played";
    EXPECT_EQ(game->blender->customerCount(), waiting);
    levelHooks.sequenceBusy = [] { return false; };
    steps(1);
    levelHooks = saved;
    EXPECT_NE(game->arrivalTimer, arrival) << "the stall runs on once the sequence is over";
}

// ---- Recipes and the menu ----

TEST_F(Stall, TheRecipeTableHoldsThirtySmoothiesWithTheirWorth)
{
    static constexpr float kValues[SmoothieRecipe::kRecipes] = {2, 4, 6, 2, 6, 4, 8, 8, 4, 10, 2, 4, 6, 5,  4,
                                                                5, 7, 4, 8, 8, 9, 5, 5, 6, 6,  5, 9, 7, 10, 12};
    for (int i = 0; i < SmoothieRecipe::kRecipes; ++i) {
        SCOPED_TRACE(i);
        const SmoothieRecipe& r = SmoothieRecipe::recipes[i];
        EXPECT_FLOAT_EQ(r.value, kValues[i]);
        EXPECT_EQ(r.kindCount, i < 10 ? 1u : 2u);
        EXPECT_EQ(r.counts[0], i < 10 ? 2 : 1);
        EXPECT_NE(r.name[0], 0) << "named from the layout";
    }
    const SmoothieRecipe& mix = SmoothieRecipe::recipes[10];
    EXPECT_EQ(mix.kinds[0], TileKind::kOrange);
    EXPECT_EQ(mix.kinds[1], TileKind::kApple);
    EXPECT_EQ(mix.kindMask, (1 << (TileKind::kOrange & 31)) | (1 << (TileKind::kApple & 31)));
}

// The recipes' names are the layout's texts and nothing else: without a
// layout every name is empty, while kinds and worth stay.
TEST_F(Stall, TheRecipeNamesComeOnlyFromTheLayout)
{
    UIResourceSet* const loaded = uiResources;
    uiResources = nullptr;
    SmoothieRecipe::buildTable();
    uiResources = loaded;
    std::vector<std::u16string> names;
    for (const SmoothieRecipe& r : SmoothieRecipe::recipes)
        names.emplace_back(r.name);
    const float worth = SmoothieRecipe::recipes[29].value;
    SmoothieRecipe::buildTable();
    for (int i = 0; i < SmoothieRecipe::kRecipes; ++i)
        EXPECT_EQ(names[static_cast<size_t>(i)], u"") << i << ": a name the layout does not hold";
    EXPECT_FLOAT_EQ(worth, SmoothieRecipe::recipes[29].value);
    EXPECT_EQ(std::u16string(SmoothieRecipe::recipes[10].name), boardart::text(uires::str::STR_RECIPE_0 + 10));
}

TEST_F(Stall, AnAppleAndOrangeMenuOrdersItsThreeRecipesAtAQuarterAQuarterAndAHalf)
{
    SmoothieMenu menu;
    menu.build(0);
    for (int f = 0; f < fruit::kCount; ++f)
        if (f != 0 && f != 3)
            menu.removeFruit(f);
    std::map<int, int> count;
    constexpr int kDraws = 8000;
    for (int i = 0; i < kDraws; ++i)
        ++count[SmoothieRecipe::indexOf(menu.randomOrder())];
    ASSERT_EQ(count.size(), 3u) << "only recipes 0, 3 and 10";
    EXPECT_NEAR(count[0] / double(kDraws), 0.25, 0.02);
    EXPECT_NEAR(count[3] / double(kDraws), 0.25, 0.02);
    EXPECT_NEAR(count[10] / double(kDraws), 0.5, 0.02);
}

TEST_F(Stall, RemovingAFruitTakesItsPairsAndAnEmptyMenuOrdersNothing)
{
    SmoothieMenu menu;
    menu.build(0x3F); // every bought recipe too
    menu.removeFruit(4);
    for (int f = 0; f < fruit::kCount; ++f)
        EXPECT_EQ(menu.recipe(f, 4), nullptr) << f;
    EXPECT_NE(menu.recipe(0, 3), nullptr);
    for (int f = 0; f < fruit::kCount; ++f)
        menu.removeFruit(f);
    EXPECT_EQ(menu.randomOrder(), nullptr);
}

// ---- Customers ----

struct PatienceCase {
    int kind;
    float seconds; // from full mood to giving up
};
class StallPatience : public Stall, public ::testing::WithParamInterface<PatienceCase> {};

TEST_P(StallPatience, ACustomerGivesUpAfterTheirKindsPatience)
{
    begin();
    Customer c(&SmoothieRecipe::recipes[0], 1 << GetParam().kind);
    ASSERT_EQ(c.kind, GetParam().kind);
    c.arrival = 1;
    float t = 0;
    while (!c.leaving && t < 1000) {
        c.update(0.016f, *game);
        t += 0.016f;
    }
    EXPECT_NEAR(t, GetParam().seconds, 1.0f);
    EXPECT_EQ(c.reactionText, uires::str::STR_STALL_GAVE_UP);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StallPatience,
                         ::testing::Values(PatienceCase{3, 324}, PatienceCase{2, 162}, PatienceCase{6, 162},
                                           PatienceCase{0, 81}));

struct ServeCase {
    float mood;
    bool right;
    bool iced;
    int text;
    uint32_t colour;
    int tip; // kind 2, Orange x 2 (price 6)
};
class StallServe : public Stall, public ::testing::WithParamInterface<ServeCase> {};

TEST_P(StallServe, AServeIsGradedByMoodAndAWrongRecipePaysNothing)
{
    begin();
    const ServeCase s = GetParam();
    const SmoothieRecipe* order = &SmoothieRecipe::recipes[3];
    Customer c(order, 1 << 2);
    c.mood = s.mood;
    const float tipsBefore = FruitGame::run().tips, incomeBefore = FruitGame::run().income;
    EXPECT_EQ(c.serve(s.iced, s.right ? order : &SmoothieRecipe::recipes[0], *game), s.right);
    EXPECT_EQ(c.reactionText, s.text);
    EXPECT_EQ(c.reactionColour, s.colour);
    EXPECT_FLOAT_EQ(FruitGame::run().tips - tipsBefore, static_cast<float>(s.tip));
    EXPECT_FLOAT_EQ(FruitGame::run().income - incomeBefore, s.right ? 6.0f : 0.0f);
    EXPECT_EQ(FruitGame::run().customerStats[0].kind, 2) << "served, right or wrong, counts";
    EXPECT_EQ(FruitGame::run().customerStats[0].served, 1);
}

INSTANTIATE_TEST_SUITE_P(Moods, StallServe,
                         ::testing::Values(ServeCase{0.9f, false, false, uires::str::STR_STALL_WRONG, 0xFFFF4040u, 0},
                                           ServeCase{0.2f, true, false, uires::str::STR_STALL_MOOD_0, 0xFFFF4040u, 0},
                                           ServeCase{0.4f, true, false, uires::str::STR_STALL_MOOD_1, 0xFFFFFFFFu, 0},
                                           ServeCase{0.5f, true, false, uires::str::STR_STALL_MOOD_2, 0xFFFFFFFFu, 1},
                                           ServeCase{0.7f, true, false, uires::str::STR_STALL_MOOD_3, 0xFFFFFFFFu, 2},
                                           ServeCase{0.9f, true, false, uires::str::STR_STALL_MOOD_4, 0xFFFFFFFFu, 3},
                                           ServeCase{0.3f, true, true, uires::str::STR_STALL_MOOD_3, 0xFFFFFFFFu, 2}));

// The tip is half the price times the customer kind's tip rate and the
// mood's factor, cut to whole coins; it pays into the score beside the
// price once its money text arrives, and nothing at all when it cuts to 0.
struct TipCase {
    int kind;
    float mood;
    int tip; // Orange x 2, price 6
};
class StallTip : public Stall, public ::testing::WithParamInterface<TipCase> {};

TEST_P(StallTip, ATipFollowsTheKindsRateAndThePaysArrive)
{
    begin();
    const TipCase t = GetParam();
    const SmoothieRecipe* order = &SmoothieRecipe::recipes[3];
    Customer c(order, 1 << t.kind);
    ASSERT_EQ(c.kind, t.kind);
    c.mood = t.mood;
    const float scoreBefore = score.value;
    ASSERT_TRUE(c.serve(false, order, *game));
    EXPECT_FLOAT_EQ(FruitGame::run().tips, static_cast<float>(t.tip));
    steps(6);
    EXPECT_FLOAT_EQ(score.value - scoreBefore, 6.0f + static_cast<float>(t.tip)) << "price and tip paid";
}

INSTANTIATE_TEST_SUITE_P(Kinds, StallTip,
                         ::testing::Values(TipCase{0, 0.9f, 6}, TipCase{0, 0.7f, 4}, TipCase{1, 0.9f, 4},
                                           TipCase{2, 0.9f, 3}, TipCase{3, 0.9f, 1}, TipCase{3, 0.5f, 0},
                                           TipCase{4, 0.9f, 3}, TipCase{5, 0.9f, 4}, TipCase{6, 0.9f, 1},
                                           TipCase{6, 0.3f, 0}));

TEST_F(Stall, TheThirdPaidSmoothieInARowPaysAComboBonusOfTen)
{
    begin();
    const SmoothieRecipe* order = &SmoothieRecipe::recipes[3];
    for (int i = 0; i < 3; ++i) {
        Customer c(order, 1 << 3);
        c.mood = 0.1f; // no tip, so only the bonuses add to the tips
        const float before = FruitGame::run().tips;
        ASSERT_TRUE(c.serve(false, order, *game));
        EXPECT_FLOAT_EQ(FruitGame::run().tips - before, i == 0 ? 0.0f : 5.0f * static_cast<float>(i + 1) - 5) << i;
    }
    // The money texts pay through the score on arrival.
    steps(6);
    EXPECT_FLOAT_EQ(score.value, 3 * 6 + 5 + 10);
}

// Customers side by side served in a row, the later ones in a combo: each
// money text rests where the serve puts it, by the customer, whatever other
// words show there: the price at (x + 20, y + 20), the tip or "No tip" at
// (x + 20, y + 50) and the combo bonus at (x + 20, y - 20).
TEST_F(Stall, MoneyTextsRestWhereTheServePutsThem)
{
    begin();
    for (Customer*& k : game->blender->counter) {
        delete k;
        k = nullptr;
    }
    const SmoothieRecipe* order = &SmoothieRecipe::recipes[3];
    for (int i = 0; i < 3; ++i) {
        auto* c = new Customer(order, 1 << 3);
        c->x = 192 + 64 * static_cast<float>(i); // close enough for their words to meet
        c->y = 500;
        c->arrival = 1;
        c->mood = i == 1 ? 0.1f : 1.0f; // one pays no tip
        game->blender->counter[i] = c;
    }
    std::vector<std::pair<float, float>> want;
    for (int i = 0; i < 3; ++i) {
        const Customer* c = game->blender->counter[i];
        ASSERT_TRUE(game->blender->counter[i]->serve(false, order, *game)) << i;
        for (const float dy : {20.0f, 50.0f})
            want.emplace_back(c->x + 20, c->y + dy);
        if (i > 0)
            want.emplace_back(c->x + 20, c->y - 20);
    }
    std::vector<std::pair<float, float>> got;
    for (EFFECT* e = getEffectLayer(6)->head; e; e = e->next)
        if (const auto* m = dynamic_cast<const EFFECT_MoneyText*>(e))
            got.emplace_back(m->x, m->y);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

// A run of paid smoothies lasts however long the next customer takes, and
// ends without any "Combo" text or rings, whether fruit enters the blender
// or the combo lapses as the other games' combos do: the stall's bonus shows
// in its money texts only.
TEST_F(Stall, TheComboLastsAndEndsWithoutAComboText)
{
    begin();
    const SmoothieRecipe* order = &SmoothieRecipe::recipes[3];
    for (const bool byFruit : {true, false}) {
        SCOPED_TRACE(byFruit ? "fruit entering the blender" : "the combo lapsing");
        for (int i = 0; i < 3; ++i) {
            Customer c(order, 1 << 3);
            ASSERT_TRUE(c.serve(false, order, *game));
        }
        ASSERT_EQ(LevelState::comboCount, 3);
        steps(120); // twice the other games' combo window
        EXPECT_EQ(LevelState::comboCount, 3) << "the combo lapsed with time";
        clearFx();
        if (byFruit)
            game->comboServe(nullptr);
        else
            game->tickCombo(LevelState::comboTimer + 0.01f);
        EXPECT_EQ(LevelState::comboCount, 0);
        EXPECT_EQ(textParticles->count, 0u);
        EXPECT_EQ(ringParticles->count, 0u);
    }
}

// ---- The blender ----

TEST_F(Stall, TheBlenderTakesTwoKindsAndMakesTheMenusRecipe)
{
    level = makeLevel("oagl", 4);
    begin();
    BlenderFrame& b = *game->blender;
    auto put = [&](int slot, int kind, int count) {
        b.slot[slot].kind = kind;
        b.slot[slot].count = b.slot[slot].settled = count;
    };
    put(0, TileKind::kApple, 2);
    put(1, TileKind::kOrange, 1);
    b.findRecipe();
    EXPECT_EQ(b.recipe, &SmoothieRecipe::recipes[10]);
    EXPECT_EQ(b.servings, 1);
    put(0, TileKind::kApple, 2);
    put(1, -1, 0);
    b.findRecipe();
    EXPECT_EQ(b.recipe, &SmoothieRecipe::recipes[0]);
    EXPECT_EQ(b.servings, 1) << "a single-fruit smoothie takes two pictures";
    put(0, TileKind::kLemon, 1);
    put(1, TileKind::kGrapes, 1);
    b.findRecipe();
    EXPECT_EQ(b.recipe, &FruitGame::run().voidRecipe) << "a pair not on the menu";
    // A third kind is refused, counting the fruit in the slots (by their
    // newest ingredient) and on its way in.
    put(0, TileKind::kApple, 1);
    put(1, -1, 0);
    b.slot[0].items.push_back(new Ingredient(findTilePicture(TileKind::kApple), 0, 0, 1, 0, 0, 1));
    b.arriving.push_back(new Ingredient(findTilePicture(TileKind::kLemon), 0, 0, 1, 0, 0, 1));
    StackHand hand(72, 36);
    auto* col = new Stack;
    hand.appendColumn(col);
    Tile* t = new Tile(findTilePicture(TileKind::kGrapes)->firstCell, false);
    col->insertTiles(t, 0, 0, false);
    EXPECT_FALSE(b.accepts(&hand));
    b.arriving.back()->picture = findTilePicture(TileKind::kApple);
    EXPECT_TRUE(b.accepts(&hand));
}

TEST_F(Stall, EjectingSendsTheFruitBackToTheBoardAndLosesTheIce)
{
    begin();
    BlenderFrame& b = *game->blender;
    TilePicture* apple = findTilePicture(TileKind::kApple);
    auto* in = new Ingredient(apple, 50, 300, 1, 50, 300, 1);
    in->flying = 0;
    for (int k = 0; k < apple->cellCount; ++k)
        in->tiles.push_back(new Tile(apple->cell(k), false));
    b.slot[0].kind = TileKind::kApple;
    b.slot[0].items.push_back(in);
    b.slot[0].count = b.slot[0].settled = 1;
    b.iceFlags = 1;
    const int before = game->board->tileCount();
    b.eject();
    EXPECT_EQ(b.iceFlags & 1, 0);
    EXPECT_EQ(b.filledSlots(), 0);
    // It goes straight up and is back on the board in about a third of a
    // second.
    float sideways = 0, t = 0;
    while (b.slot[0].count > 0 && t < 2) {
        sideways = std::max(sideways, std::abs(in->x - 50));
        step();
        t += 0.016f;
    }
    EXPECT_LT(sideways, 1);
    EXPECT_NEAR(t, 0.34f, 0.05f);
    steps(2);
    EXPECT_EQ(game->board->tileCount(), before + 2) << "both cells drop into the board";
    EXPECT_EQ(b.slot[0].count, 0);
    EXPECT_EQ(b.ejecting, 0);
}

// A hand holding one whole picture, its cells completed.
std::unique_ptr<StackHand> handWith(TilePicture* p)
{
    auto hand = std::make_unique<StackHand>(72, 36);
    auto* col = new Stack;
    hand->appendColumn(col);
    for (int k = p->cellCount - 1; k >= 0; --k) {
        Tile* t = new Tile(p->cell(k), false);
        t->flags |= Tile::Popping;
        col->insertTiles(t, static_cast<float>(p->cellCount - 1 - k), 0, false);
    }
    return hand;
}

// The tiles in play of each of a picture's cells.
std::vector<int> cellsInPlay(const TilePicture* p)
{
    std::vector<int> uses;
    for (int k = 0; k < p->cellCount; ++k)
        uses.push_back(p->cell(k)->useCount());
    return uses;
}

// A picture dropped into the blender flies off (a fruit to above the jug,
// ice to the bucket at half size), waits among the arriving, and takes its
// slot, where it gets tiles of its picture's cells: from the drop until
// then its cells are not in play, from then on once each, and an eject
// puts exactly those back on the board. A fruit settles; ice melts as it
// arrives (drawn no more, the tap flashing) and stays in its slot.
TEST_F(Stall, APictureDroppedIntoTheBlenderTakesItsSlotAndHoldsItsCellsOnce)
{
    begin();
    steps(1.5f);
    BlenderFrame& b = *game->blender;
    static constexpr struct {
        int kind;
        bool ice;
    } kCases[] = {{TileKind::kApple, false}, {stall::kIceKind, true}};
    for (auto k : kCases) {
        SCOPED_TRACE(k.kind);
        TilePicture* p = findTilePicture(k.kind);
        ASSERT_NE(p, nullptr);
        const std::vector<int> base = cellsInPlay(p);
        std::vector<int> held = base;
        for (int& u : held)
            ++u;
        auto hand = handWith(p);
        ASSERT_EQ(cellsInPlay(p), held);
        game->handAllFruit = 1;
        ASSERT_TRUE(b.drop(0, 0, hand.get()));
        EXPECT_EQ(hand->firstColumn->bottom, nullptr) << "the hand is emptied";
        EXPECT_EQ(cellsInPlay(p), base) << "the hand's tiles are gone, none yet in the blender";
        ASSERT_EQ(b.arriving.size(), 1u);
        Ingredient* in = b.arriving.front();
        EXPECT_EQ(in->ice, k.ice ? 1 : 0);
        const float s = hand->firstColumn->scale > 0 ? hand->firstColumn->scale : 1;
        EXPECT_FLOAT_EQ(in->tx, k.ice ? 60 : b.x);
        EXPECT_FLOAT_EQ(in->ty, k.ice ? 400 : b.y - 220);
        EXPECT_FLOAT_EQ(in->tscale, k.ice ? 0.5f : (b.width / 2) / (static_cast<float>(p->cols) * 72 * s));
        EXPECT_EQ(b.filledSlots(), 0);
        b.update(0.016f);
        ASSERT_TRUE(b.arriving.empty()) << "the blender is free: it goes into a slot";
        EXPECT_EQ(b.slot[0].kind, k.kind);
        EXPECT_EQ(b.slot[0].count, 1);
        ASSERT_EQ(b.slot[0].items.size(), 1u);
        EXPECT_EQ(b.slot[0].items.front(), in);
        EXPECT_EQ(in->tiles.size(), static_cast<size_t>(p->cellCount));
        EXPECT_EQ(cellsInPlay(p), held) << "each cell once, in the blender";
        for (float t = 0; b.slot[0].settled < 1 && t < 3; t += 0.016f)
            b.update(0.016f);
        EXPECT_EQ(b.slot[0].settled, 1);
        EXPECT_EQ(in->alive, k.ice ? 0 : 1);
        if (k.ice) {
            EXPECT_FLOAT_EQ(b.iceFlash, 1);
            RecordingRenderer rec;
            in->draw(&rec, 0);
            EXPECT_TRUE(rec.calls.empty()) << "a melted cube is drawn no more";
        }
        EXPECT_EQ(b.slot[0].items.size(), 1u) << "it stays in its slot";
        EXPECT_EQ(cellsInPlay(p), held);
        const int before = game->board->tileCount();
        b.eject();
        for (float t = 0; b.slot[0].count > 0 && t < 3; t += 0.016f)
            b.update(0.016f);
        EXPECT_TRUE(b.slot[0].items.empty());
        EXPECT_EQ(game->board->tileCount(), before + p->cellCount) << "each cell back on the board";
        EXPECT_EQ(cellsInPlay(p), held);
        for (float t = 0; b.ejecting && t < 1; t += 0.016f)
            b.update(0.016f);
        EXPECT_EQ(b.ejecting, 0);
    }
}

// Fruit thrown out keeps counting while it flies up: it still fills the
// customers' orders (ice aside) and its slot's kind still counts against a
// third kind, until it is back on the board.
TEST_F(Stall, FruitThrownOutCountsUntilItIsBackOnTheBoard)
{
    level = makeLevel("oagl", 4);
    begin();
    steps(1.5f);
    BlenderFrame& b = *game->blender;
    Customer* c = b.counter[0];
    ASSERT_NE(c, nullptr);
    c->setOrder(&SmoothieRecipe::recipes[0]); // Apple x 2
    auto fill = [&](int slot, int kind, int count) {
        for (int i = 0; i < count; ++i) {
            auto* in = new Ingredient(findTilePicture(kind), 50, 300, 1, 50, 300, 1);
            in->flying = 0;
            in->arrived = in->counted = 1;
            b.slot[slot].items.push_back(in);
        }
        b.slot[slot].kind = kind;
        b.slot[slot].count = b.slot[slot].settled = count;
    };
    fill(0, TileKind::kApple, 2);
    fill(1, TileKind::kOrange, 1);
    auto lemon = handWith(findTilePicture(TileKind::kLemon));
    b.eject();
    EXPECT_EQ(b.filledSlots(), 0);
    b.matchCustomers();
    EXPECT_EQ(c->blenderCounts[0], 2) << "the two apples on their way up";
    EXPECT_EQ(c->mismatch, 1) << "and the orange";
    EXPECT_EQ(c->complete, 1);
    EXPECT_FALSE(b.accepts(lemon.get())) << "apple and orange still in";
    for (float t = 0; (b.slot[0].count > 0 || b.slot[1].count > 0) && t < 3; t += 0.016f)
        b.update(0.016f);
    b.matchCustomers();
    EXPECT_EQ(c->blenderCounts[0], 0);
    EXPECT_EQ(c->complete, 0);
    EXPECT_TRUE(b.accepts(lemon.get()));
}

// A slot kind that is no fruit (ice, a battery) has no place in the menu's
// table: it makes no menu pair, and the contents make the Void recipe when
// the first slot holds it; alone in the second slot it makes nothing.
// Ingredients come from their own pool: each one made is a block of it in
// use, and deleting it gives the block back.
TEST_F(Stall, IngredientsComeFromTheirOwnPool)
{
    const int before = Ingredient::pooled();
    std::vector<Ingredient*> made;
    for (int i = 0; i < 9; ++i)
        made.push_back(new Ingredient(nullptr, 0, 0, 1, 0, 0, 1));
    EXPECT_EQ(Ingredient::pooled(), before + 9) << "past the first eight, the pool grows";
    for (Ingredient* in : made)
        delete in;
    EXPECT_EQ(Ingredient::pooled(), before);
}

TEST_F(Stall, AKindThatIsNoFruitMakesNoMenuPair)
{
    level = makeLevel("oagl", 4);
    begin();
    BlenderFrame& b = *game->blender;
    constexpr int I = stall::kIceKind, B = stall::kBatteryKind, A = TileKind::kApple, E = -1;
    static constexpr struct {
        int kind0, count0, kind1, count1;
        bool isVoid;
        int servings;
    } kCases[] = {
        {I, 2, E, 0, true, 1}, // ice x 2
        {B, 2, E, 0, true, 1}, // not Apple x 2, whose index the battery's kind shares
        {I, 1, A, 1, true, 1}, // ice x 1, Apple x 1
        {E, 0, I, 1, false, 0},
    };
    for (auto k : kCases) {
        SCOPED_TRACE(testing::Message() << k.kind0 << " x " << k.count0 << ", " << k.kind1 << " x " << k.count1);
        b.slot[0].kind = k.kind0;
        b.slot[0].count = k.count0;
        b.slot[1].kind = k.kind1;
        b.slot[1].count = k.count1;
        b.findRecipe();
        const SmoothieRecipe& v = FruitGame::run().voidRecipe;
        EXPECT_EQ(b.recipe, k.isVoid ? &v : nullptr);
        EXPECT_EQ(b.servings, k.servings);
        if (k.isVoid) {
            EXPECT_EQ(v.countOf(k.kind0), k.kind1 < 0 ? 2 : 1);
            if (k.kind1 >= 0) {
                EXPECT_EQ(v.countOf(k.kind1), 1);
            }
        }
    }
}

// The blender's tree (its jug and lid) steps by the step's milliseconds in
// the game's update and again in the blender's own, which holds while the
// level is paused.
TEST_F(Stall, TheBlendersTreeStepsWithTheBlender)
{
    begin();
    steps(1.5f);
    UIwidget* tree = boardart::tree(uires::tree::TREE_STALL_BLENDER);
    ASSERT_NE(tree, nullptr);
    tree->flashTimer = 1000;
    step();
    EXPECT_EQ(tree->flashTimer, 1000 - 2 * 16) << "one step of the game: the game's and the blender's";
    game->blender->update(0.1f);
    EXPECT_EQ(tree->flashTimer, 1000 - 2 * 16 - 100) << "the blender's own step";
    LevelState::paused = 1;
    step();
    EXPECT_EQ(tree->flashTimer, 1000 - 3 * 16 - 100) << "paused, the game's step alone";
    LevelState::paused = 0;
    tree->flashTimer = 0;
}

// The lid shows shut below its first open frame (a fifth of its travel and
// a little more), and from there the open lid's frame for how far it is, the
// last of the four once it is wide open.
TEST_F(Stall, TheOpenLidShowsFromItsFirstOpenFrame)
{
    begin();
    steps(0.5f);
    BlenderFrame& b = *game->blender;
    QMSprite* parts = uiResources->images.get(uires::img::IMG_STALL_PARTS);
    ASSERT_NE(parts, nullptr);
    static constexpr struct {
        float lid;
        int rect; // the lid drawn
    } kCases[] = {
        {0.0f, uires::rect::RECT_STALL_LID},   {0.1f, uires::rect::RECT_STALL_LID},
        {0.2f, uires::rect::RECT_STALL_LID},   {0.21f, uires::rect::RECT_STALL_LID_1},
        {0.5f, uires::rect::RECT_STALL_LID_2}, {0.7f, uires::rect::RECT_STALL_LID_3},
        {0.9f, uires::rect::RECT_STALL_LID_4}, {1.0f, uires::rect::RECT_STALL_LID_4},
    };
    const int lids[] = {uires::rect::RECT_STALL_LID, uires::rect::RECT_STALL_LID_1, uires::rect::RECT_STALL_LID_2,
                        uires::rect::RECT_STALL_LID_3, uires::rect::RECT_STALL_LID_4};
    b.lidOpen = 1;
    for (auto k : kCases) {
        SCOPED_TRACE(k.lid);
        b.lid = k.lid;
        b.update(0);
        RecordingRenderer rec;
        b.draw(&rec);
        std::vector<int> drawn;
        for (const RecordedCall& c : rec.calls)
            for (int id : lids)
                if (const UIrect* r = uiResources->rects.get(id);
                    r && c.sprite == parts && c.args.size() >= 6 && c.args[4] == r->x && c.args[5] == r->y)
                    drawn.push_back(id);
        EXPECT_EQ(drawn, std::vector<int>{k.rect});
    }
}

// With three, four or five counter spots in use, the spots not in use are
// covered, crates first and then their signs, each by its top left corner at
// its own size, and every order card lies inside the window; the shop shows
// no covers.
// An iced glass's trail runs from blue with half green to white as the draw
// k rises: green is 128 + int(128 k), and at k = 1 it stops at 255 rather
// than carrying into the red byte.
TEST(StallTrail, AnIcedTrailsGreenRisesByAFullHalfAndStaysInItsByte)
{
    static constexpr struct {
        float k;
        uint32_t colour;
    } kCases[] = {
        {0.0f, 0xFF0080FFu}, {0.25f, 0xFF3FA0FFu}, {0.5f, 0xFF7FC0FFu}, {0.75f, 0xFFBFE0FFu}, {1.0f, 0xFFFFFFFFu},
    };
    for (auto c : kCases)
        EXPECT_EQ(stall::icedTrailColour(c.k), c.colour) << "k " << c.k;
}

// With ice in the blender, puffs rise from 18 px right of and 26 px below
// the glass tree's top left corner, over a 32 x 10 spread.
TEST_F(Stall, TheIcePuffsRiseFromTheGlassTreesCorner)
{
    begin();
    BlenderFrame& b = *game->blender;
    steps(1.5f);
    const UIwidget* glass = boardart::tree(uires::tree::TREE_STALL_GLASS);
    ASSERT_NE(glass, nullptr);
    ASSERT_NE(gameParticles, nullptr);
    b.iceFlags |= 1;
    int puffs = 0;
    for (int i = 0; i < 60; ++i) {
        const uint32_t before = gameParticles->count;
        b.update(0.016f);
        for (uint32_t n = before; n < gameParticles->count; ++n) {
            const PARTICLE* p = gameParticles->particles[n];
            // An ice puff's spread is what its velocity was made from.
            if (p->drag != 1 && p->drag != 2)
                continue;
            ++puffs;
            const float dx = (p->vx + 32) / 2, dy = p->vy + 20;
            EXPECT_NEAR(p->x - dx, glass->x + 18, 1e-3f);
            EXPECT_NEAR(p->y - dy, glass->y + 26, 1e-3f);
        }
    }
    EXPECT_GT(puffs, 10) << "about one frame in two puffs";
    EXPECT_FLOAT_EQ(glass->x, stall::kGlassX - glass->w / 2);
    EXPECT_FLOAT_EQ(glass->y, stall::kGlassY - glass->h / 2);
}

// A counter customer is marked for bobbing while the blender's two slots
// hold just the kinds of their order: a pair in either slot, or a single
// fruit's kind alone with at least two pictures of it.
TEST_F(Stall, ACustomerBobsOnlyWhileTheBlenderHoldsJustTheirOrdersKinds)
{
    level = makeLevel("oagl", 4);
    begin();
    BlenderFrame& b = *game->blender;
    steps(1.5f);
    Customer* c = b.counter[0];
    ASSERT_NE(c, nullptr);
    constexpr int A = TileKind::kApple, O = TileKind::kOrange, L = TileKind::kLemon, E = -1;
    static constexpr struct {
        int recipe, kind0, count0, kind1, count1;
        int bobs;
    } kCases[] = {
        {10, O, 1, A, 1, 1}, // Orange + Apple
        {10, A, 2, O, 1, 1}, // the other way round
        {10, O, 1, E, 0, 0}, // one of the pair missing
        {10, O, 1, L, 1, 0}, // a kind not in the order
        {0, A, 2, E, 0, 1},  // Apple x 2
        {0, E, 0, A, 3, 1},  // in the second slot
        {0, A, 1, E, 0, 0},  // one picture only
        {0, A, 2, O, 1, 0},  // with another kind
        {0, E, 0, E, 0, 0},  // an empty blender
    };
    for (auto k : kCases) {
        c->setOrder(&SmoothieRecipe::recipes[k.recipe]);
        b.slot[0].kind = k.kind0;
        b.slot[0].count = b.slot[0].settled = k.count0;
        b.slot[1].kind = k.kind1;
        b.slot[1].count = b.slot[1].settled = k.count1;
        b.update(0.016f);
        ASSERT_EQ(b.counter[0], c);
        EXPECT_EQ(c->bobEnabled, k.bobs) << "recipe " << k.recipe << ", slots " << k.kind0 << " x " << k.count0
                                         << " and " << k.kind1 << " x " << k.count1;
    }
}

class StallCounter : public Stall, public ::testing::WithParamInterface<int> {};

TEST_P(StallCounter, TheClosedSpotsAreCoveredAndEveryCardShowsWhole)
{
    begin();
    const int spots = GetParam();
    FruitGame::run().maxCustomers = static_cast<float>(spots);
    for (Customer*& k : game->blender->counter) {
        delete k;
        k = nullptr;
    }
    for (int i = 0; i < spots; ++i) {
        auto* c = new Customer(&SmoothieRecipe::recipes[0], 1 << 2);
        c->x = 192 + 128 * static_cast<float>(i);
        c->y = 500;
        c->arrival = 1;
        game->blender->counter[i] = c;
    }
    struct Cover {
        int rect;
        float x, y;
    };
    const int crate = uires::rect::RECT_STALL_CLOSED_CRATE, sign = uires::rect::RECT_STALL_CLOSED_SIGN;
    const std::vector<Cover> expected =
        spots == 3   ? std::vector<Cover>{{crate, 570, 550}, {crate, 715, 550}, {sign, 558, 520}, {sign, 704, 520}}
        : spots == 4 ? std::vector<Cover>{{crate, 698, 550}, {sign, 686, 520}}
                     : std::vector<Cover>{};
    QMSprite* covers = uiResources->images.get(uires::img::IMG_STALL_COVERS);
    ASSERT_NE(covers, nullptr);
    auto coversDrawn = [&] {
        RecordingRenderer rec;
        game->blender->draw(&rec);
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : rec.calls)
            if (c.sprite == covers)
                out.push_back(c);
        return out;
    };
    const std::vector<RecordedCall> drawn = coversDrawn();
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        const UIrect* r = uiResources->rects.get(expected[i].rect);
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(drawn[i].args[0], expected[i].x);
        EXPECT_FLOAT_EQ(drawn[i].args[1], expected[i].y);
        EXPECT_FLOAT_EQ(drawn[i].args[2] - drawn[i].args[0], r->w) << "at its own size";
        EXPECT_FLOAT_EQ(drawn[i].args[3] - drawn[i].args[1], r->h);
        EXPECT_FLOAT_EQ(drawn[i].args[4], r->x) << "its own picture";
        EXPECT_FLOAT_EQ(drawn[i].args[5], r->y);
    }
    const UIwidget* bubble = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE);
    ASSERT_NE(bubble, nullptr);
    for (int i = 0; i < spots; ++i) {
        float bx = 0, by = 0;
        game->blender->counter[i]->bubblePos(bx, by);
        EXPECT_GE(bx, 0) << i;
        EXPECT_LE(bx + bubble->w, 800) << "card " << i << " inside the window";
    }
    LevelState::shopOpen = 1;
    EXPECT_TRUE(coversDrawn().empty()) << "no covers in the shop";
    LevelState::shopOpen = 0;
}

INSTANTIATE_TEST_SUITE_P(Spots, StallCounter, ::testing::Values(3, 4, 5));

// The stall draws its scene in its order: the board with its jars (each jar
// once), the counter's back, the boards over a closed outer tube at their
// places, then the blender; no deck under the columns and no HUD of its own.
TEST_F(Stall, TheStallDrawsItsSceneInOrder)
{
    begin();
    steps(0.5f);
    QMSprite* parts = uiResources->images.get(uires::img::IMG_STALL_PARTS);
    QMSprite* shared = uiResources->images.get(uires::img::IMG_SHARED_PARTS);
    QMSprite* jars = uiResources->images.get(uires::img::IMG_STALL_TUBE_PUSH);
    const UIrect* lip = uiResources->rects.get(uires::rect::RECT_STALL_COUNTER_LIP);
    const UIrect* cover = uiResources->rects.get(uires::rect::RECT_STALL_TUBE_COVER);
    const UIrect* jug = uiResources->rects.get(uires::rect::RECT_STALL_JUG_BACK);
    ASSERT_TRUE(parts && shared && jars && lip && cover && jug);
    auto index = [](const std::vector<RecordedCall>& calls, auto&& is) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (is(calls[i]))
                return static_cast<int>(i);
        return -1;
    };
    auto from = [](QMSprite* sprite, const UIrect* r) {
        return [=](const RecordedCall& c) {
            return c.sprite == sprite && c.args.size() >= 6 && c.args[4] == r->x && c.args[5] == r->y;
        };
    };
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "the left tube open" : "both outer tubes closed");
        game->setTubeOpen(0, leftOpen);
        RecordingRenderer rec;
        game->draw(&rec);
        const std::vector<RecordedCall>& calls = rec.calls;
        int jarDraws = 0, lastJar = -1;
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].sprite == jars) {
                ++jarDraws;
                lastJar = static_cast<int>(i);
            }
        EXPECT_EQ(jarDraws, 6) << "each jar once";
        const int back = index(calls, from(parts, lip));
        const int blender = index(calls, from(parts, jug));
        ASSERT_GE(back, 0) << "the counter's back";
        EXPECT_GT(back, lastJar) << "over the board";
        EXPECT_GT(blender, back);
        std::vector<RecordedCall> covers;
        for (int i = back; i < blender; ++i)
            if (from(shared, cover)(calls[static_cast<size_t>(i)]))
                covers.push_back(calls[static_cast<size_t>(i)]);
        ASSERT_EQ(covers.size(), leftOpen ? 1u : 2u) << "between the back and the blender";
        const float x = leftOpen ? 707.0f : 151.0f, y = leftOpen ? 406.0f : 413.0f;
        EXPECT_FLOAT_EQ(covers[0].args[0], x);
        EXPECT_FLOAT_EQ(covers[0].args[1], y);
        EXPECT_FLOAT_EQ(covers[0].args[2] - covers[0].args[0], cover->w) << "at its own size";
        if (!leftOpen) {
            EXPECT_FLOAT_EQ(covers[1].args[0], 707);
            EXPECT_FLOAT_EQ(covers[1].args[1], 406);
        }
        for (int image : {uires::img::IMG_TUBE_BAND_FRUIT, uires::img::IMG_HUD_PLAQUE}) {
            QMSprite* s = uiResources->images.get(image);
            EXPECT_EQ(index(calls, [&](const RecordedCall& c) { return c.sprite == s; }), -1)
                << "no deck and no HUD: image " << image;
        }
    }
}

// ---- Ice and boosters ----

TEST_F(Stall, IceAndBoostersComeFromStock)
{
    profile->featureFlags = stallfeature::kIce | stallfeature::kBooster;
    profile->iceStock = 3;
    profile->specialStock = 2;
    begin();
    game->onCommand(uires::evl::EVL_STALL_ICE);
    EXPECT_EQ(profile->iceStock, 2);
    EXPECT_EQ(game->blender->iceFlags & 1, 1);
    game->onCommand(uires::evl::EVL_STALL_ICE);
    EXPECT_EQ(profile->iceStock, 2) << "one portion of ice per smoothie";
    game->onCommand(uires::evl::EVL_STALL_BOOSTER);
    EXPECT_EQ(game->carryingBooster, 1);
    profile->specialStock = 0;
    game->onCommand(uires::evl::EVL_STALL_BOOSTER);
    EXPECT_EQ(game->carryingBooster, 1) << "no stock, no toggle";
}

// A carried booster is drawn at the cursor from the stock rows' icon for the
// last booster in stock, the shadow row's 3 px up and left, then the icon
// row's, growing by up to an eighth with the cursor's phase; nothing else is
// drawn in place of the power-up cursor.
TEST_F(Stall, ACarriedBoosterIsTheRowsIconAtTheCursor)
{
    profile->featureFlags = stallfeature::kBooster;
    profile->specialStock = 4;
    begin();
    const LevelHooks saved = levelHooks;
    levelHooks.mouseInGame = [](float& x, float& y) {
        x = 300;
        y = 200;
        return true;
    };
    LevelState::powerupCursorPhase = 0.5f; // the largest
    auto drawn = [&] {
        RecordingRenderer rec;
        game->drawPowerupCursor(&rec);
        return rec.calls;
    };
    EXPECT_TRUE(drawn().empty()) << "nothing while no booster is carried";
    game->onCommand(uires::evl::EVL_STALL_BOOSTER);
    ASSERT_TRUE(game->carryingBooster);
    const std::vector<RecordedCall> calls = drawn();
    levelHooks = saved;
    ASSERT_EQ(calls.size(), 2u);
    const int rows[2] = {uires::wid::W_STALL_BOOSTERS_A, uires::wid::W_STALL_BOOSTERS_B};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto* icon = dynamic_cast<const UIwidgetI*>(boardart::widget(uires::tree::TREE_STALL_BOOSTER_ROW, rows[i])
                                                              ->firstChild->nextSibling->nextSibling->nextSibling);
        ASSERT_NE(icon, nullptr) << "the fourth icon of the row";
        const RecordedCall& c = calls[static_cast<size_t>(i)];
        EXPECT_EQ(c.sprite, icon->sprite);
        EXPECT_FLOAT_EQ(c.args[4], icon->sourceRect.x);
        EXPECT_FLOAT_EQ(c.args[5], icon->sourceRect.y);
        const float shift = i == 0 ? -3.0f : 0.0f;
        EXPECT_FLOAT_EQ((c.args[0] + c.args[2]) / 2, 300 + shift);
        EXPECT_FLOAT_EQ((c.args[1] + c.args[3]) / 2, 200 + shift);
        EXPECT_FLOAT_EQ(c.args[2] - c.args[0], icon->w * 1.125f);
    }
}

TEST_F(Stall, ABoosterFillsAGrumpyCustomersHeartsAndIsSpentOnlyThen)
{
    profile->featureFlags = stallfeature::kBooster;
    profile->specialStock = 2;
    begin();
    steps(1.5f);
    Customer* c = game->blender->counter[0];
    ASSERT_NE(c, nullptr);
    float bx = 0, by = 0;
    c->bubblePos(bx, by);
    for (float mood : {0.9f, 0.3f}) {
        SCOPED_TRACE(mood);
        c->mood = c->moodShown = mood;
        game->onCommand(uires::evl::EVL_STALL_BOOSTER);
        moveTo(static_cast<int>(bx + 64), static_cast<int>(by + 40));
        step();
        input.pressed |= MouseLeft;
        step();
        EXPECT_EQ(game->carryingBooster, 0);
    }
    EXPECT_EQ(profile->specialStock, 1) << "a nearly happy customer gets nothing";
    EXPECT_NEAR(c->mood, 1.0f, 0.01f);
}

// A heart gained puffs once from the newest heart: one soft white particle
// in the games' own manager, growing from 16 to 64 px as it fades to grey.
TEST_F(Stall, AHeartGainedPuffsOneSoftWhiteParticle)
{
    begin();
    steps(1.5f);
    Customer* c = game->blender->counter[0];
    ASSERT_NE(c, nullptr);
    ASSERT_NE(gameParticles, nullptr);
    ASSERT_NE(puffParticles, nullptr);
    c->mood = c->moodShown = 0.5f;
    c->heartsShown = c->heartsDue() - 1;
    const uint32_t games = gameParticles->count, puffs = puffParticles->count;
    c->update(0.016f, *game);
    ASSERT_EQ(gameParticles->count, games + 1) << "one particle";
    EXPECT_EQ(puffParticles->count, puffs) << "no sparkles";
    const PARTICLE* p = gameParticles->particles[gameParticles->count - 1];
    EXPECT_EQ(p->birthColour, 0x80FFFFFFu);
    EXPECT_EQ(p->deathColour, 0x00808080u);
    EXPECT_FLOAT_EQ(p->birthSize, 16);
    EXPECT_FLOAT_EQ(p->deathSize, 64);
    EXPECT_FLOAT_EQ(p->drag, 30);
    EXPECT_LE(p->startDelay, 0.1f);
    EXPECT_GE(p->lifetime, 1.0f);
    EXPECT_LE(p->lifetime, 1.25f);
    EXPECT_NEAR(std::hypot(p->vx, p->vy), 10, 1e-3f);
}

// A heart gained puffs from the newest heart and a heart lost breaks where it
// was drawn: the order card's heart row, from the place its layout marks,
// 14 px apart, 21 px hearts.
TEST_F(Stall, AHeartGainedOrLostChangesWhereTheHeartIsDrawn)
{
    begin();
    steps(1.5f);
    Customer* c = game->blender->counter[0];
    ASSERT_NE(c, nullptr);
    ASSERT_NE(gameParticles, nullptr);
    ASSERT_NE(imageShards, nullptr);
    const UIwidget* row = boardart::widget(uires::tree::TREE_STALL_ORDER_BUBBLE, uires::wid::W_STALL_ORDER_HEARTS);
    ASSERT_NE(row, nullptr);
    c->mood = c->moodShown = 0.5f;
    const int due = c->heartsDue();
    float bx = 0, by = 0;
    c->bubblePos(bx, by);
    auto centreX = [&](int place) { return bx + row->x + 10.5f + 14 * static_cast<float>(place); };
    const float centreY = by + row->y + 10.5f;

    c->heartsShown = due - 1;
    const uint32_t puffs = gameParticles->count;
    c->update(0.016f, *game);
    ASSERT_EQ(gameParticles->count, puffs + 1);
    const PARTICLE* puff = gameParticles->particles[gameParticles->count - 1];
    EXPECT_FLOAT_EQ(puff->x, centreX(due - 1)) << "from the newest heart";
    EXPECT_FLOAT_EQ(puff->y, centreY);

    // A break-up shape of four pieces, one in each corner of the picture.
    std::vector<uint8_t> bytes;
    auto u16 = [&](unsigned v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto f32 = [&](float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, sizeof v);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u16(4);
    for (auto [ox, oy] : {std::pair{-0.4f, 0.4f}, {0.4f, 0.4f}, {-0.4f, -0.4f}, {0.4f, -0.4f}}) {
        f32(ox);
        f32(oy);
        u16(1);
        for (float v : {0.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.1f})
            f32(v);
    }
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    std::unique_ptr<ShapeSet> shape(ShapeSet::read(in));
    ASSERT_NE(shape, nullptr);
    ShapeSet* const loaded = breakShape;
    breakShape = shape.get();
    c->heartsShown = due + 1;
    const uint32_t shards = imageShards->count;
    c->update(0.016f, *game);
    breakShape = loaded;
    ASSERT_GT(imageShards->count, shards) << "the heart breaks";
    for (uint32_t i = shards; i < imageShards->count; ++i) {
        const PARTICLE* p = imageShards->particles[i];
        EXPECT_NEAR(p->x, centreX(due), 10.5f) << "within the heart at place " << due;
        EXPECT_NEAR(p->y, centreY, 10.5f);
    }
}

// ---- The fruit supply ----

TEST_F(Stall, TheSupplyMakesTheCellsTheCustomersOrderAndNothingWithAnEmptyMenu)
{
    begin();
    std::map<int, int> kinds;
    for (int i = 0; i < 40; ++i)
        if (Tile* t = game->makeTile()) {
            ++kinds[t->cell->picture->id];
            delete t;
        }
    for (auto [kind, n] : kinds)
        EXPECT_TRUE(kind == TileKind::kApple || kind == TileKind::kOrange) << std::hex << kind;
    game->menu.clear();
    while (Customer* c = game->waitingCustomers) {
        game->waitingCustomers = c->next;
        delete c;
    }
    for (Customer*& c : game->blender->counter) {
        delete c;
        c = nullptr;
    }
    EXPECT_EQ(game->makeTile(), nullptr) << "no order, no tile, and the search ends";
}

// ---- Money ----

TEST_F(Stall, MoneyShowsDollarsAndCentsFromCents)
{
    static constexpr struct {
        float cents;
        const char16_t* text;
    } kCases[] = {{115, u"$1.15"}, {300, u"$3"}, {5, u"05c"}, {0, u"$0"}, {1250, u"$12.50"}};
    for (auto c : kCases) {
        char16_t buf[32];
        formatCents(buf, 32, c.cents);
        EXPECT_EQ(std::u16string(buf), std::u16string(c.text)) << c.cents;
    }
}

// ---- Stocks lent for a level ----

TEST_F(Stall, TheStocksLentForARushLevelGoBackOnEveryEnding)
{
    for (int ending = 0; ending < 3; ++ending) {
        SCOPED_TRACE(ending);
        profile->featureFlags = stallfeature::kIce;
        profile->iceStock = 2;
        level = makeLevel("oa", 2);
        level->iceRound = 1;
        LevelState::won = LevelState::lost = LevelState::finished = 0;
        begin();
        EXPECT_EQ(profile->iceStock, 10) << "lent for the level";
        if (ending == 0)
            game->onLevelLost();
        else if (ending == 1)
            game->onLevelWon();
        else
            game->onQuit();
        EXPECT_EQ(profile->iceStock, 2);
    }
}

// A volcano challenge lends ten boosters and ten ice for the level: the
// profile's own stocks come back however it ends.
TEST_F(Stall, TheStocksLentForAChallengeGoBackOnEveryEnding)
{
    for (int ending = 0; ending < 3; ++ending) {
        SCOPED_TRACE(ending);
        profile->featureFlags = stallfeature::kIce | stallfeature::kBooster;
        profile->iceStock = 3;
        profile->specialStock = 1;
        level = makeLevel("oa", 2);
        level->volcanoChallenge = 1;
        LevelState::won = LevelState::lost = LevelState::finished = 0;
        begin();
        EXPECT_EQ(profile->iceStock, 10) << "lent for the level";
        EXPECT_EQ(profile->specialStock, 10);
        game->onCommand(uires::evl::EVL_STALL_ICE);
        EXPECT_EQ(profile->iceStock, 9) << "spent from the loan";
        if (ending == 0)
            game->onLevelLost();
        else if (ending == 1)
            game->onLevelWon();
        else
            game->onQuit();
        EXPECT_EQ(profile->iceStock, 3);
        EXPECT_EQ(profile->specialStock, 1);
    }
}

// A level that brings a new fruit introduces it, and one of the first three
// customers orders it, only until the level has been completed once.
TEST_F(Stall, ANewFruitIsIntroducedUntilItsLevelIsCompleted)
{
    static bool completed;
    levelHooks.currentLevelCompleted = [] { return completed; };
    LevelSetProgress set(20);
    set.current = 3;
    currentLevelSet = &set;
    for (bool done : {false, true}) {
        SCOPED_TRACE(done);
        completed = done;
        level = makeLevel("oal", 3);
        level->bonusAllowance = 1; // the Lemon
        LevelState::won = LevelState::lost = LevelState::finished = 0;
        begin();
        UIwidget* card = boardart::tree(uires::tree::TREE_STALL_FRUIT_INTRO);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->parent != nullptr && card->isVisible(), !done) << "the introduction card";
        int lemons = 0;
        for (Customer* c = game->waitingCustomers; c; c = c->next)
            lemons += c->recipe == game->menu.single(fruit::indexOf(TileKind::kLemon));
        for (Customer* c : game->blender->counter)
            lemons += c && c->recipe == game->menu.single(fruit::indexOf(TileKind::kLemon));
        if (!done) {
            EXPECT_GE(lemons, 1) << "someone orders the new fruit";
        }
        if (card->parent)
            card->parent->removeChild(card);
    }
    currentLevelSet = nullptr;
    levelHooks.currentLevelCompleted = nullptr;
}

// A completed Battery switches the radio on: it comes up over a second and
// sends a note every half second while it plays.
TEST_F(Stall, ACompletedBatteryPlaysTheRadio)
{
    profile->featureFlags = stallfeature::kBattery;
    begin();
    steps(4);
    ASSERT_EQ(FruitGame::run().radioLevel, 0);
    TilePicture* battery = findTilePicture(stall::kBatteryKind);
    ASSERT_NE(battery, nullptr);
    Tile cell(battery->cell(0), false);
    cell.x = 300;
    cell.y = 300;
    auto notes = [] {
        int n = 0;
        for (EFFECT* e = getEffectLayer(1)->head; e; e = e->next)
            n += dynamic_cast<EFFECT_FloatyNotes*>(e) != nullptr;
        return n;
    };
    game->onPictureCompleted(stall::kBatteryKind, &cell);
    EXPECT_GT(FruitGame::run().radioLevel, 0);
    steps(1.1f);
    EXPECT_FLOAT_EQ(FruitGame::run().radioLevel, 1);
    EXPECT_NEAR(notes(), 3, 1) << "a note each half second";
    game->onPictureCompleted(stall::kBatteryKind, &cell);
    EXPECT_FLOAT_EQ(FruitGame::run().radioLevel, 1) << "a second Battery changes nothing";
}

// ---- The shop before a level ----

struct ShopBuyCase {
    int command;
    int bit;
    int price;
};

class StallShopBuy : public Stall, public ::testing::WithParamInterface<ShopBuyCase> {};

// The shop opened at set-up holds the level back; a feature chosen and bought
// through the shop's commands changes the waiting stall at once, and Play
// starts the level with its first customer.
TEST_P(StallShopBuy, AFeatureBoughtThroughTheShopsCommandsReachesTheStall)
{
    const ShopBuyCase& c = GetParam();
    profile->money = 3000;
    FruitGame::openShopAtSetup = 1;
    begin();
    ASSERT_TRUE(LevelState::shopOpen);
    steps(1);
    EXPECT_TRUE(LevelState::paused) << "the level waits behind the shop";
    EXPECT_EQ(game->blender->customerCount(), 0) << "nobody comes while the shop is open";
    game->onCommand(c.command);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, c.bit);
    game->onCommand(uires::evl::EVL_SHOP_BUY);
    EXPECT_EQ(profile->money, 3000 - c.price);
    EXPECT_TRUE(profile->featureFlags & c.bit);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);
    if (c.bit == stallfeature::kFourthSpot)
        EXPECT_EQ(FruitGame::run().maxCustomers, 4.0f);
    else
        EXPECT_EQ(FruitGame::run().maxCustomers, 3.0f);
    EXPECT_EQ(game->tube(0)->enabled(), c.bit == stallfeature::kLeftTube);
    EXPECT_EQ(game->tube(5)->enabled(), c.bit == stallfeature::kRightTube);
    game->onCommand(kLeaveShopCommand);
    EXPECT_FALSE(LevelState::shopOpen);
    EXPECT_FALSE(LevelState::paused);
    EXPECT_EQ(game->blender->customerCount(), 1) << "the first customer comes with the level";
    steps(1);
    EXPECT_FALSE(LevelState::paused);
}

INSTANTIATE_TEST_SUITE_P(Features, StallShopBuy,
                         ::testing::Values(ShopBuyCase{uires::evl::EVL_SHOP_SELECT_11, stallfeature::kFourthSpot, 750},
                                           ShopBuyCase{uires::evl::EVL_SHOP_SELECT_9, stallfeature::kLeftTube, 500},
                                           ShopBuyCase{uires::evl::EVL_SHOP_SELECT_0, 1, 250}));

// What the shop does not sell leaves the selection and the money alone.
TEST_F(Stall, AShopCommandForAFeatureOutOfReachBuysNothing)
{
    profile->money = 600;
    FruitGame::openShopAtSetup = 1;
    begin();
    ASSERT_TRUE(LevelState::shopOpen);
    game->onCommand(uires::evl::EVL_SHOP_SELECT_10); // the right tube needs the left one first
    game->onCommand(uires::evl::EVL_SHOP_SELECT_12); // the fifth spot costs 2000
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);
    game->onCommand(uires::evl::EVL_SHOP_BUY);
    EXPECT_EQ(profile->money, 600);
    EXPECT_EQ(profile->featureFlags, 0);
    EXPECT_FALSE(game->tube(5)->enabled());
}

// The level screen steps no effects while the level is paused: behind the
// shop the stall's own step keeps them running, so a text or a puff shown
// over the waiting stall plays out and goes.
TEST_F(Stall, TheEffectsPlayOnBehindTheShop)
{
    FruitGame::openShopAtSetup = 1;
    begin();
    ASSERT_TRUE(LevelState::shopOpen);
    steps(1);
    ASSERT_TRUE(LevelState::paused);
    clearFx();
    addEffect(new EFFECT_HeartText(u"+3", 100, 100), 6, true);
    for (int i = 0; i < 300; ++i)
        game->update(0.016f);
    EXPECT_EQ(getEffectLayer(6)->head, nullptr) << "the heart text's four seconds are over";
}

// ---- The lesson ----

class StallLesson : public Stall, public ::testing::WithParamInterface<bool> {
protected:
    UIwidget root{UIrect{0, 0, 800, 600}};
    UIwidget* savedRoot = nullptr;
    std::unique_ptr<TutInfoW> info;
    std::unique_ptr<NeonArrowW> arrow;

    void SetUp() override
    {
        Stall::SetUp();
        if (HasFatalFailure())
            return;
        level->tutorial = 1;
        // The lesson's bubble and arrow, on a main root of the test's own.
        savedRoot = uiMainRoot;
        uiMainRoot = &root;
        info = std::make_unique<TutInfoW>();
        arrow = std::make_unique<NeonArrowW>(nullptr);
        arrow->w = arrow->h = 64;
        tutorialInfo = info.get();
        tutorialArrow = arrow.get();
    }
    void TearDown() override
    {
        while (root.firstChild)
            root.removeChild(root.firstChild);
        tutorialInfo = nullptr;
        tutorialArrow = nullptr;
        uiMainRoot = savedRoot;
        Stall::TearDown();
    }
    // The area the bubble's text and icon cover as drawn.
    UIrect hintBox()
    {
        RecordingRenderer rec;
        root.update(0);
        info->draw(&rec);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const RecordedCall& c : rec.calls)
            if (c.op == "drawSpriteCoordsColour" || c.op == "drawSpriteCoords") {
                x0 = std::min({x0, c.args[0], c.args[2]});
                x1 = std::max({x1, c.args[0], c.args[2]});
                y0 = std::min({y0, c.args[1], c.args[3]});
                y1 = std::max({y1, c.args[1], c.args[3]});
            }
        return x1 < x0 ? UIrect{} : UIrect{x0, y0, x1 - x0, y1 - y0};
    }
    static bool overlaps(const UIrect& a, const UIrect& b)
    {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    }
    // What a hint must keep clear of as drawn: the big arrow over the whole
    // of its bob, the HUD plaque, the closed spots' crates and signs, and each
    // counter customer's card and picture.
    std::vector<std::pair<const char*, UIrect>> obstacles()
    {
        std::vector<std::pair<const char*, UIrect>> out;
        if (arrow->parent) {
            const float dx = arrow->direction.x * 24, dy = arrow->direction.y * 24;
            out.push_back({"the arrow", UIrect{arrow->absX + std::min(0.0f, dx), arrow->absY + std::min(0.0f, dy),
                                               arrow->w + std::abs(dx), arrow->h + std::abs(dy)}});
        }
        if (UIwidget* hud = boardart::tree(uires::tree::TREE_STALL_HUD))
            out.push_back({"the HUD plaque", UIrect{hud->x, hud->y, hud->w, hud->h}});
        const int closed = static_cast<int>(5 - FruitGame::run().maxCustomers);
        if (closed == 2)
            out.push_back({"the closed spots", UIrect{558, 520, 242, 80}});
        else if (closed == 1)
            out.push_back({"the closed spot", UIrect{686, 520, 114, 80}});
        const UIwidget* card = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE);
        const UIwidget* art = card ? card->firstChild : nullptr;
        for (const Customer* c : game->blender->counter) {
            if (!c)
                continue;
            float bx = 0, by = 0;
            c->bubblePos(bx, by);
            if (art)
                out.push_back({"an order card", UIrect{bx + art->x, by + art->y, art->w, art->h}});
            float fx = 0, fy = 0, fw = 0, fh = 0;
            if (c->figureBox(fx, fy, fw, fh))
                out.push_back({"a customer", UIrect{fx, fy, fw, fh}});
        }
        return out;
    }
    void expectClearOfObstacles(const UIrect& box)
    {
        for (const auto& [what, r] : obstacles())
            EXPECT_FALSE(overlaps(box, r))
                << "clear of " << what << " (" << r.x << ", " << r.y << ", " << r.w << " x " << r.h
                << "); the hint covers (" << box.x << ", " << box.y << ", " << box.w << " x " << box.h << ")";
    }
    static UIrect tileBox(const Tile* t)
    {
        return UIrect{t->x - LevelState::tileWidth / 2, t->y - LevelState::tileHeight, LevelState::tileWidth,
                      LevelState::tileHeight};
    }
    // The lesson shows this hint, whole inside the window and clear of the
    // piece it points at, the arrow, the customers' order cards and the
    // closed counter spots' signs.
    void expectHint(int text, const Tile* at, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(info->parent) << "the hint shows";
        EXPECT_EQ(info->text, std::u16string(boardart::text(text)));
        const UIrect box = hintBox();
        ASSERT_GT(box.w, 0);
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.x + box.w, 800);
        EXPECT_LE(box.y + box.h, 600);
        EXPECT_FLOAT_EQ(info->w, 512) << "the hint's box is 512 x 128 wherever it stands";
        EXPECT_FLOAT_EQ(info->h, 128);
        if (at) {
            EXPECT_FLOAT_EQ(info->x + info->w / 2, at->x) << "centred on the piece";
            EXPECT_FLOAT_EQ(info->y + info->h, at->y - LevelState::tileHeight - 32) << "32 px above it";
            EXPECT_FALSE(overlaps(box, tileBox(at))) << "clear of the piece it points at";
            EXPECT_LT(box.y + box.h, at->y - LevelState::tileHeight + 1) << "above it";
            EXPECT_LT(std::abs(box.x + box.w / 2 - at->x), box.w / 2) << "over it";
        }
        if (arrow->parent) {
            EXPECT_FALSE(overlaps(box, UIrect{arrow->absX, arrow->absY, arrow->w, arrow->h})) << "clear of the arrow";
        }
        for (const Customer* c : game->blender->counter) {
            if (!c)
                continue;
            float bx = 0, by = 0;
            c->bubblePos(bx, by);
            EXPECT_FALSE(overlaps(box, UIrect{bx, by, 100, 120})) << "clear of the order cards";
        }
        EXPECT_FALSE(overlaps(box, UIrect{558, 520, 242, 80})) << "clear of the closed spots' signs";
    }
    // The hint of a serving step at its place, without a small arrow, and the
    // big arrow where the step puts it, pointing down, or none.
    void expectServingHint(int text, float x, float y, bool arrowShows, float arrowX, float arrowY, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(info->parent) << "the hint shows";
        EXPECT_EQ(info->text, std::u16string(boardart::text(text)));
        EXPECT_FLOAT_EQ(info->x, x);
        EXPECT_FLOAT_EQ(info->y, y);
        EXPECT_FLOAT_EQ(info->w, 512) << "not cut at the screen's edge";
        const UIrect box = hintBox();
        EXPECT_GE(box.x, 0) << "the text shows whole";
        EXPECT_LE(box.x + box.w, 800);
        EXPECT_LE(box.y + box.h, 600);
        EXPECT_GE(box.y, 0);
        EXPECT_FALSE(info->showIcon) << "no small arrow under the hint";
        expectClearOfObstacles(box);
        ASSERT_EQ(arrow->parent != nullptr, arrowShows) << "the big arrow";
        if (arrowShows) {
            EXPECT_FLOAT_EQ(arrow->x, arrowX);
            EXPECT_FLOAT_EQ(arrow->y, arrowY);
            EXPECT_FLOAT_EQ(arrow->direction.y, 1.0f) << "pointing down";
        }
    }
    // Lays the upper half onto the lower half with the mouse.
    void join(int upper, int lower)
    {
        Tile* u = FruitGame::tutorialHalf(upper);
        Tile* l = FruitGame::tutorialHalf(lower);
        ASSERT_TRUE(u && l);
        FruitMove m;
        m.kind = FruitMove::Drag;
        m.x = static_cast<int>(u->x);
        m.y = static_cast<int>(u->y - LevelState::tileHeight / 2);
        m.x2 = static_cast<int>(l->x);
        m.y2 = static_cast<int>(l->y - LevelState::tileHeight * 1.5f);
        perform(m);
        steps(1.5f);
    }
    void toBlender(int half)
    {
        Tile* t = FruitGame::tutorialHalf(half);
        ASSERT_NE(t, nullptr);
        FruitMove m;
        m.kind = FruitMove::Drag;
        m.x = static_cast<int>(t->x);
        m.y = static_cast<int>(t->y - LevelState::tileHeight / 2);
        m.x2 = 80;
        m.y2 = 300;
        perform(m);
        steps(2.5f);
    }
};

// The lesson's steps in order: the halves joined (either pair first), its
// customer ordering Orange + Apple, the blender filled with the Apple alone
// (still waiting for the Orange), then both, and the serve.
TEST_P(StallLesson, TheLessonsStepsFollowThePlayersMoves)
{
    begin();
    steps(1);
    ASSERT_TRUE(LevelState::tutorialActive);
    EXPECT_EQ(LevelState::tutorialStep, 1);
    const bool appleFirst = GetParam();
    join(appleFirst ? 0 : 2, appleFirst ? 1 : 3);
    EXPECT_EQ(LevelState::tutorialStep, 1) << "one pair joined is not enough";
    join(appleFirst ? 2 : 0, appleFirst ? 3 : 1);
    ASSERT_EQ(LevelState::tutorialStep, 2);
    Customer* c = game->blender->counter[0];
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, 3);
    EXPECT_EQ(c->recipe, &SmoothieRecipe::recipes[10]) << "Orange + Apple, whatever kinds are unlocked";
    toBlender(0);
    EXPECT_EQ(LevelState::tutorialStep, 2) << "the Orange is still missing";
    toBlender(2);
    ASSERT_EQ(LevelState::tutorialStep, 3);
    float bx = 0, by = 0;
    c->bubblePos(bx, by);
    FruitMove serve;
    serve.kind = FruitMove::Click;
    serve.x = static_cast<int>(bx + 64);
    serve.y = static_cast<int>(by + 50);
    perform(serve);
    steps(0.1f);
    EXPECT_EQ(LevelState::tutorialStep, 4);
    steps(1.5f);
    EXPECT_EQ(LevelState::tutorialStep, 5) << "the pour is done";
    EXPECT_GT(FruitGame::run().income, 0);
    game->onCommand(uires::evl::EVL_STALL_TUTORIAL_NEXT);
    steps(0.1f);
    EXPECT_EQ(LevelState::tutorialStep, 7);
    int waiting = 0;
    for (Customer* k : game->blender->counter)
        if (k && !k->leaving) {
            ++waiting;
            EXPECT_EQ(k->recipe, &SmoothieRecipe::recipes[10]);
        }
    EXPECT_EQ(waiting, 2) << "two more customers, both for Orange + Apple";
    steps(20);
    EXPECT_EQ(LevelState::tutorialStep, 8) << "the tubes fed the lesson's eight halves: " << game->tileQueue.count
                                           << " left, recycle " << int(LevelState::recycleTiles) << " feed "
                                           << int(LevelState::feedEnabled) << " tiles " << game->board->tileCount();
}

INSTANTIATE_TEST_SUITE_P(Orders, StallLesson, ::testing::Bool());

// Each step's hint, where it shows and what moves it on: the upper half to
// pick up, the lower half to lay it on while it is carried, the whole fruit
// into the blender (while carried: let go over the blender, by the arrow),
// the customer to click, then the fill and serve hints of the last steps.
// The lesson's bubble draws its text as every game's does: once jittered and
// once steady, with no edge round it, and its small arrow twice.
TEST_F(StallLesson, TheBubblesTextIsDrawnTwiceWithoutAnEdge)
{
    begin();
    steps(1);
    ASSERT_EQ(LevelState::tutorialStep, 1);
    ASSERT_FALSE(info->text.empty()) << "a hint shows";
    UIfont* font = uiResources->fonts.get(uires::font::FONT_NEON);
    ASSERT_NE(font, nullptr);
    RecordingRenderer once;
    font->drawBox(&once, 0xFFFFFFFFu, info->text.c_str(), 0x49, info->absX, info->absY + info->h - 72, info->w, 32,
                  1.0f);
    const size_t glyphs = once.callsOf("drawSpriteCoordsColour").size();
    ASSERT_GT(glyphs, 0u);
    RecordingRenderer g;
    info->draw(&g);
    EXPECT_EQ(g.callsOf("drawSpriteCoordsColour").size(), 2 * glyphs + (info->showIcon ? 2 : 0));
}

TEST_F(StallLesson, EachStepsHintShowsWholeOverItsPiece)
{
    begin();
    steps(1);
    ASSERT_EQ(LevelState::tutorialStep, 1);
    Tile* a = FruitGame::tutorialHalf(0);
    Tile* b = FruitGame::tutorialHalf(1);
    Tile* c = FruitGame::tutorialHalf(2);
    ASSERT_TRUE(a && b && c);
    expectHint(uires::str::STR_TUTORIAL_PICK_TOP, a, "pick up the apple's upper half");
    // Carried, the lower half is where it goes.
    moveTo(static_cast<int>(a->x), static_cast<int>(a->y - LevelState::tileHeight / 2));
    input.pressed |= MouseLeft;
    step();
    moveTo(static_cast<int>(a->x), static_cast<int>(a->y - LevelState::tileHeight / 2) - 20);
    steps(0.2f);
    ASSERT_NE(game->hand, nullptr);
    expectHint(uires::str::STR_TUTORIAL_DROP_TOP, b, "lay it on the lower half");
    input.released |= MouseLeft;
    step();
    steps(1.5f);
    join(0, 1);
    ASSERT_TRUE(a->flags & Tile::JoinMask);
    expectHint(uires::str::STR_TUTORIAL_PICK_TOP, c, "then the orange's upper half");
    join(2, 3);
    ASSERT_EQ(LevelState::tutorialStep, 2);
    steps(0.1f);
    expectHint(uires::str::STR_STALL_TUTORIAL_APPLE, a, "the whole apple to the blender");
    toBlender(0);
    expectHint(uires::str::STR_STALL_TUTORIAL_ORANGE, c, "and the orange");
    toBlender(2);
    ASSERT_EQ(LevelState::tutorialStep, 3);
    steps(0.1f);
    expectServingHint(uires::str::STR_STALL_TUTORIAL_SERVE, -16, 400, false, 0, 0, "serve the customer");
    // The last steps' hints, with two customers at the counter.
    game->tutorialCustomers(2);
    LevelState::tutorialStep = 8;
    steps(0.1f);
    expectServingHint(uires::str::STR_STALL_TUTORIAL_FILL, 350, 490, true, 64, 32, "fill the blender");
    LevelState::tutorialStep = 9;
    for (auto& slot : game->blender->slot)
        slot.settled = 1;
    steps(0.02f);
    for (auto& slot : game->blender->slot)
        slot.settled = 1;
    expectServingHint(uires::str::STR_STALL_TUTORIAL_SERVE_BOTH, 350, 490, true, 400, 500, "serve both");
    // Both served: the hint goes, the arrow stays for the last page.
    for (int i = 0; i < 2; ++i) {
        delete game->blender->counter[i];
        game->blender->counter[i] = nullptr;
    }
    steps(0.02f);
    EXPECT_EQ(LevelState::tutorialStep, 10);
    EXPECT_EQ(info->parent, nullptr);
    EXPECT_NE(arrow->parent, nullptr);
}

// A lower half with another piece than its upper half on it: the hint names
// the lower half, whichever piece lies on it.
TEST_F(StallLesson, ALowerHalfUnderAnotherPieceIsNamed)
{
    begin();
    steps(1);
    Tile* b = FruitGame::tutorialHalf(1);
    Tile* c = FruitGame::tutorialHalf(2);
    ASSERT_TRUE(b && c);
    FruitMove m;
    m.kind = FruitMove::Drag;
    m.x = static_cast<int>(c->x);
    m.y = static_cast<int>(c->y - LevelState::tileHeight / 2);
    m.x2 = static_cast<int>(b->x);
    m.y2 = static_cast<int>(b->y - LevelState::tileHeight * 1.5f);
    perform(m);
    steps(1.5f);
    ASSERT_EQ(b->up, c) << "the orange's upper half lies on the apple's lower half";
    EXPECT_EQ(LevelState::tutorialStep, 1);
    expectHint(uires::str::STR_TUTORIAL_WRONG_PIECE, b, "the lower half under the wrong piece");
    EXPECT_FLOAT_EQ(info->y + info->h, b->y - LevelState::tileHeight - 32) << "32 px above the lower half itself";
}

// The apple's lower half laid on its upper half: the hint points at the
// half on top, which is in the way.
TEST_F(StallLesson, ALowerHalfOnItsUpperHalfIsInTheWay)
{
    begin();
    steps(1);
    Tile* a = FruitGame::tutorialHalf(0);
    Tile* b = FruitGame::tutorialHalf(1);
    ASSERT_TRUE(a && b);
    FruitMove m;
    m.kind = FruitMove::Drag;
    m.x = static_cast<int>(b->x);
    m.y = static_cast<int>(b->y - LevelState::tileHeight / 2);
    m.x2 = static_cast<int>(a->x);
    m.y2 = static_cast<int>(a->y - LevelState::tileHeight * 1.5f);
    perform(m);
    steps(1.5f);
    ASSERT_EQ(b->down, a) << "the lower half rests on the upper";
    EXPECT_EQ(LevelState::tutorialStep, 1);
    expectHint(uires::str::STR_TUTORIAL_WRONG_PIECE, b, "the piece in the way");
}

// While the whole fruit is carried, the hint at the top left tells where to
// let go: whole on the screen and clear of the big arrow beside it and of the
// HUD plaque.
TEST_F(StallLesson, TheCarriedFruitsHintStandsClearOfTheArrowAndThePlaque)
{
    begin();
    steps(1);
    join(0, 1);
    join(2, 3);
    ASSERT_EQ(LevelState::tutorialStep, 2);
    Tile* a = FruitGame::tutorialHalf(0);
    ASSERT_NE(a, nullptr);
    moveTo(static_cast<int>(a->x), static_cast<int>(a->y - LevelState::tileHeight / 2));
    input.pressed |= MouseLeft;
    step();
    moveTo(300, 300);
    steps(0.2f);
    ASSERT_NE(game->hand, nullptr);
    ASSERT_NE(arrow->parent, nullptr);
    EXPECT_EQ(info->text, std::u16string(boardart::text(uires::str::STR_STALL_TUTORIAL_TO_BLENDER)));
    EXPECT_FLOAT_EQ(info->x, 0);
    EXPECT_FLOAT_EQ(info->y, 16);
    const UIrect box = hintBox();
    ASSERT_GT(box.w, 0);
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    expectClearOfObstacles(box);
}

// A hint over a piece reads whole wherever the piece lies: over each of the
// six columns, from the bottom row up, it keeps inside the screen.
TEST_F(StallLesson, AHintOverAPieceFitsTheScreenOverEveryColumn)
{
    begin();
    steps(1);
    const int texts[] = {uires::str::STR_TUTORIAL_PICK_TOP, uires::str::STR_TUTORIAL_DROP_TOP,
                         uires::str::STR_TUTORIAL_WRONG_PIECE, uires::str::STR_STALL_TUTORIAL_APPLE,
                         uires::str::STR_STALL_TUTORIAL_ORANGE};
    root.addChild(info.get());
    for (int text : texts)
        for (int c = 0; c < 6; ++c) {
            Stack* column = game->board->column(c);
            ASSERT_NE(column, nullptr);
            SCOPED_TRACE(testing::Message() << "text " << text << " over column " << c);
            const float x = game->board->x + column->localX, top = game->board->y - LevelState::tileHeight;
            info->setText(boardart::text(text), true);
            info->w = 512;
            info->h = 128;
            info->x = x - info->w / 2;
            info->y = top - info->h - 32;
            const UIrect box = hintBox();
            ASSERT_GT(box.w, 0);
            EXPECT_GE(box.x, 0);
            EXPECT_LE(box.x + box.w, 800);
            EXPECT_GE(box.y, 0);
        }
    root.removeChild(info.get());
}

// The lesson's first page comes in once the halves have fallen into their
// places, with the hints that follow them down: at rest it stands above the
// hint over any of them, clear of the HUD plaque and whole on the screen.
TEST_F(StallLesson, TheFirstPageComesInOnceTheHalvesHaveLandedAboveTheirHints)
{
    UISequence* s = uiResources->sequences.get(uires::seq::SEQ_STALL_TUTORIAL_INTRO);
    UIwidget* page = boardart::tree(uires::tree::TREE_STALL_TUTORIAL_INTRO);
    ASSERT_TRUE(s && page);
    const UISequenceTrack* track = nullptr;
    for (const UISequenceTrack& t : s->tracks)
        if (t.widget == page)
            track = &t;
    ASSERT_NE(track, nullptr);
    // The page is on the screen from the key before its first key in view.
    size_t inView = 0;
    while (inView < track->keys.size() && track->keys[inView].y + page->h <= 0)
        ++inView;
    ASSERT_GT(inView, 0u) << "the page comes in from above the screen";
    ASSERT_LT(inView + 1, track->keys.size());
    const float entry = static_cast<float>(track->keys[inView - 1].time) / 10;
    const UISequenceKey& rest = track->keys[inView];
    EXPECT_EQ(rest.y, track->keys[inView + 1].y) << "it rests between these keys";

    begin();
    float landed = 0;
    for (bool falling = true; falling && landed < 5; landed += 1.0f / 60) {
        step();
        falling = false;
        for (int h = 0; h < 4; ++h)
            if (const Tile* t = FruitGame::tutorialHalf(h); t && t->speed > 0)
                falling = true;
    }
    EXPECT_GE(entry, landed) << "the halves and their hints are down before the page comes";

    // Its panel (the page's own picture) above the hint over each resting half.
    const UIwidget* panel = page->firstChild ? page->firstChild->nextSibling : nullptr;
    ASSERT_NE(panel, nullptr);
    const UIrect at{rest.x + panel->x, rest.y + panel->y, panel->w, panel->h};
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + at.w, 800);
    root.addChild(info.get());
    for (int h = 0; h < 4; ++h) {
        const Tile* t = FruitGame::tutorialHalf(h);
        ASSERT_NE(t, nullptr);
        info->setText(boardart::text(uires::str::STR_TUTORIAL_PICK_TOP), true);
        info->x = t->x - info->w / 2;
        info->y = t->y - LevelState::tileHeight - info->h - 32;
        const UIrect box = hintBox();
        EXPECT_LE(at.y + at.h, box.y) << "the page above the hint over half " << h;
    }
    root.removeChild(info.get());
    UIwidget* hud = boardart::tree(uires::tree::TREE_STALL_HUD);
    ASSERT_NE(hud, nullptr);
    EXPECT_GE(at.y, hud->y + hud->h) << "below the HUD plaque";
}

// ---- Stall effects ----

struct MoneyTextCase {
    int value;
    float delay;
    float paidBy;    // seconds after which the value is in the score
    bool endsUnpaid; // a zero text bursts and is gone without paying
};
class StallMoneyText : public Stall, public ::testing::WithParamInterface<MoneyTextCase> {};

TEST_P(StallMoneyText, AMoneyTextPaysOnceWhenItsCoinArrives)
{
    const MoneyTextCase c = GetParam();
    EFFECT_MoneyText text(u"+5c", c.value, 100, 400, 313, 40, c.delay);
    float t = 0;
    bool alive = true;
    for (; alive && t < c.paidBy - 0.05f; t += 0.016f)
        alive = text.update(0.016f);
    EXPECT_FLOAT_EQ(score.value, 0) << "nothing paid before the coin arrives";
    for (; alive && t < 10; t += 0.016f)
        alive = text.update(0.016f);
    EXPECT_FALSE(alive);
    EXPECT_FLOAT_EQ(score.value, c.endsUnpaid ? 0.0f : static_cast<float>(c.value));
    EXPECT_NEAR(t, c.paidBy, 0.05f) << "ends when it bursts (no value) or pays";
}

INSTANTIATE_TEST_SUITE_P(Values, StallMoneyText,
                         ::testing::Values(MoneyTextCase{6, 0, 4, false}, MoneyTextCase{3, 0.5f, 4.5f, false},
                                           MoneyTextCase{0, 0.25f, 3.25f, true}));

// A delayed effect waits out its delay doing nothing else, the step the
// delay runs out included; its clock starts from 0 on the step after.
TEST_F(Stall, ADelayedStallEffectStartsItsClockOnTheStepAfterItsDelay)
{
    EFFECT_MoneyText money(u"+5c", 5, 100, 400, 313, 40, 0.5f);
    EFFECT_HeartText heart(u"+3", 100, 100);
    heart.delay = 0.5f;
    EFFECT_Frosty cube(100, 300, 40, 470, 128, 0.5f, true);
    for (EFFECT* e : std::initializer_list<EFFECT*>{&money, &heart, &cube}) {
        SCOPED_TRACE(typeid(*e).name());
        e->update(0.25f);
        e->update(0.25f);
        EXPECT_FLOAT_EQ(e->t, 0) << "the delay ran out on this step";
        e->update(0.25f);
        EXPECT_GT(e->t, 0) << "and runs from the next";
    }
}

TEST_F(Stall, AMoneyTextKeepsFifteenUnits)
{
    EFFECT_MoneyText text(u"12345678901234567890", 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(std::u16string(text.text), u"123456789012345");
}

TEST_F(Stall, AHeartTextBurstsAtThreeSecondsAndIsGoneAtFour)
{
    EFFECT_HeartText heart(u"+3", 100, 100);
    float t = 0;
    while (heart.update(0.016f) && t < 10) {
        t += 0.016f;
        if (t < 2.95f || t > 3.05f) {
            EXPECT_EQ(heart.state == 2, t > 3) << t;
        }
    }
    EXPECT_NEAR(t, 4, 0.05f);
    EXPECT_EQ(sparkleParticles->count, 16u) << "one burst of sixteen sparkles";
}

// A stall sparkle takes its draws from the generator in a fixed order: its
// place, its fall and its life, then k and its spin, each a value of
// rand() / 32768; the one k sizes the sparkle and sets its blue. Replayed from the same seed, the first
// sparkle of a heart text's burst and of a star swoosh come out the same.
TEST_F(Stall, ASparkleTakesItsDrawsInTheirOrder)
{
    auto u = [] { return static_cast<float>(qmRand()) / 32768; };
    auto expectSparkle = [&](const char* what, float x, float y, float vx, float vy, float lifetime) {
        ASSERT_GE(sparkleParticles->count, 1u) << what;
        const auto& p = *static_cast<const PARTICLE_I*>(sparkleParticles->particles[0]);
        const float k = 0.5f + 0.5f * u();
        const float spin = 0.4f - 0.8f * u();
        EXPECT_FLOAT_EQ(p.x, x) << what;
        EXPECT_FLOAT_EQ(p.y, y) << what;
        EXPECT_FLOAT_EQ(p.vx, vx) << what;
        EXPECT_FLOAT_EQ(p.vy, vy) << what;
        EXPECT_FLOAT_EQ(p.lifetime, lifetime) << what;
        EXPECT_FLOAT_EQ(p.birthSize, 24 * k) << what;
        EXPECT_FLOAT_EQ(p.deathSize, 16 * k) << what;
        EXPECT_FLOAT_EQ(p.spin, spin) << what;
        EXPECT_EQ(p.birthColour, 0xFFFFFF00u | static_cast<uint32_t>(255 * k)) << what;
    };

    clearFx();
    EFFECT_HeartText heart(u"+3", 100, 100);
    heart.update(2.9f);
    qmSrand(4242);
    heart.update(0.2f); // the burst, at three seconds
    ASSERT_EQ(heart.state, 2);
    qmSrand(4242);
    {
        const float hw = heart.halfWidth;
        const float du = 2 * hw * u() - hw, dv = 16 * u() - 8, vy = 25 - 100 * u(), life = 1.75f + 0.5f * u();
        expectSparkle("heart text", 100 + du, 100 + dv, 2 * du, vy, life);
    }

    // A swoosh's first try passes for this seed (its chance is 2 x 0.25).
    unsigned seed = 1;
    for (;; ++seed) {
        qmSrand(seed);
        if (static_cast<float>(qmRand()) / 32767 < 0.5f)
            break;
    }
    clearFx();
    EFFECT_Swooshy swoosh(445, 20, 370, 30, 0.5f);
    qmSrand(seed);
    swoosh.update(0.25f);
    qmSrand(seed);
    qmRand(); // the try
    {
        const float ox = 16 - 32 * u(), oy = 8 - 16 * u(), vy = 25 - 100 * u(), life = 1.75f + 0.5f * u();
        expectSparkle("swoosh", swoosh.x + ox, swoosh.y + oy, (370.0f - 445) / 0.5f, vy, life);
    }
}

// A money text rises 100 px into its place over a second, holds two, then
// breaks into 32 sparkles and flies as a coin, bursting into 16 more where
// it pays.
TEST_F(Stall, AMoneyTextRisesFromBelowAndBreaksIntoSparklesBeforeItFlies)
{
    EFFECT_MoneyText text(u"+5c", 5, 200, 300, 313, 40, 0);
    text.update(0.001f);
    EXPECT_NEAR(text.py, 400, 0.5f) << "starts 100 px below its place";
    EXPECT_LT(text.alpha, 0.01f);
    float t = 0.001f;
    for (; t < 1.5f; t += 0.016f)
        text.update(0.016f);
    EXPECT_FLOAT_EQ(text.py, 300);
    EXPECT_FLOAT_EQ(text.alpha, 1);
    EXPECT_EQ(text.state, 1);
    EXPECT_EQ(sparkleParticles->count, 0u);
    for (; t < 3.1f; t += 0.016f)
        text.update(0.016f);
    EXPECT_EQ(text.state, 2);
    const unsigned broken = sparkleParticles->count;
    EXPECT_GE(broken, 32u) << "the break-up, and the trail's first sparkles";
    EXPECT_LT(broken, 40u);
    EXPECT_FLOAT_EQ(score.value, 0);
    EXPECT_EQ(FruitGame::run().unpaid, 1);
    while (text.update(0.016f))
        t += 0.016f;
    EXPECT_NEAR(t, 4, 0.05f);
    EXPECT_FLOAT_EQ(score.value, 5);
    EXPECT_EQ(FruitGame::run().unpaid, 0);
    EXPECT_NEAR(text.px, 313, 12) << "it arrives at the money counter";
    EXPECT_NEAR(text.py, 40, 12);
    EXPECT_GE(sparkleParticles->count, broken + 16u) << "the arrival burst";
}

TEST_F(Stall, IceCubesThrownFromAnIcePictureFillTheBucketUpToTen)
{
    profile->iceStock = 8;
    EFFECT_Frosty cube(100, 300, 40, 470, 128, 0, true);
    while (cube.update(0.016f)) {
    }
    EXPECT_EQ(profile->iceStock, 10) << "4 more, held at 10";
    EFFECT_Frosty thrown(40, 500, 80, 360, 64, 0, false);
    profile->iceStock = 3;
    while (thrown.update(0.016f)) {
    }
    EXPECT_EQ(profile->iceStock, 3) << "a cube thrown into the glass adds nothing";
}

// The star swoosh's trail is as dense at any frame rate: about sixteen pairs
// of sparkles over its half second.
TEST_F(Stall, ASparkleMoverLeavesAboutSixteenPairsWhateverTheStep)
{
    for (float dt : {0.004f, 0.016f, 0.05f}) {
        unsigned total = 0;
        constexpr int kRuns = 8;
        for (int run = 0; run < kRuns; ++run) {
            clearFx();
            EFFECT_Swooshy s(445, 20, 370, 30, 0.5f);
            float t = 0;
            while (s.update(dt))
                t += dt;
            EXPECT_NEAR(t, 0.5f, dt + 0.001f);
            total += sparkleParticles->count;
        }
        const float pairs = static_cast<float>(total) / 2 / kRuns;
        EXPECT_NEAR(pairs, 16, 5) << "step " << dt;
    }
}

// A completed Battery's two cells spiral into the radio's gauge over two
// seconds; a radio note drifts for three in a colour of its own.
TEST_F(Stall, BatteryCellsReachTheGaugeInTwoSecondsAndNotesLastThree)
{
    EFFECT_BatteryComplete cells(300, 300);
    float t = 0;
    while (cells.update(0.016f))
        t += 0.016f;
    EXPECT_NEAR(t, 2, 0.05f);
    EXPECT_NEAR(cells.px, 700, 8);
    EXPECT_NEAR(cells.py, 160, 8);
    for (int i = 0; i < 8; ++i) {
        EFFECT_FloatyNotes note(700, 160, 50);
        for (float c : {note.red, note.green, note.blue}) {
            EXPECT_GE(c, 0.25f);
            EXPECT_LE(c, 0.75f);
        }
        EXPECT_FALSE(note.red == note.green && note.green == note.blue) << "not white";
        t = 0;
        while (note.update(0.016f))
            t += 0.016f;
        EXPECT_NEAR(t, 3, 0.05f);
    }
}

// A note glows additively over its picture's own blend mode and leaves the
// renderer unlocked and alpha blending for whatever draws next.
TEST_F(Stall, ANoteGlowsAdditiveThenLeavesTheRendererAlphaBlending)
{
    EFFECT_FloatyNotes note(700, 160, 50);
    ASSERT_TRUE(note.update(0.5f));
    RecordingRenderer rec;
    rec.setBlendMode(BlendUnlock);
    rec.setBlendMode(BlendOpaque);
    rec.clearCalls();
    QMSprite* notes = boardart::image(uires::img::IMG_NOTES);
    ASSERT_NE(notes, nullptr);
    const int own = notes->blendMode;
    note.draw(&rec);
    ASSERT_EQ(rec.count("drawSpriteCoordsColour"), 1);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"blend 18", "blend 1"}));
    EXPECT_EQ(QMGraphics::rememberedBlendMode, BlendAlpha);
    EXPECT_EQ(notes->blendMode, own);
}

// Endless levels speed up by half a step a minute, and customers lose
// patience faster by the challenge's difficulty; every third minute a rush
// starts (moods capped) and the next ends it (waiting customers cheered up),
// each announced by a text that drifts up for four seconds.
struct EndlessCase {
    int difficulty;
    float patiencePerMinute;
};
class StallEndless : public Stall, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(StallEndless, AnEndlessLevelSpeedsUpAndRushesEveryThirdMinute)
{
    static int difficulty;
    difficulty = GetParam().difficulty;
    gameShellHooks.challengeDifficulty = [] { return difficulty; };
    level->endless = 1;
    begin();
    LevelState::elapsed = 90;
    game->updateSpeed();
    EXPECT_FLOAT_EQ(LevelState::speedFactor, 1.75f);
    EXPECT_FLOAT_EQ(FruitGame::run().patienceRate, 1 + 1.5f * GetParam().patiencePerMinute);
    EXPECT_EQ(FruitGame::run().rushHour, 0) << "minute 1 brings nothing";
    ASSERT_NE(game->blender->counter[0], nullptr);
    game->blender->counter[0]->mood = 0.9f;
    // The hearts shown lag behind the mood: each is capped on its own.
    game->blender->counter[0]->moodShown = 0.5f;
    clearFx();
    LevelState::elapsed = 121;
    game->updateSpeed();
    EXPECT_EQ(FruitGame::run().rushHour, 1);
    EXPECT_FLOAT_EQ(game->blender->counter[0]->mood, 0.59f);
    EXPECT_FLOAT_EQ(game->blender->counter[0]->moodShown, 0.5f) << "a lower shown mood stays";
    ASSERT_EQ(textParticles->count, 1u);
    const PARTICLE* text = textParticles->particles[0];
    EXPECT_FLOAT_EQ(text->decayRate, 0.25f) << "four seconds";
    EXPECT_FLOAT_EQ(text->vx, 0);
    EXPECT_FLOAT_EQ(text->vy, -2);
    LevelState::elapsed = 181;
    game->updateSpeed();
    EXPECT_EQ(FruitGame::run().rushHour, 0);
    ASSERT_NE(game->waitingCustomers, nullptr);
    EXPECT_FLOAT_EQ(game->waitingCustomers->mood, 1);
    EXPECT_EQ(textParticles->count, 2u);
    gameShellHooks.challengeDifficulty = nullptr;
}

// When an endless level's clock runs out the level is lost, and the spare
// timer, the pushes left and the feed stop with it.
TEST_F(Stall, AnEndlessLevelsClockAtZeroLosesAndClearsTheSpareTimer)
{
    level->endless = 1;
    begin();
    steps(4); // past the countdown
    ASSERT_FALSE(LevelState::lost);
    LevelState::spareTimer = 5;
    LevelState::timeLeft = 0;
    step();
    EXPECT_FLOAT_EQ(LevelState::spareTimer, 0);
    EXPECT_EQ(game->board->pushRoundsLeft, 0);
    EXPECT_FALSE(LevelState::feedEnabled);
    EXPECT_TRUE(LevelState::lost);
}

// The stall keeps no served ratio: asked for a rating it answers one star,
// its results panel giving the stars by the money made.
TEST_F(Stall, ItsStarRatingIsOne)
{
    begin();
    EXPECT_EQ(game->starRating(), 1);
}

INSTANTIATE_TEST_SUITE_P(Difficulties, StallEndless,
                         ::testing::Values(EndlessCase{0, 0.25f}, EndlessCase{1, 0.5f}, EndlessCase{2, 0.75f}));

// ---- The level's end ----

struct EndCase {
    const char* name;
    float clock;
    bool customer; // one still at the counter
    float score;
    int result; // 0 goes on, 1 won, 2 lost
};
class StallEnd : public Stall, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StallEnd, TheStallClosesOnceTheClockHasRunOutAndTheCounterIsEmpty)
{
    const EndCase c = GetParam();
    begin();
    for (Customer*& k : game->blender->counter) {
        delete k;
        k = nullptr;
    }
    if (c.customer)
        game->blender->counter[0] = new Customer(&SmoothieRecipe::recipes[0], 1 << 2);
    LevelState::timeLeft = c.clock;
    score.value = c.score;
    const bool ended = game->checkLevelEnd();
    EXPECT_EQ(ended, c.result != 0);
    EXPECT_EQ(LevelState::won, c.result == 1 ? 1 : 0);
    EXPECT_EQ(LevelState::lost, c.result == 2 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, StallEnd,
                         ::testing::Values(EndCase{"clockRunning", 30, false, 500, 0},
                                           EndCase{"customerWaiting", 0, true, 500, 0},
                                           EndCase{"targetMet", 0, false, 100, 1},
                                           EndCase{"targetMissed", 0, false, 99, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last customer is served as the clock runs out: the verdict waits for
// that serve's money to reach the counter, and the score it reads is the
// total the results panel shows (the prices and tips).
TEST_F(Stall, TheVerdictWaitsForTheLastServesMoney)
{
    begin();
    steps(4); // past the countdown
    for (Customer*& k : game->blender->counter) {
        delete k;
        k = nullptr;
    }
    const SmoothieRecipe* order = &SmoothieRecipe::recipes[3];
    auto* c = new Customer(order, 1 << 3);
    game->blender->counter[0] = c;
    score.value = 0;
    FruitGame::run().income = FruitGame::run().tips = 0;
    FruitGame::run().starTargets[0] = 3 * static_cast<float>(order->value);
    LevelState::timeLeft = 0.02f;
    ASSERT_TRUE(c->serve(false, order, *game));
    float verdictScore = -1;
    for (int i = 0; i < 600 && verdictScore < 0; ++i) {
        step();
        if (LevelState::won || LevelState::lost)
            verdictScore = score.value;
    }
    EXPECT_TRUE(LevelState::won) << "the serve's price reaches the target";
    EXPECT_FLOAT_EQ(verdictScore, FruitGame::run().income + FruitGame::run().tips);
    EXPECT_EQ(FruitGame::run().unpaid, 0);
}

// The first star's tip is the layout's own page, with its own text, whether
// the star comes while the clock runs or from the customers still waiting
// after closing time.
// A level's set-up empties the screen (every sequence stopped, every tree
// taken off both roots) before the stall's start sequence brings its own
// trees in.
TEST_F(Stall, SetUpClearsTheScreenBeforeItsStartSequence)
{
    static std::vector<int> calls; // -1 for a clear, else the sequence started
    calls.clear();
    const GameShellHooks saved = gameShellHooks;
    gameShellHooks.clearUI = [] { calls.push_back(-1); };
    gameShellHooks.startGameSequence = [](int index) { calls.push_back(index); };
    begin();
    gameShellHooks = saved;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], -1) << "the screen is cleared first";
    EXPECT_EQ(calls[1], uires::seq::SEQ_STALL_START);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), -1), 1);
}

TEST_F(Stall, TheFirstStarTipShowsTheLayoutsOwnText)
{
    for (const float left : {30.0f, 0.0f}) {
        SCOPED_TRACE(left);
        begin();
        steps(4); // past the countdown
        profile->helpSeen &= ~16;
        showPopup(-1);
        LevelState::paused = 0;
        score.value = 0;
        step();
        auto* tip = dynamic_cast<UIwidgetT*>(
            boardart::widget(uires::tree::TREE_STALL_STAR_TIP, uires::wid::W_STALL_STAR_TIP_TEXT));
        ASSERT_NE(tip, nullptr);
        const std::u16string own = tip->text ? tip->text : u"";
        LevelState::timeLeft = left;
        clock.value = left;
        score.value = FruitGame::run().starTargets[0];
        game->update(0.016f);
        EXPECT_FALSE(profile->isHelpUnseen(16)) << "the tip showed";
        UIwidget* holder = boardart::tree(uires::tree::TREE_POPUP_HOLDER);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->findById(uires::wid::W_STALL_STAR_TIP_TEXT), tip) << "the star tip is the popup";
        EXPECT_EQ(std::u16string(tip->text ? tip->text : u""), own);
        showPopup(-1);
    }
}

// A smoothie takes its fruit's colours as they are, alpha and all: the
// melon's half see-through red stays half see-through, in the blender and on
// an order; an order's colour without alpha takes the other fruit's.
TEST_F(Stall, ASmoothieKeepsItsFruitsColoursWithTheirAlpha)
{
    findTilePicture(TileKind::kMelon)->firstCell->averageColour = 0x80FF0000u;
    findTilePicture(TileKind::kApple)->firstCell->averageColour = 0xFF00FF00u;
    findTilePicture(TileKind::kGrapes)->firstCell->averageColour = 0x00FF00FFu;
    findTilePicture(TileKind::kPlum)->firstCell->averageColour = 0xFFFFC040u;
    auto topColour = [](auto draw) {
        RecordingRenderer rec;
        draw(&rec);
        for (const RecordedCall& k : rec.calls)
            if (k.op == "drawSpriteRectSubColours")
                return k.colour;
        return Colour{0};
    };
    EXPECT_EQ(topColour([](QMGraphics* g) {
                  drawBlenderSmoothie(g, 100, 100, 1, 0, 1, TileKind::kMelon, TileKind::kApple, 0);
              }),
              0x80FF0000u)
        << "the blender's melon";
    EXPECT_EQ(topColour([](QMGraphics* g) { drawBlenderSmoothie(g, 100, 100, 0.5f, 0, 1, TileKind::kMelon, -1, 0); }),
              0x40FF0000u)
        << "at half the alpha";
    EXPECT_EQ(
        topColour([](QMGraphics* g) { drawRecipeSmoothie(g, 100, 100, 1, 0, 0.4f, &SmoothieRecipe::recipes[9], 2); }),
        0x80FF0000u)
        << "a melon order";
    EXPECT_EQ(
        topColour([](QMGraphics* g) { drawRecipeSmoothie(g, 100, 100, 1, 0, 0.4f, &SmoothieRecipe::recipes[16], 2); }),
        0xFFFFC040u)
        << "Grapes + Plum: the plum's colour at the top too";
    EXPECT_EQ(
        topColour([](QMGraphics* g) { drawRecipeSmoothie(g, 100, 100, 1, 0, 0.4f, &SmoothieRecipe::recipes[2], 2); }),
        0x00FF00FFu)
        << "Grapes x 2: nothing to fall back on";
}

// Every fruit lies inside the order card where the card draws it, at both of
// its places: the drawn pixels of its picture (those the renderers' alpha
// test keeps) within the drawn pixels of the card's frame, across and at the
// top. The card runs on below the screen's bottom, where nothing is seen.
TEST_F(Stall, EveryFruitLiesInsideItsOrderCard)
{
    freeTilePictureRegistry();
    registerStallPictures(*uiResources);
    LevelState::tileWidth = 72;
    LevelState::tileHeight = 36;
    std::map<const QMSprite*, PngImage> sheets;
    for (auto [image, file] : {std::pair{uires::img::IMG_TILES_FRUIT, "tiles_fruit"},
                               std::pair{uires::img::IMG_STALL_PARTS, "stall_parts"}}) {
        const std::string path = std::string(PELNORA_BINARY_DIR "/ui/gen/art/") + file + ".png";
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        const bool decoded = sheets[uiResources->images.get(image)].decodeFile(f);
        std::fclose(f);
        ASSERT_TRUE(decoded) << path;
    }
    struct Box {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    };
    // The drawn pixels of one quad, where the quad puts them on the screen.
    auto drawn = [&](const RecordedCall& k, Box& b) {
        const PngImage& sheet = sheets.at(k.sprite);
        const float u0 = k.args[4], v0 = k.args[5], u1 = k.args[6], v1 = k.args[7];
        const float sx = (k.args[2] - k.args[0]) / (u1 - u0), sy = (k.args[3] - k.args[1]) / (v1 - v0);
        for (int v = static_cast<int>(std::min(v0, v1)); v < static_cast<int>(std::max(v0, v1)); ++v)
            for (int u = static_cast<int>(std::min(u0, u1)); u < static_cast<int>(std::max(u0, u1)); ++u)
                if ((sheet.pixels[v * sheet.width + u] >> 24) >= 8) {
                    const float xa = k.args[0] + (static_cast<float>(u) - u0) * sx;
                    const float ya = k.args[1] + (static_cast<float>(v) - v0) * sy;
                    b.x0 = std::min({b.x0, xa, xa + sx});
                    b.x1 = std::max({b.x1, xa, xa + sx});
                    b.y0 = std::min({b.y0, ya, ya + sy});
                    b.y1 = std::max({b.y1, ya, ya + sy});
                }
    };
    const QMSprite* fruit = uiResources->images.get(uires::img::IMG_TILES_FRUIT);
    const QMSprite* parts = uiResources->images.get(uires::img::IMG_STALL_PARTS);
    const UIrect* frame = uiResources->rects.get(uires::rect::RECT_STALL_ORDER_BUBBLE);
    ASSERT_NE(frame, nullptr);
    // Each fruit's own recipe (recipes 0..9) shows it in both places.
    for (int i = 0; i < 10; ++i) {
        const SmoothieRecipe& order = SmoothieRecipe::recipes[i];
        SCOPED_TRACE(std::string(order.name, order.name + std::u16string(order.name).size()));
        Customer c(&order, 1 << 3);
        c.x = 448;
        c.arrival = 1;
        RecordingRenderer rec;
        c.draw(&rec, *game);
        const int cells = findTilePicture(order.kinds[0])->cellCount;
        Box card;
        Box pictures[2];
        int fruitCells = 0;
        for (const RecordedCall& k : rec.calls) {
            if (k.op != "drawSpriteCoords" && k.op != "drawSpriteCoordsColour")
                continue;
            if (k.sprite == parts && k.args[4] == frame->x && k.args[5] == frame->y)
                drawn(k, card);
            if (k.sprite == fruit && fruitCells < 2 * cells)
                drawn(k, pictures[fruitCells++ / cells]); // the first picture's cells, then the second's
        }
        ASSERT_LT(card.x0, card.x1) << "the card's frame is drawn";
        ASSERT_EQ(fruitCells, 2 * cells);
        for (size_t p = 0; p < 2; ++p) {
            SCOPED_TRACE(p == 0 ? "the first place" : "the second place");
            EXPECT_GE(pictures[p].x0, card.x0);
            EXPECT_LE(pictures[p].x1, card.x1);
            EXPECT_GE(pictures[p].y0, card.y0);
        }
    }
}

// An order card as the stall draws it: the customer's picture standing 112
// px above the card at alpha 255, the order's glass at (x + w / 2 + 22, y + 80) at 0.4,
// its name in the small font at 0.75 along the card's slant in the box (x +
// 20, y + 14, 90 x 16), its fruit whole at 1.1 times their size centred on
// (x + 40, y + 64) and 26 px right and 14 px lower; pointed at, the call
// above the customer, in the main font inside its 86 x 32 box at the hover's
// alpha, and nothing more.
TEST_F(Stall, AnOrderCardShowsItsOrderWhereTheStallPutsIt)
{
    // The stall's own pictures, drawn from its sheet.
    freeTilePictureRegistry();
    registerStallPictures(*uiResources);
    const SmoothieRecipe& order = SmoothieRecipe::recipes[10]; // Orange + Apple
    Customer c(&order, 1 << 3);
    c.x = 320;
    c.arrival = 1;
    float bx = 0, by = 0;
    c.bubblePos(bx, by);
    const UIwidget* bubble = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE);
    const UIwidget* figure = boardart::tree(uires::tree::TREE_CUSTOMER_0 + c.kind);
    ASSERT_TRUE(bubble && figure && figure->firstChild && figure->firstChild->nextSibling);
    const float w = bubble->w;
    auto draw = [&](float hover) {
        c.hoverEase = hover;
        RecordingRenderer rec;
        c.draw(&rec, *game);
        return rec.calls;
    };
    const std::vector<RecordedCall> calls = draw(0);
    QMSprite* people = uiResources->images.get(uires::img::IMG_STALL_PEOPLE);
    QMSprite* parts = uiResources->images.get(uires::img::IMG_STALL_PARTS);
    QMSprite* small = uiResources->images.get(uires::img::IMG_FONT_SMALL);
    QMSprite* main = uiResources->images.get(uires::img::IMG_FONT_MAIN);

    // The customer: its tree's picture, the tree centred on the card and
    // standing 112 px above its top.
    const UIwidget* pic = figure->firstChild->nextSibling;
    const RecordedCall* person = nullptr;
    for (const RecordedCall& k : calls)
        person = person ? person : (k.sprite == people ? &k : nullptr);
    ASSERT_NE(person, nullptr);
    EXPECT_FLOAT_EQ(person->args[0], bx + w / 2 - figure->w / 2 + pic->x);
    EXPECT_FLOAT_EQ(person->args[1], by - 112 + pic->y);
    // At alpha 255 of the widgets' 256: just short of opaque.
    EXPECT_EQ(person->colour >> 24, 255u * 255u / 256u);

    // The glass: centred on (x + w / 2 + 22, y + 80), 0.4 of its size.
    const UIrect* glass = uiResources->rects.get(uires::rect::RECT_STALL_GLASS);
    ASSERT_NE(glass, nullptr);
    int glasses = 0;
    for (const RecordedCall& k : calls)
        if (k.sprite == parts && k.args[4] == glass->x && k.args[5] == glass->y) {
            ++glasses;
            EXPECT_FLOAT_EQ((k.args[0] + k.args[2]) / 2, bx + w / 2 + 22);
            EXPECT_FLOAT_EQ((k.args[1] + k.args[3]) / 2, by + 80);
            EXPECT_NEAR(k.args[2] - k.args[0], glass->w * 0.4f, 1e-3f);
        }
    EXPECT_EQ(glasses, 1);

    // The name: glyphs of the small font at 0.75, along (1, 0.05), in its box.
    int letters = 0;
    for (const RecordedCall& k : calls)
        if (k.sprite == small && k.op == "drawSpritePointsSubColour") {
            ++letters;
            EXPECT_EQ(k.colour, 0xC0000000u);
            const float dx = k.args[2] - k.args[0], dy = k.args[3] - k.args[1];
            EXPECT_NEAR(dy / dx, 0.05f, 1e-3f) << "along the card's slant";
            EXPECT_NEAR(std::hypot(dx, dy), 0.75f * k.args[10], 1e-3f) << "at 0.75";
            EXPECT_GE(k.args[0], bx + 20 - 1);
            EXPECT_LE(k.args[2], bx + 110 + 1);
            EXPECT_GE(k.args[1], by + 14 - 4);
        }
    EXPECT_EQ(letters, static_cast<int>(std::u16string(order.name).size()) - 1) << "every letter but the space";

    // Every recipe's name keeps to one line of its box.
    for (const SmoothieRecipe& r : SmoothieRecipe::recipes) {
        Customer named(&r, 1 << 3);
        named.x = c.x;
        named.arrival = 1;
        RecordingRenderer rec;
        named.draw(&rec, *game);
        float top = 1e9f, bottom = -1e9f, right = -1e9f;
        for (const RecordedCall& k : rec.calls)
            if (k.sprite == small && k.op == "drawSpritePointsSubColour") {
                top = std::min(top, k.args[1]);
                bottom = std::max(bottom, k.args[1]);
                right = std::max(right, k.args[2]);
            }
        EXPECT_LT(bottom - top, 8.0f) << std::string(r.name, r.name + std::u16string(r.name).size()) << ": one line";
        EXPECT_LE(right, bx + 110 + 1);
    }

    // The fruit: the first kind's cells centred on (x + 40, y + 64), the
    // second's 26 px right and 14 px lower, each cell 1.1 times a tile.
    struct Box {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    };
    std::map<const SubImage*, int> kindOf;
    for (int kind : {order.kinds[0], order.kinds[1]})
        for (int k = 0; k < findTilePicture(kind)->cellCount; ++k)
            kindOf[findTilePicture(kind)->cell(k)] = kind;
    std::map<int, Box> pictures;
    for (const RecordedCall& k : calls)
        if (k.op == "drawSpriteCoords") {
            for (const auto& [cell, kind] : kindOf)
                if (k.sprite == cell->sheet && cell->sourceRect.x == k.args[4] && cell->sourceRect.y == k.args[5]) {
                    Box& b = pictures[kind];
                    b.x0 = std::min(b.x0, k.args[0]);
                    b.y0 = std::min(b.y0, k.args[1]);
                    b.x1 = std::max(b.x1, k.args[2]);
                    b.y1 = std::max(b.y1, k.args[3]);
                }
        }
    ASSERT_EQ(pictures.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const int kind = order.kinds[i];
        const Box& b = pictures[kind];
        const TilePicture* p = findTilePicture(kind);
        SCOPED_TRACE(kind);
        EXPECT_NEAR((b.x0 + b.x1) / 2, bx + 40 + 26 * i, 4) << "centred";
        EXPECT_NEAR((b.y0 + b.y1) / 2, by + 64 + 14 * i, 4);
        EXPECT_NEAR(b.x1 - b.x0, 1.1f * LevelState::tileWidth * p->cols, 8) << "1.1 times its size";
    }

    // Pointed at: the call, whole inside its box above the customer, and no
    // fill or glow over the card.
    for (const float hover : {1.0f, 0.5f}) {
        SCOPED_TRACE(hover);
        const std::vector<RecordedCall> lit = draw(hover);
        const GlyphBox call = glyphBox(lit, {main});
        ASSERT_GT(call.glyphs, 0) << "the call shows";
        const UIrect box = c.hoverTextBox();
        EXPECT_FLOAT_EQ(box.w, 86);
        EXPECT_FLOAT_EQ(box.h, 32);
        EXPECT_LE(box.y + box.h, by - 112 + pic->y) << "above the customer";
        EXPECT_TRUE(call.inside(box)) << "the call from " << call.left - box.x << " to " << call.right - box.x;
        for (const RecordedCall& k : lit)
            if (k.sprite == main) {
                EXPECT_EQ(k.colour >> 24, static_cast<uint32_t>(255 * hover));
            }
        EXPECT_EQ(lit.size(), calls.size() + static_cast<size_t>(call.glyphs)) << "the call and nothing more";
    }
}

// A new customer's card opens as its customer arrives: the first customer,
// in as the countdown ends, shows its card while the GO! still shows.
// Each of the stall's popups comes in with its own sequence on the screen's
// player: the first star's tip with the tip popup's, a new customer's card
// with the card's, the overflow help with its own.
TEST_F(Stall, EachPopupComesInWithItsOwnSequence)
{
    static std::vector<int> started;
    const GameShellHooks saved = gameShellHooks;
    gameShellHooks.startScreenSequence = [](int index) { started.push_back(index); };
    struct Case {
        const char* name;
        int helpBit; // the help bit the popup marks; 0 for a customer's card
        int sequence;
    };
    for (const Case& c : {Case{"first star", 16, uires::seq::SEQ_TIP_POPUP},
                          Case{"customer card", 0, uires::seq::SEQ_STALL_CUSTOMER_CARD},
                          Case{"overflow help", 1, uires::seq::SEQ_STALL_DANGER_HELP}}) {
        SCOPED_TRACE(c.name);
        begin();
        steps(4); // past the countdown
        showPopup(-1);
        LevelState::paused = 0;
        started.clear();
        if (c.helpBit)
            profile->helpSeen &= ~c.helpBit;
        if (c.helpBit == 16)
            score.value = FruitGame::run().starTargets[0];
        if (c.helpBit == 1)
            game->board->firstColumn->danger = 1;
        if (!c.helpBit) {
            profile->tipsShown = 0;
            ASSERT_NE(game->blender->counter[0], nullptr);
            game->blender->counter[0]->arrival = 0.999f;
        }
        game->update(0.016f);
        EXPECT_EQ(started, std::vector<int>{c.sequence});
        showPopup(-1);
        profile->helpSeen = ~0;
        profile->tipsShown = 0x7F;
    }
    gameShellHooks = saved;
}

TEST_F(Stall, ANewCustomersCardOpensAsItsCustomerArrives)
{
    profile->tipsShown = 0;
    LevelState::level = level.get();
    setUpLevel(level.get());
    for (int i = 0; i < 600 && profile->tipsShown == 0; ++i)
        step();
    ASSERT_NE(profile->tipsShown, 0) << "a card opens";
    EXPECT_GT(LevelState::timeLeft, level->timeLimit - 1.0f) << "in the GO!'s second";
}

TEST_F(Stall, EjectWaitsForTheLessonsLaterStepsAndClosedTubesDoNotPush)
{
    level->tutorial = 1;
    begin();
    steps(1);
    ASSERT_TRUE(LevelState::tutorialActive);
    game->blender->slot[0].kind = TileKind::kApple;
    game->blender->slot[0].count = 1;
    LevelState::tutorialStep = 6;
    game->onCommand(uires::evl::EVL_STALL_EJECT);
    EXPECT_EQ(game->blender->ejecting, 0) << "no eject during the lesson's first steps";
    LevelState::tutorialStep = 7;
    game->onCommand(uires::evl::EVL_STALL_EJECT);
    EXPECT_EQ(game->blender->ejecting, 1);
    PushIn_Fruit* closed = game->tube(0);
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(closed->enabled()) << "the lesson closes the outer tubes";
    closed->load(new Tile(findTilePicture(TileKind::kApple)->firstCell, false));
    EXPECT_FALSE(game->pushColumn(0));
    EXPECT_FALSE(closed->isPushing());
}

TEST_F(Stall, TheSupplyMakesOnlyWhatTheBoardLacksAndNoBatteryWithoutTheRadio)
{
    level = makeLevel("oas", 3);
    begin();
    ASSERT_NE(onlyOrangeAndStrawberry(), nullptr);
    // The board holds whole Oranges enough for the five customers considered,
    // and no Strawberry.
    emptyBoard();
    TilePicture* orange = findTilePicture(TileKind::kOrange);
    layWhole(orange, 5);
    std::map<int, int> made;
    for (int i = 0; i < 6; ++i) {
        Tile* t = game->makeTile();
        ASSERT_NE(t, nullptr);
        ++made[t->cell->picture->id];
        delete t;
    }
    EXPECT_EQ(made[TileKind::kStrawberry], 6) << "only Strawberry cells, the Oranges being on the board";
    EXPECT_FLOAT_EQ(level->params()->pushRateMax, 0.25f);
    // From the campaign's third level on, Batteries come with the radio
    // feature, and never without it.
    profile->fruitSet.current = 2;
    currentLevelSet = &profile->fruitSet;
    for (int feature : {stallfeature::kBattery, 0}) {
        profile->featureFlags = feature;
        int batteries = 0;
        for (int i = 0; i < 300; ++i)
            if (Tile* t = game->makeTile()) {
                batteries += t->cell->picture->id == stall::kBatteryKind;
                delete t;
            }
        if (feature)
            EXPECT_GT(batteries, 0);
        else
            EXPECT_EQ(batteries, 0);
    }
}

// Once the clock shows less than a second nobody more comes to the counter:
// the supply makes only what the customers there still lack, and no Battery,
// however many wait in the queue.
TEST_F(Stall, OnceNobodyMoreComesTheSupplyMakesOnlyWhatTheCounterLacks)
{
    level = makeLevel("oas", 3);
    begin();
    ASSERT_NE(onlyOrangeAndStrawberry(), nullptr);
    emptyBoard();
    layWhole(findTilePicture(TileKind::kOrange), 1);
    // The third level, with the radio feature owned and the radio off.
    profile->fruitSet.current = 2;
    currentLevelSet = &profile->fruitSet;
    profile->featureFlags = stallfeature::kBattery;
    LevelState::timeLeft = 0.5f;
    std::vector<Tile*> made;
    for (int i = 0; i < 300; ++i)
        if (Tile* t = game->makeTile())
            made.push_back(t);
    ASSERT_EQ(made.size(), 2u) << "the Strawberry's two cells, then nothing";
    EXPECT_EQ(made[0]->cell->picture->id, TileKind::kStrawberry);
    EXPECT_EQ(made[1]->cell->picture->id, TileKind::kStrawberry);
    EXPECT_NE(made[0]->cell, made[1]->cell);
    for (Tile* t : made)
        delete t;
    // On an endless level the serves put the clock forward: the queue is
    // still fed.
    level->endless = 1;
    Tile* t = game->makeTile();
    ASSERT_NE(t, nullptr);
    delete t;
}

// A level whose money is made when its clock runs out waits for its last
// customer on a board that takes no more fruit, and is won when the customer
// goes: the tubes do not push the board over the top for customers who will
// never come.
TEST_F(Stall, ALevelWonOnMoneyIsNotLostToTheFeedWhileItsLastCustomerWaits)
{
    level = makeLevel("oas", 3);
    // Pushes come fast: a round in a few seconds.
    level->params()->pushRateMin = 2;
    begin();
    Customer* last = onlyOrangeAndStrawberry();
    ASSERT_NE(last, nullptr);
    // Ten tiles a column, one below the limit; the Orange and the Strawberry
    // the last customer wants among them.
    emptyBoard();
    layWhole(findTilePicture(TileKind::kOrange), 6);
    layWhole(findTilePicture(TileKind::kStrawberry), 6);
    layWhole(findTilePicture(TileKind::kApple), 18);
    steps(1);
    const int tiles = game->board->tileCount();
    ASSERT_EQ(tiles, 60);
    score.value = 200;
    LevelState::timeLeft = 0;
    steps(20);
    EXPECT_FALSE(LevelState::lost) << "no column overflowed";
    EXPECT_EQ(game->board->tileCount(), tiles) << "the board took no more fruit";
    last->giveUp();
    steps(3);
    EXPECT_TRUE(LevelState::won) << "the money made wins once the counter is empty";
}

// The order cards stand in front of the jars, and the jars' buttons end
// where the cards begin: a click on a card over a jar serves its customer and
// pushes no tube, the buttons stay armed while the pointer is over a
// customer, and a click on a jar above the cards pushes it.
TEST_F(Stall, AClickOnACardOverAJarServesItsCustomerAndPushesNoTube)
{
    begin();
    steps(1);
    BlenderFrame& b = *game->blender;
    Customer* c = b.counter[0];
    ASSERT_NE(c, nullptr) << "a customer stands at the counter";
    c->setOrder(&SmoothieRecipe::recipes[0]); // Apple x 2
    c->arrival = 1;
    TilePicture* apple = findTilePicture(TileKind::kApple);
    for (int i = 0; i < 2; ++i) {
        auto* in = new Ingredient(apple, b.x, b.y - 60, 0.5f, b.x, b.y - 60, 0.5f);
        in->flying = 0;
        in->arrived = 1;
        b.slot[0].items.push_back(in);
    }
    b.slot[0].kind = TileKind::kApple;
    b.slot[0].count = b.slot[0].settled = 2;
    steps(0.2f);
    ASSERT_TRUE(c->matches && c->complete) << "the blender holds the order";

    UIwidget* tubes = uiResources->widgetTrees.get(uires::tree::TREE_STALL_TUBE_BUTTONS);
    ASSERT_NE(tubes, nullptr);
    // On screen and armed, as the level's start sequence leaves them.
    UIwidget screen(UIrect{0, 0, 800, 600});
    ASSERT_TRUE(screen.addChild(tubes));
    struct Detach {
        UIwidget& screen;
        UIwidget* tubes;
        ~Detach() { screen.removeChild(tubes); }
    } detach{screen, tubes};
    int column = 0;
    for (UIwidget* button = tubes->firstChild; button; button = button->nextSibling)
        button->clickId = static_cast<int16_t>(uires::evl::EVL_PUSH_A_0 + column++);
    tubes->update(0);
    const UIwidget* card = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE);
    ASSERT_NE(card, nullptr);
    // A card, wherever it stands at the counter, lies below every button.
    for (int spot = 0; spot < stall::kSpots; ++spot)
        for (const UIwidget* button = tubes->firstChild; button; button = button->nextSibling) {
            const float left = 192 + 128 * static_cast<float>(spot) - 8;
            EXPECT_FALSE(button->absX < left + card->w && left < button->absX + button->w &&
                         button->absY + button->h > 480)
                << "spot " << spot << ": a button reaches over its card";
        }
    // A click as the game takes it: a button under the pointer takes it
    // first, else the stall hears the press.
    auto click = [&](int x, int y) {
        moveTo(x, y);
        step();
        if (UIwidget* hit = tubes->hitTestClickable(UIpoint{x, y})) {
            EXPECT_TRUE(hit->isEnabled());
            game->onCommand(hit->clickId);
        } else {
            input.pressed |= MouseLeft;
        }
        step();
        input.released |= MouseLeft;
        step();
    };
    auto pushing = [&] {
        int n = 0;
        for (int i = 0; i < 6; ++i)
            n += game->tube(i) && game->tube(i)->isPushing();
        return n;
    };
    float bx = 0, by = 0;
    c->bubblePos(bx, by);
    const UIpoint onCard{static_cast<int>(bx) + 16, static_cast<int>(by) + 40};
    ASSERT_LT(onCard.x, 231) << "over the first jar";
    ASSERT_TRUE(c->hitTest(static_cast<float>(onCard.x), static_cast<float>(onCard.y)));
    moveTo(onCard.x, onCard.y);
    step();
    for (const UIwidget* button = tubes->firstChild; button; button = button->nextSibling)
        EXPECT_TRUE(button->isEnabled()) << "the buttons stay armed over a customer";
    click(onCard.x, onCard.y);
    EXPECT_TRUE(b.serving == c || game->serveQueue == c) << "the customer is served";
    EXPECT_EQ(pushing(), 0) << "no tube pushes";

    // Above the cards, clear of the customers' pictures, the jar's button pushes it.
    steps(1);
    PushIn_Fruit* jar = game->tube(2);
    ASSERT_TRUE(jar && jar->enabled());
    if (!jar->hasTiles())
        jar->load(new Tile(apple->firstCell, false));
    ASSERT_FALSE(jar->isPushing());
    int x = 0, y = 0;
    ASSERT_TRUE(FruitPlayer::tubePoint(*game, 2, x, y));
    EXPECT_LT(y, 480);
    click(x, y);
    EXPECT_TRUE(jar->isPushing());
}

// ---- The set-up's switches, the stuck tip, the carried hand ----

// Whatever state the last level left it in, the eject button starts a level
// switched off and still; the update switches it on once the blender can be
// emptied.
TEST_F(Stall, SetUpSwitchesTheEjectButtonOffAndStopsItsPulse)
{
    begin();
    UIwidget* eject = boardart::tree(uires::tree::TREE_EJECT);
    ASSERT_NE(eject, nullptr);
    GameManager::setWidgetEnabled(eject, true);
    // The installer's button, or one of the test's own on a placeholder.
    auto placeholder = std::make_unique<UIwidget>(UIrect{0, 0, 10, 10});
    EjectW* const saved = stallEjectButton;
    if (!stallEjectButton)
        stallEjectButton = new EjectW(placeholder.get());
    stallEjectButton->pulse = true;
    setUpLevel(level.get());
    EXPECT_FALSE(eject->isVisible()) << "switched off at set-up";
    EXPECT_FALSE(stallEjectButton->pulse);
    stallEjectButton = saved;
    step();
    EXPECT_TRUE(eject->isVisible()) << "on again while the blender neither pours nor ejects";
}

// The eject button pulses while customers stand at the counter and none of
// them matches the blender's fruit; a customer on their way out still stands
// there, and one who matches keeps it still.
TEST_F(Stall, TheEjectButtonPulsesOnlyWhenNoCustomerAtTheCounterMatches)
{
    begin();
    auto placeholder = std::make_unique<UIwidget>(UIrect{0, 0, 10, 10});
    EjectW* const saved = stallEjectButton;
    if (!stallEjectButton)
        stallEjectButton = new EjectW(placeholder.get());
    BlenderFrame& b = *game->blender;
    b.slot[0].kind = TileKind::kApple;
    b.slot[0].count = b.slot[0].settled = 1;
    b.slot[0].items.push_back(new Ingredient(findTilePicture(TileKind::kApple), 0, 0, 1, 0, 0, 1));
    game->arrivalTimer = 100;
    const struct {
        bool appleFan, leaving, pulses;
    } kCases[] = {{true, false, false}, {true, true, false}, {false, false, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.appleFan ? (c.leaving ? "apple customer leaving" : "apple customer") : "orange only");
        for (Customer*& k : b.counter) {
            delete k;
            k = nullptr;
        }
        b.counter[0] = new Customer(game->menu.single(fruit::indexOf(TileKind::kOrange)), 1 << 2);
        if (c.appleFan) {
            b.counter[1] = new Customer(game->menu.single(fruit::indexOf(TileKind::kApple)), 1 << 2);
            b.counter[1]->leaving = c.leaving;
        }
        step();
        EXPECT_EQ(stallEjectButton->pulse, c.pulses);
    }
    stallEjectButton = saved;
}

// The stuck tip counts every counter customer's order, a leaving one's too:
// an order the board can make keeps the timer at 0.
TEST_F(Stall, TheStuckTipCountsALeavingCustomersOrder)
{
    begin();
    profile->helpSeen &= ~1024;
    BlenderFrame& b = *game->blender;
    for (Customer*& k : b.counter) {
        delete k;
        k = nullptr;
    }
    const SmoothieRecipe* order = game->menu.single(0);
    ASSERT_NE(order, nullptr);
    b.counter[0] = new Customer(order, 1 << 2);
    emptyBoard();
    TilePicture* apple = findTilePicture(TileKind::kApple);
    layWhole(apple, 2);
    game->arrivalTimer = 100;
    for (int leaving : {0, 1}) {
        SCOPED_TRACE(leaving ? "leaving" : "waiting");
        b.counter[0]->leaving = leaving;
        FruitGame::run().stuckTimer = 3;
        step();
        EXPECT_EQ(FruitGame::run().stuckTimer, 0) << "the order can be made from the board";
    }
}

// A hand with a piece that is not a completed fruit, let go over the blender
// that would take its kinds, goes to the blender, which refuses it: the hand
// stays carried and the board is as it was.
TEST_F(Stall, AHandNotAllFruitLetGoOverTheBlenderStaysCarried)
{
    begin();
    steps(1);
    int onBoard = 0;
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        onBoard += c->count;
    auto* picked = new StackHand(72, 36);
    auto* col = new Stack;
    picked->appendColumn(col);
    col->insertTiles(new Tile(findTilePicture(TileKind::kApple)->firstCell, false), 0, 0, false);
    ASSERT_TRUE(game->takeHand(picked, 100, 300));
    game->handAllFruit = 0;
    ASSERT_TRUE(game->blender->accepts(game->hand));
    moveTo(100, 300);
    input.released |= MouseLeft;
    step();
    ASSERT_NE(game->hand, nullptr) << "refused by the blender, not laid on the board";
    int after = 0;
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        after += c->count;
    EXPECT_EQ(after, onBoard);
    EXPECT_TRUE(game->blender->arriving.empty());
}

// A customer arriving while the customer card's sequence runs waits at 0.99;
// otherwise it arrives, and with a popup showing a new kind's card is left
// for a later arrival (the kind stays unmet).
TEST_F(Stall, AnArrivalWaitsOnlyForTheCardsSequenceAndANewKindWaitsForAFreeScreen)
{
    begin();
    steps(1);
    const GameShellHooks saved = gameShellHooks;
    static bool cardRunning = false;
    gameShellHooks.screenSequenceRunning = [](int index) {
        return cardRunning && index == uires::seq::SEQ_STALL_CUSTOMER_CARD;
    };
    Customer c(&SmoothieRecipe::recipes[0], 1 << 2);
    c.x = 192;
    c.y = 500;
    profile->tipsShown = 0;
    cardRunning = true;
    c.arrival = 0.999f;
    c.update(0.016f, *game);
    EXPECT_FLOAT_EQ(c.arrival, 0.99f) << "held while the card comes in";
    cardRunning = false;
    UIwidget root(UIrect{0, 0, 800, 600});
    UIwidget* holder = boardart::tree(uires::tree::TREE_POPUP_HOLDER);
    ASSERT_NE(holder, nullptr);
    UIwidget* const holderParent = holder->parent;
    if (!holderParent)
        root.addChild(holder);
    showPopup(uires::tree::TREE_STALL_STAR_TIP);
    ASSERT_TRUE(stallfx::popupShowing());
    c.update(0.016f, *game);
    EXPECT_FLOAT_EQ(c.arrival, 1) << "a popup does not hold the arrival";
    EXPECT_EQ(profile->tipsShown >> 2 & 1, 0) << "the kind is still unmet";
    showPopup(-1);
    Customer later(&SmoothieRecipe::recipes[0], 1 << 2);
    later.arrival = 0.999f;
    later.update(0.016f, *game);
    EXPECT_EQ(profile->tipsShown >> 2 & 1, 1) << "its card opens at a later arrival";
    gameShellHooks = saved;
    profile->tipsShown = 0x7F;
    showPopup(-1);
    if (!holderParent)
        root.removeChild(holder);
}

// The supply sets the level's own push rate ceiling, which the board's push
// rounds read: 0.125 while the board covers every need, 0.25 when a need is
// found among the first five customers.
TEST_F(Stall, TheSupplySetsTheLevelsPushRateCeilingThatTheBoardReads)
{
    begin();
    const SmoothieRecipe* order = game->menu.single(0);
    ASSERT_NE(order, nullptr);
    for (Customer*& k : game->blender->counter) {
        delete k;
        k = nullptr;
    }
    for (Customer* c = game->waitingCustomers; c; c = c->next)
        c->setOrder(order);
    emptyBoard();
    TilePicture* apple = findTilePicture(TileKind::kApple);
    // Twelve Apples: more than the five customers considered need.
    layWhole(apple, 12);
    GameParams* params = level->params();
    params->pushRateMin = 0;
    params->pushRateMax = 1;
    delete game->makeTile();
    EXPECT_FLOAT_EQ(params->pushRateMax, 0.125f) << "the board covers the first five customers";
    const float fill = 24.0f / (6.0f * static_cast<float>(columnLimit()));
    EXPECT_FLOAT_EQ(boardPushRate(fill, 24), 2 * (1.1f - fill) * 0.125f) << "the board's rate follows it";
    emptyBoard();
    delete game->makeTile();
    EXPECT_FLOAT_EQ(params->pushRateMax, 0.25f);
}

// A closed outer tube is the column's own tube switch: the board's push
// rounds pass over it and go on with the open ones, and its button does
// nothing.
TEST_F(Stall, AClosedTubeIsPassedOverByThePushRoundsAndItsButtonDoesNothing)
{
    begin();
    ASSERT_FALSE(game->tube(0)->enabled()) << "the left tube is not bought";
    EXPECT_FALSE(game->board->column(0)->feedable);
    EXPECT_TRUE(game->board->column(1)->feedable);
    LevelState::speedFactor = 50;
    int loaded = 0;
    for (int i = 0; i < 200 && !loaded; ++i) {
        game->board->pushStep(0.016f);
        loaded = game->tube(1)->hasTiles() || game->tube(1)->isPushing();
        EXPECT_FALSE(game->tube(0)->hasTiles()) << "the closed tube is never loaded";
    }
    EXPECT_TRUE(loaded) << "the round goes on past the closed tube";
    game->tube(0)->load(new Tile(findTilePicture(TileKind::kApple)->firstCell, false));
    EXPECT_FALSE(game->pushColumn(0));
    EXPECT_FALSE(game->tube(0)->isPushing());
}

// A Battery comes from the picture's own forced spawn; when that can make
// no tile, the supply goes on to the fruit with no further draw from the
// generator: one draw more than without the feature, the Battery's chance.
TEST_F(Stall, AFailedBatterySpawnGoesOnToTheFruitWithNoFurtherDraw)
{
    begin();
    profile->fruitSet.current = 2;
    currentLevelSet = &profile->fruitSet;
    FruitGame::run().iceEnabled = 0;
    TilePicture* battery = findTilePicture(stall::kBatteryKind);
    ASSERT_NE(battery, nullptr);
    battery->maxPerCell = 1;
    std::vector<Tile*> held;
    for (int k = 0; k < battery->cellCount; ++k)
        held.push_back(new Tile(battery->cell(k), false));
    ASSERT_EQ(battery->spawnTile(), nullptr) << "every cell at its limit";
    // The draws makeTile takes from the generator seeded with s.
    auto draws = [&](unsigned s) {
        qmSrand(s);
        Tile* t = game->makeTile();
        EXPECT_NE(t, nullptr);
        EXPECT_NE(t ? t->cell->picture->id : 0, stall::kBatteryKind);
        delete t;
        const unsigned after = qmRandState();
        qmSrand(s);
        for (int n = 0; n < 8; ++n, qmRand())
            if (qmRandState() == after)
                return n;
        return -1;
    };
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        profile->featureFlags = 0;
        const int plain = draws(seed);
        profile->featureFlags = stallfeature::kBattery;
        EXPECT_EQ(draws(seed), plain + 1);
    }
    for (Tile* t : held)
        delete t;
    battery->maxPerCell = 0;
}
