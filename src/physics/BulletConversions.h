#pragma once
// Between the engine's math types and Bullet's (inside the physics layer only).

#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <LinearMath/btTransform.h>

inline btVector3 toBullet(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 fromBullet(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }

// The rotation and translation of a rigid matrix.
inline btTransform toBullet(const Matrix4& m) {
    const btMatrix3x3 basis(m.m[0], m.m[4], m.m[8], m.m[1], m.m[5], m.m[9], m.m[2], m.m[6], m.m[10]);
    return btTransform(basis, btVector3(m.m[12], m.m[13], m.m[14]));
}

inline Matrix4 fromBullet(const btTransform& t) {
    Matrix4 m;
    const btMatrix3x3& b = t.getBasis();
    for (int column = 0; column < 3; ++column)
        m.setColumn(column, Vector3(b[0][column], b[1][column], b[2][column]));
    m.setTranslation(fromBullet(t.getOrigin()));
    return m;
}
