#pragma once
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <cstdint>
#include <vector>

// Mass, centre of mass and inertia tensor of a rigid body or of one of
// its shapes. The tensor (row-major 3x3) is taken about the centre of
// mass, in the axes of the frame the centre is given in.
struct MassProperties {
    float mass = 0.0f;
    Vector3 center;
    float inertia[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    // Of a closed triangle mesh (outward winding) of density 1; false when
    // it encloses no volume.
    static bool ofPolyhedron(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& triangles,
                             MassProperties& out);
    static MassProperties ofBox(const Vector3& halfExtents, float mass);
    static MassProperties ofSphere(float radius, float mass);
    // Upright capsule: `height` between the hemisphere centres.
    static MassProperties ofCapsule(float radius, float height, float mass);

    // The same body with its mass scaled to `newMass` (density change).
    MassProperties withMass(float newMass) const;
    // Expressed in the parent frame in which this frame has pose `pose`
    // (rigid).
    MassProperties transformed(const Matrix4& pose) const;
    // Adds another body given in the same frame.
    void add(const MassProperties& other);
    // The tensor about `point` instead of the centre of mass.
    void inertiaAbout(const Vector3& point, float out[9]) const;
};

// Principal axes of a symmetric tensor: `axes` has the eigenvectors as
// columns (a proper rotation), `diagonal` the moments along them.
void principalAxes(const float tensor[9], Matrix4& axes, Vector3& diagonal);
