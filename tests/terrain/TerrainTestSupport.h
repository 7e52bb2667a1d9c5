#pragma once
// Shared pieces of the terrain tests: engine services of the test's own
// choosing, height maps and weight images made in memory or written as
// image files, and a folder served by the file loaders.

#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "render/device/RecordingRenderDevice.h"
#include "resource/image/ImageData.h"
#include "resource/image/ImageIO.h"
#include "scenegraph/DebugLineList.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestImages.h"
#include "resource/ResourceType.h"
#include "terrain/DensityMap.h"
#include "terrain/ITerrainServices.h"
#include "terrain/TerrainShaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TestTerrainServices : public ITerrainServices {
public:
    explicit TestTerrainServices(IRenderDevice* device, ShaderBuilder* builder = nullptr)
        : device(device), shaders(builder, false) {}
    IRenderDevice* getRenderDevice() const override { return device; }
    TerrainShaders* getTerrainShaders() override { return &shaders; }
    float getTerrainLodDistanceCoeff() const override { return lodCoefficient; }
    float getFoliageViewDistanceCoeff() const override { return 1.0f; }
    float getTerrainClockMs() const override { return clockMs; }
    unsigned getRenderFrame() const override { return frame; }
    DebugLineList* getTerrainDebugLines() override { return debug ? &lines : nullptr; }

    IRenderDevice* device;
    TerrainShaders shaders;
    float lodCoefficient = 1.0f;
    float clockMs = 0.0f;
    unsigned frame = 0;
    bool debug = false;
    DebugLineList lines;
};

// A temporary folder that is the only file loader while it lives.
class TerrainFolder {
public:
    TerrainFolder() {
        FileSystem::instance().clearFileLoaders();
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(dir.path() + "/", 10));
    }
    ~TerrainFolder() { FileSystem::instance().clearFileLoaders(); }
    std::string path(const std::string& name) const { return dir.file(name); }
    void write(const std::string& name, const std::string& text) const { writeTextFile(dir.file(name), text); }
    // Writes an image file (PNG from the name); the test fails when it cannot.
    void save(const std::string& name, ImageData image) const { ASSERT_TRUE(imageio::saveImage(image, name)) << name; }

    TempDir dir;
};

// A density map made in memory, all channels clear.
inline RefPtr<DensityMap> makeDensityMap(int size, int channels, int typeChannels = 0) {
    DensityMapDesc desc;
    desc.numChannels = channels;
    desc.numTypeIndexChannels = typeChannels;
    RefPtr<DensityMap> map(new DensityMap("test", resourcetype::DensityMap, desc));
    map->create(size);
    return map;
}
