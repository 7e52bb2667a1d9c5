#pragma once
#include "app/stats/StatsOverlay.h"

// The particle systems: how many, then each one's summary.
class EffectsStats : public StatsOverlay {
public:
    static constexpr unsigned kParticleSystemClassBit = 0x200000;
    // The page: "Effects stats", the number of systems and each summary.
    static std::string text();
    // The console's listParticleSystems: id, name, live/max, emitter id
    // and emitting state of each system.
    static std::string listParticleSystems();

protected:
    void drawOverlay(StatsContext& context) override;
};
