#include "app/EngineManager.h"

#include "app/ScriptRegistration.h"
#include "audio/ISoundDevice.h"
#include "audio/SampleChunk.h"
#include "audio/scene/AudioSourceElements.h"
#include "audio/scene/AudioSourcePass.h"
#include "base/io/ArchiveFileLoader.h"
#include "base/io/BaseArchive.h"
#include "base/io/FileSystem.h"
#include "base/util/FileLogSink.h"
#include "base/util/Log.h"
#include "base/util/ScriptingActionListener.h"
#include "base/util/XMLConfigFile.h"
#include "input/InputScriptFunctions.h"
#include "net/NetScriptFunctions.h"
#include "physics/PhysicsCallbackRegistry.h"
#include "physics/PhysicsElements.h"
#include "physics/PhysicsManager.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "platform/Platform.h"
#include "render/TextScriptFunctions.h"
#include "render/TextureFont.h"
#include "render/TextureFontLoader.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderWindow.h"
#include "render/scene/RendererScriptFunctions.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/MaterialCache.h"
#include "render/shader/ShaderBuilder.h"
#include "render/shader/ShaderScriptFunctions.h"
#include "resource/Resource.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/SceneLoaderScriptFunctions.h"
#include "scenegraph/SceneSetup.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "script/CoreScriptFunctions.h"
#include "script/LuaScriptSystem.h"
#include "script/Script.h"
#include "terrain/DensityMap.h"
#include "terrain/TerrainElements.h"
#include "terrain/TerrainShaders.h"
#include "physics/PhysicsTypes.h"
#include "terrain/GeoMipMappingTerrain.h"
#include "terrain/HeightField.h"
#include "terrain/TerrainTransformGroup.h"

struct EngineManager::Subsystems {
    // init
    std::unique_ptr<FileLogSink> logFileSink;
    std::unique_ptr<HttpScriptFunctions> http;
    std::unique_ptr<LuaScriptSystem> scriptSystem;
    std::unique_ptr<PhysicsManager> physicsManager;
    std::unique_ptr<ScenegraphPhysicsContext> physicsContext;
    std::unique_ptr<PhysicsCallbackRegistry> physicsCallbacks;
    // initRendering
    std::unique_ptr<ShaderBuilder> shaderBuilder;
    std::unique_ptr<TextureFont> defaultFont;
    std::unique_ptr<MaterialCache> materialCache;
    std::unique_ptr<TerrainShaders> terrainShaders;
    std::unique_ptr<AudioSourcePass> audioSourcePass;  // outlives the renderer that calls it
    std::unique_ptr<SceneRenderer> sceneRenderer;
    std::unique_ptr<I3DLoader> sceneLoader;

    ~Subsystems() {
        if (logFileSink) logger().removeSink(logFileSink.get());
    }
};

EngineManager& EngineManager::instance() {
    static EngineManager manager;
    return manager;
}

EngineManager::EngineManager() : m_clock(&SystemClock::instance()), m_frameTimer(*m_clock) {}
EngineManager::~EngineManager() = default;

FileLogSink* EngineManager::getLogFileSink() const {
    return m_subsystems ? m_subsystems->logFileSink.get() : nullptr;
}
LuaScriptSystem* EngineManager::getScriptSystem() const {
    return m_subsystems ? m_subsystems->scriptSystem.get() : nullptr;
}
ShaderBuilder* EngineManager::getShaderBuilder() const {
    return m_subsystems ? m_subsystems->shaderBuilder.get() : nullptr;
}
MaterialCache* EngineManager::getMaterialCache() const {
    return m_subsystems ? m_subsystems->materialCache.get() : nullptr;
}
SceneRenderer* EngineManager::getSceneRenderer() const {
    return m_subsystems ? m_subsystems->sceneRenderer.get() : nullptr;
}
const I3DLoader* EngineManager::getSceneLoader() const {
    return m_subsystems ? m_subsystems->sceneLoader.get() : nullptr;
}
I3DLoader* EngineManager::getSceneLoader() { return m_subsystems ? m_subsystems->sceneLoader.get() : nullptr; }
TerrainShaders* EngineManager::getTerrainShaders() {
    return m_subsystems ? m_subsystems->terrainShaders.get() : nullptr;
}
unsigned EngineManager::getRenderFrame() const {
    SceneRenderer* renderer = getSceneRenderer();
    return renderer ? renderer->getFrameCounter() : 0;
}
DebugLineList* EngineManager::getTerrainDebugLines() {
    SceneRenderer* renderer = getSceneRenderer();
    return m_terrainDebug && renderer ? &renderer->getDebugLines() : nullptr;
}

DebugLineList* EngineManager::getFoliageDebugLines() {
    SceneRenderer* renderer = getSceneRenderer();
    return m_foliageDebug && renderer ? &renderer->getDebugLines() : nullptr;
}
void EngineManager::setTerrainPerPixelLightingOff(bool off) {
    if (TerrainShaders* shaders = getTerrainShaders()) shaders->setVertexLighting(off);
}
ScenegraphPhysicsContext* EngineManager::getPhysicsContext() const {
    return m_subsystems ? m_subsystems->physicsContext.get() : nullptr;
}
PhysicsCallbackRegistry* EngineManager::getPhysicsCallbacks() const {
    return m_subsystems ? m_subsystems->physicsCallbacks.get() : nullptr;
}
TextureFont* EngineManager::getDefaultFont() const {
    return m_subsystems ? m_subsystems->defaultFont.get() : nullptr;
}

namespace {

// A terrain node's samples as a physics height field (rows along z, as the
// terrain lays them out).
std::shared_ptr<const HeightFieldDesc> terrainHeightField(RawTransformGroup& node) {
    TerrainTransformGroup* terrain = asTerrainTransformGroup(&node);
    if (!terrain) return nullptr;
    const GeoMipMappingTerrain& t = terrain->getTerrain();
    const HeightField& heights = t.getHeightField();
    const int size = heights.getSize();
    if (size < 2 || !heights.getSamples()) return nullptr;
    auto desc = std::make_shared<HeightFieldDesc>();
    desc->size = size;
    desc->heights.assign(heights.getSamples(), heights.getSamples() + static_cast<size_t>(size) * size);
    desc->spacing = t.getUnitsPerPixel();
    desc->heightScale = heights.getHeightFactor();
    return desc;
}

}  // namespace

bool EngineManager::init(const EngineInitParameters& parameters) {
    m_subsystems = std::make_unique<Subsystems>();
    Subsystems& s = *m_subsystems;

    // 1. Timer resolution and the main thread on the first processor; the
    // allocator set for a frame loop.
    platform::setHighTimerResolution(true);
    platform::bindThreadToFirstProcessor();
    platform::tuneAllocatorForFrames();

    // 2. Archived data below the program folder; the base archive serves
    // the engine's own data wherever no loose copy exists.
    auto archives = std::make_unique<ArchiveFileLoader>(parameters.binPath);
    archives->mountRootArchive(parameters.binPath + kBaseArchiveCandidate);
    FileSystem::instance().addFileLoader(std::move(archives));

    // 3. What the rest of the run needs from start-up.
    m_configuration = parameters.configFile;
    m_commandLine = parameters.commandLine;
    m_arguments = parameters.arguments;
    m_windowCaption = parameters.windowCaption;
    m_profilePath = parameters.profilePath;
    m_binPath = parameters.binPath;

    // 4. The log file in the profile folder.
    if (m_configuration && m_configuration->getBool("game.logging.file#enable")) {
        if (const char* filename = m_configuration->getString("game.logging.file#filename")) {
            s.logFileSink = std::make_unique<FileLogSink>(m_profilePath + filename);
            logger().addSink(s.logFileSink.get());
        }
    }

    // 5. The default font path and the script system.
    m_defaultFontPath = parameters.defaultFontFile;
    s.scriptSystem = std::make_unique<LuaScriptSystem>(parameters.saveCompiledScripts);
    LuaScriptSystem& scripts = *s.scriptSystem;

    // 6. Resource loaders by type.
    registerScriptResourceLoader(scripts);
    registerTextureResourceLoader(m_textureSettings);
    registerSampleResourceLoaders(*this);
    registerDensityMapResourceLoader();

    // 7. Script classes and their methods, then the global functions; each
    // layer gets the engine services it needs.
    s.http = std::make_unique<HttpScriptFunctions>(m_configuration);
    registerStartupScriptFunctions(scripts, *this, *s.http);

    // 8. The foundation scripts, kept for the whole run.
    if (parameters.loadFoundationScripts) {
        for (const char* path : {"shared/scripts/foundation/input.lua", "shared/scripts/foundation/scenegraph.lua",
                                 "shared/scripts/foundation/audio.lua", "shared/scripts/foundation/general.lua"}) {
            ResourceManager::instance().loadAndKeep(path, resourcetype::Script, nullptr, true);
        }
    }

    // 9. Physics from physics.xml: without it the engine cannot start.
    s.physicsManager = PhysicsManager::create(PhysicsConfig::kFileName);
    if (!s.physicsManager) return false;
    s.physicsContext = std::make_unique<ScenegraphPhysicsContext>(s.physicsManager->getConfig());
    s.physicsContext->setProfiler(&m_physicsProfiler);
    s.physicsCallbacks = std::make_unique<PhysicsCallbackRegistry>(scripts);

    // 10.
    m_performanceReferencePath = parameters.performanceReferenceFile;
    m_gpuProfile.autoGpuPerformanceClass = parameters.autoGpuPerformanceClass;
    m_gpuProfile.gpuPerformanceClass = parameters.gpuPerformanceClass;
    return true;
}

bool EngineManager::initRendering(IRenderDevice* renderDevice, IRenderWindow* renderWindow, bool stereoWindow) {
    if (!m_subsystems) return false;
    Subsystems& s = *m_subsystems;
    m_renderDevice = renderDevice;
    m_renderWindow = renderWindow;
    m_stereoWindow = stereoWindow;
    m_textureSettings.device = renderDevice;
    // The shader builder with the profile's shader cache: without the
    // shader library nothing can be drawn, so the run ends (the builder
    // logged why). The scene renderer tells it which kind of shadow map
    // its programs read.
    s.shaderBuilder = ShaderBuilder::create(renderDevice, m_profilePath + "shader_cache/", true);
    if (!s.shaderBuilder) return false;
    // The default texture font, its program through the shader caches:
    // without it the engine cannot run.
    s.defaultFont = loadTextureFont(m_defaultFontPath, renderDevice, s.shaderBuilder.get());
    if (!s.defaultFont) return false;
    if (m_renderWindow) m_renderWindow->addEventListener(this);
    s.materialCache = std::make_unique<MaterialCache>(renderDevice, s.shaderBuilder.get());
    s.terrainShaders = std::make_unique<TerrainShaders>(s.shaderBuilder.get(), false);
    s.audioSourcePass = std::make_unique<AudioSourcePass>();
    s.sceneRenderer = std::make_unique<SceneRenderer>(renderDevice, s.shaderBuilder.get());
    s.sceneRenderer->setAudioPass(s.audioSourcePass.get());
    SceneLoadServices loadServices;
    loadServices.renderDevice = renderDevice;
    loadServices.materialFactory = s.materialCache.get();
    loadServices.scriptSystem = s.scriptSystem.get();
    s.sceneLoader = std::make_unique<I3DLoader>(loadServices);
    s.sceneLoader->setHandler({i3d::K_AUDIOSOURCE}, [this] { return makeAudioSourceElementHandler(*this); });
    s.sceneLoader->setHandler({i3d::K_TERRAIN, i3d::K_LAYER, i3d::K_INFOLAYER, i3d::K_DETAILLAYER,
                               i3d::K_FOLIAGELAYER, i3d::K_FOLIAGEMULTILAYER, i3d::K_FOLIAGESUBLAYER},
                              [this] { return makeTerrainElementHandler(*this); });
    ScenegraphPhysicsContext* physics = s.physicsContext.get();
    s.sceneLoader->setNodeAttributeHandler({i3d::K_TRANSFORMGROUP, i3d::K_SHAPE, i3d::K_TERRAIN}, [physics] {
        return makePhysicsElementHandler(physics, terrainHeightField);
    });
    // The physics reports reach the scripts' callbacks.
    if (physics) physics->setReportListener(s.physicsCallbacks.get());
    // The render context with its root node.
    createSceneRoot();
    if (m_renderWindow)
        RenderContext::instance().setViewportSize(m_renderWindow->getWidth(), m_renderWindow->getHeight());
    gpuprofile::detectAndApply(m_gpuProfile, m_performanceReferencePath,
                               m_renderDevice ? m_renderDevice->getRendererName() : std::string());
    m_textureSettings.skipMipmaps = m_gpuProfile.skipMipmaps;
    m_textureSettings.profileTextureFlag = m_gpuProfile.profileTextureFlag;
    s.sceneRenderer->setViewDistanceCoeff(m_gpuProfile.viewDistanceCoeff);
    s.sceneRenderer->setShadowQuality(m_gpuProfile.shadowQuality);
    return true;
}

void EngineManager::onWindowEvent(int, int, int, bool active) {
    // Restoring brings back the volume read at start-up, not one set later.
    if (m_soundDevice) m_soundDevice->setListenerGain(active ? m_masterVolume : 0.0f);
}

void EngineManager::setSoundDevice(ISoundDevice* device) {
    m_soundDevice = device;
    if (device) m_masterVolume = device->getListenerGain();
}

void EngineManager::shutdown() {
    if (!m_subsystems) return;
    // No step may run while the scene goes.
    if (m_subsystems->physicsContext) m_subsystems->physicsContext->stop();
    // Timers and delete listeners call into scripts: they go before the
    // script system, and so does the scene.
    m_timers.clear();
    // How much shader work this run did: a game that ships its shader
    // cache compiles nothing.
    if (const ShaderBuilder* builder = m_subsystems->shaderBuilder.get())
        logger() << "Shader programs: " << builder->getNumCompiled() << " compiled, "
                 << builder->getNumLoadedFromCache() << " from the caches\n";
    destroyScene();
    // The physics callbacks hold script references; the nodes scripts left
    // unlinked forget the physics world as it goes.
    m_subsystems->physicsCallbacks.reset();
    m_subsystems->physicsContext.reset();
    m_subsystems->physicsManager.reset();
    // Resources are released while their devices and scripts still exist.
    ResourceManager::instance().shutdown();
    // Listeners give their table references back to the script system.
    ScriptingActionListener::destroyAll();
    // Lua's collector finalises script objects while everything they may
    // touch still exists.
    m_subsystems->scriptSystem.reset();
    // What scripts created and left behind (overlays need the device).
    destroyScriptObjects();
    // The rest in reverse order of creation: loader, renderer, materials,
    // font, shader builder, log file.
    m_subsystems.reset();
    m_textureSettings = TextureSettings();
    m_renderDevice = nullptr;
    m_renderWindow = nullptr;
    m_stereoWindow = false;
    platform::setHighTimerResolution(false);
}

void EngineManager::restartApplication() {
    std::vector<std::string> arguments = m_arguments;
    if (!arguments.empty()) {
        // Start the same program even when it was started through a
        // relative path from another folder.
        const std::string self = platform::getExecutablePath();
        if (!self.empty()) arguments[0] = self;
        platform::startProcess(arguments);
    }
    m_quitRequested = true;
}
