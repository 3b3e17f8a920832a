/*
 * Normalizes vectors, builds and combines 3x3 rotations, and sends points through 4x4 matrices.
 * With row vectors the left factor of a product acts first, so rotateY, which puts its rotation on
 * the right, turns the result of what the matrix already does.
 */
#include "render/GDMath.h"

#include <cmath>

// Empty braces still give the unit diagonal, which comes from the default member initializers.
const Matrix3 Matrix3::identity{};
const Matrix4 Matrix4::identity{};

void Vec2::normalize()
{
    float q = x * x + y * y;
    if (q > 0.0f) {
        float inv = 1.0f / std::sqrt(q);
        x *= inv;
        y *= inv;
    }
}

void Vec3::normalize()
{
    float q = x * x + y * y + z * z;
    if (q > 0.0f) {
        float inv = 1.0f / std::sqrt(q);
        x *= inv;
        y *= inv;
        z *= inv;
    }
}

void Matrix3::assign(const Matrix3& other)
{
    for (int i = 0; i < 9; ++i)
        m[i] = other.m[i];
}

void Matrix3::setRotationX(float a)
{
    float c = std::cos(a), s = std::sin(a);
    // A quarter turn sends (0, 1, 0) to the middle row, (0, 0, 1).
    float r[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

void Matrix3::setRotationY(float a)
{
    float c = std::cos(a), s = std::sin(a);
    // Here a quarter turn sends (1, 0, 0) to (0, 0, -1).
    float r[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

void Matrix3::multiply(const Matrix3& first, const Matrix3& second)
{
    // first or second may be this matrix, so build the result aside.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += second.m[i * 3 + k] * first.m[k * 3 + j];
            r[i * 3 + j] = sum;
        }
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

void Matrix3::rotateY(float a)
{
    Matrix3 rot;
    rot.setRotationY(a);
    Matrix3 tmp;
    tmp.multiply(rot, *this);
    assign(tmp);
}

Vec3 Matrix4::transform(const Vec3& v, float* w) const
{
    Vec3 r(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
           v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]);
    // The returned point is not divided by w; a caller needing perspective must ask for w and
    // divide.
    if (w)
        *w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
    return r;
}
