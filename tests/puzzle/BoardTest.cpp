#include "PuzzleFixture.h"

#include <functional>
#include <limits>
#include <memory>

#include "games/firework/FireworkPop.h"
#include "games/tiki/VolcanoPop.h"
#include "puzzle/BoardArt.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/StackHand.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "support/ProjectLayout.h"
#include "support/RecordingRenderer.h"
#include "ui/UIResourceSet.h"

namespace {

using BoardTest = PuzzleTest;

// A column of tiles at the given rows (cells of one 1x1 picture).
std::unique_ptr<Stack> columnAt(SubImage* cell, std::initializer_list<float> rows)
{
    auto s = std::make_unique<Stack>();
    for (float r : rows) {
        Tile* t = new Tile(cell, false);
        s->insertTiles(t, r, 0, false);
    }
    return s;
}

Tile* chainOf(SubImage* cell, int n)
{
    Tile* first = nullptr;
    Tile* last = nullptr;
    for (int i = 0; i < n; ++i) {
        Tile* t = new Tile(cell, false);
        t->row = static_cast<float>(i);
        if (last) {
            last->up = t;
            t->down = last;
        } else {
            first = t;
        }
        last = t;
    }
    return first;
}

void deleteChain(Tile* t)
{
    while (t) {
        Tile* n = t->up;
        delete t;
        t = n;
    }
}

TEST_F(BoardTest, LandingRows)
{
    TilePicture* p = addPicture(0x4000, 1, 1);
    auto col = columnAt(p->cell(0), {0, 3});
    struct Case {
        int n;
        float at;
        float expected;
    } cases[] = {
        {2, 0, 1},       // the gap 1..2 fits two
        {3, 0, 4},       // three go above the top
        {1, 10, 10},     // above the top it stays where it is
        {1, 1.5f, 1.5f}, // inside a gap that fits, it stays
    };
    for (const Case& c : cases) {
        Tile* chain = chainOf(p->cell(0), c.n);
        EXPECT_FLOAT_EQ(col->landingRow(chain, c.at), c.expected) << c.n << " at " << c.at;
        deleteChain(chain);
    }
}

TEST_F(BoardTest, TileUpdateResultsByPopManager)
{
    TilePicture* p = addPicture(0x4000, 1, 1);
    registerPopMgr(fireworkPopMgr);
    StackFrame frame(72, 100);
    frame.createColumns(1, 0);
    struct Case {
        PopMgr* mgr;
        int firstResult;
        int stepsToRemoval; // 16 ms steps until 0
    } cases[] = {
        {fireworkPopMgr, -1, 32},    // hidden at once, then 0.5 s
        {tikiVolcanoPopMgr, -1, 63}, // hidden at once, then 1 s
        {expandingPopMgr, 1, 31},    // visible all through 0.5 s
    };
    for (const Case& c : cases) {
        Tile* t = new Tile(p->cell(0), false);
        frame.firstColumn->insertTiles(t, 0, 0, false);
        t->popManager = c.mgr;
        t->flags |= Tile::Popping;
        EXPECT_EQ(t->update(0.016f), c.firstResult);
        int steps = 1, hidden = 0, result = 1;
        while (steps < 200 && (result = t->update(0.016f)) != 0) {
            hidden += result == -1;
            ++steps;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(hidden, 0); // hidden exactly once
        EXPECT_NEAR(steps, c.stepsToRemoval, 1);
        frame.firstColumn->deleteTile(t);
    }
    // Without a frame the finished pop keeps the tile.
    Tile loose(p->cell(0), false);
    loose.popManager = expandingPopMgr;
    loose.flags |= Tile::Popping;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(loose.update(0.016f), 1);
}

TEST_F(BoardTest, RowZeroStopsATileAndRowHalfKeepsFalling)
{
    TilePicture* p = addPicture(0x4000, 1, 1);
    Tile a(p->cell(0), false), b(p->cell(0), false);
    a.speed = b.speed = 0.3f;
    b.row = 0.5f;
    a.update(0.016f);
    b.update(0.016f);
    EXPECT_EQ(a.speed, 0.0f);
    EXPECT_EQ(b.speed, 0.3f);
}

TEST_F(BoardTest, TileListKeepsPiecesWhole)
{
    TilePicture* p = addPicture(0x100, 1, 2);
    TileList list;
    Tile* lone = new Tile(p->cell(0), false);
    Tile* low = new Tile(p->cell(1), false);
    Tile* high = new Tile(p->cell(0), false);
    low->flags |= Tile::JoinUp;
    high->flags |= Tile::JoinDown;
    low->up = high;
    high->down = low;
    list.push(lone, true);
    list.push(low, true);
    EXPECT_EQ(list.count, 3);
    list.shuffle(3, 0); // a deal of 0 still brings everything back
    EXPECT_EQ(list.count, 3);
    int pieces = 0, tiles = 0;
    while (Tile* piece = list.pop()) {
        ++pieces;
        for (Tile* t = piece; t; t = t->up)
            ++tiles;
        deleteChain(piece);
    }
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(tiles, 3);
    EXPECT_EQ(list.count, 0);
}

TEST_F(BoardTest, CountedCoinsLeaveTheCountOnceAndClonesNever)
{
    TilePicture* p = addPicture(0x100, 1, 2);
    std::vector<std::unique_ptr<Tile>> tiles;
    for (int i = 0; i < 6; ++i) {
        tiles.emplace_back(new Tile(p->cell(0), false));
        attachCountedCoin(tiles.back().get());
    }
    EXPECT_EQ(tileCoinCount, 5); // the sixth is refused
    EXPECT_EQ(tiles[5]->coin, nullptr);
    std::unique_ptr<Tile> copy(tiles[0]->clone(true));
    ASSERT_TRUE(copy->coin);
    copy.reset();
    EXPECT_EQ(tileCoinCount, 5);
    freeTileCoin(tiles[1].get());
    EXPECT_EQ(tileCoinCount, 4);
    tiles.clear();
    EXPECT_EQ(tileCoinCount, 0);
}

TEST_F(BoardTest, APopDeletedFirstLeavesItsBoardTileUnlinked)
{
    // Under AddressSanitizer a write into the freed copy would be reported.
    TilePicture* p = addPicture(0x4000, 1, 1);
    registerPopMgr(expandingPopMgr);
    for (int way = 0; way < 3; ++way) {
        auto* t = new Tile(p->cell(0), false);
        expandingPopMgr->beginPop(7);
        expandingPopMgr->addTile(t);
        expandingPopMgr->endPop();
        ASSERT_TRUE(t->follower);
        if (way == 0)
            expandingPopMgr->clear();
        else if (way == 1)
            delete expandingPopMgr->takePop(7);
        else
            clearPops();
        EXPECT_EQ(t->follower, nullptr);
        t->update(0.016f);
        delete t;
        registerPopMgr(expandingPopMgr);
    }
    // The other way round: the board tile goes first, then the pop.
    auto* t = new Tile(p->cell(0), false);
    expandingPopMgr->beginPop(8);
    expandingPopMgr->addTile(t);
    expandingPopMgr->endPop();
    t->x = 50;
    delete t;
    expandingPopMgr->startPop(8);
    expandingPopMgr->update(0.016f);
    EXPECT_EQ(expandingPopMgr->activeCount(), 1);
}

TEST_F(BoardTest, PopKeysAndOwnership)
{
    PopMgr& m = *expandingPopMgr;
    m.beginPop(5);
    m.endPop();
    m.beginPop(5);
    Pop* newest = m.current;
    m.endPop();
    m.beginPop(6);
    m.beginPop(9); // a begin without an end does not leak the open pop
    m.endPop();
    m.startPop(5);
    EXPECT_EQ(m.active, newest);
    EXPECT_EQ(m.pendingCount(), 2);
    Pop* taken = m.takePop(9);
    ASSERT_TRUE(taken);
    delete taken;
    m.cancelPop(42); // no such key
    EXPECT_EQ(m.pendingCount(), 1);
    EXPECT_EQ(registerPopMgr(nullptr), nullptr);
    registerPopMgr(&m);
    registerPopMgr(fruitPopMgr);
    EXPECT_EQ(defaultPopMgr, &m);
    EXPECT_TRUE(isFxBusy());
    clearPops();
    EXPECT_EQ(defaultPopMgr, nullptr);
    EXPECT_FALSE(isFxBusy());
}

TEST_F(BoardTest, ExplosionsMakeDebrisBySize)
{
    struct DebrisFx : RecordingFx {
        int debris = 0;
        void explosionDebris(float, float, float) override { ++debris; }
    } dfx;
    setBoardFx(&dfx);
    for (auto [size, expected] : {std::pair{0.0f, 2}, {2.0f, 4}}) {
        dfx.debris = 0;
        addExplosion(0, 0, size);
        for (int i = 0; i < 20; ++i)
            updatePops(0.016f);
        EXPECT_EQ(dfx.debris, expected);
        EXPECT_EQ(liveExplosions(), 0);
    }
    setBoardFx(&fx);
}

// A column that stands at the maximum height for 10 s collapses, whoever
// holds it: a board's, a loose one (a tube's, a lifted group's) and the
// hand's, whose update then answers false as the board's does. A decided
// level holds the timer short of it.
TEST_F(BoardTest, EveryColumnAtTheLimitCollapsesAfterTenSeconds)
{
    TilePicture* p = addPicture(0x4000, 1, 1);
    LevelState::maxColumnHeight = 4;
    StackFrame frame(72, 400);
    frame.createColumns(1, 0);
    for (int i = 0; i < 4; ++i)
        frame.firstColumn->insertTiles(new Tile(p->cell(0), false), static_cast<float>(i), 0, false);
    int steps = 0;
    while (frame.update(0.1f) && steps < 200)
        ++steps;
    EXPECT_NEAR(steps, 100, 1);
    EXPECT_EQ(frame.firstColumn->count, 0u);
    auto loose = columnAt(p->cell(0), {0, 1, 2, 3, 4});
    steps = 0;
    while (loose->update(0.1f, 0) && steps < 200)
        ++steps;
    EXPECT_NEAR(steps, 100, 1);
    EXPECT_EQ(loose->count, 0u);
    StackHand hand(72, 0);
    auto* held = new Stack;
    for (int i = 0; i < 4; ++i)
        held->insertTiles(new Tile(p->cell(0), false), static_cast<float>(i), 0, false);
    hand.appendColumn(held);
    steps = 0;
    while (hand.update(0.1f) && steps < 200)
        ++steps;
    EXPECT_NEAR(steps, 100, 1);
    EXPECT_EQ(held->count, 0u);
    // A decided level holds the timer short of the collapse.
    LevelState::won = 1;
    for (int i = 0; i < 4; ++i)
        frame.firstColumn->insertTiles(new Tile(p->cell(0), false), static_cast<float>(i), 0, false);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(frame.update(0.1f));
    EXPECT_FLOAT_EQ(frame.firstColumn->danger, 9.9f);
}

TEST_F(BoardTest, ATileAtNoFiniteRowEndsTheColumnsDraw)
{
    // A board whose tiles have no height puts a held piece at an infinite
    // row; drawing the columns must still end, the finite tiles drawn.
    TilePicture* p = addPicture(0x4000, 1, 1);
    StackFrame frame(72, 400);
    frame.createColumns(2, 0);
    frame.firstColumn->insertTiles(new Tile(p->cell(0), false), 0, 0, false);
    frame.firstColumn->insertTiles(new Tile(p->cell(0), false), 1, 0, false);
    Stack* second = frame.firstColumn->rightColumn;
    ASSERT_NE(second, nullptr);
    second->insertTiles(new Tile(p->cell(0), false), 3.5f, 0, false);
    frame.firstColumn->insertTiles(new Tile(p->cell(0), false), std::numeric_limits<float>::infinity(), 0, false);
    RecordingRenderer g;
    frame.draw(&g);
    SUCCEED() << "the draw returned";
}

// Every frame chooses the tube pictures from the running level as it is
// made: a board of the firework modes stands in the scene's tubes (widgets
// 1801 and 1804 of tree 183) with its bands, any other board shows the bands
// only in a challenge round and not in the memory pairs, and a frame made
// with no level running shows none.
TEST_F(BoardTest, EachFrameChoosesItsTubesFromTheRunningLevel)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    UIwidget* back = boardart::widget(uires::tree::TREE_FIREWORK_SCENE, uires::wid::W_TUBE_BACK);
    UIwidget* front = boardart::widget(uires::tree::TREE_FIREWORK_SCENE, uires::wid::W_TUBE_FRONT);
    ASSERT_TRUE(back && front);
    struct Case {
        const char* what;
        int kind, mode;
        bool challenge, level;
        uint8_t shown;
        bool widgets;
    } cases[] = {
        {"a firework level", GameKind::kRocket, BoardMode::kFirework, false, true, 1, true},
        {"a fuse round", GameKind::kFuse, BoardMode::kFuse, true, true, 1, true},
        {"a tiki level", GameKind::kTiki, BoardMode::kTiki, false, true, 0, false},
        {"a challenge round", GameKind::kBash, BoardMode::kBash, true, true, 1, false},
        {"the memory pairs", GameKind::kSnap, BoardMode::kSnap, true, true, 0, false},
        {"no level", 0, 0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelDef def(u"t", c.kind, c.mode, 0, 3, 6, 72.0f, 36.0f);
        def.challengeRound = c.challenge ? 1 : 0;
        LevelState::level = c.level ? &def : nullptr;
        showTubes = c.shown ? 0 : 1;
        tubeBack = tubeFront = c.widgets ? nullptr : front;
        StackFrame frame(200, 400);
        EXPECT_EQ(showTubes, c.shown);
        EXPECT_EQ(tubeBack, c.widgets ? back : nullptr);
        EXPECT_EQ(tubeFront, c.widgets ? front : nullptr);
        // A hand made in the level chooses the same.
        showTubes = c.shown ? 0 : 1;
        StackHand hand(72, 0);
        EXPECT_EQ(showTubes, c.shown);
    }
    LevelState::level = nullptr;
}

// The strips the columns stand on, both 16 px of image 27 whatever its
// rectangles' heights: the upper one behind the feet, the lower one from 5 px
// above them; at the full raise each has slid 16 px, apart. Each clip gets
// the values the board passes, the right end and the floor line among them.
// The bands and the feeders' tubes are the rack's, images 27 and 26, on
// every game's board (a game with pictures of its own draws them itself).
TEST_F(BoardTest, TheDeckStripsShowSixteenPixelsAndSlideSixteenAtTheFullRaise)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    LevelDef tiki(u"t", GameKind::kTiki, BoardMode::kTiki, 0, 3, 6, 72.0f, 36.0f);
    LevelState::level = &tiki; // a game that registered its own base pictures
    StackFrame frame(200, 400);
    frame.x = 300;
    frame.y = 500;
    frame.createColumns(2, 2);
    QMSprite* bands = boardart::image(uires::img::IMG_TUBE_BAND);
    QMSprite* tube = boardart::image(uires::img::IMG_TUBE);
    ASSERT_TRUE(bands && tube);
    for (float raise : {0.0f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "raise " << raise);
        frame.firstColumn->pushIn->raise = raise;
        RecordingRenderer g;
        frame.drawDeck(&g);
        const auto clips = g.callsOf("setClipRect");
        const auto strips = g.callsOf("drawSpriteCoords");
        ASSERT_EQ(strips.size(), 2u);
        ASSERT_GE(clips.size(), 3u);
        // The upper strip: clip (x - 100, y - 16, x + 108, y), drawn from y - 16 - 16R to y - 16R.
        EXPECT_EQ(clips[0].args, (std::vector<float>{200, 484, 408, 500}));
        EXPECT_FLOAT_EQ(strips[0].args[1], 484 - 16 * raise);
        EXPECT_FLOAT_EQ(strips[0].args[3], 500 - 16 * raise);
        // The lower strip: clip (x - 100, y - 5, x + 108, 16), drawn from y - 5 + 16R to y + 16 + 16R.
        EXPECT_EQ(clips[2].args, (std::vector<float>{200, 495, 408, 16}));
        EXPECT_FLOAT_EQ(strips[1].args[1], 495 + 16 * raise);
        EXPECT_FLOAT_EQ(strips[1].args[3], 516 + 16 * raise);
        for (const auto& strip : strips)
            EXPECT_EQ(strip.sprite, bands);
    }
    RecordingRenderer g;
    frame.firstColumn->pushIn->draw(&g);
    const auto pictures = g.callsOf("drawSpriteCoords");
    ASSERT_EQ(pictures.size(), 2u) << "the tube and its cap";
    for (const auto& picture : pictures)
        EXPECT_EQ(picture.sprite, tube);
    LevelState::level = nullptr;
}

// A tile joined to the right adds the bridge right of its right connector:
// 26 px wide at the nominal size whatever its rectangle's width, its own
// height, ending 11 px above the tile's bottom edge.
TEST_F(BoardTest, TheRightBridgeIsTwentySixPixelsWide)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    UIrect* bridge = layout.set().rects.get(uires::rect::RECT_CONNECTOR_BRIDGE);
    const UIrect* right = layout.set().rects.get(uires::rect::RECT_CONNECTOR_RIGHT);
    ASSERT_TRUE(bridge && right);
    bridge->w = 40;
    TilePicture* p = addPicture(0x2001, 1, 3);
    Tile t(p->cell(1), false);
    t.flags |= Tile::JoinRight;
    RecordingRenderer g;
    t.drawLinks(&g, 100, 200, 1.5f, 0.5f);
    const auto pieces = g.callsOf("drawSpriteCoordsColour");
    ASSERT_EQ(pieces.size(), 3u) << "left end, right connector, bridge";
    const auto& b = pieces[2].args;
    EXPECT_FLOAT_EQ(b[0], 100 + right->w * 1.5f);
    EXPECT_FLOAT_EQ(b[2] - b[0], 26 * 1.5f);
    EXPECT_FLOAT_EQ(b[3], 200 - 11 * 0.5f);
    EXPECT_FLOAT_EQ(b[3] - b[1], bridge->h * 0.5f);
}

// A special tile's overlay keeps its upper half at full strength while it
// pops; the glows fade with the overlay's alpha, 1 - 2 x the pop's progress.
TEST_F(BoardTest, APoppingOverlayKeepsItsUpperHalfAtFullStrength)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    TilePicture* p = addPicture(0x4000, 1, 1);
    Tile t(p->cell(0), false);
    t.overlayId = 70;
    for (float progress : {0.0f, 0.25f, 0.4f}) {
        SCOPED_TRACE(testing::Message() << "progress " << progress);
        t.flags |= Tile::Popping;
        t.popProgress = progress;
        RecordingRenderer g;
        t.drawBack(&g, 0, 0, 1);
        const auto halves = g.callsOf("drawSpriteCoordsColour");
        ASSERT_EQ(halves.size(), 1u) << "the upper half alone: nothing joined below";
        EXPECT_EQ(halves[0].colour >> 24, 255u);
        const auto glows = g.callsOf("drawSpritePointsSubColour");
        ASSERT_FALSE(glows.empty());
        const float a = 1 - 2 * progress;
        EXPECT_LE(glows[0].colour >> 24, static_cast<uint32_t>(255 * a) + 1);
    }
}

TEST_F(BoardTest, PushRateTable)
{
    struct Case {
        float fill;
        int tiles;
        float expected;
    } cases[] = {
        {0.5f, 9, 2.0f}, // few tiles: always 2
        {0.0f, 10, 2 * 1.1f * 0.25f},
        {1.0f, 60, 2 * 0.1f * 0.25f},
        {1.05f, 63, 0.025f}, // an overfull board slows on to fill 1.1
        {1.08f, 65, 0.01f},
        {1.2f, 80, 0.0f}, // past 1.1 it stays at the minimum
    };
    for (const Case& c : cases)
        EXPECT_NEAR(boardPushRate(c.fill, c.tiles), c.expected, 1e-6f) << c.fill;
}

// A controller that deals what the test scripts: makeTile and
// makeTileAvoiding each call their own maker, and every piece given back is
// counted and deleted.
struct ScriptedGame : StackGame {
    std::function<Tile*()> maker, avoider;
    int made = 0, givenBack = 0;
    Tile* makeTile() override
    {
        ++made;
        return maker ? maker() : nullptr;
    }
    Tile* makeTileAvoiding(SubImage*) override { return avoider ? avoider() : makeTile(); }
    void recycleTiles(TileList* list) override
    {
        givenBack += list->count;
        list->clear();
    }
};

class FeedTest : public BoardTest {
protected:
    TilePicture* tall = nullptr; // 1 x 2: cell 0 over cell 1
    TilePicture* wide = nullptr; // 2 x 1
    ScriptedGame game;
    std::unique_ptr<StackFrame> frame;
    void SetUp() override
    {
        BoardTest::SetUp();
        tall = addPicture(0x4000, 1, 2);
        wide = addPicture(0x4001, 2, 1);
        frame = std::make_unique<StackFrame>(300, 400);
        frame->controller = &game;
        frame->createColumns(3, 2);
    }
    void TearDown() override
    {
        frame.reset();
        BoardTest::TearDown();
    }
    Tile* widePiece()
    {
        Tile* a = new Tile(wide->cell(0), false);
        Tile* b = new Tile(wide->cell(1), false);
        a->up = b;
        b->down = a;
        a->flags |= Tile::JoinRight;
        b->flags |= Tile::JoinLeft;
        return a;
    }
    unsigned tubeCount(int i) const { return frame->column(i)->pushIn->tube->count; }
};

// The 21st candidate for a column is loaded whatever it is: a wide piece
// that fits after 20 pieces set aside for continuing the column's bottom
// picture fills its two columns, and the round passes the second.
TEST_F(FeedTest, TheTwentyFirstCandidateIsLoadedEvenWhenWide)
{
    frame->column(0)->insertTiles(new Tile(tall->cell(0), false), 0, 0, false);
    game.maker = [&]() -> Tile* { return game.made <= 20 ? new Tile(tall->cell(1), false) : widePiece(); };
    EXPECT_TRUE(frame->pushTileInto(0));
    EXPECT_EQ(game.made, 21);
    EXPECT_EQ(game.givenBack, 20);
    EXPECT_EQ(tubeCount(0), 1u);
    EXPECT_EQ(tubeCount(1), 1u);
    EXPECT_FLOAT_EQ(frame->pushRows, 1);
}

// A column whose pieces would all be too wide for the columns left is not
// loaded: after 20 set aside the round waits at it with every piece given
// back (without the bound a maker that only deals wide pieces never ends).
TEST_F(FeedTest, AWidePieceThatNeverFitsStopsAfterTwentySetAside)
{
    game.maker = [&]() -> Tile* { return game.made <= 1000 ? widePiece() : nullptr; };
    EXPECT_FALSE(frame->pushTileInto(2));
    EXPECT_EQ(game.made, 21);
    EXPECT_EQ(game.givenBack, 42);
    EXPECT_EQ(tubeCount(2), 0u);
}

// A wide piece whose neighbour's tube is busy is replaced by the avoiding
// maker; a wide replacement would stack both its cells in one tube, so it is
// set aside too and the next piece is loaded.
TEST_F(FeedTest, AWideReplacementIsSetAsideLikeTheWidePieceItReplaces)
{
    frame->column(1)->pushIn->load(new Tile(tall->cell(0), false));
    int avoided = 0;
    game.maker = [&]() -> Tile* { return game.made == 1 ? widePiece() : new Tile(tall->cell(0), false); };
    game.avoider = [&]() -> Tile* { return ++avoided == 1 ? widePiece() : new Tile(tall->cell(1), false); };
    EXPECT_TRUE(frame->pushTileInto(0));
    EXPECT_EQ(tubeCount(0), 1u) << "one plain piece, not a wide piece's two cells";
    const Tile* loaded = frame->column(0)->pushIn->tube->bottom;
    EXPECT_FALSE(loaded->flags & Tile::JoinMask);
    EXPECT_EQ(game.givenBack, 4);
}

// A wide piece asks of the columns it reaches only that their tubes and
// waiting chains are empty: a column kept out of the push rounds (not
// feedable) still takes its cell, and the round passes it.
TEST_F(FeedTest, AWidePieceFillsANeighbourKeptOutOfTheRounds)
{
    frame->column(1)->feedable = 0;
    game.maker = [&]() -> Tile* { return game.made <= 100 ? widePiece() : nullptr; };
    EXPECT_TRUE(frame->pushTileInto(0));
    EXPECT_EQ(game.made, 1);
    EXPECT_EQ(tubeCount(0), 1u);
    EXPECT_EQ(tubeCount(1), 1u);
    EXPECT_FLOAT_EQ(frame->pushRows, 1);
}

// A busy neighbour with makers that deal only wide pieces: after 20 set
// aside the round waits at the column with every piece given back, where
// setting each wide replacement aside would keep drawing for ever.
TEST_F(FeedTest, WideReplacementsForABusyNeighbourStopAfterTwentySetAside)
{
    frame->column(1)->pushIn->load(new Tile(tall->cell(0), false));
    int replacements = 0;
    game.maker = [&]() -> Tile* { return game.made <= 1000 ? widePiece() : nullptr; };
    game.avoider = [&]() -> Tile* { return ++replacements <= 1000 ? widePiece() : nullptr; };
    EXPECT_FALSE(frame->pushTileInto(0));
    EXPECT_EQ(game.made, 21);
    EXPECT_EQ(game.givenBack, 84);
    EXPECT_EQ(tubeCount(0), 0u);
}

class ScoreCounter : public HudCounter {
public:
    float v = 0;
    float& target() override { return v; }
    void setValue(int n) override { v = static_cast<float>(n); }
};

class Button : public HudPowerup {
public:
    explicit Button(int c) : cost_(c), w_(UIrect{}) {}
    int cost() const override { return cost_; }
    UIwidget* widget() override { return &w_; }

private:
    int cost_;
    UIwidget w_;
};

TEST_F(BoardTest, PowerupArmToggleAndSpend)
{
    Button rainbow(10), remove(5);
    hudPowerups[0] = &rainbow;
    hudPowerups[1] = &remove;
    LevelState::powerupPoints = 7;
    GameManager::armPowerup(&remove);
    EXPECT_EQ(LevelState::armedPowerup, &remove);
    GameManager::armPowerup(&remove); // the armed one again disarms
    EXPECT_EQ(LevelState::armedPowerup, nullptr);
    GameManager::armPowerup(&rainbow);
    GameManager::armPowerup(&remove); // another one arms instead
    EXPECT_EQ(LevelState::armedPowerup, &remove);
    EXPECT_TRUE(GameManager::consumeArmedPowerup());
    EXPECT_EQ(LevelState::powerupPoints, 2);
    EXPECT_FALSE(GameManager::spendPowerupPoints(5));
    EXPECT_EQ(LevelState::powerupPoints, 2);
    hudPowerups[0] = hudPowerups[1] = nullptr;
}

TEST_F(BoardTest, GlowQueueDropsPastItsSize)
{
    for (int i = 0; i < 120; ++i)
        queueGlow(0xFFFFFFFF, 0, 0, 1);
    EXPECT_EQ(queuedGlowCount(), kMaxQueuedGlows);
    drawQueuedGlows(nullptr);
    EXPECT_EQ(queuedGlowCount(), 0);
}

} // namespace

namespace {

// The break's spark is the running controller's rule (the firework game
// shows its links).
TEST_F(BoardTest, UnjoinClearsBothSidesAndBreaksOnlyWhereTheControllerShowsLinks)
{
    TilePicture* p = addPicture(0x2001, 1, 3);
    struct LinkedGame : StackGame {
        bool links = false;
        bool showsLinks() override { return links; }
    };
    for (bool links : {true, false}) {
        LinkedGame game;
        game.links = links;
        currentGameManager = &game;
        struct Breaks : RecordingFx {
            int breaks = 0;
            void linkBreak(float, float) override { ++breaks; }
        } bfx;
        setBoardFx(&bfx);
        Tile a(p->cell(1), false), b(p->cell(2), false), c(p->cell(1), false);
        a.down = &b;
        b.up = &a;
        a.flags |= Tile::JoinDown;
        b.flags |= Tile::JoinUp;
        a.right = &c;
        c.left = &a;
        a.flags |= Tile::JoinRight;
        c.flags |= Tile::JoinLeft;
        a.unjoin(Tile::JoinDown);
        EXPECT_FALSE(b.flags & Tile::JoinUp);
        a.unjoin(Tile::JoinRight);
        EXPECT_EQ(c.left, nullptr);
        EXPECT_FALSE(c.flags & Tile::JoinLeft);
        // The join below and the last sideways join each break where links
        // show (once on each side of the sideways one).
        EXPECT_EQ(bfx.breaks, links ? 3 : 0);
        currentGameManager = nullptr;
        setBoardFx(&fx);
    }
}

// Two cells of one sideways piece can never lie in one column: levelling
// such a join would lift the pair a row on every sweep without end, so the
// board dissolves it and the tiles stay where they lie.
TEST_F(BoardTest, ASidewaysJoinWithinOneColumnIsDissolved)
{
    TilePicture* p = addPicture(0x100, 2, 1);
    StackFrame frame(200, 400);
    frame.completionEnabled = 0;
    frame.createColumns(2, 0);
    Tile* a = new Tile(p->cell(0), false);
    Tile* b = new Tile(p->cell(1), false);
    frame.column(0)->insertTiles(a, 0, 0, false);
    frame.column(0)->insertTiles(b, 1, 0, false);
    a->right = b;
    b->left = a;
    a->flags |= Tile::JoinRight;
    b->flags |= Tile::JoinLeft;
    frame.update(0);
    EXPECT_FLOAT_EQ(a->row, 0);
    EXPECT_FLOAT_EQ(b->row, 1);
    EXPECT_FALSE(a->flags & Tile::JoinMask);
    EXPECT_FALSE(b->flags & Tile::JoinMask);
    EXPECT_EQ(a->right, nullptr);
    EXPECT_EQ(b->left, nullptr);
}

// A cell of a wide picture slides towards its shift for as long as it has
// slid, joined or not: losing its partner, by an unjoin or by the partner
// leaving the board, does not stop it half way.
TEST_F(BoardTest, ACellKeepsSlidingWhenItsSidewaysJoinGoes)
{
    TilePicture* p = addPicture(0x100, 2, 1);
    for (bool byDeletion : {false, true}) {
        SCOPED_TRACE(byDeletion ? "the partner deleted" : "unjoined");
        StackFrame frame(200, 400);
        frame.completionEnabled = 0;
        frame.createColumns(2, 0);
        Tile* a = new Tile(p->cell(0), false);
        Tile* b = new Tile(p->cell(1), false);
        frame.column(0)->insertTiles(a, 0, 0, false);
        frame.column(1)->insertTiles(b, 0, 0, false);
        a->right = b;
        b->left = a;
        a->flags |= Tile::JoinRight | Tile::Sliding;
        b->flags |= Tile::JoinLeft | Tile::Sliding;
        frame.update(0.1f);
        const float target = frame.gap / 2; // the left cell has no cell on its left
        ASSERT_GT(target, 0);
        ASSERT_LT(a->slideX, target);
        if (byDeletion)
            frame.column(1)->deleteTile(b);
        else
            a->unjoin(Tile::JoinRight);
        EXPECT_FALSE(a->flags & Tile::JoinRight);
        EXPECT_EQ(a->right, nullptr);
        for (int i = 0; i < 60; ++i)
            frame.update(1.0f / 60);
        EXPECT_FLOAT_EQ(a->slideX, target);
    }
}

// Joining the cells of a special picture marks the tiles joined above and
// below each cell sliding, sideways partners or not, so a tall special piece
// closes on its cells' shifts as one: a cell set off its place slides back.
TEST_F(BoardTest, JoiningASpecialPictureSetsItsStackedCellsSliding)
{
    TilePicture* p = addPicture(0x4001, 1, 2);
    StackFrame frame(72, 400);
    frame.completionEnabled = 0;
    frame.createColumns(1, 0);
    Tile* low = new Tile(p->cell(1), false);
    Tile* high = new Tile(p->cell(0), false);
    low->overlayId = high->overlayId = 70;
    frame.firstColumn->insertTiles(low, 0, 0, false);
    frame.firstColumn->insertTiles(high, 1, 0, false);
    high->slideX = 10;
    EXPECT_TRUE(joinPiece(low, 1));
    EXPECT_TRUE(low->flags & Tile::JoinUp);
    EXPECT_TRUE(high->flags & Tile::JoinDown);
    EXPECT_TRUE(low->flags & Tile::Sliding);
    EXPECT_TRUE(high->flags & Tile::Sliding);
    for (int i = 0; i < 60; ++i)
        frame.update(1.0f / 60);
    EXPECT_FLOAT_EQ(high->slideX, 0);
}

TEST_F(BoardTest, ACloneWithJoinFlagsButNoPartnersIsSafe)
{
    TilePicture* p = addPicture(0x2001, 1, 3);
    Tile a(p->cell(1), false);
    a.flags |= Tile::JoinUp | Tile::JoinDown | Tile::JoinLeft | Tile::JoinRight;
    std::unique_ptr<Tile> copy(a.clone(true));
    EXPECT_EQ(copy->flags & Tile::JoinMask, Tile::JoinMask);
    copy->unjoin(Tile::JoinMask);
    copy->detachPartners();
    EXPECT_EQ(copy->highestPartner(), copy.get());
    EXPECT_EQ(copy->flags & Tile::JoinMask, 0);
}

// Places a column's tiles as the column step would at base y 500 (72 x 36
// tiles), so that a point finds them.
void standAt500(Stack& column)
{
    for (Tile* t = column.bottom; t; t = t->up) {
        t->x = 100;
        t->y = 500 - t->row * 36;
    }
}

std::vector<float> rowsOf(const Tile* chain)
{
    std::vector<float> rows;
    for (const Tile* t = chain; t; t = t->up)
        rows.push_back(t->row);
    return rows;
}

// Splitting cuts the tile under the point (the one below it when it is
// joined down) and what rests on it out of the column, up to a gap of more
// than 1.01 rows that no downward join bridges; the tiles above it drop onto
// the tile below the group. The group stands on rows 0, 1 ... at rest, in no
// column, its joins as they were.
TEST_F(BoardTest, SplitAtCutsTheGroupUnderThePoint)
{
    TilePicture* p = addPicture(0x4000, 1, 1);
    struct Case {
        const char* what;
        float pointRow;          // the row of the tile under the point
        int joinedDownAt;        // index of a tile joined to the one below it (-1: none)
        unsigned groupSize;      // tiles cut
        std::vector<float> left; // rows left in the column, bottom first
    } cases[] = {
        {"up to the gap", 1, -1, 2, {0, 4, 5.5f}},
        {"the bottom tile takes the run on it", 0, -1, 3, {4, 5.5f}},
        {"above the gap, up to the next", 4, -1, 1, {0, 1, 2, 5.5f}},
        {"a tile joined down starts at the one below", 2, 2, 2, {0, 4, 5.5f}},
        {"a downward join bridges the gap", 1, 3, 3, {0, 5.5f}},
        {"the top tile alone", 5.5f, -1, 1, {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto column = columnAt(p->cell(0), {0, 1, 2, 4, 5.5f});
        standAt500(*column);
        std::vector<Tile*> tiles;
        for (Tile* t = column->bottom; t; t = t->up)
            tiles.push_back(t);
        for (Tile* t : tiles)
            t->speed = 0.25f;
        if (c.joinedDownAt >= 0) {
            tiles[static_cast<size_t>(c.joinedDownAt)]->flags |= Tile::JoinDown;
            tiles[static_cast<size_t>(c.joinedDownAt) - 1]->flags |= Tile::JoinUp;
        }
        Tile* group = column->splitAt(100, 500 - c.pointRow * 36 - 18);
        ASSERT_NE(group, nullptr);
        // The group stands on rows from 0 at rest, its gaps closed.
        std::vector<float> expected;
        for (unsigned i = 0; i < c.groupSize; ++i)
            expected.push_back(static_cast<float>(i));
        EXPECT_EQ(rowsOf(group), expected);
        for (const Tile* t = group; t; t = t->up) {
            EXPECT_EQ(t->column, nullptr);
            EXPECT_EQ(t->speed, 0.0f);
        }
        EXPECT_EQ(group->down, nullptr);
        if (c.joinedDownAt >= 0) {
            EXPECT_TRUE(tiles[static_cast<size_t>(c.joinedDownAt)]->flags & Tile::JoinDown) << "joins are kept";
        }
        // What is left is linked through, with its count and ends.
        EXPECT_EQ(rowsOf(column->bottom), c.left);
        EXPECT_EQ(column->count, c.left.size());
        EXPECT_EQ(column->bottom ? column->bottom->down : nullptr, nullptr);
        EXPECT_EQ(column->top ? column->top->up : nullptr, nullptr);
        for (const Tile* t = column->bottom; t; t = t->up) {
            EXPECT_EQ(t->column, column.get());
            EXPECT_EQ(t->up ? t->up->down : column->top, t);
        }
        deleteChain(group);
    }
}

TEST_F(BoardTest, SplitAtAndLiftAtFindNothingOffTheTiles)
{
    TilePicture* p = addPicture(0x4000, 1, 1);
    auto column = columnAt(p->cell(0), {0, 1});
    standAt500(*column);
    EXPECT_EQ(column->splitAt(100, 300), nullptr) << "above the top tile";
    EXPECT_EQ(column->liftAt(100, 300), nullptr);
    EXPECT_EQ(column->count, 2u);

    // Lifting makes a column of the group: its count and ends, and no sway.
    Stack* lifted = column->liftAt(-1, 500 - 18);
    ASSERT_NE(lifted, nullptr);
    std::unique_ptr<Stack> owned(lifted);
    EXPECT_EQ(lifted->count, 2u);
    EXPECT_EQ(rowsOf(lifted->bottom), (std::vector<float>{0, 1}));
    EXPECT_EQ(lifted->top, lifted->bottom->up);
    for (const Tile* t = lifted->bottom; t; t = t->up)
        EXPECT_EQ(t->column, lifted);
    EXPECT_EQ(lifted->swayPhase, 0.0f);
    EXPECT_EQ(column->count, 0u);
    EXPECT_EQ(column->bottom, nullptr);
    EXPECT_EQ(column->top, nullptr);
}

// A board lifts the pressed column's group at the point only while it holds
// the press; the conveyor takes the pressed item off the belt whole and ends
// the press.
TEST_F(BoardTest, LiftPressedTakesFromTheFrameThatHoldsThePress)
{
    TilePicture* p = addPicture(0x4000, 1, 1);
    StackFrame board(740, 468);
    board.createColumns(2, 0);
    Stack* second = board.firstColumn->rightColumn;
    for (float r : {0.0f, 1.0f, 3.0f})
        second->insertTiles(new Tile(p->cell(0), false), r, 0, false);
    standAt500(*second);
    PressState::frame = &board;
    PressState::column = second;
    std::unique_ptr<Stack> lifted(board.liftPressed(100, 500 - 36 - 18));
    ASSERT_NE(lifted, nullptr);
    EXPECT_EQ(rowsOf(lifted->bottom), (std::vector<float>{0}));
    EXPECT_EQ(rowsOf(second->bottom), (std::vector<float>{0, 3}));
    StackFrame other(740, 468);
    EXPECT_EQ(other.liftPressed(100, 500 - 18), nullptr) << "the press is the board's";
    clearPressState();
    EXPECT_EQ(board.liftPressed(100, 500 - 18), nullptr) << "no press";

    ConveyorFrame belt(720, 100);
    for (int i = 0; i < 3; ++i)
        belt.addItem(new Tile(p->cell(0), false));
    Stack* first = belt.firstColumn;
    Stack* middle = first->rightColumn;
    Stack* last = middle->rightColumn;
    EXPECT_EQ(belt.liftPressed(0, 0), nullptr) << "no press";
    PressState::frame = &board;
    PressState::column = middle;
    EXPECT_EQ(belt.liftPressed(0, 0), nullptr) << "the press is another frame's";
    PressState::frame = &belt;
    PressState::tile = middle->bottom;
    std::unique_ptr<Stack> item(belt.liftPressed(0, 0));
    ASSERT_EQ(item.get(), middle);
    EXPECT_EQ(item->count, 1u);
    EXPECT_EQ(item->frame, nullptr);
    EXPECT_EQ(belt.count, 2u);
    EXPECT_EQ(first->rightColumn, last);
    EXPECT_EQ(last->leftColumn, first);
    EXPECT_EQ(PressState::frame, nullptr);
    EXPECT_EQ(PressState::column, nullptr);
    EXPECT_EQ(PressState::tile, nullptr);
}

} // namespace
