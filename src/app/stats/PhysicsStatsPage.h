#pragma once
#include "app/stats/StatsOverlay.h"

class PhysicsStats;

// The physics page: the physics world fills its statistics after its update
// while `requested` is set (the page was drawn the frame before), then sets
// `available`. Shows nothing until then, or without physics.
class PhysicsStatsPage : public StatsOverlay {
public:
    explicit PhysicsStatsPage(PhysicsStats* stats) : m_stats(stats) {}

protected:
    void drawOverlay(StatsContext& context) override;

private:
    PhysicsStats* m_stats;
};
