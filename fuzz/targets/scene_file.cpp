// A scene file read by the loader with every standard element handler;
// materials come from a stand-in factory so the material elements run too.
// The character sets it builds then play every clip.
#include "FuzzSceneMaterials.h"
#include "FuzzSupport.h"
#include "base/util/Entity.h"
#include "base/util/EntityRegistry.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"

#include <vector>

namespace {

// Plays every clip of every character set the file built, at its start,
// middle, end and before it, looping and not: bad keys surface in sampling.
void playCharacterSets() {
    std::vector<Entity*> sets;
    EntityRegistry::instance().collectByClassBits(CharacterSet::kClassBit, sets);
    for (Entity* entity : sets) {
        CharacterSet* set = asCharacterSet(entity);
        for (int clip = 0; clip < set->getNumClips() && clip < 8; ++clip) {
            CharacterSet::Track& track = *set->getTrack(clip % CharacterSet::kTrackCount);
            set->assignClip(track, clip);
            set->setEnabled(track, true);
            track.loop = (clip & 1) != 0;
            const float duration = set->getClip(clip)->getDuration();
            for (float time : {0.0f, duration * 0.5f, duration, -duration * 1.5f}) {
                set->setTime(track, time);
                set->update(16.0f);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    static fuzzsupport::FuzzMaterials materials;
    static const I3DLoader loader(SceneLoadServices{nullptr, &materials, nullptr});
    fuzzsupport::memoryFiles().files["scenes/fuzz.i3d"].assign(data, data + size);
    TransformGroup* root = loader.load("scenes/fuzz.i3d", true);
    playCharacterSets();
    destroyEntity(root);
    return 0;
}
