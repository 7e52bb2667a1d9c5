#pragma once
#include "app/stats/StatsOverlay.h"

// The sound device's counters, each with its peak since start.
class AudioStats : public StatsOverlay {
protected:
    void drawOverlay(StatsContext& context) override;
};
