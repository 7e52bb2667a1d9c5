/*
 * Binds a character set to transform-group nodes and keeps four playback tracks. On each update it
 * advances the track times and, when something changed, writes a blended pose into the bound
 * nodes. Clips and the base pose live in a CharacterSetSource shared by reference with every
 * clone, so the first complete binding records the pose that all clones blend around. Setters
 * raise m_dirty only on a real change, and update() calls evaluate() only while dirty. update()
 * does nothing until m_ready is set, either by a successful bindNodes or by cloneFor copying it
 * from the original.
 */
#include "scenegraph/animation/CharacterSet.h"

#include "base/util/Log.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/AnimationMath.h"

#include <algorithm>
#include <cmath>

// With no source given, the set gets an empty source of its own. Passing one shares its clips and
// recorded pose.
CharacterSet::CharacterSet(const std::string& name, RefPtr<CharacterSetSource> source)
    : Entity(name, true), m_source(source ? std::move(source) : RefPtr<CharacterSetSource>(new CharacterSetSource())) {
    // The class bit is what asCharacterSet tests before casting an Entity to this type.
    addClassBits(kClassBit);
}

CharacterSet::~CharacterSet() {
    // A script's delete while nodes still refer to the set: they forget it.
    for (TransformGroup* node : m_nodes)
        if (node) node->detachCharacterSet();
}

void CharacterSet::addClip(std::unique_ptr<Clip> clip) {
    if (!clip) return;
    // The source's channel mask is the union of every added clip's channels. The clip goes into
    // the shared source, so clones of this set see it too.
    m_source->channels |= clip->getChannels();
    m_source->clips.push_back(std::move(clip));
}

const Clip* CharacterSet::getClip(int index) const {
    return index >= 0 && index < getNumClips() ? m_source->clips[static_cast<size_t>(index)].get() : nullptr;
}

// Linear scan: with duplicate names the lowest index wins, and -1 means no match.
int CharacterSet::findClip(const std::string& name) const {
    for (size_t i = 0; i < m_source->clips.size(); ++i)
        if (m_source->clips[i]->getName() == name) return static_cast<int>(i);
    return -1;
}

bool CharacterSet::bindNodes(const std::vector<TransformGroup*>& nodes) {
    // Cleared first, so a failed binding leaves the set unready and update() idle until a later
    // call succeeds.
    m_ready = false;
    CharacterSetSource& source = *m_source;
    // A clone binds to the pose its source recorded: recording again in the
    // middle of an animation would shift the original's blending.
    const bool recordPose = !source.hasBasePose;
    if (recordPose) {
        source.baseTranslation.clear();
        source.baseRotation.clear();
        source.baseScale.clear();
        source.baseVisible.clear();
    }
    for (TransformGroup* node : nodes) {
        if (!node) {
            logger() << "CharacterSet binding failed: \n";
            return false;
        }
        if (!node->hasClassBits(TransformGroup::kClassBit)) {
            logger() << "CharacterSet binding failed: " << node->getName() << "\n";
            return false;
        }
        // Nodes are appended in order, so a node's position in m_nodes is the node index its track
        // is looked up by in every clip.
        m_nodes.push_back(node);
        if (recordPose) {
            source.baseTranslation.push_back(node->getTranslation());
            source.baseRotation.push_back(node->getRotation());
            source.baseScale.push_back(node->getScale());
            source.baseVisible.push_back(node->isVisible());
        }
        // Each node gets a link back to this set, which the destructor and unbindAll clear again.
        node->setCharacterSet(this);
    }
    // Set only after every node is recorded: a binding that failed part way leaves it false, so
    // the next attempt clears and records afresh.
    if (recordPose) source.hasBasePose = true;
    // Tracks are matched by the node index they recorded: every bound node
    // needs its track in every clip.
    for (const auto& clip : source.clips)
        for (size_t k = 0; k < m_nodes.size(); ++k)
            if (!clip->findTrack(static_cast<int>(k))) {
                logger() << "CharacterSet clip failure. All clips must contain the same number of transformations.\n";
                return false;
            }
    // A clone binds to a pose its source recorded. If that binding covered fewer nodes, the extra
    // nodes would have no base values to blend around.
    if (source.baseTranslation.size() < m_nodes.size()) {
        logger() << "CharacterSet binding failed: " << getName() << "\n";
        return false;
    }
    m_ready = true;
    // Dirty, so the first update() after binding writes the pose even if no track time moves.
    m_dirty = true;
    return true;
}

void CharacterSet::unbindAll() {
    // setCharacterSet(nullptr) calls back into unbindNode: work on a copy.
    // The caller holds a reference, so the last node's release does not
    // end the set here.
    const std::vector<TransformGroup*> nodes = m_nodes;
    // Only nodes still pointing at this set are released; a node since given to another set keeps
    // that one.
    for (TransformGroup* node : nodes)
        if (node && node->getCharacterSet() == this) node->setCharacterSet(nullptr);
    m_nodes.clear();
    m_ready = false;
}

// Every matching slot is nulled. evaluate() and the debug views skip null slots.
void CharacterSet::unbindNode(RawTransformGroup* node) {
    // The slot stays: the other nodes keep their indices (tracks name them).
    for (TransformGroup*& bound : m_nodes)
        if (bound == node) bound = nullptr;
}

ICharacterSet* CharacterSet::cloneFor(const NodeMap& nodes, bool& complete) {
    std::vector<TransformGroup*> mapped;
    mapped.reserve(m_nodes.size());
    // A null slot maps to null. A live node with no entry in `nodes` aborts the whole clone:
    // complete becomes false and no copy is made.
    for (TransformGroup* node : m_nodes) {
        if (!node) {
            mapped.push_back(nullptr);
            continue;
        }
        auto it = nodes.find(node);
        if (it == nodes.end()) {
            complete = false;
            return nullptr;
        }
        mapped.push_back(asTransformGroup(it->second));
    }
    // The copy shares m_source, so it sees the same clips and base pose as the original.
    auto* copy = new CharacterSet(getName(), m_source);
    RefPtr<CharacterSet> hold(copy);
    // With every slot filled, bindNodes checks the clips and, the source already holding a pose,
    // records nothing new. If the original never bound successfully, the clone records the pose of
    // the copies.
    if (std::find(mapped.begin(), mapped.end(), nullptr) == mapped.end()) {
        copy->bindNodes(mapped);
    } else {
        // A node that went away from the original has no copy: its slot
        // stays empty in the clone too, and the others keep their indices.
        for (TransformGroup* node : mapped) {
            copy->m_nodes.push_back(node);
            if (node) node->setCharacterSet(copy);
        }
        // Readiness is taken over instead of checked, since bindNodes would reject the null slots.
        copy->m_ready = m_ready;
        copy->m_dirty = true;
    }
    // Clips, times, speeds, loop switches and weights carry over. The segment hints do not;
    // evaluate() rebuilds them because their size no longer matches.
    for (int t = 0; t < kTrackCount; ++t) copy->m_tracks[t] = m_tracks[t];
    return copy;  // the bound copies hold it once `hold` lets go
}

// Each setter raises the dirty flag only on a real change, so repeating a value costs no
// re-evaluation. Only evaluate() lowers the flag.
void CharacterSet::setEnabled(Track& track, bool enabled) {
    if (track.enabled != enabled) m_dirty = true;
    track.enabled = enabled;
}

void CharacterSet::setTime(Track& track, float time) {
    // Any change of the stored time re-evaluates (times are milliseconds).
    if (track.time != time) m_dirty = true;
    track.time = time;
}

void CharacterSet::setBlendWeight(Track& track, float weight) {
    if (track.blendWeight != weight) m_dirty = true;
    track.blendWeight = weight;
}

void CharacterSet::assignClip(Track& track, int clip) {
    // Dirty on the first assignment or a different clip. The index is not range-checked here;
    // evaluate() skips a track whose index names no clip.
    if (!track.clipAssigned || track.clip != clip) m_dirty = true;
    track.clip = clip;
    track.clipAssigned = true;
}

void CharacterSet::clearClip(Track& track) {
    if (track.clipAssigned) m_dirty = true;
    // Only the flag goes. track.clip keeps its old index, which getAnimTrackAssignedClip still
    // reports.
    track.clipAssigned = false;
}

void CharacterSet::update(float dtMs) {
    // An unready set neither advances track times nor writes a pose.
    if (!m_ready) return;
    for (Track& track : m_tracks) {
        // A zero speed leaves the time alone, yet an enabled track with a clip still counts in
        // evaluate().
        if (!track.clipAssigned || !track.enabled || track.speedScale == 0.0f) continue;
        const Clip* clip = getClip(track.clip);
        if (!clip) continue;
        const float old = track.time;
        // The stored time is never wrapped or clamped; Clip::sampleTime maps it into the clip when
        // sampling.
        track.time = old + track.speedScale * dtMs;
        const float d = clip->getDuration();
        // Re-evaluate only while the time moves inside or into the clip: always for a looping
        // track, forwards while the old time was before the end and the new past the start, and
        // the mirror case backwards. Example: a 1000 ms once-track at speed 1 going from 990 to
        // 1006 is dirtied once more and clamps to its end; from 1006 on it costs nothing.
        if (track.loop || (track.speedScale > 0.0f && old < d && track.time > 0.0f) ||
            (track.speedScale < 0.0f && old > 0.0f && track.time < d))
            m_dirty = true;
    }
    // Setters may also have raised the flag, so a weight change alone re-evaluates here.
    if (m_dirty) evaluate();
}

void CharacterSet::evaluate() {
    m_dirty = false;
    const CharacterSetSource& source = *m_source;
    struct Active {
        const Clip* clip;
        float time;
        float weight;
        int* hints;  // the track's last segment per node
    };
    Active active[kTrackCount];
    int activeCount = 0;
    const size_t nodeCount = m_nodes.size();
    // Each track owns a slice of nodeCount hints. When the node count changes, every hint resets
    // to 0, which never passes the sampler's check itself, so it tries segment 1 and then
    // searches.
    if (m_hints.size() != kTrackCount * nodeCount) m_hints.assign(kTrackCount * nodeCount, 0);
    for (int t = 0; t < kTrackCount; ++t) {
        const Track& track = m_tracks[t];
        if (!track.clipAssigned || !track.enabled) continue;
        const Clip* clip = getClip(track.clip);
        if (!clip) continue;
        // The track time is mapped into the clip once per track here, not once per node.
        active[activeCount++] = Active{clip, clip->sampleTime(track.time, track.loop), track.blendWeight,
                                       m_hints.data() + static_cast<size_t>(t) * nodeCount};
    }
    for (size_t k = 0; k < m_nodes.size(); ++k) {
        TransformGroup* node = m_nodes[k];
        if (!node) continue;
        const Vector3& baseT = source.baseTranslation[k];
        const Vector3& baseR = source.baseRotation[k];
        const Vector3& baseS = source.baseScale[k];
        // Each node starts from its base pose, and every track adds its offset from that pose,
        // scaled by its weight.
        Vector3 t = baseT, r = baseR, s = baseS;
        bool visible = source.baseVisible[k];
        uint32_t touched = 0;
        for (int a = 0; a < activeCount; ++a) {
            const ClipTrack* track = active[a].clip->findTrack(static_cast<int>(k));
            if (!track || track->getKeys().empty()) continue;
            const ClipTrack::Sample sample = track->sample(active[a].time, active[a].hints[k]);
            const float w = active[a].weight;
            const uint32_t channels = track->getChannels();
            // sample.translation is k0's share, 1 at k0 and 0 at k1, so the lerp parameter is 1
            // minus it. Example: keys at 0 and 100 ms, time 25 without easing: share 0.75,
            // parameter 0.25. Base x 0, one track at x 2 with weight 1 and another at x 3 with
            // weight 0.5 give 0 + 2 + 1.5 = 3.5.
            if (channels & Keyframe::TRANSLATION)
                t = t + (animmath::lerp(sample.k0->translation, sample.k1->translation, 1.0f - sample.translation) - baseT) * w;
            // angleLerp takes each Euler angle the shorter way round.
            if (channels & Keyframe::ROTATION)
                r = r + (animmath::angleLerp(sample.k0->rotation, sample.k1->rotation, 1.0f - sample.rotation) - baseR) * w;
            if (channels & Keyframe::SCALE)
                s = s + (animmath::lerp(sample.k0->scale, sample.k1->scale, 1.0f - sample.scale) - baseS) * w;
            // Visibility is not blended. A track weighted above 0.5 sets it from k0, and the last
            // such track in track order wins.
            if ((channels & Keyframe::VISIBILITY) && w > 0.5f) visible = sample.k0->visible;
            touched |= channels;
        }
        // A node no active track animates is left as it is, not reset to its base pose.
        if (!touched) continue;
        // Channels no track touched keep the node's current value rather than the base.
        node->setComponents((touched & Keyframe::TRANSLATION) ? t : node->getTranslation(),
                            (touched & Keyframe::ROTATION) ? r : node->getRotation(),
                            (touched & Keyframe::SCALE) ? s : node->getScale());
        if (touched & Keyframe::VISIBILITY) node->setVisible(visible);
        // Counts node writes, not evaluations.
        ++m_poseWrites;
    }
}
