#pragma once
#include "physics/PhysicsConfig.h"

#include <memory>
#include <string>

// The process-wide physics set-up: the configuration from "physics.xml"
// and the simulation library's identity, written to the log as the
// "Physics" block at start-up.
class PhysicsManager {
public:
    // Null (logged) when the configuration file is missing or unreadable:
    // the engine cannot start.
    static std::unique_ptr<PhysicsManager> create(const std::string& configPath);

    const PhysicsConfig& getConfig() const { return m_config; }
    static const char* getDriverName();
    // The simulation library's version, e.g. "3.24".
    static std::string getVersionString();

private:
    explicit PhysicsManager(const PhysicsConfig& config) : m_config(config) {}
    PhysicsConfig m_config;
};
