/*
 * Reads sets of triangle pieces from a byte buffer, rescales them and draws them as a black iris.
 * ShapeSet::read calls ShapePiece::read for each entry and takes one reference on each piece,
 * which release gives back. Both readers check a count against the bytes left before they
 * allocate, and turn an IOException into a null result. normalise rewrites the vertex offsets in
 * place; draw leaves the pieces unchanged.
 */
#include "fx/ShapeSet.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "fx/FxHooks.h"
#include "render/QMGraphics.h"

namespace {

constexpr int64_t kPieceHeaderBytes = 10; // origin x, y and the triangle count
constexpr int64_t kTriangleBytes = 24;

// Words from 0x8000 up turn negative, so 0xFFFF reads as -1 and fails the callers' below-zero
// test.
int16_t readS16(QMBuffer& in) { return static_cast<int16_t>(in.readU16()); }

} // namespace

ShapePiece::~ShapePiece() { delete[] triangles; }

// A piece straight from read holds no reference yet, so releasing it without a retain also deletes
// it: 0 - 1 = -1.
void ShapePiece::release()
{
    if (--refCount <= 0)
        delete this;
}

ShapePiece* ShapePiece::read(QMBuffer& in)
{
    ShapePiece* p = new ShapePiece;
    try {
        p->x = in.readFloat();
        p->y = in.readFloat();
        int n = readS16(in);
        if (n < 0 || static_cast<int64_t>(n) * kTriangleBytes > in.remaining())
            throwIOException();
        if (n > 0) {
            p->triangles = new ShapeTriangle[n];
            p->count = n;
            for (int i = 0; i < n; ++i) {
                ShapeTriangle& t = p->triangles[i];
                for (int k = 0; k < 3; ++k) {
                    t.X[k] = in.readFloat();
                    t.Y[k] = in.readFloat();
                }
            }
        }
    } catch (IOException* e) {
        deleteException(e);
        delete p;
        return nullptr;
    }
    return p;
}

void ShapeSet::release()
{
    for (int i = 0; i < pieces.count; ++i)
        if (pieces.items[i])
            pieces.items[i]->release();
    delete[] pieces.items;
    pieces.clear();
}

ShapeSet* ShapeSet::read(QMBuffer& in)
{
    int pieceCount = 0;
    try {
        pieceCount = readS16(in);
    } catch (IOException* e) {
        deleteException(e);
        return nullptr;
    }
    if (pieceCount < 0 || pieceCount * kPieceHeaderBytes > in.remaining())
        return nullptr;
    auto set = std::make_unique<ShapeSet>();
    if (pieceCount == 0)
        return set.release();
    // The trailing () nulls every slot, so that release can skip the ones not yet filled when a
    // later piece fails.
    set->pieces.items = new ShapePiece*[pieceCount]();
    set->pieces.count = pieceCount;
    for (int i = pieceCount - 1; i >= 0; --i) {
        ShapePiece* p = ShapePiece::read(in);
        if (!p)
            return nullptr; // the set's destructor releases what was read
        p->retain();
        set->pieces.items[i] = p;
    }
    return set.release();
}

// The origins count towards the extent, but only the offsets are divided. Absolute x from -2 to 6
// gives w = 8, and an offset of 4 becomes 0.5.
void ShapeSet::normalise()
{
    float minX = 1000000.0f, maxX = -1000000.0f, minY = 1000000.0f, maxY = -1000000.0f;
    bool any = false;
    for (int i = 0; i < pieces.count; ++i) {
        const ShapePiece* p = pieces.items[i];
        for (int k = 0; k < p->count; ++k)
            for (int v = 0; v < 3; ++v) {
                float ax = p->x + p->triangles[k].X[v], ay = p->y + p->triangles[k].Y[v];
                minX = std::fmin(minX, ax);
                maxX = std::fmax(maxX, ax);
                minY = std::fmin(minY, ay);
                maxY = std::fmax(maxY, ay);
                any = true;
            }
    }
    if (!any)
        return;
    float w = maxX - minX, h = maxY - minY;
    for (int i = 0; i < pieces.count; ++i) {
        ShapePiece* p = pieces.items[i];
        for (int k = 0; k < p->count; ++k)
            for (int v = 0; v < 3; ++v) {
                if (w > 0.0f)
                    p->triangles[k].X[v] /= w;
                if (h > 0.0f)
                    p->triangles[k].Y[v] /= h;
            }
    }
}

void ShapeSet::draw(QMGraphics* g, float t) const
{
    g->setColour(0xFF000000u);
    float W = static_cast<float>(fxScreenWidth());
    float cx = W / 2.0f, cy = static_cast<float>(fxScreenHeight()) / 2.0f;
    for (int i = 0; i < pieces.count; ++i) {
        const ShapePiece* p = pieces.items[i];
        if (p->count <= 0)
            continue;
        // With W = 800, t = 0.5 and scale 2, inner is 200: a coordinate of 0.5 lands 100 pixels
        // from the centre, while 1.5 lands at 1200 whatever t is. A triangle with both kinds of
        // vertex keeps its outer edge still as the inner one moves.
        float inner = W * t / p->scale;
        auto place = [&](float c) { return (c > -1.0f && c < 1.0f) ? c * inner : c * W; };
        g->beginTriangles(p->count, nullptr);
        for (int k = 0; k < p->count; ++k) {
            const ShapeTriangle& tr = p->triangles[k];
            g->triangle(cx + place(tr.X[0]), cy + place(tr.Y[0]), cx + place(tr.X[1]), cy + place(tr.Y[1]),
                        cx + place(tr.X[2]), cy + place(tr.Y[2]));
        }
        g->endTriangles();
    }
}
