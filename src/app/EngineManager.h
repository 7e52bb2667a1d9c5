#pragma once
#include "app/FrameTiming.h"
#include "app/GpuProfile.h"
#include "app/ScriptTimers.h"
#include "app/StartupParameters.h"

#include <memory>
#include <string>
#include <vector>

#include "render/device/IRenderWindowEventListener.h"

class FileLogSink;
class SceneRenderer;
class TextureFont;
class IInputDevice;
class IRenderDevice;
class IRenderWindow;
class LuaScriptSystem;
class XMLConfigFile;

// The process-wide owner of the engine's subsystems and settings.
class EngineManager : public IRenderWindowEventListener {
public:
    static EngineManager& instance();

    // Non-graphical initialisation, in the fixed start-up order.
    bool init(const EngineInitParameters& parameters);
    // Graphical initialisation: the default font, the scene renderer and the
    // GPU profile. `rendererDescription` is the render device's own text.
    bool initRendering(IRenderDevice* renderDevice, IRenderWindow* renderWindow);
    // Tear-down, in reverse order of initialisation.
    void shutdown();

    XMLConfigFile* getConfiguration() const { return m_configuration; }
    GpuProfile& getGpuProfile() { return m_gpuProfile; }
    ScriptTimers& getTimers() { return m_timers; }
    FrameTimer& getFrameTimer() { return m_frameTimer; }
    IClock& getClock() { return *m_clock; }

    const std::string& getProfilePath() const { return m_profilePath; }
    const std::string& getBinPath() const { return m_binPath; }
    const std::string& getCommandLine() const { return m_commandLine; }
    const std::string& getWindowCaption() const { return m_windowCaption; }
    const std::string& getDefaultFontPath() const { return m_defaultFontPath; }
    FileLogSink* getLogFileSink() const { return m_logFileSink.get(); }
    LuaScriptSystem* getScriptSystem() const { return m_scriptSystem.get(); }
    TextureFont* getDefaultFont() const { return m_defaultFont.get(); }
    SceneRenderer* getSceneRenderer() const { return m_sceneRenderer.get(); }
    IInputDevice* getInputDevice() const { return m_inputDevice; }
    IRenderDevice* getRenderDevice() const { return m_renderDevice; }
    IRenderWindow* getRenderWindow() const { return m_renderWindow; }

    // Minimising mutes the sound; restoring brings back the start-up volume.
    void onWindowEvent(int width, int height, int state, bool active) override;
    void setInputDevice(IInputDevice* device);

    bool isQuitRequested() const { return m_quitRequested; }
    void requestExit() { m_quitRequested = true; }
    // Starts a new process with the same command line, then asks to quit.
    void restartApplication();

    const std::string& getTerrainLoadDirectory() const { return m_terrainLoadDirectory; }
    void setTerrainLoadDirectory(const std::string& directory) { m_terrainLoadDirectory = directory; }
    float getMasterVolume() const { return m_masterVolume; }

private:
    EngineManager();

    IClock* m_clock;
    FrameTimer m_frameTimer;
    ScriptTimers m_timers;
    GpuProfile m_gpuProfile;
    XMLConfigFile* m_configuration = nullptr;
    std::unique_ptr<FileLogSink> m_logFileSink;
    std::unique_ptr<LuaScriptSystem> m_scriptSystem;
    std::unique_ptr<TextureFont> m_defaultFont;
    std::unique_ptr<SceneRenderer> m_sceneRenderer;
    IInputDevice* m_inputDevice = nullptr;
    IRenderDevice* m_renderDevice = nullptr;
    IRenderWindow* m_renderWindow = nullptr;
    std::string m_defaultFontPath, m_commandLine, m_windowCaption, m_profilePath, m_binPath,
        m_performanceReferencePath, m_terrainLoadDirectory;
    std::vector<std::string> m_arguments;
    bool m_quitRequested = false;
    bool m_initialised = false;
    float m_masterVolume = 1.0f;
};
