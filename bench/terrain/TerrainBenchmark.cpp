// Terrain figures, each with a plain baseline measured in the same run:
// - SetDensityParallelogram / GetDensityParallelogram: a 1024 x 1024 pixel
//   brush on a 4096 x 4096 map of 8 channels (items: pixels), against a
//   plain loop writing / reading the same bytes.
// - TrleSaveAndLoad: a painted 4096 x 4096 map written as TRLE and read
//   back through the file system, against writing and reading its raw
//   bits.
// - TerrainConstruction: a 4097 x 4097 terrain (16-bit PNG height map, two
//   1024 x 1024 weight maps, patch size 33: 16,384 patches) built on the
//   recording device, against decoding its height map alone.
// - LodSelectionFlagsStrips: every patch's level from a moving camera, the
//   neighbour restriction, then each patch's neighbour flags and strip
//   (items: patches), against a plain loop over the patch centres.
// - HeightQueries: bilinear heights at random points (items: queries),
//   against reading the sample below each point.
// - RenderedTerrainFrame: SceneRenderer::render of the whole terrain seen
//   from 450 m up beyond one edge (most patches visible, one draw each), on
//   devices that draw and record nothing, against the same renderer
//   drawing as many plain shapes as patches were visible.
// - FoliageCellRebuild: a foliage cell of 64 x 64 blocks, all planted (4,096
//   plants), placed and written to its vertex buffer again (items: cells),
//   against copying the same 983,040 vertex bytes.
// - FoliageGrowthSweep: one whole growth sweep over a 4096 x 4096 map of 4
//   channels, every pixel a growing plant, frame by frame at 60 frames a
//   second (the slowest frame as a counter), against reading every pixel
//   of the map once.
// - FoliageFieldFrame: SceneRenderer::render of a 256 m x 256 m field at
//   the default density (2 plants per metre, 64 m cells, 50 m view
//   distance) with the camera walking across it at 10 m/s, cells built as
//   they come into view (the slowest frame as a counter), against the same
//   frames without the foliage layer.

#include "support/BenchTiming.h"
#include "RendererTestSupport.h"
#include "support/TestImages.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/BitVector.h"
#include "platform/Platform.h"
#include "render/Texture.h"
#include "render/device/IVertexBuffer.h"
#include "render/device/RecordingRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/Material.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "resource/image/ImageIO.h"
#include "scenegraph/Camera.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"
#include "terrain/DensityMap.h"
#include "terrain/DensityMapChannels.h"
#include "terrain/FoliageTransformGroup.h"
#include "terrain/ITerrainServices.h"
#include "terrain/ParallelogramRasterizer.h"
#include "terrain/TerrainShaders.h"
#include "terrain/TerrainTransformGroup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// ---- density maps --------------------------------------------------------------------------------

struct DensityFixture {
    RefPtr<DensityMap> map;
    std::unique_ptr<DensityMapChannels> channels;
    PixelSpans brush;
    DensityFixture() {
        DensityMapDesc desc;
        desc.numChannels = 8;
        desc.numTypeIndexChannels = 2;
        map.reset(new DensityMap("bench", resourcetype::DensityMap, desc));
        map->create(4096);
        channels = std::make_unique<DensityMapChannels>(map.get(), 2, 4, 1);
        channels->setNewTypeIndexMode(0);
        rasterizeParallelogram(1000.0f, 1000.0f, 1023.0f, 0.0f, 0.0f, 1023.0f, 4096, brush);
    }
};

DensityFixture& density() {
    static DensityFixture fixture;
    return fixture;
}

void SetDensityParallelogram(benchmark::State& state) {
    DensityFixture& d = density();
    uint32_t value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.channels->set(d.brush, 0, 4, value));
        value = (value % 15) + 1;
    }
    state.SetItemsProcessed(state.iterations() * d.brush.pixelCount());
}
BENCHMARK(SetDensityParallelogram)->Unit(benchmark::kMillisecond);

// The same bytes written by a plain loop: the 1024 pixels of 8 bits of
// each row.
void PlainLoopWritingTheBrushBytes(benchmark::State& state) {
    DensityFixture& d = density();
    uint8_t* bytes = d.map->getBits().data();
    uint8_t value = 1;
    for (auto _ : state) {
        for (const PixelSpans::Span& span : d.brush.rows) {
            uint8_t* row = bytes + d.map->pixelBit(span.x0, span.z) / 8;
            for (int x = 0; x <= span.x1 - span.x0; ++x) row[x] = static_cast<uint8_t>(row[x] ^ value);
        }
        benchmark::ClobberMemory();
        ++value;
    }
    state.SetItemsProcessed(state.iterations() * d.brush.pixelCount());
}
BENCHMARK(PlainLoopWritingTheBrushBytes)->Unit(benchmark::kMillisecond);

void GetDensityParallelogram(benchmark::State& state) {
    DensityFixture& d = density();
    for (auto _ : state) benchmark::DoNotOptimize(d.channels->get(d.brush, 0, 4));
    state.SetItemsProcessed(state.iterations() * d.brush.pixelCount());
}
BENCHMARK(GetDensityParallelogram)->Unit(benchmark::kMillisecond);

void PlainLoopReadingTheBrushBytes(benchmark::State& state) {
    DensityFixture& d = density();
    const uint8_t* bytes = d.map->getBits().data();
    for (auto _ : state) {
        long long sum = 0;
        for (const PixelSpans::Span& span : d.brush.rows) {
            const uint8_t* row = bytes + d.map->pixelBit(span.x0, span.z) / 8;
            for (int x = 0; x <= span.x1 - span.x0; ++x) sum += (row[x] >> 2) & 15;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * d.brush.pixelCount());
}
BENCHMARK(PlainLoopReadingTheBrushBytes)->Unit(benchmark::kMillisecond);

// ---- TRLE files ------------------------------------------------------------------------------------

std::string scratchFolder() {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/tolvex_bench_terrain_XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made ? std::string(made) + "/" : std::string("/tmp/");
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder, 10));
    }
    return folder;
}

// A painted map: rectangles of values 0 ... 15 in 4 channels, as brushes
// leave them.
RefPtr<DensityMap> paintedMap() {
    DensityMapDesc desc;
    desc.numChannels = 4;
    RefPtr<DensityMap> map(new DensityMap("painted", resourcetype::DensityMap, desc));
    map->create(4096);
    DensityMapChannels channels(map.get(), 0, 4, -1);
    std::mt19937 random(5);
    PixelSpans spans;
    for (int i = 0; i < 3000; ++i) {
        const float x = static_cast<float>(random() % 4096), z = static_cast<float>(random() % 4096);
        const float w = static_cast<float>(8 + random() % 120), h = static_cast<float>(8 + random() % 120);
        rasterizeParallelogram(x, z, w, 0.0f, 0.0f, h, 4096, spans);
        channels.set(spans, 0, 4, random() % 16);
    }
    return map;
}

void TrleSaveAndLoad(benchmark::State& state) {
    scratchFolder();
    RefPtr<DensityMap> map = paintedMap();
    DensityMapDesc desc;
    desc.numChannels = 4;
    for (auto _ : state) {
        map->save("bench.trle");
        RefPtr<DensityMap> loaded(new DensityMap("bench.trle", resourcetype::DensityMap, desc));
        loaded->load();
        benchmark::DoNotOptimize(loaded->getSize());
    }
    std::vector<char> file;
    FileSystem::instance().readFile("bench.trle", file);
    state.counters["fileMB"] = static_cast<double>(file.size()) / 1.0e6;
}
BENCHMARK(TrleSaveAndLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

// The map's raw bits written and read through the same paths.
void RawBitsSaveAndLoad(benchmark::State& state) {
    const std::string folder = scratchFolder();
    RefPtr<DensityMap> map = paintedMap();
    const std::string bytes(reinterpret_cast<const char*>(map->getBits().data()), map->getBits().byteCount());
    for (auto _ : state) {
        FileSystem::instance().writeFileAtomically("raw.bits", bytes);
        std::vector<char> back;
        FileSystem::instance().readFile("raw.bits", back);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(RawBitsSaveAndLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- the terrain ---------------------------------------------------------------------------------------

class BenchServices : public ITerrainServices {
public:
    explicit BenchServices(IRenderDevice* device) : device(device), shaders(nullptr, false) {}
    IRenderDevice* getRenderDevice() const override { return device; }
    TerrainShaders* getTerrainShaders() override { return &shaders; }
    float getTerrainLodDistanceCoeff() const override { return 1.0f; }
    float getFoliageViewDistanceCoeff() const override { return 1.0f; }
    float getTerrainClockMs() const override { return clock; }
    unsigned getRenderFrame() const override { return frame; }
    DebugLineList* getTerrainDebugLines() override { return nullptr; }
    IRenderDevice* device;
    TerrainShaders shaders;
    float clock = 0.0f;
    unsigned frame = 0;
};

// Writes the 4096 x 4096 height map (padded to 4097) and two weight maps.
void writeTerrainFiles() {
    static bool written = false;
    if (written) return;
    written = true;
    const std::string folder = scratchFolder();
    ImageData height = greyImage(4096, 4096, true, [](int x, int z) {
        return static_cast<int>(30000 + 12000 * std::sin(x / 130.0) * std::cos(z / 170.0) +
                                3000 * std::sin(x / 23.0 + z / 31.0));
    });
    imageio::saveImage(height, "height.png");
    for (int layer = 0; layer < 2; ++layer) {
        ImageData weights = greyImage(1024, 1024, false, [layer](int x, int) { return layer == 0 ? x / 4 : 255 - x / 4; });
        imageio::saveImage(weights, "weights" + std::to_string(layer) + ".png");
    }
    ImageData texture;
    texture.width = texture.height = 8;
    texture.channels = 3;
    texture.imageFormat = ImageData::FormatRGB;
    texture.data.assign(8 * 8 * 3, 100);
    imageio::saveImage(texture, "ground.png");
}

TerrainDesc terrainDesc() {
    TerrainDesc desc;
    desc.heightMap = "height.png";
    desc.unitsPerPixel = 1.0f;
    desc.heightScale = 600.0f;
    desc.patchSize = 33;
    desc.maxLodDistance = 600.0f;
    desc.lodTextureSize = 1024;
    for (int layer = 0; layer < 2; ++layer) {
        TerrainLayerDesc l;
        l.name = "layer" + std::to_string(layer);
        l.detailMap = "ground.png";
        l.weightMap = "weights" + std::to_string(layer) + ".png";
        l.unitSize = 8.0f;
        desc.layers.push_back(l);
    }
    return desc;
}

// The recording device with the calls a frame makes per draw turned into
// nothing: the figures are the engine's CPU time, not a driver's.
// Vertex buffers that take every write into one shared scratch area: the
// engine's side of an upload (one copy of the bytes) without a driver's
// allocation of each new buffer.
class ScratchVertexBuffer : public IVertexBuffer {
public:
    explicit ScratchVertexBuffer(unsigned size) : m_size(size) {}
    void* lock(unsigned, unsigned size, int) override { return area(size); }
    void unlock() override {}
    bool isLocked() const override { return false; }
    bool read(unsigned, unsigned, void*) override { return false; }
    bool write(unsigned offset, unsigned size, const void* data, bool) override {
        if (offset + size > m_size) return false;
        std::memcpy(area(size), data, size);
        return true;
    }
    unsigned getSize() const override { return m_size; }

private:
    static void* area(unsigned size) {
        static std::vector<uint8_t> scratch;
        if (scratch.size() < size) scratch.resize(size);
        return scratch.data();
    }
    unsigned m_size;
};

class SilentDevice : public RecordingRenderDevice {
public:
    SilentDevice() { ScratchVertexBuffer(kCellBytes).lock(0, kCellBytes, 0); }  // the scratch made before any frame
    static constexpr unsigned kCellBytes = 128u * 128u * 240u;
    IVertexBuffer* createVertexBuffer(const BufferDesc& desc) override { return new ScratchVertexBuffer(desc.size); }
    void setTexture(int, ITextureObject*) override {}
    void setTextureWrap(int, int, int, int) override {}
    void setVertexBuffer(IVertexBuffer*) override {}
    void setVertexBuffers(IVertexBuffer* const*, int) override {}
    void setIndexBuffer(IIndexBuffer*) override {}
    void beginGeometry(IVertexDeclaration*) override {}
    void endGeometry() override {}
    void drawPrimitives(int, int, int) override {}
    void bindVertexShader(IShaderObject*) override {}
    void unbindVertexShader() override {}
    void bindFragmentShader(IShaderObject*) override {}
    void unbindFragmentShader() override {}
    void applyProgramParameters(bool, const IShaderParameters*) override {}
    int setProgramParameter(bool isFragment, const std::string& name, const float*) override {
        return getProgramParameterIndex(isFragment, name);
    }
    void setProgramParameterByIndex(bool, int, const float*) override {}
    int setProgramParameterArray(bool isFragment, const std::string& name, const float*, int) override {
        return getProgramParameterIndex(isFragment, name);
    }
    void setProgramParameterArrayByIndex(bool, int, const float*, int) override {}
    int setProgramMatrix(bool isFragment, const std::string& name, const float*) override {
        return getProgramParameterIndex(isFragment, name);
    }
    void setProgramMatrixByIndex(bool, int, const float*) override {}
    void setBlendFunc(int, int) override {}
    void setCullMode(int) override {}
    void setAlphaTest(int, float) override {}
    void setColorWriteMask(bool, bool, bool, bool) override {}
};

// The terrain's materials draw through the device it was built with.
struct TerrainFixture {
    SilentDevice device;
    TextureSettings textures;
    BenchServices services{&device};
    std::unique_ptr<TerrainTransformGroup> node;
    TerrainFixture() {
        writeTerrainFiles();
        textures.device = &device;
        registerTextureResourceLoader(textures);
        node = std::make_unique<TerrainTransformGroup>("terrain", services);
        node->build(terrainDesc());
    }
};

TerrainFixture& terrain() {
    static TerrainFixture fixture;
    return fixture;
}

void TerrainConstruction(benchmark::State& state) {
    writeTerrainFiles();
    RecordingRenderDevice device;
    TextureSettings textures;
    textures.device = &device;
    registerTextureResourceLoader(textures);
    BenchServices services(&device);
    size_t patches = 0;
    for (auto _ : state) {
        auto node = std::make_unique<TerrainTransformGroup>("terrain", services);
        node->build(terrainDesc());
        patches = node->getTerrain().getPatches().size();
        state.PauseTiming();
        node.reset();
        device.clearCalls();
        state.ResumeTiming();
    }
    state.counters["patches"] = static_cast<double>(patches);
    ResourceManager::instance().shutdown();
}
BENCHMARK(TerrainConstruction)->Unit(benchmark::kMillisecond)->Iterations(3);

void DecodingTheHeightMapAlone(benchmark::State& state) {
    writeTerrainFiles();
    for (auto _ : state) {
        ImageData image;
        imageio::loadImage("height.png", false, 0, image, true);
        benchmark::DoNotOptimize(image.data.data());
    }
}
BENCHMARK(DecodingTheHeightMapAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void LodSelectionFlagsStrips(benchmark::State& state) {
    GeoMipMappingTerrain& t = terrain().node->getTerrain();
    float step = 0.0f;
    for (auto _ : state) {
        // The camera moves a little every frame, as it does in a game.
        step += 0.37f;
        t.selectLods(Vector3(-1500.0f + step, 400.0f, -300.0f), 1.0f);
        // What drawing every patch asks: its level, flags and strip.
        const TerrainLodGrid& grid = t.getLodGrid();
        const int side = t.getPatchesPerSide();
        int count = 0;
        for (int row = 0, i = 0; row < side; ++row)
            for (int column = 0; column < side; ++column, ++i)
                count += t.getStrips().get(grid.getLod(i), grid.getNeighbourFlags(column, row)).count;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.getPatches().size()));
    state.counters["patches"] = static_cast<double>(t.getPatches().size());
}
BENCHMARK(LodSelectionFlagsStrips)->Unit(benchmark::kMicrosecond);

void PlainLoopOverPatchCentres(benchmark::State& state) {
    GeoMipMappingTerrain& t = terrain().node->getTerrain();
    std::vector<Vector3> centres;
    for (const RefPtr<GeoMipMappingTerrainPatch>& patch : t.getPatches())
        centres.push_back(patch->getBoundingSphere().center());
    float step = 0.0f;
    for (auto _ : state) {
        step += 0.37f;
        const Vector3 camera(-1500.0f + step, 400.0f, -300.0f);
        float sum = 0.0f;
        for (const Vector3& c : centres) sum += (c - camera).length();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(centres.size()));
}
BENCHMARK(PlainLoopOverPatchCentres)->Unit(benchmark::kMicrosecond);

void HeightQueries(benchmark::State& state) {
    const GeoMipMappingTerrain& t = terrain().node->getTerrain();
    std::mt19937 random(3);
    std::vector<float> points(2 * 65536);
    for (float& p : points) p = static_cast<float>(random() % 4096000) / 1000.0f;
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < points.size(); i += 2) sum += t.getInterpolatedHeight(points[i], points[i + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size() / 2));
}
BENCHMARK(HeightQueries)->Unit(benchmark::kMicrosecond);

void SampleReadsBaseline(benchmark::State& state) {
    const HeightField& h = terrain().node->getTerrain().getHeightField();
    std::mt19937 random(3);
    std::vector<float> points(2 * 65536);
    for (float& p : points) p = static_cast<float>(random() % 4096000) / 1000.0f;
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < points.size(); i += 2)
            sum += h.getRaw(static_cast<int>(points[i]), static_cast<int>(points[i + 1]));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size() / 2));
}
BENCHMARK(SampleReadsBaseline)->Unit(benchmark::kMicrosecond);

// ---- a rendered frame --------------------------------------------------------------------------------

struct FrameFixture {
    SilentDevice device;
    FakeShaderSource shaders;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<SceneRoot> scene;
    int visible = 0;
};

// `materialDevice`: the device the scene's materials were made with, when
// it is not the frame's.
void renderFrames(benchmark::State& state, FrameFixture& f, BenchServices* services,
                  RecordingRenderDevice* materialDevice = nullptr) {
    f.renderer = std::make_unique<SceneRenderer>(&f.device, &f.shaders);
    f.scene->camera->setTranslation(Vector3(0.0f, 450.0f, 2100.0f));
    f.scene->camera->setRotation(Vector3(-0.15f, 0.0f, 0.0f));
    f.scene->camera->setFarClip(6000.0f);
    for (auto _ : state) {
        if (services) {
            ++services->frame;
            services->clock += 16.0f;
        }
        f.renderer->render(1280, 720, 16.0f / 9.0f);
        f.device.clearCalls();
        if (materialDevice) materialDevice->clearCalls();
        f.shaders.keys.clear();  // the fake source lists every request
    }
    f.visible = f.renderer->getStatistics().objects;
    state.counters["visibleShapes"] = f.visible;
    state.counters["drawCalls"] = f.renderer->getStatistics().vertexBuffers;
}

int g_visiblePatches = 0;

void RenderedTerrainFrame(benchmark::State& state) {
    TerrainFixture& t = terrain();
    FrameFixture f;
    f.scene = std::make_unique<SceneRoot>();
    f.scene->root->addChild(t.node.get());
    renderFrames(state, f, &t.services, &t.device);
    g_visiblePatches = f.visible;
    t.node->unlink();
}
BENCHMARK(RenderedTerrainFrame)->Unit(benchmark::kMillisecond);

void RenderedFrameOfAsManyPlainShapes(benchmark::State& state) {
    FrameFixture f;
    f.scene = std::make_unique<SceneRoot>();
    MaterialDesc desc;
    desc.name = "plain";
    RefPtr<Material> material(new Material(desc, &f.device, nullptr));
    const int count = g_visiblePatches > 0 ? g_visiblePatches : 4000;
    const TriangleSetData quad = makeQuadData(15.0f);
    for (int i = 0; i < count; ++i) {
        Shape* shape = makeShape("plain", quad, &f.device, material.get());
        shape->setTranslation(Vector3(static_cast<float>(i % 120) * 32.0f - 1900.0f, 0.0f,
                                      1700.0f - static_cast<float>(i / 120) * 32.0f));
        f.scene->root->addChild(shape);
    }
    renderFrames(state, f, nullptr);
}
BENCHMARK(RenderedFrameOfAsManyPlainShapes)->Unit(benchmark::kMillisecond);

// ---- foliage ------------------------------------------------------------------------------------------

// The main thread's own processor time: the slowest frame is the frame's
// work.
double nowSeconds() { return benchtiming::threadCpuSeconds(); }

// A 257 x 257 terrain of 1 m samples for the foliage figures.
std::unique_ptr<TerrainTransformGroup> foliageTerrain(BenchServices& services) {
    scratchFolder();
    static bool written = false;
    if (!written) {
        written = true;
        ImageData height = greyImage(257, 257, true, [](int x, int z) {
            return static_cast<int>(3000 + 800 * std::sin(x / 13.0) * std::cos(z / 17.0));
        });
        imageio::saveImage(height, "foliage_height.png");
    }
    auto node = std::make_unique<TerrainTransformGroup>("field", services);
    TerrainDesc desc;
    desc.heightMap = "foliage_height.png";
    desc.unitsPerPixel = 1.0f;
    desc.heightScale = 600.0f;
    node->build(desc);
    return node;
}

RefPtr<DensityMap> fullMap(int size, int channels, uint32_t value) {
    DensityMapDesc desc;
    desc.numChannels = channels;
    RefPtr<DensityMap> map(new DensityMap("bench", resourcetype::DensityMap, desc));
    map->create(size);
    for (int z = 0; z < size; ++z)
        for (int x = 0; x < size; ++x) map->setChannels(x, z, 0, channels, value);
    return map;
}

void FoliageCellRebuild(benchmark::State& state) {
    SilentDevice device;
    BenchServices services(&device);
    auto terrain = foliageTerrain(services);
    RefPtr<DensityMap> map = fullMap(256, 1, 1);
    FoliageDesc desc;
    desc.name = "bench";
    desc.cellSize = 32.0f;
    desc.numBlocksPerUnit = 2.0f;  // B = 64
    FoliageTransformGroup* layer = FoliageTransformGroup::create(desc, *terrain, map.get(), services);
    terrain->addChild(layer);
    for (auto _ : state) benchmark::DoNotOptimize(layer->rebuildCell(3, 3));
    state.SetItemsProcessed(state.iterations());
    state.counters["plants"] = layer->getCellGeometry(3, 3)->getIndexCount() / 36;
}
BENCHMARK(FoliageCellRebuild)->Unit(benchmark::kMicrosecond);

void CopyingACellsVertexBytes(benchmark::State& state) {
    std::vector<uint8_t> source(4096u * 240u, 7), target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CopyingACellsVertexBytes)->Unit(benchmark::kMicrosecond);

void FoliageGrowthSweep(benchmark::State& state) {
    SilentDevice device;
    BenchServices services(&device);
    auto terrain = foliageTerrain(services);
    // No availability channel, 7 states (values 1 ... 7 in the 4 channels):
    // every pixel grows on each sweep (the map is reset after each).
    RefPtr<DensityMap> map = fullMap(4096, 4, 2);
    FoliageDesc desc;
    desc.name = "bench";
    desc.cellSize = 16.0f;  // K = 16: 256 cells of 256 x 256 pixels
    desc.numBlocksPerUnit = 1.0f;
    desc.channelCount = 4;
    desc.separateAvailabilityChannel = false;
    desc.growthNumStates = 7;
    desc.growthStateTime = 10000.0f;
    FoliageTransformGroup* layer = FoliageTransformGroup::create(desc, *terrain, map.get(), services);
    terrain->addChild(layer);
    const float frame = 1000.0f / 60.0f;
    double slowest = 0.0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Up to the frame that starts the next sweep.
        for (int i = 0; i < 100000 && layer->getGrowthTimer() - frame > 0.0f; ++i) layer->advanceGrowth(frame);
        state.ResumeTiming();
        do {
            const double start = nowSeconds();
            layer->advanceGrowth(frame);
            slowest = std::max(slowest, nowSeconds() - start);
            ++frames;
        } while (layer->getSweepIndex() != 0);
        state.PauseTiming();
        for (int z = 0; z < 4096; ++z)
            for (int x = 0; x < 4096; ++x) map->setChannels(x, z, 0, 4, 2);
        state.ResumeTiming();
    }
    state.counters["slowestFrameMs"] = slowest * 1000.0;
    state.counters["framesPerSweep"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(FoliageGrowthSweep)->Unit(benchmark::kMillisecond)->Iterations(5);

void ReadingEveryPixelOnce(benchmark::State& state) {
    RefPtr<DensityMap> map = fullMap(4096, 4, 2);
    const BitVector& bits = map->getBits();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint64_t bit = 0; bit < 4096ull * 4096ull * 4ull; bit += 4) sum += bits.get(bit, 4);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ReadingEveryPixelOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

struct FieldFixture {
    SilentDevice device;
    BenchServices services{&device};
    std::unique_ptr<TerrainTransformGroup> terrain;
    RefPtr<DensityMap> map;
    RefPtr<Material> material;
    FieldFixture(bool foliage) {
        terrain = foliageTerrain(services);
        if (!foliage) return;
        map = fullMap(256, 1, 1);
        MaterialDesc materialDesc;
        materialDesc.name = "plants";
        material.reset(new Material(materialDesc, &device, nullptr));
        FoliageDesc desc;  // the defaults: 64 m cells, 2 plants a metre, 50 m
        desc.name = "field";
        desc.material = material.get();
        terrain->addChild(FoliageTransformGroup::create(desc, *terrain, map.get(), services));
    }
};

void walkFrames(benchmark::State& state, bool foliage) {
    platform::tuneAllocatorForFrames();  // as the engine does at start
    FieldFixture field(foliage);
    FrameFixture f;
    f.scene = std::make_unique<SceneRoot>();
    f.scene->root->addChild(field.terrain.release());
    f.renderer = std::make_unique<SceneRenderer>(&f.device, &f.shaders);
    f.scene->camera->setRotation(Vector3(-0.2f, 0.7f, 0.0f));
    double slowest = 0.0;
    float walked = 0.0f;
    for (auto _ : state) {
        // Along a diagonal of the field and back, 1.7 m above the middle.
        walked += 10.0f / 60.0f;
        const float along = std::fmod(walked, 500.0f), t = along < 250.0f ? along : 500.0f - along;
        f.scene->camera->setTranslation(Vector3(-120.0f + t * 0.96f, 20.0f, -120.0f + t * 0.96f));
        ++field.services.frame;
        const double start = nowSeconds();
        f.renderer->render(1280, 720, 16.0f / 9.0f);
        slowest = std::max(slowest, nowSeconds() - start);
        f.device.clearCalls();
        field.device.clearCalls();
        f.shaders.keys.clear();
    }
    state.counters["slowestFrameMs"] = slowest * 1000.0;
    state.counters["foliageCells"] = f.renderer->getStatistics().foliageCellsTotal;
}

void FoliageFieldFrame(benchmark::State& state) { walkFrames(state, true); }
BENCHMARK(FoliageFieldFrame)->Unit(benchmark::kMillisecond)->Iterations(1500);

void TheSameFramesWithoutFoliage(benchmark::State& state) { walkFrames(state, false); }
BENCHMARK(TheSameFramesWithoutFoliage)->Unit(benchmark::kMillisecond)->Iterations(1500);

}  // namespace

BENCHMARK_MAIN();
