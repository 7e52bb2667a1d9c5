#include "app/EngineApplication.h"

#include "app/Console.h"
#include "app/EngineManager.h"
#include "app/SdlKeys.h"
#include "base/util/Log.h"
#include "base/util/XMLConfigFile.h"

EngineApplication::EngineApplication(const StartupParameters& parameters) : Application(parameters) {
    if (!hasStartupFailed()) construct();
}

EngineApplication::~EngineApplication() {
    // The statistics overlays arrive with the profiler.
}

void EngineApplication::construct() {
    EngineManager& engine = EngineManager::instance();
    XMLConfigFile* config = m_parameters.configFile;

    // 6. Input device from the three enable keys: it arrives with the input
    // subsystem (mask: keyboard 1, mouse 2, joystick 4).

    // 7. Sound device: arrives with the audio subsystem.

    // 8. Base archive check: arrives with the archive formats.

    // 9. Render device and window: arrive with the render device.

    // 10. Graphical engine initialisation.
    if (!engine.initRendering("")) {
        failStartup("", false);
        return;
    }
    m_initialised = true;

    // 11.1 The start-up banner frame arrives with the default font.
    // 11.2
    m_developmentControls = config && config->getBool("game.development.controls");
    // 11.3-11.7 Statistics overlays, renderer commands, the startup script
    // and the engine-wide rendering settings arrive with their subsystems.
    // 11.8-11.10 The default camera, the application script functions and
    // the script's init arrive with the scene graph and the script system.
    // 11.11
    m_previousListenerPosition[0] = m_previousListenerPosition[1] = m_previousListenerPosition[2] = 0.0f;
    m_running = true;
}

bool EngineApplication::keyEvent(int unicode, int sym, int /*modifier*/, bool isDown) {
    if (m_developmentControls && isDown) handleDevelopmentKey(unicode, sym);
    // The script's keyEvent arrives with the script system.
    return true;
}

void EngineApplication::handleDevelopmentKey(int unicode, int sym) {
    switch (sym) {
        case sdlkeys::Backquote: m_console->toggle(); break;
        case sdlkeys::F2: m_showFps = !m_showFps; break;
        case sdlkeys::F3: m_enableFramerateLimit = !m_enableFramerateLimit; break;
        case sdlkeys::F5: m_debugViewMode = (m_debugViewMode + 1) % 4; break;
        default:
            if (m_console->isVisible()) m_console->keyPress(sym, unicode);
            break;
    }
}

bool EngineApplication::mouseEvent(float, float, bool, bool, int) {
    // The script's mouseEvent arrives with the script system.
    return true;
}

void EngineApplication::update(float dt) {
    // Updateables, the script's update, physics and the audio listener
    // arrive with their subsystems; the listener follows every 100 ms.
    m_audioAccumulator += dt;
    if (m_audioAccumulator > 100.0f) m_audioAccumulator -= 100.0f;
}

void EngineApplication::render() {
    // The scene renderer, the script's draw and the engine's texts arrive
    // with the renderer and the font.
    m_console->advance(EngineManager::instance().getFrameTimer().getFrameTime());
}
