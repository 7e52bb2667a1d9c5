#pragma once
// What a scene file (FoliageLayer, FoliageSubLayer) or a script's
// FoliageConstructor says about a foliage layer: the detail layer's
// attributes plus the plants' own.

#include "base/util/RefPtr.h"
#include "terrain/TerrainDetailDesc.h"
#include "terrain/VertexBufferPool.h"

struct FoliageDesc : TerrainDetailDesc {
    static constexpr int kDefaultAtlasSize = 1;
    static constexpr float kDefaultPlantThreshold = 0.5f;
    static constexpr float kDefaultBlocksPerUnit = 2.0f;
    static constexpr float kDefaultWidth = 2.0f;
    static constexpr float kDefaultHeight = 2.0f;
    static constexpr float kDefaultHeightVariance = 0.2f;
    static constexpr float kDefaultPositionVariance = 0.3f;

    bool separateAvailabilityChannel = true;  // channel 0 of the layer says whether a plant stands
    int atlasSize = kDefaultAtlasSize;         // atlas columns (plant kinds side by side)
    float plantThreshold = kDefaultPlantThreshold;  // kept with the layer; placement does not read it
    float numBlocksPerUnit = kDefaultBlocksPerUnit; // one possible plant per block
    float width = kDefaultWidth;                // metres
    float height = kDefaultHeight;              // metres
    float heightVariance = kDefaultHeightVariance;
    float horizontalPositionVariance = kDefaultPositionVariance;  // metres
    int growthNumStates = 0;     // 0: the plants do not grow (1 is read as 0)
    float growthStateTime = 0.0f;  // milliseconds per growth state
    RefPtr<VertexBufferPool> pool;  // shared by a multi-layer's sub-layers, or none
};
