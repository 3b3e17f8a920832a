#pragma once
// Lays out complete rockets on a small grid of cell words, cuts some of them
// and ties neighbouring cells with bonds, then turns the grid into tiles on a
// frame and reads them back as pieces. Every tile that enters a firework
// queue this way belongs to a complete rocket: the pieces (single tiles,
// two-tall pairs, two- or three-wide rows) add up to rockets only when the
// player rearranges them.
//
// A cell word: the run id in bits 0-15, 19 and 24-31 (0 = empty; cells of one
// column with the same id form one run), a bottom and a top mark, and four
// bond bits (to the cell above, below, left, right). Row 0 is the bottom.
#include <array>
#include <cstdint>

class StackFrame;
class Tile;
class TileList;
class TilePicture;

class StackBoardGenerator {
public:
    static constexpr int cols = 6;
    static constexpr int rows = 10;
    static constexpr int cellCount = cols * rows;
    static constexpr int kMaxPictures = 16;

    static constexpr uint32_t kIdMask = 0xFF08FFFFu;
    static constexpr uint32_t kBottomMark = 0x10000u;
    static constexpr uint32_t kTopMark = 0x20000u;
    static constexpr uint32_t kMarks = 0x70000u; // both marks and the spare bit cleared with them
    static constexpr uint32_t kBondUp = 0x100000u;
    static constexpr uint32_t kBondDown = 0x200000u;
    static constexpr uint32_t kBondLeft = 0x400000u;
    static constexpr uint32_t kBondRight = 0x800000u;
    static constexpr uint32_t kBonds = 0xF00000u;
    static constexpr uint32_t kVerticalBonds = 0x300000u;
    static constexpr uint32_t kSideBonds = 0xC00000u;
    static constexpr uint32_t kMarksAndBonds = 0xF70000u;
    static constexpr uint32_t kMarksAndVertical = 0x370000u;

    // Attempts of generate that may restart on a bad draw before a fixed
    // layout (every side bond at row 1, the shortest runs) is used instead.
    static constexpr int kMaxAttempts = 200;

    // The sizes generate works to for a difficulty: columns used, the most
    // cells the grid may keep, the rows below which side bonds are drawn,
    // and the cut allowance.
    struct Plan {
        int columns;
        int budget;
        int bondRows;
        int cuts;
    };
    static Plan planFor(int difficulty);

    // Past this difficulty a plan grows only in cuts, which a full grid can
    // no longer take: the work of a generate would grow with the square of
    // the allowance for nothing. Shipped levels stay far below it.
    static constexpr int kMaxDifficulty = 64;
    // The difficulty for a level's drawn amount (speed x chance x 8): held to
    // 0 .. kMaxDifficulty, NaN as 0, without a float past the int range.
    static int difficultyFor(float amount);

    StackBoardGenerator();

    // Builds a new grid; negative difficulties count as 0. The bond switches
    // and the picture list follow the running level (LevelState::level).
    void generate(int difficulty);
    // Turns the grid into tiles in the frame's columns, one grid column per
    // frame column from the left; grid columns the frame lacks are left out.
    // Makes nothing without a frame or without an allowed picture.
    void fillFrame(StackFrame* frame);
    // Takes every tile out of the frame's columns as pieces, appends them to
    // the list's tail and shuffles the list. Always empties the frame; a tile
    // whose links do not describe a whole piece leaves as a single tile with
    // its links cleared.
    void readFrame(TileList& list, StackFrame* frame);

    // Grid access; cells outside the grid read 0 and ignore writes.
    uint32_t cell(int col, int row) const;
    uint32_t cellMasked(int col, int row, uint32_t mask) const { return cell(col, row) & mask; }
    void setCell(int col, int row, uint32_t value);
    // The bits under mask are replaced by those of value.
    void setCellBits(int col, int row, uint32_t value, uint32_t mask);
    bool hasSideBond(int col, int row) const { return cellMasked(col, row, kSideBonds) != 0; }
    int countFilled() const;
    void saveUndo() { undoGrid = grid; }
    void restoreUndo() { grid = undoGrid; }

    // The steps of generate, public for the tests that drive them one by one.
    void reset();
    void addPicture(TilePicture* picture);
    bool bondRight(int col, int row);
    bool placeRun(int col, int row, uint32_t id, int minLength, int extra);
    bool extendRun(int col, int row, int count);
    void renumberFrom(int col, int row);
    bool splitRun(int col, int tries);
    bool bondVertical(int col, int row);
    bool anchorSplit(int col, int row);
    bool bondSideways(int col, int row);
    bool shrink();
    void markRuns(int columns);

    int fillCount = 0;
    std::array<uint32_t, cellCount> grid{};
    std::array<uint32_t, cellCount> undoGrid{};
    std::array<Tile*, cellCount> tileMap{};
    std::array<TilePicture*, kMaxPictures> pictures{};
    int pictureCount = 0;
    uint8_t verticalBonds = 0;
    uint8_t horizontalBonds = 0;

private:
    uint32_t id(int col, int row) const { return cellMasked(col, row, kIdMask); }
    // One attempt of generate; the fixed attempt draws no bond rows or run
    // lengths and always succeeds.
    bool attempt(const Plan& plan, bool fixed);
    void dropDanglingSideLinks();
};
