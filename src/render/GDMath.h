#pragma once
// Small vector and matrix types shared by the 3D layer and game code.
// Points are row vectors multiplied on the left (v' = v x M); matrices are
// stored row after row; angles are radians.

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    Vec2() = default;
    Vec2(float px, float py) : x(px), y(py) {}

    // A zero vector has no direction and stays as it is.
    void normalize();
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    Vec3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    // A zero vector stays zero rather than turning into NaNs.
    void normalize();

    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Rows (m[0], m[1], m[2]), (m[3], m[4], m[5]), (m[6], m[7], m[8]).
struct Matrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static const Matrix3 identity;

    void assign(const Matrix3& other);
    void setRotationX(float a);
    void setRotationY(float a);
    // this = second x first: element (i, j) = sum over k of second(i, k) * first(k, j).
    void multiply(const Matrix3& first, const Matrix3& second);
    // this = this x RotationY(a).
    void rotateY(float a);

    float at(int row, int col) const { return m[row * 3 + col]; }
};

// Sixteen floats, rows of four, translation in m[12..14]. A row-major
// row-vector matrix has the memory layout of OpenGL's column-major
// column-vector matrix, so the same floats load into both APIs.
struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static const Matrix4 identity;

    float at(int row, int col) const { return m[row * 4 + col]; }
    // Result of the row vector (v, 1) times this matrix; w receives the fourth component.
    Vec3 transform(const Vec3& v, float* w = nullptr) const;
};
