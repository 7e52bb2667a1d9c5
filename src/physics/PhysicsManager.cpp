/*
 * Builds the PhysicsManager only after the config file loads, writes the Physics block to the log,
 * and formats the simulation library's version.
 */
#include "physics/PhysicsManager.h"

#include "base/util/Log.h"

#include <LinearMath/btScalar.h>

std::unique_ptr<PhysicsManager> PhysicsManager::create(const std::string& configPath) {
    PhysicsConfig config;
    if (!loadPhysicsConfig(configPath, config)) return nullptr;
    logger() << "Physics\n";
    logger() << "  Driver: " << getDriverName() << "\n";
    logger() << "  Version: " << getVersionString() << "\n";
    return std::unique_ptr<PhysicsManager>(new PhysicsManager(config));
}

const char* PhysicsManager::getDriverName() { return "TOLVEX rigid-body physics on Bullet"; }

std::string PhysicsManager::getVersionString() {
    const int version = btGetVersion();
    // The number is split by hundreds, so 324 becomes 3 and 24 and prints as "3.24".
    return std::to_string(version / 100) + "." + std::to_string(version % 100);
}
