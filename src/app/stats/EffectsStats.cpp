/*
 * Produces two views of the registered particle systems: a page with their count followed by each
 * system's own summary, which drawOverlay draws, and a listing with one line per system. Both
 * query the entity registry afresh on every call.
 */
#include "app/stats/EffectsStats.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Shape.h"
#include "scenegraph/effects/ParticleSystem.h"

#include <cstdio>
#include <sstream>
#include <vector>

// The header's copy of the class bit must equal the particle system's own, and compilation fails
// if the two differ.
static_assert(EffectsStats::kParticleSystemClassBit == ParticleSystem::kClassBit, "one particle system class bit");

std::string EffectsStats::text() {
    std::vector<Entity*> systems;
    EntityRegistry::instance().collectByClassBits(kParticleSystemClassBit, systems);
    char count[64];
    // The count is written as a plain decimal integer into a local buffer before joining the
    // heading.
    std::snprintf(count, sizeof(count), "%d", static_cast<int>(systems.size()));
    std::string out = std::string("Effects stats\n\nParticle systems: ") + count + "\n\n";
    for (Entity* entity : systems) out += asParticleSystem(entity)->getSummary();
    return out;
}

std::string EffectsStats::listParticleSystems() {
    std::vector<Entity*> systems;
    EntityRegistry::instance().collectByClassBits(kParticleSystemClassBit, systems);
    std::ostringstream out;
    out << "Particle systems: " << systems.size() << "\n";
    for (Entity* entity : systems) {
        const ParticleSystem* system = asParticleSystem(entity);
        // A system without an emitter shape reports emitter id 0.
        const Entity* emitter = system->getEmitterShape();
        out << system->getId() << " '" << system->getName() << "' particles " << system->getNumParticles() << "/"
            << system->getMaxCount() << " emitter " << (emitter ? emitter->getId() : 0) << " emitting "
            << (system->isEmitting() ? "true" : "false") << "\n";
    }
    return out.str();
}

void EffectsStats::drawOverlay(StatsContext& context) { drawText(context, 0.01f, 0.96f, 0.018f, text(), false); }
