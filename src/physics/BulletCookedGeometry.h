#pragma once
// Collision geometry made once for Bullet and shared by the shapes that
// use it: convex hulls (reduced, shrunk by the skin width), triangle
// meshes in a bounding-volume tree, and height fields.

#include "physics/MassProperties.h"
#include "physics/PhysicsTypes.h"

#include <memory>
#include <vector>

class btCollisionShape;
class btTriangleIndexVertexArray;

class BulletCookedGeometry : public ICookedGeometry {
public:
    enum class Kind { Convex, Mesh, HeightField };
    static constexpr int kMaxHullVertices = 255;

    ~BulletCookedGeometry() override;

    static std::shared_ptr<BulletCookedGeometry> cookConvex(const std::vector<Vector3>& points, float skinWidth);
    static std::shared_ptr<BulletCookedGeometry> cookMesh(const std::vector<Vector3>& points,
                                                          const std::vector<uint32_t>& indices);
    static std::shared_ptr<BulletCookedGeometry> cookHeightField(const HeightFieldDesc& desc);

    float getVolume() const override { return m_mass.mass; }
    Vector3 getCenterOfMass() const override { return m_mass.center; }
    void getInertia(float inertia[9]) const override;
    int getVertexCount() const override { return m_vertexCount; }

    Kind getKind() const { return m_kind; }
    btCollisionShape* getShape() const { return m_shape.get(); }
    // Mass properties at density 1, in the shape's frame.
    const MassProperties& getMassProperties() const { return m_mass; }
    // Where the shape's own origin lies in the frame of its points (height
    // fields are centred on their height range).
    const Vector3& getShapeOffset() const { return m_offset; }

private:
    explicit BulletCookedGeometry(Kind kind);

    Kind m_kind;
    std::unique_ptr<btCollisionShape> m_shape;
    MassProperties m_mass;
    int m_vertexCount = 0;
    Vector3 m_offset;
    // Storage the mesh and height field shapes point into.
    std::vector<float> m_vertices;
    std::vector<int> m_indices;
    std::unique_ptr<btTriangleIndexVertexArray> m_meshArray;
    std::vector<short> m_samples;
};
