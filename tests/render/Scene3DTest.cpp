// Vectors and matrices, the camera's projection, view and clipped viewport,
// lights and the light table, and the per-frame 3D pass on the GL renderer.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <utility>

#include "render/GD3D.h"
#include "render/GDCamera.h"
#include "render/GDLight.h"
#include "render/GDMath.h"
#include "render/QMGraphicsDX.h"
#include "platform/d3d/SoftDevice.h"
#include "engine/WinShell.h"
#include "support/RecordingRenderer.h"
#include "GLTestWindow.h"

namespace {

constexpr float kPi = 3.14159265f;

// Compares elements in storage order, row after row: index 2 is row 0, column 2. It checks as many
// elements as the list holds, so a full check needs all nine.
void expectMatrix(const Matrix3& m, std::initializer_list<float> rows, float tol = 1e-6f)
{
    int i = 0;
    for (float v : rows) {
        EXPECT_NEAR(m.m[i], v, tol) << "element " << i;
        ++i;
    }
}

// Projects a world point through row-vector view and projection matrices
// and a viewport into surface pixels (y down).
Vec2 project(const Vec3& world, const Matrix4& view, const Matrix4& proj, float vx, float vy, float vw, float vh)
{
    Vec3 cam = view.transform(world);
    float w = 0;
    Vec3 clip = proj.transform(cam, &w);
    // The perspective divide; a point with w of 0, level with the camera, must not be passed in.
    float nx = clip.x / w, ny = clip.y / w;
    // Maps -1..1 onto the viewport and flips y, since clip space points up and pixels count down.
    // With vx 100 and vw 700 the centre, nx = 0, lands at 450.
    return Vec2(vx + (nx + 1) * 0.5f * vw, vy + (1 - ny) * 0.5f * vh);
}

TEST(Matrices, RotationsAndProducts)
{
    Matrix3 m;
    m.setRotationY(kPi / 2);
    // Fixes the sign convention: with row vectors, a quarter turn about Y takes the x axis to -z.
    expectMatrix(m, {0, 0, -1, 0, 1, 0, 1, 0, 0});
    m.setRotationX(kPi / 2);
    expectMatrix(m, {1, 0, 0, 0, 0, 1, 0, -1, 0});

    Matrix3 start;
    start.setRotationX(0.7f);
    Matrix3 turned = start;
    // Turning there and back must restore a matrix that was not the identity to begin with.
    turned.rotateY(1.1f);
    turned.rotateY(-1.1f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(turned.m[i], start.m[i], 1e-6f);

    // multiply(first, second) is second x first.
    Matrix3 a, b, ab, ba;
    a.setRotationX(0.3f);
    b.setRotationY(0.5f);
    // The sum below takes rows from b and columns from a, which pins the operand order as well as
    // the arithmetic.
    ab.multiply(a, b);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += b.at(i, k) * a.at(k, j);
            EXPECT_NEAR(ab.at(i, j), sum, 1e-6f);
        }
    ba.multiply(b, a);
    float diff = 0;
    for (int i = 0; i < 9; ++i)
        diff += std::fabs(ab.m[i] - ba.m[i]);
    // Shows that the two orders really differ for these angles; otherwise the order checks would
    // pass whichever way round the product was taken.
    EXPECT_GT(diff, 0.01f);
    // rotateY turns on the right: a x RotationY(0.5).
    Matrix3 r = a;
    r.rotateY(0.5f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(r.m[i], ba.m[i], 1e-6f);
}

// A zero vector must stay zero instead of becoming NaN through a division by its length. For (3,
// 4) the length is 5, which gives 0.6 and 0.8.
TEST(Matrices, Normalising)
{
    Vec2 zero;
    zero.normalize();
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    Vec2 v(3, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    Vec3 z3;
    z3.normalize();
    EXPECT_EQ(z3.x, 0);
    Vec3 d(2, -3, 1);
    d.normalize();
    EXPECT_NEAR(d.dot(d), 1.0f, 1e-6f);
}

TEST(Camera, ProjectionOfEveryScreen)
{
    GDCamera c;
    EXPECT_EQ(c.getType(), 3);
    EXPECT_EQ(c.extensionHook(), 0);
    // The default angle is close to, but slightly below, a quarter of pi, so both checks are
    // needed.
    EXPECT_NEAR(c.fov, kPi / 4, 1e-4);
    EXPECT_LT(c.fov, kPi / 4);
    // About 30 degrees, so the half angle's tangent is 0.26794. yScale is its inverse, 3.7322, and
    // xScale is that divided by the aspect, 2.7991.
    c.fov = 0.5235834f;
    c.aspect = 4.0f / 3.0f;
    c.zNear = 8;
    c.zFar = 100000;
    c.updateProjection();
    EXPECT_NEAR(c.tanHalfFovY, 0.26794f, 1e-5);
    EXPECT_NEAR(c.yScale, 3.7322f, 1e-4);
    EXPECT_NEAR(c.xScale, 2.7991f, 1e-4);
    EXPECT_NEAR(c.tanHalfFovX, 0.26794f * 4 / 3, 1e-5);
    // These follow (far + near) / (far - near) = 100008 / 99992, and 2 * far * near / (far - near)
    // = 1600000 / 99992.
    EXPECT_NEAR(c.depthA, 1.00016f, 1e-5);
    EXPECT_NEAR(c.depthB, 16.0013f, 1e-3);
}

TEST(Camera, ViewportTakesTheRendererScale)
{
    // The camera is not handed this renderer, yet it has to pick up its scale, so the renderer
    // must exist before setViewport is called.
    RecordingRenderer r(640, 480);
    r.scaleX = 0.8f;
    r.scaleY = 0.8f;
    GDCamera c;
    // Takes position and size but stores scaled edges: left is 10 * 0.8 = 8 and right is (10 +
    // 800) * 0.8 = 648. The aspect comes from the size, and the projection is refreshed without a
    // separate updateProjection call.
    c.setViewport(10, 20, 800, 600);
    EXPECT_EQ(c.viewportLeft, 8);
    EXPECT_EQ(c.viewportTop, 16);
    EXPECT_EQ(c.viewportRight, 648);
    EXPECT_EQ(c.viewportBottom, 496);
    EXPECT_FLOAT_EQ(c.aspect, 800.0f / 600.0f);
    EXPECT_NEAR(c.xScale, c.yScale * 0.75f, 1e-5);

    // A surface with no size (a window shrunk to nothing) keeps the aspect
    // it had, so that the projection stays a number.
    for (auto [w, h] : {std::pair{0, 600}, std::pair{800, 0}, std::pair{0, 0}}) {
        c.setViewport(0, 0, w, h);
        EXPECT_FLOAT_EQ(c.aspect, 800.0f / 600.0f) << w << " x " << h;
        EXPECT_TRUE(std::isfinite(c.xScale)) << w << " x " << h;
    }
}

// The view transform must equal moving the world by minus the camera position and then taking the
// dot product with each row of the rotation. The translation is undone first; the other order
// would rotate about the wrong point.
TEST(Camera, ViewMatrixMapsIntoCameraSpace)
{
    GDCamera c;
    c.rotation.setRotationX(0.4f);
    c.rotation.rotateY(-0.9f);
    c.position = Vec3(3, -2, -28);
    Matrix4 v = c.computeViewMatrix();
    Vec3 world(10, 5, 7);
    Vec3 d(world.x - c.position.x, world.y - c.position.y, world.z - c.position.z);
    const float* r = c.rotation.m;
    Vec3 expected(r[0] * d.x + r[1] * d.y + r[2] * d.z, r[3] * d.x + r[4] * d.y + r[5] * d.z,
                  r[6] * d.x + r[7] * d.y + r[8] * d.z);
    Vec3 got = v.transform(world);
    EXPECT_NEAR(got.x, expected.x, 1e-4);
    EXPECT_NEAR(got.y, expected.y, 1e-4);
    EXPECT_NEAR(got.z, expected.z, 1e-4);
    EXPECT_FLOAT_EQ(v.m[15], 1);
    // Elements 3 and 15 belong to the last column, which stays 0 and 1 for row vectors so that the
    // view leaves w alone.
    EXPECT_FLOAT_EQ(v.m[3], 0);
}

// Camera edges going in, and the expected device viewport as position and size coming out.
struct ClipCase {
    const char* name;
    int left, top, right, bottom;
    unsigned vx, vy, vw, vh;
};

TEST(Camera, Direct3DViewportIsClippedToTheSurface)
{
    // All cases use an 800 x 600 surface. In "past the left edge" the span -200..600 is cut to
    // start at 0 with width 600. A camera wholly to the right gets x and width 0 while its height
    // is kept, so each axis is clipped on its own.
    ClipCase cases[] = {
        {"inside", 0, 0, 800, 600, 0, 0, 800, 600},
        {"past the right edge", 100, 0, 900, 600, 100, 0, 700, 600},
        {"past the left edge", -200, 0, 600, 600, 0, 0, 600, 600},
        {"past the bottom", 0, 100, 800, 700, 0, 100, 800, 500},
        {"above the top", 0, -50, 800, 550, 0, 0, 800, 550},
        {"right of the surface", 900, 0, 1700, 600, 0, 0, 0, 600},
        {"below the surface", 0, 700, 800, 1300, 0, 0, 800, 0},
        {"empty", 10, 10, 10, 10, 0, 0, 0, 0},
    };
    for (const ClipCase& k : cases) {
        GDCamera c;
        c.fov = 0.5235834f;
        c.aspect = 4.0f / 3.0f;
        c.zNear = 8;
        c.updateProjection();
        c.viewportLeft = k.left;
        c.viewportTop = k.top;
        c.viewportRight = k.right;
        c.viewportBottom = k.bottom;
        GDCameraD3DSetup s = c.computeD3D(800, 600);
        EXPECT_EQ(s.viewportX, k.vx) << k.name;
        EXPECT_EQ(s.viewportY, k.vy) << k.name;
        EXPECT_EQ(s.viewportWidth, k.vw) << k.name;
        EXPECT_EQ(s.viewportHeight, k.vh) << k.name;
        // The projection is rescaled by full size over visible size, so the cases with nothing
        // visible would give infinities unless handled apart.
        for (float f : s.projection.m)
            EXPECT_TRUE(std::isfinite(f)) << k.name;
    }
}

// Clipping the viewport alone would squeeze the whole picture into the visible part. The
// projection has to make up for it, so each point must land on the same pixel as with an unclipped
// camera.
TEST(Camera, ClippingKeepsThePictureInPlace)
{
    GDCamera c;
    c.fov = 0.5235834f;
    c.aspect = 4.0f / 3.0f;
    c.zNear = 8;
    c.updateProjection();
    c.position = Vec3(0, 0, -28);
    const Vec3 points[] = {{0, 0, 0}, {5, 3, 10}, {-2, -4, 4}};

    // An 800 x 600 view that hangs 100 pixels over the right edge and 60 over the top.
    c.viewportLeft = 100;
    c.viewportTop = -60;
    c.viewportRight = 900;
    c.viewportBottom = 540;
    GDCameraD3DSetup clipped = c.computeD3D(800, 600);
    EXPECT_EQ(clipped.viewportWidth, 700u);
    // 800 pixels wanted and 700 visible, so the horizontal scale grows by 8/7.
    EXPECT_NEAR(clipped.projection.m[0], c.xScale * 8 / 7, 1e-4);
    // The same camera on a surface large enough not to clip it.
    c.viewportTop += 60;
    // Moving the view down by 60 brings its top to 0, so nothing is cut off on the larger surface.
    // The y comparison takes those 60 pixels off again.
    c.viewportBottom += 60;
    GDCameraD3DSetup whole = c.computeD3D(2000, 2000);
    for (const Vec3& p : points) {
        Vec2 a = project(p, clipped.view, clipped.projection, static_cast<float>(clipped.viewportX),
                         static_cast<float>(clipped.viewportY), static_cast<float>(clipped.viewportWidth),
                         static_cast<float>(clipped.viewportHeight));
        Vec2 b = project(p, whole.view, whole.projection, static_cast<float>(whole.viewportX),
                         static_cast<float>(whole.viewportY), static_cast<float>(whole.viewportWidth),
                         static_cast<float>(whole.viewportHeight));
        EXPECT_NEAR(a.x, b.x, 0.01f);
        EXPECT_NEAR(a.y, b.y - 60, 0.01f);
    }
}

TEST(Lights, DirectionalLightRecord)
{
    GDDirectionalLight l;
    l.r = 0.9f;
    l.g = 0.8f;
    l.b = 0.7f;
    l.intensity = 0.5f;
    l.direction = Vec3(2, -3, 1);
    ASSERT_TRUE(l.buildDeviceLight());
    auto rec = l.deviceLight();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->type, DeviceLight::Directional);
    EXPECT_FLOAT_EQ(rec->diffuse.a, 1);
    // Colours are multiplied by the intensity: 0.9 * 0.5 = 0.45. The direction is passed on as it
    // is, without being normalised.
    EXPECT_FLOAT_EQ(rec->specular.r, 0.45f);
    EXPECT_FLOAT_EQ(rec->direction.y, -3);
    EXPECT_FLOAT_EQ(rec->ambient.r, 0);
    EXPECT_TRUE(l.buildDeviceLight());
    EXPECT_EQ(l.deviceLight(), rec); // clean: kept
    l.intensity = 0;
    // Changing a field does not mark the light by itself; without the Dirty flag the earlier
    // record would be kept.
    l.flags |= GDDirectionalLight::Dirty;
    ASSERT_TRUE(l.buildDeviceLight());
    // A rebuild makes a new record instead of writing into the old one, so anyone still holding
    // the old one sees no change.
    EXPECT_NE(l.deviceLight(), rec);
    EXPECT_FLOAT_EQ(l.deviceLight()->specular.r, 0);
    EXPECT_FLOAT_EQ(rec->specular.r, 0.45f); // an old holder keeps its record
    // A disabled light yields no record to send, which the false result reports.
    l.flags |= GDDirectionalLight::Disabled;
    EXPECT_FALSE(l.buildDeviceLight());
}

TEST(Lights, LightTable)
{
    // The table is shared by the whole process, so entries left by an earlier test have to go
    // first.
    GD3D::releaseLights();
    GDDirectionalLight lights[10];
    EXPECT_EQ(GD3D::removeLight(&lights[0]), nullptr); // no table yet
    // An index of -1 asks for a free entry, filled from the front. A null result means that the
    // light was taken and nobody was displaced.
    EXPECT_EQ(GD3D::addLight(&lights[0], -1), nullptr);
    EXPECT_EQ(GD3D::addLight(&lights[1], -1), nullptr);
    LightSet* set = GD3D::currentLightSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->lights[0], &lights[0]);
    EXPECT_EQ(set->lights[1], &lights[1]);
    EXPECT_EQ(set->ambient, 0x20202020u);
    GD3D::setLightSetAmbient(0x202040);
    EXPECT_EQ(set->ambient, 0x202040u);

    EXPECT_EQ(GD3D::addLight(&lights[2], 1), &lights[1]); // replaced, old one back
    // This light was displaced just above, so it is no longer in the table and removing it finds
    // nothing.
    EXPECT_EQ(GD3D::removeLight(&lights[1]), nullptr);
    EXPECT_EQ(GD3D::removeLight(&lights[9]), nullptr);
    // Index 0 does not replace the light in entry 0; like -1 it looks for a free one. Entries 0
    // and 1 are in use, so these six lights fill the remaining six.
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(GD3D::addLight(&lights[i], 0), nullptr) << i;
    // All eight taken: refused, and the light comes back to its owner.
    EXPECT_EQ(GD3D::addLight(&lights[9], -1), &lights[9]);
    for (GDLight* l : set->lights)
        EXPECT_NE(l, &lights[9]);
    EXPECT_EQ(GD3D::addLight(&lights[9], 8), &lights[9]); // no entry 8

    // Light 0 is still in entry 0, which confirms that the adds with index 0 left it there. Its
    // entry becomes null and the others do not move up.
    EXPECT_EQ(GD3D::removeLight(&lights[0]), &lights[0]);
    EXPECT_EQ(set->lights[0], nullptr);
    GD3D::releaseLights();
    EXPECT_EQ(GD3D::currentLightSet(), nullptr);
    EXPECT_EQ(GD3D::removeLight(&lights[2]), nullptr);
    // A set from the pool starts empty again.
    GD3D::setLightSetAmbient(1);
    // Setting the ambient colour is enough to bring a set into being, and its entries must hold
    // nothing from the earlier use.
    for (GDLight* l : GD3D::currentLightSet()->lights)
        EXPECT_EQ(l, nullptr);
    // The table holds plain pointers to lights on this test's stack, so it must be let go before
    // they are.
    GD3D::releaseLights();
}

// With a renderer that has no 3D side, the pass still keeps its camera stack: pushCamera makes the
// camera current, and endScene takes it off and clears its link.
TEST(Pass, OnlyLinksTheCameraWithoutA3DRenderer)
{
    RecordingRenderer r;
    GDCamera c;
    GD3D::beginScene(nullptr, 0, 0);
    GD3D::pushCamera(&c);
    EXPECT_EQ(GD3D::currentCamera(), &c);
    GD3D::flushQueues();
    GD3D::endScene();
    EXPECT_EQ(GD3D::currentCamera(), nullptr);
    EXPECT_EQ(c.nextOnStack, nullptr);
    GD3D::finishFrame();
    EXPECT_EQ(r.cullMode, CullCounterClockwise);
}

// The parameter is the window size, width first.
class GLPass : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(GLPass, ProjectionAndViewportPerScreenSize)
{
    auto [width, height] = GetParam();
    GLTestWindow w(width, height);
    REQUIRE_GL(w);
    ASSERT_TRUE(w.begin());
    QMGraphicsGL& g = w.gl();
    GDCamera c; // as a screen makes its camera
    c.position = Vec3(0, 0, -28);
    c.setViewport(0, 0, width, height);
    c.fov = 0.5235834f;
    // Changes to fov or zNear take effect in the scales once updateProjection has run, so it
    // follows each change.
    c.updateProjection();
    c.zNear = 8;
    c.updateProjection();

    GD3D::beginScene(w.window(), 0, 0);
    GD3D::pushCamera(&c);
    // The frame's calls are kept until something needs GL as it stands.
    g.sendKeptCalls();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], width);
    EXPECT_EQ(vp[3], height);
    GLfloat proj[16], mv[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    Matrix4 expected = c.glProjection();
    // OpenGL returns its matrices as 16 floats in the same order as Matrix4 stores them, so they
    // compare element by element without a transpose.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(proj[i], expected.m[i]) << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(mv[i], c.viewMatrix.m[i]) << i;
    // Equal pixel scale on both axes: at 800 x 600 it is 2.7991 * 800 / 600 = 3.7322. A wrong
    // aspect would stretch the picture.
    EXPECT_NEAR(proj[0] * width / height, proj[5], 1e-4);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    GD3D::flushQueues();
    GD3D::endScene();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GD3D::finishFrame();
    // Back to the 2D view over the whole surface.
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], width);
    EXPECT_EQ(vp[3], height);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    // The 2D projection maps the full width onto -1..1, so one pixel is 2 / width. The vertical
    // scale is negative because 2D coordinates grow downwards.
    EXPECT_NEAR(proj[0], 2.0f / width, 1e-7);
    EXPECT_NEAR(proj[5], -2.0f / height, 1e-7);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i));
    // Drawing and reading a pixel shows that plain 2D output works after the pass, with no 3D
    // state left over to hide it.
    g.fillRectColour(0xFFFF0000, 0, 0, 10, 10);
    CaptureBitmap b;
    ASSERT_TRUE(g.captureScreen(b));
    EXPECT_EQ(b.pixels[0], 0xFFFF0000u);
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, GLPass,
                         ::testing::Values(std::make_pair(800, 600), std::make_pair(640, 480),
                                           std::make_pair(512, 384)),
                         [](const auto& info) {
                             // Names each case by its size, such as 800x600; GoogleTest accepts
                             // just letters, digits and underscores here.
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST(Pass, CameraPartlyOffTheGLSurfaceKeepsItsViewport)
{
    GLTestWindow w;
    REQUIRE_GL(w);
    ASSERT_TRUE(w.begin());
    GDCamera c;
    // The edges are set directly, so neither the renderer's scale nor the aspect calculation of
    // setViewport comes into play.
    c.viewportLeft = 100;
    c.viewportTop = 50;
    c.viewportRight = 500;
    c.viewportBottom = 350;
    GD3D::pushCamera(&c);
    w.gl().sendKeptCalls();
    GLint vp[4], sc[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    EXPECT_EQ(vp[0], 100);
    // OpenGL counts from the bottom, so the lower edge at 350 on a surface 600 high becomes y =
    // 250.
    EXPECT_EQ(vp[1], 600 - 350);
    EXPECT_EQ(vp[2], 400);
    EXPECT_EQ(vp[3], 300);
    // The scissor box must match the viewport, as the viewport by itself does not confine a clear.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sc[i], vp[i]);
    GD3D::endScene();
    GD3D::finishFrame();
}

// Accepts each frame without showing it, so the device can run with no window.
struct NullPresenter : SoftPresenter {
    bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
};

TEST(Pass, Direct3DCameraOnTheDevice)
{
    // The seams and the shell state are global, so they are reset and filled in before the
    // renderer makes its device.
    softSeams().clear();
    WinShell::resetState();
    WinShell::state().fullScreen = false;
    softSeams().overrideModes = true;
    softSeams().desktopMode = SoftDisplayMode{1024, 768, 60, SoftFormat::X8R8G8B8};
    softSeams().modes = {SoftDisplayMode{800, 600, 60, SoftFormat::X8R8G8B8}};
    softSeams().presenter = std::make_shared<NullPresenter>();
    {
        // The inner block destroys the renderer while the presenter and modes are still set; they
        // are cleared after it.
        QMGraphicsDX g(800, 600);
        ASSERT_TRUE(g.initApi());
        ASSERT_TRUE(g.createDevice());
        g.beginFrame(nullptr, 0, 0);
        g.reset(800, 600);
        g.resetView();
        SoftDevice& dev = *QMGraphicsDX::device();

        GDCamera c;
        c.fov = 0.5235834f;
        c.aspect = 4.0f / 3.0f;
        c.zNear = 8;
        c.updateProjection();
        c.position = Vec3(1, 2, -28);
        c.viewportLeft = 100; // 100 pixels past the right edge
        c.viewportRight = 900;
        c.viewportTop = 0;
        c.viewportBottom = 600;
        GD3D::beginScene(nullptr, 0, 0);
        GD3D::pushCamera(&c);
        SoftViewport vp;
        ASSERT_EQ(dev.getViewport(vp), SoftResult::Ok);
        EXPECT_EQ(vp.x, 100u);
        EXPECT_EQ(vp.width, 700u);
        EXPECT_EQ(vp.height, 600u);
        SoftMatrix view, proj, world;
        dev.getTransform(SoftTransform::View, view);
        dev.getTransform(SoftTransform::Projection, proj);
        dev.getTransform(SoftTransform::World, world);
        EXPECT_NEAR(proj.m[0], c.xScale * 8 / 7, 1e-4);
        // The world matrix has to be the identity, so that points given in world space go straight
        // to the view transform.
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(world.m[i], Matrix4::identity.m[i]);
        // Copies what the device really holds into the engine's matrix type so that project can
        // use it. The comparison therefore covers what was sent and not just what was computed.
        Matrix4 v, p;
        for (int i = 0; i < 16; ++i) {
            v.m[i] = view.m[i];
            p.m[i] = proj.m[i];
        }
        // A world point lands where the unclipped camera would put it.
        GDCameraD3DSetup whole = c.computeD3D(2000, 2000);
        for (const Vec3& w : {Vec3(0, 0, 0), Vec3(6, -3, 12)}) {
            Vec2 a = project(w, v, p, static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.width),
                             static_cast<float>(vp.height));
            // The full 800 x 600 view from x = 100, as it would be without the clip at the right
            // edge.
            Vec2 b = project(w, whole.view, whole.projection, 100, 0, 800, 600);
            EXPECT_NEAR(a.x, b.x, 0.01f);
            EXPECT_NEAR(a.y, b.y, 0.01f);
        }
        GD3D::flushQueues();
        GD3D::endScene();
        GD3D::finishFrame();
        ASSERT_EQ(dev.getViewport(vp), SoftResult::Ok);
        // Once the frame's 3D part is finished, the viewport must cover the whole surface again
        // for 2D drawing.
        EXPECT_EQ(vp.x, 0u);
        EXPECT_EQ(vp.width, 800u);
        g.endFrame();
    }
    // Drops the presenter and modes so that later tests in the process do not inherit them.
    softSeams().clear();
    WinShell::resetState();
}

} // namespace
