#pragma once
#include "physics/IPhysicsProfiler.h"

// Hands the physics step's sections to the engine's profiler (their
// numbers are the profiler's).
class EnginePhysicsProfiler : public IPhysicsProfiler {
public:
    void beginSection(Section section) override;
    void endSection(Section section) override;
};
