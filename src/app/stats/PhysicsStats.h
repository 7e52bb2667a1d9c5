#pragma once
#include "app/stats/StatsOverlay.h"

// The physics page: the physics world fills the texts after its update
// while `requested` is set (the page was drawn the frame before), then
// sets `available`. Shows nothing until then.
class PhysicsStats : public StatsOverlay {
public:
    bool requested = false;
    bool available = false;
    std::string summaryText, zoneNamesText, zoneValuesText;

protected:
    void drawOverlay(StatsContext& context) override;
};
