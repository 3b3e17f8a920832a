/*
 * Turns a camera's field of view, rectangle and placement into the viewport and matrices of either
 * renderer. setViewport stores surface pixels and the aspect, then refreshes the projection terms.
 * After a direct change to fov, aspect, zNear or zFar, updateProjection must run before applyGL,
 * which uses the stored terms; computeD3D works from the fields each time. The OpenGL path passes
 * on the whole rectangle, while the Direct3D path clips it to the surface and adjusts the
 * projection to match.
 */
#include "render/GDCamera.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/d3d/SoftDevice.h"
#include "render/QMGraphics.h"
#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"

const float GDCamera::kDefaultFov = std::bit_cast<float>(std::uint32_t{0x3F490E56});

GDCamera::GDCamera() : fov(kDefaultFov) {}

GDSceneGraphNode* GDCamera::createInstance() const { return new GDCamera(); }

void GDCamera::updateProjection()
{
    float t = std::tan(fov * 0.5f);
    tanHalfFovY = t;
    yScale = 1.0f / t;
    tanHalfFovX = t * aspect;
    xScale = (1.0f / t) / aspect;
    // These map depth to -1..1 after the divide by z: at zNear, depthA * z - depthB is -zNear,
    // giving -1, and at zFar it is zFar, giving 1. zNear and zFar must differ.
    depthA = (zFar + zNear) / (zFar - zNear);
    depthB = 2.0f * zFar * zNear / (zFar - zNear);
}

void GDCamera::setViewport(int x, int y, int w, int h)
{
    float sx = 1.0f, sy = 1.0f;
    if (QMGraphics* g = QMGraphics::current()) {
        sx = g->scaleX;
        sy = g->scaleY;
    }
    // Edges are scaled and truncated separately, so adjoining rectangles share an edge. At scale
    // 1.5, x 1 and width 1 give 1 to 3, and the next rectangle starts at 3.
    viewportLeft = static_cast<int>(x * sx);
    viewportTop = static_cast<int>(y * sy);
    viewportRight = static_cast<int>((x + w) * sx);
    viewportBottom = static_cast<int>((y + h) * sy);
    // A degenerate rectangle keeps the previous aspect rather than dividing by zero.
    if (w != 0 && h != 0)
        aspect = static_cast<float>(w) / static_cast<float>(h);
    updateProjection();
}

// Inverts the placement by transposing the rotation, which must therefore be orthonormal, and
// projecting the negated position on each axis. Scale multiplies the camera-space axes. With no
// rotation, unit scale and position (0, 0, -10), the world origin lands at z = 10, in front of the
// camera.
Matrix4 GDCamera::computeViewMatrix() const
{
    const float* r = rotation.m;
    Vec3 r0(r[0], r[1], r[2]), r1(r[3], r[4], r[5]), r2(r[6], r[7], r[8]);
    Matrix4 v;
    v.m[0] = r0.x * scale.x;
    v.m[1] = r1.x * scale.y;
    v.m[2] = r2.x * scale.z;
    v.m[3] = 0.0f;
    v.m[4] = r0.y * scale.x;
    v.m[5] = r1.y * scale.y;
    v.m[6] = r2.y * scale.z;
    v.m[7] = 0.0f;
    v.m[8] = r0.z * scale.x;
    v.m[9] = r1.z * scale.y;
    v.m[10] = r2.z * scale.z;
    v.m[11] = 0.0f;
    v.m[12] = -r0.dot(position) * scale.x;
    v.m[13] = -r1.dot(position) * scale.y;
    v.m[14] = -r2.dot(position) * scale.z;
    v.m[15] = 1.0f;
    return v;
}

Matrix4 GDCamera::glProjection() const
{
    Matrix4 p;
    float f[16] = {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depthA, 1, 0, 0, -depthB, 0};
    for (int i = 0; i < 16; ++i)
        p.m[i] = f[i];
    return p;
}

namespace {

// The part of a camera span [start, start + size) that lies on a surface of
// `surface` pixels: kept fraction and leading offset as fractions of the span.
struct AxisClip {
    float kept = 1.0f;
    float offset = 0.0f;
    float start = 0.0f;
    float size = 0.0f;
    bool empty = false;
};

AxisClip clipAxis(int start, int size, int surface)
{
    AxisClip c;
    if (size <= 0) {
        c.empty = true;
        return c;
    }
    float L = static_cast<float>(start), W = static_cast<float>(size);
    float S = static_cast<float>(surface);
    // A span from -100 of size 400 on a surface of 200 loses a quarter at each end: kept goes to
    // 0.75, offset becomes 0.25 and kept ends at 0.5, giving start 0 and size 200.
    if (L + W > S)
        c.kept = 1.0f - (L + W - S) / W;
    if (L < 0.0f) {
        c.offset = -L / W;
        c.kept -= c.offset;
    }
    c.start = L + c.offset * W;
    c.size = W * c.kept;
    // A span wholly off either side comes out with a size of zero or less.
    if (c.start > S || c.size <= 0.0f)
        c.empty = true;
    return c;
}

} // namespace

GDCameraD3DSetup GDCamera::computeD3D(int surfaceWidth, int surfaceHeight) const
{
    GDCameraD3DSetup s;
    AxisClip cx = clipAxis(viewportLeft, viewportRight - viewportLeft, surfaceWidth);
    AxisClip cy = clipAxis(viewportTop, viewportBottom - viewportTop, surfaceHeight);

    float vx = 0.0f, vw = 0.01f, vy = 0.0f, vh = 0.0f;
    if (!cx.empty) {
        vx = cx.start;
        vw = cx.size;
    }
    if (!cy.empty) {
        vy = cy.start;
        vh = cy.size;
    }
    s.viewportX = static_cast<unsigned>(static_cast<int>(vx));
    s.viewportY = static_cast<unsigned>(static_cast<int>(vy));
    // Sizes round to the nearest pixel; on an empty axis 0.01 or 0 becomes 0.
    s.viewportWidth = static_cast<unsigned>(static_cast<int>(vw + 0.5f));
    s.viewportHeight = static_cast<unsigned>(static_cast<int>(vh + 0.5f));

    // An axis with nothing on the surface draws nothing; its projection keeps
    // the unclipped form so no division by a zero fraction happens.
    float sX = cx.empty ? 1.0f : cx.kept, oX = cx.empty ? 0.0f : cx.offset;
    float sY = cy.empty ? 1.0f : cy.kept, oY = cy.empty ? 0.0f : cy.offset;
    float ys = 1.0f / std::tan(fov * 0.5f);
    float xs = ys / aspect;
    float q = zFar / (zFar - zNear);
    // Dividing by the kept fraction enlarges the image to fill the smaller viewport, and the third
    // row shifts it. With a quarter cut off the left, (1 - 0.5) / 0.75 - 1 = -1/3, which is where
    // the original centre falls in the visible part. The y shift has the opposite sign because
    // pixel rows count downwards.
    float f[16] = {
        xs / sX, 0, 0, 0, 0,          ys / sY, 0, 0, (1.0f - 2.0f * oX) / sX - 1.0f, 1.0f - (1.0f - 2.0f * oY) / sY,
        q,       1, 0, 0, -q * zNear, 0};
    for (int i = 0; i < 16; ++i)
        s.projection.m[i] = f[i];
    s.view = computeViewMatrix();
    return s;
}

void GDCamera::applyGL(QMGraphics* g)
{
    // applyD3D computes its own view and leaves this member alone.
    viewMatrix = computeViewMatrix();
    auto* gl = dynamic_cast<QMGraphicsGL*>(g);
    if (!gl)
        return;
    // GL counts viewport rows from the bottom of the surface.
    gl->setSceneViewport(viewportLeft, g->height - viewportBottom, viewportRight - viewportLeft,
                         viewportBottom - viewportTop);
    gl->loadCameraMatrices(glProjection(), viewMatrix);
}

void GDCamera::applyD3D(QMGraphics* g)
{
    auto* dx = dynamic_cast<QMGraphicsDX*>(g);
    SoftDevice* device = QMGraphicsDX::device();
    if (!dx || !device)
        return;
    // Direct3D rejects a viewport that reaches outside the render target, hence the clipped one.
    GDCameraD3DSetup s = computeD3D(dx->surfaceWidth, dx->surfaceHeight);
    SoftViewport vp;
    vp.x = s.viewportX;
    vp.y = s.viewportY;
    vp.width = s.viewportWidth;
    vp.height = s.viewportHeight;
    vp.minZ = s.minZ;
    vp.maxZ = s.maxZ;
    device->setViewport(vp);
    SoftMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = s.view.m[i];
    device->setTransform(SoftTransform::View, m);
    for (int i = 0; i < 16; ++i)
        m.m[i] = s.projection.m[i];
    device->setTransform(SoftTransform::Projection, m);
    device->setTransform(SoftTransform::World, SoftMatrix());
}
