/*
 * Implements the engine and application functions that scripts can call and registers them in
 * three groups. Each function reads its arguments from a ScriptCallFrame by index and writes its
 * results back from index 0 upward. Settings are read from and written to the engine's
 * configuration file, and every setter saves the file at once; with no configuration or a wrongly
 * typed argument, getters fall back to a default or return nothing and setters do nothing. GPU
 * profile values are edited in place, and only the view distance and shadow quality are also
 * pushed to the scene renderer. Timers, display modes, the window, statistics, the profiler and
 * host files go through engine manager singletons and the platform layer.
 */
#include "app/ApplicationScriptFunctions.h"

#include "app/Console.h"
#include "app/EngineManager.h"
#include "base/util/Profiler.h"
#include "base/util/XMLConfigFile.h"
#include "platform/Platform.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderWindow.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/ShaderBuilder.h"
#include "scenegraph/RenderStatistics.h"
#include "script/LuaScriptSystem.h"

#include <algorithm>
#include <climits>

namespace {

// Both helpers go through the singleton on each call; config() can be null when no configuration
// is loaded, and every caller checks for that.
EngineManager& engine() { return EngineManager::instance(); }
XMLConfigFile* config() { return engine().getConfiguration(); }

// ---- settings in game.xml: every setter saves at once ----------------------

template <const char* Key>
void getBoolSetting(Entity*, ScriptCallFrame& frame) {
    // With no configuration the setting reads as false.
    frame.setBool(0, config() && config()->getBool(Key));
}
template <const char* Key>
void setBoolSetting(Entity*, ScriptCallFrame& frame) {
    // A non-boolean argument or a missing configuration leaves both the setting and the file
    // untouched.
    if (!config() || !frame.isBoolean(0)) return;
    config()->setBool(Key, frame.getBool(0));
    config()->save();
}
template <const char* Key>
void getIntSetting(Entity*, ScriptCallFrame& frame) {
    // With no configuration the setting reads as 0.
    frame.setInt(0, config() ? config()->getInt(Key) : 0);
}
template <const char* Key>
void setIntSetting(Entity*, ScriptCallFrame& frame) {
    if (!config() || !frame.isNumber(0)) return;
    config()->setInt(Key, frame.getInt(0));
    config()->save();
}

// The keys are constexpr char arrays rather than string literals so they can be template arguments
// of the setting functions, which need objects with static storage.
constexpr char kFullscreen[] = "game.graphic.display.fullscreen";
constexpr char kVsync[] = "game.graphic.display.vsync";
constexpr char kGamma[] = "game.graphic.display.gamma";
constexpr char kTrilinear[] = "game.graphic.display.filter.trilinear";
constexpr char kAnisotropy[] = "game.graphic.display.filter.anisotropy";
constexpr char kMsaa[] = "game.graphic.display.filter.msaa";
constexpr char kGpuClass[] = "game.graphic.scalability.gpuPerformanceClass";
constexpr char kJoystick[] = "game.input.joystick#enable";

// With no configuration the gamma reads as 0.
void getGamma(Entity*, ScriptCallFrame& frame) { frame.setFloat(0, config() ? config()->getFloat(kGamma) : 0.0f); }
void setGamma(Entity*, ScriptCallFrame& frame) {
    if (!config() || !frame.isNumber(0)) return;
    config()->setFloat(kGamma, frame.getFloat(0));
    config()->save();
}

// With no configuration or no stored value the call returns no result.
void getGPUPerformanceClass(Entity*, ScriptCallFrame& frame) {
    const char* value = config() ? config()->getString(kGpuClass) : nullptr;
    if (value) frame.setString(0, value);
}
void setGPUPerformanceClass(Entity*, ScriptCallFrame& frame) {
    // A non-string argument or a missing configuration changes nothing.
    const char* value = frame.getString(0);
    if (!config() || !value) return;
    config()->setString(kGpuClass, value);
    config()->save();
}
// Reports the detected class stored in the GPU profile, whatever the saved setting says.
void getAutoGPUPerformanceClass(Entity*, ScriptCallFrame& frame) {
    frame.setString(0, gpuprofile::displayName(engine().getGpuProfile().detectedGpuPerformanceClass));
}

// ---- GPU profile values of the running engine -----------------------------

template <float GpuProfile::*Field>
void getProfileValue(Entity*, ScriptCallFrame& frame) {
    // The pointer-to-member template argument selects one GpuProfile float, so one function serves
    // every profile value; the value lives in the running engine and is never saved to the file.
    frame.setFloat(0, engine().getGpuProfile().*Field);
}
template <float GpuProfile::*Field>
void setProfileValue(Entity*, ScriptCallFrame& frame) {
    // A non-number leaves the value unchanged.
    if (frame.isNumber(0)) engine().getGpuProfile().*Field = frame.getFloat(0);
}

// The renderer uses these two itself.
void setViewDistanceCoeff(Entity* self, ScriptCallFrame& frame) {
    // If the argument was not a number, the renderer still receives the current, unchanged value.
    setProfileValue<&GpuProfile::viewDistanceCoeff>(self, frame);
    if (SceneRenderer* renderer = engine().getSceneRenderer())
        renderer->setViewDistanceCoeff(engine().getGpuProfile().viewDistanceCoeff);
}
void setShadowQuality(Entity* self, ScriptCallFrame& frame) {
    // Same pattern as the view distance: the profile value is stored first, then copied to the
    // renderer if there is one.
    setProfileValue<&GpuProfile::shadowQuality>(self, frame);
    if (SceneRenderer* renderer = engine().getSceneRenderer())
        renderer->setShadowQuality(engine().getGpuProfile().shadowQuality);
}

// ---- timers --------------------------------------------------------------------

void addTimer(Entity*, ScriptCallFrame& frame) {
    // The interval is argument 0 and the function name is argument 1; a missing name or script
    // system returns no timer id.
    const char* function = frame.getString(1);
    IScriptSystem* scripts = engine().getScriptSystem();
    if (!function || !scripts) return;
    // A table in argument 2 is taken as a reference handed to the timer; otherwise kNoReference
    // marks that there is none.
    const int table = frame.isTable(2) ? frame.takeTable(2) : IScriptSystem::kNoReference;
    frame.setInt(0, engine().getTimers().addTimer(*scripts, frame.getFloat(0), function, table));
}
void removeTimer(Entity*, ScriptCallFrame& frame) {
    // A non-numeric id is ignored.
    if (frame.isNumber(0)) engine().getTimers().removeTimer(frame.getInt(0));
}
void setTimerTime(Entity*, ScriptCallFrame& frame) {
    // Both the id and the new interval must be numbers, or nothing changes.
    if (frame.isNumber(0) && frame.isNumber(1)) engine().getTimers().setTimerTime(frame.getInt(0), frame.getFloat(1));
}

// ---- display modes and the window ------------------------------------------------

void getNumOfScreenModes(Entity*, ScriptCallFrame& frame) {
    IRenderDevice* device = engine().getRenderDevice();
    // Zero when there is no device.
    frame.setInt(0, device ? device->getNumScreenModes() : 0);
}

void getScreenModeInfo(Entity*, ScriptCallFrame& frame) {
    IRenderDevice* device = engine().getRenderDevice();
    if (!device || !frame.isNumber(0)) return;
    const int index = frame.getInt(0);
    // An out-of-range index, such as -1 or the mode count itself, returns no width or height.
    if (index < 0 || index >= device->getNumScreenModes()) return;
    int width = 0, height = 0;
    device->getScreenMode(index, width, height);
    frame.setInt(0, width);
    frame.setInt(1, height);
}

// Searches linearly for the mode whose size equals the window's current size; with no device, no
// window or no match the result is 0.
void getScreenMode(Entity*, ScriptCallFrame& frame) {
    IRenderDevice* device = engine().getRenderDevice();
    IRenderWindow* window = engine().getRenderWindow();
    int found = 0;
    if (device && window) {
        for (int i = 0; i < device->getNumScreenModes(); ++i) {
            int width = 0, height = 0;
            device->getScreenMode(i, width, height);
            if (width == window->getWidth() && height == window->getHeight()) {
                found = i;
                break;
            }
        }
    }
    frame.setInt(0, found);
}

// Stores only the chosen mode's width and height in the configuration and saves it; the window is
// not resized here.
void setScreenMode(Entity*, ScriptCallFrame& frame) {
    IRenderDevice* device = engine().getRenderDevice();
    if (!device || !config() || !frame.isNumber(0)) return;
    const int index = frame.getInt(0);
    if (index < 0 || index >= device->getNumScreenModes()) return;
    int width = 0, height = 0;
    device->getScreenMode(index, width, height);
    config()->setInt("game.graphic.display.width", width);
    config()->setInt("game.graphic.display.height", height);
    config()->save();
}

void setCaption(Entity*, ScriptCallFrame& frame) {
    const char* text = frame.getString(0);
    // A string and a window are both needed; otherwise nothing happens.
    if (text && engine().getRenderWindow()) engine().getRenderWindow()->setCaption(text);
}

// ---- application -----------------------------------------------------------------

void requestExit(Entity*, ScriptCallFrame&) { engine().requestExit(); }

void setShowFps(Entity*, ScriptCallFrame& frame) {
    // Writes the same flag that the console's showFps command is bound to.
    if (frame.isBoolean(0)) engine().showFpsFlag() = frame.getBool(0);
}

// The last frame's time as the game sees it (clamped, ms), as the clock saw
// it (ms), and how many frames were longer than the clamp since start.
void getFrameTimes(Entity*, ScriptCallFrame& frame) {
    const FrameTimer& timer = engine().getFrameTimer();
    frame.setFloat(0, timer.getFrameTime());
    frame.setFloat(1, timer.getWallFrameTime());
    frame.setInt(2, static_cast<int>(timer.getClampedFrames()));
}
// Argument 0 is the section id. When it is not a number or the profiler has no data for it,
// nothing is returned; otherwise result slot 0 is overwritten with the count.
void getProfilerSection(Entity*, ScriptCallFrame& frame) {
    int count = 0;
    double timeMs = 0.0, selfMs = 0.0;
    if (!frame.isNumber(0) || !Profiler::instance().getLastFrame(frame.getInt(0), count, timeMs, selfMs)) return;
    frame.setInt(0, count);
    frame.setFloat(1, static_cast<float>(timeMs));
    frame.setFloat(2, static_cast<float>(selfMs));
}
void getRenderStatistics(Entity*, ScriptCallFrame& frame) {
    // Kept until the table is built from it, right after this call.
    constexpr int kCount = 16;
    static ScriptField fields[kCount];
    static const char* const kNames[kCount] = {
        "objects",     "materials",    "lights",        "vertexBuffers",      "triangles",         "vertices",
        "drawCalls",   "stateChanges", "shaderBinds",   "textureBinds",       "textureMemory",     "vertexBufferMemory",
        "indexBufferMemory", "shadersBuilt", "shadowMaps", "shadowDrawCalls"};
    // Without a scene renderer the scene counts come from a default RenderStatistics.
    const RenderStatistics none;
    SceneRenderer* renderer = engine().getSceneRenderer();
    const RenderStatistics& s = renderer ? renderer->getStatistics() : none;
    // Draw calls, state changes and binds come from the engine's last device counters, not from
    // the renderer.
    const RenderDeviceCounters& d = engine().getLastDeviceCounters();
    IRenderDevice* device = engine().getRenderDevice();
    ShaderBuilder* shaders = engine().getShaderBuilder();
    // Byte counts above INT32_MAX are capped because record values are int: 5,000,000,000 becomes
    // 2,147,483,647.
    auto bytes = [](uint64_t value) { return static_cast<int>(std::min<uint64_t>(value, INT32_MAX)); };
    // The order must match kNames index for index, because field k pairs kNames[k] with values[k].
    const int values[kCount] = {s.objects, s.materials, s.lights, s.vertexBuffers, s.triangles, s.vertices,
                                d.drawCalls, d.stateChanges, d.shaderBinds, d.textureBinds,
                                device ? bytes(device->getTextureMemory()) : 0,
                                device ? bytes(device->getVertexBufferMemory()) : 0,
                                device ? bytes(device->getIndexBufferMemory()) : 0,
                                shaders ? shaders->getNumCompiled() : 0, s.shadowMaps, s.shadowDrawCalls};
    // Every field is rewritten on each call, so nothing from an earlier call carries over into the
    // record.
    for (int k = 0; k < kCount; ++k) {
        fields[k].name = kNames[k];
        fields[k].value.type = ScriptInteger;
        fields[k].value.i = values[k];
        fields[k].value.count = 0;
    }
    frame.setRecord(0, fields, kCount);
}
void getStatsOverlay(Entity*, ScriptCallFrame& frame) {
    StatsOverlayStack& overlays = engine().getStatsOverlays();
    // The page position and the page count are returned as two integers.
    frame.setInt(0, overlays.getPosition());
    frame.setInt(1, overlays.getNumOverlays());
}
void nextStatsOverlay(Entity*, ScriptCallFrame&) { engine().getStatsOverlays().nextOverlay(); }
void getStatsOverlayText(Entity*, ScriptCallFrame& frame) {
    // With no page shown there are no results.
    const StatsOverlay* overlay = engine().getStatsOverlays().getCurrent();
    if (!overlay) return;
    const std::vector<std::string>& texts = overlay->getDrawnTexts();
    // At most four texts are returned, which matches the four string results registered; a page
    // with fewer leaves the remaining results unset.
    for (size_t i = 0; i < texts.size() && i < 4; ++i) frame.setString(static_cast<int>(i), texts[i].c_str());
}
void restartApplication(Entity*, ScriptCallFrame&) { engine().restartApplication(); }
void setTerrainLoadDirectory(Entity*, ScriptCallFrame& frame) {
    const char* directory = frame.getString(0);
    // A null argument becomes an empty directory string.
    engine().setTerrainLoadDirectory(directory ? directory : "");
}

// ---- paths and files (the host file system) ----------------------------------

void getAppBasePath(Entity*, ScriptCallFrame& frame) { frame.setString(0, engine().getBinPath()); }
// Both path functions return the engine manager's stored paths as they are.
void getUserProfileAppPath(Entity*, ScriptCallFrame& frame) { frame.setString(0, engine().getProfilePath()); }

void copyFile(Entity*, ScriptCallFrame& frame) {
    const char* source = frame.getString(0);
    const char* destination = frame.getString(1);
    if (!source || !destination) return;
    // Unless argument 2 is true, the copy is skipped when the platform reports a nonzero file type
    // for the destination.
    if (!frame.getBool(2) && platform::getFileType(destination) != 0) return;
    platform::copyFile(source, destination);
}

void createFolder(Entity*, ScriptCallFrame& frame) {
    // Needs a string path; the result of making the folder is not passed back to the script.
    if (const char* path = frame.getString(0)) platform::makeDirectory(path);
}

}  // namespace

// Each Method names the function, lists its argument types and then its result types, and doc
// gives the argument names and the help text.
void registerEngineScriptFunctions(IScriptSystem& system) {
    system.registerFunction(Method("getProfilerSection", getProfilerSection, {ScriptInteger}, {ScriptInteger, ScriptFloat, ScriptFloat}).doc("id", "The last completed frame's count, time and self time (ms) of profiler section 0..47 (0 the whole frame); nil for another id."));
    system.registerFunction(Method("getRenderStatistics", getRenderStatistics, {}, {ScriptRecord}).doc("", "A table of the last rendered frame: objects, materials, lights, vertexBuffers, triangles, vertices, drawCalls, stateChanges, shaderBinds, textureBinds, textureMemory, vertexBufferMemory, indexBufferMemory (bytes), shadersBuilt, shadowMaps and shadowDrawCalls."));
    system.registerFunction(Method("getStatsOverlay", getStatsOverlay, {}, {ScriptInteger, ScriptInteger}).doc("", "The statistics page shown (0 none) and the number of pages."));
    system.registerFunction(Method("getStatsOverlayText", getStatsOverlayText, {}, {ScriptString, ScriptString, ScriptString, ScriptString}).doc("", "The texts the statistics page shown drew in the last frame, in drawing order (none without a page)."));
    system.registerFunction(Method("nextStatsOverlay", nextStatsOverlay, {}, {}).doc("", "Shows the next statistics page, as F8 does (after the last one, none)."));
    system.registerFunction(Method("getFrameTimes", getFrameTimes, {}, {ScriptFloat, ScriptFloat, ScriptInteger}).doc("", "The last frame's game time (ms, clamped at 66.67), its wall-clock time (ms) and the number of frames clamped since start."));
    // A getter and its setter share one key array, so both always read and write the same setting.
    system.registerFunction(Method("getFullscreen", getBoolSetting<kFullscreen>, {}, {ScriptBoolean}).doc("", "The full-screen setting (game.xml)."));
    system.registerFunction(Method("setFullscreen", setBoolSetting<kFullscreen>, {ScriptBoolean}, {}).doc("enabled", "Sets and saves the full-screen setting; takes effect at the next start."));
    system.registerFunction(Method("getVsync", getBoolSetting<kVsync>, {}, {ScriptBoolean}).doc("", "The vertical-sync setting."));
    system.registerFunction(Method("setVsync", setBoolSetting<kVsync>, {ScriptBoolean}, {}).doc("enabled", "Sets and saves the vertical-sync setting; takes effect at the next start."));
    system.registerFunction(Method("getGamma", getGamma, {}, {ScriptFloat}).doc("", "The display gamma setting."));
    system.registerFunction(Method("setGamma", setGamma, {ScriptFloat}, {}).doc("gamma", "Sets and saves the display gamma; takes effect at the next start."));
    system.registerFunction(Method("getFilterTrilinear", getBoolSetting<kTrilinear>, {}, {ScriptBoolean}).doc("", "The trilinear texture filtering setting."));
    system.registerFunction(Method("setFilterTrilinear", setBoolSetting<kTrilinear>, {ScriptBoolean}, {}).doc("enabled", "Sets and saves trilinear filtering; takes effect at the next start."));
    system.registerFunction(Method("getFilterAnisotropy", getIntSetting<kAnisotropy>, {}, {ScriptInteger}).doc("", "The anisotropic filtering setting."));
    system.registerFunction(Method("setFilterAnisotropy", setIntSetting<kAnisotropy>, {ScriptInteger}, {}).doc("level", "Sets and saves anisotropic filtering; takes effect at the next start."));
    system.registerFunction(Method("getMSAA", getIntSetting<kMsaa>, {}, {ScriptInteger}).doc("", "The multisample anti-aliasing setting (samples)."));
    system.registerFunction(Method("setMSAA", setIntSetting<kMsaa>, {ScriptInteger}, {}).doc("samples", "Sets and saves multisampling; takes effect at the next start."));
    system.registerFunction(Method("getGPUPerformanceClass", getGPUPerformanceClass, {}, {ScriptString}).doc("", "The GPU performance class setting (\"auto\", \"low\", \"medium\", \"high\", \"very high\")."));
    system.registerFunction(Method("setGPUPerformanceClass", setGPUPerformanceClass, {ScriptString}, {}).doc("class", "Sets and saves the GPU performance class; takes effect at the next start."));
    system.registerFunction(Method("getAutoGPUPerformanceClass", getAutoGPUPerformanceClass, {}, {ScriptString}).doc("", "The performance class detected for this machine's GPU."));
    system.registerFunction(Method("getJoystickEnabled", getBoolSetting<kJoystick>, {}, {ScriptBoolean}).doc("", "The joystick setting."));
    system.registerFunction(Method("setJoystickEnabled", setBoolSetting<kJoystick>, {ScriptBoolean}, {}).doc("enabled", "Sets and saves the joystick setting; takes effect at the next start."));

    system.registerFunction(
        Method("getViewDistanceCoeff", getProfileValue<&GpuProfile::viewDistanceCoeff>, {}, {ScriptFloat}).doc("", "The factor applied to every clip distance."));
    system.registerFunction(
        Method("setViewDistanceCoeff", setViewDistanceCoeff, {ScriptFloat}, {}).doc("coeff", "Sets the factor applied to every clip distance, at once."));
    system.registerFunction(Method("getTerrainLODDistanceCoeff",
                                   getProfileValue<&GpuProfile::terrainLodDistanceCoeff>, {}, {ScriptFloat}).doc("", "The factor applied to terrain level-of-detail distances."));
    system.registerFunction(Method("setTerrainLODDistanceCoeff",
                                   setProfileValue<&GpuProfile::terrainLodDistanceCoeff>, {ScriptFloat}, {}).doc("coeff", "Sets the factor applied to terrain level-of-detail distances."));
    system.registerFunction(Method("getFoliageViewDistanceCoeff",
                                   getProfileValue<&GpuProfile::foliageViewDistanceCoeff>, {}, {ScriptFloat}).doc("", "The factor applied to foliage view distances."));
    system.registerFunction(Method("setFoliageViewDistanceCoeff",
                                   setProfileValue<&GpuProfile::foliageViewDistanceCoeff>, {ScriptFloat}, {}).doc("coeff", "Sets the factor applied to foliage view distances of layers created afterwards."));
    system.registerFunction(Method("getShadowQuality", getProfileValue<&GpuProfile::shadowQuality>, {}, {ScriptFloat}).doc("", "The shadow quality (0 turns shadow maps off)."));
    system.registerFunction(
        Method("setShadowQuality", setShadowQuality, {ScriptFloat}, {}).doc("quality", "Sets the shadow quality, at once (0 turns shadow maps off)."));

    // ScriptNil as the third argument type keeps the table optional; addTimer checks isTable
    // itself.
    system.registerFunction(Method("addTimer", addTimer, {ScriptFloat, ScriptString, ScriptNil}, {ScriptInteger}).doc("interval function table", "Calls the function after interval ms, again while it returns true; returns the timer id."));
    system.registerFunction(Method("removeTimer", removeTimer, {ScriptInteger}, {}).doc("timerId", "Removes a timer (also from inside its own function)."));
    system.registerFunction(Method("setTimerTime", setTimerTime, {ScriptInteger, ScriptFloat}, {}).doc("timerId interval", "Sets a timer's interval for its next run."));
    system.registerFunction(Method("setTerrainLoadDirectory", setTerrainLoadDirectory, {ScriptString}, {}).doc("path", "The folder terrain files are read from."));

    system.registerFunction(Method("getAppBasePath", getAppBasePath, {}, {ScriptString}).doc("", "The program folder, ending in \"/\"."));
    system.registerFunction(Method("getUserProfileAppPath", getUserProfileAppPath, {}, {ScriptString}).doc("", "The profile folder (game.xml, logs, saves), ending in \"/\"."));
    system.registerFunction(Method("copyFile", copyFile, {ScriptString, ScriptString, ScriptBoolean}, {}).doc("source destination overwrite", "Copies a file on the host file system."));
    system.registerFunction(Method("createFolder", createFolder, {ScriptString}, {}).doc("path", "Creates a folder on the host file system."));
}

namespace {
// The console comes from the call's context, which is the pointer passed in
// registerConsoleScriptFunctions; a missing console or line returns an empty string.
void executeConsoleCommand(Entity*, ScriptCallFrame& frame) {
    Console* console = frame.contextAs<Console>();
    const char* line = frame.getString(0);
    // The executed line's text is a temporary that lives only until the end of this statement, so
    // setString has to take it during the call.
    frame.setString(0, console && line ? console->executeScriptLine(line).c_str() : "");
}
}  // namespace

void registerConsoleScriptFunctions(IScriptSystem& system, Console* console) {
    // The console pointer is stored with the function as its context.
    system.registerFunction(Method("executeConsoleCommand", executeConsoleCommand, {ScriptString}, {ScriptString}, console).doc("line", "Runs a console line as Return does (echoed, not kept in the history) and returns the text it wrote, e.g. \"showFps = true\\n\"."));
}

// Registers the window and application control functions apart from the engine functions.
void registerApplicationScriptFunctions(IScriptSystem& system) {
    system.registerFunction(Method("requestExit", requestExit, {}, {}).doc("", "Ends the frame loop after this frame."));
    system.registerFunction(Method("setShowFps", setShowFps, {ScriptBoolean}, {}).doc("visible", "Shows or hides the engine's frame-rate text (also F2 with development controls)."));
    system.registerFunction(Method("restartApplication", restartApplication, {}, {}).doc("", "Starts the engine again with the same command line and ends this run."));
    system.registerFunction(Method("getNumOfScreenModes", getNumOfScreenModes, {}, {ScriptInteger}).doc("", "The number of display modes."));
    system.registerFunction(
        Method("getScreenModeInfo", getScreenModeInfo, {ScriptInteger}, {ScriptInteger, ScriptInteger}).doc("index", "Width and height of a display mode."));
    system.registerFunction(Method("getScreenMode", getScreenMode, {}, {ScriptInteger}).doc("", "The index of the display mode matching the window."));
    system.registerFunction(Method("setScreenMode", setScreenMode, {ScriptInteger}, {}).doc("index", "Saves a display mode as the window size; takes effect at the next start."));
    system.registerFunction(Method("setCaption", setCaption, {ScriptString}, {}).doc("text", "Sets the window caption."));
}
