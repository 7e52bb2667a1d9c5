/*
 * Builds the fixtures the physics tests share: triangle meshes for a box and a ground square,
 * scene shapes that wrap them, shape and body descriptions, poses, and a scene factory. A test
 * makes geometry with boxMesh or groundMesh and wraps it with makeShape, or describes bodies
 * directly with boxShape or sphereShape inside body, placed by at. It then advances a scene from
 * makeScene with run and reads positions back with position.
 */
#pragma once
// Meshes, shapes and scenes the physics tests build their worlds from.

#include "physics/IPhysicsScene.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/Shape.h"

#include <memory>
#include <string>

namespace physicstest {

constexpr float kPi = 3.14159265358979f;

// A closed box around the origin (12 outward triangles).
inline TriangleSetData boxMesh(const Vector3& h) {
    TriangleSetData d;
    // Corners 0–3 lie on z = -h.z and 4–7 on z = +h.z; the index list below depends on exactly
    // this order.
    const float corners[8][3] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                                 {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    // Each corner is flattened into three consecutive floats, so positions ends with 24 floats for
    // the 8 vertices.
    for (const auto& c : corners) d.positions.insert(d.positions.end(), {c[0], c[1], c[2]});
    d.vertexCount = 8;
    d.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    // The 8 and 36 match vertexCount and the number of indices, so the one subset spans the whole
    // mesh.
    d.subsets.push_back({0, 8, 0, 36});
    return d;
}

// A flat square at y = 0, facing up.
inline TriangleSetData groundMesh(float half) {
    TriangleSetData d;
    // Four corners in the y = 0 plane; the two triangles share the diagonal from corner 0 to
    // corner 2.
    d.positions = {-half, 0, -half, half, 0, -half, half, 0, half, -half, 0, half};
    d.vertexCount = 4;
    d.indices = {0, 3, 2, 0, 2, 1};
    d.subsets.push_back({0, 4, 0, 6});
    return d;
}

inline Shape* makeShape(const std::string& name, TriangleSetData data) {
    auto* shape = new Shape(name);
    shape->setGeometry(new IndexedTriangleSetGeometry(name, std::move(data), nullptr));
    return shape;
}

// Each bit of i picks a sign: bit 0 for x, bit 1 for y, bit 2 for z. For example, i = 5 (binary
// 101) gives center + (h.x, -h.y, h.z). This order differs from the corner order in boxMesh.
inline std::vector<Vector3> boxPoints(const Vector3& h, const Vector3& center = Vector3()) {
    std::vector<Vector3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(center + Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
    return points;
}

// Scale is always (1, 1, 1), so the matrix only places and turns.
inline Matrix4 at(const Vector3& position, const Vector3& rotation = Vector3()) {
    return Matrix4::compose(position, rotation, Vector3(1, 1, 1));
}

inline ShapeDesc boxShape(const Vector3& h, int nodeId = 0) {
    ShapeDesc s;
    s.type = ShapeDesc::Type::Box;
    s.halfExtents = h;
    s.nodeId = nodeId;
    return s;
}

inline ShapeDesc sphereShape(float radius, int nodeId = 0) {
    ShapeDesc s;
    s.type = ShapeDesc::Type::Sphere;
    s.radius = radius;
    s.nodeId = nodeId;
    return s;
}

inline BodyDesc body(BodyKind kind, const Matrix4& pose, const ShapeDesc& shape, int nodeId = 0) {
    BodyDesc d;
    d.kind = kind;
    d.pose = pose;
    d.shapes.push_back(shape);
    d.nodeId = nodeId;
    return d;
}

// A scene stepping in fixed steps of 1/120 s, gravity -9.81 along y.
inline std::unique_ptr<IPhysicsScene> makeScene(const Vector3& gravity = Vector3(0, -9.81f, 0),
                                                float timeStep = 1.0f / 120.0f) {
    IPhysicsScene::Settings settings;
    settings.gravity = gravity;
    settings.timeStep = timeStep;
    settings.maxSteps = 8;
    return createPhysicsScene(settings);
}

// Frames of 1/60 s.
inline void run(IPhysicsScene& scene, float seconds) {
    // Rounds to the nearest whole frame: 0.5 s gives 30.5, truncated to 30 frames, and 1.01 s
    // gives 61.1, truncated to 61 frames.
    const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
    for (int i = 0; i < frames; ++i) scene.step(1.0f / 60.0f);
}

// Reads the translation of the body's current pose in the scene.
inline Vector3 position(IPhysicsScene& scene, BodyId body) { return scene.getPose(body).getTranslation(); }

}  // namespace physicstest
