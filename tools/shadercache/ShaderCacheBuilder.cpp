#include "ShaderCacheBuilder.h"

#include "render/Texture.h"
#include "render/TextureFont.h"
#include "render/TextureFontLoader.h"
#include "render/device/IRenderWindow.h"
#include "render/device/SdlGLRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/MaterialCache.h"
#include "render/shader/ShaderBuilder.h"
#include "render/shader/ShaderKey.h"
#include "platform/Platform.h"
#include "resource/ResourceManager.h"
#include "scenegraph/Camera.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/SceneLoadServices.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"
#include "terrain/DensityMap.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainElements.h"
#include "terrain/TerrainShaders.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kWindowSize = 128;  // the programs do not depend on it
const char* const kDefaultFont = "shared/font/defaultFont.xml";
const int kFogModes = 4;          // off, linear, exp, exp2

void collectShapes(Node* node, std::vector<Shape*>& shapes) {
    if (Shape* shape = asShape(node)) shapes.push_back(shape);
    for (Node* child : node->getChildren()) collectShapes(child, shapes);
}

// The shapes of a walk that are still there: drawing a view may destroy
// shapes collected before it (the terrain rebuilds its detail cells as the
// camera moves).
class LiveShapes : public ActionListener {
public:
    explicit LiveShapes(const std::vector<Shape*>& shapes) : m_live(shapes.begin(), shapes.end()) {
        for (Shape* shape : m_live) shape->addDeleteListener(this);
    }
    ~LiveShapes() override {
        for (Shape* shape : m_live) shape->removeDeleteListener(this);
    }
    bool contains(Shape* shape) const { return m_live.count(shape) != 0; }
    void actionPerformed(Entity* source, ActionEvent event, int, int) override {
        if (event != ActionEvent::EntityDeleted) return;
        for (auto it = m_live.begin(); it != m_live.end(); ++it)
            if (static_cast<Entity*>(*it) == source) {
                m_live.erase(it);
                return;
            }
    }

private:
    std::set<Shape*> m_live;
};

}  // namespace

// Passes the renderer's requests on and builds, for each new key, the same
// program with every other fog mode: the game may switch fog at any time.
// Programs that read a shadow map are built for both kinds of map (depth
// textures and colour maps): the machine the game runs on may lack depth
// textures, and the console can ask for colour maps.
class ShaderCacheBuilder::KeyRecorder : public IShaderSource {
public:
    explicit KeyRecorder(ShaderBuilder& builder) : m_builder(builder) {}

    bool findShaders(const ShaderKey& key, Shader*& vertexShader, Shader*& fragmentShader) override {
        const bool found = m_builder.findShaders(key, vertexShader, fragmentShader);
        if (m_seen[m_colour].insert(key).second) {
            buildFogVariants(key, m_colour);
            if (key.w[2] & ShaderKey::DEPTH_SHADOW_MAP) {
                m_builder.setUseColorShadowMaps(!m_colour);
                buildFogVariants(key, !m_colour);
                m_builder.setUseColorShadowMaps(m_colour);
            }
        }
        return found;
    }

    void setUseColorShadowMaps(bool use) override {
        m_colour = use;
        m_builder.setUseColorShadowMaps(use);
    }

private:
    // For the kind of shadow map the builder is set to.
    void buildFogVariants(const ShaderKey& key, bool colour) {
        const int fogModes = key.getFogMode() ? kFogModes : 1;
        const int volumeFogModes = key.getVolumeFogMode() ? kFogModes : 1;
        for (int fog = 0; fog < fogModes; ++fog)
            for (int volumeFog = 0; volumeFog < volumeFogModes; ++volumeFog) {
                ShaderKey variant = key;
                if (key.getFogMode()) variant.setFogMode(fog);
                if (key.getVolumeFogMode()) variant.setVolumeFogMode(volumeFog);
                if (!m_seen[colour].insert(variant).second) continue;
                Shader* vs = nullptr;
                Shader* fs = nullptr;
                m_builder.findShaders(variant, vs, fs);
            }
    }

    ShaderBuilder& m_builder;
    bool m_colour = true;
    std::set<ShaderKey> m_seen[2];  // by kind of shadow map: depth textures, colour maps
};

// Terrains are built as the engine builds them, with per-pixel lighting
// (the engine's default), so that their patches, detail and foliage cells
// ask for the programs a run asks for.
class ShaderCacheBuilder::TerrainServices : public ITerrainServices {
public:
    TerrainServices(IRenderDevice* device, ShaderBuilder* builder, const SceneRenderer& renderer)
        : m_device(device), m_shaders(builder, false), m_renderer(renderer) {}
    IRenderDevice* getRenderDevice() const override { return m_device; }
    TerrainShaders* getTerrainShaders() override { return &m_shaders; }
    float getTerrainLodDistanceCoeff() const override { return 1.0f; }
    float getFoliageViewDistanceCoeff() const override { return 1.0f; }
    float getTerrainClockMs() const override { return static_cast<float>(m_renderer.getFrameCounter()) * 16.0f; }
    unsigned getRenderFrame() const override { return m_renderer.getFrameCounter(); }
    DebugLineList* getTerrainDebugLines() override { return nullptr; }

private:
    IRenderDevice* m_device;
    TerrainShaders m_shaders;
    const SceneRenderer& m_renderer;
};

ShaderCacheBuilder::ShaderCacheBuilder() = default;

ShaderCacheBuilder::~ShaderCacheBuilder() {
    // The GL driver stays mapped so that leak reports can name its memory.
    platform::keepLoadedLibrariesResident();
    m_roots.clear();
    RenderContext::instance().reset();
    ResourceManager::instance().shutdown();
    m_loader.reset();
    m_terrain.reset();
    m_renderer.reset();
    m_materials.reset();
    m_recorder.reset();
    m_font.reset();
    m_builder.reset();
    m_window.reset();
    m_device.reset();
}

bool ShaderCacheBuilder::open(const std::string& outputFolder, std::string& error) {
    m_device = std::make_unique<SdlGLRenderDevice>();
    if (!m_device->init(false)) {
        error = "no OpenGL device (set SDL_VIDEODRIVER=offscreen without a display)";
        return false;
    }
    RenderWindowDesc desc;
    desc.width = desc.height = kWindowSize;
    desc.fullscreen = false;
    desc.vsync = false;
    desc.caption = "tolvex-shadercache";
    m_window.reset(m_device->createRenderWindow(desc));
    if (!m_window) {
        error = "no OpenGL window";
        return false;
    }
    static TextureSettings textures;
    textures.device = m_device.get();
    registerTextureResourceLoader(textures);
    registerDensityMapResourceLoader();
    m_builder = ShaderBuilder::create(m_device.get(), outputFolder, true);
    if (!m_builder) {
        error = "the engine's shader library cannot be read";
        return false;
    }
    // Every game draws text with the default font's program.
    m_font = loadTextureFont(kDefaultFont, m_device.get(), m_builder.get());
    m_recorder = std::make_unique<KeyRecorder>(*m_builder);
    m_materials = std::make_unique<MaterialCache>(m_device.get(), m_builder.get());
    m_renderer = std::make_unique<SceneRenderer>(m_device.get(), m_recorder.get());
    SceneLoadServices services;
    services.renderDevice = m_device.get();
    services.materialFactory = m_materials.get();
    m_loader = std::make_unique<I3DLoader>(services);
    m_terrain = std::make_unique<TerrainServices>(m_device.get(), m_builder.get(), *m_renderer);
    m_loader->setHandler({i3d::K_TERRAIN, i3d::K_LAYER, i3d::K_INFOLAYER, i3d::K_DETAILLAYER,
                          i3d::K_FOLIAGELAYER, i3d::K_FOLIAGEMULTILAYER, i3d::K_FOLIAGESUBLAYER},
                         [this] { return makeTerrainElementHandler(*m_terrain); });
    return true;
}

bool ShaderCacheBuilder::addScene(const std::string& hostPath) {
    std::unique_ptr<TransformGroup> root(m_loader->load(hostPath, false));
    if (!root) return false;
    ++m_scenes;
    drawViews({root.get()});
    m_roots.push_back(std::move(root));
    return true;
}

void ShaderCacheBuilder::drawCombined() {
    if (m_roots.size() < 2) return;
    std::vector<TransformGroup*> scenes;
    for (const std::unique_ptr<TransformGroup>& root : m_roots) scenes.push_back(root.get());
    drawViews(scenes);
}

void ShaderCacheBuilder::drawViews(const std::vector<TransformGroup*>& scenes) {
    TransformGroup world("root");
    auto* camera = new Camera("camera", 60.0f, 0.1f, 5000.0f);
    world.addChild(camera);
    for (TransformGroup* scene : scenes) world.addChild(scene);
    RenderContext::instance().setRootNode(&world);
    RenderContext::instance().setCamera(camera);
    m_renderer->setFog(1, 10.0f, 100.0f, Vector3(0.5f, 0.5f, 0.5f));
    m_renderer->setVolumeFog(1, 10.0f, 100.0f, 0.0f, Vector3(0.5f, 0.5f, 0.5f));

    std::vector<Shape*> shapes;
    collectShapes(&world, shapes);
    // Each shape from close by and from afar (levels of detail, material
    // levels, lights sorted by distance), with and without shadows.
    const float distances[] = {1.0f, 12.0f, 60.0f, 250.0f};
    LiveShapes live(shapes);
    for (Shape* shape : shapes) {
        if (!live.contains(shape)) continue;
        const BoundingSphere& bounds = shape->getWorldBounds(BOUNDS_GEOMETRY);
        const Vector3 centre = bounds.center();
        for (float distance : distances) {
            const Vector3 offset = Vector3(0.3f, 0.5f, 1.0f).normalized() * (bounds.radius() + distance);
            camera->setTranslation(centre + offset);
            camera->setDirection(offset, Vector3(0.0f, 1.0f, 0.0f));  // -Z towards the shape
            for (float shadows : {1.0f, 0.0f}) {
                m_renderer->setShadowQuality(shadows);
                m_device->setViewport(0, 0, kWindowSize, kWindowSize);
                m_renderer->render(kWindowSize, kWindowSize, 1.0f);
                ++m_views;
            }
        }
    }
    RenderContext::instance().reset();
    for (TransformGroup* scene : scenes) scene->unlink();  // the scenes stay ours
}

int ShaderCacheBuilder::getCompiled() const { return m_builder ? m_builder->getNumCompiled() : 0; }
int ShaderCacheBuilder::getFromCaches() const { return m_builder ? m_builder->getNumLoadedFromCache() : 0; }
int ShaderCacheBuilder::getFailed() const { return m_builder ? m_builder->getNumFailedKeys() : 0; }
