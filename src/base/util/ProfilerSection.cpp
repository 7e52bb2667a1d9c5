/*
 * Maps a profiler section number to the label shown for it, through one static table indexed by
 * the number.
 */
#include "base/util/ProfilerSection.h"

namespace profilersection {

const char* label(int id) {
    // Entry i is the label of section i, so the order must follow the header's numbering; numbers
    // without an enumerator (23 to 31, 38 to 40, 46) still take their places here, and some labels
    // occur twice, so a label alone does not pick out one section.
    static const char* const kLabels[Count] = {
        "Game Root",
        "Process Events",
        "Process Network",
        "Update",
        "Render",
        "Swap Buffers",
        "Frame Limiter",
        "Physics",
        "Physics Debug Rendering",
        "Physics Create New Objects",
        "Physics Update",
        "Physics Remove Objects",
        "Audio Update",
        "Find Vertex Shader",
        "Find Fragment Shader",
        "Fetch Results",
        "Camera Setup",
        "Render Audio",
        "Render Geometry",
        "Debug Rendering",
        "Build Render Queues ShadowGen",
        "Sort Render Queues ShadowGen",
        "Render Queue ShadowGen",
        "Lighting Pass",
        "Update Hashs",
        "Update Hashs",
        "Get Shaders",
        "Get Shaders",
        "Unlit Pass",
        "Set Render States",
        "Model Parameters",
        "Render Call",
        "Build Render Queues",
        "Sort Render Queues",
        "Render Queue",
        "Build Render Queues-Refract. Shapes",
        "Sort Render Queues-Refract. Shapes",
        "Render Queue - Refractive Shapes",
        "Build Render Queues",
        "Sort Render Queues",
        "Render Queue",
        "Animation Update",
        "Scripting Update",
        "Scenegraph Render",
        "Scripting Render",
        "Render Stats",
        "Get Weights",
        "Update lod textures",
    };
    // Both bounds are checked, so a negative id or Count itself gives null instead of reading
    // outside the 48 entries: label(4) is "Render", label(48) is null.
    return id >= 0 && id < Count ? kLabels[id] : nullptr;
}

}  // namespace profilersection
