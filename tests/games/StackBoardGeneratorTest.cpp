// The firework stack generator: its grids of cell words, the tiles it puts on
// a frame and the pieces it reads back.
#include "games/firework/StackBoardGenerator.h"

#include <memory>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "puzzle/PuzzleFixture.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

namespace {

using Gen = StackBoardGenerator;

// Seeds spread over the generator's range: neighbouring small seeds start
// with nearly the same first draws.
void seedRun(unsigned k) { qmSrand(k * 2654435761u + 12345u); }

class GeneratorTest : public PuzzleTest {
protected:
    std::unique_ptr<LevelDef> level;
    GameParams* params = nullptr;

    void SetUp() override
    {
        PuzzleTest::SetUp();
        for (int kind = TileKind::kFireworkRed; kind <= TileKind::kFireworkSpotty; ++kind)
            addPicture(kind, 1, 3);
        level = std::make_unique<LevelDef>(u"fw", GameKind::kRocket, BoardMode::kFirework, 0, 10, 6, 72.0f, 36.0f);
        params = new GameParams;
        params->verticalBondChance = 0.5f;
        params->horizontalBondChance = 0.5f;
        level->setParams(params);
        LevelState::level = level.get();
    }
    void TearDown() override
    {
        LevelState::level = nullptr;
        level.reset();
        PuzzleTest::TearDown();
    }
    void allowOnly(std::initializer_list<int> kinds)
    {
        for (int kind = TileKind::kFireworkRed; kind <= TileKind::kFireworkSpotty; ++kind)
            setTilePictureCopies(kind, 0);
        for (int kind : kinds)
            setTilePictureCopies(kind, 3);
    }
};

std::string dump(const Gen& g)
{
    std::ostringstream out;
    for (int r = Gen::rows - 1; r >= 0; --r) {
        for (int c = 0; c < Gen::cols; ++c)
            out << std::hex << g.cell(c, r) << ' ';
        out << '\n';
    }
    return out.str();
}

int framedTiles(const StackFrame& frame)
{
    int n = 0;
    for (Stack* c = frame.firstColumn; c; c = c->rightColumn)
        n += static_cast<int>(c->count);
    return n;
}

// Everything wrong with a generated grid, empty when it is sound: cells only
// in the used columns and stacked from the floor, both halves of every bond,
// no cell bonded both ways, and one bottom and one top mark on each rocket
// (runs of a column joined by a two-tall pair make one rocket).
std::string gridFaults(const Gen& g, const Gen::Plan& plan)
{
    std::ostringstream out;
    for (int c = 0; c < Gen::cols; ++c) {
        bool ended = false;
        for (int r = 0; r < Gen::rows; ++r) {
            const uint32_t w = g.cell(c, r);
            const bool filled = (w & Gen::kIdMask) != 0;
            if (!filled && (w & ~Gen::kIdMask))
                out << "flags on an empty cell " << c << "," << r << "\n";
            if (filled && (c >= plan.columns || ended))
                out << "cell outside the stack " << c << "," << r << "\n";
            ended = ended || !filled;
            if ((w & Gen::kVerticalBonds) && (w & Gen::kSideBonds))
                out << "bonded both ways " << c << "," << r << "\n";
            if (bool(w & Gen::kBondRight) != bool(g.cell(c + 1, r) & Gen::kBondLeft))
                out << "half side bond " << c << "," << r << "\n";
            if (bool(w & Gen::kBondUp) != bool(g.cell(c, r + 1) & Gen::kBondDown))
                out << "half pair " << c << "," << r << "\n";
            if ((c == 0 && (w & Gen::kBondLeft)) || (r == 0 && (w & Gen::kBondDown)))
                out << "bond off the grid " << c << "," << r << "\n";
        }
        // Rockets from the floor up.
        int start = 0;
        for (int r = 0; r < Gen::rows; ++r) {
            const uint32_t w = g.cell(c, r);
            if (!(w & Gen::kIdMask))
                break;
            const uint32_t above = g.cell(c, r + 1);
            const bool continues =
                (above & Gen::kIdMask) && ((above & Gen::kIdMask) == (w & Gen::kIdMask) || (above & Gen::kBondDown));
            const bool wantBottom = r == start, wantTop = !continues;
            if (bool(w & Gen::kBottomMark) != wantBottom || bool(w & Gen::kTopMark) != wantTop)
                out << "marks of " << c << "," << r << " (rocket from row " << start << ")\n";
            if (!continues) {
                if (r - start + 1 < 2)
                    out << "one-cell rocket at " << c << "," << r << "\n";
                start = r + 1;
            }
        }
    }
    // Over the budget only while nothing is left to shrink.
    if (g.countFilled() > plan.budget) {
        Gen unmarked = g;
        for (uint32_t& w : unmarked.grid)
            w &= ~Gen::kMarks;
        if (unmarked.shrink())
            out << "over the budget with cells left to shrink\n";
    }
    return out.str();
}

// Everything wrong with the tiles fillFrame made: one tile per cell at its
// row, the cell of the picture the marks ask for, links exactly where the
// switched-on bonds are and partners that point back.
std::string frameFaults(const Gen& g, const StackFrame& frame)
{
    std::ostringstream out;
    int c = 0;
    for (Stack* col = frame.firstColumn; col; col = col->rightColumn, ++c) {
        int r = 0;
        for (Tile* t = col->bottom; t; t = t->up, ++r) {
            const uint32_t w = g.cell(c, r);
            if (!(w & Gen::kIdMask) || t->row != static_cast<float>(r) || t->column != col) {
                out << "tile off its cell " << c << "," << r << "\n";
                continue;
            }
            const int part = (w & Gen::kBottomMark) ? 2 : (w & Gen::kTopMark) ? 0 : 1;
            if (!t->cell || t->cell != t->cell->picture->cell(part))
                out << "wrong cell " << c << "," << r << "\n";
            uint16_t want = 0;
            if (g.verticalBonds)
                want |= ((w & Gen::kBondUp) ? Tile::JoinUp : 0) | ((w & Gen::kBondDown) ? Tile::JoinDown : 0);
            if (g.horizontalBonds)
                want |= ((w & Gen::kBondLeft) ? Tile::JoinLeft : 0) | ((w & Gen::kBondRight) ? Tile::JoinRight : 0);
            if ((t->flags & Tile::JoinMask) != want)
                out << "links of " << c << "," << r << "\n";
            if ((t->flags & Tile::JoinRight) &&
                (!t->right || t->right->left != t || !(t->right->flags & Tile::JoinLeft) ||
                 t->right->column != col->rightColumn || t->right->row != t->row))
                out << "right partner of " << c << "," << r << "\n";
            if ((t->flags & Tile::JoinLeft) && (!t->left || t->left->right != t))
                out << "left partner of " << c << "," << r << "\n";
            if ((t->flags & Tile::JoinUp) && (!t->up || !(t->up->flags & Tile::JoinDown)))
                out << "pair of " << c << "," << r << "\n";
        }
        if (g.cell(c, r) & Gen::kIdMask)
            out << "cells without tiles in column " << c << "\n";
    }
    return out.str();
}

// Pops every piece off the list, checking that each is a single tile, a
// two-tall pair or a row joined left to right; returns the tiles counted.
int countWholePieces(TileList& list, std::string& faults)
{
    int tiles = 0;
    const int listed = list.count;
    while (Tile* piece = list.pop()) {
        int n = 0;
        for (Tile* t = piece; t; t = t->up)
            ++n;
        const uint16_t first = piece->flags & Tile::JoinMask;
        bool whole = false;
        if (first == 0)
            whole = n == 1;
        else if (first == Tile::JoinUp)
            whole = n == 2 && (piece->up->flags & Tile::JoinMask) == Tile::JoinDown;
        else if (first == Tile::JoinRight) {
            whole = n >= 2;
            for (Tile* t = piece; t && t->up; t = t->up)
                whole = whole && t->right == t->up && t->up->left == t && (t->up->flags & Tile::JoinLeft);
            for (Tile* t = piece->up; t; t = t->up)
                whole =
                    whole && !(t->flags & (Tile::JoinUp | Tile::JoinDown)) && (t->up || !(t->flags & Tile::JoinRight));
        }
        if (!whole)
            faults += "a broken piece of " + std::to_string(n) + " tiles\n";
        tiles += n;
        while (piece) {
            Tile* next = piece->up;
            piece->detachPartners();
            delete piece;
            piece = next;
        }
    }
    if (tiles != listed)
        faults += "the list's count is off\n";
    return tiles;
}

TEST(GeneratorPlan, SizesByDifficulty)
{
    struct Case {
        int difficulty;
        Gen::Plan plan;
    } cases[] = {
        {0, {2, 8, 5, 0}},     // two columns, no cuts
        {-4, {2, 8, 5, 0}},    // read as 0
        {2, {3, 16, 6, 2}},    // no extra cuts at 2
        {3, {3, 18, 7, 7}},    // four extra cuts above 2
        {10, {5, 40, 9, 14}},  // 12 / 4 + 2 columns
        {16, {6, 56, 10, 20}}, // capped at the grid's columns and rows
        {40, {6, 104, 10, 44}},     {64, {6, 152, 10, 68}},
        {100000, {6, 152, 10, 68}}, // a hostile level's speed: held at the most
    };
    for (const Case& c : cases) {
        const Gen::Plan p = Gen::planFor(c.difficulty);
        EXPECT_EQ(p.columns, c.plan.columns) << c.difficulty;
        EXPECT_EQ(p.budget, c.plan.budget) << c.difficulty;
        EXPECT_EQ(p.bondRows, c.plan.bondRows) << c.difficulty;
        EXPECT_EQ(p.cuts, c.plan.cuts) << c.difficulty;
    }
}

TEST(GeneratorPlan, ALevelsAmountBecomesADifficultyInRange)
{
    const struct {
        float amount;
        int difficulty;
    } cases[] = {
        {0.0f, 0},
        {-3.0f, 0},
        {2.9f, 2},
        {16.0f, 16},
        {64.5f, Gen::kMaxDifficulty},
        {8.0e5f, Gen::kMaxDifficulty},
        {std::numeric_limits<float>::infinity(), Gen::kMaxDifficulty},
        {3.0e10f, Gen::kMaxDifficulty},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gen::difficultyFor(c.amount), c.difficulty) << c.amount;
}

TEST_F(GeneratorTest, AHostileDifficultyGeneratesInBoundedWork)
{
    // Speed 1e5 once made one refill run for minutes; held at the most, a
    // generate is as quick as the hardest shipped one.
    Gen g;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        seedRun(seed);
        g.generate(1000000);
        EXPECT_EQ(gridFaults(g, Gen::planFor(Gen::kMaxDifficulty)), "") << seed << "\n" << dump(g);
    }
}

// The easiest grid: two uncut rockets from the floor tied once, low down.
TEST_F(GeneratorTest, DifficultyZeroTiesTwoWholeRocketsOnce)
{
    Gen g;
    std::set<int> bondRows;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        seedRun(seed);
        g.generate(0);
        int sideBonds = 0;
        for (int c = 0; c < Gen::cols; ++c)
            for (int r = 0; r < Gen::rows; ++r) {
                const uint32_t w = g.cell(c, r);
                if (c >= 2) {
                    EXPECT_EQ(w, 0u) << seed;
                    continue;
                }
                if (w & Gen::kBondRight) {
                    ++sideBonds;
                    bondRows.insert(r);
                }
                EXPECT_FALSE(w & Gen::kVerticalBonds) << seed;
                // No cuts: one run per column with the column's own id.
                if (w & Gen::kIdMask) {
                    EXPECT_EQ(w & Gen::kIdMask, static_cast<uint32_t>(c + 1)) << seed << "\n" << dump(g);
                }
            }
        EXPECT_EQ(sideBonds, 1) << seed << "\n" << dump(g);
        EXPECT_NE(g.cell(0, 2) & Gen::kIdMask, 0u) << seed; // at least three cells each
        EXPECT_NE(g.cell(1, 2) & Gen::kIdMask, 0u) << seed;
        EXPECT_EQ(gridFaults(g, Gen::planFor(0)), "") << seed << "\n" << dump(g);
    }
    EXPECT_EQ(bondRows, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(GeneratorTest, DifficultyTenUsesFiveColumnsAndCutsRockets)
{
    Gen g;
    int cutColumns = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        seedRun(seed);
        g.generate(10);
        for (int r = 0; r < Gen::rows; ++r)
            EXPECT_EQ(g.cell(5, r), 0u) << seed;
        for (int c = 0; c < 5; ++c) {
            EXPECT_NE(g.cell(c, 0) & Gen::kIdMask, 0u) << seed;
            for (int r = 1; r < Gen::rows; ++r)
                if ((g.cell(c, r) & Gen::kIdMask) > static_cast<uint32_t>(c + 1)) {
                    ++cutColumns;
                    break;
                }
        }
        EXPECT_EQ(gridFaults(g, Gen::planFor(10)), "") << seed << "\n" << dump(g);
    }
    EXPECT_GT(cutColumns, 30); // cuts are common at this difficulty
}

// The property table: over many seeds, every difficulty and every setting
// of the two bond chances, the grid is sound, the frame holds exactly its
// cells with consistent links, and reading the frame back ends, empties it
// and gives every tile back as whole pieces.
TEST_F(GeneratorTest, GridsFramesAndPiecesAreSoundOverSeedsAndDifficulties)
{
    struct Switches {
        float vertical, horizontal;
    } switches[] = {{0.5f, 0.5f}, {0.5f, 0}, {0, 0.5f}, {0, 0}};
    Gen g;
    const int liveBefore = liveTileBlocks();
    int overBudget = 0, pairs = 0, wide = 0;
    for (const Switches& s : switches) {
        params->verticalBondChance = s.vertical;
        params->horizontalBondChance = s.horizontal;
        for (int a = 0; a <= 16; ++a)
            for (unsigned seed = 1; seed <= 24; ++seed) {
                seedRun(seed * 17u + static_cast<unsigned>(a));
                g.generate(a);
                const Gen::Plan plan = Gen::planFor(a);
                const std::string where = "difficulty " + std::to_string(a) + " seed " + std::to_string(seed) +
                                          " chances " + std::to_string(s.vertical) + "/" +
                                          std::to_string(s.horizontal) + "\n" + dump(g);
                ASSERT_EQ(gridFaults(g, plan), "") << where;
                EXPECT_EQ(g.verticalBonds, s.vertical > 0) << where;
                EXPECT_EQ(g.horizontalBonds, s.horizontal > 0) << where;
                overBudget += g.countFilled() > plan.budget;

                StackFrame frame(600, 508);
                frame.createColumns(6, 0);
                g.fillFrame(&frame);
                ASSERT_EQ(framedTiles(frame), g.countFilled()) << where;
                ASSERT_EQ(frameFaults(g, frame), "") << where;
                for (Stack* col = frame.firstColumn; col; col = col->rightColumn)
                    for (Tile* t = col->bottom; t; t = t->up) {
                        pairs += (t->flags & Tile::JoinUp) != 0;
                        wide += (t->flags & Tile::JoinRight) != 0;
                    }

                TileList list;
                g.readFrame(list, &frame);
                EXPECT_EQ(framedTiles(frame), 0) << where;
                for (Stack* col = frame.firstColumn; col; col = col->rightColumn)
                    EXPECT_EQ(col->bottom, nullptr) << where;
                std::string faults;
                EXPECT_EQ(countWholePieces(list, faults), g.countFilled()) << where;
                EXPECT_EQ(faults, "") << where;
            }
    }
    // The budget is a target the shrinking cannot always reach.
    EXPECT_GT(overBudget, 0);
    EXPECT_GT(pairs, 0);
    EXPECT_GT(wide, 0);
    EXPECT_EQ(liveTileBlocks(), liveBefore); // every tile came back
}

TEST_F(GeneratorTest, WithBothChancesZeroEveryPieceIsASingleTile)
{
    params->verticalBondChance = 0;
    params->horizontalBondChance = 0;
    Gen g;
    for (int a : {0, 5, 10, 16})
        for (unsigned seed = 1; seed <= 10; ++seed) {
            seedRun(seed);
            g.generate(a);
            for (uint32_t w : g.grid)
                EXPECT_FALSE(w & Gen::kVerticalBonds);
            StackFrame frame(600, 508);
            frame.createColumns(6, 0);
            g.fillFrame(&frame);
            for (Stack* col = frame.firstColumn; col; col = col->rightColumn)
                for (Tile* t = col->bottom; t; t = t->up) {
                    EXPECT_EQ(t->flags & Tile::JoinMask, 0);
                    EXPECT_EQ(t->left, nullptr);
                    EXPECT_EQ(t->right, nullptr);
                }
            TileList list;
            g.readFrame(list, &frame);
            int pieces = 0;
            while (Tile* t = list.pop()) {
                EXPECT_EQ(t->up, nullptr);
                delete t;
                ++pieces;
            }
            EXPECT_EQ(pieces, g.countFilled());
        }
}

// Only pictures with copies for the level appear; with one kind allowed,
// every rocket is that kind.
TEST_F(GeneratorTest, OnlyAllowedKindsAppear)
{
    struct Case {
        std::set<int> allowed;
    } cases[] = {
        {{TileKind::kFireworkYellow}},
        {{TileKind::kFireworkRed, TileKind::kFireworkRainbow, TileKind::kFireworkSpotty}},
    };
    Gen g;
    for (const Case& c : cases) {
        for (int kind = TileKind::kFireworkRed; kind <= TileKind::kFireworkSpotty; ++kind)
            setTilePictureCopies(kind, c.allowed.count(kind) ? 2 : 0);
        std::set<int> seen;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            seedRun(seed);
            g.generate(12);
            EXPECT_EQ(g.pictureCount, static_cast<int>(c.allowed.size()));
            StackFrame frame(600, 508);
            frame.createColumns(6, 0);
            g.fillFrame(&frame);
            for (Stack* col = frame.firstColumn; col; col = col->rightColumn)
                for (Tile* t = col->bottom; t; t = t->up)
                    seen.insert(t->cell->picture->id);
            TileList list;
            g.readFrame(list, &frame);
        }
        EXPECT_EQ(seen, c.allowed);
    }
}

// With no firework picture allowed the fill makes nothing (it used to take
// the picture index modulo a count of zero).
TEST_F(GeneratorTest, NoAllowedPictureGivesAnEmptyFill)
{
    allowOnly({});
    Gen g;
    g.generate(8);
    EXPECT_EQ(g.pictureCount, 0);
    EXPECT_GT(g.countFilled(), 0);
    StackFrame frame(600, 508);
    frame.createColumns(6, 0);
    g.fillFrame(&frame);
    EXPECT_EQ(framedTiles(frame), 0);
    TileList list;
    g.readFrame(list, &frame);
    EXPECT_EQ(list.count, 0);
    g.fillFrame(nullptr);
    g.readFrame(list, nullptr);
    EXPECT_EQ(list.count, 0);
}

// A frame with fewer columns than the grid gets the cells of its own columns;
// a side bond into a missing column leaves no half link behind.
TEST_F(GeneratorTest, AFrameWithFewerColumnsTakesItsOwnColumnsOnly)
{
    Gen g;
    int cutBonds = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        seedRun(seed);
        g.generate(16);
        int expected = 0;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < Gen::rows; ++r) {
                expected += (g.cell(c, r) & Gen::kIdMask) != 0;
                cutBonds += c == 2 && (g.cell(c, r) & Gen::kBondRight);
            }
        StackFrame frame(300, 508);
        frame.createColumns(3, 0);
        g.fillFrame(&frame);
        EXPECT_EQ(framedTiles(frame), expected) << seed;
        for (Stack* col = frame.firstColumn; col; col = col->rightColumn)
            for (Tile* t = col->bottom; t; t = t->up)
                if (t->flags & Tile::JoinRight) {
                    EXPECT_TRUE(t->right && t->right->left == t) << seed;
                }
        TileList list;
        g.readFrame(list, &frame);
        EXPECT_EQ(framedTiles(frame), 0) << seed;
        std::string faults;
        EXPECT_EQ(countWholePieces(list, faults), expected) << seed;
        EXPECT_EQ(faults, "") << seed;
    }
    EXPECT_GT(cutBonds, 0); // the case was met
}

// A cut whose sideways anchor fails half-way, after bonding the lower run's
// top cell to its left neighbour, falls back to a two-tall pair on that same
// cell. Written over all four bond bits, the pair used to erase this half of
// the side bond and leave the neighbour's; the pair is refused instead and
// the cut undone.
TEST_F(GeneratorTest, ACutNeverLeavesHalfASideBond)
{
    Gen g;
    int refused = 0, paired = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        g.grid.fill(0);
        g.verticalBonds = 1;
        // Column 1: runs 1 (rows 0-2) and 2 (rows 3-6); the marks on rows 2
        // and 4 leave row 5 the only place to cut. Column 0 (rows 0-5) can
        // take a side bond only at row 5; nothing can bond above it.
        for (int r = 0; r <= 6; ++r)
            g.setCell(1, r, r < 3 ? 1u : 2u);
        g.setCellBits(1, 2, Gen::kTopMark, Gen::kMarks);
        g.setCellBits(1, 4, Gen::kTopMark, Gen::kMarks);
        for (int r = 0; r <= 5; ++r)
            g.setCell(0, r, 1u | ((r == 3 || r == 4) ? Gen::kTopMark : 0u));
        seedRun(seed);
        const bool cut = g.splitRun(1, 20);
        for (int c = 0; c + 1 < Gen::cols; ++c)
            for (int r = 0; r < Gen::rows; ++r) {
                EXPECT_EQ(bool(g.cell(c, r) & Gen::kBondRight), bool(g.cell(c + 1, r) & Gen::kBondLeft)) << seed << "\n"
                                                                                                         << dump(g);
                EXPECT_EQ(bool(g.cell(c, r) & Gen::kBondUp), bool(g.cell(c, r + 1) & Gen::kBondDown)) << seed << "\n"
                                                                                                      << dump(g);
            }
        if (cut) {
            ++paired; // the pair came first, before any anchor
            EXPECT_EQ(g.cell(1, 5) & Gen::kBonds, Gen::kBondUp) << seed;
        } else {
            ++refused; // the failed anchor's bond and the cut are undone
            EXPECT_EQ(g.cell(0, 5) & Gen::kBonds, 0u) << seed;
            EXPECT_EQ(g.cell(1, 6) & Gen::kIdMask, 2u) << seed;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(paired, 0);
}

// A run is extended over the cells above it unless one of them holds
// another run: a cell of the same run with a bond or a mark does not stop
// it, and the cells keep their own bonds and marks under the run's id.
TEST(GeneratorGrid, ARunIsExtendedUnlessAnotherRunStandsInTheWay)
{
    const struct {
        const char* name;
        uint32_t below, above; // the cells at rows 1 and 2 over the run's cell at row 0
        int row;               // the row extended from
        bool extended;
    } cases[] = {
        {"empty above", 0, 0, 0, true},
        {"the same run above", 1, 1, 0, true},
        {"the same run with a side bond", 1 | Gen::kBondRight, 1, 0, true},
        {"the same run with a top mark", 1, 1 | Gen::kTopMark, 0, true},
        {"another run above", 1, 2, 0, false},
        {"another run with a side bond", 2 | Gen::kBondLeft, 0, 0, false},
        {"past the grid's top", 0, 0, 7, false},
        {"from an empty cell", 0, 0, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gen g;
        if (c.row != 5)
            g.setCell(0, c.row, 1u);
        g.setCell(0, c.row + 1, c.below);
        g.setCell(0, c.row + 2, c.above);
        const Gen before = g;
        EXPECT_EQ(g.extendRun(0, c.row, 3), c.extended);
        for (int r = 0; r < Gen::rows; ++r) {
            const bool covered = c.extended && r >= c.row && r <= c.row + 3;
            const uint32_t was = before.cell(0, r);
            EXPECT_EQ(g.cell(0, r), covered ? ((was & ~Gen::kIdMask) | 1u) : was) << "row " << r;
        }
    }
}

// Tiles whose links do not make a whole piece leave as single tiles with
// their links cleared, and reading always ends with an empty frame.
TEST_F(GeneratorTest, ReadingTreatsBrokenLinksAsSingleTiles)
{
    TilePicture* p = findTilePicture(TileKind::kFireworkRed);
    StackFrame frame(300, 508);
    frame.createColumns(2, 0);
    Stack* a = frame.column(0);
    Stack* b = frame.column(1);
    auto put = [p](Stack* col, int row, uint16_t flags) {
        Tile* t = new Tile(p->cell(1), false);
        t->flags |= flags;
        col->insertTiles(t, static_cast<float>(row), 0.0001f, false);
        return t;
    };
    put(a, 0, Tile::JoinRight);              // joined right to nothing
    put(a, 1, Tile::JoinUp);                 // the tile above is not joined down
    put(a, 2, 0);                            //
    put(b, 0, Tile::JoinLeft);               // joined left to nothing
    put(b, 1, Tile::JoinDown);               // joined down at the bottom
    Tile* left = put(a, 3, Tile::JoinRight); // a whole two-wide piece
    Tile* right = put(b, 2, Tile::JoinLeft); //
    left->right = right;
    right->left = left;
    Gen g;
    TileList list;
    g.readFrame(list, &frame);
    EXPECT_EQ(framedTiles(frame), 0);
    EXPECT_EQ(list.count, 7);
    int singles = 0, wide = 0;
    while (Tile* t = list.pop()) {
        if (t->up) {
            EXPECT_EQ(t, left);
            EXPECT_EQ(t->up, right);
            ++wide;
            delete t->up;
        } else {
            EXPECT_EQ(t->flags & Tile::JoinMask, 0);
            ++singles;
        }
        delete t;
    }
    EXPECT_EQ(singles, 5);
    EXPECT_EQ(wide, 1);
}

// On the fuse board plain cells may carry a coin, counted in the live coin
// count; marked and bonded cells never do. Other boards make no coins.
TEST_F(GeneratorTest, OnlyTheFuseBoardsPlainCellsCarryCoins)
{
    params->coinChance = 1.0f;
    Gen g;
    for (int mode : {BoardMode::kFuse, BoardMode::kFirework}) {
        level->boardMode = mode;
        seedRun(3);
        g.generate(16);
        StackFrame frame(600, 508);
        frame.createColumns(6, 0);
        g.fillFrame(&frame);
        int plain = 0, coins = 0, c = 0;
        for (Stack* col = frame.firstColumn; col; col = col->rightColumn, ++c) {
            int r = 0;
            for (Tile* t = col->bottom; t; t = t->up, ++r) {
                const bool isPlain = !(g.cell(c, r) & Gen::kMarksAndBonds);
                plain += isPlain;
                coins += t->coin != nullptr;
                if (t->coin) {
                    EXPECT_TRUE(isPlain && t->coin->counted) << c << "," << r;
                }
            }
        }
        EXPECT_GT(plain, 0);
        EXPECT_EQ(coins, mode == BoardMode::kFuse ? plain : 0);
        EXPECT_EQ(tileCoinCount, coins);
        TileList list;
        g.readFrame(list, &frame);
        list.clear();
        EXPECT_EQ(tileCoinCount, 0);
    }
}

// The tiles of one run show one picture; every fill is counted.
TEST_F(GeneratorTest, TilesOfOneRunShowOnePictureAndFillsAreCounted)
{
    Gen g;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        seedRun(seed);
        g.generate(14);
        StackFrame frame(600, 508);
        frame.createColumns(6, 0);
        g.fillFrame(&frame);
        int c = 0;
        for (Stack* col = frame.firstColumn; col; col = col->rightColumn, ++c) {
            int r = 0;
            for (Tile* t = col->bottom; t && t->up; t = t->up, ++r)
                if ((g.cell(c, r) & Gen::kIdMask) == (g.cell(c, r + 1) & Gen::kIdMask)) {
                    EXPECT_EQ(t->cell->picture, t->up->cell->picture) << seed << " " << c << "," << r;
                }
        }
        TileList list;
        g.readFrame(list, &frame);
    }
    EXPECT_EQ(g.fillCount, 20);
}

} // namespace
