/*
 * Runs the engine as an application. Construction performs the numbered start-up steps in order,
 * and each failure calls failStartup and returns, so later steps never run without the device they
 * need. Input events reach the development shortcuts first, when those are enabled, and are then
 * always passed to the script's keyEvent and mouseEvent functions. Each frame, update advances
 * animations, the script, physics and the audio listener in that order. Render then draws the
 * scene, the script's draw, the engine texts, the frame graph, the statistics page and the
 * console, and flushes the font last. Script errors are checked after start-up steps and after
 * each draw, and a new error opens the console.
 */
#include "app/EngineApplication.h"

#include "audio/ISoundDevice.h"
#include "audio/MotionVelocity.h"
#include "audio/SoundDeviceHolder.h"
#include "audio/SoundDeviceKind.h"
#include "app/ApplicationScriptFunctions.h"
#include "app/Console.h"
#include "app/ConsoleCommand.h"
#include "app/EngineManager.h"
#include "app/ScriptRegistration.h"
#include "app/SdlKeys.h"
#include "app/Translation.h"
#include "app/stats/AnimationStats.h"
#include "app/stats/AudioStats.h"
#include "app/stats/EffectsStats.h"
#include "app/stats/PhysicsStatsPage.h"
#include "app/stats/ProfilerStats.h"
#include "app/stats/RenderStats.h"
#include "base/io/BaseArchive.h"
#include "base/util/StringUtil.h"
#include "base/util/Log.h"
#include "base/util/Profiler.h"
#include "base/util/Updateable.h"
#include "base/util/XMLConfigFile.h"
#include "input/InputMask.h"
#include "input/SDLInputDevice.h"
#include "physics/ScenegraphPhysicsContext.h"
#include "platform/Platform.h"
#include "render/EngineTexts.h"
#include "render/TextScriptFunctions.h"
#include "render/Texture.h"
#include "render/TextureFont.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderWindow.h"
#include "render/device/RenderStartup.h"
#include "render/scene/SceneRenderer.h"
#include "resource/Resource.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "scenegraph/Camera.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/SceneSetup.h"
#include "scenegraph/animation/CharacterSetDebug.h"
#include "scenegraph/nav/NavigationDebugLines.h"
#include "script/LuaScriptSystem.h"
#include "terrain/TerrainStatistics.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The window the configuration asks for.
RenderWindowDesc describeWindow(XMLConfigFile* config, const std::string& caption) {
    RenderWindowDesc desc;
    // A zero, as also given when there is no config, falls back to the default, so with no config
    // the window is 800×600 at 32 bits.
    auto positive = [&](const char* key, int fallback) {
        const int value = config ? config->getInt(key) : 0;
        return value != 0 ? value : fallback;
    };
    desc.width = positive("game.graphic.display.width", 800);
    desc.height = positive("game.graphic.display.height", 600);
    desc.bitsPerPixel = positive("game.graphic.display.bpp", 32);
    desc.fullscreen = config && config->getBool("game.graphic.display.fullscreen");
    const int msaa = config ? config->getInt("game.graphic.display.filter.msaa") : 0;
    // A sample count of 0 or 1 leaves multisampling off; a value of 4 asks for four samples.
    desc.multisample = msaa > 1;
    if (desc.multisample) desc.multisampleSamples = msaa;
    desc.vsync = config && config->getBool("game.graphic.display.vsync");
    // A missing or zero gamma would turn the screen black: it leaves the
    // display's gamma as it is.
    const float gamma = config ? config->getFloat("game.graphic.display.gamma") : 0.0f;
    desc.gammaRed = desc.gammaGreen = desc.gammaBlue = gamma > 0.0f ? gamma : 1.0f;
    desc.stereo = config && config->getBool("game.graphic.display.quadBuffer");
    desc.windowStyle = 1;
    desc.depthBits = 0;
    desc.caption = caption;
    return desc;
}

// Calls a global script function the engine drives; a missing one is
// skipped silently.
void callScript(const char* name, ScriptCallFrame& frame) {
    // Uses the frame's own argument count and passes 0 for the result count.
    if (LuaScriptSystem* scripts = EngineManager::instance().getScriptSystem())
        scripts->callFunction(name, frame, frame.argumentCount, 0, IScriptSystem::kNoReference);
}
}  // namespace

EngineApplication::EngineApplication(const StartupParameters& parameters) : Application(parameters) {
    // When the base class has already flagged a failed start-up, none of this class's steps run.
    if (!hasStartupFailed()) construct();
}

EngineApplication::~EngineApplication() {
    // The pages added in construct sit in the engine-wide stack, which outlives this object.
    EngineManager::instance().getStatsOverlays().clear();
}

void EngineApplication::construct() {
    EngineManager& engine = EngineManager::instance();
    XMLConfigFile* config = m_parameters.configFile;

    // 6. Input device from the three enable keys.
    int inputMask = 0;
    // Without a config the mask stays 0, and the input device is created with no input kind
    // enabled.
    if (config && config->getBool("game.input.keyboard#enable")) inputMask |= inputmask::Keyboard;
    if (config && config->getBool("game.input.mouse#enable")) inputMask |= inputmask::Mouse;
    if (config && config->getBool("game.input.joystick#enable")) inputMask |= inputmask::Joystick;
    m_inputDevice.reset(new SDLInputDevice(inputMask));
    // The engine and this application share the device, while m_inputDevice keeps owning it.
    engine.setInputDevice(m_inputDevice.get());
    m_inputDevice->addListener(this);

    // 7. Sound device. Without sound output the silent device stands in.
    const int soundKind = config && config->getBool("game.audio#enable") ? sounddevicekind::GenericSoftware
                                                                         : sounddevicekind::Silent;
    m_soundDevices = std::make_unique<SoundDeviceHolder>();
    // Even with audio disabled the silent device must be selectable; a null device ends start-up
    // with the error text.
    ISoundDevice* soundDevice = m_soundDevices->select(soundKind);
    if (!soundDevice) {
        failStartup("Error: OpenAL audio device initialization failed\n");
        return;
    }
    engine.setSoundDevice(soundDevice);

    // 8. The base archive must be there and intact.
    if (!verifyBaseArchive(m_parameters.binPath + kBaseArchiveFileName)) {
        failStartup("Error: Data files corrupt. Please reinstall the application.\n");
        return;
    }

    // 9. Render device and window.
    m_renderDevice.reset(renderstartup::createRenderDevice(true));
    if (!m_renderDevice) {
        failStartup("", false);
        return;
    }
    m_renderWindow.reset(m_renderDevice->createRenderWindow(describeWindow(config, m_parameters.applicationName)));
    if (!m_renderWindow) {
        failStartup(translation::translate(translation::kNo3DSystemText));
        return;
    }

    // 10. Graphical engine initialisation (the default font failing ends
    // start-up without a box: it logged why).
    const bool stereo = config && config->getBool("game.graphic.display.quadBuffer");
    // Stereo is read from the same quadBuffer key that describeWindow used, so the engine and the
    // window agree.
    if (!engine.initRendering(m_renderDevice.get(), m_renderWindow.get(), stereo)) {
        failStartup("", false);
        return;
    }
    // Set only once the rendering engine is up, so a failure in any earlier step leaves it false.
    m_initialised = true;

    // 11.1 The start-up banner frame.
    enginetexts::drawStartupBanner(*m_renderDevice, *m_renderWindow, *engine.getDefaultFont());
    // 11.2
    m_developmentControls = config && config->getBool("game.development.controls");
    // 11.3 The statistics pages, in F8 order.
    StatsOverlayStack& overlays = engine.getStatsOverlays();
    // Cleared first so that each page appears exactly once, in the order added below.
    overlays.clear();
    // The render page exists only with a scene renderer, so without one F8 starts at the physics
    // page.
    if (engine.getSceneRenderer()) overlays.addOverlay(std::make_unique<RenderStats>());
    // The physics world fills the physics page's statistics.
    ScenegraphPhysicsContext* physicsContext = engine.getPhysicsContext();
    // Without a physics context the physics page is given null statistics.
    overlays.addOverlay(std::make_unique<PhysicsStatsPage>(physicsContext ? &physicsContext->getStats() : nullptr));
    overlays.addOverlay(std::make_unique<ProfilerStats>());
    overlays.addOverlay(std::make_unique<AnimationStats>());
    overlays.addOverlay(std::make_unique<EffectsStats>());
    overlays.addOverlay(std::make_unique<AudioStats>());
    // 11.4 The renderer's console commands.
    addRendererCommands();
    // 11.5 The startup script, kept for the whole run. A script debugger
    // asked for at start is connected first and stops at the script's
    // first line, so breakpoints can be set in start-up code.
    if (config) {
        // The host is replaced only when the key exists.
        if (const char* host = config->getString("game.development.scriptDebugger#host")) m_scriptDebuggerHost = host;
        const int port = config->getInt("game.development.scriptDebugger#port");
        // Only ports 1 to 65535 are taken; 0, negative or larger values keep the port held before.
        if (port > 0 && port < 65536) m_scriptDebuggerPort = static_cast<uint16_t>(port);
    }
    if (LuaScriptSystem* scripts = engine.getScriptSystem()) {
        // A paused game still ends on Ctrl-C, SIGTERM or closing its window.
        scripts->getDebugger().setResumeCheck([this] {
            return Application::interruptRequested() || (m_renderWindow && m_renderWindow->closeRequested());
        });
        // Connecting at start also needs development controls. Execution pauses only after a
        // successful connection, so an unreachable debugger lets start-up run on.
        if (m_developmentControls && config && config->getBool("game.development.scriptDebugger#connectAtStart") &&
            connectScriptDebugger())
            scripts->getDebugger().pauseExecution();
    }
    if (!ResourceManager::instance().loadAndKeep(m_parameters.startupScript, resourcetype::Script, nullptr, true)) {
        logger() << "Error: can't load the startup script '" << m_parameters.startupScript << "'\n";
        // A headless run ends here because nobody could read the console. Otherwise the console
        // opens and start-up continues without the script.
        if (platform::isHeadless()) {
            failStartup("", false);
            return;
        }
        m_console->show();
    }
    // This returns false only for a headless run with a new script error, and by then start-up has
    // already been ended.
    if (!checkScriptErrors(true)) return;
    // 11.6 The physics console command.
    if (ScenegraphPhysicsContext* physics = engine.getPhysicsContext())
        m_console->addCommand(ConsoleCommand::boolean("parallelRenderingAndPhysics",
                                                      "Enable parallel rendering and physics",
                                                      &physics->parallelRenderingAndPhysics(), false));
    // 11.7 Engine-wide texture filtering and terrain lighting: the switch is
    // off only when the key is present and not "true".
    TextureSettings& textures = engine.getTextureSettings();
    // A non-null getString marks the key as present. A present key that is not "true" turns
    // per-pixel lighting off, while an absent key leaves the engine's setting alone.
    const char* const perPixelKey = "game.graphic.scalability.terrain.perPixelLighting";
    if (config && config->getString(perPixelKey)) engine.setTerrainPerPixelLightingOff(!config->getBool(perPixelKey));
    textures.trilinear = config && config->getBool("game.graphic.display.filter.trilinear");
    // Without a config the anisotropy is 0.
    textures.anisotropy = config ? config->getFloat("game.graphic.opengl.filter.anisotropy") : 0.0f;
    // 11.8 The default camera, active under the root.
    createDefaultCamera();
    // 11.9 The application-level script functions.
    if (LuaScriptSystem* scripts = engine.getScriptSystem()) registerApplicationLevelScriptFunctions(*scripts, engine, m_console.get());
    // 11.10 The script's init.
    if (LuaScriptSystem* scripts = engine.getScriptSystem()) {
        ScriptCallFrame frame;
        // init runs only after the application functions are registered, so it can call them.
        scripts->callFunction("init", frame, 0, 1, IScriptSystem::kNoReference);
    }
    // Catches errors raised by init before the run is marked as started.
    if (!checkScriptErrors(true)) return;
    // 11.11
    m_previousListenerPosition[0] = m_previousListenerPosition[1] = m_previousListenerPosition[2] = 0.0f;
    // Set only when every step has succeeded; each early return above leaves it unset.
    m_running = true;
}

bool EngineApplication::checkScriptErrors(bool duringStartup) {
    LuaScriptSystem* scripts = EngineManager::instance().getScriptSystem();
    // Only errors beyond the count already seen are treated as new: with 3 seen and 3 reported the
    // call returns at once.
    if (!scripts || scripts->getErrorCount() == m_seenScriptErrors) return true;
    m_seenScriptErrors = scripts->getErrorCount();
    // Without this a broken game is a black window: the console holds the
    // log, so opening it shows the error. An automated run cannot read it
    // and would wait forever, so a headless start-up error ends the run.
    if (duringStartup && platform::isHeadless()) {
        logger() << "Error: the game's script failed during start-up; the headless run ends\n";
        failStartup("", false);
        return false;
    }
    // An error repeated every frame opens the console once: closed again,
    // it stays closed until a different error comes.
    if (scripts->getLastError() != m_shownScriptError) {
        m_shownScriptError = scripts->getLastError();
        m_console->show();
    }
    return true;
}

bool EngineApplication::keyEvent(int unicode, int sym, int modifier, bool isDown) {
    // Development keys act only on key down, and the key still goes to the script afterwards, even
    // when the console used it.
    if (m_developmentControls && isDown) handleDevelopmentKey(unicode, sym);
    ScriptCallFrame frame;
    frame.addInt(unicode);
    frame.addInt(sym);
    frame.addInt(modifier);
    frame.addBool(isDown);
    callScript("keyEvent", frame);
    return true;
}

void EngineApplication::handleDevelopmentKey(int unicode, int sym) {
    switch (sym) {
        case sdlkeys::Backquote:
            if (m_inputDevice) m_inputDevice->resetState();
            m_console->toggle();
            break;
        case sdlkeys::F2: {
            // A reference into the engine, so F2 flips the engine's own flag that render reads.
            bool& shown = EngineManager::instance().showFpsFlag();
            shown = !shown;
            break;
        }
        case sdlkeys::F3: m_enableFramerateLimit = !m_enableFramerateLimit; break;
        case sdlkeys::F4:
            if (SceneRenderer* renderer = EngineManager::instance().getSceneRenderer())
                renderer->setDebugRendering(!renderer->isDebugRendering());
            break;
        case sdlkeys::F5:
            // Cycles 0, 1, 2, 3 and back to 0. Debug rendering is on for modes 1 to 3 and off at
            // 0.
            m_debugViewMode = (m_debugViewMode + 1) % 4;
            if (SceneRenderer* renderer = EngineManager::instance().getSceneRenderer())
                renderer->setDebugRendering(m_debugViewMode != 0);
            break;
        case sdlkeys::F7: activateNextCamera(); break;
        case sdlkeys::F8: EngineManager::instance().getStatsOverlays().nextOverlay(); break;
        case sdlkeys::F9:
            // F9 only asks the physics context for a connection, and does nothing without one.
            if (ScenegraphPhysicsContext* physics = EngineManager::instance().getPhysicsContext())
                physics->requestRemoteDebuggerConnection();
            break;
        case sdlkeys::F10: connectScriptDebugger(); break;
        default:
            // Any other key reaches the console only while it is open, with the input device's
            // state reset first.
            if (m_console->isVisible()) {
                if (m_inputDevice) m_inputDevice->resetState();
                m_console->keyPress(sym, unicode);
            }
            break;
    }
}

bool EngineApplication::connectScriptDebugger() {
    LuaScriptSystem* scripts = EngineManager::instance().getScriptSystem();
    if (!scripts) return false;
    // Connected already: a second F10 does nothing.
    if (m_scriptDebugLink.isConnected()) return true;
    return m_scriptDebugLink.connect(m_scriptDebuggerHost, m_scriptDebuggerPort, &scripts->getDebugger());
}

void EngineApplication::addRendererCommands() {
    SceneRenderer* renderer = EngineManager::instance().getSceneRenderer();
    // Without a scene renderer none of these commands are registered, including showFrameGraph,
    // showBones and the terrain and foliage switches, which do not depend on the renderer.
    if (!renderer) return;
    SceneRenderer::Switches& switches = renderer->getSwitches();
    m_console->addCommand(ConsoleCommand::boolean("sortGeometry", "Sort render queue by material sort id",
                                                  &switches.sortGeometry, false));
    m_console->addCommand(ConsoleCommand::boolean(
        "globalCullOverride", "Global cull override.\nIf true no visibility culling is used.",
        &switches.globalCullOverride, false));
    // The range from 0 to the largest finite float rejects negative distances and infinity.
    m_console->addCommand(ConsoleCommand::real(
        "globalClipDistance",
        "Global clipping distance.\nAdditional distance clipping per object (at center of object).",
        &switches.globalClipDistance, 0.0f, 3.4028235e38f));
    m_console->addCommand(ConsoleCommand::function(
        "ambient", "Global ambient color (deprecated)", [renderer](const std::vector<std::string>& words) {
            std::string reply;
            // Fewer than three components only reports the colour, and a non-finite component
            // leaves it unchanged.
            if (words.size() >= 4) {
                const Vector3 colour(static_cast<float>(std::atof(words[1].c_str())),
                                     static_cast<float>(std::atof(words[2].c_str())),
                                     static_cast<float>(std::atof(words[3].c_str())));
                // NaN or infinity would reach every lit pixel.
                if (std::isfinite(colour.x) && std::isfinite(colour.y) && std::isfinite(colour.z))
                    renderer->setAmbientColor(colour);
                else
                    reply = "Out of range. Not a finite number\n";
            }
            // The colour is read back after any change, so the reply shows what is in effect.
            const Vector3& c = renderer->getAmbientColor();
            return reply + "ambient = " + formatNumber(c.x) + " " + formatNumber(c.y) + " " + formatNumber(c.z);
        }));
    m_console->addCommand(ConsoleCommand::boolean(
        "colorShadowMaps",
        "Draw shadow maps as colour maps (depth packed in red and green) even where depth textures are available",
        &switches.colorShadowMaps, true));
    m_console->addCommand(ConsoleCommand::function(
        "showShadowMap",
        "Shows a light's shadow map in the lower right corner (cube maps as six tiles): "
        "showShadowMap <light id or name>|off",
        [renderer](const std::vector<std::string>& words) -> std::string {
            ShadowMapView& view = renderer->getShadowMapView();
            if (words.size() > 1) {
                const std::string word = stringutil::toLower(words[1]);
                // Light id 0 means no light is shown. A word that is neither off nor a known light
                // returns an error without the current state.
                if (word == "off" || word == "0") {
                    view.show(0);
                } else if (LightSource* light = ShadowMapView::findLight(words[1])) {
                    view.show(light->getId());
                } else {
                    return "No light '" + words[1] + "'";
                }
            }
            return view.getShownLight() ? "showShadowMap = " + std::to_string(view.getShownLight())
                                        : std::string("showShadowMap = off");
        }));
    m_console->addCommand(ConsoleCommand::boolean("showFrameGraph", "Show frame time graph", &m_showFrameGraph, true));
    m_console->addCommand(ConsoleCommand::boolean("showBones", "Draw the bones of every character set",
                                                  &m_showBones, false));
    m_console->addCommand(ConsoleCommand::function(
        "listCharacterSets", "Print the character sets with their tracks",
        [](const std::vector<std::string>&) { return charactersetdebug::describeAll(); }));
    m_console->addCommand(ConsoleCommand::boolean("terrainDebug",
                                                  "Draws the terrain patches' outlines, coloured by level of detail",
                                                  &EngineManager::instance().terrainDebugSwitch(), true));
    m_console->addCommand(ConsoleCommand::function(
        "foliageGrowth", "Shows or sets foliage growth: foliageGrowth on|off (on at start)",
        [](const std::vector<std::string>& words) {
            bool& growth = EngineManager::instance().foliageGrowthSwitch();
            std::string reply;
            if (words.size() > 1) {
                const std::string word = stringutil::toLower(words[1]);
                // Any other word leaves the switch as it was and puts the usage line before the
                // state.
                if (word == "on" || word == "true" || word == "1") growth = true;
                else if (word == "off" || word == "false" || word == "0") growth = false;
                else reply = "Usage: foliageGrowth on|off\n";
            }
            return reply + "foliageGrowth = " + (growth ? "on" : "off");
        }));
    m_console->addCommand(ConsoleCommand::boolean("foliageDebug", "Draws the bounds of the built foliage cells",
                                                  &EngineManager::instance().foliageDebugSwitch(), true));
    m_console->addCommand(ConsoleCommand::function(
        "terrainStats", "Terrain patches per level of detail and detail cells of the last frame",
        [renderer](const std::vector<std::string>&) { return terrainstatistics::describe(renderer->getStatistics()); }));
}

float EngineApplication::aspectRatio() const {
    // A missing window or a zero height gives 4:3, which avoids a division by zero.
    if (!m_renderWindow || m_renderWindow->getHeight() <= 0) return 4.0f / 3.0f;
    float aspect = static_cast<float>(m_renderWindow->getWidth()) / static_cast<float>(m_renderWindow->getHeight());
    if (m_renderWindow->isFullscreen() && m_renderDevice) {
        // Full screen on a display of another shape: the desktop's aspect.
        int width = 0, height = 0;
        m_renderDevice->getScreenMode(-1, width, height);
        // Only a valid desktop size replaces the window's ratio: a 1280×1024 full-screen window on
        // a 1920×1080 desktop gives 1.78 instead of 1.25.
        if (width > 0 && height > 0) aspect = static_cast<float>(width) / static_cast<float>(height);
    }
    return aspect;
}

void EngineApplication::activateNextCamera() {
    RenderContext& context = RenderContext::instance();
    std::vector<Camera*> cameras;
    // Depth first from the root.
    std::vector<Node*> pending;
    if (context.getRootNode()) pending.push_back(context.getRootNode());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (Camera* camera = asCamera(node)) cameras.push_back(camera);
        // Children are pushed last first so that child 0 is popped next. This gives pre-order: the
        // root, then child 0 with its subtree, then child 1.
        for (int i = node->getNumChildren() - 1; i >= 0; --i) pending.push_back(node->getChildAt(i));
    }
    if (cameras.empty()) return;
    size_t next = 0;
    for (size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i] == context.getCamera()) next = (i + 1) % cameras.size();
    context.setCamera(cameras[next]);
}

bool EngineApplication::mouseEvent(float posX, float posY, bool isDown, bool isUp, int button) {
    ScriptCallFrame frame;
    frame.addFloat(posX);
    frame.addFloat(posY);
    frame.addBool(isDown);
    frame.addBool(isUp);
    frame.addInt(button);
    callScript("mouseEvent", frame);
    return true;
}

void EngineApplication::update(float dt) {
    // Character sets and effects advance before the script sees the frame,
    // by the same time.
    {
        ProfileScope section(profilersection::AnimationUpdate);
        // Runs before the script's update, so the script sees animations already advanced by dt.
        Updateable::updateAll(dt);
    }
    {
        ProfileScope section(profilersection::ScriptingUpdate);
        ScriptCallFrame frame;
        frame.addFloat(dt);
        callScript("update", frame);
    }
    // The physics step; its lines join the debug view while it is shown,
    // as do navigation meshes and paths.
    EngineManager& engine = EngineManager::instance();
    // Navigation lines are added only while debug rendering is on.
    if (SceneRenderer* renderer = engine.getSceneRenderer(); renderer && renderer->isDebugRendering())
        addNavigationDebugLines(renderer->getDebugLines());
    if (ScenegraphPhysicsContext* physics = engine.getPhysicsContext()) {
        SceneRenderer* renderer = engine.getSceneRenderer();
        // Physics receives the debug line list only while debug rendering is on, and null
        // otherwise.
        physics->setDebugLines(renderer && renderer->isDebugRendering() ? &renderer->getDebugLines() : nullptr);
        physics->physicsUpdate(dt);
    }
    // The listener follows at most once a frame, about every 100 ms.
    ProfileScope section(profilersection::AudioUpdate);
    m_audioAccumulator += dt;
    m_audioElapsedMs += dt;
    // dt is in milliseconds. At 16 ms a frame the accumulator reaches 112 on the seventh frame, so
    // the listener updates with 112 ms elapsed and the accumulator keeps 12. A long frame leaves
    // more than 100 behind, and the catch-up updates then follow on later frames, one per frame.
    if (m_audioAccumulator > 100.0f) {
        m_audioAccumulator -= 100.0f;
        updateListener(m_audioElapsedMs);
        m_audioElapsedMs = 0.0f;
    }
}

void EngineApplication::updateListener(float elapsedMs) {
    ISoundDevice* device = EngineManager::instance().getSoundDevice();
    if (!device) return;
    if (Camera* camera = RenderContext::instance().getCamera()) {
        // The camera's world transform supplies both the position and the orientation.
        const Matrix4& world = camera->getWorldTransform();
        const Vector3 position = world.getTranslation();
        // The camera looks along its -Z axis; +Y is up.
        const Vector3 at = -world.getColumn(2);
        const Vector3 up = world.getColumn(1);
        // Packs the at vector followed by the up vector, six floats in all.
        const float orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
        const Vector3 previous(m_previousListenerPosition[0], m_previousListenerPosition[1],
                               m_previousListenerPosition[2]);
        // Velocity needs two positions, so the first update reports zero; the elapsed time is
        // converted to seconds.
        const Vector3 velocity =
            m_hasListenerPosition ? velocityFromMotion(previous, position, elapsedMs / 1000.0) : Vector3();
        device->setListenerPosition(position.x, position.y, position.z);
        device->setListenerOrientation(orientation);
        device->setListenerVelocity(velocity.x, velocity.y, velocity.z);
        m_previousListenerPosition[0] = position.x;
        m_previousListenerPosition[1] = position.y;
        m_previousListenerPosition[2] = position.z;
        m_hasListenerPosition = true;
    }
    // Streams are updated even when there is no camera to place the listener.
    device->updateStreams();
}

void EngineApplication::render() {
    // The scene. Without a camera the renderer draws nothing, not even its
    // clear: the frame starts from a cleared screen either way.
    EngineManager& engine = EngineManager::instance();
    // The device's counters cover one whole frame, from here to here.
    if (m_renderDevice) engine.setLastDeviceCounters(m_renderDevice->takeFrameCounters());
    if (m_renderDevice && m_renderWindow) {
        ProfileScope section(profilersection::ScenegraphRender);
        m_renderDevice->setViewport(0, 0, m_renderWindow->getWidth(), m_renderWindow->getHeight());
        SceneRenderer* renderer = engine.getSceneRenderer();
        // Without a renderer the screen is cleared to black.
        const Vector3 background = renderer ? renderer->getClearColor() : Vector3(0, 0, 0);
        const float clearColor[4] = {background.x, background.y, background.z, 1.0f};
        m_renderDevice->clear(CLEAR_COLOR | CLEAR_DEPTH, clearColor, 1.0f, 0);
        if (renderer) {
            const FrameTimer& timer = engine.getFrameTimer();
            // The timings are handed over before render so that this frame's drawing uses them.
            renderer->setTime(static_cast<float>(timer.getTotalTime()));
            renderer->setFrameTiming(timer.getWallFrameTime(), timer.getClampedFrames());
            renderer->setFrameTime(timer.getFrameTime());
            if (m_showBones) charactersetdebug::addBoneLines(renderer->getDebugLines());
            renderer->render(m_renderWindow->getWidth(), m_renderWindow->getHeight(), aspectRatio());
        }
    }
    {
        ProfileScope section(profilersection::ScriptingRender);
        ScriptCallFrame frame;
        callScript("draw", frame);
        // Checked after draw, so errors from both update and draw come to light once per frame.
        checkScriptErrors(false);
    }

    // The engine's own texts, then everything queued this frame in one go.
    ProfileScope section(profilersection::RenderStats);
    TextureFont* font = EngineManager::instance().getDefaultFont();
    // Without a default font none of the following is drawn, including the frame graph and the
    // console panel.
    if (!font) return;
    if (engine.showFpsFlag()) enginetexts::queueFpsText(*font, getFps());
    // The frame graph, fed by the profiler's figures of the frame before.
    if (m_showFrameGraph && m_renderDevice) {
        const Profiler& profiler = Profiler::instance();
        float parts[4];
        const int sections[4] = {profilersection::Update, profilersection::Render, profilersection::SwapBuffers,
                                 profilersection::FrameLimiter};
        for (int i = 0; i < 4; ++i) {
            int count = 0;
            double timeMs = 0.0, selfMs = 0.0;
            // Each part is the section's total time in the last frame; the count and self time are
            // not used.
            profiler.getLastFrame(sections[i], count, timeMs, selfMs);
            parts[i] = static_cast<float>(timeMs);
        }
        // Adds one sample of update, render, swap and limiter time each frame, then draws the
        // graph.
        m_frameGraph.record(parts[0], parts[1], parts[2], parts[3]);
        m_frameGraph.draw(*m_renderDevice);
    }
    // The current statistics page, under the console only when it is hidden.
    if (!m_console->isVisible()) {
        StatsContext context;
        context.font = font;
        context.renderer = engine.getSceneRenderer();
        context.device = m_renderDevice.get();
        context.shaders = engine.getShaderBuilder();
        context.sound = engine.getSoundDevice();
        context.deviceCounters = engine.getLastDeviceCounters();
        engine.getStatsOverlays().drawCurrent(context);
    }
    if (m_renderDevice && m_renderWindow) {
        m_renderDevice->setViewport(0, 0, m_renderWindow->getWidth(), m_renderWindow->getHeight());
        // The panel gets the frame time so that its slide animation advances at a speed
        // independent of the frame rate.
        m_consolePanel.draw(*m_console, *m_renderDevice, *m_renderWindow, *font,
                            EngineManager::instance().getFrameTimer().getFrameTime());
    }
    font->flush();
}
