#include "games/firework/StackBoardGenerator.h"

#include <algorithm>

#include "engine/Random.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

namespace {

// The picture cells of a rocket, top to bottom.
constexpr int kTopCell = 0;
constexpr int kMiddleCell = 1;
constexpr int kBottomCell = 2;

// Tries for a side bond between two neighbouring columns in one attempt.
constexpr int kSideBondTries = 10;
// Chance that a cut is first tied with a two-tall pair.
constexpr float kVerticalTieChance = 0.66f;

} // namespace

StackBoardGenerator::Plan StackBoardGenerator::planFor(int difficulty)
{
    const int a = std::clamp(difficulty, 0, kMaxDifficulty);
    Plan p{};
    p.columns = std::min((a + 2) / 4 + 2, cols);
    p.budget = 4 * p.columns + 2 * a;
    p.bondRows = std::min(p.budget / p.columns + 1, rows);
    p.cuts = a + (a > 2 ? 4 : 0);
    return p;
}

int StackBoardGenerator::difficultyFor(float amount)
{
    if (!(amount > 0))
        return 0;
    return amount >= static_cast<float>(kMaxDifficulty) ? kMaxDifficulty : static_cast<int>(amount);
}

StackBoardGenerator::StackBoardGenerator() = default;

// ---- grid access ----

uint32_t StackBoardGenerator::cell(int col, int row) const
{
    if (col < 0 || col >= cols || row < 0 || row >= rows)
        return 0;
    return grid[static_cast<std::size_t>(col + row * cols)];
}

void StackBoardGenerator::setCell(int col, int row, uint32_t value)
{
    if (col < 0 || col >= cols || row < 0 || row >= rows)
        return;
    grid[static_cast<std::size_t>(col + row * cols)] = value;
}

void StackBoardGenerator::setCellBits(int col, int row, uint32_t value, uint32_t mask)
{
    setCell(col, row, (cell(col, row) & ~mask) | (value & mask));
}

int StackBoardGenerator::countFilled() const
{
    return static_cast<int>(std::count_if(grid.begin(), grid.end(), [](uint32_t w) { return (w & kIdMask) != 0; }));
}

// ---- generation ----

void StackBoardGenerator::reset()
{
    grid.fill(0);
    pictureCount = 0;
    for (int kind = TileKind::kFireworkRed; kind <= TileKind::kFireworkSpotty; ++kind)
        if (TilePicture* p = findTilePicture(kind); p && p->copies > 0)
            addPicture(p);
    const LevelDef* level = LevelState::level;
    const GameParams* params = level ? level->params() : nullptr;
    // The level's chances only switch the bonds on or off.
    horizontalBonds = (params && params->horizontalBondChance > 0) ? 1 : 0;
    verticalBonds = (params && params->verticalBondChance > 0) ? 1 : 0;
}

void StackBoardGenerator::addPicture(TilePicture* picture)
{
    if (picture && pictureCount < kMaxPictures)
        pictures[static_cast<std::size_t>(pictureCount++)] = picture;
}

void StackBoardGenerator::generate(int difficulty)
{
    const Plan plan = planFor(difficulty);
    // An attempt restarts when a side bond or a run does not fit; after
    // kMaxAttempts bad draws the fixed layout, which always fits, is used.
    for (int i = 0; i < kMaxAttempts; ++i)
        if (attempt(plan, false))
            return;
    attempt(plan, true);
}

bool StackBoardGenerator::attempt(const Plan& plan, bool fixed)
{
    reset();
    const int n = plan.columns;
    // Every used column is tied to its right neighbour somewhere low down.
    for (int c = 0; c + 1 < n; ++c) {
        bool bonded = false;
        for (int t = 0; t < kSideBondTries && !bonded; ++t) {
            const int row = fixed ? 1 : 1 + irand(plan.bondRows - 1);
            bonded = bondRight(c, row);
        }
        if (!bonded)
            return false;
    }
    // One rocket per column from the floor, reaching past its side bonds.
    for (int c = 0; c < n; ++c) {
        const int extra = fixed ? 1 : 1 + irand(3);
        if (!placeRun(c, 0, static_cast<uint32_t>(c + 1), 3, extra))
            return false;
    }
    // Cuts: each success costs 5 of the allowance, each failure 1.
    for (int g = plan.cuts; g > 0;) {
        const int c = irand(n);
        g -= splitRun(c, g / 2 + 1) ? 5 : 1;
    }
    while (countFilled() > plan.budget && shrink()) {
    }
    markRuns(n);
    return true;
}

void StackBoardGenerator::markRuns(int columns)
{
    for (int c = 0; c < columns; ++c) {
        uint32_t prev = 0;
        // One past the top row, which reads empty, closes the last run.
        for (int row = 0; row <= rows; ++row) {
            const uint32_t w = cell(c, row);
            const uint32_t runId = w & kIdMask;
            // A run bonded to the run below continues that rocket: neither
            // gets a mark at the join.
            if (runId != prev && !(w & kBondDown)) {
                if (runId)
                    setCellBits(c, row, kBottomMark, kMarks);
                if (prev)
                    setCellBits(c, row - 1, kTopMark, kMarks);
            }
            prev = runId;
        }
    }
}

bool StackBoardGenerator::bondRight(int col, int row)
{
    // Both halves must land inside the grid.
    if (col < 0 || col >= cols - 1 || row < 0 || row >= rows)
        return false;
    if ((cell(col, row) | cell(col + 1, row)) & kVerticalBonds)
        return false;
    setCellBits(col, row, kBondRight, kBondRight);
    setCellBits(col + 1, row, kBondLeft, kBondLeft);
    return true;
}

bool StackBoardGenerator::placeRun(int col, int row, uint32_t runId, int minLength, int extra)
{
    if (col < 0 || row < 0 || col >= cols || row > rows - 3)
        return false;
    // The run reaches at least `extra` cells past every side bond it carries.
    int end = row + minLength;
    for (int i = row; i < rows; ++i)
        if (hasSideBond(col, i))
            end = std::max(end, i + extra + 1);
    if (end > rows)
        return false;
    for (int i = row; i < end; ++i)
        setCellBits(col, i, runId, kIdMask);
    return true;
}

bool StackBoardGenerator::extendRun(int col, int row, int count)
{
    const uint32_t v = cell(col, row);
    if (!(v & kIdMask) || row + count >= rows)
        return false;
    // A cell in the way stops it only when its id is not the run's cell
    // word: a cell of the same run with a bond or a mark does not.
    for (int i = row + 1; i < row + count; ++i) {
        const uint32_t w = cell(col, i) & kIdMask;
        if (w && w != v)
            return false;
    }
    // The cell at row + count is taken over too, whatever it held.
    for (int i = row; i <= row + count; ++i)
        setCellBits(col, i, v, kIdMask);
    return true;
}

void StackBoardGenerator::renumberFrom(int col, int row)
{
    const uint32_t p = id(col, row - 1);
    if (!p)
        return; // nothing below to split from; empty cells keep no id
    for (int i = row; i < rows; ++i)
        if (id(col, i) == p)
            setCellBits(col, i, p + 1, kIdMask);
}

bool StackBoardGenerator::splitRun(int col, int tries)
{
    if (tries <= 0)
        return false;
    int cut = -1;
    for (int t = 0; t < tries; ++t) {
        const int r = irand(rows - 2);
        if (r <= 0 || !id(col, r) || !id(col, r + 1) || ((cell(col, r) | cell(col, r + 1)) & kMarksAndBonds))
            continue;
        if (id(col, r + 2) || extendRun(col, r, 3)) {
            cut = r;
            break;
        }
        return false;
    }
    if (cut < 0)
        return false;
    saveUndo();
    renumberFrom(col, cut + 1);
    // The two new runs are tied: by a two-tall pair, or sideways to the
    // neighbours, or by a pair after all.
    const bool pairFirst = frand01() < kVerticalTieChance;
    if ((pairFirst && bondVertical(col, cut)) || anchorSplit(col, cut + 1) || bondVertical(col, cut))
        return true;
    restoreUndo();
    return false;
}

bool StackBoardGenerator::bondVertical(int col, int row)
{
    if (!verticalBonds)
        return false;
    if (!id(col, row - 1) || !id(col, row) || !id(col, row + 1) || !id(col, row + 2))
        return false;
    if (id(col, row) == id(col, row + 1))
        return false;
    // The pair is written over all four bond bits of both cells, so a cell
    // that is already bonded (a failed anchor may leave a side bond on the
    // lower run) is refused rather than left with its partner's half.
    if ((cell(col, row) | cell(col, row + 1)) & kBonds)
        return false;
    setCellBits(col, row, kBondUp, kBonds);
    setCellBits(col, row + 1, kBondDown, kBonds);
    return true;
}

bool StackBoardGenerator::anchorSplit(int col, int row)
{
    // The upper run is made at least four cells long.
    if (row < 3 || !extendRun(col, row, 3))
        return false;
    // The lower run needs a side bond of its own.
    const uint32_t lower = id(col, row - 1);
    bool lowerBonded = false;
    int bottom = row - 1;
    for (int i = row - 1; i >= 0 && id(col, i) == lower; --i) {
        bottom = i;
        if (hasSideBond(col, i))
            lowerBonded = true;
    }
    if (!lowerBonded) {
        if (row - bottom < 3) {
            restoreUndo();
            return false;
        }
        for (int i = bottom; i < row && !lowerBonded; ++i)
            lowerBonded = bondSideways(col, i);
        if (!lowerBonded)
            return false;
    }
    // The upper run: from its second cell up, the first cell that still holds
    // nothing but the run's id takes a side bond.
    const uint32_t upper = id(col, row);
    for (int i = row + 1; i < rows && (cell(col, i) & ~kMarks) == upper; ++i)
        if (bondSideways(col, i))
            return true;
    return false;
}

bool StackBoardGenerator::bondSideways(int col, int row)
{
    auto qualifies = [this, row](int c) {
        const uint32_t w = cell(c, row);
        return (w & kIdMask) && !(w & kMarksAndVertical);
    };
    if (qualifies(col - 1) && bondRight(col - 1, row))
        return true;
    return qualifies(col + 1) && bondRight(col, row);
}

bool StackBoardGenerator::shrink()
{
    auto plain = [](uint32_t w) { return (w & kIdMask) && !(w & ~kIdMask); };
    // A row that repeats the row above in every column goes.
    for (int i = 0; i + 1 < rows; ++i) {
        bool repeated = true;
        for (int c = 0; c < cols && repeated; ++c) {
            const uint32_t w = cell(c, i);
            repeated = plain(w) && w == cell(c, i + 1);
        }
        if (!repeated)
            continue;
        for (int r = i + 1; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                setCell(c, r - 1, cell(c, r));
        for (int c = 0; c < cols; ++c)
            setCell(c, rows - 1, 0);
        return true;
    }
    // Otherwise the first column from the left whose top is two equal plain
    // cells loses cells from the top; the scan runs to the column's floor.
    for (int c = 0; c < cols; ++c) {
        bool changed = false;
        for (int k = rows - 2; k >= 0; --k) {
            const uint32_t w = cell(c, k);
            if (plain(w) && cell(c, k + 1) == w && (k + 1 == rows - 1 || cell(c, k + 2) == 0)) {
                setCell(c, k + 1, 0);
                changed = true;
            }
        }
        if (changed)
            return true;
    }
    return false;
}

// ---- frames ----

void StackBoardGenerator::fillFrame(StackFrame* frame)
{
    tileMap.fill(nullptr);
    const int q = pictureCount;
    // Without a frame or an allowed firework picture there is nothing to make.
    if (!frame || q <= 0)
        return;
    uint32_t f = static_cast<uint32_t>(fillCount);
    ++fillCount;
    const LevelDef* level = LevelState::level;
    const GameParams* params = level ? level->params() : nullptr;
    const bool fuseBoard = level && level->boardMode == BoardMode::kFuse;
    for (int c = 0; c < cols; ++c) {
        // Consecutive runs of a column get different pictures.
        const uint32_t m = static_cast<uint32_t>(1 + irand(q - 1));
        Stack* column = frame->column(c);
        for (int row = 0; row < rows; ++row) {
            Tile*& mapped = tileMap[static_cast<std::size_t>(c + row * cols)];
            mapped = nullptr;
            const uint32_t w = cell(c, row);
            const uint32_t runId = w & kIdMask;
            if (!runId || !column)
                continue;
            TilePicture* picture = pictures[static_cast<std::size_t>((f + m * runId) % static_cast<uint32_t>(q))];
            const int part = (w & kBottomMark) ? kBottomCell : (w & kTopMark) ? kTopCell : kMiddleCell;
            auto* tile = new Tile(picture->cell(part), false);
            if (verticalBonds) {
                if (w & kBondUp)
                    tile->flags |= Tile::JoinUp;
                if (w & kBondDown)
                    tile->flags |= Tile::JoinDown;
            }
            if (horizontalBonds) {
                if (w & kBondRight)
                    tile->flags |= Tile::JoinRight;
                if (w & kBondLeft) {
                    tile->flags |= Tile::JoinLeft;
                    if (Tile* left = c > 0 ? tileMap[static_cast<std::size_t>(c - 1 + row * cols)] : nullptr) {
                        tile->left = left;
                        left->right = tile;
                    }
                }
            }
            // The fuse game's plain cells may carry a coin (counted, but
            // not held to the cap of the other tile makers).
            if (fuseBoard && !(w & kMarksAndBonds) && params && params->coinChance > frand01()) {
                tile->coin = new TileCoin;
                tile->coin->randomize(0);
                tile->coin->counted = true;
                ++tileCoinCount;
            }
            mapped = tile;
            column->insertTiles(tile, static_cast<float>(row), 0.0001f, false);
        }
        f += static_cast<uint32_t>(irand(10));
    }
    dropDanglingSideLinks();
}

void StackBoardGenerator::dropDanglingSideLinks()
{
    // A side bond whose other half was not made (its column is missing from
    // the frame) would leave a tile joined to nothing.
    for (Tile* t : tileMap) {
        if (!t)
            continue;
        if ((t->flags & Tile::JoinRight) && (!t->right || t->right->left != t))
            t->flags &= static_cast<uint16_t>(~Tile::JoinRight);
        if ((t->flags & Tile::JoinLeft) && (!t->left || t->left->right != t))
            t->flags &= static_cast<uint16_t>(~Tile::JoinLeft);
    }
}

namespace {

// The piece whose lowest left tile is the column's bottom tile, taken out of
// the frame and chained through up/down (left to right for a wide piece, the
// lower tile first for a pair). A tile whose links do not make a whole piece
// leaves alone with its links cleared on both sides.
Tile* takePiece(Stack* column)
{
    Tile* bottom = column->bottom;
    const uint16_t links = bottom->flags & Tile::JoinMask;
    if (links == Tile::JoinUp) {
        Tile* above = bottom->up;
        if (above && (above->flags & Tile::JoinMask) == Tile::JoinDown) {
            column->removeTile(bottom, false);
            column->removeTile(above, false);
            bottom->column = above->column = nullptr;
            bottom->up = above;
            above->down = bottom;
            return bottom;
        }
    } else if (links == Tile::JoinRight) {
        Tile* piece[StackFrame::kMaxColumns] = {bottom};
        Stack* owner[StackFrame::kMaxColumns] = {column};
        int n = 1;
        bool whole = true;
        while (whole && (piece[n - 1]->flags & Tile::JoinRight)) {
            Tile* last = piece[n - 1];
            Tile* next = last->right;
            Stack* nextColumn = owner[n - 1]->rightColumn;
            whole = n < StackFrame::kMaxColumns && next && nextColumn && next->left == last &&
                    next->column == nextColumn && (next->flags & Tile::JoinLeft) &&
                    !(next->flags & (Tile::JoinUp | Tile::JoinDown));
            if (whole) {
                piece[n] = next;
                owner[n] = nextColumn;
                ++n;
            }
        }
        if (whole) {
            for (int i = 0; i < n; ++i) {
                owner[i]->removeTile(piece[i], false);
                piece[i]->column = nullptr;
            }
            for (int i = 0; i + 1 < n; ++i) {
                piece[i]->up = piece[i + 1];
                piece[i + 1]->down = piece[i];
            }
            return bottom;
        }
    } else if (links == 0) {
        column->removeTile(bottom, false);
        bottom->column = nullptr;
        return bottom;
    }
    bottom->detachPartners();
    column->removeTile(bottom, false);
    bottom->column = nullptr;
    return bottom;
}

} // namespace

void StackBoardGenerator::readFrame(TileList& list, StackFrame* frame)
{
    for (Stack* column = frame ? frame->firstColumn : nullptr; column; column = column->rightColumn)
        // Every round takes the column's bottom tile out, so this ends.
        while (column->bottom)
            list.push(takePiece(column), true);
    list.shuffle(4, 3);
}
