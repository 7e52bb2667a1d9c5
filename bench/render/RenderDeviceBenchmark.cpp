// Render device figures on this machine's GL (Mesa llvmpipe headless):
//  - compile time of a ~300-line Cg shader pair through our Cg layer and
//    the driver, the first one in the process (cold) and later ones (warm);
//  - draw calls per second of small meshes, each with a material bind
//    (textures, parameter blocks for both programs, buffers).

#include "UberShader.h"

#include "render/device/CgCompiler.h"
#include "render/device/GLFunctions.h"
#include "render/device/SdlGLRenderDevice.h"

#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// main sets these before any benchmark runs, and every benchmark uses g_device.
SdlGLRenderDevice* g_device = nullptr;
IRenderWindow* g_window = nullptr;

// The same source is compiled as one stage: the vertex stage uses main_vp and the vertex shader
// version, and the fragment stage uses main_fp and the fragment version. Callers take ownership of
// the result and treat null as a failed compile.
IShaderObject* createProgram(const char* source, bool vertex) {
    ShaderDesc d;
    d.source = source;
    d.entry = vertex ? "main_vp" : "main_fp";
    if (vertex)
        d.vertexVersion = g_device->getVertexShaderVersion();
    else
        d.fragmentVersion = g_device->getFragmentShaderVersion();
    return g_device->createShader(d);
}

// The first compile pays for glslang's built-in tables: measured once.
void BM_CompileShaderPairCold(benchmark::State& state) {
    // Iterations(1) together with registration before the warm case makes this the process's first
    // compile, since main compiles nothing.
    for (auto _ : state) {
        std::unique_ptr<IShaderObject> vp(createProgram(kUberShaderSource, true));
        std::unique_ptr<IShaderObject> fp(createProgram(kUberShaderSource, false));
        if (!vp || !fp) state.SkipWithError("compile failed");
        // glFinish blocks until the driver has finished its work, so compile and link time inside
        // the driver is counted.
        gldevice::gl.Finish();
    }
}
BENCHMARK(BM_CompileShaderPairCold)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CompileShaderPairWarm(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<IShaderObject> vp(createProgram(kUberShaderSource, true));
        std::unique_ptr<IShaderObject> fp(createProgram(kUberShaderSource, false));
        if (!vp || !fp) state.SkipWithError("compile failed");
        gldevice::gl.Finish();
    }
}
BENCHMARK(BM_CompileShaderPairWarm)->Unit(benchmark::kMillisecond);

// Our layer alone (Cg -> GLSL with the register map), without the driver.
void BM_TranslateShaderPair(benchmark::State& state) {
    for (auto _ : state) {
        CgCompileResult vp, fp;
        // The && skips the fragment translation when the vertex one fails.
        bool ok = CgCompiler::compile(kUberShaderSource, "main_vp", true, 0, vp) &&
                  CgCompiler::compile(kUberShaderSource, "main_fp", false, 0, fp);
        if (!ok) state.SkipWithError("translation failed");
        benchmark::DoNotOptimize(vp.glsl.data());
    }
}
BENCHMARK(BM_TranslateShaderPair)->Unit(benchmark::kMillisecond);

// The vertex stage scales texture coordinates by In.uvScale.xy. The fragment stage multiplies the
// base texture by the detail texture tiled four times, then blends toward In.fogColor. The
// parameter names set below must match these uniforms.
const char* kMaterialShader = R"(
struct VS_INPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
    uniform float4x4 modelViewProjMatrix;
    uniform float4 uvScale;
};
struct VS_OUTPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
};
VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    Out.position = mul(In.modelViewProjMatrix, In.position);
    Out.texCoord = In.texCoord * In.uvScale.xy;
    return Out;
}
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform sampler2D baseMap : TEXUNIT0;
    uniform sampler2D detailMap : TEXUNIT1;
    uniform float4 diffuse;
    uniform float4 fogColor;
};
float4 main_fp(FS_INPUT In) : COLOR {
    float4 c = tex2D(In.baseMap, In.texCoord) * tex2D(In.detailMap, In.texCoord * 4.0);
    return lerp(In.fogColor, c * In.diffuse, 0.9);
}
)";

// base and detail point into the benchmark's textures vector without owning them, while the
// parameter blocks are owned.
struct Material {
    ITextureObject* base;
    ITextureObject* detail;
    std::unique_ptr<IShaderParameters> vertexParams;
    std::unique_ptr<IShaderParameters> fragmentParams;
};

// Draws of a 2-triangle mesh, each with its own material bind and matrix.
void BM_DrawCallsWithMaterialBind(benchmark::State& state) {
    // SetItemsProcessed counts these draws per iteration, so the rate is in draws per second.
    const int kMeshes = 1000;
    std::unique_ptr<IShaderObject> vp(createProgram(kMaterialShader, true));
    std::unique_ptr<IShaderObject> fp(createProgram(kMaterialShader, false));
    if (!vp || !fp) {
        state.SkipWithError("compile failed");
        return;
    }
    // Each of the four vertices has five floats, xyz followed by uv, matching the FLOAT3 position
    // and FLOAT2 texCoords[0] declaration.
    const float quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
    const unsigned short indices[] = {0, 1, 2, 0, 2, 3};
    std::vector<std::unique_ptr<IVertexBuffer>> meshes;
    BufferDesc vb;
    vb.data = quad;
    vb.size = sizeof(quad);
    // There are 16 identical buffers so that consecutive draws (i % 16) switch vertex buffers.
    for (int i = 0; i < 16; ++i) meshes.emplace_back(g_device->createVertexBuffer(vb));
    BufferDesc ib;
    ib.data = indices;
    ib.size = sizeof(indices);
    std::unique_ptr<IIndexBuffer> indexBuffer(g_device->createIndexBuffer(ib));
    VertexDeclarationDesc dd;
    dd.position.format = VEF_FLOAT3;
    dd.texCoords[0].format = VEF_FLOAT2;
    std::unique_ptr<IVertexDeclaration> decl(g_device->createVertexDeclaration(dd));

    std::vector<std::unique_ptr<ITextureObject>> textures;
    // A 16 × 16 RGBA texture takes 1,024 bytes.
    std::vector<unsigned char> texels(16 * 16 * 4);
    for (int t = 0; t < 8; ++t) {
        // Each value wraps into a byte: for example, t = 0 and k = 100 give 300, which becomes 44.
        // Each texture's contents differ.
        for (size_t k = 0; k < texels.size(); ++k) texels[k] = static_cast<unsigned char>(k * (t + 3));
        TextureDesc td;
        td.width = td.height = 16;
        td.format = PF_BYTE_RGBA32;
        td.data = texels.data();
        td.maxMipLevels = 4;
        td.mipFilter = FILTER_LINEAR;
        textures.emplace_back(g_device->createTexture(td));
    }
    std::vector<Material> materials(8);
    for (int m = 0; m < 8; ++m) {
        materials[m].base = textures[m].get();
        // The detail texture is a different one: for example, m = 6 gives texture 1.
        materials[m].detail = textures[(m + 3) % 8].get();
        materials[m].vertexParams.reset(vp->createShaderParameters());
        materials[m].fragmentParams.reset(fp->createShaderParameters());
        const float uv[4] = {1.0f + m, 1.0f, 0, 0};
        const float diffuse[4] = {0.5f + 0.05f * m, 0.8f, 0.9f, 1.0f};
        const float fog[4] = {0.2f, 0.3f, 0.4f, 1.0f};
        materials[m].vertexParams->setVector("In.uvScale", uv);
        materials[m].fragmentParams->setVector("In.diffuse", diffuse);
        materials[m].fragmentParams->setVector("In.fogColor", fog);
    }
    // The matrix index is looked up once and then set by index on every draw.
    const int mvpIndex = vp->getParameterIndex("In.modelViewProjMatrix");

    // The programs and index buffer are bound once, outside the timed loop.
    g_device->bindVertexShader(vp.get());
    g_device->bindFragmentShader(fp.get());
    g_device->disableDepthTest();
    g_device->setIndexBuffer(indexBuffer.get());
    float matrix[16] = {0.02f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        for (int i = 0; i < kMeshes; ++i) {
            // The material (i % 8) and mesh (i % 16) change on every draw.
            Material& mat = materials[i % 8];
            // Material bind.
            g_device->setTexture(0, mat.base);
            g_device->setTexture(1, mat.detail);
            // With a scale of 0.02 each quad is 0.04 wide. The 32 × 32 positions run from -0.95 to
            // 0.91; for example, i = 33 lands at (-0.89, -0.89).
            matrix[12] = -0.95f + 0.06f * (i % 32);
            matrix[13] = -0.95f + 0.06f * ((i / 32) % 32);
            mat.vertexParams->setMatrixByIndex(mvpIndex, matrix);
            g_device->applyProgramParameters(false, mat.vertexParams.get());
            g_device->applyProgramParameters(true, mat.fragmentParams.get());
            // Geometry.
            g_device->setVertexBuffer(meshes[i % 16].get());
            g_device->beginGeometry(decl.get());
            g_device->drawPrimitives(6, 0, PRIM_TRIANGLES);
            g_device->endGeometry();
        }
        gldevice::gl.Finish();  // without it the figure measures queueing only
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
    // This is one extra draw outside timing. The loop's last draw used material 7 and mesh 7, so
    // this draw with material 1 and mesh 1 changes every binding, and its call count is what
    // gl_calls_per_draw reports.
    const uint64_t before = gldevice::g_glCallCount;
    {
        Material& mat = materials[1];
        g_device->setTexture(0, mat.base);
        g_device->setTexture(1, mat.detail);
        mat.vertexParams->setMatrixByIndex(mvpIndex, matrix);
        g_device->applyProgramParameters(false, mat.vertexParams.get());
        g_device->applyProgramParameters(true, mat.fragmentParams.get());
        g_device->setVertexBuffer(meshes[1].get());
        g_device->beginGeometry(decl.get());
        g_device->drawPrimitives(6, 0, PRIM_TRIANGLES);
        g_device->endGeometry();
    }
    state.counters["gl_calls_per_draw"] = static_cast<double>(gldevice::g_glCallCount - before);
    // Textures, buffers and programs are unbound so that no state from this benchmark stays bound
    // after it.
    g_device->setTexture(0, nullptr);
    g_device->setTexture(1, nullptr);
    g_device->setIndexBuffer(nullptr);
    g_device->unbindVertexShader();
    g_device->unbindFragmentShader();
}
BENCHMARK(BM_DrawCallsWithMaterialBind)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The last argument, 0, keeps any SDL_VIDEODRIVER already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_device = new SdlGLRenderDevice();
    if (!g_device->init(false)) return 1;
    RenderWindowDesc desc;
    desc.width = 640;
    desc.height = 480;
    desc.fullscreen = false;
    desc.windowStyle = 1;
    desc.vsync = false;
    // Without a window the program exits with status 1 before running any benchmark.
    g_window = g_device->createRenderWindow(desc);
    if (!g_window) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    g_device->setViewport(0, 0, 640, 480);
    // The renderer name is printed before the results.
    std::printf("renderer: %s\n", g_device->getRendererName().c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window is freed before the device, and SDL_Quit comes last.
    delete g_window;
    delete g_device;
    SDL_Quit();
    return 0;
}
