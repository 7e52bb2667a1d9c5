// A scene file with a terrain and its detail and foliage layers, read with
// the terrain's element handler over a recording device: the layers then
// build their cells, grow, are painted and save their growth state.
// Malformed layer attributes (cell sizes, block counts, channels, growth
// states and times) must neither crash nor hang.
#include "FuzzSupport.h"
#include "base/util/Entity.h"
#include "render/Texture.h"
#include "render/device/RecordingRenderDevice.h"
#include "render/shader/MaterialCache.h"
#include "resource/image/ImageIO.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/TransformGroup.h"
#include "terrain/DensityMap.h"
#include "terrain/FoliageTransformGroup.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainElements.h"
#include "terrain/TerrainTransformGroup.h"

#include <cstdio>

namespace {

// Terrain services for the fuzzer: rendering goes to the recording device, terrain shaders and
// terrain debug lines are absent, both distance coefficients are 1, and the clock and frame stay
// at 0. Only foliage gets a debug line list, which this object owns.
struct FuzzTerrainServices : ITerrainServices {
    explicit FuzzTerrainServices(IRenderDevice* device) : device(device) {}
    IRenderDevice* getRenderDevice() const override { return device; }
    TerrainShaders* getTerrainShaders() override { return nullptr; }
    float getTerrainLodDistanceCoeff() const override { return 1.0f; }
    float getFoliageViewDistanceCoeff() const override { return 1.0f; }
    float getTerrainClockMs() const override { return 0.0f; }
    unsigned getRenderFrame() const override { return 0; }
    DebugLineList* getTerrainDebugLines() override { return nullptr; }
    DebugLineList* getFoliageDebugLines() override { return &lines; }
    IRenderDevice* device;
    DebugLineList lines;
};

// The maps the corpus names: a 33 x 33 ramp and two 32 x 32 density maps.
void putMaps() {
    // Encodes an image as PNG and stores its bytes under the given name among the memory files.
    auto put = [](const char* name, const ImageData& image) {
        std::string bytes;
        imageio::writePng(image, bytes);
        fuzzsupport::memoryFiles().files[name].assign(bytes.begin(), bytes.end());
    };
    ImageData height;
    height.width = height.height = 33;
    height.channels = 1;
    height.imageFormat = ImageData::FormatLuminance;
    height.componentType = ImageData::ComponentShort;
    height.bitsPerChannel = 16;
    height.data.resize(33 * 33 * 2);
    // Each sample's odd-offset byte takes column plus row, so values run from 0 at one corner to
    // 64 at the opposite one; the even-offset bytes stay zero.
    for (size_t i = 0; i < 33 * 33; ++i) height.data[i * 2 + 1] = static_cast<uint8_t>(i % 33 + i / 33);
    put("scenes/height.png", height);
    ImageData density;
    density.width = density.height = 32;
    density.channels = 1;
    density.imageFormat = ImageData::FormatLuminance;
    density.data.resize(32 * 32);
    // Density values repeat through 0..15; pixel 3, for example, gets 21 % 16 = 5.
    for (size_t i = 0; i < 32 * 32; ++i) density.data[i] = static_cast<uint8_t>((i * 7) % 16);
    put("scenes/density.png", density);
}

// Walks the loaded tree depth first, driving each detail or foliage layer it meets.
void exercise(Node* node) {
    if (!node) return;
    if (TerrainDetailTransformGroup* layer = asTerrainDetailTransformGroup(node)) {
        // Cells are built around the origin, then again after the parallelogram changes, so both a
        // first build and a rebuild over new bounds run.
        layer->buildCellsAround(Vector3(0.0f, 0.0f, 0.0f), 32);
        layer->setParallelogram(-5.0f, -5.0f, 10.0f, 0.0f, 0.0f, 10.0f, 0, 2, 3);
        layer->buildCellsAround(Vector3(0.0f, 0.0f, 0.0f), 32);
    }
    if (FoliageTransformGroup* foliage = asFoliageTransformGroup(node)) {
        // Four growth steps of 400 each advance whatever growth states and times the file gave the
        // layer.
        for (int i = 0; i < 4; ++i) foliage->advanceGrowth(400.0f);
        // An empty scratch file receives the saved state; it is read back only when saving
        // succeeds and is removed either way.
        const std::string path = fuzzsupport::writeScratchFile("growth.xml", nullptr, 0);
        if (foliage->saveGrowthState(path)) foliage->loadGrowthState(path);
        std::remove(path.c_str());
    }
    for (Node* child : node->getChildren()) exercise(child);
}

}  // namespace

// The device, texture settings, material cache, services and loader are static, so they and the
// written maps are set up once and reused by every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    static RecordingRenderDevice device;
    // The texture and density-map loaders must be registered and the maps written before the first
    // load reads a scene that names them.
    static TextureSettings textures = [] {
        TextureSettings settings;
        settings.device = &device;
        registerTextureResourceLoader(settings);
        registerDensityMapResourceLoader();
        putMaps();
        return settings;
    }();
    static MaterialCache materials(&device, nullptr);
    static FuzzTerrainServices services(&device);
    static I3DLoader loader(SceneLoadServices{&device, &materials, nullptr});
    (void)textures;
    // The terrain element handler is bound to the loader only once; its factory uses the static
    // services, which outlive every load.
    static bool handlers = [] {
        loader.setHandler({i3d::K_TERRAIN, i3d::K_LAYER, i3d::K_INFOLAYER, i3d::K_DETAILLAYER, i3d::K_FOLIAGELAYER,
                           i3d::K_FOLIAGEMULTILAYER, i3d::K_FOLIAGESUBLAYER},
                          [] { return makeTerrainElementHandler(services); });
        return true;
    }();
    (void)handlers;
    // Each input replaces the scene file in memory; a null root from a failed load is ignored by
    // exercise.
    fuzzsupport::memoryFiles().files["scenes/fuzz.i3d"].assign(data, data + size);
    TransformGroup* root = loader.load("scenes/fuzz.i3d", true);
    exercise(root);
    destroyEntity(root);
    return 0;
}
