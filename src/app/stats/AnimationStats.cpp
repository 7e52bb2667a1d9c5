/*
 * Builds a text page from every registered character set: its name, its first track's clip index
 * counted from 1 out of the clip count, the names of its bound transform nodes, and each clip with
 * its duration. drawOverlay draws the whole page as one block each time it is shown.
 */
#include "app/stats/AnimationStats.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"

#include <sstream>

std::string AnimationStats::text() {
    std::ostringstream out;
    out << "Animation stats\n\n";
    std::vector<Entity*> sets;
    EntityRegistry::instance().collectByClassBits(CharacterSet::kClassBit, sets);
    for (Entity* entity : sets) {
        CharacterSet* set = asCharacterSet(entity);
        const CharacterSet::Track& first = *set->getTrack(0);
        out << set->getName() << " (active" << first.clip + 1 << "/" << set->getNumClips() << ")\n";
        out << " Transforms: ";
        const std::vector<TransformGroup*>& nodes = set->getBoundNodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (i > 0) out << ", ";
            // A null node slot prints as an empty name between the commas.
            out << (nodes[i] ? nodes[i]->getName() : std::string());
            // Lines break after the names at index 6, 12, 18 and so on, so the first line holds
            // seven names and the later lines six.
            if (i > 0 && i % 6 == 0) out << "\n ";
        }
        out << "\n Clips: ";
        const int clips = set->getNumClips();
        for (int c = 0; c < clips; ++c) {
            const Clip* clip = set->getClip(c);
            out << clip->getName() << " (" << clip->getDuration() << " ms)\n";
            if (c + 1 < clips) out << ", ";
            if (c > 0 && c % 6 == 0) out << "\n ";
        }
    }
    return out.str();
}

void AnimationStats::drawOverlay(StatsContext& context) { drawText(context, 0.01f, 0.96f, 0.018f, text(), false); }
