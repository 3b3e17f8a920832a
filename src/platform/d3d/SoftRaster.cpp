// Triangle, rectangle and line set-up of the software rasteriser.
//
// Positions are snapped to 1/256 pixel. A pixel belongs to a triangle when
// its centre (integer coordinates) lies inside, or on a left or top edge:
// rows run from ceil(top) to ceil(bottom) - 1 and each row from ceil(left) to
// ceil(right) - 1, with the edge positions computed exactly in integers, so a
// shared edge splits the pixels between its two triangles without gaps or
// double hits. Attributes are plane equations over the snapped positions,
// sampled at pixel centres.
#include "platform/d3d/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/SoftDevice.h"

namespace {

constexpr double kSub = 256.0;
// Snapped coordinates stay within this many pixels so that the exact edge
// arithmetic fits 64 bits; larger triangles are clipped to it first.
constexpr float kGuard = 2097152.0f;

std::int64_t floorDiv(std::int64_t n, std::int64_t d)
{
    std::int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return -floorDiv(-n, d); }

std::int64_t snap(float v) { return static_cast<std::int64_t>(std::llround(static_cast<double>(v) * kSub)); }

bool finite(const RasterVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw)
        && std::isfinite(v.s) && std::isfinite(v.t);
}

bool insideGuard(const RasterVertex& v)
{
    return std::fabs(v.x) <= kGuard && std::fabs(v.y) <= kGuard;
}

// The x of an edge at successive pixel-centre rows, as exact ceilings.
struct EdgeWalk {
    std::int64_t q = 0, rem = 0, den = 1, qs = 0, rs = 0;

    void start(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t row)
    {
        const std::int64_t dx = xb - xa, dy = yb - ya;
        den = dy * 256;
        const std::int64_t num = xa * dy + (row * 256 - ya) * dx;
        q = floorDiv(num, den);
        rem = num - q * den;
        const std::int64_t step = 256 * dx;
        qs = floorDiv(step, den);
        rs = step - qs * den;
    }
    std::int64_t ceilX() const { return q + (rem != 0 ? 1 : 0); }
    void step()
    {
        q += qs;
        rem += rs;
        if (rem >= den) {
            ++q;
            rem -= den;
        }
    }
};

struct Plane {
    double c = 0, dx = 0, dy = 0;
    double at(double x, double y) const { return c + dx * x + dy * y; }
};

Plane makePlane(double x0, double y0, double x1, double y1, double x2, double y2, double a0,
                double a1, double a2, double area)
{
    Plane p;
    p.dx = ((a1 - a0) * (y2 - y0) - (a2 - a0) * (y1 - y0)) / area;
    p.dy = ((a2 - a0) * (x1 - x0) - (a1 - a0) * (x2 - x0)) / area;
    p.c = a0 - p.dx * x0 - p.dy * y0;
    return p;
}

// 16.16 texel coordinate, first wrapped into one period of the texture
// (power-of-two sizes keep wrapping exactly in 32 bits after that).
std::uint32_t texFix(double v, int period)
{
    if (!std::isfinite(v) || period <= 0)
        return 0;
    v -= std::floor(v / period) * period;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(v * 65536.0)));
}

std::int32_t stepFix(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v * 65536.0, -2147483647.0, 2147483647.0);
    return static_cast<std::int32_t>(std::llround(v));
}

std::int32_t colourFix(double v)
{
    v = std::clamp(v, -1.0, 256.0);
    return static_cast<std::int32_t>(std::llround(v * 65536.0));
}

std::uint32_t quantiseDepth(double z, std::uint32_t max)
{
    if (!(z > 0.0))
        return 0;
    if (z >= 1.0)
        return max;
    return static_cast<std::uint32_t>(z * max + 0.5);
}

std::uint32_t packColour(double r, double g, double b, double a)
{
    auto c = [](double v) {
        const long x = std::lround(v);
        return static_cast<std::uint32_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
    };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

bool culled(std::uint32_t cull, double area)
{
    // y grows downwards, so a positive area winds clockwise on the screen.
    if (cull == kSoftCullCW)
        return area > 0;
    if (cull == kSoftCullCCW)
        return area < 0;
    return false;
}

RasterVertex lerp(const RasterVertex& a, const RasterVertex& b, float t)
{
    RasterVertex v;
    auto mix = [t](float x, float y) { return x + (y - x) * t; };
    v.x = mix(a.x, b.x);
    v.y = mix(a.y, b.y);
    v.z = mix(a.z, b.z);
    v.rhw = mix(a.rhw, b.rhw);
    v.r = mix(a.r, b.r);
    v.g = mix(a.g, b.g);
    v.b = mix(a.b, b.b);
    v.a = mix(a.a, b.a);
    // Texture coordinates divided by w are what varies linearly on screen.
    const float sw = mix(a.s * a.rhw, b.s * b.rhw), tw = mix(a.t * a.rhw, b.t * b.rhw);
    v.s = v.rhw != 0 ? sw / v.rhw : mix(a.s, b.s);
    v.t = v.rhw != 0 ? tw / v.rhw : mix(a.t, b.t);
    v.argb = packColour(v.r, v.g, v.b, v.a);
    return v;
}

// Keeps the part of a polygon with sign * coordinate <= kGuard.
int clipGuard(const RasterVertex* in, int n, RasterVertex* out, int axis, float sign)
{
    auto value = [axis, sign](const RasterVertex& v) { return sign * (axis == 0 ? v.x : v.y) - kGuard; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const RasterVertex& a = in[i];
        const RasterVertex& b = in[(i + 1) % n];
        const float da = value(a), db = value(b);
        if (da <= 0)
            out[m++] = a;
        if ((da < 0 && db > 0) || (da > 0 && db < 0))
            out[m++] = lerp(a, b, da / (da - db));
    }
    return m;
}

} // namespace

void Rasteriser::triangle(const RasterState& rs, const RasterVertex& v0, const RasterVertex& v1,
                          const RasterVertex& v2, const RasterVertex& flatColour)
{
    if (!finite(v0) || !finite(v1) || !finite(v2)) {
        ++counters.dropped;
        return;
    }
    if (insideGuard(v0) && insideGuard(v1) && insideGuard(v2)) {
        triangleSnapped(rs, v0, v1, v2, flatColour);
        return;
    }
    // Culling needs the winding before the clipper can change it.
    const double area = (static_cast<double>(v1.x) - v0.x) * (static_cast<double>(v2.y) - v0.y)
        - (static_cast<double>(v2.x) - v0.x) * (static_cast<double>(v1.y) - v0.y);
    if (culled(rs.cull, area)) {
        ++counters.culled;
        return;
    }
    RasterVertex a[16], b[16];
    a[0] = v0;
    a[1] = v1;
    a[2] = v2;
    int n = 3;
    n = clipGuard(a, n, b, 0, 1.0f);
    n = clipGuard(b, n, a, 0, -1.0f);
    n = clipGuard(a, n, b, 1, 1.0f);
    n = clipGuard(b, n, a, 1, -1.0f);
    RasterState open = rs;
    open.cull = kSoftCullNone;
    triangleClipped(open, a, n, flatColour);
}

void Rasteriser::triangleClipped(const RasterState& rs, const RasterVertex* poly, int count,
                                 const RasterVertex& flatColour)
{
    for (int i = 1; i + 1 < count; ++i)
        triangleSnapped(rs, poly[0], poly[i], poly[i + 1], flatColour);
}

void Rasteriser::triangleSnapped(const RasterState& rs, const RasterVertex& v0,
                                 const RasterVertex& v1, const RasterVertex& v2,
                                 const RasterVertex& flatColour)
{
    const RasterVertex* v[3] = {&v0, &v1, &v2};
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = snap(v[i]->x);
        Y[i] = snap(v[i]->y);
    }
    const std::int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area2 == 0) {
        ++counters.dropped;
        return;
    }
    if (culled(rs.cull, static_cast<double>(area2))) {
        ++counters.culled;
        return;
    }
    ++counters.drawn;

    // Sort by y (then x) for the walk; the attribute planes do not care.
    int o[3] = {0, 1, 2};
    std::sort(o, o + 3, [&](int a, int b) { return Y[a] != Y[b] ? Y[a] < Y[b] : X[a] < X[b]; });
    const std::int64_t xa = X[o[0]], ya = Y[o[0]], xb = X[o[1]], yb = Y[o[1]], xc = X[o[2]], yc = Y[o[2]];

    int rowStart = static_cast<int>(ceilDiv(ya, 256));
    int rowEnd = static_cast<int>(ceilDiv(yc, 256));
    const int rowMid = static_cast<int>(ceilDiv(yb, 256));
    rowStart = std::max(rowStart, rs.clipY0);
    rowEnd = std::min(rowEnd, rs.clipY1);
    if (rowStart >= rowEnd)
        return;

    // Planes over snapped positions in pixels.
    const double px[3] = {X[0] / kSub, X[1] / kSub, X[2] / kSub};
    const double py[3] = {Y[0] / kSub, Y[1] / kSub, Y[2] / kSub};
    const double area = static_cast<double>(area2) / (kSub * kSub);
    auto plane = [&](double a0, double a1, double a2) {
        return makePlane(px[0], py[0], px[1], py[1], px[2], py[2], a0, a1, a2, area);
    };

    Span sp;
    const bool perspective = rs.textured && !(v0.rhw == v1.rhw && v1.rhw == v2.rhw);
    Plane ps, pt, pw;
    if (rs.textured) {
        if (perspective) {
            ps = plane(v0.s * v0.rhw, v1.s * v1.rhw, v2.s * v2.rhw);
            pt = plane(v0.t * v0.rhw, v1.t * v1.rhw, v2.t * v2.rhw);
            pw = plane(v0.rhw, v1.rhw, v2.rhw);
        } else {
            ps = plane(v0.s, v1.s, v2.s);
            pt = plane(v0.t, v1.t, v2.t);
        }
        // Minification when a pixel covers more than one texel.
        const double texelsPerPixel = perspective
            ? 1.0
            : std::fabs(ps.dx * pt.dy - ps.dy * pt.dx);
        sp.linear = texelsPerPixel > 1.0 ? rs.linearMin : rs.linearMag;
        sp.perspective = perspective;
    }
    Plane pr, pg, pb, pa;
    const bool sameColour = rs.flat || (v0.argb == v1.argb && v1.argb == v2.argb);
    if (sameColour) {
        sp.colour = rs.flat ? flatColour.argb : v0.argb;
    } else {
        sp.gouraud = true;
        pr = plane(v0.r, v1.r, v2.r);
        pg = plane(v0.g, v1.g, v2.g);
        pb = plane(v0.b, v1.b, v2.b);
        pa = plane(v0.a, v1.a, v2.a);
    }
    Plane pz;
    if (rs.depthOn) {
        if (v0.z == v1.z && v1.z == v2.z) {
            sp.zConst = true;
            sp.zq = quantiseDepth(v0.z, rs.depthMax);
        } else {
            sp.zConst = false;
            pz = plane(v0.z, v1.z, v2.z);
        }
    }

    // Middle vertex right of the long edge: the long edge is the left one.
    const bool longLeft = (xb - xa) * (yc - ya) - (xc - xa) * (yb - ya) > 0;
    EdgeWalk longEdge, shortEdge;
    longEdge.start(xa, ya, xc, yc, rowStart);
    bool upper = rowStart < rowMid;
    if (upper)
        shortEdge.start(xa, ya, xb, yb, rowStart);
    else
        shortEdge.start(xb, yb, xc, yc, rowStart);

    for (int row = rowStart; row < rowEnd; ++row) {
        if (upper && row >= rowMid) {
            upper = false;
            shortEdge.start(xb, yb, xc, yc, row);
        }
        const std::int64_t l = longLeft ? longEdge.ceilX() : shortEdge.ceilX();
        const std::int64_t r = longLeft ? shortEdge.ceilX() : longEdge.ceilX();
        const int x0 = static_cast<int>(std::max<std::int64_t>(l, rs.clipX0));
        const int x1 = static_cast<int>(std::min<std::int64_t>(r, rs.clipX1));
        if (x0 < x1) {
            const double fx = x0, fy = row;
            sp.x = x0;
            sp.y = row;
            sp.n = x1 - x0;
            if (rs.textured) {
                if (perspective) {
                    sp.sw = ps.at(fx, fy);
                    sp.tw = pt.at(fx, fy);
                    sp.w = pw.at(fx, fy);
                    sp.dsw = ps.dx;
                    sp.dtw = pt.dx;
                    sp.dw = pw.dx;
                } else {
                    sp.s = texFix(ps.at(fx, fy), rs.texture.width);
                    sp.t = texFix(pt.at(fx, fy), rs.texture.height);
                    sp.ds = stepFix(ps.dx);
                    sp.dt = stepFix(pt.dx);
                }
            }
            if (sp.gouraud) {
                sp.cr = colourFix(pr.at(fx, fy));
                sp.cg = colourFix(pg.at(fx, fy));
                sp.cb = colourFix(pb.at(fx, fy));
                sp.ca = colourFix(pa.at(fx, fy));
                sp.dcr = stepFix(pr.dx);
                sp.dcg = stepFix(pg.dx);
                sp.dcb = stepFix(pb.dx);
                sp.dca = stepFix(pa.dx);
            }
            if (rs.depthOn && !sp.zConst) {
                sp.z = static_cast<float>(pz.at(fx, fy));
                sp.dz = static_cast<float>(pz.dx);
            }
            span(rs, sp);
        }
        longEdge.step();
        shortEdge.step();
    }
}

bool Rasteriser::rectangle(const RasterState& rs, const RasterVertex* v)
{
    // Strip order: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    // (or any mirror of it).
    if (!(v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[2].x && v[1].x == v[3].x))
        return false;
    if (!(v[0].z == v[1].z && v[0].z == v[2].z && v[0].z == v[3].z))
        return false;
    if (!(v[0].rhw == v[1].rhw && v[0].rhw == v[2].rhw && v[0].rhw == v[3].rhw))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!finite(v[i]) || !insideGuard(v[i]))
            return false;
    if (rs.textured && !(v[0].s == v[2].s && v[1].s == v[3].s && v[0].t == v[1].t && v[2].t == v[3].t))
        return false;
    // Colours must lie in one plane for the two triangles to shade alike.
    bool sameColour = rs.flat || (v[0].argb == v[1].argb && v[0].argb == v[2].argb && v[0].argb == v[3].argb);
    if (!sameColour) {
        for (int sh = 0; sh < 32; sh += 8) {
            auto c = [sh](const RasterVertex& x) { return static_cast<int>((x.argb >> sh) & 0xFF); };
            if (c(v[0]) + c(v[3]) != c(v[1]) + c(v[2]))
                return false;
        }
    }

    const std::int64_t X0 = snap(v[0].x), X1 = snap(v[1].x), Y0 = snap(v[0].y), Y1 = snap(v[2].y);
    const std::int64_t area2 = (X1 - X0) * (Y1 - Y0);
    if (area2 == 0) {
        counters.dropped += 2;
        return true;
    }
    if (culled(rs.cull, static_cast<double>(area2))) {
        counters.culled += 2;
        return true;
    }
    counters.drawn += 2;
    ++counters.rects;

    const int cx0 = static_cast<int>(std::max<std::int64_t>(ceilDiv(std::min(X0, X1), 256), rs.clipX0));
    const int cx1 = static_cast<int>(std::min<std::int64_t>(ceilDiv(std::max(X0, X1), 256), rs.clipX1));
    const int cy0 = static_cast<int>(std::max<std::int64_t>(ceilDiv(std::min(Y0, Y1), 256), rs.clipY0));
    const int cy1 = static_cast<int>(std::min<std::int64_t>(ceilDiv(std::max(Y0, Y1), 256), rs.clipY1));
    if (cx0 >= cx1 || cy0 >= cy1)
        return true;

    const double x0 = X0 / kSub, x1 = X1 / kSub, y0 = Y0 / kSub, y1 = Y1 / kSub;
    const double fx = (cx0 - x0) / (x1 - x0), fy0 = (cy0 - y0) / (y1 - y0);
    const double dfx = 1.0 / (x1 - x0), dfy = 1.0 / (y1 - y0);

    Span sp;
    sp.x = cx0;
    sp.n = cx1 - cx0;
    double t0 = 0, dtRow = 0;
    if (rs.textured) {
        const double ds = (static_cast<double>(v[1].s) - v[0].s) * dfx;
        const double dt = (static_cast<double>(v[2].t) - v[0].t) * dfy;
        sp.s = texFix(v[0].s + (static_cast<double>(v[1].s) - v[0].s) * fx, rs.texture.width);
        sp.ds = stepFix(ds);
        sp.dt = 0;
        t0 = v[0].t + (static_cast<double>(v[2].t) - v[0].t) * fy0;
        dtRow = dt;
        sp.linear = std::fabs(ds * dt) > 1.0 ? rs.linearMin : rs.linearMag;
    }
    double cr = 0, cg = 0, cb = 0, ca = 0, dry = 0, dgy = 0, dby = 0, day = 0;
    if (sameColour) {
        sp.colour = v[0].argb;
    } else {
        sp.gouraud = true;
        auto c = [](const RasterVertex& x, int sh) { return static_cast<double>((x.argb >> sh) & 0xFF); };
        auto setup = [&](int sh, double& start, double& stepY, std::int32_t& stepX) {
            const double dxc = (c(v[1], sh) - c(v[0], sh)) * dfx;
            const double dyc = (c(v[2], sh) - c(v[0], sh)) * dfy;
            start = c(v[0], sh) + dxc * (cx0 - x0) + dyc * (cy0 - y0);
            stepY = dyc;
            stepX = stepFix(dxc);
        };
        setup(16, cr, dry, sp.dcr);
        setup(8, cg, dgy, sp.dcg);
        setup(0, cb, dby, sp.dcb);
        setup(24, ca, day, sp.dca);
    }
    if (rs.depthOn) {
        sp.zConst = true;
        sp.zq = quantiseDepth(v[0].z, rs.depthMax);
    }
    for (int row = cy0; row < cy1; ++row) {
        const double k = row - cy0;
        sp.y = row;
        if (rs.textured)
            sp.t = texFix(t0 + dtRow * k, rs.texture.height);
        if (sp.gouraud) {
            sp.cr = colourFix(cr + dry * k);
            sp.cg = colourFix(cg + dgy * k);
            sp.cb = colourFix(cb + dby * k);
            sp.ca = colourFix(ca + day * k);
        }
        span(rs, sp);
    }
    return true;
}

void Rasteriser::line(const RasterState& rs, const RasterVertex& v0, const RasterVertex& v1)
{
    if (!finite(v0) || !finite(v1) || !insideGuard(v0) || !insideGuard(v1)) {
        ++counters.dropped;
        return;
    }
    const double dx = static_cast<double>(v1.x) - v0.x, dy = static_cast<double>(v1.y) - v0.y;
    if (dx == 0 && dy == 0) {
        ++counters.dropped;
        return;
    }
    ++counters.lines;
    // Steps along the major axis over the pixel centres from the start
    // (included) to the end (left out); the minor axis rounds half up.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double a0 = xMajor ? v0.x : v0.y, a1 = xMajor ? v1.x : v1.y;
    const double b0 = xMajor ? v0.y : v0.x, db = xMajor ? dy : dx;
    const double da = a1 - a0;
    long first, last;
    int dir;
    if (da > 0) {
        first = static_cast<long>(std::ceil(a0));
        last = static_cast<long>(std::ceil(a1)) - 1;
        dir = 1;
    } else {
        first = static_cast<long>(std::floor(a0));
        last = static_cast<long>(std::floor(a1)) + 1;
        dir = -1;
    }
    const bool sameColour = rs.flat || v0.argb == v1.argb;
    Span sp;
    sp.n = 1;
    for (long m = first; dir > 0 ? m <= last : m >= last; m += dir) {
        const double t = (m - a0) / da;
        const long minor = static_cast<long>(std::floor(b0 + db * t + 0.5));
        const long px = xMajor ? m : minor, py = xMajor ? minor : m;
        if (px < rs.clipX0 || px >= rs.clipX1 || py < rs.clipY0 || py >= rs.clipY1)
            continue;
        sp.x = static_cast<int>(px);
        sp.y = static_cast<int>(py);
        auto mix = [t](double a, double b) { return a + (b - a) * t; };
        if (rs.textured) {
            const double w = mix(v0.rhw, v1.rhw);
            const double s = w != 0 ? mix(v0.s * v0.rhw, v1.s * v1.rhw) / w : mix(v0.s, v1.s);
            const double tt = w != 0 ? mix(v0.t * v0.rhw, v1.t * v1.rhw) / w : mix(v0.t, v1.t);
            sp.s = texFix(s, rs.texture.width);
            sp.t = texFix(tt, rs.texture.height);
            sp.linear = rs.linearMag;
        }
        if (sameColour)
            sp.colour = v0.argb;
        else
            sp.colour = packColour(mix(v0.r, v1.r), mix(v0.g, v1.g), mix(v0.b, v1.b), mix(v0.a, v1.a));
        if (rs.depthOn)
            sp.zq = quantiseDepth(mix(v0.z, v1.z), rs.depthMax);
        span(rs, sp);
    }
}
