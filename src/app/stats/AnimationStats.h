#pragma once
#include "app/stats/StatsOverlay.h"

// Every character set: its first track's clip, its nodes and its clips.
class AnimationStats : public StatsOverlay {
public:
    static std::string text();

protected:
    void drawOverlay(StatsContext& context) override;
};
