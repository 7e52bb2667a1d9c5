/*
 * Column-major 4x4 matrix arithmetic. Element (row, column) is m[column * 4 + row], so every loop
 * steps through a column in strides of 4. The Euler readers take their angles from the element
 * positions that compose fills, so the two must change together. Both inverses write their output
 * only after the determinant check.
 */
#include "base/3d/Matrix4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// values must hold 16 floats in column-major order.
Matrix4::Matrix4(const float* values) { std::memcpy(m, values, sizeof(m)); }

Matrix4 Matrix4::translation(const Vector3& t) {
    Matrix4 r;
    r.setTranslation(t);
    return r;
}

void Matrix4::setIdentity() {
    // Indices 0, 5, 10 and 15, where i % 5 is 0, form the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// This is an exact float comparison: 0.0f equals -0.0f, and a matrix holding a NaN never equals
// itself.
bool Matrix4::operator==(const Matrix4& o) const {
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 r;
    // Result element (row, c) is row `row` of this times column c of o, which gives this * o.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m[c * 4 + row] = m[row] * o.m[c * 4] + m[4 + row] * o.m[c * 4 + 1] + m[8 + row] * o.m[c * 4 + 2] +
                               m[12 + row] * o.m[c * 4 + 3];
    return r;
}

Matrix4 Matrix4::affineProduct(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    // Only a's upper 3x3 is read, so a's bottom row counts as 0 0 0 1. b's column 3 passes through
    // the same loop and gives R_a t_b; the additions below then add t_a.
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 3; ++row)
            r.m[c * 4 + row] = a.m[row] * b.m[c * 4] + a.m[4 + row] * b.m[c * 4 + 1] + a.m[8 + row] * b.m[c * 4 + 2];
        r.m[c * 4 + 3] = 0.0f;
    }
    r.m[12] += a.m[12];
    r.m[13] += a.m[13];
    r.m[14] += a.m[14];
    r.m[15] = 1.0f;
    return r;
}

void Matrix4::setColumn(int column, const Vector3& v) {
    m[column * 4] = v.x;
    m[column * 4 + 1] = v.y;
    m[column * 4 + 2] = v.z;
}

Vector3 Matrix4::transformPoint(const Vector3& p) const {
    return Vector3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                   m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

Vector3 Matrix4::transformPointProjective(const Vector3& p) const {
    Vector3 r = transformPoint(p);
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // With w of 0 the result is the plain transformPoint value.
    if (w != 0.0f) r *= 1.0f / w;
    return r;
}

Vector3 Matrix4::transformDirection(const Vector3& d) const {
    return Vector3(m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
                   m[2] * d.x + m[6] * d.y + m[10] * d.z);
}

bool Matrix4::inverseAffine(Matrix4& out) const {
    // Cofactors of the upper 3x3 (element (row, column) = m[column * 4 + row]).
    const float c00 = m[5] * m[10] - m[9] * m[6];
    const float c01 = m[9] * m[2] - m[1] * m[10];
    const float c02 = m[1] * m[6] - m[5] * m[2];
    // This is an expansion along the first row. c00, c01 and c02 are the cofactors of (0, 0), (0,
    // 1) and (0, 2); divided by det, they form the first column of the inverse.
    const float det = m[0] * c00 + m[4] * c01 + m[8] * c02;
    if (std::fabs(det) <= 1e-36f) return false;
    const float inv = 1.0f / det;
    Matrix4 r;
    r.m[0] = c00 * inv;
    r.m[1] = c01 * inv;
    r.m[2] = c02 * inv;
    r.m[4] = (m[8] * m[6] - m[4] * m[10]) * inv;
    r.m[5] = (m[0] * m[10] - m[8] * m[2]) * inv;
    r.m[6] = (m[4] * m[2] - m[0] * m[6]) * inv;
    r.m[8] = (m[4] * m[9] - m[8] * m[5]) * inv;
    r.m[9] = (m[8] * m[1] - m[0] * m[9]) * inv;
    r.m[10] = (m[0] * m[5] - m[4] * m[1]) * inv;
    // The inverse translation is -R^-1 t. Row 3 of r still holds 0 0 0 1 from the constructor.
    const Vector3 t = r.transformDirection(getTranslation());
    r.m[12] = -t.x;
    r.m[13] = -t.y;
    r.m[14] = -t.z;
    out = r;
    return true;
}

bool Matrix4::inverse(Matrix4& out) const {
    // Cofactor expansion in double precision: projection matrices mix very
    // large and very small terms.
    double a[16], inv[16];
    // The input is copied first, so out may be this matrix itself.
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // det expands along the first column, using the cofactors already stored in inv[0], inv[4],
    // inv[8] and inv[12].
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (std::fabs(det) <= 1e-36) return false;
    for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(inv[i] / det);
    return true;
}

float Matrix4::getMaxAxisScale() const {
    const float a = getColumn(0).lengthSquared();
    const float b = getColumn(1).lengthSquared();
    const float c = getColumn(2).lengthSquared();
    // Squared lengths are compared and only one root is taken: columns of lengths 2, 3 and 1 give
    // 3.
    return std::sqrt(std::max(a, std::max(b, c)));
}

namespace {
// Rotates columns i and j of the upper 3x3 by the angle: col_i' = c col_i +
// s col_j, col_j' = -s col_i + c col_j (a right-multiplied rotation).
void rotateColumns(float* m, int i, int j, float angle) {
    // A zero angle skips cos and sin, so an unrotated axis keeps its exact values.
    if (angle == 0.0f) return;
    const float c = std::cos(angle), s = std::sin(angle);
    for (int r = 0; r < 3; ++r) {
        const float a = m[i * 4 + r], b = m[j * 4 + r];
        m[i * 4 + r] = c * a + s * b;
        m[j * 4 + r] = -s * a + c * b;
    }
}
}  // namespace

bool Matrix4::lookAlong(const Vector3& forward, const Vector3& up, Matrix4& out) {
    const Vector3 z = (forward * -1.0f).normalized();
    Vector3 x = up.cross(z);
    // A |up x z| below 1e-6 means up is zero or parallel to forward, which leaves no side axis.
    if (x.lengthSquared() <= 1e-12f) return false;
    x = x.normalized();
    out.setIdentity();
    out.setColumn(0, x);
    // z and x are perpendicular unit vectors, so z x x is unit length too. For example, forward
    // (0, 0, -1) with up (0, 1, 0) gives the identity.
    out.setColumn(1, z.cross(x));
    out.setColumn(2, z);
    return true;
}

Matrix4 Matrix4::compose(const Vector3& t, const Vector3& r, const Vector3& s) {
    // Right-multiplying the column rotations onto T in the order Rz, Ry, Rx, and then scaling
    // column c by s[c], yields the product in the header.
    Matrix4 out = translation(t);
    rotateColumns(out.m, 0, 1, r.z);   // Rz
    rotateColumns(out.m, 2, 0, r.y);   // Ry: col2' = c col2 + s col0, col0' = -s col2 + c col0
    rotateColumns(out.m, 1, 2, r.x);   // Rx
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) out.m[c * 4 + row] *= s[c];
    return out;
}

Vector3 Matrix4::getEulerAnglesUnscaled() const {
    // Clamped: rounding can push a unit column's component just past 1.
    const float s = std::max(-1.0f, std::min(1.0f, -m[2]));
    // For R = Rz * Ry * Rx, element (2, 0) is -sin(ry), so s is sin(ry) and c2 is cos²(ry).
    const float c2 = 1.0f - s * s;
    if (c2 < -1e-6f || c2 > 1e-6f) {
        // c is non-negative, which keeps ry in [-pi/2, pi/2]. rx uses elements (2, 1) and (2, 2),
        // and rz uses (1, 0) and (0, 0); each pair is scaled by cos(ry). The identity gives all
        // three angles as 0.
        const float c = std::sqrt(c2);
        return Vector3(std::atan2(m[6] / c, m[10] / c), std::atan2(s, c), std::atan2(m[1] / c, m[0] / c));
    }
    // This is gimbal lock, with |cos ry| at most 1e-3. rz is fixed at 0, so R = Ry * Rx, and its
    // elements (1, 2) = -sin rx and (1, 1) = cos rx give rx.
    return Vector3(std::atan2(-m[9], m[5]), std::atan2(s, 0.0f), 0.0f);
}

Vector3 Matrix4::getEulerAngles() const {
    Matrix4 n(*this);
    for (int c = 0; c < 3; ++c) {
        // A zero-length column is kept as stored rather than divided by zero.
        const float l = getColumn(c).length();
        if (l > 0.0f) n.setColumn(c, getColumn(c) * (1.0f / l));
    }
    return n.getEulerAnglesUnscaled();
}
