/*
 * Runs an application's life. The constructor builds the console, registers its commands, adds it
 * as a log sink, prints the banner and initialises the engine manager, and it records any failure
 * through failStartup instead of throwing. run and runFrames repeat runOneFrame, which wraps
 * runFrameSections in a profiler frame; each frame ticks the clamped timer, pumps input, advances
 * timers, calls the subclass's update and render, presents, limits the rate and counts the frame.
 * The exit flag is shared with the console quit commands and is raised from the process-wide
 * interrupt flag, and the destructor shuts the engine down before it releases the devices.
 */
#include "app/Application.h"

#include "base/util/Profiler.h"

#include "app/Console.h"
#include "app/ConsoleCommand.h"
#include "app/stats/EffectsStats.h"
#include "app/EngineManager.h"
#include "audio/SoundDeviceHolder.h"
#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "base/util/StringUtil.h"
#include "base/util/XMLConfigFile.h"
#include "input/IInputDevice.h"
#include "platform/Platform.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderWindow.h"
#include "resource/ResourceConsoleCommands.h"
#include "resource/ResourceManager.h"

#include <atomic>

namespace {
// Process-wide and atomic, so a signal handler can set it while the frame loop reads it; nothing
// here clears it.
std::atomic<bool> g_interrupted{false};
}

void Application::requestInterrupt() { g_interrupted = true; }

// Reads the flag that requestInterrupt sets; it stays true for the rest of the process.
bool Application::interruptRequested() { return g_interrupted; }

// The frame limiter and the FPS counter both measure with the engine manager's clock.
Application::Application(const StartupParameters& parameters) : m_parameters(parameters) {
    EngineManager& engine = EngineManager::instance();
    m_limiter.reset(new FrameLimiter(engine.getClock()));
    m_fpsCounter.reset(new FpsCounter(engine.getClock()));

    // 1. The console, with its history in the profile folder.
    m_console.reset(new Console(parameters.profilePath));

    // 2. The application's own console commands; from here on the console
    // shows the log.
    const char* quitHelp = "Quits application";
    // All three names bind to m_exitRequested and set it to true, which the frame loop checks
    // before the next frame.
    for (const char* name : {"exit", "quit", "q"})
        m_console->addCommand(ConsoleCommand::boolean(name, quitHelp, &m_exitRequested, true));
    m_console->addCommand(ConsoleCommand::function("listEntities", "Print detailed entity list",
                                                   [](const std::vector<std::string>&) {
                                                       return EntityRegistry::instance().describe();
                                                   }));
    m_console->addCommand(ConsoleCommand::function("listParticleSystems", "Print the particle systems",
                                                   [](const std::vector<std::string>&) {
                                                       return EffectsStats::listParticleSystems();
                                                   }));
    m_console->addCommand(ConsoleCommand::function(resourcecommands::kReloadName, resourcecommands::kReloadHelp,
                                                   [](const std::vector<std::string>& words) {
                                                       return resourcecommands::reload(ResourceManager::instance(), words);
                                                   }));
    m_console->addCommand(ConsoleCommand::function(
        resourcecommands::kReloadAllName, resourcecommands::kReloadAllHelp, [](const std::vector<std::string>& words) {
            return resourcecommands::reloadAll(ResourceManager::instance(), words);
        }));
    m_console->addCommand(ConsoleCommand::function(
        resourcecommands::kListResourcesName, resourcecommands::kListResourcesHelp,
        [](const std::vector<std::string>& words) {
            return resourcecommands::listResources(ResourceManager::instance(), words);
        }));
    // Bound to the engine manager's flag rather than a member, so the script function setShowFps
    // changes the same value.
    m_console->addCommand(ConsoleCommand::boolean("showFps", "Show frames per second", &EngineManager::instance().showFpsFlag(), false));
    m_console->addCommand(ConsoleCommand::boolean(
        "enableFramerateLimit", "Enable/disable frames per second limiter", &m_enableFramerateLimit, true));
    m_console->addCommand(ConsoleCommand::real("framerateLimitFPS", "Frames per second limit attribute",
                                               &m_framerateLimitFPS, 1.0f, 1000.0f));
    // The console becomes a log sink only after its commands exist; the destructor removes it
    // again before the console is reset.
    logger().addSink(m_console.get());

    // 3. The build banner.
    logger() << parameters.applicationName << " (build from: " << __DATE__ << ")\n";
    logger() << "TOLVEX engine runtime for Linux, OpenGL and OpenAL\n";

    // 4. The engine manager.
    EngineInitParameters init;
    init.configFile = parameters.configFile;
    init.applicationName = parameters.applicationName;
    init.binPath = parameters.binPath;
    init.profilePath = parameters.profilePath;
    init.commandLine = parameters.commandLine;
    init.arguments = parameters.arguments;
    init.windowCaption = parameters.applicationName;
    init.saveCompiledScripts = parameters.saveCompiledScripts;
    // A GPU class other than "auto" (compared without case) turns automatic detection off and is
    // parsed; a missing key or "auto" keeps the defaults of EngineInitParameters.
    if (parameters.configFile) {
        const char* gpuClass = parameters.configFile->getString("game.graphic.scalability.gpuPerformanceClass");
        if (gpuClass && !stringutil::equalsIgnoreCase(gpuClass, "auto")) {
            init.autoGpuPerformanceClass = false;
            init.gpuPerformanceClass = gpuprofile::parseClass(gpuClass);
        }
    }
    // On failure the error is recorded with a box and the constructor returns early, so
    // m_developmentControls keeps its initial false.
    if (!engine.init(init)) {
        failStartup("Error: Engine initialization failed\n");
        return;
    }

    // 5. Frame flags keep their initial values (see the members).
    m_developmentControls = parameters.configFile && parameters.configFile->getBool("game.development.controls");
}

// Shutdown comes first so the engine releases its objects before the devices they use are
// destroyed; the engine's input and sound pointers are cleared before those devices go.
Application::~Application() {
    EngineManager& engine = EngineManager::instance();
    engine.shutdown();
    logger().removeSink(m_console.get());
    // The render window and device go first, then input, then sound (after
    // the scene and every script object, which the shutdown destroyed).
    platform::keepLoadedLibrariesResident();
    m_renderWindow.reset();
    m_renderDevice.reset();
    engine.setInputDevice(nullptr);
    m_inputDevice.reset();
    engine.setSoundDevice(nullptr);
    m_soundDevices.reset();
    m_console.reset();
}

// Only the first failure is kept; later calls leave its text and box flag as they were.
void Application::failStartup(const std::string& text, bool showBox) {
    if (m_startupFailed) return;
    m_startupFailed = true;
    m_startupError = text;
    m_startupErrorBox = showBox;
}

float Application::getFps() const { return m_fpsCounter->getFps(); }

// A count of zero means the loop has no frame limit.
void Application::run() { runFrames(0); }

// Nothing runs unless m_running is set and no quit is pending. Each pass turns an interrupt into
// an exit request and then stops on that request, a false frame or an engine quit request;
// runFrames(3), for example, runs at most three frames.
void Application::runFrames(unsigned frames) {
    EngineManager& engine = EngineManager::instance();
    if (!m_running || engine.isQuitRequested()) return;
    for (unsigned n = 0; frames == 0 || n < frames; ++n) {
        if (g_interrupted) m_exitRequested = true;
        if (m_exitRequested) break;
        if (!runOneFrame()) break;
        if (engine.isQuitRequested()) break;
    }
}

// The GameRoot scope closes before endFrame, so the frame's root section is complete when the
// profiler finishes the frame.
bool Application::runOneFrame() {
    Profiler& profiler = Profiler::instance();
    profiler.beginFrame();
    bool running;
    {
        ProfileScope frame(profilersection::GameRoot);
        running = runFrameSections();
    }
    profiler.endFrame();
    return running;
}

bool Application::runFrameSections() {
    EngineManager& engine = EngineManager::instance();

    // Frame time, clamped.
    const float frameTime = engine.getFrameTimer().tick();

    // Input events reach keyEvent and mouseEvent.
    {
        ProfileScope section(profilersection::ProcessEvents);
        if (m_inputDevice) m_inputDevice->processEvents();
    }
    // A quit raised while events were handled ends the loop before timers, update and render run
    // for this frame.
    if (engine.isQuitRequested()) return false;

    // Timers, then the application's update.
    {
        ProfileScope section(profilersection::Update);
        // Timers advance by the clamped frame time before update, so their callbacks run ahead of
        // the subclass's update in the same frame.
        engine.getTimers().advance(frameTime);
        update(frameTime);
    }
    {
        ProfileScope section(profilersection::Render);
        render();
    }

    // Present the frame, then the window's own events.
    if (m_renderWindow) {
        {
            ProfileScope section(profilersection::SwapBuffers);
            // The frame is presented before the window's own events are handled; without a window
            // both steps are skipped.
            m_renderWindow->swapBuffers();
        }
        ProfileScope section(profilersection::ProcessEvents);
        m_renderWindow->processEvents();
    }
    // Device errors are reported once per frame, after presenting, when a device exists.
    if (m_renderDevice) m_renderDevice->reportLastError();

    {
        ProfileScope section(profilersection::FrameLimiter);
        // The limiter is used only while the flag is on; the console can switch the flag and
        // change the rate.
        if (m_enableFramerateLimit) m_limiter->limit(m_framerateLimitFPS);
    }
    // Counted after the limiter, so the FPS reading includes the limiter's wait.
    m_fpsCounter->update();
    // This path always returns true; only the quit check above returns false.
    return true;
}
