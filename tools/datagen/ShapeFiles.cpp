/*
 * Turns three kinds of text description into binary files: point sets for firework bursts, sets of
 * triangulated pieces, and graphs of linked waypoints. The three build functions work alike: a
 * heading line opens an item with a name of its own, the lines after it fill the item opened last,
 * and writing starts once the whole source has been parsed. Fireworks go through Path, which
 * spaces points along outlines; shape sets go through Piece, whose triangles are stored relative
 * to an origin. Names become file names, so they must differ within a source.
 */
#include "ShapeFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pt {
    double x, y;
};

// Coordinates of a command and of the lines that continue it (lines whose
// first word is a number).
std::vector<double> gatherNumbers(const TextSource& src, size_t& i, size_t first)
{
    // Advances the caller's i past the continuation lines, so the caller's loop goes on with the
    // next command. A line continues the list if it starts with a digit, a minus sign or a point,
    // so no command name may begin with one of these.
    const auto& lines = src.lines();
    std::vector<double> v;
    for (size_t w = first; w < lines[i].words.size(); ++w)
        v.push_back(src.number(lines[i], lines[i].words[w]));
    while (i + 1 < lines.size()) {
        const SourceLine& next = lines[i + 1];
        char c = next.words[0][0];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            break;
        ++i;
        for (const auto& w : next.words)
            v.push_back(src.number(next, w));
    }
    return v;
}

// Groups a flat list into points; a pair may be split across two source lines, since only the
// total count matters. Five numbers fail as odd, and four fail when three points are needed.
std::vector<Pt> pairs(const TextSource& src, const SourceLine& line, const std::vector<double>& v, size_t least)
{
    if (v.size() % 2 != 0 || v.size() / 2 < least)
        src.fail(line, "needs at least " + std::to_string(least) + " x y pairs");
    std::vector<Pt> p;
    for (size_t k = 0; k < v.size(); k += 2)
        p.push_back({v[k], v[k + 1]});
    return p;
}

// n counts the command word too, so a "circle" checked with 4 is reported as taking 3 values.
void expectWords(const TextSource& src, const SourceLine& line, size_t n)
{
    if (line.words.size() != n)
        src.fail(line, "\"" + line.words[0] + "\" takes " + std::to_string(n - 1) + " values");
}

// Returns n corners without repeating the first, which suits a closed Path. The quarter turn taken
// off the angle puts the first corner at the smallest y, at (cx, cy - ry).
std::vector<Pt> ellipse(double cx, double cy, double rx, double ry, int n)
{
    std::vector<Pt> p;
    for (int k = 0; k < n; ++k) {
        double a = 2 * kPi * k / n - kPi / 2;
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}

// ---- firework shapes ----------------------------------------------------

struct Path {
    // Must hold at least one point, because the open case computes size() - 1 without a sign. The
    // parser asks for two points in a line and three in an outline.
    std::vector<Pt> pts;
    bool closed;
    double length() const
    {
        double L = 0;
        // A closed path has one more segment, from the last point back to the first; the % below
        // makes that wrap.
        size_t n = closed ? pts.size() : pts.size() - 1;
        for (size_t k = 0; k < n; ++k) {
            const Pt& a = pts[k];
            const Pt& b = pts[(k + 1) % pts.size()];
            L += std::hypot(b.x - a.x, b.y - a.y);
        }
        return L;
    }
    // Finds the point at distance s along the path by taking off whole segments until s falls
    // inside one. With segments of 10 and 5, s = 12 leaves 2 in the second, so t = 0.4.
    Pt at(double s) const
    {
        size_t n = closed ? pts.size() : pts.size() - 1;
        for (size_t k = 0; k < n; ++k) {
            const Pt& a = pts[k];
            const Pt& b = pts[(k + 1) % pts.size()];
            double seg = std::hypot(b.x - a.x, b.y - a.y);
            // The last segment takes whatever is left and t is capped at 1, so a rounding error in
            // s ends on the final point instead of past it. A segment of length 0 gives its start.
            if (s <= seg || k + 1 == n) {
                double t = seg > 0 ? std::min(1.0, s / seg) : 0;
                return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            }
            s -= seg;
        }
        return pts.back();
    }
};

// points is the number shared out among the paths by length; fixed holds the points from "disc"
// and "dot", which come on top. line is kept for errors found after parsing.
struct FireworkSource {
    std::string name;
    int line = 0;
    double boxW = 100, boxH = 100;
    int points = 64;
    std::vector<Path> paths;
    std::vector<Pt> fixed;
};

// Samples the paths, adds the fixed points, and normalises the result before saving it as a count
// followed by x y floats.
void writeFirework(const TextSource& src, const FireworkSource& f, const std::string& outDir)
{
    std::vector<Pt> out = f.fixed;
    double total = 0;
    for (const auto& p : f.paths)
        total += p.length();
    // Paths that have no length at all add no points, which also avoids dividing by a total of 0.
    if (!f.paths.empty() && total > 0) {
        for (const auto& p : f.paths) {
            double L = p.length();
            // Each path gets points in proportion to its length: 64 points over lengths of 300 and
            // 100 become 48 and 16. Rounding and the minimum of 3 or 2 can move the sum away from
            // f.points.
            int n = std::max(p.closed ? 3 : 2, static_cast<int>(std::lround(f.points * L / total)));
            // A closed path leaves out its end, which is its start again; an open one includes
            // both ends. For a length of 12 and n = 4 the distances are 0, 3, 6, 9 or 0, 4, 8, 12.
            // The minimum of 2 keeps n - 1 above 0.
            for (int k = 0; k < n; ++k)
                out.push_back(p.at(p.closed ? L * k / n : L * k / (n - 1)));
        }
    }
    // Checked after sampling, because fixed points, rounding and the minimum per path all add to
    // the number asked for.
    if (out.size() > 256)
        throw SourceError(src.path() + ":" + std::to_string(f.line) + ": shape \"" + f.name + "\" has " +
                          std::to_string(out.size()) + " points; a burst of more than 256 never fits its pool");
    // Centred on the box, and sized so the farthest point lies at 1: every
    // burst opens to the same width, whatever the drawing's size.
    double reach = 0;
    // In a box of 100 by 100, the points (50, 10) and (70, 50) lie 40 and 20 from the centre, so
    // reach is 40 and they are stored as (0, -1) and (0.5, 0).
    for (const Pt& p : out)
        reach = std::max(reach, std::hypot(p.x - f.boxW / 2, p.y - f.boxH / 2));
    // No points, or points lying just on the centre, give a reach of 0; dividing by 1 then keeps
    // the output finite.
    if (reach <= 0)
        reach = 1;
    ByteWriter w;
    w.u16(static_cast<unsigned>(out.size()));
    for (const Pt& p : out) {
        w.f32(static_cast<float>((p.x - f.boxW / 2) / reach));
        w.f32(static_cast<float>((p.y - f.boxH / 2) / reach));
    }
    w.save(outDir + "/" + f.name + ".pt");
}

// ---- shape sets -----------------------------------------------------------

struct Piece {
    Pt origin;                           // picture coordinates, y down
    std::vector<std::array<Pt, 3>> tris; // absolute, y down
};

// The mean of the corners, not the centre of the area: (0,0), (3,0), (0,3) give (1,1). A corner
// listed twice counts twice. The polygon must not be empty.
Pt centroid(const std::vector<Pt>& poly)
{
    Pt c{0, 0};
    for (const Pt& p : poly) {
        c.x += p.x;
        c.y += p.y;
    }
    return {c.x / poly.size(), c.y / poly.size()};
}

// Splits the polygon into triangles that all share poly[0], so n corners give n - 2 triangles.
// This covers the polygon properly only if poly[0] can see each other corner in a straight line,
// as in any convex shape.
Piece fanPiece(const std::vector<Pt>& poly)
{
    Piece piece;
    piece.origin = centroid(poly);
    for (size_t k = 1; k + 1 < poly.size(); ++k)
        piece.tris.push_back({poly[0], poly[k], poly[k + 1]});
    return piece;
}

// The black ring of the screen fade: an inner circle of radius rin (inside
// the unit square, so it grows with the fade) and outer corners at +-rout
// (outside it in both coordinates, so they stay far off the screen).
Piece irisPiece(int n, double rin, double rout)
{
    Piece piece;
    piece.origin = {0, 0};
    // Angle 0 lies on the positive x axis, so quadrant 0 covers the first n / 4 segments. corner
    // uses the same numbering: (+,+), (-,+), (-,-), (+,-).
    auto inner = [&](int k) {
        double a = 2 * kPi * k / n;
        return Pt{rin * std::cos(a), rin * std::sin(a)};
    };
    auto corner = [&](int quadrant) {
        double sx = (quadrant == 0 || quadrant == 3) ? 1 : -1;
        double sy = (quadrant < 2) ? 1 : -1;
        return Pt{sx * rout, sy * rout};
    };
    // Needs n to be a multiple of 4, which the "iris" command checks; below 4 this would be 0 and
    // the division by it would fail.
    int perQuadrant = n / 4;
    for (int k = 0; k < n; ++k) {
        int q = k / perQuadrant;
        // Each inner segment is joined to the corner of its quadrant. At a quadrant's end a second
        // triangle fills the gap to the next corner, so n = 8 gives 8 + 4 = 12 triangles.
        piece.tris.push_back({inner(k), inner(k + 1), corner(q)});
        if ((k + 1) % perQuadrant == 0)
            piece.tris.push_back({inner(k + 1), corner(q), corner((q + 1) % 4)});
    }
    return piece;
}

// The grid points of a picture cut into cols x rows cells, inner points
// moved by up to +-jitter of a cell.
std::vector<std::vector<Pt>> gridPoints(int cols, int rows, double jitter, uint32_t seed)
{
    // The offsets come from the seed and the order of the next() calls, y before x and row by row.
    // Changing that order changes the pattern that a given seed produces.
    Jitter rnd(seed);
    std::vector<std::vector<Pt>> g(rows + 1, std::vector<Pt>(cols + 1));
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            double x = -0.5 + double(c) / cols, y = -0.5 + double(r) / rows;
            // A point on the top or bottom edge moves only along x, one on the left or right edge
            // only along y, and the corners stay put, so the picture keeps its straight outline
            // from -0.5 to 0.5. With 4 columns and a jitter of 0.4, x moves by up to 0.1.
            if (r > 0 && r < rows)
                y += (rnd.next() * 2 - 1) * jitter / rows;
            if (c > 0 && c < cols)
                x += (rnd.next() * 2 - 1) * jitter / cols;
            g[r][c] = {x, y};
        }
    return g;
}

// Solves s = range(origin + s * offset) for one axis, so that the loader's
// normalising (which divides the offsets by the range of origin + offset)
// gives back the offsets as fractions of the picture.
double normalisingScale(const std::vector<Piece>& pieces, bool yAxis)
{
    // Repeats s = range(s) from 1 until it settles. Origins at -0.3 and 0.3 with offsets of +-0.1
    // have the range 0.6 + 0.2 * s: 1 leads to 0.8, 0.76, 0.752 and on to 0.75. An offset stored
    // as 0.075 then divides back to 0.1.
    double s = 1;
    for (int it = 0; it < 200; ++it) {
        double lo = 1e9, hi = -1e9;
        for (const Piece& p : pieces) {
            // Must match what writeShapeSet stores: the origin's y is negated there but the
            // offsets keep y pointing down.
            double o = yAxis ? -p.origin.y : p.origin.x;
            for (const auto& t : p.tris)
                for (const Pt& v : t) {
                    double off = yAxis ? v.y - p.origin.y : v.x - p.origin.x;
                    lo = std::min(lo, o + s * off);
                    hi = std::max(hi, o + s * off);
                }
        }
        double next = hi - lo;
        if (std::fabs(next - s) < 1e-9)
            return next;
        s = next;
    }
    // Didn't settle in 200 rounds; the caller treats a result that isn't positive as an error.
    return -1;
}

void writeShapeSet(const TextSource& src, int line, const std::string& name, const std::vector<Piece>& pieces,
                   bool normalised, const std::string& outDir)
{
    double sx = 1, sy = 1;
    // With every origin at 0 the normalising is a plain rescale to the unit
    // extent, whatever the stored size.
    bool originsAtZero =
        std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.origin.x == 0 && p.origin.y == 0; });
    // A set without pieces skips this too, since all_of is true for an empty list, so
    // normalisingScale gets at least one piece.
    if (normalised && !originsAtZero) {
        sx = normalisingScale(pieces, false);
        sy = normalisingScale(pieces, true);
        if (sx <= 0 || sy <= 0)
            throw SourceError(src.path() + ":" + std::to_string(line) + ": set \"" + name +
                              "\" cannot be written so that normalising keeps its proportions");
    }
    // Layout: the number of pieces, then for each its origin, its number of triangles and three x
    // y corners a triangle.
    ByteWriter w;
    w.u16(static_cast<unsigned>(pieces.size()));
    // The reader stores the pieces last to first; writing them reversed
    // keeps the source's order in memory.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const Piece& p = *it;
        w.f32(static_cast<float>(p.origin.x));
        w.f32(static_cast<float>(-p.origin.y)); // the origins' y points up
        w.u16(static_cast<unsigned>(p.tris.size()));
        for (const auto& t : p.tris)
            for (const Pt& v : t) {
                // Corners are stored relative to the piece's origin, and the scale applies to
                // these offsets alone; the origins are written unscaled.
                w.f32(static_cast<float>((v.x - p.origin.x) * sx));
                w.f32(static_cast<float>((v.y - p.origin.y) * sy));
            }
    }
    w.save(outDir + "/" + name + ".2dg");
}

} // namespace

// Parses the whole source before writing, so a mistake in a late line is reported before any file
// is saved.
void buildFireworkShapes(const TextSource& src, const std::string& outDir)
{
    const auto& lines = src.lines();
    std::vector<FireworkSource> shapes;
    std::set<std::string> names;
    for (size_t i = 0; i < lines.size(); ++i) {
        const SourceLine& l = lines[i];
        const std::string& cmd = l.words[0];
        if (cmd == "shape") {
            std::string name = TextSource::rest(l);
            if (name.empty() || !names.insert(name).second)
                src.fail(l, "a shape needs a name of its own");
            shapes.push_back({});
            shapes.back().name = name;
            shapes.back().line = l.number;
            continue;
        }
        if (shapes.empty())
            src.fail(l, "\"" + cmd + "\" before the first \"shape\"");
        // Fetched anew for each line, because adding a shape can move the vector's elements and
        // leave an older reference dangling.
        FireworkSource& f = shapes.back();
        if (cmd == "box") {
            expectWords(src, l, 3);
            f.boxW = src.number(l, l.words[1]);
            f.boxH = src.number(l, l.words[2]);
            if (f.boxW <= 0 || f.boxH <= 0)
                src.fail(l, "the box must have a size");
        } else if (cmd == "points") {
            expectWords(src, l, 2);
            f.points = src.integer(l, l.words[1]);
            if (f.points < 1)
                src.fail(l, "at least one point");
        } else if (cmd == "outline" || cmd == "line") {
            bool closed = cmd == "outline";
            // l was bound before gatherNumbers moves i, so a wrong number of coordinates is
            // reported at the command's own line, not at the last continuation line.
            f.paths.push_back({pairs(src, l, gatherNumbers(src, i, 1), closed ? 3 : 2), closed});
        } else if (cmd == "circle" || cmd == "ellipse") {
            bool circle = cmd == "circle";
            expectWords(src, l, circle ? 4 : 5);
            double cx = src.number(l, l.words[1]), cy = src.number(l, l.words[2]);
            double rx = src.number(l, l.words[3]), ry = circle ? rx : src.number(l, l.words[4]);
            // The 90 corners only describe the curve; writeFirework spaces the final points along
            // it, so this number doesn't set how many are written.
            f.paths.push_back({ellipse(cx, cy, rx, ry, 90), true});
        } else if (cmd == "star") {
            expectWords(src, l, 6);
            double cx = src.number(l, l.words[1]), cy = src.number(l, l.words[2]);
            double ro = src.number(l, l.words[3]), ri = src.number(l, l.words[4]);
            int k = src.integer(l, l.words[5]);
            if (k < 2)
                src.fail(l, "a star needs at least two tips");
            std::vector<Pt> p;
            // Corners alternate between the outer and inner radius, half a tip apart: 5 tips give
            // 10 corners at steps of 36 degrees, starting with an outer one at the smallest y.
            for (int j = 0; j < 2 * k; ++j) {
                double a = kPi * j / k - kPi / 2, r = j % 2 ? ri : ro;
                p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            f.paths.push_back({p, true});
        } else if (cmd == "disc") {
            // Points spread evenly over a disc (a sunflower's seed pattern).
            expectWords(src, l, 5);
            double cx = src.number(l, l.words[1]), cy = src.number(l, l.words[2]);
            double r = src.number(l, l.words[3]);
            int n = src.integer(l, l.words[4]);
            for (int j = 0; j < n; ++j) {
                // The square root gives each point an equal share of the area: with r = 10 and n =
                // 4 the radii are about 3.5, 6.1, 7.9 and 9.4. Turning by the golden angle each
                // time keeps the points from lining up in spokes.
                double rr = r * std::sqrt((j + 0.5) / n), a = j * 2.39996322972865332;
                f.fixed.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
            }
        } else if (cmd == "dot") {
            expectWords(src, l, 3);
            f.fixed.push_back({src.number(l, l.words[1]), src.number(l, l.words[2])});
        } else {
            src.fail(l, "unknown command \"" + cmd + "\"");
        }
    }
    for (const auto& f : shapes)
        writeFirework(src, f, outDir);
}

// Follows the same steps as buildFireworkShapes, but each command appends one or more pieces to
// the current set, and their order in the source is the order of the pieces.
void buildShapeSets(const TextSource& src, const std::string& outDir)
{
    struct Set {
        std::string name;
        int line = 0;
        bool normalised = false;
        std::vector<Piece> pieces;
    };
    std::vector<Set> sets;
    std::set<std::string> names;
    const auto& lines = src.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const SourceLine& l = lines[i];
        const std::string& cmd = l.words[0];
        if (cmd == "set") {
            std::string name = TextSource::rest(l);
            if (name.empty() || !names.insert(name).second)
                src.fail(l, "a set needs a name of its own");
            sets.emplace_back();
            sets.back().name = name;
            sets.back().line = l.number;
            continue;
        }
        if (sets.empty())
            src.fail(l, "\"" + cmd + "\" before the first \"set\"");
        Set& s = sets.back();
        if (cmd == "normalised") {
            s.normalised = true;
        } else if (cmd == "piece") {
            s.pieces.push_back(fanPiece(pairs(src, l, gatherNumbers(src, i, 1), 3)));
        } else if (cmd == "iris") {
            expectWords(src, l, 4);
            int n = src.integer(l, l.words[1]);
            double rin = src.number(l, l.words[2]), rout = src.number(l, l.words[3]);
            if (n < 4 || n % 4 != 0)
                src.fail(l, "the ring's segment count must be a multiple of 4");
            if (!(rin > 0 && rin < 1 && rout >= 1))
                src.fail(l, "the inner radius lies inside the unit square, the outer corners outside it");
            s.pieces.push_back(irisPiece(n, rin, rout));
        } else if (cmd == "grid" || cmd == "shards") {
            bool shards = cmd == "shards";
            expectWords(src, l, shards ? 5 : 3);
            int cols = src.integer(l, l.words[1]), rows = src.integer(l, l.words[2]);
            if (cols < 1 || rows < 1)
                src.fail(l, "at least one column and one row");
            double jitter = shards ? src.number(l, l.words[3]) : 0;
            uint32_t seed = shards ? static_cast<uint32_t>(src.integer(l, l.words[4])) : 0;
            if (jitter < 0 || jitter >= 0.5)
                src.fail(l, "a jitter of 0.5 cells or more lets cells fold over");
            // Neighbouring cells take their shared corners from this one grid, so moved points
            // leave no gaps or overlaps between pieces.
            auto g = gridPoints(cols, rows, jitter, seed);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    // Clockwise from the top left as seen with y down: a, b, d, e. A "grid" cell
                    // stays one piece of two triangles; a "shards" cell becomes two separate
                    // pieces.
                    Pt a = g[r][c], b = g[r][c + 1], d = g[r + 1][c + 1], e = g[r + 1][c];
                    if (!shards) {
                        s.pieces.push_back(fanPiece({a, b, d, e}));
                    } else if ((r + c) % 2 == 0) {
                        s.pieces.push_back(fanPiece({a, b, d}));
                        s.pieces.push_back(fanPiece({a, d, e}));
                    } else {
                        s.pieces.push_back(fanPiece({a, b, e}));
                        s.pieces.push_back(fanPiece({b, d, e}));
                    }
                }
        } else if (cmd == "flower") {
            // A blossom around the centre of the picture, one fan.
            expectWords(src, l, 4);
            int petals = src.integer(l, l.words[1]), segs = src.integer(l, l.words[2]);
            double depth = src.number(l, l.words[3]);
            if (petals < 3 || segs < petals * 2 || depth < 0 || depth >= 1)
                src.fail(l, "flower PETALS SEGMENTS DEPTH: at least 3 petals, 2 segments a petal, depth below 1");
            // The centre comes first so that fanPiece spreads the triangles from it; a blossom
            // isn't convex, so a fan from a rim point could cross its notches.
            std::vector<Pt> poly{{0, 0}};
            // Runs to k = segs inclusive: the last rim point falls on the first and closes the
            // fan, giving segs triangles.
            for (int k = 0; k <= segs; ++k) {
                double a = 2 * kPi * k / segs - kPi / 2;
                // The radius is 0.5 at a petal's tip and 0.5 * (1 - depth) in a notch, so a depth
                // of 0.4 gives 0.5 and 0.3. The absolute cosine of half the angle times petals
                // peaks once per petal, first at k = 0.
                double r = 0.5 * (1 - depth * (1 - std::fabs(std::cos(petals * (a + kPi / 2) / 2))));
                poly.push_back({r * std::cos(a), r * std::sin(a)});
            }
            Piece p = fanPiece(poly);
            // The mean of the corners would be slightly off, as the closing rim point counts
            // twice. An origin of 0 turns the blossom about its middle and lets writeShapeSet skip
            // the scale search if the set's other pieces also sit at 0.
            p.origin = {0, 0};
            s.pieces.push_back(p);
        } else {
            src.fail(l, "unknown command \"" + cmd + "\"");
        }
    }
    for (const auto& s : sets)
        writeShapeSet(src, s.line, s.name, s.pieces, s.normalised, outDir);
}

// Reads nodes and links, checks each graph as a whole, and then writes it. The checks need the
// complete graph, so they come after parsing; a graph that fails there leaves the files of earlier
// graphs in place.
void buildSplineGraphs(const TextSource& src, const std::string& outDir)
{
    struct Graph {
        std::string name;
        int line = 0;
        double mx = 1, my = 1;
        int visibleW = 0, visibleH = 0;
        // ids, at and links run parallel, indexed by node number, which is the order of the "node"
        // lines; index maps a name back to that number. The file stores numbers, so reordering
        // nodes changes the links' values.
        std::vector<std::string> ids;
        std::map<std::string, size_t> index;
        std::vector<std::pair<int, int>> at;
        std::vector<std::vector<size_t>> links;
    };
    std::vector<Graph> graphs;
    std::set<std::string> names;
    for (const SourceLine& l : src.lines()) {
        const std::string& cmd = l.words[0];
        if (cmd == "graph") {
            std::string name = TextSource::rest(l);
            if (name.empty() || !names.insert(name).second)
                src.fail(l, "a graph needs a name of its own");
            graphs.emplace_back();
            graphs.back().name = name;
            graphs.back().line = l.number;
            continue;
        }
        if (graphs.empty())
            src.fail(l, "\"" + cmd + "\" before the first \"graph\"");
        Graph& g = graphs.back();
        if (cmd == "scale") {
            expectWords(src, l, 3);
            g.mx = src.number(l, l.words[1]);
            g.my = src.number(l, l.words[2]);
            if (g.mx <= 0 || g.my <= 0)
                src.fail(l, "the loader's scale must be positive");
        } else if (cmd == "visible") {
            expectWords(src, l, 3);
            g.visibleW = src.integer(l, l.words[1]);
            g.visibleH = src.integer(l, l.words[2]);
        } else if (cmd == "node") {
            expectWords(src, l, 4);
            // ids.size() is the number the new node is about to get, so this must come before the
            // push_back calls. emplace leaves an existing name alone and reports it as a
            // duplicate.
            if (!g.index.emplace(l.words[1], g.ids.size()).second)
                src.fail(l, "node \"" + l.words[1] + "\" is named twice");
            g.ids.push_back(l.words[1]);
            g.at.push_back({src.integer(l, l.words[2]), src.integer(l, l.words[3])});
            g.links.emplace_back();
        } else if (cmd == "link") {
            if (l.words.size() < 3)
                src.fail(l, "link A B [C ...] links A with each of the others");
            // Only nodes declared above the link line are found, since names are resolved while
            // reading.
            auto find = [&](const std::string& id) {
                auto it = g.index.find(id);
                if (it == g.index.end())
                    src.fail(l, "no node \"" + id + "\" above this line");
                return it->second;
            };
            size_t a = find(l.words[1]);
            for (size_t k = 2; k < l.words.size(); ++k) {
                size_t b = find(l.words[k]);
                if (a == b)
                    src.fail(l, "a node cannot link to itself");
                // The link is stored with A alone; B's list doesn't get an entry for A.
                g.links[a].push_back(b);
            }
        } else {
            src.fail(l, "unknown command \"" + cmd + "\"");
        }
    }
    for (const Graph& g : graphs) {
        auto where = src.path() + ":" + std::to_string(g.line) + ": graph \"" + g.name + "\" ";
        // Counts both ends of a link, so a node that appears only as a target still counts as
        // linked.
        std::vector<int> degree(g.ids.size(), 0);
        for (size_t a = 0; a < g.links.size(); ++a)
            for (size_t b : g.links[a]) {
                ++degree[a];
                ++degree[b];
            }
        bool offscreen = false;
        for (size_t k = 0; k < g.ids.size(); ++k) {
            if (degree[k] == 0)
                throw SourceError(where + "has node \"" + g.ids[k] + "\" without links");
            auto [x, y] = g.at[k];
            // The right and bottom limits are exclusive: with a visible width of 800, x = 799 is
            // inside and x = 800 outside. Without a "visible" line the area is 0 by 0 and each
            // node counts as outside. A graph without nodes fails the check that follows.
            offscreen |= !(x >= 0 && x < g.visibleW && y >= 0 && y < g.visibleH);
        }
        if (!offscreen)
            throw SourceError(where + "has no waypoint outside the visible area, so no walk can start");
        ByteWriter w;
        w.u32(static_cast<uint32_t>(g.ids.size()));
        // The source gives the game's coordinates; the loader multiplies the
        // stored ones, so they are stored divided.
        for (auto [x, y] : g.at) {
            // With a scale of 1.5, 300 is stored as 200 and comes back exact, while 301 is stored
            // as 201 and comes back as 301.5: rounding can shift a coordinate by up to half the
            // scale.
            w.s32(static_cast<int32_t>(std::lround(x / g.mx)));
            w.s32(static_cast<int32_t>(std::lround(y / g.my)));
        }
        // The link lists follow the coordinates in node order, each with its own count, so a node
        // without outgoing links still writes a 0.
        for (const auto& list : g.links) {
            w.u32(static_cast<uint32_t>(list.size()));
            for (size_t b : list)
                w.u32(static_cast<uint32_t>(b));
        }
        w.save(outDir + "/" + g.name + ".spl");
    }
}

} // namespace datagen
