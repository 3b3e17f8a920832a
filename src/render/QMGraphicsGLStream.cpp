/*
 * Passes GL calls straight on or, while recording, keeps them as 32-bit words, with the vertices
 * of array draws in a list beside them, until replay sends them. A kept call is an operation word
 * followed by its arguments, and the recording methods, argumentWords, group and send all have to
 * agree on that layout. With grouping on, replay has group rewrite the stream first: it cuts runs
 * of textured draws into single quads and triangles, and scheduleRun orders these to bind fewer
 * textures while overlapping ones keep their order. Recording starts with record, which empties
 * the stream, and sameAs tells whether two recordings would send the same calls.
 */
#include "render/QMGraphicsGLStream.h"

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <cstring>

// An operation's number is its word in the stream. A new one needs a case in send and, unless it
// has exactly one argument word, one in argumentWords; with a wrong count group would take
// arguments for operations.
enum class GLCallStream::Op : std::uint32_t {
    Enable,
    Disable,
    BlendFunc,
    AlphaFunc,
    DepthFunc,
    DepthMask,
    ClearColor,
    ClearDepth,
    Clear,
    Viewport,
    Scissor,
    MatrixMode,
    LoadIdentity,
    Ortho,
    Translate,
    PushMatrix,
    PopMatrix,
    LoadMatrix,
    ClipPlane,
    Colour,
    BindTexture,
    CullFace,
    FrontFace,
    LineWidth,
    Begin,
    End,
    Vertex,
    TexCoord,
    Light,
    LightModelInt,
    LightModelFloats,
    DrawArrays,
};

namespace {

// The bound texture's word carries its filter in the bit texture names
// never reach.
constexpr std::uint32_t kNearestBit = 0x80000000u;

// GL ignores a filter set to the value it has, so setting it on every bind
// costs little.
void bindWithFilter(unsigned name, bool nearest)
{
    // In GL the filter belongs to the texture and not to the binding, so the texture has to be
    // bound before the filter is set.
    glBindTexture(GL_TEXTURE_2D, name);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// Points GL at interleaved vertices: position, texture coordinates and colour, one whole Vertex
// apart. GL keeps only the addresses and reads them when drawing, so the vertices must not move or
// go away before then.
void setArrays(const GLCallStream::Vertex* v)
{
    const GLsizei stride = sizeof(GLCallStream::Vertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, &v->x);
    glTexCoordPointer(2, GL_FLOAT, stride, &v->u);
    glColorPointer(4, GL_FLOAT, stride, &v->r);
}

void clearArrays()
{
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Reads the kept words back in the order they were put.
struct Reader {
    // The next word to read. Nothing here checks for the end, so the reads of a call must match
    // what was put for it.
    const std::uint32_t* at;
    std::uint32_t word() { return *at++; }
    GLenum en() { return static_cast<GLenum>(*at++); }
    GLint integer() { return static_cast<GLint>(*at++); }
    float f()
    {
        float v;
        std::memcpy(&v, at++, sizeof v);
        return v;
    }
    double d()
    {
        double v;
        // A double fills two words and need not lie on a boundary fit for a double, so it is
        // copied out and not read in place.
        std::memcpy(&v, at, sizeof v);
        at += 2;
        return v;
    }
};

} // namespace

// Drops what was kept before, so a recording starts from nothing.
void GLCallStream::record()
{
    clear();
    recording_ = true;
}

// Empties the stream but leaves the recording flag alone. The vectors keep their memory, so the
// next recording of similar size need not allocate again.
void GLCallStream::clear()
{
    words_.clear();
    vertices_.clear();
}

// Compares bits and not values, so 0.0 and -0.0 count as different. That can only make equal
// drawings look different, not the other way round. Empty lists are settled before memcmp, as
// their data pointers may be null.
bool GLCallStream::sameAs(const GLCallStream& other) const
{
    return words_ == other.words_ && vertices_.size() == other.vertices_.size() &&
           (vertices_.empty() ||
            std::memcmp(vertices_.data(), other.vertices_.data(), vertices_.size() * sizeof(Vertex)) == 0);
}

// Exchanges the recordings and their flags without copying them. The grouping switch and the
// grouped lists stay where they are.
void GLCallStream::swap(GLCallStream& other) noexcept
{
    std::swap(recording_, other.recording_);
    words_.swap(other.words_);
    vertices_.swap(other.vertices_);
}

void GLCallStream::put(Op op) { words_.push_back(static_cast<std::uint32_t>(op)); }

// Keeps the float's bits in a word, so it comes back exactly in Reader::f.
void GLCallStream::putFloat(float f)
{
    std::uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    words_.push_back(w);
}

// The two words go in memory order, as Reader::d expects them.
void GLCallStream::putDouble(double d)
{
    std::uint32_t w[2];
    std::memcpy(w, &d, sizeof w);
    words_.push_back(w[0]);
    words_.push_back(w[1]);
}

// Words of arguments that follow each operation.
int argumentWords(GLCallStream::Op op)
{
    using O = GLCallStream::Op;
    switch (op) {
    case O::LoadIdentity:
    case O::PushMatrix:
    case O::PopMatrix:
    case O::End: return 0;
    case O::BlendFunc:
    case O::AlphaFunc:
    case O::ClearDepth:
    case O::TexCoord:
    case O::LightModelInt: return 2;
    case O::Translate:
    case O::Vertex:
    // For DrawArrays these are mode, first vertex and count; the vertices themselves are not among
    // the words.
    case O::DrawArrays: return 3;
    case O::ClearColor:
    case O::Viewport:
    case O::Scissor: return 4;
    case O::LightModelFloats: return 5;
    case O::Light: return 6;
    // A double counts as two words: one word for the plane and four doubles make 9. In the same
    // way the six doubles of Ortho make 12.
    case O::ClipPlane: return 9;
    case O::Ortho: return 12;
    case O::LoadMatrix: return 16;
    // What is left takes one word, such as Enable, BindTexture, Colour and Begin.
    default: return 1;
    }
}

namespace {

// A quad or triangle of a run of draws, with its texture and bounding box.
struct Piece {
    // The vertices are counted in the stream as recorded, not in the grouped one.
    std::uint32_t first, count, mode;
    // Wider than the texture's word, which may use all 32 bits with the filter bit set, so that -1
    // cannot be mistaken for a texture.
    std::int64_t texture; // -1: the one bound before the run
    float x0, y0, x1, y1;
    int key; // index of its texture and mode among the run's
};

// Boxes that only touch count as overlapping: one from 0 to 10 and one from 10 to 20 keep their
// order. Boxes may also meet where the shapes do not, which costs some grouping but does not
// change the picture.
bool overlap(const Piece& a, const Piece& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// The order to draw a run's pieces in: a piece drawn before another that it
// overlaps stays before it; otherwise the texture in hand is kept while a
// piece of it is free to go, and the next texture is the one of the earliest
// free piece. Overlaps are found on a grid over the run. A run whose pieces
// overlap too much to be worth it keeps its order. Leaves order empty then.
void scheduleRun(const std::vector<Piece>& pieces, std::size_t keys, std::vector<int>& order)
{
    order.clear();
    const int n = static_cast<int>(pieces.size());
    // With one piece, or one texture and mode, there is nothing to gain from another order.
    if (n < 2 || keys < 2)
        return;
    float minX = pieces[0].x0, minY = pieces[0].y0, maxX = pieces[0].x1, maxY = pieces[0].y1;
    for (const Piece& p : pieces) {
        minX = std::min(minX, p.x0);
        minY = std::min(minY, p.y0);
        maxX = std::max(maxX, p.x1);
        maxY = std::max(maxY, p.y1);
    }
    constexpr int kGrid = 32;
    // The lower limit keeps the cell size above zero when the pieces all lie on one line, since it
    // is divided by below.
    const float cellW = std::max((maxX - minX) / kGrid, 1e-3f), cellH = std::max((maxY - minY) / kGrid, 1e-3f);
    const auto cells = [&](const Piece& p, int& cx0, int& cy0, int& cx1, int& cy1) {
        // In a run 640 wide the cells are 20 wide, so an offset of 50 falls in cell 2. The far
        // edge at 640 would give 32 and is held to 31, the last one.
        const auto cell = [](float v, float size) { return std::clamp(static_cast<int>(v / size), 0, kGrid - 1); };
        cx0 = cell(p.x0 - minX, cellW);
        cx1 = cell(p.x1 - minX, cellW);
        cy0 = cell(p.y0 - minY, cellH);
        cy1 = cell(p.y1 - minY, cellH);
    };
    // The pieces of each cell in drawing order.
    std::vector<int> cellStart(kGrid * kGrid + 1, 0), cellPieces;
    // A first pass counts the pieces of each cell, one slot further on, so that the running sum
    // turns the counts into starting places.
    for (const Piece& p : pieces) {
        int cx0, cy0, cx1, cy1;
        cells(p, cx0, cy0, cx1, cy1);
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x)
                ++cellStart[static_cast<std::size_t>(y * kGrid + x) + 1];
    }
    // Cells holding 2, 0 and 3 pieces give 0, 2, 2, 5: cell c owns the places from cellStart[c] up
    // to cellStart[c + 1].
    for (std::size_t c = 1; c < cellStart.size(); ++c)
        cellStart[c] += cellStart[c - 1];
    cellPieces.resize(static_cast<std::size_t>(cellStart.back()));
    // The next place to fill in each cell. Pieces are put in by rising number, so each cell's list
    // is sorted, which the search for overlaps relies on.
    std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
    for (int i = 0; i < n; ++i) {
        int cx0, cy0, cx1, cy1;
        cells(pieces[static_cast<std::size_t>(i)], cx0, cy0, cx1, cy1);
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x)
                cellPieces[static_cast<std::size_t>(fill[static_cast<std::size_t>(y * kGrid + x)]++)] = i;
    }
    // Each overlap of an earlier piece with a later one, once.
    const std::size_t maxEdges = 64 * static_cast<std::size_t>(n) + 4096;
    // Pairs of an earlier piece and a later one that must wait for it. The limit grows with the
    // run: 100 pieces allow 10496 pairs before the run is left in its own order.
    std::vector<std::pair<int, int>> edges;
    // seen[i] holds the last piece that was tested and found to overlap i, so a pair sharing
    // several cells is counted once. waiting[j] is the number of earlier pieces that must be drawn
    // before j.
    std::vector<int> seen(static_cast<std::size_t>(n), -1), waiting(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
        const Piece& pj = pieces[static_cast<std::size_t>(j)];
        int cx0, cy0, cx1, cy1;
        cells(pj, cx0, cy0, cx1, cy1);
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x) {
                const auto c = static_cast<std::size_t>(y * kGrid + x);
                for (int at = cellStart[c]; at < cellStart[c + 1]; ++at) {
                    const int i = cellPieces[static_cast<std::size_t>(at)];
                    // The cell's list is sorted, so from here on it holds only j itself and later
                    // pieces.
                    if (i >= j)
                        break;
                    if (seen[static_cast<std::size_t>(i)] == j || !overlap(pieces[static_cast<std::size_t>(i)], pj))
                        continue;
                    seen[static_cast<std::size_t>(i)] = j;
                    edges.emplace_back(i, j);
                    ++waiting[static_cast<std::size_t>(j)];
                }
            }
        // Order is still empty at this point, which tells group to keep the recorded order.
        if (edges.size() > maxEdges)
            return;
    }
    // Lays the pairs out like the cells: the pieces waiting for i lie in afterList from after[i]
    // up to after[i + 1]. Among four pieces, if 0 overlaps 2 and 3 and 1 overlaps 3, after is 0,
    // 2, 3, 3, 3 and afterList 2, 3, 3.
    std::vector<int> after(static_cast<std::size_t>(n) + 1, 0), afterList(edges.size());
    for (const auto& e : edges)
        ++after[static_cast<std::size_t>(e.first) + 1];
    for (std::size_t i = 1; i < after.size(); ++i)
        after[i] += after[i - 1];
    {
        std::vector<int> at(after.begin(), after.end() - 1);
        for (const auto& e : edges)
            afterList[static_cast<std::size_t>(at[static_cast<std::size_t>(e.first)]++)] = e.second;
    }
    // The free pieces of each texture, earliest first.
    std::vector<std::vector<int>> free(keys);
    // The standard heap keeps its largest element in front; comparing with greater puts the lowest
    // number, the earliest piece, there instead.
    const auto later = std::greater<int>();
    const auto release = [&](int i) {
        auto& heap = free[static_cast<std::size_t>(pieces[static_cast<std::size_t>(i)].key)];
        heap.push_back(i);
        std::push_heap(heap.begin(), heap.end(), later);
    };
    for (int i = 0; i < n; ++i)
        if (waiting[static_cast<std::size_t>(i)] == 0)
            release(i);
    order.reserve(static_cast<std::size_t>(n));
    // The first piece waits for nothing, so its own list has something to take at the start.
    std::size_t inHand = static_cast<std::size_t>(pieces[0].key);
    // Pieces wait only for earlier ones, so the earliest piece not yet drawn is free and the loop
    // cannot run dry. For textures A, B, A without overlaps the order is 0, 2, 1, two bindings in
    // place of three; if piece 2 overlaps piece 1 it stays 0, 1, 2.
    while (order.size() < static_cast<std::size_t>(n)) {
        // The texture changes only when none of its pieces is free. The front of each heap is its
        // earliest piece, so comparing the fronts finds the earliest of all.
        if (free[inHand].empty()) {
            int earliest = n;
            for (std::size_t k = 0; k < keys; ++k)
                if (!free[k].empty() && free[k].front() < earliest) {
                    earliest = free[k].front();
                    inHand = k;
                }
        }
        auto& heap = free[inHand];
        std::pop_heap(heap.begin(), heap.end(), later);
        const int i = heap.back();
        heap.pop_back();
        order.push_back(i);
        // Drawing a piece frees those for which it was the last one to wait for, perhaps of the
        // texture in hand, which then goes on.
        for (int at = after[static_cast<std::size_t>(i)]; at < after[static_cast<std::size_t>(i) + 1]; ++at)
            if (--waiting[static_cast<std::size_t>(afterList[static_cast<std::size_t>(at)])] == 0)
                release(afterList[static_cast<std::size_t>(at)]);
    }
}

} // namespace

// Writes a second stream into groupedWords_ and groupedVertices_, leaving the recorded one as it
// was. Calls outside the runs are copied in their order.
void GLCallStream::group()
{
    groupedWords_.clear();
    groupedVertices_.clear();
    const std::uint32_t* w = words_.data();
    const std::size_t n = words_.size();
    const auto op = [&](std::size_t i) { return static_cast<Op>(w[i]); };
    const auto putWords = [&](std::initializer_list<std::uint32_t> words) {
        groupedWords_.insert(groupedWords_.end(), words);
    };
    const auto putDraw = [&](std::uint32_t mode, std::uint32_t first, std::uint32_t count) {
        // The draw's start is the length of the new vertex list, so it has to be taken before the
        // vertices are appended. Runs reorder vertices, so the recorded start does not hold in the
        // new list.
        putWords({static_cast<std::uint32_t>(Op::DrawArrays), mode, static_cast<std::uint32_t>(groupedVertices_.size()),
                  count});
        groupedVertices_.insert(groupedVertices_.end(), vertices_.begin() + first, vertices_.begin() + first + count);
    };
    std::vector<Piece> pieces;
    std::vector<std::pair<std::int64_t, std::uint32_t>> keys;
    std::vector<int> order;

    std::size_t i = 0;
    while (i < n) {
        const bool runStarts = op(i) == Op::Enable && w[i + 1] == GL_TEXTURE_2D;
        if (!runStarts) {
            // A draw cannot be copied word for word like the other calls, because its vertices get
            // a new place.
            if (op(i) == Op::DrawArrays)
                putDraw(w[i + 1], w[i + 2], w[i + 3]);
            else
                groupedWords_.insert(groupedWords_.end(), w + i, w + i + 1 + argumentWords(op(i)));
            i += 1 + static_cast<std::size_t>(argumentWords(op(i)));
            continue;
        }
        // A run: texturing on, then only textures bound and quads or
        // triangles drawn, every other state as it stands. Draws before the
        // run's first binding go first as they are.
        putWords({static_cast<std::uint32_t>(Op::Enable), GL_TEXTURE_2D});
        pieces.clear();
        keys.clear();
        // No texture has been bound in this run yet. The one from before it is unknown here, so
        // draws using it cannot be moved past a binding.
        std::int64_t bound = -1;
        while (i < n) {
            if (op(i) == Op::Enable && w[i + 1] == GL_TEXTURE_2D) {
                // Texturing is on since the start of the run, so enabling it again is dropped.
                i += 2;
            } else if (op(i) == Op::BindTexture) {
                bound = w[i + 1];
                i += 2;
            } else if (op(i) == Op::DrawArrays && bound < 0) {
                putDraw(w[i + 1], w[i + 2], w[i + 3]);
                i += 4;
            } else if (op(i) == Op::DrawArrays && (w[i + 1] == GL_QUADS || w[i + 1] == GL_TRIANGLES) &&
                       w[i + 3] % (w[i + 1] == GL_QUADS ? 4u : 3u) == 0) {
                const std::uint32_t mode = w[i + 1], size = mode == GL_QUADS ? 4u : 3u;
                std::size_t key = 0;
                // The word compared includes the filter bit, so one texture drawn with both
                // filters counts as two. The mode is part of the key because one draw cannot mix
                // quads and triangles.
                while (key < keys.size() && keys[key] != std::make_pair(bound, mode))
                    ++key;
                if (key == keys.size())
                    keys.emplace_back(bound, mode);
                // Cuts the draw into single quads or triangles: 8 vertices of quads become two
                // pieces, each with the box around its own corners.
                for (std::uint32_t f = w[i + 2]; f < w[i + 2] + w[i + 3]; f += size) {
                    Piece p{f,
                            size,
                            mode,
                            bound,
                            vertices_[f].x,
                            vertices_[f].y,
                            vertices_[f].x,
                            vertices_[f].y,
                            static_cast<int>(key)};
                    for (std::uint32_t k = f + 1; k < f + size; ++k) {
                        p.x0 = std::min(p.x0, vertices_[k].x);
                        p.x1 = std::max(p.x1, vertices_[k].x);
                        p.y0 = std::min(p.y0, vertices_[k].y);
                        p.y1 = std::max(p.y1, vertices_[k].y);
                    }
                    pieces.push_back(p);
                }
                i += 4;
            } else {
                // Any other call ends the run and is left for the outer loop to copy. The run has
                // taken at least its own Enable by then, so the outer loop still moves on.
                break;
            }
        }
        scheduleRun(pieces, keys.size(), order);
        // An empty order means that the pieces stay as recorded: 0, 1, 2 and so on.
        if (order.empty())
            for (std::size_t k = 0; k < pieces.size(); ++k)
                order.push_back(static_cast<int>(k));
        // Starting from no texture makes the first piece bind its own. A run that binds a texture
        // but draws nothing with it leaves this at -1, and the binding is then still sent at the
        // end.
        std::int64_t sent = -1;
        for (std::size_t at = 0; at < order.size();) {
            const Piece& head = pieces[static_cast<std::size_t>(order[at])];
            if (head.texture != sent) {
                putWords({static_cast<std::uint32_t>(Op::BindTexture), static_cast<std::uint32_t>(head.texture)});
                sent = head.texture;
            }
            const auto first = static_cast<std::uint32_t>(groupedVertices_.size());
            // Neighbours with the same texture and mode are joined into one draw, even where they
            // were recorded as several.
            for (; at < order.size() && pieces[static_cast<std::size_t>(order[at])].key == head.key; ++at) {
                const Piece& p = pieces[static_cast<std::size_t>(order[at])];
                groupedVertices_.insert(groupedVertices_.end(), vertices_.begin() + p.first,
                                        vertices_.begin() + p.first + p.count);
            }
            putWords({static_cast<std::uint32_t>(Op::DrawArrays), head.mode, first,
                      static_cast<std::uint32_t>(groupedVertices_.size()) - first});
        }
        // What follows the run draws with the texture the run left bound.
        if (bound >= 0 && bound != sent)
            putWords({static_cast<std::uint32_t>(Op::BindTexture), static_cast<std::uint32_t>(bound)});
    }
}

// The recorded calls are not cleared by sending, so the same stream can be replayed again.
void GLCallStream::replay()
{
    if (grouping_) {
        group();
        send(groupedWords_, groupedVertices_);
    } else {
        send(words_, vertices_);
    }
}

void GLCallStream::send(const std::vector<std::uint32_t>& words, const std::vector<Vertex>& vertices)
{
    Reader r{words.data()};
    const std::uint32_t* endOfCalls = words.data() + words.size();
    // Set once the arrays are pointed at the vertex list, so a stream without array draws leaves
    // the client state untouched.
    bool arrays = false;
    // Counts the bindings of this sending alone, not a running total.
    texturesBound_ = 0;
    while (r.at < endOfCalls) {
        switch (static_cast<Op>(r.word())) {
        case Op::Enable: glEnable(r.en()); break;
        case Op::Disable: glDisable(r.en()); break;
        case Op::BlendFunc: {
            // The first argument is read in a statement of its own: C++ does not fix the order in
            // which a call's arguments are evaluated, and two reads in one call could come out
            // swapped. The values in braces below are read from left to right by rule.
            GLenum s = r.en();
            glBlendFunc(s, r.en());
            break;
        }
        case Op::AlphaFunc: {
            GLenum f = r.en();
            glAlphaFunc(f, r.f());
            break;
        }
        case Op::DepthFunc: glDepthFunc(r.en()); break;
        case Op::DepthMask: glDepthMask(r.word() ? GL_TRUE : GL_FALSE); break;
        case Op::ClearColor: {
            float c[4] = {r.f(), r.f(), r.f(), r.f()};
            glClearColor(c[0], c[1], c[2], c[3]);
            break;
        }
        case Op::ClearDepth: glClearDepth(r.d()); break;
        case Op::Clear: glClear(static_cast<GLbitfield>(r.word())); break;
        case Op::Viewport:
        case Op::Scissor: {
            // Looks back at the operation word just read, so it must come before the arguments are
            // taken.
            const bool viewport = r.at[-1] == static_cast<std::uint32_t>(Op::Viewport);
            GLint v[4] = {r.integer(), r.integer(), r.integer(), r.integer()};
            if (viewport)
                glViewport(v[0], v[1], v[2], v[3]);
            else
                glScissor(v[0], v[1], v[2], v[3]);
            break;
        }
        case Op::MatrixMode: glMatrixMode(r.en()); break;
        case Op::LoadIdentity: glLoadIdentity(); break;
        case Op::Ortho: {
            double v[6] = {r.d(), r.d(), r.d(), r.d(), r.d(), r.d()};
            glOrtho(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        }
        case Op::Translate: {
            float v[3] = {r.f(), r.f(), r.f()};
            glTranslatef(v[0], v[1], v[2]);
            break;
        }
        case Op::PushMatrix: glPushMatrix(); break;
        case Op::PopMatrix: glPopMatrix(); break;
        case Op::LoadMatrix: {
            float m[16];
            for (float& v : m)
                v = r.f();
            glLoadMatrixf(m);
            break;
        }
        case Op::ClipPlane: {
            GLenum plane = r.en();
            double e[4] = {r.d(), r.d(), r.d(), r.d()};
            glClipPlane(plane, e);
            break;
        }
        case Op::Colour: {
            std::uint32_t c = r.word();
            // The packed colour has alpha on top while GL wants it last: 0xFF3366CC is sent as
            // 0x33, 0x66, 0xCC, 0xFF. The casts cut off the higher bytes.
            glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
                       static_cast<GLubyte>(c >> 24));
            break;
        }
        case Op::BindTexture: {
            const std::uint32_t word = r.word();
            // Parts the texture's name from its filter, the reverse of what bindTexture puts
            // together.
            bindWithFilter(word & ~kNearestBit, (word & kNearestBit) != 0);
            ++texturesBound_;
            break;
        }
        case Op::CullFace: glCullFace(r.en()); break;
        case Op::FrontFace: glFrontFace(r.en()); break;
        case Op::LineWidth: glLineWidth(r.f()); break;
        case Op::Begin: glBegin(r.en()); break;
        case Op::End: glEnd(); break;
        case Op::Vertex: {
            float v[3] = {r.f(), r.f(), r.f()};
            glVertex3f(v[0], v[1], v[2]);
            break;
        }
        case Op::TexCoord: {
            float v[2] = {r.f(), r.f()};
            glTexCoord2f(v[0], v[1]);
            break;
        }
        case Op::Light: {
            GLenum id = r.en(), name = r.en();
            float v[4] = {r.f(), r.f(), r.f(), r.f()};
            glLightfv(id, name, v);
            break;
        }
        case Op::LightModelInt: {
            GLenum name = r.en();
            glLightModeli(name, r.integer());
            break;
        }
        case Op::LightModelFloats: {
            GLenum name = r.en();
            float v[4] = {r.f(), r.f(), r.f(), r.f()};
            glLightModelfv(name, v);
            break;
        }
        case Op::DrawArrays: {
            // Every batch of the frame sits in one array, pointed at once.
            GLenum mode = r.en();
            GLint first = r.integer();
            GLsizei count = r.integer();
            // The vertex list does not change while it is being sent, so the pointers set for the
            // first draw serve the later ones, which differ only in their start.
            if (!arrays) {
                setArrays(vertices.data());
                arrays = true;
            }
            glDrawArrays(mode, first, count);
            break;
        }
        }
    }
    if (arrays)
        clearArrays();
}

// Each call: straight to GL, or kept as its operation and arguments.

void GLCallStream::enable(unsigned cap)
{
    // The methods below follow one pattern: outside a recording the call goes to GL at once, and
    // otherwise the arguments are put in the order send reads them.
    if (!recording_)
        return glEnable(cap);
    put(Op::Enable);
    put(cap);
}

void GLCallStream::disable(unsigned cap)
{
    if (!recording_)
        return glDisable(cap);
    put(Op::Disable);
    put(cap);
}

void GLCallStream::blendFunc(unsigned source, unsigned dest)
{
    if (!recording_)
        return glBlendFunc(source, dest);
    put(Op::BlendFunc);
    put(source);
    put(dest);
}

void GLCallStream::alphaFunc(unsigned function, float reference)
{
    if (!recording_)
        return glAlphaFunc(function, reference);
    put(Op::AlphaFunc);
    put(function);
    putFloat(reference);
}

void GLCallStream::depthFunc(unsigned function)
{
    if (!recording_)
        return glDepthFunc(function);
    put(Op::DepthFunc);
    put(function);
}

void GLCallStream::depthMask(bool on)
{
    if (!recording_)
        return glDepthMask(on ? GL_TRUE : GL_FALSE);
    put(Op::DepthMask);
    put(on ? 1u : 0u);
}

void GLCallStream::clearColor(float r, float g, float b, float a)
{
    if (!recording_)
        return glClearColor(r, g, b, a);
    put(Op::ClearColor);
    putFloat(r);
    putFloat(g);
    putFloat(b);
    putFloat(a);
}

void GLCallStream::clearDepth(double d)
{
    if (!recording_)
        return glClearDepth(d);
    put(Op::ClearDepth);
    putDouble(d);
}

// Not to be confused with clear without arguments, which empties the stream; this one is the GL
// call.
void GLCallStream::clear(unsigned bits)
{
    if (!recording_)
        return glClear(bits);
    put(Op::Clear);
    put(bits);
}

void GLCallStream::viewport(int x, int y, int w, int h)
{
    if (!recording_)
        return glViewport(x, y, w, h);
    put(Op::Viewport);
    // Negative values survive the trip: -1 is kept as 0xFFFFFFFF and turned back into -1 by
    // Reader::integer.
    for (int v : {x, y, w, h})
        put(static_cast<std::uint32_t>(v));
}

void GLCallStream::scissor(int x, int y, int w, int h)
{
    if (!recording_)
        return glScissor(x, y, w, h);
    put(Op::Scissor);
    for (int v : {x, y, w, h})
        put(static_cast<std::uint32_t>(v));
}

void GLCallStream::matrixMode(unsigned mode)
{
    if (!recording_)
        return glMatrixMode(mode);
    put(Op::MatrixMode);
    put(mode);
}

void GLCallStream::loadIdentity()
{
    if (!recording_)
        return glLoadIdentity();
    put(Op::LoadIdentity);
}

void GLCallStream::ortho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    if (!recording_)
        return glOrtho(left, right, bottom, top, zNear, zFar);
    put(Op::Ortho);
    // Kept as doubles, two words each, so that a replayed projection equals a direct one.
    for (double v : {left, right, bottom, top, zNear, zFar})
        putDouble(v);
}

void GLCallStream::translate(float x, float y, float z)
{
    if (!recording_)
        return glTranslatef(x, y, z);
    put(Op::Translate);
    putFloat(x);
    putFloat(y);
    putFloat(z);
}

void GLCallStream::pushMatrix()
{
    if (!recording_)
        return glPushMatrix();
    put(Op::PushMatrix);
}

void GLCallStream::popMatrix()
{
    if (!recording_)
        return glPopMatrix();
    put(Op::PopMatrix);
}

// Copies the sixteen values, so the caller's matrix may change before the replay.
void GLCallStream::loadMatrix(const float m[16])
{
    if (!recording_)
        return glLoadMatrixf(m);
    put(Op::LoadMatrix);
    for (int i = 0; i < 16; ++i)
        putFloat(m[i]);
}

// GL transforms the plane by the modelview matrix current at the call, so its place among the
// matrix calls matters, and group copies such calls in their order.
void GLCallStream::clipPlane(unsigned plane, const double equation[4])
{
    if (!recording_)
        return glClipPlane(plane, equation);
    put(Op::ClipPlane);
    put(plane);
    for (int i = 0; i < 4; ++i)
        putDouble(equation[i]);
}

void GLCallStream::colour(std::uint32_t c)
{
    if (!recording_)
        return glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
                          static_cast<GLubyte>(c >> 24));
    put(Op::Colour);
    put(c);
}

void GLCallStream::bindTexture(unsigned name, bool nearest)
{
    if (!recording_)
        return bindWithFilter(name, nearest);
    put(Op::BindTexture);
    // The name has to stay below 0x80000000 for the filter bit to be free: name 5 sampled nearest
    // is kept as 0x80000005.
    put(name | (nearest ? kNearestBit : 0u));
}

void GLCallStream::cullFace(unsigned mode)
{
    if (!recording_)
        return glCullFace(mode);
    put(Op::CullFace);
    put(mode);
}

void GLCallStream::frontFace(unsigned mode)
{
    if (!recording_)
        return glFrontFace(mode);
    put(Op::FrontFace);
    put(mode);
}

void GLCallStream::lineWidth(float width)
{
    if (!recording_)
        return glLineWidth(width);
    put(Op::LineWidth);
    putFloat(width);
}

void GLCallStream::begin(unsigned mode)
{
    if (!recording_)
        return glBegin(mode);
    put(Op::Begin);
    put(mode);
}

void GLCallStream::end()
{
    if (!recording_)
        return glEnd();
    put(Op::End);
}

void GLCallStream::vertex(float x, float y, float z)
{
    if (!recording_)
        return glVertex3f(x, y, z);
    put(Op::Vertex);
    putFloat(x);
    putFloat(y);
    putFloat(z);
}

void GLCallStream::texCoord(float u, float v)
{
    if (!recording_)
        return glTexCoord2f(u, v);
    put(Op::TexCoord);
    putFloat(u);
    putFloat(v);
}

// A recording reads four values whatever the name, so the array must hold four even for a setting
// that uses one.
void GLCallStream::light(unsigned id, unsigned name, const float value[4])
{
    if (!recording_)
        return glLightfv(id, name, value);
    put(Op::Light);
    put(id);
    put(name);
    for (int i = 0; i < 4; ++i)
        putFloat(value[i]);
}

void GLCallStream::lightModel(unsigned name, int value)
{
    if (!recording_)
        return glLightModeli(name, value);
    put(Op::LightModelInt);
    put(name);
    put(static_cast<std::uint32_t>(value));
}

// Has an operation of its own beside the integer form, since the number of argument words differs:
// 5 against 2.
void GLCallStream::lightModel(unsigned name, const float value[4])
{
    if (!recording_)
        return glLightModelfv(name, value);
    put(Op::LightModelFloats);
    put(name);
    for (int i = 0; i < 4; ++i)
        putFloat(value[i]);
}

// While recording, the vertices are copied, so the caller may empty its list right after the call.
// A count of zero or less is ignored in both ways of working.
void GLCallStream::drawArrays(unsigned mode, const Vertex* vertices, int count)
{
    if (count <= 0)
        return;
    if (!recording_) {
        // A direct draw sets up and takes down the arrays itself, because the caller's vertices
        // need only last until it returns.
        setArrays(vertices);
        glDrawArrays(mode, 0, count);
        clearArrays();
        return;
    }
    put(Op::DrawArrays);
    put(mode);
    // The start is taken before the vertices are added: the first quad is kept with start 0, the
    // second with start 4.
    put(static_cast<std::uint32_t>(vertices_.size()));
    put(static_cast<std::uint32_t>(count));
    vertices_.insert(vertices_.end(), vertices, vertices + count);
}
