#pragma once
#include "base/util/RefPtr.h"
#include "render/Texture.h"
#include "resource/image/ImageData.h"

#include <cstdint>
#include <string>

// One painted texture layer of a terrain, built at construction: its
// detail texture (a shared texture resource held for the terrain's life),
// how often it repeats across the terrain, its 8-bit weight image and its
// colour seen from afar.
struct TerrainLayer {
    std::string name;
    std::string weightMapFile;
    RefPtr<Texture> detailTexture;
    float repeat = 1.0f;  // units per pixel x (N - 1) / unit size
    float plane = 0.0f;
    bool hasDistanceColor = false;
    uint8_t color[3] = {128, 128, 128};
    ImageData weights;  // one 8-bit channel, row 0 at z = 0
};

// An image kept with its name for scripts (nothing in the engine reads it).
struct TerrainInfoLayer {
    std::string name;
    ImageData image;
};
