/*
 * A plain three-float vector with value arithmetic, dot and cross products, and indexed access.
 */
#pragma once
#include <cmath>

// Three floats: a point or a direction.
struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    // Any index other than 0 or 1 selects z: index 5 gives z.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
    Vector3 cross(const Vector3& o) const {
        return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float lengthSquared() const { return dot(*this); }
    float length() const { return std::sqrt(lengthSquared()); }
    // A zero vector stays zero.
    Vector3 normalized() const {
        const float l = length();
        // The zero check prevents a division by zero.
        return l > 0.0f ? *this * (1.0f / l) : *this;
    }
};

// Lets the scalar stand first, as in 2.0f * v.
inline Vector3 operator*(float s, const Vector3& v) { return v * s; }
