// Scene renderer figures.
// - LoadSceneFile200kTriangles: loadI3DFile of a file holding one mesh of
//   200,000 triangles (parse, build, vertex-cache order; no GPU buffers).
// - RenderFrame10000Shapes: SceneRenderer::render for 10,000 shapes on
//   Mesa (offscreen GL). The "CPU" column is the main thread's CPU time:
//   the renderer's walks, queues, sorting, material binds and GL calls,
//   apart from llvmpipe's rasterizer threads; the GPU wait (glFinish)
//   runs outside the timed region.

#include "SceneFileWriter.h"
#include "support/OffscreenGL.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "platform/Platform.h"
#include "render/Texture.h"
#include "render/device/IRenderWindow.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/MaterialDesc.h"
#include "render/shader/Material.h"
#include "render/shader/ShaderBuilder.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

#include <SDL2/SDL.h>
#include <expat.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A grid of (n + 1)^2 vertices and 2 n^2 triangles.
TriangleSetData grid(int n) {
    // Vertices are laid out row by row, z (j) outer and x (i) inner, so vertex (i, j) has index j
    // * (n + 1) + i; for n = 2 that gives 9 vertices and 8 triangles.
    TriangleSetData d;
    d.vertexFlags = TriangleSetData::NORMAL | TriangleSetData::UV0;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Both coordinates run from 0 to 1, so n must be positive; they also serve directly as
            // the UVs.
            const float x = static_cast<float>(i) / n, z = static_cast<float>(j) / n;
            // The mesh spans 0..100 in x and z, and its height follows sin*cos within [-1, 1], so
            // the surface is not flat.
            d.positions.insert(d.positions.end(), {x * 100.0f, std::sin(x * 20.0f) * std::cos(z * 20.0f), z * 100.0f});
            d.normals.insert(d.normals.end(), {0.0f, 1.0f, 0.0f});
            d.uvs[0].insert(d.uvs[0].end(), {x, z});
        }
    // Must equal positions.size() / 3, because the subset below copies it.
    d.vertexCount = static_cast<uint32_t>((n + 1) * (n + 1));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Quad corners: a is the current vertex, b the one to its right, c the one in the next
            // row and e diagonal; for n = 2, i = j = 0 this gives a=0, b=1, c=3, e=4, and the
            // triangles are (0,3,1) and (1,3,4).
            const uint32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, e = c + 1;
            d.indices.insert(d.indices.end(), {a, c, b, b, c, e});
        }
    // One subset covers every vertex and index, so the whole grid is a single mesh.
    TriangleSetData::Subset s;
    s.vertexCount = d.vertexCount;
    s.indexCount = static_cast<uint32_t>(d.indices.size());
    d.subsets.push_back(s);
    return d;
}

// The benchmark scene: one mesh of 200,978 triangles, written once.
const std::string& benchmarkSceneFolder() {
    // A function-local static initialised by a lambda, so the file is written only on the first
    // call in the process; later calls return the same folder without touching the disk.
    static const std::string folder = [] {
        const std::string made = benchScratchFolder("tolvex_bench_renderer");
        std::ofstream out(made + "big.i3d", std::ios::binary);
        // The single triangle set gets shape id 1, which the Scene element then references, so the
        // loader builds exactly one Shape.
        out << "<?xml version=\"1.0\"?>\n<i3D name=\"big\" version=\"1.6\">\n<Shapes>\n"
            << triangleSetXml("terrainMesh", 1, grid(317), false)  // 2 x 317^2 = 200,978 triangles
            << "</Shapes>\n<Scene><Shape name=\"mesh\" shapeId=\"1\"/></Scene>\n</i3D>\n";
        return made;
    }();
    return folder;
}

// Opening at the end makes tellg return the byte count; if the file cannot be opened, tellg
// returns -1.
int64_t fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<int64_t>(in.tellg());
}

void LoadSceneFile200kTriangles(benchmark::State& state) {
    const std::string folder = benchmarkSceneFolder();
    // Only this native loader rooted at the scratch folder is registered, so the relative name
    // "big.i3d" resolves to the generated file.
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder, 0));
    // Built once outside the loop, so only load and destroy are timed.
    const I3DLoader loader{SceneLoadServices()};
    for (auto _ : state) {
        TransformGroup* root = loader.load("big.i3d", false);
        // A failed load records an error and leaves the loop instead of timing failures.
        if (!root) {
            state.SkipWithError("load failed");
            break;
        }
        // Each iteration destroys what it loaded, so every load starts from the same state and
        // memory does not build up over the five runs.
        destroyEntity(root);
    }
    // Matches grid(317): 2 * 317 * 317 = 200,978.
    state.counters["triangles"] = 2.0 * 317 * 317;
    // Iterations times file size gives the bytes-per-second column.
    state.SetBytesProcessed(state.iterations() * fileSize(folder + "big.i3d"));
    // Removes the loader so later benchmarks do not resolve names against this folder.
    FileSystem::instance().clearFileLoaders();
}
BENCHMARK(LoadSceneFile200kTriangles)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor a loader can approach: Expat over the same file, every number
// of every attribute converted with strtof, nothing built.
void ExpatStrtofBaseline(benchmark::State& state) {
    // The file is read into memory once before timing, so the loop measures only parsing and
    // number conversion.
    const std::string path = benchmarkSceneFolder() + "big.i3d";
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        double sum = 0.0;
        // A fresh parser per iteration, so no parse state carries over from the previous pass.
        XML_Parser parser = XML_ParserCreate(nullptr);
        // The running sum reaches the handler as user data; the handler is a capture-less lambda,
        // so it can convert to Expat's plain function pointer.
        XML_SetUserData(parser, &sum);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char*, const XML_Char** attributes) {
                // Attributes come as name/value pairs ending in a null name; each value is scanned
                // with strtof until no characters are consumed, so "0 1 2.5" adds 3.5 and a
                // non-numeric value adds nothing.
                double& total = *static_cast<double*>(data);
                for (const XML_Char** a = attributes; *a; a += 2) {
                    const char* p = a[1];
                    char* end = nullptr;
                    for (;;) {
                        const float v = std::strtof(p, &end);
                        if (end == p) break;
                        total += v;
                        p = end;
                    }
                }
            },
            nullptr);
        // The whole buffer goes in one call, marked as the final piece.
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
        XML_ParserFree(parser);
        // Keeps the sum live so the conversions cannot be optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(ExpatStrtofBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

// A cube centred at the origin with side 1 and 4 vertices per face (24 in all, 36 indices), so
// each face has its own normal and UVs.
TriangleSetData box() {
    TriangleSetData d;
    d.vertexFlags = TriangleSetData::NORMAL | TriangleSetData::UV0;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        // Two axes perpendicular to the normal.
        const int a = (f / 2 + 1) % 3, b = (f / 2 + 2) % 3;
        // Index of this face's first vertex, taken before its four vertices are added.
        const uint32_t base = d.vertexCount;
        for (int c = 0; c < 4; ++c) {
            // Starts at the face centre, 0.5 along the normal.
            float p[3] = {n[f][0] * 0.5f, n[f][1] * 0.5f, n[f][2] * 0.5f};
            // Corners c = 0..3 are (-,-), (+,-), (+,+), (-,+) in (a, b), going round the quad.
            p[a] = (c == 1 || c == 2) ? 0.5f : -0.5f;
            p[b] = c >= 2 ? 0.5f : -0.5f;
            d.positions.insert(d.positions.end(), {p[0], p[1], p[2]});
            d.normals.insert(d.normals.end(), {n[f][0], n[f][1], n[f][2]});
            // Maps the corner's [-0.5, 0.5] coordinates onto [0, 1] UVs.
            d.uvs[0].insert(d.uvs[0].end(), {p[a] + 0.5f, p[b] + 0.5f});
            ++d.vertexCount;
        }
        // Odd faces have negative normals but the same a/b axes as their positive pair, so
        // reversing the order keeps each triangle's counter-clockwise side facing along its
        // normal; for f = 0, edges along y and y + z cross to +x.
        const bool flip = (f % 2) == 1;
        if (!flip)
            d.indices.insert(d.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            d.indices.insert(d.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    TriangleSetData::Subset s;
    s.vertexCount = d.vertexCount;
    s.indexCount = static_cast<uint32_t>(d.indices.size());
    d.subsets.push_back(s);
    return d;
}

void RenderFrame10000Shapes(benchmark::State& state) {
    // Without an offscreen GL device the benchmark is skipped rather than failed.
    OffscreenGL gl;
    if (!gl.open("tolvex_bench_renderer", 640, 480)) {
        state.SkipWithError("no GL device");
        return;
    }
    SdlGLRenderDevice* device = gl.device;
    IRenderWindow* window = gl.window;
    const std::string& folder = gl.folder;
    {
        // The ShaderBuilder writes its program cache under the device's folder.
        std::unique_ptr<ShaderBuilder> builder = ShaderBuilder::create(device, folder + "shader_cache/", true);
        // The renderer and builder live in this block, so they are destroyed before gl.close()
        // tears down the device.
        SceneRenderer renderer(device, builder.get());
        auto* root = new TransformGroup("root");
        auto* camera = new Camera("camera", 60.0f, 0.5f, 1000.0f);
        // The camera stands past the far edge of the 0..198 box grid and pitches down over it.
        camera->setTranslation(Vector3(100.0f, 60.0f, 230.0f));
        camera->setRotation(Vector3(-0.35f, 0.0f, 0.0f));
        root->addChild(camera);
        // render() reads the root and camera from this singleton, which is reset before the root
        // is deleted.
        RenderContext::instance().setRootNode(root);
        RenderContext::instance().setCamera(camera);

        // One geometry is shared by all 10,000 shapes.
        Geometry* geometry = new IndexedTriangleSetGeometry("box", box(), device);
        std::vector<Material*> materials;
        // Four materials with diffuse red 0.3, 0.5, 0.7 and 0.9; odd ones get specular 0.5 and
        // even ones none, so shapes alternate between shader variants.
        for (int m = 0; m < 4; ++m) {
            MaterialDesc md;
            md.hasDiffuseColor = true;
            md.diffuseColor[0] = 0.3f + 0.2f * m;
            md.specularColor[0] = md.specularColor[1] = md.specularColor[2] = m % 2 ? 0.5f : 0.0f;
            materials.push_back(new Material(md, device, builder.get()));
            // The extra reference is dropped by release() after the scene is deleted.
            materials.back()->addRef();
        }
        // A 100 x 100 grid with spacing 2; i = 250 sits at x = 100, z = 4 and uses material 2.
        for (int i = 0; i < 10000; ++i) {
            auto* shape = new Shape("box" + std::to_string(i));
            shape->setGeometry(geometry);
            shape->addMaterial(materials[i % 4]);
            shape->setTranslation(Vector3((i % 100) * 2.0f, 0.5f, (i / 100) * 2.0f));
            root->addChild(shape);
        }
        // One directional light and two point lights of range 40 over opposite parts of the grid.
        const struct {
            int type;
            Vector3 at;
            float range;
        } lights[] = {{LightParameters::DIRECTIONAL, Vector3(0, 50, 0), 10000.0f},
                      {LightParameters::POINT, Vector3(50, 5, 50), 40.0f},
                      {LightParameters::POINT, Vector3(150, 5, 150), 40.0f}};
        for (const auto& l : lights) {
            LightParameters p;
            p.type = l.type;
            p.range = l.range;
            auto* light = new LightSource("light", p);
            light->setTranslation(l.at);
            light->setRotation(Vector3(-0.9f, 0.3f, 0.0f));
            root->addChild(light);
        }
        // Compiles the programs outside the timed frames.
        std::vector<unsigned char> pixels(static_cast<size_t>(window->getPixelDataSize()));
        // An untimed first frame, read back, so shader compilation and first-use costs fall before
        // measurement.
        renderer.render(640, 480, 640.0f / 480.0f);
        window->readPixels(pixels.data(), device);
        for (auto _ : state) {
            renderer.render(640, 480, 640.0f / 480.0f);
            // Only the read-back is excluded; render() itself, with the GL calls it makes, stays
            // timed.
            state.PauseTiming();
            window->readPixels(pixels.data(), device);  // waits for the GPU
            state.ResumeTiming();
        }
        // These are the last frame's statistics; vertexBuffers is reported as the draw-call count.
        state.counters["objects"] = renderer.getStatistics().objects;
        state.counters["drawCalls"] = renderer.getStatistics().vertexBuffers;
        state.counters["materialBinds"] = renderer.getStatistics().materials;
        // Cleanup order: clear the singleton's pointers, delete the scene, drop the material
        // references, then shut down resources while the device is still open.
        RenderContext::instance().reset();
        delete root;
        for (Material* m : materials) m->release();
        ResourceManager::instance().shutdown();
    }
    gl.close();
}
// A fixed 30 frames.
BENCHMARK(RenderFrame10000Shapes)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
