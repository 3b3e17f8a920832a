#pragma once
// Tile pictures: a picture cut into cols x rows cells (SubImage), each knowing
// its neighbours so the board can tell when a picture's cells meet, and the
// registry of every picture kind with the weighted tile makers.
#include <cstdint>
#include <functional>

#include "engine/ULRefCounted.h"
#include "render/UIrect.h"
#include "puzzle/PuzzleReset.h"

class GameParams;

class QMGraphics;
class QMSprite;
class Tile;
class TilePicture;
class UIwidget;

class SubImage : public ULRefCounted {
public:
    SubImage(int pictureId, TilePicture* picture, QMSprite* sheet, const UIrect& source);

    int pictureId;
    int index = 0;
    QMSprite* sheet;
    QMSprite* outlineSheet;
    TilePicture* picture;
    UIrect sourceRect;
    float box[4] = {0, 0, 0, 0}; // left, top, right, bottom in cell sizes
    uint8_t wildcard = 0;
    uint8_t acceptsWildcard = 1;
    UIrect quarters[4];
    uint32_t averageColour = 0xFFFFFFFF;
    float offsetX = 0;
    SubImage* prevRow = nullptr;
    SubImage* nextRow = nullptr;
    SubImage* prevCol = nullptr;
    SubImage* nextCol = nullptr;
    SubImage* altPrevRow = nullptr;
    SubImage* altNextRow = nullptr;
    SubImage* altPrevCol = nullptr;
    SubImage* altNextCol = nullptr;
    // Statistics: tiles of this cell cleared, and launched by the firework pop.
    int clearedCount = 0;
    int launchCount = 0;

    // Tiles that show this cell (the reference count less the picture's own).
    int useCount() const { return refCount() - 1; }
    bool joinsDown() const { return nextRow != nullptr; }

    bool fitsPrevRow(const SubImage* other) const;
    bool fitsNextRow(const SubImage* other) const;
    bool fitsPrevCol(const SubImage* other) const;
    bool fitsNextCol(const SubImage* other) const;

    // (x, y) is the bottom centre of the nominal cell.
    void draw(QMGraphics* g, float x, float y, float scale, float alpha);
    void drawOutline(QMGraphics* g, float x, float y, float scale, uint32_t colour);
    void drawHighlight(QMGraphics* g, float x, float y, float scale, float alpha);
    void drawTransformed(QMGraphics* g, float rx, float ry, float cx, float cy, float c, float s, float sx, float sy,
                         float alpha);

    // The draw quad relative to (x, y): left, top, right, bottom.
    void quad(float scale, float out[4]);

private:
    // Cached quad of the last (scale, tile size).
    float cacheScale_ = -1, cacheW_ = 0, cacheH_ = 0;
    float cacheQuad_[4] = {0, 0, 0, 0};
    void computeAverageColour();
};

class TilePicture : public ULRefCounted {
public:
    struct SpawnRecord {
        float probability = 0;
        float weight = 0;
        float multiplier = 1.0f;
        int quota = -1;
    };

    TilePicture(int id, int cols, int rows, const char* name, QMSprite* sheet, const UIrect& outlineRect,
                QMSprite* gridSheet = nullptr);
    ~TilePicture() override;

    int id;
    int quota = -1;
    char name[64] = {};
    UIrect outlineRect;
    QMSprite* sheet;
    bool ownsSheet = false;
    int cols, rows, cellCount;
    SubImage** cells;
    int cellsPresent = 0;
    SubImage* firstCell = nullptr;
    float centreOffsetX = 0, centreOffsetY = 0;
    int copies = 3;
    int maxPerCell = 0;
    SpawnRecord* spawnRecords;
    float pickWeight = 0;
    uint32_t glowColour = 0xFFFFFFFF;
    // Set by the game that owns the picture: its cells draw in their own way
    // over the screen quad (left, top, right, bottom) at the draw's alpha,
    // in place of the plain cut of the sheet.
    void (*drawCell)(QMGraphics* g, const SubImage& cell, const float quad[4], float alpha) = nullptr;
    // Set by the game that owns the picture: its tiles show no link
    // connectors (they carry a mark of their own).
    bool hidesLinks = false;
    TilePicture* nextInGroup = nullptr;
    int completedCount = 0;

    SubImage* cell(int i) const { return (i >= 0 && i < cellCount) ? cells[i] : nullptr; }
    SubImage* cellAt(int c, int r) const;
    SubImage* nthCell(int n) const;
    bool setCell(int i, SubImage* cell);
    bool setCellAt(int c, int r, SubImage* cell);
    // Sets the neighbour links of every cell from the grid.
    void linkCells();
    void resetQuotas();

    bool computeWeights();
    float availability() const;
    Tile* spawnTile();
    bool cellsUnevenlyUsed() const;

    void drawWhole(QMGraphics* g, float x, float y, float scale);
    // The scale at which drawInBox draws the picture in a box of w x h: its
    // cells as wide as the box's width shares them, unless its height, at
    // cells twice as wide as high, allows less; never wider than the box.
    float fitScale(float w, float h) const;
    // The picture at fitScale in the given colour, its left edge on x and its
    // bottom edge on y + h (a grid of several columns may reach past the
    // box's right edge).
    void drawInBox(QMGraphics* g, float x, float y, float w, float h, uint32_t colour);
};

struct TilePictureGroup {
    int cols, rows, count;
    TilePicture* first;
    TilePictureGroup* next;
};

// Registers a picture from its layout widget: one child per column (the first
// is column cols - 1), one cell box per row in each (the first is row rows - 1),
// each box's first child an image widget. Throws IOException (by pointer) when
// the widget does not have that shape.
TilePicture* registerTilePicture(int id, int cols, int rows, const char* name, QMSprite* sheet, UIwidget* layout,
                                 const UIrect& outlineRect);
TilePicture* findTilePicture(int id);
void setTilePictureCopies(int id, int copies);
// Gives every picture of the level's kind table `copies` copies and weighs
// its cells; unfilled slots of the table name no picture and are skipped.
void stockLevelKinds(const GameParams* params, int copies);
void resetTilePictureQuotas();
void resetTilePictureStats();
void freeTilePictureRegistry();
void forEachTilePicture(const std::function<void(TilePicture*)>& visit);

Tile* makeRandomTile(float unused = 0);
Tile* makeRandomTileOfSize(int cols, int rows, int n);
// Whether makeRandomTileOfSize (cols, rows, ...) can pick a picture other
// than `except`: one with copies in the group of that size.
bool otherPictureOfSize(int cols, int rows, const TilePicture* except);

// The white silhouettes of the picture sheets, used for outlines; the loader
// makes them and sets these (null: the sheet itself outlines).
struct OutlineSheets {
    QMSprite* source[3] = {nullptr, nullptr, nullptr};
    QMSprite* silhouette[3] = {nullptr, nullptr, nullptr};
};
inline OutlineSheets outlineSheets;
