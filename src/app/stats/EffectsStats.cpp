#include "app/stats/EffectsStats.h"

#include "base/util/EntityRegistry.h"

#include <cstdio>
#include <vector>

std::string EffectsStats::text() {
    std::vector<Entity*> systems;
    EntityRegistry::instance().collectByClassBits(kParticleSystemClassBit, systems);
    char count[64];
    std::snprintf(count, sizeof(count), "%d", static_cast<int>(systems.size()));
    // Each system's summary joins the page with the particle systems.
    return std::string("Effects stats\n\nParticle systems: ") + count + "\n\n";
}

void EffectsStats::drawOverlay(StatsContext& context) { drawText(context, 0.01f, 0.96f, 0.018f, text(), false); }
