#pragma once
// What a scene file says about a terrain detail layer (the DetailLayer
// element; foliage layers share these attributes).

#include <cstdint>
#include <string>
#include <vector>

class Material;

struct TerrainDetailDesc {
    static constexpr int kMaxDistanceColors = 32;
    static constexpr float kDefaultCellSize = 64.0f;
    static constexpr uint32_t kDefaultObjectMask = 0xffff;
    static constexpr float kDefaultViewDistance = 50.0f;

    struct DistanceColor {
        bool enabled = false;
        uint8_t rgb[3] = {0, 0, 0};
    };

    std::string name;
    float cellSize = kDefaultCellSize;  // world units (the attribute is read as an int)
    uint32_t objectMask = kDefaultObjectMask;
    float viewDistance = kDefaultViewDistance;
    Material* material = nullptr;  // required
    float terrainOffset = 0.0f;    // height above the terrain surface
    std::string densityMap;        // required unless shared
    int channelOffset = 0;
    int channelCount = 1;
    int typeIndex = -1;  // -1: none
    std::string shaderName;  // the custom texture name the cell's channel mask is bound as
    std::vector<DistanceColor> distanceColors;

    // "r g b;r g b;...": entries of three floats in 0 ... 1; an entry that
    // is not three floats is kept but disabled; at most 32.
    static std::vector<DistanceColor> parseDistanceColors(const char* text);
};
