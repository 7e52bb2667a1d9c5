#pragma once
#include "base/3d/Vector3.h"

#include <string>

// The settings of "physics.xml", read once at start-up. Every value has
// the default it keeps when its key is absent or out of range.
struct PhysicsConfig {
    static constexpr const char* kFileName = "physics.xml";
    static constexpr int kMaxStepsPerFrame = 100;

    float defaultSkinWidth = 0.01f;
    Vector3 gravity{0.0f, -9.81f, 0.0f};
    Vector3 worldBoundsMin{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    Vector3 worldBoundsMax{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    bool remoteDebugger = false;
    std::string remoteDebuggerHost = "localhost";
    int remoteDebuggerPort = 5425;
    bool multithreading = false;
    int threads = 2;
    float timeStep = 0.0166f;  // seconds
    int maxIterations = 2;
    bool memoryStatistics = false;
    bool reportInformation = true;
    bool reportWarnings = true;
};

// Reads `path` through the file system. False (logged) when the file is
// missing or not a settings file; `config` then keeps its defaults.
bool loadPhysicsConfig(const std::string& path, PhysicsConfig& config);
