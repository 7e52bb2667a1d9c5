#pragma once
#include "base/3d/Vector3.h"

// A 4x4 float matrix stored column by column (element = column * 4 + row);
// points are column vectors (p' = M p), the translation is in 12, 13, 14.
struct Matrix4 {
    float m[16];

    Matrix4() { setIdentity(); }
    explicit Matrix4(const float* values);

    static Matrix4 identity() { return Matrix4(); }
    static Matrix4 translation(const Vector3& t);

    void setIdentity();
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    const float* data() const { return m; }
    bool operator==(const Matrix4& o) const;
    bool operator!=(const Matrix4& o) const { return !(*this == o); }

    // Full 4x4 product.
    Matrix4 operator*(const Matrix4& o) const;
    // Product of two affine matrices; the last row is 0 0 0 1.
    static Matrix4 affineProduct(const Matrix4& a, const Matrix4& b);

    Vector3 getColumn(int column) const { return Vector3(m[column * 4], m[column * 4 + 1], m[column * 4 + 2]); }
    void setColumn(int column, const Vector3& v);
    Vector3 getTranslation() const { return getColumn(3); }
    void setTranslation(const Vector3& t) { setColumn(3, t); }

    // Affine transform of a point (no perspective divide).
    Vector3 transformPoint(const Vector3& p) const;
    // Full transform with the division by w; w of 0 leaves the point unscaled.
    Vector3 transformPointProjective(const Vector3& p) const;
    // Upper 3x3 only.
    Vector3 transformDirection(const Vector3& d) const;

    // Inverse of an affine matrix from the 3x3 cofactors. False (and `out`
    // untouched) when |determinant| <= 1e-36.
    bool inverseAffine(Matrix4& out) const;
    // General inverse (for projection matrices); false when singular.
    bool inverse(Matrix4& out) const;

    // The largest length of the three axis columns.
    float getMaxAxisScale() const;
    // The rotation whose -Z runs along `forward` and whose Y leans towards
    // `up` (cameras, lights, followers of a curve). False (and `out`
    // untouched) when `up` gives no side: zero, or parallel to `forward`.
    static bool lookAlong(const Vector3& forward, const Vector3& up, Matrix4& out);
    // T * Rz * Ry * Rx * S with angles in radians.
    static Matrix4 compose(const Vector3& translation, const Vector3& rotation, const Vector3& scale);
    // Euler angles (rx, ry, rz) of the rotation part, such that
    // compose(t, angles, s) rebuilds the matrix. The axes are normalised
    // first, so a scaled matrix gives its true angles.
    Vector3 getEulerAngles() const;
    // The same with the axes taken exactly as stored (they must be of unit
    // length); used once they are known to be normalised.
    Vector3 getEulerAnglesUnscaled() const;
};
