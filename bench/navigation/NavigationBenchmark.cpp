// Curves and navigation: evaluating a 1,000-point curve by arc length
// (against the same cubics at precomputed segments), a corner-to-corner
// path search on a 100 x 100 grid mesh (against a plain breadth-first
// search over the same graph), and reading a 10,000-node enciphered mesh.
#include "base/io/ArchiveKey.h"
#include "scenegraph/nav/CubicSpline.h"
#include "scenegraph/nav/NavMeshPathQuery.h"
#include "scenegraph/nav/NavigationMeshCodec.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"
#include "scenegraph/nav/NavigationPath.h"
#include "scenegraph/nav/NavMeshTestMeshes.h"  // tests/ folder

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kEvaluations = 1000000;

std::vector<Vector3> wigglyPoints(int n) {
    std::vector<Vector3> points;
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 0.37f;
        points.emplace_back(std::cos(a) * (10.0f + static_cast<float>(i % 7)), std::sin(a * 0.5f) * 3.0f,
                            static_cast<float>(i));
    }
    return points;
}

std::vector<float> parameters() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> t(0.0f, 1.0f);
    std::vector<float> values(kEvaluations);
    for (float& v : values) v = t(random);
    return values;
}

void BM_SplineEvaluateByLength(benchmark::State& state) {
    std::unique_ptr<CubicSpline> spline = CubicSpline::create(wigglyPoints(1000), false);
    const std::vector<float> ts = parameters();
    for (auto _ : state) {
        Vector3 sum;
        for (float t : ts) sum = sum + spline->evaluate(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_SplineEvaluateByLength)->Unit(benchmark::kMillisecond);

// The same uniform cubic B-spline segments, with the segment and local
// parameter already known: what evaluation costs without the search.
void BM_SplineEvaluatePrecomputedSegments(benchmark::State& state) {
    const std::vector<Vector3> points = wigglyPoints(1000);
    const int segments = static_cast<int>(points.size()) - 3;
    std::vector<std::pair<int, float>> at;
    for (float t : parameters()) {
        const float s = t * static_cast<float>(segments);
        const int k = std::min(segments - 1, static_cast<int>(s));
        at.emplace_back(k, s - static_cast<float>(k));
    }
    for (auto _ : state) {
        Vector3 sum;
        for (const auto& [k, u] : at) {
            const float u2 = u * u, u3 = u2 * u, v = 1.0f - u;
            const Vector3 p = points[k] * (v * v * v) + points[k + 1] * (3 * u3 - 6 * u2 + 4) +
                              points[k + 2] * (-3 * u3 + 3 * u2 + 3 * u + 1) + points[k + 3] * u3;
            sum = sum + p * (1.0f / 6.0f);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_SplineEvaluatePrecomputedSegments)->Unit(benchmark::kMillisecond);

const NavigationMesh& bigGrid() {
    static RefPtr<NavigationMesh> mesh = navtest::gridMesh(100, 100);
    return *mesh;
}

void BM_NavPathCornerToCorner(benchmark::State& state) {
    NavMeshPathQuery query(bigGrid());
    for (auto _ : state) {
        const NavPathResult* result = query.findPath(Vector3(0.5f, 0, 0.5f), Vector3(99.5f, 0, 99.5f));
        benchmark::DoNotOptimize(result->getNumCrossings());
    }
}
BENCHMARK(BM_NavPathCornerToCorner)->Unit(benchmark::kMicrosecond);

// A plain breadth-first search over the same nodes and connections.
void BM_NavBreadthFirstBaseline(benchmark::State& state) {
    const NavigationMesh& mesh = bigGrid();
    const int nodes = mesh.getNumNodes();
    std::vector<int> parent(nodes), queue(nodes);
    for (auto _ : state) {
        std::fill(parent.begin(), parent.end(), -2);
        int head = 0, tail = 0;
        queue[tail++] = 0;
        parent[0] = -1;
        while (head < tail) {
            const int n = queue[head++];
            if (n == nodes - 1) break;
            const INavigationMeshNode& node = mesh.getNode(n);
            for (int j = 0; j < node.getNumIndices(); ++j) {
                const int c = node.getConnections()[j];
                if (c >= 0 && parent[c] == -2) {
                    parent[c] = n;
                    queue[tail++] = c;
                }
            }
        }
        benchmark::DoNotOptimize(parent[nodes - 1]);
    }
}
BENCHMARK(BM_NavBreadthFirstBaseline)->Unit(benchmark::kMicrosecond);

// What a scene load does with an enciphered 10,000-node mesh: hex text to
// bytes, deciphering, reading, index checks and the node's search.
void BM_NavLoadEncipheredMesh(benchmark::State& state) {
    const std::string text = navmeshcodec::encipher(bigGrid(), ArchiveKey::defaultKey());
    for (auto _ : state) {
        std::string error;
        RefPtr<NavigationMesh> mesh = navmeshcodec::decipher("big", text, ArchiveKey::defaultKey(), error);
        std::string indexError;
        benchmark::DoNotOptimize(mesh->checkIndices(indexError));
        NavigationMeshScenegraphNode node("big", mesh);
        benchmark::DoNotOptimize(node.getPathQuery());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NavLoadEncipheredMesh)->Unit(benchmark::kMillisecond);

}  // namespace
