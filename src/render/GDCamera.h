#pragma once
// The screen camera: projection, viewport in surface pixels, and the view
// transform, applied to the OpenGL or the Direct3D renderer. Every screen
// owns one and the 3D pass pushes it once per frame.

#include "render/GDMath.h"
#include "render/GDSceneGraphNode.h"

class QMGraphics;

// rotation rows r0, r1, r2 are the object's right, up and forward axes.
struct GDWorldTransform {
    Matrix3 rotation;
    Vec3 position;
    Vec3 scale{1.0f, 1.0f, 1.0f};
};

// What the Direct3D path hands the device: the viewport after clipping to
// the surface and the projection that keeps the visible part in place.
struct GDCameraD3DSetup {
    unsigned viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    float minZ = 0.0f, maxZ = 1.0f;
    Matrix4 projection;
    Matrix4 view;
};

class GDCamera : public GDSceneGraphNode, public GDWorldTransform {
public:
    // The default field of view is the float with bits 0x3F490E56, a hair
    // below pi/4.
    static const float kDefaultFov;

    GDCamera();
    ~GDCamera() override = default;

    int getType() const override { return 3; }
    GDSceneGraphNode* createInstance() const override;

    void updateProjection();
    // (x, y, w, h) in logical units; stored scaled by the current
    // renderer's scale, with the aspect of the unscaled size.
    void setViewport(int x, int y, int w, int h);

    // World to camera space as a row-vector matrix.
    Matrix4 computeViewMatrix() const;
    // The OpenGL projection: clip z = depthA z - depthB, clip w = z.
    Matrix4 glProjection() const;
    // Viewport and matrices of the Direct3D path for a surface of the given size.
    GDCameraD3DSetup computeD3D(int surfaceWidth, int surfaceHeight) const;

    void applyGL(QMGraphics* g);
    void applyD3D(QMGraphics* g);

    float xScale = 0.0f, yScale = 0.0f;
    float depthA = 0.0f, depthB = 0.0f;
    float tanHalfFovX = 0.0f, tanHalfFovY = 0.0f;
    int viewportLeft = 0, viewportTop = 0, viewportRight = 256, viewportBottom = 256;
    float fov;
    float aspect = 1.0f;
    float zNear = 0.1f, zFar = 100000.0f;
    GDCamera* nextOnStack = nullptr;
    Matrix4 viewMatrix;
};
