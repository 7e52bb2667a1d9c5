#pragma once
#include "base/3d/Vector3.h"
#include "base/util/Entity.h"
#include "base/util/RefPtr.h"
#include "base/util/Updateable.h"
#include "scenegraph/ICharacterSet.h"
#include "scenegraph/animation/Clip.h"

#include <memory>
#include <string>
#include <vector>

class TransformGroup;

// The clips of a character and the pose they blend around, shared by a set
// and its clones.
class CharacterSetSource : public RefCounted {
public:
    std::vector<Vector3> baseTranslation, baseRotation, baseScale;
    std::vector<bool> baseVisible;
    bool hasBasePose = false;
    uint32_t channels = 0;
    std::vector<std::unique_ptr<Clip>> clips;
};

// Plays up to four clips at once on the nodes bound to it, each track with
// its own time, speed, loop switch and blend weight; blending is additive
// around the base pose recorded at the first binding.
class CharacterSet : public Entity, public ICharacterSet, public Updateable {
public:
    static constexpr uint32_t kClassBit = 0x20000;
    static constexpr int kTrackCount = 4;

    struct Track {
        bool clipAssigned = false;
        bool enabled = false;
        int clip = 0;
        bool loop = false;
        float speedScale = 1.0f;
        float time = 0.0f;
        float blendWeight = 1.0f;
    };

    explicit CharacterSet(const std::string& name, RefPtr<CharacterSetSource> source = nullptr);
    ~CharacterSet() override;

    const char* getClassName() const override { return "CharacterSet"; }

    // Appends a clip (its tracks finished).
    void addClip(std::unique_ptr<Clip> clip);
    // Binds the nodes in order; false (logged, the set not ready) when a
    // node is missing or no transform group, or a clip lacks a track for a
    // bound node.
    bool bindNodes(const std::vector<TransformGroup*>& nodes);
    // Lets go of every bound node (the caller holds a reference).
    void unbindAll();

    bool isReady() const { return m_ready; }
    bool isDirty() const { return m_dirty; }
    CharacterSetSource& getSource() { return *m_source; }
    int getNumClips() const { return static_cast<int>(m_source->clips.size()); }
    const Clip* getClip(int index) const;
    int findClip(const std::string& name) const;
    const std::vector<TransformGroup*>& getBoundNodes() const { return m_nodes; }
    // Null for an index outside 0..3.
    Track* getTrack(int index) { return index >= 0 && index < kTrackCount ? &m_tracks[index] : nullptr; }

    // Script-facing changes with the dirty rules.
    void setEnabled(Track& track, bool enabled);
    void setTime(Track& track, float time);
    void setBlendWeight(Track& track, float weight);
    void assignClip(Track& track, int clip);
    void clearClip(Track& track);

    void update(float dtMs) override;
    // Nodes whose pose was written, since construction (for tests).
    unsigned getPoseWrites() const { return m_poseWrites; }

    // ICharacterSet
    void unbindNode(RawTransformGroup* node) override;
    ICharacterSet* cloneFor(const NodeMap& nodes, bool& complete) override;
    int getEntityId() const override { return getId(); }

private:
    void evaluate();

    RefPtr<CharacterSetSource> m_source;
    std::vector<TransformGroup*> m_nodes;  // in bind order; null once a node went away
    std::vector<int> m_hints;  // per track and node: the segment sampled last
    Track m_tracks[kTrackCount];
    bool m_ready = false;
    bool m_dirty = false;
    unsigned m_poseWrites = 0;
};

inline CharacterSet* asCharacterSet(Entity* entity) {
    return entity && entity->hasClassBits(CharacterSet::kClassBit) ? static_cast<CharacterSet*>(entity) : nullptr;
}
