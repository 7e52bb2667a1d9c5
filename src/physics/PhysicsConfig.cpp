/*
 * Fills a PhysicsConfig from the settings file at start-up. The path is first opened through the
 * file system only to confirm it is there, and then parsed as an XML settings file whose root is
 * PhysicsConfigFile. Keys are read one by one. A checked value that is absent or out of range
 * leaves the field's default in place. The enable switches and the thread count are copied as they
 * are read.
 */
#include "physics/PhysicsConfig.h"

#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "base/util/XMLConfigFile.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Three numbers separated by blanks; false (and `out` untouched) unless
// all three are there and finite.
bool readVector(const XMLConfigFile& file, const char* key, Vector3& out) {
    // A missing key gives null and false. strtof skips leading blanks, so "0 -9.81 0" yields three
    // values, and any text after the third value is not looked at.
    const char* text = file.getString(key);
    if (!text) return false;
    float v[3];
    const char* p = text;
    for (float& value : v) {
        char* end = nullptr;
        value = std::strtof(p, &end);
        // end == p means no number was parsed at this point, so "1 2" fails at the third value.
        // Infinity and NaN are refused as well.
        if (end == p || !std::isfinite(value)) return false;
        p = end;
    }
    out = Vector3(v[0], v[1], v[2]);
    return true;
}

}  // namespace

bool loadPhysicsConfig(const std::string& path, PhysicsConfig& config) {
    // The temporary File closes again at once; opening it only checks that the path exists before
    // XMLConfigFile reads it.
    if (!std::unique_ptr<File>(FileSystem::instance().openFile(path, File::Read))) {
        logger() << "Physics config file not found: " << path << "\n";
        return false;
    }
    XMLConfigFile file(path, "PhysicsConfigFile", false);
    if (!file.isLoaded()) {
        logger() << "Physics: " << path << " is not a readable settings file\n";
        return false;
    }
    // A skin width or time step that is zero, negative or non-finite leaves the default unchanged.
    const float skin = file.getFloat("physics.default_skin_width");
    if (skin > 0.0f && std::isfinite(skin)) config.defaultSkinWidth = skin;
    readVector(file, "physics.gravity", config.gravity);
    readVector(file, "physics.world_bounds.min", config.worldBoundsMin);
    readVector(file, "physics.world_bounds.max", config.worldBoundsMax);
    config.remoteDebugger = file.getBool("physics.visual_remote_debugger#enable");
    // Host and port are read only when the debugger is enabled. A port outside 1..65535, such as
    // 70000, keeps the default.
    if (config.remoteDebugger) {
        if (const char* host = file.getString("physics.visual_remote_debugger#hostname")) config.remoteDebuggerHost = host;
        const int port = file.getInt("physics.visual_remote_debugger#portnumber");
        if (port > 0 && port < 65536) config.remoteDebuggerPort = port;
    }
    config.multithreading = file.getBool("physics.multithreading#enable");
    config.threads = file.getInt("physics.multithreading#threads");
    const float step = file.getFloat("physics.simulation.timestep");
    if (step > 0.0f && std::isfinite(step)) config.timeStep = step;
    // A frame never runs more steps than this, whatever the file says: a
    // huge count would stall the engine when time piles up.
    const int iterations = file.getInt("physics.simulation.maxiter");
    // maxiter 500 gives 100 and 5 stays 5. Zero or a negative count keeps the default.
    if (iterations > 0) config.maxIterations = iterations < PhysicsConfig::kMaxStepsPerFrame ? iterations : PhysicsConfig::kMaxStepsPerFrame;
    config.memoryStatistics = file.getBool("physics.memory_stats#enable");
    return true;
}
