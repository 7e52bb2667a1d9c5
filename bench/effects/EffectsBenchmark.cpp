// Particle systems and precipitation, one core, no device: the frame step
// (simulation, depth sort, vertex building) of 100,000 live particles,
// against a plain loop that advances the same positions and writes the
// same 600,000 vertices unsorted; 20,000 drops of rain. Heap allocations
// in steady frames are counted (the program replaces operator new).
//
//   bench_effects --benchmark_repetitions=7
// gives the step-to-loop ratio of each repetition (counter "ratio").
#include "support/CountingOperatorNew.h"

#include "base/util/RandomGenerator.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/Shape.h"
#include "scenegraph/effects/ParticleSystem.h"
#include "scenegraph/effects/Precipitation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Measures one 16 ms particle step of a system filled to 100,000 live particles and compares it
// with PlainLoop, which moves copies of the same positions and writes six vertices each with no
// sort. BusySystem seeds the generator, fills the system and runs it past one full lifespan, so
// every benchmark starts from the same steady state. One benchmark alternates the two in each
// iteration to get a ratio. The rain benchmark steps 20,000 drops under a moving camera; its floor
// moves plain structs and copies their corners. Allocation counting is switched on only around the
// timed loops.
constexpr unsigned kParticles = 100000;

std::unique_ptr<Shape> squareEmitter() {
    TriangleSetData data;
    data.vertexCount = 4;
    data.vertexFlags = TriangleSetData::NORMAL;
    // The emitter is a 2 × 2 square in the y = 0 plane with all normals pointing up, split into
    // two triangles and covered by a single subset.
    data.positions = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1};
    data.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    data.indices = {0, 3, 2, 0, 2, 1};
    TriangleSetData::Subset subset;
    subset.vertexCount = 4;
    subset.indexCount = 6;
    data.subsets.push_back(subset);
    auto shape = std::make_unique<Shape>("emitter", false);
    shape->setGeometry(new IndexedTriangleSetGeometry("emitter", std::move(data), nullptr));
    return shape;
}

// 100,000 alive, about 1,600 dying and born every 16 ms frame.
struct BusySystem {
    std::unique_ptr<Shape> emitter = squareEmitter();
    RefPtr<ParticleSystem> system;
    Matrix4 camera;
    // The shape transform is const and never set, so only the camera varies between systems.
    const Matrix4 shape;
    BusySystem() {
        // The fixed seed makes every BusySystem produce the same particles, so the separate
        // benchmarks measure the same population.
        RandomGenerator::seed(1);
        ParticleSystemDesc d;
        d.emitterShape = emitter.get();
        d.maxCount = kParticles;
        // A rate of 100 times a lifespan of 1000 equals maxCount, so births can balance deaths at
        // the cap.
        d.rate = 100.0f;
        d.lifespan = 1000.0f;
        d.depthSort = true;
        d.speed = 0.003f;
        d.tangentSpeed = 0.5f;
        d.gravity = Vector3(0, -1, 0);
        system.reset(new ParticleSystem(d, nullptr));
        camera.setTranslation(Vector3(0, 2, 10));
        while (system->getNumParticles() < static_cast<int>(kParticles)) system->step(16.0f, shape, camera);
        // Seventy more frames are 1,120 ms, longer than one 1,000 ms lifespan, so every particle
        // from the fill has died and been replaced before timing starts.
        for (int i = 0; i < 70; ++i) system->step(16.0f, shape, camera);
    }
    void frame() { system->step(16.0f, shape, camera); }
};

// The same positions advanced and the same vertices written, in order.
struct PlainLoop {
    // A vertex holds six floats, four colour bytes and two floats, 36 bytes in all.
    struct Vertex {
        float position[3];
        float normal[3];
        uint8_t color[4];
        float uv[2];
    };
    std::vector<Vector3> positions, velocities;
    std::vector<Vertex> vertices;
    // The 600,000 vertices are sized up front, so frame() never allocates. Positions and
    // velocities are copied once from the live particles.
    explicit PlainLoop(const ParticleSystem& s) : vertices(static_cast<size_t>(kParticles) * 6) {
        for (const Particle& p : s.getParticles()) {
            positions.push_back(p.position);
            velocities.push_back(p.velocity);
        }
    }
    void frame() {
        const float dt = 16.0f;
        // These six corners form the two triangles of one quad around the particle.
        const float corners[6][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, -1}};
        Vertex* out = vertices.data();
        for (size_t i = 0; i < positions.size(); ++i) {
            Vector3& p = positions[i];
            // Only velocity is applied, with no gravity, ageing or depth sort.
            p += velocities[i] * dt;
            for (int k = 0; k < 6; ++k) {
                Vertex& v = *out++;
                v.position[0] = p.x + corners[k][0] * 0.25f;
                v.position[1] = p.y + corners[k][1] * 0.25f;
                v.position[2] = p.z;
                // 0.577 is about 1/√3, so each corner's normal has roughly unit length.
                v.normal[0] = corners[k][0] * 0.577f;
                v.normal[1] = corners[k][1] * 0.577f;
                v.normal[2] = 0.577f;
                std::memset(v.color, 255, 4);
                v.uv[0] = corners[k][0] > 0 ? 1.0f : 0.0f;
                v.uv[1] = corners[k][1] > 0 ? 1.0f : 0.0f;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
};

// Divides the allocations made since `before` by the iteration count, giving allocations per
// frame.
void countAllocations(benchmark::State& state, long before) {
    state.counters["allocations"] = static_cast<double>(allocationcount::allocations - before) /
                                    static_cast<double>(state.iterations());
}

void BM_ParticleFrame100k(benchmark::State& state) {
    BusySystem busy;
    // Counting starts after the setup, so filling the system is not counted.
    allocationcount::counting = true;
    const long before = allocationcount::allocations;
    for (auto _ : state) busy.frame();
    allocationcount::counting = false;
    countAllocations(state, before);
    state.counters["alive"] = busy.system->getNumParticles();
}
BENCHMARK(BM_ParticleFrame100k)->Unit(benchmark::kMillisecond);

void BM_PlainFrame100k(benchmark::State& state) {
    BusySystem busy;
    PlainLoop plain(*busy.system);
    for (auto _ : state) plain.frame();
}
BENCHMARK(BM_PlainFrame100k)->Unit(benchmark::kMillisecond);

// Both in turns within one measurement: the ratio is free of the machine's
// changing load between runs.
void BM_ParticleToPlainRatio(benchmark::State& state) {
    BusySystem busy;
    PlainLoop plain(*busy.system);
    double stepSeconds = 0.0, plainSeconds = 0.0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = clock::now();
        busy.frame();
        const auto t1 = clock::now();
        plain.frame();
        const auto t2 = clock::now();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["step_ms"] = stepSeconds * 1000.0 / state.iterations();
    state.counters["plain_ms"] = plainSeconds * 1000.0 / state.iterations();
    // Both timings come from the same iterations, so this ratio compares runs under the same load.
    state.counters["ratio"] = stepSeconds / plainSeconds;
}
BENCHMARK(BM_ParticleToPlainRatio)->Unit(benchmark::kMillisecond);

void BM_Drops20k(benchmark::State& state) {
    // The fixed seed gives the same drops on every run.
    RandomGenerator::seed(2);
    PrecipitationDesc d;
    d.maxNumDrops = 20000;
    d.windVelocity = Vector3(0.001f, 0, 0);
    d.rotateWithCameraVelocity = true;
    Precipitation rain(d, nullptr);
    Matrix4 camera;
    const Matrix4 shape;
    // Ten warm-up steps run before counting starts, so the first steps' work stays out of the
    // figures.
    for (int i = 0; i < 10; ++i) rain.step(16.0f, shape, camera);
    allocationcount::counting = true;
    const long before = allocationcount::allocations;
    float x = 0.0f;
    for (auto _ : state) {
        // The camera moves 0.05 along x each frame, so with `rotateWithCameraVelocity` the drops
        // see a camera velocity.
        x += 0.05f;
        camera.setTranslation(Vector3(x, 1.7f, 0));
        rain.step(16.0f, shape, camera);
    }
    allocationcount::counting = false;
    countAllocations(state, before);
}
BENCHMARK(BM_Drops20k)->Unit(benchmark::kMillisecond);

// The floor for the drops: the same 20,000 positions moved by their speed
// and written as six camera-facing corners of 20 bytes each, no box, no
// velocity alignment (a figure to compare hosts by).
void BM_PlainDrops20k(benchmark::State& state) {
    struct Drop {
        float x, y, z, speed;
    };
    std::vector<Drop> drops(20000);
    for (size_t i = 0; i < drops.size(); ++i)
        drops[i] = Drop{static_cast<float>(i % 100), static_cast<float>(i % 37), static_cast<float>(i / 100), 0.01f};
    // 20,000 drops × 6 corners × 20 bytes gives 2,400,000 bytes, each corner being five floats.
    std::vector<uint8_t> vertices(drops.size() * 6u * 20u);
    const float corners[6][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, 1}, {-1, -1}, {1, -1}};
    for (auto _ : state) {
        uint8_t* out = vertices.data();
        for (Drop& d : drops) {
            // Each frame a drop falls 0.01 × 16 = 0.16. Below 0 it wraps up by 37, the height
            // range of the start grid.
            d.y -= d.speed * 16.0f;
            if (d.y < 0.0f) d.y += 37.0f;
            for (const auto& c : corners) {
                // Each quad is 0.02 wide and 0.2 tall, and its texture coordinates are 1 on the
                // positive corners.
                const float v[5] = {d.x + c[0] * 0.01f, d.y + c[1] * 0.1f, d.z, c[0] > 0 ? 1.0f : 0.0f,
                                    c[1] > 0 ? 1.0f : 0.0f};
                std::memcpy(out, v, sizeof(v));
                out += sizeof(v);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_PlainDrops20k)->Unit(benchmark::kMillisecond);

}  // namespace
