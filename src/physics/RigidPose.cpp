/*
 * Splits an affine matrix into a rigid pose and the scale or shear left over, using Gram-Schmidt
 * on the x and y columns. It also inverts rigid poses by transposing their rotation.
 */
#include "physics/RigidPose.h"

#include <cmath>

namespace rigidpose {

Matrix4 rigidPart(const Matrix4& m) {
    Vector3 x = m.getColumn(0), y = m.getColumn(1);
    // Degenerate axes (a zero scale) fall back to the identity's.
    x = x.lengthSquared() > 1e-20f ? x.normalized() : Vector3(1, 0, 0);
    Vector3 z = x.cross(y);
    // When y is zero or parallel to x, z is built from a helper axis away from x. It is then
    // flipped to agree with m's own z column, which keeps the handedness where that column allows
    // it.
    if (z.lengthSquared() < 1e-20f) {
        z = x.cross(std::fabs(x.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0));
        if (m.getColumn(2).dot(z) < 0.0f) z = -z;
    }
    z = z.normalized();
    y = z.cross(x);
    Matrix4 r;
    r.setColumn(0, x);
    r.setColumn(1, y);
    r.setColumn(2, z);
    r.setTranslation(m.getTranslation());
    return r;
}

Matrix4 inverse(const Matrix4& rigid) {
    Matrix4 r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) r.m[column * 4 + row] = rigid.m[row * 4 + column];
    const Vector3 t = rigid.getTranslation();
    // The inverse translation is -Rᵀt: r already holds the transposed rotation, so it is applied
    // to t and negated.
    r.setTranslation(-(r.transformDirection(t)));
    return r;
}

Matrix4 scalePart(const Matrix4& m) {
    Matrix4 s = Matrix4::affineProduct(inverse(rigidPart(m)), m);
    s.setTranslation(Vector3());
    return s;
}

bool hasUnitScale(const Matrix4& m, float tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(m.getColumn(i).length() - 1.0f) > tolerance) return false;
    return true;
}

bool isFinite(const Matrix4& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace rigidpose
