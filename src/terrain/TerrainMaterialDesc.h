#pragma once
#include "render/shader/MaterialDesc.h"

class CustomShader;
class Texture;

// A terrain patch's material: up to four layer textures with their
// repeats and planes, the patch weights texture, the terrain's LOD colour
// texture, the three terrain shaders (0: layers near, 1: layers blending
// into the LOD map, 2: LOD map only; none draws with the plain material)
// and the distances of the blend. Textures and shaders are taken by
// reference.
struct TerrainMaterialDesc : MaterialDesc {
    static constexpr int kMaxLayers = 4;
    static constexpr int kVariants = 3;

    int numLayers = 0;
    Texture* layerTextures[kMaxLayers] = {nullptr, nullptr, nullptr, nullptr};
    float layerRepeats[kMaxLayers] = {64.0f, 64.0f, 64.0f, 64.0f};
    float layerPlanes[kMaxLayers] = {0.0f, 0.0f, 0.0f, 0.0f};
    Texture* weightsTexture = nullptr;
    Texture* lodTexture = nullptr;
    CustomShader* terrainShaders[kVariants] = {nullptr, nullptr, nullptr};
    float lodBlendStart = 100.0f;
    float lodBlendEnd = 220.0f;
    float worldSize = 512.0f;
    // The radius of the patch's bounding sphere: the variant bands widen by
    // it so that a whole patch draws with one variant.
    float patchRadius = 0.0f;
};
