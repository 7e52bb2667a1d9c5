#include "app/EngineApplication.h"

#include "app/Console.h"
#include "app/EngineManager.h"
#include "app/SdlKeys.h"
#include "base/util/Log.h"
#include "app/ApplicationScriptFunctions.h"
#include "app/Translation.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderWindow.h"
#include "render/device/RenderStartup.h"
#include "base/io/BaseArchive.h"
#include "base/util/XMLConfigFile.h"
#include "input/InputMask.h"
#include "input/SDLInputDevice.h"
#include "resource/Resource.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "script/LuaScriptSystem.h"

namespace {

// The window the configuration asks for.
RenderWindowDesc describeWindow(XMLConfigFile* config, const std::string& caption) {
    RenderWindowDesc desc;
    auto positive = [&](const char* key, int fallback) {
        const int value = config ? config->getInt(key) : 0;
        return value != 0 ? value : fallback;
    };
    desc.width = positive("game.graphic.display.width", 800);
    desc.height = positive("game.graphic.display.height", 600);
    desc.bitsPerPixel = positive("game.graphic.display.bpp", 32);
    desc.fullscreen = config && config->getBool("game.graphic.display.fullscreen");
    const int msaa = config ? config->getInt("game.graphic.display.filter.msaa") : 0;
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
    if (LuaScriptSystem* scripts = EngineManager::instance().getScriptSystem())
        scripts->callFunction(name, frame, frame.argumentCount, 0, IScriptSystem::kNoReference);
}
}  // namespace

EngineApplication::EngineApplication(const StartupParameters& parameters) : Application(parameters) {
    if (!hasStartupFailed()) construct();
}

EngineApplication::~EngineApplication() {
    // The statistics overlays arrive with the profiler.
}

void EngineApplication::construct() {
    EngineManager& engine = EngineManager::instance();
    XMLConfigFile* config = m_parameters.configFile;

    // 6. Input device from the three enable keys.
    int inputMask = 0;
    if (config && config->getBool("game.input.keyboard#enable")) inputMask |= inputmask::Keyboard;
    if (config && config->getBool("game.input.mouse#enable")) inputMask |= inputmask::Mouse;
    if (config && config->getBool("game.input.joystick#enable")) inputMask |= inputmask::Joystick;
    m_inputDevice.reset(new SDLInputDevice(inputMask));
    engine.setInputDevice(m_inputDevice.get());
    m_inputDevice->addListener(this);

    // 7. Sound device: arrives with the audio subsystem.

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

    // 10. Graphical engine initialisation.
    if (!engine.initRendering(m_renderDevice.get(), m_renderWindow.get())) {
        failStartup("", false);
        return;
    }
    m_initialised = true;

    // 11.1 The start-up banner frame arrives with the default font.
    // 11.2
    m_developmentControls = config && config->getBool("game.development.controls");
    // 11.3-11.4 Statistics overlays and renderer commands arrive with
    // their subsystems.
    // 11.5 The startup script, kept for the whole run.
    ResourceManager::instance().loadAndKeep(m_parameters.startupScript, resourcetype::Script, nullptr, true);
    // 11.6-11.8 Physics commands, rendering settings and the default camera
    // arrive with their subsystems.
    // 11.9 The application-level script functions.
    if (LuaScriptSystem* scripts = engine.getScriptSystem()) registerApplicationScriptFunctions(*scripts);
    // 11.10 The script's init.
    if (LuaScriptSystem* scripts = engine.getScriptSystem()) {
        ScriptCallFrame frame;
        scripts->callFunction("init", frame, 0, 1, IScriptSystem::kNoReference);
    }
    // 11.11
    m_previousListenerPosition[0] = m_previousListenerPosition[1] = m_previousListenerPosition[2] = 0.0f;
    m_running = true;
}

bool EngineApplication::keyEvent(int unicode, int sym, int modifier, bool isDown) {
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
        case sdlkeys::F2: m_showFps = !m_showFps; break;
        case sdlkeys::F3: m_enableFramerateLimit = !m_enableFramerateLimit; break;
        case sdlkeys::F5: m_debugViewMode = (m_debugViewMode + 1) % 4; break;
        default:
            if (m_console->isVisible()) {
                if (m_inputDevice) m_inputDevice->resetState();
                m_console->keyPress(sym, unicode);
            }
            break;
    }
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
    // Updateables arrive with animation and effects.
    ScriptCallFrame frame;
    frame.addFloat(dt);
    callScript("update", frame);
    // Physics and the audio listener arrive with their subsystems; the
    // listener follows every 100 ms.
    m_audioAccumulator += dt;
    if (m_audioAccumulator > 100.0f) m_audioAccumulator -= 100.0f;
}

void EngineApplication::render() {
    // The scene renderer arrives with the renderer.
    ScriptCallFrame frame;
    callScript("draw", frame);
    // The engine's texts arrive with the font.
    m_console->advance(EngineManager::instance().getFrameTimer().getFrameTime());
}
