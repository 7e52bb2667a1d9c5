// 1,000 boxes falling onto a 20,000-triangle static mesh, stepped by the
// engine's world (nodes, queues, write-back) and by bare Bullet set up the
// same way (same hull, mesh, solver iterations and step); a frame with the
// step running beside a fixed stand-in for rendering, parallel and not; and
// rays into the settled pile. Compare each figure with its baseline from
// the same run.
#include "support/BenchTiming.h"
#include "base/util/Entity.h"
#include "physics/PhysicsRBObject.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Each box gets its place from boxStart, which takes i % 10, (i / 10) % 10 and i / 100. So 1,000
// boxes fill exactly ten layers of 100, and a larger count would stack more layers above.
constexpr int kBoxes = 1000;
// The grid has (100 + 1)² = 10,201 vertices and 2 × 100 × 100 = 20,000 triangles.
constexpr int kCells = 100;  // 100 x 100 cells of two triangles
// The mesh spans -40 to 40 m in x and z, so each cell is 80 / 100 = 0.8 m wide.
constexpr float kHalfSize = 40.0f;
// Both worlds use this fixed step. The engine gets it as milliseconds in frame(): 1/60 × 1000 ≈
// 16.67.
constexpr float kStep = 1.0f / 60.0f;
// Timings divide their elapsed time by this count, so every stepping figure is per step.
constexpr int kSteps = 240;  // four seconds: falling, piling up, settling
// These rays are cast in each iteration, and the item counts are reported per ray.
constexpr int kRays = 1000;

// The amplitude is 0.4, so the surface stays within ±0.4 m of y = 0. For example, x = 0 gives a
// height of 0 for any z.
float groundHeight(float x, float z) { return 0.4f * std::sin(0.3f * x) * std::cos(0.25f * z); }

// Vertices go row by row, with j along z and i along x, so vertex (i, j) has index j × 101 + i.
// For example, i = 0, j = 0 lies at (-40, h, -40), and i = 100 lies at x = 40.
TriangleSetData groundMesh() {
    TriangleSetData d;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float x = -kHalfSize + 2.0f * kHalfSize * i / kCells;
            const float z = -kHalfSize + 2.0f * kHalfSize * j / kCells;
            d.positions.insert(d.positions.end(), {x, groundHeight(x, z), z});
        }
    // This must equal positions.size() / 3, which is 10,201 here.
    d.vertexCount = (kCells + 1) * (kCells + 1);
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            // a is the cell's corner, b is its neighbour in x, c is the neighbour one row on in z,
            // and e is the diagonal corner. For i = j = 0 these are 0, 1, 101 and 102.
            const uint32_t a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, e = c + 1;
            // The two triangles share the diagonal a–e and keep the same winding.
            d.indices.insert(d.indices.end(), {a, c, e, a, e, b});
        }
    // One subset covers every vertex and all 60,000 indices (20,000 × 3).
    d.subsets.push_back({0, static_cast<uint32_t>(d.vertexCount), 0, static_cast<uint32_t>(d.indices.size())});
    return d;
}

// Three bits of i pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. For example, i = 5 gives
// (0.5, -0.5, 0.5), a unit cube centred at the origin.
TriangleSetData boxMesh() {
    TriangleSetData d;
    for (int i = 0; i < 8; ++i)
        d.positions.insert(d.positions.end(), {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    d.vertexCount = 8;
    // There are twelve triangles, two per face. The first face, 0-2-3-1, uses only vertices with
    // bit 2 clear, which is the z = -0.5 side.
    d.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    // One subset covers the 8 vertices and 36 indices.
    d.subsets.push_back({0, 8, 0, 36});
    return d;
}

// Ten layers of ten by ten boxes, 1.6 m apart, the lowest 2 m up.
btVector3 boxStart(int i) {
    // i = 0 starts at (-7.2, 2, -7.2) and i = 999 at (7.2, 16.4, 7.2). The 1 m boxes with 1.6 m
    // spacing leave 0.6 m gaps, so no two start overlapping.
    return btVector3((i % 10 - 4.5f) * 1.6f, 2.0f + (i / 100) * 1.6f, ((i / 10) % 10 - 4.5f) * 1.6f);
}

// A ray straight down onto the pile from a fixed pseudo-random point.
btVector3 rayStart(int i) {
    // u and v are fractions in [0, 1), so i = 0 gives (-9, 30, -9). The points cover an 18 m
    // square around the ±7.7 m pile, so some rays reach only the ground, and all start above the
    // highest box start of 16.4 m.
    const float u = std::fmod(i * 0.618034f, 1.0f), v = std::fmod(i * 0.414214f, 1.0f);
    return btVector3((u - 0.5f) * 18.0f, 30.0f, (v - 0.5f) * 18.0f);
}

// Waits as a frame's rendering would, without touching the physics.
void renderStandIn(double milliseconds) {
    // The loop spins until the deadline instead of sleeping, so the calling thread keeps a core
    // busy for the whole span.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(milliseconds);
    // Through the volatile, the increment stays in the loop body.
    volatile double sink = 0.0;
    while (std::chrono::steady_clock::now() < end) sink = sink + 1.0;
}

// ---- the engine's world ------------------------------------------------------------

class EngineWorld {
public:
    // The parallel flag is set before any body is added, and the world then builds the ground
    // first and the boxes after it.
    explicit EngineWorld(bool parallel) {
        PhysicsConfig config;
        config.timeStep = kStep;
        m_context = std::make_unique<ScenegraphPhysicsContext>(config);
        m_context->parallelRenderingAndPhysics() = parallel;
        add("ground", groundMesh(), physicsflags::kStatic, btVector3(0, 0, 0));
        for (int i = 0; i < kBoxes; ++i) add("box", boxMesh(), physicsflags::kDynamic, boxStart(i));
        // The create phase makes the bodies; no time passes.
        m_context->physicsUpdate(0.0f);
    }
    // The context is released before destroyEntity frees the shapes, whose physics objects were
    // given a pointer to it in add().
    ~EngineWorld() {
        m_context.reset();
        destroyEntity(m_root);
    }
    // The argument is in milliseconds: kStep × 1000 ≈ 16.67 passes exactly one step's time, while
    // the constructor's 0 passes none.
    void frame() { m_context->physicsUpdate(kStep * 1000.0f); }
    // In parallel mode a step can still be running after frame() returns. BM_Frame calls this
    // before stopping its clock so that the step is counted.
    void waitForStep() { m_context->waitForStep(); }
    ScenegraphPhysicsContext& context() { return *m_context; }

private:
    // The mesh is moved into the shape's geometry, and the shape joins m_root before its physics
    // object is made. Bodies appear only at the next physicsUpdate, which the constructor calls
    // with 0.
    void add(const char* name, TriangleSetData mesh, uint32_t kind, const btVector3& at) {
        auto* shape = new Shape(name);
        shape->setGeometry(new IndexedTriangleSetGeometry(name, std::move(mesh), nullptr));
        shape->setTranslation(Vector3(at.x(), at.y(), at.z()));
        m_root->addChild(shape);
        shape->setPhysicsObject(new PhysicsRBObject(*shape, m_context.get(),
                                                    physicsflags::kRigidBody | kind | physicsflags::kCollision,
                                                    PhysicsRBObject::Settings()));
        shape->getPhysicsObject()->addToWorld();
    }

    std::unique_ptr<ScenegraphPhysicsContext> m_context;
    // This member is created at declaration and freed only through destroyEntity in the
    // destructor.
    TransformGroup* m_root = new TransformGroup("root");
};

// ---- bare Bullet --------------------------------------------------------------------

// The engine's rule for two materials (a process-wide hook of Bullet's, so
// both worlds use it whichever is made first).
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    // Two bodies at 0.5 give 0.5. Since every body here has friction 0.5, every contact gets 0.5.
    return 0.5f * (a->getFriction() + b->getFriction());
}

// The member order matters. The configuration, dispatcher, broadphase and solver are built before
// m_world, which takes their addresses, and m_mesh points into m_groundPoints and m_groundIndices.
class RawWorld {
public:
    RawWorld()
        : m_dispatcher(&m_configuration), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration) {
        m_world.setGravity(btVector3(0, -9.81f, 0));
        // This is a global of Bullet's that is set again on each construction, so it affects every
        // world in the process.
        gCalculateCombinedFrictionCallback = averageFriction;
        // The engine's default per body.
        m_world.getSolverInfo().m_numIterations = 4;

        // The ground points are copied into btVector3s, so the stride below is sizeof(btVector3)
        // and not three floats. The indices are copied to int to match PHY_INTEGER.
        const TriangleSetData ground = groundMesh();
        for (size_t i = 0; i < ground.positions.size(); i += 3)
            m_groundPoints.emplace_back(ground.positions[i], ground.positions[i + 1], ground.positions[i + 2]);
        m_groundIndices.assign(ground.indices.begin(), ground.indices.end());
        btIndexedMesh part;
        // 60,000 indices / 3 = 20,000 triangles.
        part.m_numTriangles = static_cast<int>(m_groundIndices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_groundIndices.data());
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = static_cast<int>(m_groundPoints.size());
        // These raw pointers stay valid only while m_groundPoints and m_groundIndices are not
        // resized.
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(&m_groundPoints[0].x());
        part.m_vertexStride = sizeof(btVector3);
        m_mesh.addIndexedMesh(part, PHY_INTEGER);
        // The two flags turn on quantized AABB compression and build the BVH now, over the shared
        // vertex data.
        m_groundShape = std::make_unique<btBvhTriangleMeshShape>(&m_mesh, true, true);
        // Mass 0 makes the body static, and add() then skips inertia.
        add(*m_groundShape, 0.0f, btVector3(0, 0, 0));

        // The engine's cooked box: its hull shrunk by the 0.01 m skin,
        // which comes back as the margin.
        m_boxShape = std::make_unique<btConvexHullShape>();
        // 0.49 plus the 0.01 margin set below gives an outer half-size of 0.5, the same as
        // boxMesh.
        for (int i = 0; i < 8; ++i)
            m_boxShape->addPoint(btVector3(i & 1 ? 0.49f : -0.49f, i & 2 ? 0.49f : -0.49f, i & 4 ? 0.49f : -0.49f),
                                 false);
        // addPoint was told not to update the bounds, so they are computed once here after all
        // eight points.
        m_boxShape->recalcLocalAabb();
        m_boxShape->setMargin(0.01f);
        // This builds the hull's face data, which Bullet's polyhedral contact clipping uses.
        m_boxShape->initializePolyhedralFeatures();
        // Each box has mass 1, and all boxes share the one hull shape.
        for (int i = 0; i < kBoxes; ++i) add(*m_boxShape, 1.0f, boxStart(i));
    }
    // m_bodies is declared last, so it is destroyed before m_world. Removing the bodies first
    // keeps the world from holding pointers to freed bodies.
    ~RawWorld() {
        for (auto& body : m_bodies) m_world.removeRigidBody(body.get());
    }
    // The time step equals the fixed step, so each call runs one substep. The limit of 2 only
    // bounds catch-up.
    void frame() { m_world.stepSimulation(kStep, 2, kStep); }
    btDiscreteDynamicsWorld& world() { return m_world; }

private:
    // The motion state is null, so the body starts from m_startWorldTransform.
    void add(btCollisionShape& shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        // Every body has friction 0.5, and averageFriction keeps each pair at that value.
        info.m_friction = 0.5f;
        // The engine's sleep speeds: the same bodies fall asleep at the
        // same time in both worlds.
        info.m_linearSleepingThreshold = 0.15f;
        info.m_angularSleepingThreshold = 0.14f;
        // m_bodies owns each body, and the world holds only its raw pointer.
        m_bodies.push_back(std::make_unique<btRigidBody>(info));
        m_world.addRigidBody(m_bodies.back().get());
    }

    btDefaultCollisionConfiguration m_configuration;
    btCollisionDispatcher m_dispatcher;
    btDbvtBroadphase m_broadphase;
    btSequentialImpulseConstraintSolver m_solver;
    btDiscreteDynamicsWorld m_world;
    // m_mesh and the ground shape read these buffers in place. The buffers are declared earlier,
    // so they are destroyed later.
    std::vector<btVector3> m_groundPoints;
    std::vector<int> m_groundIndices;
    btTriangleIndexVertexArray m_mesh;
    std::unique_ptr<btBvhTriangleMeshShape> m_groundShape;
    // The boxes point at this one shape, and the boxes are destroyed first because m_bodies is
    // declared after it.
    std::unique_ptr<btConvexHullShape> m_boxShape;
    std::vector<std::unique_ptr<btRigidBody>> m_bodies;
};

// Times the four seconds of stepping of a fresh world per iteration.
template <typename World, typename... Args>
void timeSteps(benchmark::State& state, Args... args) {
    for (auto _ : state) {
        // The world is built before the clock starts, so only stepping is timed.
        World world(args...);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) world.frame();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The figure is time per step. For example, 2.4 s over 240 steps reports 10 ms.
        state.SetIterationTime(elapsed.count() / kSteps);
    }
}

void BM_StepBareBullet(benchmark::State& state) { timeSteps<RawWorld>(state); }
void BM_StepEngine(benchmark::State& state) { timeSteps<EngineWorld>(state, false); }

// A frame: the physics update, then rendering (the stand-in, arg 0 in
// microseconds); with parallel simulation the step runs meanwhile.
void BM_Frame(benchmark::State& state, bool parallel) {
    // The argument is in microseconds, so 4000 becomes 4 ms per frame.
    const double renderMs = state.range(0) / 1000.0;
    for (auto _ : state) {
        EngineWorld world(parallel);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) {
            world.frame();
            renderStandIn(renderMs);
        }
        // In parallel mode the last step may still be running, so the clock stops only after it
        // ends.
        world.waitForStep();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / kSteps);
    }
}
// This is the baseline: the render loop alone over 20 frames, about renderMs per frame.
void BM_FrameRenderOnly(benchmark::State& state) {
    const double renderMs = state.range(0) / 1000.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) renderStandIn(renderMs);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 20);
    }
}
void BM_FrameSerial(benchmark::State& state) { BM_Frame(state, false); }
void BM_FrameParallel(benchmark::State& state) { BM_Frame(state, true); }

// Rays into the settled pile: the worlds are built and stepped once.
EngineWorld& settledEngine() {
    // The world is built and stepped 240 times on the first call only, and it is never deleted.
    // The ray benchmarks call this before their timed loop, so construction stays untimed.
    static EngineWorld* world = [] {
        auto* w = new EngineWorld(false);
        for (int i = 0; i < kSteps; ++i) w->frame();
        return w;
    }();
    return *world;
}
// This works like settledEngine: the world is made once, stepped to rest and kept for the life of
// the process.
RawWorld& settledRaw() {
    static RawWorld* world = [] {
        auto* w = new RawWorld();
        for (int i = 0; i < kSteps; ++i) w->frame();
        return w;
    }();
    return *world;
}

void BM_RayClosestBareBullet(benchmark::State& state) {
    btDiscreteDynamicsWorld& world = settledRaw().world();
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            // Each segment runs from y = 30 down to y = -70, so it crosses the ground at ±0.4 m.
            const btVector3 from = rayStart(i), to = from - btVector3(0, 100, 0);
            // A fresh callback is made per ray because it keeps the closest hit found so far.
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            hits += result.hasHit() ? 1 : 0;
        }
    }
    // Passing hits to DoNotOptimize keeps the loop from being discarded as unused.
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
void BM_RayClosestEngine(benchmark::State& state) {
    ScenegraphPhysicsContext& context = settledEngine().context();
    int hits = 0;
    RayHit hit;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const btVector3 from = rayStart(i);
            // The direction is (0, -1, 0) with a length of 100, the same segment the bare case
            // casts. The result is summed as 0 or 1.
            hits += context.raycastClosest(Vector3(from.x(), from.y(), from.z()), Vector3(0, -1, 0), 100.0f, hit);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
void BM_RayAllBareBullet(benchmark::State& state) {
    btDiscreteDynamicsWorld& world = settledRaw().world();
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const btVector3 from = rayStart(i), to = from - btVector3(0, 100, 0);
            btCollisionWorld::AllHitsRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            // Every object along the segment counts, including the ground.
            hits += result.m_collisionObjects.size();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
void BM_RayAllEngine(benchmark::State& state) {
    ScenegraphPhysicsContext& context = settledEngine().context();
    int hits = 0;
    std::vector<RayHit> found;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const btVector3 from = rayStart(i);
            // After each call, hits adds found.size().
            context.raycastAll(Vector3(from.x(), from.y(), from.z()), Vector3(0, -1, 0), 100.0f, found);
            hits += static_cast<int>(found.size());
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}

using benchtiming::maximum;
using benchtiming::minimum;

// Each case runs repeatedly; min, median and max go to the report.
void shape(benchmark::internal::Benchmark* b) {
    // Each case is repeated 5 times, with min and max statistics added.
    b->Repetitions(5)->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);
}

}  // namespace

// Iterations(1) means each repetition builds one fresh world and times its 240 steps.
BENCHMARK(BM_StepBareBullet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(shape);
BENCHMARK(BM_StepEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(shape);
// Arg(4000) gives 4 ms of render time per frame in the three frame cases.
BENCHMARK(BM_FrameRenderOnly)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(shape);
BENCHMARK(BM_FrameSerial)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(shape);
BENCHMARK(BM_FrameParallel)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(shape);
// The ray cases leave the iteration count to the library and are timed automatically.
BENCHMARK(BM_RayClosestBareBullet)->Unit(benchmark::kMicrosecond)->Apply(shape);
BENCHMARK(BM_RayClosestEngine)->Unit(benchmark::kMicrosecond)->Apply(shape);
BENCHMARK(BM_RayAllBareBullet)->Unit(benchmark::kMicrosecond)->Apply(shape);
BENCHMARK(BM_RayAllEngine)->Unit(benchmark::kMicrosecond)->Apply(shape);
