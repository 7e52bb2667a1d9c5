#pragma once
#include "app/stats/StatsOverlay.h"

// The profiler's sections of the previous frame: labels, then count, time,
// self time (microseconds) and share of the parent (percent).
class ProfilerStats : public StatsOverlay {
protected:
    void drawOverlay(StatsContext& context) override;
};
