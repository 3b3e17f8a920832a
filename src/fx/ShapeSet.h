#pragma once
// Break-up shapes: sets of triangle pieces read from ".2dg" files (format in
// docs/formats-fx.md). They cut pictures into flying shards, shape the
// flower pieces of the screen shatter, and the iris set draws the screens'
// fade.
#include "fx/PtrArray.h"

class QMBuffer;
class QMGraphics;

struct ShapeTriangle {
    float X[3]; // vertex x offsets from the piece's origin
    float Y[3];
};

class ShapePiece {
public:
    ShapePiece() = default;
    ShapePiece(const ShapePiece&) = delete;
    ShapePiece& operator=(const ShapePiece&) = delete;

    // Null on a short read or a negative triangle count; nothing is kept.
    static ShapePiece* read(QMBuffer& in);
    void retain() { ++refCount; }
    // Frees the piece when the last holder lets go.
    void release();

    float x = 0.0f, y = 0.0f; // origin
    int count = 0;            // triangles
    ShapeTriangle* triangles = nullptr;
    float scale = 1.0f; // the iris divides by it
    int refCount = 0;

private:
    ~ShapePiece();
};

class ShapeSet {
public:
    ShapeSet() = default;
    ShapeSet(const ShapeSet&) = delete;
    ShapeSet& operator=(const ShapeSet&) = delete;
    ~ShapeSet() { release(); }

    // Null on any failure (short read, negative counts, counts the bytes
    // left cannot hold), with everything read so far freed. Pieces are stored
    // last to first: the first in the file becomes the last entry.
    static ShapeSet* read(QMBuffer& in);
    // Divides every vertex offset by the extent of all absolute points on
    // that axis; origins are left alone, and so is an axis of zero extent.
    void normalise();
    // The iris: coordinates strictly inside -1..1 scale by W t / piece scale,
    // the others by W, about the screen centre; black triangles.
    void draw(QMGraphics* g, float t) const;
    // Releases every piece and frees the array.
    void release();

    int count() const { return pieces.count; }
    ShapePiece* piece(int i) const { return pieces.items[i]; }

    PtrArray<ShapePiece> pieces;
};
