#include "PuzzleFixture.h"

#include <memory>

#include "engine/Exception.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/QMSprite.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "support/RecordingRenderer.h"

namespace {

using PictureTest = PuzzleTest;

bool loadFails(UIwidget* layout)
{
    try {
        registerTilePicture(1, 1, 1, "x", nullptr, layout, UIrect{});
    } catch (IOException* e) {
        deleteException(e);
        return true;
    }
    return false;
}

// Keeps n tiles showing a cell alive (use counts come from references).
struct Holders {
    std::vector<std::unique_ptr<Tile>> tiles;
    void show(SubImage* cell, int n)
    {
        for (int i = 0; i < n; ++i)
            tiles.emplace_back(new Tile(cell, false));
    }
};

TEST_F(PictureTest, WeightsFavourCellsInShortSupply)
{
    TilePicture* p = addPicture(0x2001, 1, 3);
    p->spawnRecords[1].multiplier = 5;
    Holders h;
    h.show(p->cell(0), 2);
    h.show(p->cell(2), 1);
    ASSERT_TRUE(p->computeWeights());
    const float sum = 0.5f + 22.5f + 1.5f;
    EXPECT_FLOAT_EQ(p->spawnRecords[0].probability, 0.5f / sum);
    EXPECT_FLOAT_EQ(p->spawnRecords[1].probability, 22.5f / sum);
    EXPECT_FLOAT_EQ(p->spawnRecords[2].probability, 1.5f / sum);
}

TEST_F(PictureTest, WeightsOfCappedAndExhaustedCells)
{
    struct Case {
        int maxPerCell;
        int quota0;
        int use0;
        float p0;
    } cases[] = {
        {0, -1, 0, 0.5f}, // nothing used: every cell weighs the same
        {1, -1, 1, 0.0f}, // at its cap the cell is out
        {0, 0, 0, 0.0f},  // an exhausted quota is out
    };
    for (const Case& c : cases) {
        freeTilePictureRegistry();
        TilePicture* p = addPicture(0x100, 1, 2);
        p->maxPerCell = c.maxPerCell;
        p->spawnRecords[0].quota = c.quota0;
        Holders h;
        h.show(p->cell(0), c.use0);
        EXPECT_TRUE(p->computeWeights());
        EXPECT_FLOAT_EQ(p->spawnRecords[0].probability, c.p0);
    }
    freeTilePictureRegistry();
    TilePicture* p = addPicture(0x100, 1, 2);
    p->spawnRecords[0].quota = p->spawnRecords[1].quota = 0;
    EXPECT_FALSE(p->computeWeights());
    EXPECT_EQ(p->spawnTile(), nullptr);
}

TEST_F(PictureTest, SpawnNeverTakesACellOfWeightZero)
{
    TilePicture* p = addPicture(0x500, 1, 2);
    p->spawnRecords[1].quota = 0; // the last cell may not spawn
    for (unsigned seed = 1; seed < 400; ++seed) {
        qmSrand(seed);
        std::unique_ptr<Tile> t(p->spawnTile());
        ASSERT_TRUE(t);
        EXPECT_EQ(t->cell, p->cell(0));
    }
}

TEST_F(PictureTest, SpawnUsesUpTheQuota)
{
    TilePicture* p = addPicture(0x500, 1, 1);
    p->quota = 1;
    p->resetQuotas();
    std::unique_ptr<Tile> a(p->spawnTile());
    EXPECT_TRUE(a);
    EXPECT_EQ(p->spawnTile(), nullptr);
}

TEST_F(PictureTest, MakersSkipKindsWithoutCopies)
{
    TilePicture* a = addPicture(0x2001, 1, 3);
    TilePicture* b = addPicture(0x2002, 1, 3);
    a->copies = 0;
    b->copies = 2;
    for (int i = 0; i < 50; ++i) {
        std::unique_ptr<Tile> t(makeRandomTile());
        ASSERT_TRUE(t);
        EXPECT_EQ(t->cell->picture, b);
        std::unique_ptr<Tile> s(makeRandomTileOfSize(1, 3, 1));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->cell, b->cell(1));
    }
    b->copies = 0;
    EXPECT_EQ(makeRandomTile(), nullptr);
    EXPECT_EQ(makeRandomTileOfSize(1, 3, 0), nullptr);
    EXPECT_EQ(makeRandomTileOfSize(2, 2, 0), nullptr);
}

TEST_F(PictureTest, JoiningTests)
{
    TilePicture* red = addPicture(0x2001, 1, 3);
    TilePicture* rainbow = addPicture(0x2007, 1, 3);
    TilePicture* battery = addPicture(0x500, 1, 2);
    for (int i = 0; i < 3; ++i)
        rainbow->cell(i)->wildcard = 1;
    battery->cell(0)->acceptsWildcard = battery->cell(1)->acceptsWildcard = 0;
    red->cell(1)->altPrevRow = red->cell(1);
    EXPECT_TRUE(red->cell(1)->fitsPrevRow(red->cell(0))); // the exact neighbour
    EXPECT_TRUE(red->cell(1)->fitsPrevRow(red->cell(1))); // its alternative
    EXPECT_FALSE(red->cell(1)->fitsNextRow(red->cell(0)));
    EXPECT_TRUE(red->cell(1)->fitsPrevRow(rainbow->cell(0))); // a wildcard, either order
    EXPECT_TRUE(rainbow->cell(0)->fitsNextRow(red->cell(1)));
    EXPECT_FALSE(battery->cell(0)->fitsNextRow(rainbow->cell(1)));
    EXPECT_FALSE(red->cell(0)->fitsPrevRow(red->cell(0))); // nothing above the top
    EXPECT_EQ(red->cellAt(0, 3), nullptr);
    EXPECT_EQ(red->cellAt(1, 0), nullptr);
}

// A sheet that is never bound: the recording renderer only keeps its pointer.
struct StubSheet : QMSprite {
    QMSprite* cloneRecoloured(const ColourMatrix&) override { return nullptr; }
    QMSprite* clone() override { return nullptr; }
    void bind(unsigned) override {}
};

// The cells of a wide picture standing in two columns keep their width,
// joined or not, with connectors or without: the tiles' slide closes the gap.
TEST_F(PictureTest, AWidePicturesCellsKeepTheirWidthAcrossTwoColumns)
{
    StubSheet sheet;
    UIwidget root(UIrect{0, 0, 144, 36});
    for (int k = 0; k < 2; ++k) { // the right column first
        const float c = static_cast<float>(1 - k);
        auto* column = new UIwidget(UIrect{72 * c, 0, 72, 36});
        auto* box = new UIwidget(UIrect{0, 0, 72, 36});
        box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, &sheet, UIrect{72 * c, 0, 72, 36}));
        column->addChild(box);
        root.addChild(column);
    }
    TilePicture* melon = registerTilePicture(0x207, 2, 1, "melon", &sheet, &root, UIrect{});
    LevelDef stall(u"S", GameKind::kFruit, BoardMode::kFruit, 0, 10, 6, 72, 36);
    // The board's controller says whether joined pieces show connectors.
    struct Rules : GameManager {
        bool links = false;
        void update(float) override {}
        void draw(QMGraphics*) override {}
        void press(float, float) override {}
        bool showsLinks() override { return links; }
    } rules;
    struct Case {
        const char* what;
        bool joined;
        bool links;
        float rightEdgeOfLeft, leftEdgeOfRight;
    } cases[] = {
        {"joined on a board without connectors", true, false, 136, 164},
        {"side by side but not joined: each cell keeps its width", false, false, 136, 164},
        {"joined on a board whose connectors bridge the gap", true, true, 136, 164},
    };
    struct Restore {
        GameManager* before = currentGameManager;
        ~Restore() { currentGameManager = before; }
    } restore;
    currentGameManager = &rules;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelState::level = &stall;
        rules.links = c.links;
        Tile a(melon->cellAt(0, 0), false), b(melon->cellAt(1, 0), false);
        a.x = 100;
        b.x = 200;
        a.y = b.y = 300;
        if (c.joined) {
            a.flags |= Tile::JoinRight;
            b.flags |= Tile::JoinLeft;
            a.right = &b;
            b.left = &a;
        }
        RecordingRenderer g;
        for (Tile* t : {&a, &b}) {
            t->drawBack(&g, 0, 0, 1);
            t->draw(&g, 0, 0, 1);
        }
        const auto quads = g.callsOf("drawSpriteCoordsColour");
        ASSERT_EQ(quads.size(), 4u) << "an outline and a cell for each tile";
        EXPECT_FLOAT_EQ(quads[1].args[0], 64);
        EXPECT_FLOAT_EQ(quads[1].args[2], c.rightEdgeOfLeft);
        EXPECT_FLOAT_EQ(quads[3].args[0], c.leftEdgeOfRight);
        EXPECT_FLOAT_EQ(quads[3].args[2], 236);
        // The outlines behind follow the cells, 2.5 px out on every side.
        EXPECT_FLOAT_EQ(quads[0].args[2], c.rightEdgeOfLeft + 2.5f);
        EXPECT_FLOAT_EQ(quads[2].args[0], c.leftEdgeOfRight - 2.5f);
        // The cells' pictures stay whole.
        EXPECT_FLOAT_EQ(quads[1].args[4], 0);
        EXPECT_FLOAT_EQ(quads[1].args[6], 72);
        a.right = b.left = nullptr;
        a.flags = b.flags = 0;
    }
    LevelState::level = nullptr;
}

TEST_F(PictureTest, RegistrationReadsTheLayoutInReverseOrder)
{
    // Two columns of one row each; the first child is the right column.
    UIwidget root(UIrect{0, 0, 144, 36});
    auto* right = new UIwidget(UIrect{75, 0, 72, 36});
    auto* left = new UIwidget(UIrect{0, 0, 72, 36});
    root.addChild(right);
    root.addChild(left);
    auto* rbox = new UIwidget(UIrect{0, 0, 72, 36});
    rbox->addChild(new UIwidgetI(UIrect{-9, -18, 90, 54}, nullptr, UIrect{100, 0, 90, 54}));
    right->addChild(rbox);
    auto* lbox = new UIwidget(UIrect{0, 0, 72, 36});
    lbox->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, nullptr, UIrect{0, 0, 72, 36}));
    left->addChild(lbox);
    TilePicture* p = registerTilePicture(0x308, 2, 1, "Banana", nullptr, &root, UIrect{});
    ASSERT_EQ(findTilePicture(0x308), p);
    SubImage* c1 = p->cellAt(1, 0);
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->index, 1);
    EXPECT_FLOAT_EQ(c1->sourceRect.x, 100);
    EXPECT_FLOAT_EQ(c1->offsetX, 3);
    EXPECT_FLOAT_EQ(c1->box[0], -0.125f);
    EXPECT_FLOAT_EQ(c1->box[1], -0.5f);
    EXPECT_FLOAT_EQ(c1->box[2], 0.125f);
    EXPECT_FLOAT_EQ(c1->box[3], 0.0f);
    EXPECT_EQ(c1->prevCol, p->cellAt(0, 0));
    EXPECT_EQ(p->cellAt(0, 0)->nextCol, c1);
    EXPECT_EQ(p->firstCell, p->cellAt(0, 0));
}

TEST_F(PictureTest, ALayoutOfTheWrongShapeIsALoadFailure)
{
    UIwidget noColumns(UIrect{0, 0, 72, 36});
    EXPECT_TRUE(loadFails(&noColumns));
    UIwidget notImage(UIrect{0, 0, 72, 36});
    auto* col = new UIwidget(UIrect{0, 0, 72, 36});
    auto* box = new UIwidget(UIrect{0, 0, 72, 36});
    box->addChild(new UIwidget(UIrect{0, 0, 72, 36}));
    col->addChild(box);
    notImage.addChild(col);
    EXPECT_TRUE(loadFails(&notImage));
    UIwidget zeroBox(UIrect{0, 0, 72, 36});
    auto* col2 = new UIwidget(UIrect{0, 0, 72, 36});
    auto* box2 = new UIwidget(UIrect{0, 0, 0, 36});
    box2->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, nullptr, UIrect{}));
    col2->addChild(box2);
    zeroBox.addChild(col2);
    EXPECT_TRUE(loadFails(&zeroBox));
    EXPECT_EQ(findTilePicture(1), nullptr);
}

TEST_F(PictureTest, UnevenUseMeansSomeCellsShownAndSomeNot)
{
    TilePicture* p = addPicture(0x100, 1, 2);
    EXPECT_FALSE(p->cellsUnevenlyUsed());
    Holders h;
    h.show(p->cell(0), 1);
    EXPECT_TRUE(p->cellsUnevenlyUsed());
    h.show(p->cell(1), 1);
    EXPECT_FALSE(p->cellsUnevenlyUsed());
}

// The scale that fits a picture to a box, by each of its three rules: the
// width's share per column while the height's per row is smaller, else twice
// the height's share when that fits the width, else the whole width.
// A cell's draw quad is kept for the scale it was last drawn at, and for the
// tile size too: kept by the scale alone, the first level of larger tiles
// after one of smaller tiles would draw every cell at the old size.
TEST_F(PictureTest, ACellsQuadFollowsTheLevelsTileSize)
{
    StubSheet sheet;
    SubImage cell(0x2001, nullptr, &sheet, UIrect{0, 0, 72, 36});
    struct Case {
        float w, h;
    } cases[] = {{72, 36}, {90, 48}, {72, 36}};
    for (const Case& c : cases) {
        LevelState::tileWidth = c.w;
        LevelState::tileHeight = c.h;
        RecordingRenderer g;
        cell.draw(&g, 100, 200, 1.0f, 1.0f);
        const auto quads = g.callsOf("drawSpriteCoordsColour");
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0].args[0], 100 - c.w / 2) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(quads[0].args[1], 200 - c.h);
        EXPECT_FLOAT_EQ(quads[0].args[2], 100 + c.w / 2);
        EXPECT_FLOAT_EQ(quads[0].args[3], 200);
    }
}

TEST_F(PictureTest, FitScaleByTheBoxsShares)
{
    struct Case {
        int cols, rows;
        float w, h, scale;
    } cases[] = {
        {1, 3, 72, 108, 1.0f},        // a firework in its own box
        {2, 2, 144, 60, 1.0f},        // a melon: 72 a column, 30 a row
        {1, 3, 200, 60, 200 / 72.0f}, // the width's share even where the rows run past the box
        {3, 1, 90, 40, 80 / 72.0f},   // 30 a column, 40 a row: twice the row fits the width
        {2, 1, 100, 50, 100 / 72.0f}, // equal shares: twice the row, just the width
        {1, 2, 60, 200, 60 / 72.0f},  // twice the row is wider than the box
    };
    for (const Case& c : cases) {
        freeTilePictureRegistry();
        TilePicture* p = addPicture(0x100, c.cols, c.rows);
        EXPECT_FLOAT_EQ(p->fitScale(c.w, c.h), c.scale) << c.cols << " x " << c.rows << " in " << c.w << " x " << c.h;
    }
}

// A picture drawn in a box: its cells at the fitted size, half as high as
// wide, the grid's left edge on the box's and its bottom on the box's,
// each cell moved by its offset and widened by its box as a whole picture
// draws them, from the last row and column to the first, in the given colour.
TEST_F(PictureTest, DrawInBoxStandsTheGridOnTheBoxsBottomLeft)
{
    StubSheet sheet;
    UIwidget root(UIrect{0, 0, 144, 72});
    for (int k = 0; k < 2; ++k) { // the right column first, its top row first
        const float c = static_cast<float>(1 - k);
        auto* column = new UIwidget(UIrect{72 * c, 0, 72, 72});
        for (int j = 0; j < 2; ++j) {
            const float r = static_cast<float>(1 - j);
            auto* box = new UIwidget(UIrect{0, 0, 72, 36});
            box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, &sheet, UIrect{72 * c, 36 * r, 72, 36}));
            column->addChild(box);
        }
        root.addChild(column);
    }
    TilePicture* p = registerTilePicture(0x409, 2, 2, "melon", &sheet, &root, UIrect{});
    SubImage* widened = p->cellAt(0, 0);
    widened->offsetX = 4;
    widened->box[0] = -0.25f;
    widened->box[1] = -0.5f;
    widened->box[2] = 0.25f;

    struct Quad {
        float x0, y0, x1, y1, u0, v0;
    };
    struct Case {
        const char* what;
        float x, y, w, h;
        std::vector<Quad> quads; // in drawing order: (1, 1), (0, 1), (1, 0), (0, 0)
    } cases[] = {
        {"at scale 1",
         100,
         200,
         144,
         60,
         {{172, 224, 244, 260, 72, 36},
          {100, 224, 172, 260, 0, 36},
          {172, 188, 244, 224, 72, 0},
          {104 - 18, 188 - 18, 104 + 72 + 18, 224, 0, 0}}},
        {"at half size",
         0,
         0,
         72,
         30,
         {{36, 12, 72, 30, 72, 36},
          {0, 12, 36, 30, 0, 36},
          {36, -6, 72, 12, 72, 0},
          {2 - 9, -6 - 9, 2 + 36 + 9, 12, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRenderer g;
        p->drawInBox(&g, c.x, c.y, c.w, c.h, 0x80FF0000u);
        const auto calls = g.callsOf("drawSpriteCoordsColour");
        ASSERT_EQ(calls.size(), c.quads.size());
        ASSERT_EQ(g.calls.size(), c.quads.size()) << "nothing but the cells";
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(i);
            const Quad& q = c.quads[i];
            EXPECT_EQ(calls[i].sprite, &sheet);
            EXPECT_EQ(calls[i].colour, 0x80FF0000u);
            const std::vector<float> expected = {q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u0 + 72, q.v0 + 36};
            EXPECT_EQ(calls[i].args, expected);
        }
    }
}

} // namespace
