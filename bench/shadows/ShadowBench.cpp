// Shadow map figures on Mesa (offscreen GL), Release.
// - ShadowPass/<light>/<casters>: the CPU time of one light's shadow map
//   per frame (caster culling, queue, sort and draw calls; the benchmark's
//   time), for a grid of casting and receiving balls that the camera, the
//   light's map and the lit stage all hold. Counters: `lit` the main view's
//   lit stages (queue build, sort and draws; with one opaque light only the
//   first lit stage draws) in the same frames, `ratio` shadow / lit,
//   `casterDraws` the shadow draw calls of a frame.
// - DirectionalFit/<warp>: ShadowMapAlgorithm::directional alone for a
//   camera over a 200 x 200 field of receivers and casters.
// - Frame/<shadows>/<casters>: wall time of a whole frame with a
//   directional, a spot and a point light, the GPU wait included, with
//   shadow quality 1 or 0.
// Times are the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID; the
// profiler reads the same clock for the lit stages), so that waits for
// llvmpipe's rasterizer threads are not counted. That clock is a system
// call here: the shader lookup's sections, opened for every queue item,
// are held open around the frame, so that their nested openings do not
// read it.

#include "RendererTestSupport.h"
#include "support/BenchTiming.h"
#include "support/OffscreenGL.h"
#include "base/3d/Projection.h"
#include "base/util/Profiler.h"
#include "render/Texture.h"
#include "render/scene/SceneRenderer.h"
#include "render/scene/ShadowMapAlgorithm.h"
#include "render/scene/ShadowMapGenerator.h"
#include "render/shader/Material.h"
#include "render/shader/MaterialDesc.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kWidth = 640;
const int kHeight = 480;

uint64_t threadCpuNs() { return static_cast<uint64_t>(benchtiming::threadCpuSeconds() * 1e9); }

// The real generator, timed.
class TimedShadowMaps : public IShadowMapGenerator {
public:
    TimedShadowMaps(SceneRenderer& renderer, IRenderDevice& device)
        : m_inner(std::make_unique<ShadowMapGenerator>(renderer, device)) {}
    void generate(RenderView& view, int stage) override {
        const uint64_t start = threadCpuNs();
        m_inner->generate(view, stage);
        ns += threadCpuNs() - start;
    }
    uint64_t ns = 0;

private:
    std::unique_ptr<ShadowMapGenerator> m_inner;
};

// One GL device, shader builder and renderer for the whole run; each
// benchmark builds its scene under it.
struct Rig {
    OffscreenGL gl;
    SdlGLRenderDevice* device = nullptr;
    IRenderWindow* window = nullptr;
    std::unique_ptr<ShaderBuilder> builder;
    std::unique_ptr<SceneRenderer> renderer;
    TimedShadowMaps* shadows = nullptr;
    Material* material = nullptr;
    Geometry* ball = nullptr;
    std::vector<unsigned char> pixels;

    bool open() {
        if (!gl.open("tolvex_bench_shadows", kWidth, kHeight)) return false;
        device = gl.device;
        window = gl.window;
        builder = ShaderBuilder::create(device, gl.folder + "shader_cache/", true);
        renderer = std::make_unique<SceneRenderer>(device, builder.get());
        auto timed = std::make_unique<TimedShadowMaps>(*renderer, *device);
        shadows = timed.get();
        renderer->setShadowMapGenerator(std::move(timed));
        MaterialDesc md;
        md.hasDiffuseColor = true;
        md.diffuseColor[0] = md.diffuseColor[1] = md.diffuseColor[2] = 0.8f;
        material = new Material(md, device, builder.get());
        material->addRef();
        ball = new IndexedTriangleSetGeometry("ball", makeSphereData(0.7f, 8, 6), device);
        ball->addRef();
        pixels.resize(static_cast<size_t>(window->getPixelDataSize()));
        return true;
    }

    void close() {
        if (ball) ball->release();
        if (material) material->release();
        renderer.reset();
        builder.reset();
        ResourceManager::instance().shutdown();
        gl.close();
    }

    // Draws a frame and waits for the GPU.
    void frame() {
        renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        window->readPixels(pixels.data(), device);
    }
};

Rig* g_rig = nullptr;

enum LightKind { DIRECTIONAL = 0, SPOT = 1, POINT = 2, ALL_THREE = 3 };

// A square grid of `count` casting and receiving balls, 2 units apart,
// the camera above one side looking over all of it, and the lights asked
// for, each placed so that its map holds every ball.
class GridScene {
public:
    GridScene(Rig& rig, int count, LightKind lights) {
        m_root = new TransformGroup("root");
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
        const float extent = 2.0f * static_cast<float>(side);
        const float centre = 0.5f * extent;
        auto* camera = new Camera("camera", 60.0f, 0.5f, 4.0f * extent + 100.0f);
        camera->setTranslation(Vector3(centre, 0.6f * extent, 2.0f * extent));
        camera->setRotation(Vector3(-0.45f, 0.0f, 0.0f));
        m_root->addChild(camera);
        for (int i = 0; i < count; ++i) {
            auto* shape = new Shape("ball" + std::to_string(i));
            shape->setGeometry(rig.ball);
            shape->addMaterial(rig.material);
            shape->setShapeFlags(Shape::CASTS_SHADOWS | Shape::RECEIVES_SHADOWS);
            shape->setTranslation(Vector3((i % side) * 2.0f, 0.7f + 0.5f * ((i * 7) % 3), (i / side) * 2.0f));
            m_root->addChild(shape);
        }
        auto add = [&](int type, const Vector3& at, const Vector3& rotation, float range, float cone) {
            LightParameters p;
            p.type = type;
            p.range = range;
            p.coneAngle = cone;
            p.shadowFarDistance = 4.0f * extent + 100.0f;  // every visible ball casts
            p.shadowExtrusionDistance = 100.0f;
            p.flags |= LightParameters::FLAG_CAST_SHADOW_MAP;
            auto* light = new LightSource("light", p);
            light->setTranslation(at);
            light->setRotation(rotation);
            m_root->addChild(light);
        };
        if (lights == DIRECTIONAL || lights == ALL_THREE)
            add(LightParameters::DIRECTIONAL, Vector3(centre, 50.0f, centre), Vector3(-0.9f, 0.3f, 0.0f), 10000.0f,
                60.0f);
        if (lights == SPOT || lights == ALL_THREE)
            add(LightParameters::SPOT, Vector3(centre, 0.6f * extent, centre), Vector3(-1.5707963f, 0.0f, 0.0f),
                2.0f * extent, 120.0f);
        if (lights == POINT || lights == ALL_THREE)
            add(LightParameters::POINT, Vector3(centre, 3.0f, centre), Vector3(0.0f, 0.0f, 0.0f),
                0.8f * extent + 5.0f, 60.0f);
        RenderContext::instance().setRootNode(m_root);
        RenderContext::instance().setCamera(camera);
    }
    ~GridScene() {
        RenderContext::instance().reset();
        delete m_root;
    }

private:
    TransformGroup* m_root;
};

// The main view's queue stages (build, sort, draw) last frame.
double litStagesMs() {
    double total = 0.0;
    for (int id : {profilersection::BuildRenderQueues, profilersection::SortRenderQueues,
                   profilersection::RenderQueue}) {
        int count = 0;
        double time = 0.0, self = 0.0;
        Profiler::instance().getLastFrame(id, count, time, self);
        total += time;
    }
    return total;
}

void ShadowPass(benchmark::State& state) {
    Rig& rig = *g_rig;
    const auto kind = static_cast<LightKind>(state.range(0));
    GridScene scene(rig, static_cast<int>(state.range(1)), kind);
    rig.renderer->setShadowQuality(1.0f);
    rig.frame();  // programs compiled, maps made
    Profiler& profiler = Profiler::instance();
    profiler.setClock(threadCpuNs, 1e6);
    double shadowMs = 0.0, litMs = 0.0;
    for (auto _ : state) {
        rig.shadows->ns = 0;
        profiler.beginFrame();
        // Held open: the lookups' own openings nest and read no clock.
        profiler.openSection(profilersection::FindVertexShader);
        profiler.openSection(profilersection::FindFragmentShader);
        rig.renderer->render(kWidth, kHeight, static_cast<float>(kWidth) / kHeight);
        profiler.closeSection(profilersection::FindFragmentShader);
        profiler.closeSection(profilersection::FindVertexShader);
        profiler.endFrame();
        const double shadow = static_cast<double>(rig.shadows->ns) * 1e-6;
        state.SetIterationTime(shadow * 1e-3);
        shadowMs += shadow;
        litMs += litStagesMs();
        rig.window->readPixels(rig.pixels.data(), rig.device);  // the GPU wait, untimed
    }
    profiler.setClock(nullptr, 0.0);
    const double frames = static_cast<double>(state.iterations());
    state.counters["shadowMs"] = shadowMs / frames;
    state.counters["litMs"] = litMs / frames;
    state.counters["ratio"] = litMs > 0.0 ? shadowMs / litMs : 0.0;
    state.counters["casterDraws"] = rig.renderer->getStatistics().shadowDrawCalls;
    if (rig.renderer->getStatistics().shadowMaps != 1) state.SkipWithError("the light's map was not drawn");
}
BENCHMARK(ShadowPass)
    ->ArgNames({"light", "casters"})
    ->ArgsProduct({{DIRECTIONAL, SPOT, POINT}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

void Frame(benchmark::State& state) {
    Rig& rig = *g_rig;
    GridScene scene(rig, static_cast<int>(state.range(1)), ALL_THREE);
    rig.renderer->setShadowQuality(state.range(0) ? 1.0f : 0.0f);
    rig.frame();
    for (auto _ : state) rig.frame();
    state.counters["shadowMaps"] = rig.renderer->getStatistics().shadowMaps;
    rig.renderer->setShadowQuality(1.0f);
}
BENCHMARK(Frame)
    ->ArgNames({"shadows", "casters"})
    ->ArgsProduct({{0, 1}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The fit of one directional light: a camera 60 units over the corner of a
// 200 x 200 field, the sun low over it.
void DirectionalFit(benchmark::State& state) {
    ShadowMapAlgorithm::DirectionalInput in;
    Matrix4 view;
    ShadowMapAlgorithm::lookAt(Vector3(0.0f, 60.0f, 0.0f), Vector3(0.6f, -0.4f, 0.7f).normalized(),
                               Vector3(0.0f, 1.0f, 0.0f), view);
    view.inverseAffine(in.cameraWorld);
    in.cameraProjection = projection::perspective(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
    in.cameraNear = 0.5f;
    in.lightDirection = Vector3(0.3f, -0.8f, 0.2f);
    in.perspectiveWarp = state.range(0) != 0;
    in.shadowFarDistance = 150.0f;
    in.shadowExtrusionDistance = 100.0f;
    in.receivers.add(Vector3(0.0f, 0.0f, 0.0f));
    in.receivers.add(Vector3(200.0f, 2.0f, 200.0f));
    in.casters.add(Vector3(0.0f, 0.0f, 0.0f));
    in.casters.add(Vector3(200.0f, 12.0f, 200.0f));
    ShadowMapAlgorithm::Workspace work;
    ShadowMapAlgorithm::Result result;
    for (auto _ : state) {
        const bool made = ShadowMapAlgorithm::directional(in, result, work);
        benchmark::DoNotOptimize(made);
        benchmark::DoNotOptimize(result);
    }
    state.counters["warped"] = result.warped ? 1 : 0;
    state.counters["fitted"] = result.fitted ? 1 : 0;
}
BENCHMARK(DirectionalFit)->ArgName("warp")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Rig rig;
    if (!rig.open()) {
        std::fprintf(stderr, "no GL device\n");
        return 1;
    }
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_rig = nullptr;
    rig.close();
    return 0;
}
