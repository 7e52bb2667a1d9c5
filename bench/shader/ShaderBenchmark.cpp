// Shader builder and material costs on this machine's GL (Mesa llvmpipe):
//  - findShaders for a key already built (the per-item cost in a frame);
//  - a cold build: key defines, preprocessing the library, compiling both
//    programs and writing their cache files;
//  - a build from the profile cache (a later run of the engine);
//  - preprocessing alone;
//  - Material::bind + setParameters for one object with two lights.

#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "render/Texture.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/shader/Material.h"
#include "render/shader/Shader.h"
#include "render/shader/ShaderBuilder.h"
#include "scenegraph/LightSource.h"

#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

SdlGLRenderDevice* g_device = nullptr;
std::string g_cacheRoot;

// All keys share the same lit features. Only w[1] varies with variant, so different variants give
// different keys.
ShaderKey litKey(int variant) {
    ShaderKey k;
    k.w[0] = ShaderKey::AMBIENT | ShaderKey::DIFFUSE | ShaderKey::SPECULAR | ShaderKey::ALBEDO_MAP |
             ShaderKey::NORMAL_MAP;
    k.setLightCount(ShaderKey::POINT, 1);
    k.setLightCount(ShaderKey::DIRECTIONAL, 1);
    k.w[1] = static_cast<uint32_t>(variant);  // carried, not used by the source
    return k;
}

// Deletes any earlier folder of this name under g_cacheRoot, so the builder starts with an empty
// profile cache. The command's result is ignored, and the returned path ends in a slash.
std::string freshCache(const char* name) {
    const std::string dir = g_cacheRoot + name + "/";
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) {
    }
    return dir;
}

void BM_FindShadersCacheHit(benchmark::State& state) {
    std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(g_device, freshCache("hit"), true);
    Shader *vs, *fs;
    for (int i = 0; i < 16; ++i) builder->findShaders(litKey(i), vs, fs);  // 16 keys in the maps
    // Key 7 was already built by the warm-up loop, so every timed lookup is a hit.
    const ShaderKey key = litKey(7);
    for (auto _ : state) {
        bool ok = builder->findShaders(key, vs, fs);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(vs);
    }
}
BENCHMARK(BM_FindShadersCacheHit);

// Every iteration builds a key the builder has not seen, into an empty
// profile cache.
void BM_ColdBuild(benchmark::State& state) {
    std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(g_device, freshCache("cold"), true);
    int n = 0;
    for (auto _ : state) {
        ShaderKey key = litKey(0);
        // A different source each time: vary the fog and light counts.
        key.setFogMode(1 + n % 3);
        // Fog cycles through 1, 2, 3 and the spot count steps every 3 iterations. The
        // point-specular count steps every 15, so 75 keys pass before one repeats. For example, n
        // = 19 gives fog 2, one spot and one point-specular light.
        key.setLightCount(ShaderKey::SPOT, (n / 3) % 5);
        key.setLightCount(ShaderKey::POINT_SPECULAR_ONLY, (n / 15) % 5);
        ++n;
        Shader *vs, *fs;
        if (!builder->findShaders(key, vs, fs)) state.SkipWithError("build failed");
    }
}
BENCHMARK(BM_ColdBuild)->Unit(benchmark::kMillisecond)->Iterations(20);

// A later run: the key is in the profile cache on disk.
void BM_BuildFromProfileCache(benchmark::State& state) {
    const std::string dir = freshCache("warm");
    {
        std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(g_device, dir, true);
        Shader *vs, *fs;
        builder->findShaders(litKey(0), vs, fs);
    }
    for (auto _ : state) {
        std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(g_device, dir, true);
        Shader *vs, *fs;
        // A nonzero compile count means the programs were compiled rather than loaded, and that is
        // reported as an error.
        if (!builder->findShaders(litKey(0), vs, fs) || builder->getNumCompiled() != 0)
            state.SkipWithError("not loaded from the cache");
    }
}
BENCHMARK(BM_BuildFromProfileCache)->Unit(benchmark::kMillisecond);

void BM_PreprocessLibrary(benchmark::State& state) {
    std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(g_device, freshCache("pp"), true);
    std::string out;
    for (auto _ : state) {
        // Clearing on each pass makes the bytes counter report the size of one build's output.
        out.clear();
        if (!builder->buildSource(litKey(0), out)) state.SkipWithError("preprocess failed");
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PreprocessLibrary)->Unit(benchmark::kMicrosecond);

void BM_MaterialBindAndSetParameters(benchmark::State& state) {
    std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(g_device, freshCache("material"), true);
    const unsigned char texel[4] = {128, 128, 255, 255};
    TextureDesc td;
    td.width = td.height = 1;
    td.format = PF_BYTE_RGB24;
    td.data = texel;
    Texture* normalMap = new Texture("normal", g_device->createTexture(td), false);
    // The texture and material are reference counted. Each addRef here is matched by a release at
    // the end of the benchmark.
    normalMap->addRef();
    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    desc.normalMap.texture = normalMap;
    desc.specularColor[0] = desc.specularColor[1] = desc.specularColor[2] = 1.0f;
    Material* material = new Material(desc, g_device, builder.get());
    material->addRef();

    LightParameters point;
    point.type = LightParameters::POINT;
    point.range = 10.0f;
    LightSource pointLight("point", point, false);
    LightParameters sun;
    sun.type = LightParameters::DIRECTIONAL;
    LightSource sunLight("sun", sun, false);
    MaterialLight lights[2];
    lights[0].light = &sunLight;
    lights[1].light = &pointLight;
    // The key comes from the material's stage and then gets counts for the two lights. This makes
    // the shaders match the lights passed through object.lights.
    ShaderKey key = material->getStageKey(MaterialStageSwitches(), 0, 0, 0);
    materiallights::setKeyLightCounts(key, lights, 2);
    Shader *vs, *fs;
    if (!builder->findShaders(key, vs, fs)) {
        state.SkipWithError("no shaders");
        return;
    }
    MaterialFrameState frame;
    frame.cameraPosition = Vector3(0, 0, 5);
    frame.view = Matrix4::translation(Vector3(0, 0, -5));
    MaterialObjectState object;
    object.lights = lights;
    object.numLights = 2;
    // The programs are bound once outside the loop and unbound after it, so the timing covers only
    // the material calls.
    g_device->bindVertexShader(vs->getProgram());
    g_device->bindFragmentShader(fs->getProgram());
    for (auto _ : state) {
        material->bind(vs, fs, frame, 0);
        // Element 12 changes on every pass, so each setParameters call receives a different model
        // matrix.
        object.modelMatrix[12] += 0.001f;
        material->setParameters(object, frame);
        material->unbind();
    }
    g_device->unbindVertexShader();
    g_device->unbindFragmentShader();
    material->release();
    normalMap->release();
}
BENCHMARK(BM_MaterialBindAndSetParameters);

}  // namespace

int main(int argc, char** argv) {
    // The last argument is 0, so a video driver already set in the environment is kept.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char pattern[] = "/tmp/tolvex_shader_bench_XXXXXX";
    const char* root = mkdtemp(pattern);
    // Falls back to /tmp when mkdtemp fails. The trailing slash lets freshCache append folder
    // names directly.
    g_cacheRoot = std::string(root ? root : "/tmp") + "/";
    // Shader sources are then read from the engine's data folder under the source tree.
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(std::string(TOLVEX_SOURCE_DIR) + "/data/", 0));
    g_device = new SdlGLRenderDevice();
    // Without a device or a window the program exits with 1 before any benchmark runs.
    if (!g_device->init(false)) return 1;
    RenderWindowDesc desc;
    desc.width = desc.height = 64;
    desc.fullscreen = false;
    desc.windowStyle = 1;
    desc.vsync = false;
    IRenderWindow* window = g_device->createRenderWindow(desc);
    if (!window) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete window;
    delete g_device;
    SDL_Quit();
    const std::string command = "rm -rf '" + g_cacheRoot + "'";
    return std::system(command.c_str()) == 0 ? 0 : 0;
}
