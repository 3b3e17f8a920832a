// The firework board: random-column drops with their fallback, topping a cell
// up, an offered picture's pieces, the motor sound of the launch tubes, the
// column lamps and the clips the board draws under.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "engine/Random.h"
#include "games/firework/RocketFrame.h"
#include "puzzle/PuzzleFixture.h"
#include "puzzle/StackGame.h"
#include "render/UIrect.h"
#include "state/LevelDef.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "support/ProjectLayout.h"

namespace {

class RocketFrameTest : public PuzzleTest {
protected:
    std::unique_ptr<LevelDef> level;
    std::unique_ptr<StackGame> game;
    TilePicture* rocket = nullptr;
    RocketFrame* frame = nullptr;

    void SetUp() override
    {
        PuzzleTest::SetUp();
        rocket = addPicture(0x2001, 1, 3); // cells 0 top, 1 middle, 2 bottom
        level = std::make_unique<LevelDef>(u"t", 0, 2, 0, 3, 4, 72.0f, 36.0f);
        level->setParams(new GameParams);
        game = std::make_unique<StackGame>();
        game->setup(level.get());
        currentGameManager = game.get();
        LevelState::maxColumnHeight = 12;
        LevelState::feedEnabled = 0; // only the tests push
        useBoard(4);
    }
    void TearDown() override
    {
        game.reset();
        clearPops();
        currentGameManager = nullptr;
        LevelState::level = nullptr;
        PuzzleTest::TearDown();
    }

    // Gives the controller a firework board of n columns, each with a tube,
    // where the firework game puts it.
    void useBoard(int n)
    {
        delete game->board;
        frame = new RocketFrame(600, 508, 0);
        frame->controller = game.get();
        frame->createColumns(n, 2);
        frame->x = 472;
        frame->y = 508;
        game->board = frame;
        frame->update(0);
    }

    Tile* stackOn(int column, int cell)
    {
        auto* t = new Tile(rocket->cell(cell), false);
        frame->column(column)->insertTiles(t, 0, 0, false);
        return t;
    }

    int columnOf(const Tile* t) const
    {
        for (int i = 0; frame->column(i); ++i)
            if (t->column == frame->column(i))
                return i;
        return -1;
    }

    int boardTiles() const { return frame->tileCount(); }
};

TEST_F(RocketFrameTest, DropAvoidsColumnsWhoseTopTheTileWouldContinue)
{
    // A middle cell continues downwards into the bottom cell: the three
    // columns topped by one refuse it, the empty one takes it.
    for (int i = 0; i < 3; ++i)
        stackOn(i, 2);
    for (int k = 0; k < 40; ++k) {
        Tile* t = game->dropTileInRandomColumn(new Tile(rocket->cell(1), false), 16);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(columnOf(t), 3) << k;
        t->column->deleteTile(t);
    }
    // A top cell continues into a middle, not a bottom: any column will do.
    std::set<int> used;
    for (int k = 0; k < 40; ++k) {
        Tile* t = game->dropTileInRandomColumn(new Tile(rocket->cell(0), false), 16);
        used.insert(columnOf(t));
        t->column->deleteTile(t);
    }
    EXPECT_EQ(used.size(), 4u);
}

TEST_F(RocketFrameTest, WhenEveryColumnRefusesTheFallbackDrawnAtTheFirstRefusalIsUsed)
{
    for (int i = 0; i < 4; ++i)
        stackOn(i, 2);
    std::set<int> fallbacks;
    for (unsigned seed = 1; seed < 40 * 7919; seed += 7919) {
        // The first draw picks a candidate, which refuses; the second is the
        // fallback over all four columns.
        qmSrand(seed);
        irand(4);
        const int fallback = irand(4);
        fallbacks.insert(fallback);
        auto* middle = new Tile(rocket->cell(1), false); // a new tile draws its phases
        qmSrand(seed);
        Tile* t = game->dropTileInRandomColumn(middle, 16);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(columnOf(t), fallback) << seed;
        t->column->deleteTile(t);
    }
    EXPECT_GT(fallbacks.size(), 1u);
}

TEST_F(RocketFrameTest, DropOnABoardWithoutColumnsDeletesTheTiles)
{
    useBoard(0);
    const int before = liveTileBlocks();
    auto* low = new Tile(rocket->cell(2), false);
    auto* high = new Tile(rocket->cell(1), false);
    low->up = high;
    high->down = low;
    EXPECT_EQ(game->dropTileInRandomColumn(low, 16), nullptr);
    EXPECT_EQ(liveTileBlocks(), before);
    game->topUpCellTiles(rocket->cell(0), 4, 16);
    game->dropPicturePieces(0x2001, 0);
    EXPECT_EQ(liveTileBlocks(), before);
}

TEST_F(RocketFrameTest, TopUpDropsOnlyTheTilesMissingFromTheCount)
{
    const struct {
        int live, dropped;
    } cases[] = {{0, 4}, {2, 2}, {4, 0}, {5, 0}};
    for (const auto& c : cases) {
        TileList elsewhere;
        for (int i = 0; i < c.live; ++i)
            elsewhere.push(new Tile(rocket->cell(1), false), true);
        const int before = boardTiles();
        game->topUpCellTiles(rocket->cell(1), 4, 16);
        EXPECT_EQ(boardTiles() - before, c.dropped) << c.live;
        EXPECT_EQ(rocket->cell(1)->useCount(), std::max(c.live, 4)) << c.live;
        for (int i = 0; frame->column(i); ++i)
            while (Tile* t = frame->column(i)->bottom)
                frame->column(i)->deleteTile(t);
    }
}

TEST_F(RocketFrameTest, PicturePiecesDropBottomTopThenOneToThreeMiddles)
{
    // On one column the tiles stack in the order they were dropped.
    useBoard(1);
    std::set<int> middleCounts;
    for (int seed = 0; seed < 30; ++seed) {
        game->dropPicturePieces(0x2001, 0);
        std::vector<int> cells;
        Stack* c = frame->column(0);
        for (Tile* t = c->bottom; t; t = t->up)
            cells.push_back(t->cell->index);
        ASSERT_GE(cells.size(), 3u) << seed;
        ASSERT_LE(cells.size(), 5u) << seed;
        EXPECT_EQ(cells[0], 2) << seed;
        EXPECT_EQ(cells[1], 0) << seed;
        for (size_t i = 2; i < cells.size(); ++i)
            EXPECT_EQ(cells[i], 1) << seed;
        middleCounts.insert(static_cast<int>(cells.size()) - 2);
        while (Tile* t = c->bottom)
            c->deleteTile(t);
    }
    EXPECT_EQ(middleCounts, (std::set<int>{1, 2, 3}));
}

TEST_F(RocketFrameTest, OfferedMiddlesCarryCoinsPastTheLiveCoinCap)
{
    level->params()->coinChance = 1.0f;
    tileCoinCount = kMaxTileCoins;
    game->dropPicturePieces(0x2001, 3);
    int coins = 0;
    for (int i = 0; frame->column(i); ++i)
        for (Tile* t = frame->column(i)->bottom; t; t = t->up) {
            EXPECT_EQ(t->coin != nullptr, t->cell->index == 1);
            coins += t->coin ? 1 : 0;
        }
    EXPECT_EQ(coins, 3);
    EXPECT_EQ(tileCoinCount, kMaxTileCoins + 3);
    game->dropPicturePieces(0x9999, 0); // no such picture: nothing
    EXPECT_EQ(boardTiles(), 5);
}

TEST_F(RocketFrameTest, TheMotorSoundsOnceWhenAPushStartsAndOnceWhenItEnds)
{
    // One tube, then two tubes pushing together as a two-wide piece does.
    for (int together : {1, 2}) {
        useBoard(4);
        for (int i = 0; i < together; ++i) {
            PushIn* p = frame->column(1 + i)->pushIn;
            p->load(new Tile(rocket->cell(2), false));
            for (int k = 0; k < 30; ++k)
                frame->update(0.016f); // settle into the tube
        }
        fx.played.clear();
        for (int i = 0; i < together; ++i)
            frame->column(1 + i)->pushIn->pushNow(); // the push button, between board steps
        auto motorSounds = [&] { return std::count(fx.played.begin(), fx.played.end(), Sfx::Motor); };
        frame->update(0.016f);
        EXPECT_EQ(motorSounds(), 1) << together;
        bool ended = false;
        for (int k = 0; k < 300 && !ended; ++k) {
            frame->update(0.016f);
            ended = !frame->column(1)->pushIn->pushing;
        }
        ASSERT_TRUE(ended) << together;
        EXPECT_EQ(motorSounds(), 2) << together;
        for (int k = 0; k < 200; ++k)
            frame->update(0.016f); // the tube settles back
        EXPECT_FALSE(frame->column(1)->pushIn->isPushing());
        EXPECT_EQ(motorSounds(), 2) << together;
        EXPECT_EQ(frame->column(1)->bottom->cell, rocket->cell(2)); // fired into the column
    }
}

TEST_F(RocketFrameTest, ALampIsFullAfterTenPassesWithARocketLeavingItsColumn)
{
    useBoard(3);
    stackOn(0, 2)->flags |= Tile::Popping; // leaving from the bottom
    stackOn(1, 2);                         // standing
    stackOn(2, 2);
    stackOn(2, 1)->flags |= Tile::Popping; // leaving, but not from the bottom
    auto lamp = [&](int i) { return static_cast<RocketStack*>(frame->column(i)); };
    for (int pass = 0; pass < 9; ++pass)
        frame->update(0.016f);
    EXPECT_LT(lamp(0)->glowTarget, 1.0f);
    frame->update(0.016f);
    EXPECT_FLOAT_EQ(lamp(0)->glowTarget, 1.0f);
    for (int k = 0; k < 100; ++k)
        frame->update(0.016f);
    EXPECT_FLOAT_EQ(lamp(0)->glowTarget, 1.0f);
    EXPECT_FLOAT_EQ(lamp(0)->glow, 1.0f); // eased up at one per second
    EXPECT_EQ(lamp(1)->glowTarget, 0.0f);
    EXPECT_EQ(lamp(2)->glowTarget, 0.0f);

    // Without the completion pass nothing brightens.
    useBoard(1);
    stackOn(0, 2)->flags |= Tile::Popping;
    frame->completionEnabled = 0;
    for (int k = 0; k < 10; ++k)
        frame->update(0.016f);
    EXPECT_EQ(lamp(0)->glowTarget, 0.0f);
}

class RocketFrameDrawTest : public RocketFrameTest {
protected:
    void SetUp() override
    {
        bytes = projectUiBytes();
        ASSERT_FALSE(bytes.empty()) << "the sample layout is not built";
        QMByteBuffer stream(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        resources = std::make_unique<UIResourceSet>();
        RecordingRenderer loading; // pictures are made for the current renderer
        ASSERT_TRUE(resources->load(stream));
        uiResources = resources.get();
        RocketFrameTest::SetUp();
    }
    void TearDown() override
    {
        RocketFrameTest::TearDown();
        uiResources = nullptr;
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<UIResourceSet> resources;
};

TEST_F(RocketFrameDrawTest, EveryPassIsDrawnInsideItsClipAndTheClipIsRestored)
{
    useBoard(6);
    for (int i = 0; i < 6; ++i) {
        stackOn(i, 2);
        frame->column(i)->pushIn->load(new Tile(rocket->cell(1), false));
    }
    frame->column(2)->pushIn->raise = 0.5f; // a tube halfway through its push
    static_cast<PushIn_Rocket*>(frame->column(4)->pushIn)->glow = 0.5f;
    frame->update(0);

    for (bool clipsTake : {true, false}) {
        RecordingRenderer g;
        g.setClipRect(0, 0, 800, 600);
        g.clipResult = clipsTake;
        g.calls.clear();
        frame->draw(&g);

        using Clip = std::vector<float>;
        const Clip screen{0, 0, 800, 600};
        const Clip upper{172, 492, 608, 16}, lower{172, 492, 608, 32};
        std::vector<Clip> tubes;
        for (Stack* c = frame->lastColumn; c; c = c->leftColumn) {
            const PushIn* p = c->pushIn;
            tubes.push_back({static_cast<float>(static_cast<int>(p->x - 48)), 0, 96,
                             static_cast<float>(static_cast<int>(1.5f * 160 + p->y - 4))});
        }
        std::vector<Clip> expected{upper, screen};
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1)
                expected.insert(expected.end(), {lower, screen});
            for (const Clip& t : tubes)
                expected.insert(expected.end(), {t, t, screen});
        }
        std::vector<Clip> clips;
        QMSprite* strip = uiResources->images.get(uires::img::IMG_TUBE_BAND);
        QMSprite* tube = uiResources->images.get(uires::img::IMG_TUBE);
        const Clip* current = &screen;
        int stripDraws = 0, tubeDraws = 0;
        for (const RecordedCall& call : g.calls) {
            if (call.op == "setClipRect") {
                clips.push_back(call.args);
                current = clipsTake ? &clips.back() : &screen;
                continue;
            }
            if (call.sprite == strip) {
                ++stripDraws;
                EXPECT_TRUE(*current == upper || *current == lower) << "a rail strip outside the rail's clip";
            }
            if (call.sprite == tube)
                ++tubeDraws;
        }
        EXPECT_EQ(clips, expected) << clipsTake;
        int x, y, w, h;
        g.getClipRect(x, y, w, h);
        EXPECT_EQ((Clip{float(x), float(y), float(w), float(h)}), screen);
        // Six strips and their two end strokes in each rail pass; the tubes'
        // back, front and cap twice over, and the one highlight.
        EXPECT_EQ(stripDraws, clipsTake ? 2 * 6 * 3 : 0);
        EXPECT_EQ(tubeDraws, 2 * (6 * 3 + 1));
    }
}

// While a tube pushes, its column's strips part: the upper one rises from
// (y - 16, y) and the lower one sinks from (y - 5, y + 16), each by 16 px at
// the full push, out of clips that end at y and at y + 16.
TEST_F(RocketFrameDrawTest, TheRailsPartOutOfTheirClipsWhileATubePushes)
{
    useBoard(6);
    QMSprite* strip = uiResources->images.get(uires::img::IMG_TUBE_BAND);
    const float y = frame->y;
    for (float p : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(p);
        frame->column(2)->pushIn->raise = p;
        RecordingRenderer g;
        g.setClipRect(0, 0, 800, 600);
        g.calls.clear();
        frame->draw(&g);
        // The rails' clips (the board's width), then each pass's six strips,
        // right to left.
        std::vector<std::vector<float>> clips, strips[2];
        int pass = -1;
        for (const RecordedCall& call : g.calls) {
            if (call.op == "setClipRect" && call.args[2] == 608) {
                clips.push_back(call.args);
                ++pass;
            } else if (call.sprite == strip && call.op == "drawSpriteCoords" && pass >= 0 && pass < 2) {
                strips[pass].push_back(call.args);
            }
        }
        ASSERT_GE(clips.size(), 2u);
        EXPECT_EQ(clips[0][1], y - 16);
        EXPECT_EQ(clips[0][3], 16);
        EXPECT_EQ(clips[1][1], y - 16);
        EXPECT_EQ(clips[1][3], 32);
        ASSERT_EQ(strips[0].size(), 6u);
        ASSERT_EQ(strips[1].size(), 6u);
        for (int i = 0; i < 6; ++i) {
            const float q = i == 3 ? p : 0; // the pushing column, third from the right
            EXPECT_FLOAT_EQ(strips[0][i][1], y - 16 - 16 * q) << i;
            EXPECT_FLOAT_EQ(strips[0][i][3], y - 16 * q) << i;
            EXPECT_FLOAT_EQ(strips[1][i][1], y - 5 + 16 * q) << i;
            EXPECT_FLOAT_EQ(strips[1][i][3], y + 16 + 16 * q) << i;
        }
    }
}

} // namespace
