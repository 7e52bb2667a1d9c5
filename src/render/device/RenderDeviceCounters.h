#pragma once

// What a device did since the counters were last taken: draw calls, render
// state changes that reached the driver, program and texture bindings.
struct RenderDeviceCounters {
    int drawCalls = 0;
    int stateChanges = 0;
    int shaderBinds = 0;
    int textureBinds = 0;
};
