/*
 * Keeps the registry of pictures that tiles are cut from, hands out new tiles and draws cells and
 * whole pictures. registerTilePicture builds a picture from a widget layout, cuts it into SubImage
 * cells, links neighbours and files it in a group of equal cols and rows. The random makers then
 * choose a picture, and spawnTile chooses a cell by weights taken from use counts, caps and
 * quotas. A picture needs copies above 0 before a random maker will choose it, so stocking has to
 * follow registration and any stats reset. The group list is shared by the registry functions and
 * stays valid until freeTilePictureRegistry.
 */
#include "puzzle/TilePicture.h"
#include "state/TileKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Exception.h"
#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/LevelDef.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"

namespace {

// Singly linked, newest group first. There is one group for each cols and rows pair, because
// addToGroup reuses a matching one.
TilePictureGroup* groups = nullptr;
int groupCount = 0;

// Nominal tile size of registration and of every constant given per tile.
constexpr float kBaseW = 72.0f;
constexpr float kBaseH = 36.0f;

// Tells whether `other` may sit at the side of `self` that `link` and `alt` describe. The exact
// cell fits by pointer. Otherwise the index must equal that of a wanted cell, and one of the two
// must be a wildcard that the other accepts. A null `link` means a picture edge and refuses
// everything, even when `alt` is set.
bool fitsLink(const SubImage* self, const SubImage* link, const SubImage* alt, const SubImage* other)
{
    if (!link || !other)
        return false;
    if (other == link || (alt && other == alt))
        return true;
    auto wildMatch = [&](const SubImage* want) {
        if (!want || other->index != want->index)
            return false;
        return (other->wildcard && self->acceptsWildcard) || (self->wildcard && other->acceptsWildcard);
    };
    return wildMatch(link) || wildMatch(alt);
}

// Falls back to the sheet itself when no silhouette is on record, so an outline can still be drawn
// from the cell's own art.
QMSprite* silhouetteFor(QMSprite* sheet)
{
    for (int i = 0; i < 3; ++i)
        if (sheet && outlineSheets.source[i] == sheet && outlineSheets.silhouette[i])
            return outlineSheets.silhouette[i];
    return sheet;
}

} // namespace

// ---- SubImage ----

SubImage::SubImage(int pictureId_, TilePicture* picture_, QMSprite* sheet_, const UIrect& source)
    : pictureId(pictureId_), sheet(sheet_), outlineSheet(silhouetteFor(sheet_)), picture(picture_), sourceRect(source)
{
    // The right and lower quarters take what is left after the half, so the four add up to the
    // source size again.
    float hw = source.w / 2, hh = source.h / 2;
    quarters[0] = {source.x, source.y, hw, hh};
    quarters[1] = {source.x + hw, source.y, source.w - hw, hh};
    quarters[2] = {source.x, source.y + hh, hw, source.h - hh};
    quarters[3] = {source.x + hw, source.y + hh, source.w - hw, source.h - hh};
    computeAverageColour();
}

// Averages the solid pixels of the cell and brightens the result until its strongest channel is
// 255. White stays in place when there are no pixels to read or no sample is solid.
void SubImage::computeAverageColour()
{
    averageColour = 0xFFFFFFFF;
    if (!sheet || !sheet->ensurePixels() || sheet->width <= 0 || sheet->height <= 0)
        return;
    // Pixel rows can be longer than the picture when the texture is wider, so rows are stepped by
    // the texture width.
    const int stride = sheet->texWidth > 0 ? sheet->texWidth : sheet->width;
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 6; ++i) {
            // Six samples each way, at 0.25 to 0.875 of the cell, which leaves out the outer
            // quarter on the left and top and an eighth on the right and bottom.
            int px = static_cast<int>(sourceRect.x + sourceRect.w * (0.25f + 0.125f * i));
            int py = static_cast<int>(sourceRect.y + sourceRect.h * (0.25f + 0.125f * j));
            // Positions outside the picture are pulled to its edge.
            px = std::clamp(px, 0, sheet->width - 1);
            py = std::clamp(py, 0, sheet->height - 1);
            uint32_t p = sheet->pixels[py * stride + px];
            // Only nearly opaque pixels count. Soft edges and clear areas would pull the average
            // away from the art.
            if (((p >> 24) & 0xFF) <= 200)
                continue;
            r += p & 0xFF;
            g += (p >> 8) & 0xFF;
            b += (p >> 16) & 0xFF;
            ++n;
        }
    }
    if (n == 0)
        return;
    r /= n;
    g /= n;
    b /= n;
    // Keeps the hue and lifts the brightness: an average of (100, 50, 25) becomes (255, 127, 63).
    // A black average has top 0 and is left alone, which also avoids dividing by zero.
    double top = std::max({r, g, b});
    if (top > 0) {
        r = r * 255.0 / top;
        g = g * 255.0 / top;
        b = b * 255.0 / top;
    }
    auto ch = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
    // The channel order changes here: red is read from the lowest byte of a pixel but stored in
    // bits 16 to 23 of the result.
    averageColour = 0xFF000000u | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

bool SubImage::fitsPrevRow(const SubImage* o) const { return fitsLink(this, prevRow, altPrevRow, o); }
bool SubImage::fitsNextRow(const SubImage* o) const { return fitsLink(this, nextRow, altNextRow, o); }
bool SubImage::fitsPrevCol(const SubImage* o) const { return fitsLink(this, prevCol, altPrevCol, o); }
bool SubImage::fitsNextCol(const SubImage* o) const { return fitsLink(this, nextCol, altNextCol, o); }

// Gives the cell's rectangle relative to a tile position, which is the middle of the tile's bottom
// edge. With a zero box, a 72 x 36 tile at scale 1 gives (-36, -36, 36, 0). The box adds overhang
// as fractions of the tile size. It is not part of the cache key, so it must be final before the
// first call at a given scale and size.
void SubImage::quad(float scale, float out[4])
{
    const float tw = LevelState::tileWidth, th = LevelState::tileHeight;
    // The quad depends on the tile size too, so the cache is keyed by all three.
    if (scale != cacheScale_ || tw != cacheW_ || th != cacheH_) {
        float cw = tw * scale, chh = th * scale;
        cacheQuad_[0] = box[0] * cw - cw / 2;
        cacheQuad_[1] = box[1] * chh - chh;
        cacheQuad_[2] = cw / 2 + box[2] * cw;
        cacheQuad_[3] = box[3] * chh;
        cacheScale_ = scale;
        cacheW_ = tw;
        cacheH_ = th;
    }
    std::memcpy(out, cacheQuad_, sizeof cacheQuad_);
}

static uint32_t whiteAlpha(float alpha)
{
    // Clamped first, so an alpha outside 0 to 1 cannot spill into the colour bits. 0.5 gives
    // 0x7FFFFFFF.
    int a = static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return (static_cast<uint32_t>(a) << 24) | 0x00FFFFFFu;
}

void SubImage::draw(QMGraphics* g, float x, float y, float scale, float alpha)
{
    if (!g || !sheet)
        return;
    float q[4];
    quad(scale, q);
    const float x0 = x + q[0], y0 = y + q[1], x1 = x + q[2], y1 = y + q[3];
    const float u0 = sourceRect.x, v0 = sourceRect.y;
    const float u1 = sourceRect.x + sourceRect.w, v1 = sourceRect.y + sourceRect.h;
    // A picture with its own drawCell takes over completely: it gets the final screen rectangle
    // and the sheet is not drawn here.
    if (picture && picture->drawCell) {
        const float quadOut[4] = {x0, y0, x1, y1};
        picture->drawCell(g, *this, quadOut, alpha);
        return;
    }
    g->drawSpriteCoordsColour(sheet, whiteAlpha(alpha), x0, y0, x1, y1, u0, v0, u1, v1);
}

void SubImage::drawOutline(QMGraphics* g, float x, float y, float scale, uint32_t colour)
{
    if (!g || !outlineSheet)
        return;
    float q[4];
    quad(scale, q);
    // The outline is 2.5 pixels larger on each side whatever the scale. It uses the cell's own
    // source rectangle, so a silhouette must have the same layout as its sheet.
    g->drawSpriteCoordsColour(outlineSheet, colour, x + q[0] - 2.5f, y + q[1] - 2.5f, x + q[2] + 2.5f, y + q[3] + 2.5f,
                              sourceRect.x, sourceRect.y, sourceRect.x + sourceRect.w, sourceRect.y + sourceRect.h);
}

void SubImage::drawHighlight(QMGraphics* g, float x, float y, float scale, float alpha)
{
    if (!g || !sheet)
        return;
    float q[4];
    // The blend mode belongs to the sheet, which other cells share, so it must be put back after
    // the single draw.
    quad(scale, q);
    // The cell added onto itself, then the sheet blends as usual again.
    sheet->blendMode = BlendAdditive;
    g->drawSpriteCoordsColour(sheet, whiteAlpha(alpha), x + q[0], y + q[1], x + q[2], y + q[3], sourceRect.x,
                              sourceRect.y, sourceRect.x + sourceRect.w, sourceRect.y + sourceRect.h);
    sheet->blendMode = BlendAlpha;
}

// Offsets the unscaled quad by (rx, ry), turns it by the cosine c and sine s, stretches it by sx
// and sy, and then moves it to (cx, cy). With c = 0 and s = 1, the point (10, 0) lands at (0, -10)
// before stretching.
void SubImage::drawTransformed(QMGraphics* g, float rx, float ry, float cx, float cy, float c, float s, float sx,
                               float sy, float alpha)
{
    if (!g || !sheet)
        return;
    float q[4];
    quad(1.0f, q);
    auto at = [&](float px, float py) {
        float ax = rx + px, ay = ry + py;
        return Vec2{cx + (ax * c + ay * s) * sx, cy + (ay * c - ax * s) * sy};
    };
    // Corner order is top left, top right, bottom left, bottom right.
    g->drawSpritePointsSubColour(sheet, whiteAlpha(alpha), at(q[0], q[1]), at(q[2], q[1]), at(q[0], q[3]),
                                 at(q[2], q[3]), sourceRect);
}

// ---- TilePicture ----

TilePicture::TilePicture(int id_, int cols_, int rows_, const char* name_, QMSprite* sheet_, const UIrect& outline,
                         QMSprite* gridSheet)
    : id(id_), outlineRect(outline), sheet(sheet_), cols(std::max(cols_, 1)), rows(std::max(rows_, 1)),
      cellCount(cols * rows)
{
    if (name_) {
        std::strncpy(name, name_, sizeof name - 1);
        name[sizeof name - 1] = 0;
    }
    // Zeroed, because setCell reads the old entry of a slot and would otherwise release a garbage
    // pointer.
    cells = new SubImage*[cellCount]();
    spawnRecords = new SpawnRecord[cellCount];
    // The way from the first cell's position to the middle of the picture. A position lies on the
    // bottom edge of its tile, hence the half tile taken off the height: 3 x 2 cells give (72, 0).
    centreOffsetX = (cols - 1) * kBaseW / 2;
    centreOffsetY = (rows - 1) * kBaseH / 2 - kBaseH / 2;
    if (gridSheet) {
        const float cw = static_cast<float>(gridSheet->width) / cols;
        const float chh = static_cast<float>(gridSheet->height) / rows;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                auto* cell = new SubImage(id, this, gridSheet, UIrect{c * cw, r * chh, cw, chh});
                cell->index = c + r * cols;
                setCellAt(c, r, cell);
            }
        firstCell = cells[0];
        // Links can only be made once the whole grid is filled, since each cell looks up its
        // neighbours.
        linkCells();
    }
}

TilePicture::~TilePicture()
{
    for (int i = 0; i < cellCount; ++i)
        if (cells[i]) {
            // Someone else may still hold the cell after this release. With the pointer cleared,
            // its draw skips the drawCell test on a dead picture.
            cells[i]->picture = nullptr;
            cells[i]->release();
        }
    delete[] cells;
    delete[] spawnRecords;
    if (ownsSheet)
        delete sheet;
}

SubImage* TilePicture::cellAt(int c, int r) const
{
    // Off the grid gives null, which linkCells relies on to leave the outer sides of edge cells
    // without a link.
    if (c < 0 || r < 0 || c >= cols || r >= rows)
        return nullptr;
    return cells[c + r * cols];
}

// Counts filled slots only, so n is not a slot index: with slots 0 and 2 filled, n = 1 gives slot
// 2. Null when there are fewer filled slots.
SubImage* TilePicture::nthCell(int n) const
{
    if (n < 0 || n >= cellCount)
        return nullptr;
    for (int i = 0; i < cellCount; ++i)
        if (cells[i] && n-- == 0)
            return cells[i];
    return nullptr;
}

// Replaces one slot and keeps its reference, cellsPresent and firstCell in step. The new cell gets
// no links here; linkCells has to run afterwards. A null cell empties the slot.
bool TilePicture::setCell(int i, SubImage* cell)
{
    if (i < 0 || i >= cellCount)
        return false;
    SubImage* old = cells[i];
    // Setting the same cell again must not touch its reference count.
    if (old == cell)
        return true;
    if (old) {
        // Neighbours pointing at the outgoing cell are cleared before the release, which may free
        // it.
        for (int k = 0; k < cellCount; ++k) {
            SubImage* o = cells[k];
            if (!o)
                continue;
            if (o->prevRow == old)
                o->prevRow = nullptr;
            if (o->nextRow == old)
                o->nextRow = nullptr;
            if (o->prevCol == old)
                o->prevCol = nullptr;
            if (o->nextCol == old)
                o->nextCol = nullptr;
        }
        old->release();
    }
    cells[i] = cell;
    if (cell)
        cell->retain();
    cellsPresent = 0;
    for (int k = 0; k < cellCount; ++k)
        cellsPresent += cells[k] != nullptr;
    // Null while slot 0 is empty, even if other slots are filled.
    firstCell = cells[0];
    return true;
}

bool TilePicture::setCellAt(int c, int r, SubImage* cell)
{
    if (c < 0 || r < 0 || c >= cols || r >= rows)
        return false;
    return setCell(c + r * cols, cell);
}

void TilePicture::linkCells()
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            SubImage* s = cellAt(c, r);
            if (!s)
                continue;
            s->prevRow = cellAt(c, r - 1);
            s->nextRow = cellAt(c, r + 1);
            s->prevCol = cellAt(c - 1, r);
            s->nextCol = cellAt(c + 1, r);
        }
}

void TilePicture::resetQuotas()
{
    // A positive quota is counted down by spawnTile, 0 bars the cell, and a negative one never
    // runs out.
    for (int i = 0; i < cellCount; ++i)
        spawnRecords[i].quota = quota;
}

// Turns use counts into spawn chances that favour the least used cells. Uses of 0, 1 and 2 with
// multiplier 1 give raw weights 4.5, 1.5 and 0.5, so chances of about 69, 23 and 8 percent.
// Returns false when nothing may spawn; probability then keeps its earlier values, so the result
// must be tested before using it.
bool TilePicture::computeWeights()
{
    int most = 0;
    for (int i = 0; i < cellCount; ++i)
        if (cells[i])
            most = std::max(most, cells[i]->useCount());
    float sum = 0;
    for (int i = 0; i < cellCount; ++i) {
        SpawnRecord& rec = spawnRecords[i];
        rec.weight = 0;
        if (!cells[i])
            continue;
        const int use = cells[i]->useCount();
        // With no cell in use yet, all start equal at 1.
        float w = most == 0 ? 1.0f : static_cast<float>(most - use);
        // A maxPerCell of 0 or less means no cap. The -1 marks a barred cell, as opposed to the 0
        // of the most used cell, which may still spawn.
        if (maxPerCell > 0 && use >= maxPerCell)
            w = -1;
        if (rec.quota == 0)
            w = -1;
        if (w < 0)
            continue;
        // The added 0.5 keeps the most used cell in the draw; squaring makes the lead of rarely
        // used cells grow faster.
        rec.weight = (w * w + 0.5f) * rec.multiplier;
        sum += rec.weight;
    }
    if (sum <= 0)
        return false;
    for (int i = 0; i < cellCount; ++i) {
        spawnRecords[i].weight /= sum;
        spawnRecords[i].probability = spawnRecords[i].weight;
    }
    return true;
}

// The unused share of the picture's stock: 2 copies of 6 cells with 9 in use give 1 - 9 / 12 =
// 0.25. An unstocked picture answers a huge negative number, which makeRandomTile reads as barred.
float TilePicture::availability() const
{
    if (copies < 1)
        return -3.4028235e38f;
    if (cellsPresent <= 0)
        return 0.0f;
    int used = 0;
    for (int i = 0; i < cellCount; ++i)
        if (cells[i])
            used += cells[i]->useCount();
    float share = static_cast<float>(used) / static_cast<float>(copies * cellsPresent);
    // The cap keeps a fully used picture just above 0 instead of going negative, so it is not
    // mistaken for an unstocked one.
    return 1.0f - std::min(share, 0.9999f);
}

// Draws a cell by running through the summed chances until they pass a random number. Null when
// every cell is barred or missing.
Tile* TilePicture::spawnTile()
{
    if (!computeWeights())
        return nullptr;
    const float r = frand01();
    int chosen = -1, lastUsable = -1;
    float cumulative = 0;
    for (int i = 0; i < cellCount; ++i) {
        if (!cells[i] || spawnRecords[i].probability <= 0)
            continue;
        lastUsable = i;
        cumulative += spawnRecords[i].probability;
        if (cumulative > r) {
            chosen = i;
            break;
        }
    }
    // The float sum may fall short of r; the fallback is the last cell that
    // may spawn at all, never one whose weight is 0.
    if (chosen < 0)
        chosen = lastUsable;
    if (chosen < 0)
        return nullptr;
    Tile* tile = new Tile(cells[chosen], false);
    if (spawnRecords[chosen].quota > 0)
        --spawnRecords[chosen].quota;
    // The quota may just have reached 0, so the stored chances are brought up to date.
    computeWeights();
    return tile;
}

bool TilePicture::cellsUnevenlyUsed() const
{
    bool someUsed = false, someUnused = false;
    for (int i = 0; i < cellCount; ++i) {
        if (!cells[i])
            continue;
        (cells[i]->useCount() > 0 ? someUsed : someUnused) = true;
    }
    return someUsed && someUnused;
}

// Draws the picture centred on (x, y), unlike a single cell, whose position is its bottom middle.
// It uses the sheets directly and does not call drawCell.
void TilePicture::drawWhole(QMGraphics* g, float x, float y, float scale)
{
    if (!g)
        return;
    const float cw = LevelState::tileWidth * scale, chh = LevelState::tileHeight * scale;
    // Goes from the last cell to the first, so where boxes overhang, upper and left cells cover
    // their lower and right neighbours.
    for (int r = rows - 1; r >= 0; --r)
        for (int c = cols - 1; c >= 0; --c) {
            SubImage* s = cellAt(c, r);
            if (!s || !s->sheet)
                continue;
            float left = x - cols * cw / 2 + c * cw + s->offsetX * scale;
            float top = y - rows * chh / 2 + r * chh;
            g->drawSpriteCoords(s->sheet, left + s->box[0] * cw, top + s->box[1] * chh, left + cw + s->box[2] * cw,
                                top + chh + s->box[3] * chh, s->sourceRect.x, s->sourceRect.y,
                                s->sourceRect.x + s->sourceRect.w, s->sourceRect.y + s->sourceRect.h);
        }
}

namespace {

// The cell width at which a picture of cols x rows fits a box of w x h, cells
// twice as wide as high, at 72 pixels a cell at scale 1.
float fittedCellWidth(int cols, int rows, float w, float h)
{
    const float a = w / static_cast<float>(cols), b = h / static_cast<float>(rows);
    if (b < a)
        return a;
    return 2 * b <= w ? 2 * b : w;
}

} // namespace

float TilePicture::fitScale(float w, float h) const { return fittedCellWidth(cols, rows, w, h) / 72.0f; }

void TilePicture::drawInBox(QMGraphics* g, float x, float y, float w, float h, uint32_t colour)
{
    if (!g)
        return;
    const float cw = fittedCellWidth(cols, rows, w, h), chh = cw / 2, scale = cw / 72.0f;
    for (int r = rows - 1; r >= 0; --r)
        for (int c = cols - 1; c >= 0; --c) {
            SubImage* s = cellAt(c, r);
            if (!s || !s->sheet)
                continue;
            const float left = x + c * cw + s->offsetX * scale;
            // Rows are stacked up from the bottom edge of the box: the last row ends at y + h, and
            // any spare height stays above the picture.
            const float top = y + h - (rows - 1 - r) * chh - chh;
            g->drawSpriteCoordsColour(s->sheet, colour, left + s->box[0] * cw, top + s->box[1] * chh,
                                      left + cw + s->box[2] * cw, top + chh + s->box[3] * chh, s->sourceRect.x,
                                      s->sourceRect.y, s->sourceRect.x + s->sourceRect.w,
                                      s->sourceRect.y + s->sourceRect.h);
        }
}

// ---- Registry ----

namespace {

[[noreturn]] void badLayout() { throwIOException(); }

// Null for a null parent or too few children, so nested lookups can be chained and tested once at
// the end.
UIwidget* nthChild(UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    while (c && n-- > 0)
        c = c->nextSibling;
    return c;
}

int childCount(UIwidget* w)
{
    int n = 0;
    for (UIwidget* c = w ? w->firstChild : nullptr; c; c = c->nextSibling)
        ++n;
    return n;
}

void addToGroup(TilePicture* pic)
{
    TilePictureGroup* g = groups;
    while (g && !(g->cols == pic->cols && g->rows == pic->rows))
        g = g->next;
    if (!g) {
        g = new TilePictureGroup{pic->cols, pic->rows, 0, nullptr, groups};
        groups = g;
        ++groupCount;
    }
    // Appended at the end, so pictures of a group are visited in the order they were registered.
    TilePicture** tail = &g->first;
    while (*tail)
        tail = &(*tail)->nextInGroup;
    *tail = pic;
    ++g->count;
}

} // namespace

// Expects columns as children of the layout, cell boxes as children of a column, and the image as
// first child of each box. The registry holds the reference taken here until
// freeTilePictureRegistry gives it back.
TilePicture* registerTilePicture(int id, int cols, int rows, const char* name, QMSprite* sheet, UIwidget* layout,
                                 const UIrect& outlineRect)
{
    // The layout is outside data: every count, kind and size is checked
    // before anything is built, and a mismatch is a load failure.
    if (!layout || cols < 1 || rows < 1 || childCount(layout) < cols)
        badLayout();
    for (int k = 0; k < cols; ++k) {
        UIwidget* column = nthChild(layout, k);
        if (childCount(column) < rows)
            badLayout();
        for (int j = 0; j < rows; ++j) {
            UIwidget* image = nthChild(nthChild(column, j), 0);
            // The later cast to UIwidgetI depends on this type test.
            if (!image || image->getType() != 10)
                badLayout();
        }
    }
    UIwidget* firstBox = nthChild(nthChild(layout, 0), 0);
    const float w0 = firstBox->w, h0 = firstBox->h;
    // Both sizes are divisors below. Written as a negation, the test also rejects NaN.
    if (!(w0 > 0) || !(h0 > 0))
        badLayout();

    auto* pic = new TilePicture(id, cols, rows, name, sheet, outlineRect);
    pic->retain();
    for (int k = 0; k < cols; ++k) {
        // The layout lists columns right to left and boxes bottom to top, so both indices are
        // reversed.
        const int c = cols - 1 - k;
        UIwidget* column = nthChild(layout, k);
        for (int j = 0; j < rows; ++j) {
            const int r = rows - 1 - j;
            auto* image = static_cast<UIwidgetI*>(nthChild(nthChild(column, j), 0));
            auto* cell = new SubImage(id, pic, image->sprite, image->sourceRect);
            cell->index = c + r * cols;
            // How far the column stands from its nominal place, in unscaled pixels: column 2 at x
            // = 147 gives 3.
            cell->offsetX = column->x - c * kBaseW;
            // Overhang beyond the first box, as fractions of its size. With a box 72 wide, an
            // image at x = -9 and 90 wide gives -0.125 on the left and 0.125 on the right, nine
            // pixels each way.
            cell->box[0] = image->x / w0;
            cell->box[1] = image->y / h0;
            cell->box[2] = (image->x + image->w - w0) / w0;
            cell->box[3] = (image->y + image->h - h0) / h0;
            pic->setCellAt(c, r, cell);
        }
    }
    pic->firstCell = pic->cells[0];
    pic->linkCells();
    addToGroup(pic);
    return pic;
}

// The next pointer is read after the visit, so a visitor must not free the picture it is given.
void forEachTilePicture(const std::function<void(TilePicture*)>& visit)
{
    for (TilePictureGroup* g = groups; g; g = g->next)
        for (TilePicture* p = g->first; p; p = p->nextInGroup)
            visit(p);
}

// If an id was registered twice, the first one met in list order wins.
TilePicture* findTilePicture(int id)
{
    for (TilePictureGroup* g = groups; g; g = g->next)
        for (TilePicture* p = g->first; p; p = p->nextInGroup)
            if (p->id == id)
                return p;
    return nullptr;
}

void setTilePictureCopies(int id, int copies)
{
    if (TilePicture* p = findTilePicture(id))
        p->copies = copies;
}

// Gives the level's kinds their number of copies; kinds without a registered picture are skipped,
// and null params do nothing. Copies of other pictures are not cleared here.
void stockLevelKinds(const GameParams* params, int copies)
{
    for (int i = 0; params && i < params->kindCount(); ++i) {
        TilePicture* picture = findTilePicture(params->kind(i));
        if (!picture)
            continue;
        setTilePictureCopies(params->kind(i), copies);
        picture->computeWeights();
    }
}

void resetTilePictureQuotas()
{
    forEachTilePicture([](TilePicture* p) { p->resetQuotas(); });
}

void resetTilePictureStats()
{
    forEachTilePicture([](TilePicture* p) {
        p->completedCount = 0;
        // Takes every picture out of the random draw until it is stocked again.
        p->copies = 0;
        for (int i = 0; i < p->cellCount; ++i)
            if (SubImage* s = p->cells[i])
                s->clearedCount = s->launchCount = 0;
    });
}

void freeTilePictureRegistry()
{
    while (groups) {
        TilePictureGroup* g = groups;
        groups = g->next;
        TilePicture* p = g->first;
        while (p) {
            // Read before the release, which may delete the picture.
            TilePicture* next = p->nextInGroup;
            p->release();
            p = next;
        }
        delete g;
    }
    groupCount = 0;
}

// Picks a picture by availability, then lets it pick the cell. Null when no picture is stocked, or
// when the chosen one has no cell free to spawn.
Tile* makeRandomTile(float)
{
    float sum = 0;
    forEachTilePicture([&](TilePicture* p) {
        float a = p->availability();
        // The extra 0.1 keeps nearly used up pictures in play: availabilities 1 and 0.25 weigh 1.1
        // and 0.35, so about 76 and 24 percent. The weight is stored in the picture for the second
        // pass.
        p->pickWeight = a >= 0 ? a + 0.1f : 0.0f;
        sum += p->pickWeight;
    });
    if (sum <= 0)
        return nullptr;
    const float r = static_cast<float>(frand(1.0f)) * sum;
    float cumulative = 0;
    TilePicture* chosen = nullptr;
    forEachTilePicture([&](TilePicture* p) {
        if (chosen || p->pickWeight <= 0)
            return;
        cumulative += p->pickWeight;
        if (cumulative > r)
            chosen = p;
    });
    return chosen ? chosen->spawnTile() : nullptr;
}

bool otherPictureOfSize(int cols, int rows, const TilePicture* except)
{
    for (TilePictureGroup* g = groups; g; g = g->next)
        if (g->cols == cols && g->rows == rows)
            for (TilePicture* p = g->first; p; p = p->nextInGroup)
                if (p != except && p->copies > 0)
                    return true;
    return false;
}

// Each stocked picture of the size is equally likely, and n selects its nth filled cell. Weights,
// caps and quotas play no part. Null when no such picture is stocked or it has too few cells.
Tile* makeRandomTileOfSize(int cols, int rows, int n)
{
    TilePictureGroup* g = groups;
    while (g && !(g->cols == cols && g->rows == rows))
        g = g->next;
    if (!g)
        return nullptr;
    int usable = 0;
    for (TilePicture* p = g->first; p; p = p->nextInGroup)
        usable += p->copies > 0;
    if (usable == 0)
        return nullptr;
    int pick = irand(usable);
    for (TilePicture* p = g->first; p; p = p->nextInGroup) {
        if (p->copies <= 0)
            continue;
        // Counts down over stocked pictures only, matching how `usable` was counted.
        if (pick-- == 0) {
            SubImage* cell = p->nthCell(n);
            return cell ? new Tile(cell, false) : nullptr;
        }
    }
    return nullptr;
}
