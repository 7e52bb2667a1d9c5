/*
 * Gives each physics profiler section the label shown for it; a value outside the enum gets an
 * empty name.
 */
#include "physics/IPhysicsProfiler.h"

const char* IPhysicsProfiler::nameOf(Section section) {
    switch (section) {
        case Physics: return "Physics";
        case DebugRendering: return "Physics Debug Rendering";
        case CreateNewObjects: return "Physics Create New Objects";
        case Update: return "Physics Update";
        case RemoveObjects: return "Physics Remove Objects";
        case FetchResults: return "Fetch Results";
    }
    return "";
}
