/*
 * Computes mass, centre of mass and inertia tensors for convex or closed meshes, boxes, spheres
 * and upright capsules. Single-shape results can then be rescaled with withMass, moved into a
 * parent frame with transformed, and merged with add, which applies the parallel-axis shift
 * through pointTensor. principalAxes diagonalizes a summed tensor into a rotation and three
 * moments. Meshes are accumulated in double, while the closed-form shapes work in float with their
 * centre at the origin and no products of inertia.
 */
#include "physics/MassProperties.h"

#include <cmath>
#include <utility>

namespace {

// The tensor of a point mass m at offset d: m (|d|^2 E - d d^T).
void pointTensor(const Vector3& d, float m, float out[9]) {
    // Example: d = (1,0,0), m = 2 gives the diagonal (0, 2, 2) and zero off-diagonals, the extra
    // inertia about a point one unit away along x.
    const float dd = d.dot(d);
    const float v[3] = {d.x, d.y, d.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r * 3 + c] = m * ((r == c ? dd : 0.0f) - v[r] * v[c]);
}

}  // namespace

bool MassProperties::ofPolyhedron(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& triangles,
                                  MassProperties& out) {
    // Signed tetrahedra from the origin to each face (Tonon's formulas),
    // accumulated in double: thin or distant hulls lose little.
    double volume = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
    double xx = 0.0, yy = 0.0, zz = 0.0, xy = 0.0, yz = 0.0, zx = 0.0;
    // The t + 2 bound drops a trailing incomplete triple. No triangles leaves the volume at 0,
    // which the check below rejects.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        // An out-of-range index returns false before anything is written to out.
        if (triangles[t] >= vertices.size() || triangles[t + 1] >= vertices.size() ||
            triangles[t + 2] >= vertices.size())
            return false;
        const Vector3& a = vertices[triangles[t]];
        const Vector3& b = vertices[triangles[t + 1]];
        const Vector3& c = vertices[triangles[t + 2]];
        // det is six times the signed volume of the tetrahedron spanned by the origin and the
        // face. For a closed mesh the signed terms cancel outside the solid, so the sum does not
        // depend on where the origin lies.
        const double det = static_cast<double>(a.dot(b.cross(c)));
        volume += det / 6.0;
        // The tetrahedron's centroid is (a + b + c + 0) / 4, so volume times centroid is det/6 ·
        // sum/4 = det · sum / 24.
        cx += det * (a.x + b.x + c.x) / 24.0;
        cy += det * (a.y + b.y + c.y) / 24.0;
        cz += det * (a.z + b.z + c.z) / 24.0;
        auto square = [&](double p, double q, double r) { return p * p + q * q + r * r + p * q + q * r + r * p; };
        auto mixed = [&](double p1, double q1, double r1, double p2, double q2, double r2) {
            return 2 * p1 * p2 + 2 * q1 * q2 + 2 * r1 * r2 + p1 * q2 + q1 * p2 + p1 * r2 + r1 * p2 + q1 * r2 + r1 * q2;
        };
        // The integral of x² over the tetrahedron is det/60 times the sum of the squares and
        // pairwise products. The mixed integrals below use det/120 with doubled like terms.
        xx += det * square(a.x, b.x, c.x) / 60.0;
        yy += det * square(a.y, b.y, c.y) / 60.0;
        zz += det * square(a.z, b.z, c.z) / 60.0;
        xy += det * mixed(a.x, b.x, c.x, a.y, b.y, c.y) / 120.0;
        yz += det * mixed(a.y, b.y, c.y, a.z, b.z, c.z) / 120.0;
        zx += det * mixed(a.z, b.z, c.z, a.x, b.x, c.x) / 120.0;
    }
    // The negated comparison also rejects NaN. A negative total means inward winding, and a flat
    // or open set of faces gives near zero.
    if (!(volume > 1e-12) || !std::isfinite(volume)) return false;
    const double mx = cx / volume, my = cy / volume, mz = cz / volume;
    // Second moments about the origin, moved to the centre of mass.
    xx -= volume * mx * mx;
    yy -= volume * my * my;
    zz -= volume * mz * mz;
    xy -= volume * mx * my;
    yz -= volume * my * mz;
    zx -= volume * mz * mx;
    out.mass = static_cast<float>(volume);
    out.center = Vector3(static_cast<float>(mx), static_cast<float>(my), static_cast<float>(mz));
    // The diagonal terms are sums of the other two axes' second moments, for example Ixx = ∫(y² +
    // z²). Products of inertia enter negated.
    const double tensor[9] = {yy + zz, -xy, -zx, -xy, xx + zz, -yz, -zx, -yz, xx + yy};
    for (int i = 0; i < 9; ++i) out.inertia[i] = static_cast<float>(tensor[i]);
    return true;
}

// The centre stays at the origin. Example: h = (1,1,1) and mass 3 give 3/3 · (1 + 1) = 2 on each
// diagonal entry.
MassProperties MassProperties::ofBox(const Vector3& h, float mass) {
    MassProperties p;
    p.mass = mass;
    p.inertia[0] = mass / 3.0f * (h.y * h.y + h.z * h.z);
    p.inertia[4] = mass / 3.0f * (h.x * h.x + h.z * h.z);
    p.inertia[8] = mass / 3.0f * (h.x * h.x + h.y * h.y);
    return p;
}

MassProperties MassProperties::ofSphere(float radius, float mass) {
    MassProperties p;
    p.mass = mass;
    // A solid sphere's moment, 2/5 m r², is the same about every axis.
    p.inertia[0] = p.inertia[4] = p.inertia[8] = 0.4f * mass * radius * radius;
    return p;
}

// The axis runs along y, so inertia[4] holds the axial moment. The across moment adds each
// hemisphere's offset from the centre.
MassProperties MassProperties::ofCapsule(float radius, float height, float mass) {
    // A cylinder and two hemispheres sharing the mass by volume.
    const float pi = 3.14159265358979f;
    const float cylinder = pi * radius * radius * height;
    const float sphere = 4.0f / 3.0f * pi * radius * radius * radius;
    const float total = cylinder + sphere;
    // The guard avoids dividing by zero for a zero-size capsule. Height 0 gives mc = 0, and across
    // then equals axial, the sphere of ofSphere.
    const float mc = total > 0.0f ? mass * cylinder / total : 0.0f;
    const float ms = mass - mc;
    const float r2 = radius * radius;
    const float axial = 0.5f * mc * r2 + 0.4f * ms * r2;
    const float half = 0.5f * height;
    const float across = mc * (3.0f * r2 + height * height) / 12.0f +
                         ms * (0.4f * r2 + half * half + 3.0f / 8.0f * radius * height);
    MassProperties p;
    p.mass = mass;
    p.inertia[0] = p.inertia[8] = across;
    p.inertia[4] = axial;
    return p;
}

MassProperties MassProperties::withMass(float newMass) const {
    MassProperties p = *this;
    // Inertia scales linearly with mass at fixed shape. Mass 2 → 4 doubles every entry, and a zero
    // starting mass zeroes the tensor.
    const float scale = mass > 0.0f ? newMass / mass : 0.0f;
    p.mass = newMass;
    for (float& v : p.inertia) v *= scale;
    return p;
}

MassProperties MassProperties::transformed(const Matrix4& pose) const {
    MassProperties p;
    p.mass = mass;
    // The centre is moved as a point, translation included, while the tensor below is only
    // rotated.
    p.center = pose.transformPoint(center);
    // R I R^T
    float r[9];
    // r is the upper-left 3x3 of the pose, read from m at col * 4 + row and stored row-major. The
    // pose's translation plays no part here.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r[row * 3 + col] = pose.m[col * 4 + row];
    float ri[9] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) ri[i * 3 + j] += r[i * 3 + k] * inertia[k * 3 + j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s += ri[i * 3 + k] * r[j * 3 + k];
            p.inertia[i * 3 + j] = s;
        }
    return p;
}

void MassProperties::add(const MassProperties& other) {
    const float total = mass + other.mass;
    // A zero, negative or NaN total leaves this body unchanged.
    if (!(total > 0.0f)) return;
    // Example: two unit masses with zero inertia at x = ±1 give c = 0 and a combined diagonal of
    // (0, 2, 2).
    const Vector3 c = (center * mass + other.center * other.mass) / total;
    float a[9], b[9];
    pointTensor(center - c, mass, a);
    pointTensor(other.center - c, other.mass, b);
    for (int i = 0; i < 9; ++i) inertia[i] = inertia[i] + a[i] + other.inertia[i] + b[i];
    mass = total;
    center = c;
}

void MassProperties::inertiaAbout(const Vector3& point, float out[9]) const {
    float shift[9];
    // The parallel-axis term for the offset from the centre to the point is added to the central
    // tensor.
    pointTensor(center - point, mass, shift);
    for (int i = 0; i < 9; ++i) out[i] = inertia[i] + shift[i];
}

void principalAxes(const float tensor[9], Matrix4& axes, Vector3& diagonal) {
    // Cyclic Jacobi rotations on a copy; v collects them.
    double a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Averaging with the transpose makes the working copy exactly symmetric, even if the input is
    // not quite.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = 0.5 * (tensor[i * 3 + j] + tensor[j * 3 + i]);
    for (int sweep = 0; sweep < 32; ++sweep) {
        const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        const double scale = std::fabs(a[0][0]) + std::fabs(a[1][1]) + std::fabs(a[2][2]);
        // The loop stops when the off-diagonal sum is negligible against the diagonal. The off ==
        // 0 test ends it for a zero tensor, where scale is also 0.
        if (off <= 1e-12 * scale || off == 0.0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                // The rotation angle is chosen to zero a[p][q]. Taking the smaller root t keeps
                // |t| ≤ 1, which keeps the rotation well conditioned.
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // Rotating the columns and then the rows forms Jᵀ A J. v is multiplied by J each
                // time, so its columns converge to the eigenvectors.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    // A right-handed frame, so that it is a rotation.
    const Vector3 c0(static_cast<float>(v[0][0]), static_cast<float>(v[1][0]), static_cast<float>(v[2][0]));
    // Rebuilding the third column as c0 × c1 gives determinant +1 even when Jacobi's accumulated
    // frame is a reflection.
    const Vector3 c1(static_cast<float>(v[0][1]), static_cast<float>(v[1][1]), static_cast<float>(v[2][1]));
    const Vector3 c2 = c0.cross(c1);
    axes.setIdentity();
    axes.setColumn(0, c0.normalized());
    axes.setColumn(1, c1.normalized());
    axes.setColumn(2, c2.normalized());
    // The moments are not sorted; each pairs with the axes column of the same index.
    diagonal = Vector3(static_cast<float>(a[0][0]), static_cast<float>(a[1][1]), static_cast<float>(a[2][2]));
}
