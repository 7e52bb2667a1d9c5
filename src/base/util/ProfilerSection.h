#pragma once

// The profiler's numbered sections. The numbering is fixed (pages and
// scripts name sections by number); sections nobody opens keep their place.
namespace profilersection {

enum Id : int {
    GameRoot = 0,
    ProcessEvents = 1,
    ProcessNetwork = 2,
    Update = 3,
    Render = 4,
    SwapBuffers = 5,
    FrameLimiter = 6,
    Physics = 7,
    PhysicsDebugRendering = 8,
    PhysicsCreateNewObjects = 9,
    PhysicsUpdate = 10,
    PhysicsRemoveObjects = 11,
    AudioUpdate = 12,
    FindVertexShader = 13,
    FindFragmentShader = 14,
    FetchResults = 15,
    CameraSetup = 16,
    RenderAudio = 17,
    RenderGeometry = 18,
    DebugRendering = 19,
    BuildRenderQueuesShadowGen = 20,
    SortRenderQueuesShadowGen = 21,
    RenderQueueShadowGen = 22,
    BuildRenderQueues = 32,
    SortRenderQueues = 33,
    RenderQueue = 34,
    BuildRenderQueuesRefractive = 35,
    SortRenderQueuesRefractive = 36,
    RenderQueueRefractive = 37,
    AnimationUpdate = 41,
    ScriptingUpdate = 42,
    ScenegraphRender = 43,
    ScriptingRender = 44,
    RenderStats = 45,
    UpdateLodTextures = 47,
    Count = 48,
};

// The section's label, or null outside 0..47.
const char* label(int id);

}  // namespace profilersection
