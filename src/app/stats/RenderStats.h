#pragma once
#include "app/stats/StatsOverlay.h"
#include "render/device/RenderDeviceCounters.h"

#include <cstdint>

struct RenderStatistics;

// The renderer's counters of the last frame, the device's memory and the
// shader programs built.
class RenderStats : public StatsOverlay {
public:
    struct Memory {
        uint64_t textures = 0, vertexBuffers = 0, indexBuffers = 0;
    };
    static std::string text(const RenderStatistics& statistics, const Memory& memory, int shadersBuilt,
                            const RenderDeviceCounters& device);

protected:
    void drawOverlay(StatsContext& context) override;
};
