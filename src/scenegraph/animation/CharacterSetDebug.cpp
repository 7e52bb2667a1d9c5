/*
 * Console views over every live character set: a text summary of each set and its tracks, and one
 * line per parent-child bone pair of the ready sets. Both functions fetch the sets afresh from the
 * entity registry by class bit, into one static list that each call reuses.
 */
#include "scenegraph/animation/CharacterSetDebug.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace charactersetdebug {

namespace {

// Kept between frames so the bone view allocates nothing once warm.
std::vector<Entity*>& liveSets() {
    // Static so its capacity survives between calls. It is cleared on each call, so a reference
    // kept from an earlier call sees the newest list.
    static std::vector<Entity*> sets;
    sets.clear();
    EntityRegistry::instance().collectByClassBits(CharacterSet::kClassBit, sets);
    return sets;
}

}  // namespace

std::string describeAll() {
    std::ostringstream out;
    const std::vector<Entity*>& sets = liveSets();
    out << sets.size() << " character set" << (sets.size() == 1 ? "" : "s");
    for (Entity* entity : sets) {
        // asCharacterSet checks the same class bit the registry collected by.
        CharacterSet* set = asCharacterSet(entity);
        out << "\n" << set->getId() << " \"" << set->getName() << "\" " << (set->isReady() ? "ready" : "not ready")
            << ", " << set->getBoundNodes().size() << " nodes, " << set->getNumClips() << " clips";
        // The index stays within 0..kTrackCount-1, so getTrack returns a track.
        for (int i = 0; i < CharacterSet::kTrackCount; ++i) {
            const CharacterSet::Track& track = *set->getTrack(i);
            if (!track.clipAssigned) continue;
            const Clip* clip = set->getClip(track.clip);
            // An index that names no clip prints an empty name.
            out << "\n  track " << i << ": clip " << track.clip << " \"" << (clip ? clip->getName() : "") << "\""
                << ", time " << formatNumber(track.time) << " ms, speed " << formatNumber(track.speedScale)
                << ", weight " << formatNumber(track.blendWeight) << (track.loop ? ", loop" : ", once")
                << (track.enabled ? ", enabled" : ", disabled");
        }
    }
    return out.str();
}

void addBoneLines(DebugLineList& lines) {
    for (Entity* entity : liveSets()) {
        CharacterSet* set = asCharacterSet(entity);
        if (!set->isReady()) continue;
        const std::vector<TransformGroup*>& nodes = set->getBoundNodes();
        for (TransformGroup* node : nodes) {
            if (!node) continue;
            Node* parent = node->getParent();
            // Only a parent bound to the same set gets a line, so each bone is drawn once, from
            // its child. The search is linear over the bound nodes.
            if (!parent || std::find(nodes.begin(), nodes.end(), parent) == nodes.end()) continue;
            // The cast holds because the parent was found among the set's TransformGroup pointers.
            TransformGroup* bone = static_cast<TransformGroup*>(parent);
            lines.addLine(bone->getWorldTransform().getTranslation(), node->getWorldTransform().getTranslation());
        }
    }
}

}  // namespace charactersetdebug
