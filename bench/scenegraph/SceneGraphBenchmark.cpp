// The shape visibility walk over a balanced scene of 100,000 shapes, and
// the vertex-cache reorder of a mesh of about one million triangles
// (against the full-scan choice on smaller meshes, to show the scaling).
#include "base/3d/Frustum.h"
#include "render/device/RecordingRenderDevice.h"
#include "scenegraph/Camera.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"
#include "scenegraph/VertexCacheOptimizer.h"
#include "scenegraph/VisibilityWalker.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// A visibility view that only counts the shapes the walker hands it; lights are ignored and it has
// no parent view.
class CountingView : public IVisibilityView {
public:
    uint32_t getObjectMask() const override { return 0xffff; }
    const CullingBody& getCullingBody() const override { return frustum; }
    Vector3 getCameraPosition() const override { return camera; }
    const IVisibilityView* getParentView() const override { return nullptr; }
    bool measuresFromParent() const override { return false; }
    // The count accumulates, so callers zero it before each walk.
    void addShape(Shape&, const Matrix4&, float) override { ++shapes; }
    void addLight(LightSource&, const Matrix4&, float) override {}
    RenderStatistics& getStatistics() override { return stats; }
    const ViewFrameInfo& getFrameInfo() const override { return frame; }

    Frustum frustum;
    Vector3 camera;
    size_t shapes = 0;
    RenderStatistics stats;
    ViewFrameInfo frame;
};

Geometry* makeCube() {
    TriangleSetData d;
    d.vertexCount = 8;
    for (int i = 0; i < 8; ++i)
        d.positions.insert(d.positions.end(), {(i & 1) ? 0.4f : -0.4f, (i & 2) ? 0.4f : -0.4f, (i & 4) ? 0.4f : -0.4f});
    d.indices = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};
    d.subsets.push_back({0, 8, 0, 12});
    // Built without a device (nullptr).
    return new IndexedTriangleSetGeometry("cube", d, nullptr);
}

// Levels of ten groups, each last-level group holding ten shapes; with
// four levels 11,111 groups and 100,000 shapes over a 1000 x 1000 area.
struct BalancedScene {
    // build() runs in the constructor body, after depth is set, and starts with an extent of 1000.
    explicit BalancedScene(int levels = 4) : root(new TransformGroup("root")), cube(makeCube()), depth(levels) {
        build(*root, 0, 1000.0f);
    }
    // Each call adds ten children on a 5 x 2 layout; with extent 1000, x is one of -400, -200, 0,
    // 200, 400 and z is -250 or 250, and each level below works with a fifth of the extent.
    void build(TransformGroup& parent, int level, float extent) {
        for (int i = 0; i < 10; ++i) {
            const float x = (static_cast<float>(i % 5) - 2.0f) * extent / 5.0f;
            const float z = (static_cast<float>(i / 5) - 0.5f) * extent / 2.0f;
            // Levels 0 to depth - 1 create groups and level depth creates shapes: depth 4 gives 10
            // + 100 + 1000 + 10000 = 11,110 groups and 100,000 shapes, and depth 2 gives 110
            // groups and 1,000 shapes.
            if (level == depth) {
                auto* s = new Shape("shape");
                s->setGeometry(cube.get());
                s->setTranslation(Vector3(x, 0, z));
                parent.addChild(s);
                // Kept so the moving-shapes benchmark can pick shapes directly.
                shapes.push_back(s);
                continue;
            }
            auto* g = new TransformGroup("group");
            g->setTranslation(Vector3(x, 0, z));
            parent.addChild(g);
            ++groups;
            build(*g, level + 1, extent / 5.0f);
        }
    }
    // Adds 1 for the root: 111,111 nodes at depth 4 and 1,111 at depth 2.
    size_t nodeCount() const { return 1 + groups + shapes.size(); }

    // The unique_ptr owns the whole tree, so the scene is released when BalancedScene goes away.
    std::unique_ptr<TransformGroup> root;
    RefPtr<Geometry> cube;
    std::vector<Shape*> shapes;
    size_t groups = 0;
    int depth;
};

void aim(CountingView& view, const Vector3& position, float yaw, float fovy) {
    view.camera = position;
    Matrix4 viewMatrix;
    // The view matrix is the inverse of the camera's placement, turned by yaw about y.
    Matrix4::compose(position, Vector3(0, yaw, 0), Vector3(1, 1, 1)).inverseAffine(viewMatrix);
    Camera lens("lens", fovy, 0.5f, 5000.0f, false);
    // Frustum from projection times view, with aspect ratio 1.
    view.frustum.setFromMatrix(lens.getProjectionMatrix(1.0f) * viewMatrix);
}

// Everything in view: every node is tested and every shape handed over.
void BM_VisibilityWalkAllVisible(benchmark::State& state) {
    BalancedScene scene(static_cast<int>(state.range(0)));
    CountingView view;
    // aim() sets view.camera; the frustum it builds is replaced just below.
    aim(view, Vector3(0, 2000, 0), 0, 120);
    // Look straight down.
    Matrix4 viewMatrix;
    // A pitch of about -pi/2 looks straight down; from 2000 units up, a 90-degree view reaches
    // 2000 units either side, which covers the scene's span of about 1000.
    Matrix4::compose(Vector3(0, 2000, 0), Vector3(-1.5707964f, 0, 0), Vector3(1, 1, 1)).inverseAffine(viewMatrix);
    Camera lens("lens", 90, 0.5f, 5000.0f, false);
    view.frustum.setFromMatrix(lens.getProjectionMatrix(1.0f) * viewMatrix);
    VisibilitySettings settings;
    VisibilityWalker walker(settings);
    // An untimed first walk, so the timed walks see filled caches.
    walker.collectVisibleNodes(view, *scene.root, false, view.camera);  // fill the caches
    for (auto _ : state) {
        // Zeroed each walk so the counter reports one walk's shapes.
        view.shapes = 0;
        walker.collectVisibleNodes(view, *scene.root, false, view.camera);
        benchmark::DoNotOptimize(view.shapes);
    }
    state.counters["shapes"] = static_cast<double>(view.shapes);
    state.counters["nodes"] = static_cast<double>(scene.nodeCount());
    // Iteration-invariant rate inverted gives seconds per node, i.e. time per walk divided by
    // nodeCount.
    state.counters["time_per_node"] = benchmark::Counter(static_cast<double>(scene.nodeCount()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
// Level 4 is the 100,000-shape scene; level 2 (1,111 nodes) fits in the
// processor caches.
BENCHMARK(BM_VisibilityWalkAllVisible)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A camera inside the scene: most subtrees are pruned at their group.
void BM_VisibilityWalkInside(benchmark::State& state) {
    BalancedScene scene;
    CountingView view;
    // Camera 5 units up at z = 400, yaw 0 and a 60-degree field of view.
    aim(view, Vector3(0, 5, 400), 0, 60);
    VisibilitySettings settings;
    VisibilityWalker walker(settings);
    walker.collectVisibleNodes(view, *scene.root, false, view.camera);
    for (auto _ : state) {
        view.shapes = 0;
        walker.collectVisibleNodes(view, *scene.root, false, view.camera);
        benchmark::DoNotOptimize(view.shapes);
    }
    state.counters["shapes"] = static_cast<double>(view.shapes);
    state.counters["time_per_scene_node"] = benchmark::Counter(static_cast<double>(scene.nodeCount()),
                                                             benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_VisibilityWalkInside)->Unit(benchmark::kMillisecond);

// One hundred shapes move every frame: the invalidation walks up and the
// caches refresh only the changed paths.
void BM_VisibilityWalkWithMovingShapes(benchmark::State& state) {
    // Same top-down view as the all-visible case, with no warm-up walk.
    BalancedScene scene;
    CountingView view;
    Matrix4 viewMatrix;
    Matrix4::compose(Vector3(0, 2000, 0), Vector3(-1.5707964f, 0, 0), Vector3(1, 1, 1)).inverseAffine(viewMatrix);
    Camera lens("lens", 90, 0.5f, 5000.0f, false);
    view.frustum.setFromMatrix(lens.getProjectionMatrix(1.0f) * viewMatrix);
    view.camera = Vector3(0, 2000, 0);
    VisibilitySettings settings;
    VisibilityWalker walker(settings);
    // A fixed seed, so every run moves the same sequence of shapes.
    std::mt19937 rng(1);
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        for (int i = 0; i < 100; ++i) {
            // Picks may repeat, so fewer than 100 distinct shapes can move in a frame.
            Shape* s = scene.shapes[rng() % scene.shapes.size()];
            const Vector3 p = s->getTranslation();
            // Only the height changes, to the growing t, so each move is a real change that must
            // invalidate the path above the shape.
            s->setTranslation(Vector3(p.x, t, p.z));
        }
        view.shapes = 0;
        walker.collectVisibleNodes(view, *scene.root, false, view.camera);
        benchmark::DoNotOptimize(view.shapes);
    }
    state.counters["time_per_node"] = benchmark::Counter(static_cast<double>(scene.nodeCount()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_VisibilityWalkWithMovingShapes)->Unit(benchmark::kMillisecond);

// A grid of n x n quads (2 n^2 triangles) in shuffled triangle order, as
// exporters often leave it.
std::vector<uint32_t> shuffledGrid(int n, uint32_t& vertexCount) {
    vertexCount = static_cast<uint32_t>((n + 1) * (n + 1));
    std::vector<uint32_t> indices;
    indices.reserve(static_cast<size_t>(n) * n * 6);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Same quad layout as the vertex grid: i is the quad's top-left vertex, i + n + 1 the
            // one below it and i + n + 2 the diagonal.
            const uint32_t i = static_cast<uint32_t>(z * (n + 1) + x);
            indices.insert(indices.end(), {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2});
        }
    std::mt19937 rng(5);
    const size_t t = indices.size() / 3;
    // Fisher-Yates shuffle over whole triangles: swapping three indices at a time keeps each
    // triangle and its winding intact.
    for (size_t i = t - 1; i > 0; --i) {
        const size_t j = rng() % (i + 1);
        for (int k = 0; k < 3; ++k) std::swap(indices[3 * i + k], indices[3 * j + k]);
    }
    return indices;
}

// ACMR: vertices transformed per triangle with a 64-entry FIFO cache.
double acmr(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
    // Stamps start at -1000, so every vertex's first use is a miss.
    std::vector<int64_t> stamp(vertexCount, -1000);
    int64_t clock = 0, misses = 0;
    for (uint32_t v : indices)
        if (clock - stamp[v] > 64) {
            // The clock advances only on misses, so a vertex stays resident until 64 newer loads
            // have passed it, as in a 64-entry FIFO.
            stamp[v] = clock++;
            ++misses;
        }
    // Indices 0,1,2,1,2,3 give 4 misses over 2 triangles, an ACMR of 2.0.
    return static_cast<double>(misses) / (indices.size() / 3);
}

void BM_VertexCacheReorder(benchmark::State& state) {
    uint32_t vertexCount;
    // range(0) is the grid size n, so 708 gives 2 * 708^2 = 1,002,528 triangles.
    const std::vector<uint32_t> original = shuffledGrid(static_cast<int>(state.range(0)), vertexCount);
    VertexCacheOptimizer optimizer;
    std::vector<uint32_t> indices;
    for (auto _ : state) {
        // optimize() reorders in place, so every iteration restores the shuffled input, untimed.
        state.PauseTiming();
        indices = original;
        state.ResumeTiming();
        optimizer.optimize(indices.data(), indices.size() / 3, vertexCount);
    }
    state.counters["triangles"] = static_cast<double>(original.size() / 3);
    // "after" is measured on the last iteration's output.
    state.counters["acmr_before"] = acmr(original, vertexCount);
    state.counters["acmr_after"] = acmr(indices, vertexCount);
    state.counters["time_per_triangle"] = benchmark::Counter(static_cast<double>(original.size() / 3),
                                                           benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
// 708 x 708 quads = 1,002,528 triangles; smaller sizes show the scaling.
BENCHMARK(BM_VertexCacheReorder)->Arg(32)->Arg(64)->Arg(128)->Arg(708)->Unit(benchmark::kMillisecond);

void BM_VertexCacheReorderFullScan(benchmark::State& state) {
    uint32_t vertexCount;
    const std::vector<uint32_t> original = shuffledGrid(static_cast<int>(state.range(0)), vertexCount);
    std::vector<uint32_t> indices;
    for (auto _ : state) {
        state.PauseTiming();
        indices = original;
        state.ResumeTiming();
        // Same fresh-copy scheme as above, but with the static full-scan reorder.
        VertexCacheOptimizer::optimizeByFullScan(indices.data(), indices.size() / 3, vertexCount);
    }
    state.counters["triangles"] = static_cast<double>(original.size() / 3);
}
BENCHMARK(BM_VertexCacheReorderFullScan)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// The whole mesh build: reorder, renumber, sphere and buffers.
void BM_BuildMillionTriangleMesh(benchmark::State& state) {
    uint32_t vertexCount;
    TriangleSetData data;
    // The same shuffled million-triangle index order as the largest reorder case.
    data.indices = shuffledGrid(708, vertexCount);
    data.vertexCount = vertexCount;
    data.vertexFlags = TriangleSetData::NORMAL | TriangleSetData::UV0;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    data.positions.resize(vertexCount * 3);
    for (float& p : data.positions) p = u(rng) * 100.0f;
    // Every normal is (0.57735, 0.57735, 0.57735), which has unit length.
    data.normals.assign(vertexCount * 3, 0.57735f);
    data.uvs[0].resize(vertexCount * 2);
    for (float& t : data.uvs[0]) t = u(rng);
    data.subsets.push_back({0, vertexCount, 0, static_cast<uint32_t>(data.indices.size())});
    // The geometry builds its buffers against a recording device rather than a GPU.
    RecordingRenderDevice device;
    for (auto _ : state) {
        // Constructed and destroyed inside the loop, so the timing includes tear-down.
        IndexedTriangleSetGeometry geometry("big", data, &device);
        benchmark::DoNotOptimize(geometry.getVertexBuffer());
    }
    state.counters["triangles"] = static_cast<double>(data.indices.size() / 3);
}
BENCHMARK(BM_BuildMillionTriangleMesh)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
