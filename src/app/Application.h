#pragma once
#include "app/StartupParameters.h"
#include "input/IInputEventListener.h"

#include <memory>
#include <string>

class Console;
class IInputDevice;
class IRenderDevice;
class IRenderWindow;
class FpsCounter;
class SoundDeviceHolder;
class FrameLimiter;

// Owns the console and the devices and runs the frame loop. Subclasses
// supply the per-frame work.
class Application : public IInputEventListener {
public:
    explicit Application(const StartupParameters& parameters);
    ~Application() override;

    bool keyEvent(int unicode, int sym, int modifier, bool isDown) override = 0;
    bool mouseEvent(float posX, float posY, bool isDown, bool isUp, int button) override = 0;
    virtual void update(float dt) = 0;
    virtual void render() = 0;

    // The frame loop; returns when an exit is requested.
    void run();
    // Runs at most `frames` frames (0: until exit); for tests and tools.
    void runFrames(unsigned frames);

    // A failure before the first frame: the text of the error box (empty for
    // failures that end without a box) and whether there is one.
    bool hasStartupFailed() const { return m_startupFailed; }
    const std::string& getStartupError() const { return m_startupError; }
    bool showsStartupErrorBox() const { return m_startupErrorBox; }

    bool isInitialised() const { return m_initialised; }
    bool isRunning() const { return m_running; }
    Console& getConsole() { return *m_console; }

    float getFps() const;
    bool& enableFramerateLimit() { return m_enableFramerateLimit; }
    float& framerateLimitFPS() { return m_framerateLimitFPS; }
    bool& exitRequested() { return m_exitRequested; }

    // Set from a signal handler (Ctrl-C): ends the loop before the next frame.
    static void requestInterrupt();
    // True once Ctrl-C or SIGTERM asked the process to stop.
    static bool interruptRequested();

protected:
    void failStartup(const std::string& text, bool showBox = true);
    // One frame inside the profiler's frame; false ends the loop.
    bool runOneFrame();
    bool runFrameSections();

    StartupParameters m_parameters;
    std::unique_ptr<Console> m_console;
    std::unique_ptr<IInputDevice> m_inputDevice;
    std::unique_ptr<IRenderDevice> m_renderDevice;
    std::unique_ptr<IRenderWindow> m_renderWindow;
    std::unique_ptr<SoundDeviceHolder> m_soundDevices;
    std::unique_ptr<FrameLimiter> m_limiter;
    std::unique_ptr<FpsCounter> m_fpsCounter;

    bool m_enableFramerateLimit = true;
    float m_framerateLimitFPS = 60.0f;
    bool m_exitRequested = false;
    bool m_initialised = false;
    bool m_running = false;
    bool m_developmentControls = false;
    int m_debugViewMode = 0;
    float m_previousListenerPosition[3] = {0.0f, 0.0f, 0.0f};

private:
    bool m_startupFailed = false;
    bool m_startupErrorBox = true;
    std::string m_startupError;
};
