#pragma once
#include "app/FrameTiming.h"
#include "app/GpuProfile.h"
#include "app/ScriptTimers.h"
#include "app/StartupParameters.h"
#include "audio/IAudioServices.h"
#include "input/IInputServices.h"
#include "physics/IPhysicsServices.h"
#include "render/IRenderServices.h"
#include "render/Texture.h"
#include "render/device/IRenderWindowEventListener.h"
#include "render/scene/ISceneRendererServices.h"
#include "scenegraph/ISceneServices.h"
#include "terrain/ITerrainServices.h"

#include <memory>
#include <string>
#include <vector>
#include "app/EnginePhysicsProfiler.h"
#include "render/device/RenderDeviceCounters.h"
#include "app/stats/StatsOverlayStack.h"

class FileLogSink;
class I3DLoader;
class LuaScriptSystem;
class MaterialCache;
class SceneRenderer;
class ShaderBuilder;
class TerrainShaders;
class TextureFont;
class XMLConfigFile;

// The process-wide holder of the engine's subsystems and settings: the one
// place every engine-wide service is reached through. The subsystems are
// created in the fixed start-up order (init, then initRendering) and
// destroyed in reverse order by shutdown. The application owns the
// console, the window and the devices; the engine manager only points at
// them.
class EngineManager : public IRenderWindowEventListener,
                      public IInputServices,
                      public IAudioServices,
                      public IRenderServices,
                      public ISceneServices,
                      public ISceneRendererServices,
                      public ITerrainServices,
                      public IPhysicsServices {
public:
    static EngineManager& instance();

    // Non-graphical initialisation, in the fixed start-up order.
    bool init(const EngineInitParameters& parameters);
    // Graphical initialisation once the window exists: the default font,
    // the shader builder, the material cache, the scene renderer and
    // loader, the scene root and the GPU profile. False when the engine
    // cannot draw (it logged why).
    bool initRendering(IRenderDevice* renderDevice, IRenderWindow* renderWindow, bool stereoWindow);
    // Tear-down, in reverse order of initialisation.
    void shutdown();

    XMLConfigFile* getConfiguration() const { return m_configuration; }
    GpuProfile& getGpuProfile() { return m_gpuProfile; }
    ScriptTimers& getTimers() { return m_timers; }
    FrameTimer& getFrameTimer() { return m_frameTimer; }
    IClock& getClock() { return *m_clock; }
    TextureSettings& getTextureSettings() { return m_textureSettings; }

    const std::string& getProfilePath() const { return m_profilePath; }
    const std::string& getBinPath() const { return m_binPath; }
    const std::string& getCommandLine() const { return m_commandLine; }
    const std::string& getWindowCaption() const { return m_windowCaption; }
    const std::string& getDefaultFontPath() const { return m_defaultFontPath; }

    // ---- the subsystems (null before they exist and after tear-down) ----
    FileLogSink* getLogFileSink() const;
    LuaScriptSystem* getScriptSystem() const;
    ShaderBuilder* getShaderBuilder() const;
    MaterialCache* getMaterialCache() const;
    SceneRenderer* getSceneRenderer() const override;
    const I3DLoader* getSceneLoader() const override;
    I3DLoader* getSceneLoader();
    TextureFont* getDefaultFont() const override;
    IInputDevice* getInputDevice() const override { return m_inputDevice; }
    IRenderDevice* getRenderDevice() const override { return m_renderDevice; }
    IRenderWindow* getRenderWindow() const override { return m_renderWindow; }
    bool isStereoWindow() const override { return m_stereoWindow; }

    ISoundDevice* getSoundDevice() const override { return m_soundDevice; }

    ScenegraphPhysicsContext* getPhysicsContext() const override;
    PhysicsCallbackRegistry* getPhysicsCallbacks() const override;

    // Minimising mutes the sound; restoring brings back the start-up volume.
    void onWindowEvent(int width, int height, int state, bool active) override;
    // The application's input device (null when it goes).
    void setInputDevice(IInputDevice* device) { m_inputDevice = device; }
    // The application's sound device (null when it goes); its listener
    // gain now is the master volume that restoring the window brings back.
    void setSoundDevice(ISoundDevice* device);

    bool isQuitRequested() const { return m_quitRequested; }
    void requestExit() { m_quitRequested = true; }
    // The engine's frame-rate text (F2, the console's showFps, scripts).
    bool& showFpsFlag() { return m_showFps; }
    // The statistics pages (F8).
    StatsOverlayStack& getStatsOverlays() { return m_statsOverlays; }
    // What the render device did in the last whole frame.
    const RenderDeviceCounters& getLastDeviceCounters() const { return m_lastDeviceCounters; }
    void setLastDeviceCounters(const RenderDeviceCounters& counters) { m_lastDeviceCounters = counters; }
    // Starts a new process with the same command line, then asks to quit.
    void restartApplication();

    const std::string& getTerrainLoadDirectory() const { return m_terrainLoadDirectory; }
    void setTerrainLoadDirectory(const std::string& directory) { m_terrainLoadDirectory = directory; }

    // ---- terrain ----
    TerrainShaders* getTerrainShaders() override;
    float getTerrainLodDistanceCoeff() const override { return m_gpuProfile.terrainLodDistanceCoeff; }
    float getFoliageViewDistanceCoeff() const override { return m_gpuProfile.foliageViewDistanceCoeff; }
    float getTerrainClockMs() const override { return static_cast<float>(m_frameTimer.getTotalTime()); }
    unsigned getRenderFrame() const override;
    DebugLineList* getTerrainDebugLines() override;
    // The engine-wide switch of game.graphic.scalability.terrain.perPixelLighting
    // (start-up sets it; terrain shaders built afterwards light per vertex).
    void setTerrainPerPixelLightingOff(bool off);
    // The console switch drawing the terrains' patch outlines.
    bool& terrainDebugSwitch() { return m_terrainDebug; }
    // Foliage growth, on from the start (the console's foliageGrowth).
    bool isFoliageGrowthOn() const override { return m_foliageGrowth; }
    bool& foliageGrowthSwitch() { return m_foliageGrowth; }
    // The console switch drawing the bounds of built foliage cells.
    DebugLineList* getFoliageDebugLines() override;
    bool& foliageDebugSwitch() { return m_foliageDebug; }
    float getMasterVolume() const { return m_masterVolume; }

private:
    EngineManager();
    ~EngineManager() override;

    // The subsystems the engine manager owns, in start-up order: resetting
    // the holder destroys them in reverse.
    struct Subsystems;

    IClock* m_clock;
    FrameTimer m_frameTimer;
    ScriptTimers m_timers;
    GpuProfile m_gpuProfile;
    TextureSettings m_textureSettings;
    XMLConfigFile* m_configuration = nullptr;
    std::unique_ptr<Subsystems> m_subsystems;
    IInputDevice* m_inputDevice = nullptr;
    ISoundDevice* m_soundDevice = nullptr;
    IRenderDevice* m_renderDevice = nullptr;
    IRenderWindow* m_renderWindow = nullptr;
    bool m_stereoWindow = false;
    std::string m_defaultFontPath, m_commandLine, m_windowCaption, m_profilePath, m_binPath,
        m_performanceReferencePath, m_terrainLoadDirectory;
    std::vector<std::string> m_arguments;
    bool m_showFps = false;
    StatsOverlayStack m_statsOverlays;
    RenderDeviceCounters m_lastDeviceCounters;
    EnginePhysicsProfiler m_physicsProfiler;
    bool m_quitRequested = false;
    bool m_terrainDebug = false;
    bool m_foliageGrowth = true;
    bool m_foliageDebug = false;
    float m_masterVolume = 1.0f;
};
