#pragma once
#include "app/stats/StatsOverlay.h"

// The particle systems: how many, then each one's summary.
class EffectsStats : public StatsOverlay {
public:
    static constexpr unsigned kParticleSystemClassBit = 0x200000;
    static std::string text();

protected:
    void drawOverlay(StatsContext& context) override;
};
