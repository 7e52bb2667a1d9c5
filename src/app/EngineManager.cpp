#include "app/EngineManager.h"

#include "app/ApplicationScriptFunctions.h"
#include "base/io/ArchiveFileLoader.h"
#include "base/io/BaseArchive.h"
#include "base/io/FileSystem.h"
#include "input/InputScriptFunctions.h"
#include "resource/Resource.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "render/RenderServices.h"
#include "render/scene/RendererScriptFunctions.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/MaterialCache.h"
#include "render/shader/ShaderScriptFunctions.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "render/TextScriptFunctions.h"
#include "render/Texture.h"
#include "render/TextureFont.h"
#include "render/TextureFontLoader.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/SceneLoaderScriptFunctions.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "scenegraph/SceneSetup.h"
#include "script/CoreScriptFunctions.h"
#include "script/LuaScriptSystem.h"
#include "script/Script.h"
#include "base/util/FileLogSink.h"
#include "base/util/Log.h"
#include "base/util/ScriptingActionListener.h"
#include "base/util/XMLConfigFile.h"
#include "platform/Platform.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderWindow.h"

EngineManager& EngineManager::instance() {
    static EngineManager manager;
    return manager;
}

EngineManager::EngineManager() : m_clock(&SystemClock::instance()), m_frameTimer(*m_clock) {}

bool EngineManager::init(const EngineInitParameters& parameters) {
    // 1. Timer resolution and the main thread on the first processor.
    platform::setHighTimerResolution(true);
    platform::bindThreadToFirstProcessor();

    // 2. Archived data below the program folder; the base archive serves
    // the engine's own data wherever no loose copy exists.
    auto* archives = new ArchiveFileLoader(parameters.binPath);
    archives->mountRootArchive(parameters.binPath + kBaseArchiveCandidate);
    FileSystem::instance().addFileLoader(archives);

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
            m_logFileSink.reset(new FileLogSink(m_profilePath + filename));
            logger().addSink(m_logFileSink.get());
        }
    }

    // 5. The default font path and the script system.
    m_defaultFontPath = parameters.defaultFontFile;
    m_scriptSystem.reset();
    m_scriptSystem.reset(new LuaScriptSystem(parameters.saveCompiledScripts));
    setScriptSystem(m_scriptSystem.get());

    // 6. Resource loaders by type.
    registerScriptResourceLoader();
    registerTextureResourceLoader();

    // 7. Script classes and their methods, then the global functions.
    registerCoreScriptFunctions(*m_scriptSystem);
    registerScenegraphScriptFunctions(*m_scriptSystem);
    registerSceneLoaderScriptFunctions(*m_scriptSystem);
    registerTextScriptFunctions(*m_scriptSystem);
    registerShaderScriptFunctions(*m_scriptSystem);
    registerRendererScriptFunctions(*m_scriptSystem);
    setEntityDeleteGuard(&ResourceManager::mayScriptDeleteEntity);
    registerEngineScriptFunctions(*m_scriptSystem);
    registerInputScriptFunctions(*m_scriptSystem);

    // 8. The foundation scripts, kept for the whole run.
    if (parameters.loadFoundationScripts) {
        for (const char* path : {"shared/scripts/foundation/input.lua", "shared/scripts/foundation/scenegraph.lua",
                                 "shared/scripts/foundation/audio.lua", "shared/scripts/foundation/general.lua"}) {
            ResourceManager::instance().loadAndKeep(path, resourcetype::Script, nullptr, true);
        }
    }

    // 9. Physics from physics.xml: arrives with the physics world.

    // 10.
    m_performanceReferencePath = parameters.performanceReferenceFile;
    m_gpuProfile.autoGpuPerformanceClass = parameters.autoGpuPerformanceClass;
    m_gpuProfile.gpuPerformanceClass = parameters.gpuPerformanceClass;
    m_initialised = true;
    return true;
}

bool EngineManager::initRendering(IRenderDevice* renderDevice, IRenderWindow* renderWindow) {
    m_renderDevice = renderDevice;
    m_renderWindow = renderWindow;
    RenderServices::set(renderDevice, renderWindow);
    // The default texture font: without it the engine cannot run.
    m_defaultFont.reset(loadTextureFont(m_defaultFontPath, renderDevice));
    if (!m_defaultFont) return false;
    TextureFont::setDefault(m_defaultFont.get());
    if (m_renderWindow) m_renderWindow->addEventListener(this);
    // The scene renderer with its shader builder and the profile's shader
    // cache; without the shader library nothing can be drawn, so the run
    // ends (the builder logged why).
    m_sceneRenderer.reset(new SceneRenderer(renderDevice, m_profilePath + "shader_cache/"));
    if (!m_sceneRenderer->hasShaderSource()) return false;
    // The render context with its root node; the scene renderer arrives
    // with the renderer.
    createSceneRoot();
    if (m_renderWindow)
        RenderContext::instance().setViewportSize(m_renderWindow->getWidth(), m_renderWindow->getHeight());
    gpuprofile::detectAndApply(m_gpuProfile, m_performanceReferencePath,
                               m_renderDevice ? m_renderDevice->getRendererName() : std::string());
    Texture::settings().skipMipmaps = m_gpuProfile.skipMipmaps;
    Texture::settings().profileTextureFlag = m_gpuProfile.profileTextureFlag;
    m_sceneRenderer->setViewDistanceCoeff(m_gpuProfile.viewDistanceCoeff);
    m_sceneRenderer->setShadowQuality(m_gpuProfile.shadowQuality);
    return true;
}

void EngineManager::onWindowEvent(int, int, int, bool active) {
    // The sound device arrives with the audio subsystem: then minimising
    // sets its volume to 0 and restoring sets m_masterVolume again.
    (void)active;
}

void EngineManager::shutdown() {
    if (!m_initialised) return;
    m_initialised = false;
    // Timers and delete listeners call into scripts: they go before the
    // script system, and so does the scene.
    m_timers.clear();
    destroyScene();
    setSceneRenderDevice(nullptr);
    setSceneMaterialFactory(nullptr);
    ResourceManager::instance().shutdown();
    setScriptInputDevice(nullptr);
    m_scriptSystem.reset();
    // What scripts created and left behind (overlays too, while the device
    // still exists), and their listeners.
    destroyScriptObjects();
    ScriptingActionListener::destroyAll();
    // Materials are gone with the scene and the resources: now the renderer
    // and its shader builder.
    m_sceneRenderer.reset();
    MaterialCache::setContext(nullptr, nullptr);
    TextureFont::setDefault(nullptr);
    m_defaultFont.reset();
    RenderServices::set(nullptr, nullptr);
    if (m_logFileSink) {
        logger().removeSink(m_logFileSink.get());
        m_logFileSink.reset();
    }
    m_renderDevice = nullptr;
    m_renderWindow = nullptr;
    platform::setHighTimerResolution(false);
}

void EngineManager::setInputDevice(IInputDevice* device) {
    m_inputDevice = device;
    setScriptInputDevice(device);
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
