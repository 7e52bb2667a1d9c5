/*
 * Forwards the physics step's section begin and end calls to the process-wide profiler.
 */
#include "app/EnginePhysicsProfiler.h"

#include "base/util/Profiler.h"

void EnginePhysicsProfiler::beginSection(Section section) { Profiler::instance().openSection(section); }
void EnginePhysicsProfiler::endSection(Section section) { Profiler::instance().closeSection(section); }
