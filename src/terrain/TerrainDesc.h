#pragma once
// What a scene file says about a terrain (the TerrainTransformGroup
// element and its Layer and InfoLayer children); defaults apply when an
// attribute is absent.

#include <cstdint>
#include <string>
#include <vector>

struct TerrainLayerDesc {
    std::string name;
    std::string detailMap;  // texture file
    std::string weightMap;  // 8-bit single-channel image
    float unitSize = 0.0f;  // world units covered by one repeat of the detail texture
    float plane = 0.0f;     // "xy" 0.5, "zy" 1.0, else 0
    bool hasDistanceColor = false;
    uint8_t distanceColor[3] = {0, 0, 0};
};

struct TerrainInfoLayerDesc {
    std::string name;
    std::string file;
};

struct TerrainDesc {
    static constexpr float kDefaultUnitsPerPixel = 1.6f;
    static constexpr float kDefaultHeightScale = 6553.6f;
    static constexpr float kDefaultLodBlendStart = 100.0f;
    static constexpr float kDefaultLodBlendEnd = 220.0f;
    static constexpr float kDefaultGlobalLayerWeight = 0.15f;
    static constexpr int kDefaultLodTextureSize = 512;
    static constexpr int kDefaultPatchSize = 17;
    static constexpr float kDefaultMaxLodDistance = 160.0f;

    std::string heightMap;  // empty: no terrain geometry
    float unitsPerPixel = kDefaultUnitsPerPixel;
    float heightScale = kDefaultHeightScale;
    float lodBlendStart = kDefaultLodBlendStart;
    float lodBlendEnd = kDefaultLodBlendEnd;
    std::vector<TerrainLayerDesc> layers;
    std::vector<TerrainInfoLayerDesc> infoLayers;
    std::string globalLayerMap;
    float globalLayerWeight = kDefaultGlobalLayerWeight;
    int lodTextureSize = kDefaultLodTextureSize;
    bool dynamicLodTexture = false;
    int patchSize = kDefaultPatchSize;
    float maxLodDistance = kDefaultMaxLodDistance;
    uint32_t occluderFlags = 0;
};
