#pragma once
#include <cstdint>

// What GL initialisation measured, shared with the resources the device
// creates.
struct GLCapabilities {
    bool generateMipmap = false;
    bool floatTextures = false;
    bool s3tc = false;
    bool vtc = false;
    bool nonPowerOfTwo = false;
    bool rectangleTextures = false;
    bool framebufferObjects = false;
    bool framebufferBlit = false;
    bool stencil = false;
    bool twoSidedStencil = false;
    bool separateStencil = false;  // the 2.0 entry points
    bool stencilWrap = false;
    int stencilBits = 0;
    int textureUnits = 1;
    int maxTextureSize = 0;
    float maxAnisotropy = 1.0f;
    int maxDrawBuffers = 1;
    bool depthTextures = false;
    int maxClipPlanes = 0;
    int vertexShaderVersion = 0;
    int fragmentShaderVersion = 0;
    bool arbVertexProgram = false;
    bool nvVertexProgram2Option = false;
    bool nvVertexProgram3 = false;
    bool nvRegisterCombiners = false;
    bool atiFragmentShader = false;
    bool arbFragmentProgram = false;
    bool nvFragmentProgramOption = false;
    bool nvFragmentProgram2 = false;
    bool glsl = false;  // GLSL 1.30 with separate shader objects: our Cg layer
    int maxVertexLocalParameters = 0;
    int maxFragmentLocalParameters = 0;
    int maxVertexUniformVectors = 0;
    int maxFragmentUniformVectors = 0;
    int scratchTextureUnit = 0;  // where resources bind while they are edited
};

// Process-wide byte counters of what the device created.
struct GLMemoryCounters {
    static uint64_t texture;
    static uint64_t vertexBuffer;
    static uint64_t indexBuffer;
};
