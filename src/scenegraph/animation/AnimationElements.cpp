// The animation elements of scene files: character sets (and animation
// sets) with their clips, one Keyframes track per animated node. A set is
// bound to the file's nodes at its end; a set that cannot be bound is
// dropped with everything it built.

#include "base/util/Log.h"
#include "base/util/StringUtil.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"

#include <cmath>
#include <cstring>

namespace i3d {
namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Builds one character set from nested scene-file elements. Start and end calls arrive in document
// order; a clip only counts inside a set, and keyframes only inside an open track. Each track
// records an index into m_refs, the set's distinct node references in first-seen order. endSet
// resolves them into a node list in that same order, so track index i names nodes[i].
class AnimationHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext&, const I3DAttributes& a) override {
        switch (kind) {
            case K_CHARACTERSET:
            case K_ANIMATIONSET:
                // A new set replaces any set still open and forgets its references.
                m_set = RefPtr<CharacterSet>(new CharacterSet(a.getString("name", "")));
                m_refs.clear();
                break;
            case K_CLIP:
                if (m_set) m_clip = std::make_unique<Clip>(a.getString("name", ""), a.getFloat("duration", 0.0f));
                break;
            case K_KEYFRAMES: startTrack(a); break;
            case K_KEYFRAME:
                if (m_trackOpen) addKeyframe(a);
                break;
            default: break;
        }
    }

    void end(Kind kind, I3DLoadContext& context) override {
        switch (kind) {
            case K_KEYFRAMES: endTrack(); break;
            case K_CLIP:
                // The clip is reset even when there is no set, so a stray clip never carries into
                // the next one.
                if (m_set && m_clip) m_set->addClip(std::move(m_clip));
                m_clip.reset();
                break;
            case K_CHARACTERSET:
            case K_ANIMATIONSET: endSet(context); break;
            default: break;
        }
    }

private:
    // How a Keyframes element names its node.
    struct NodeRef {
        bool byId = false;
        int id = 0;
        std::string name;
        // Equal only when both name the node the same way: id 5 and name "5" are different
        // references.
        bool operator==(const NodeRef& o) const { return byId == o.byId && (byId ? id == o.id : name == o.name); }
    };

    void startTrack(const I3DAttributes& a) {
        m_trackOpen = false;
        if (!m_clip) return;
        m_track = ClipTrack();
        m_trackRef = NodeRef();
        // nodeId wins when both attributes are present. With neither, or with no open clip, the
        // track stays closed, so its keyframes and its end are ignored.
        if (a.has("nodeId")) {
            m_trackRef.byId = true;
            m_trackRef.id = a.getInt("nodeId", 0);
        } else if (const char* node = a.get("node")) {
            m_trackRef.name = node;
        } else {
            logger() << "Warning: Keyframes without a node in clip '" << m_clip->getName() << "' skipped\n";
            return;
        }
        m_trackOpen = true;
    }

    void addKeyframe(const I3DAttributes& a) {
        Keyframe key;
        if (!a.has("time")) return skipKey("it has no time");
        key.time = a.getFloat("time", 0.0f);
        // Channels not in the file keep the Keyframe defaults and leave their flag clear.
        if (a.has("translation")) {
            key.flags |= Keyframe::TRANSLATION;
            a.getFloats("translation", &key.translation.x, 3);
        }
        if (a.has("rotation")) {
            key.flags |= Keyframe::ROTATION;
            a.getFloats("rotation", &key.rotation.x, 3);
            // Rotations are given in degrees: 90 becomes about 1.5708 radians.
            key.rotation = key.rotation * kDegreesToRadians;
        }
        if (a.has("scale")) {
            key.flags |= Keyframe::SCALE;
            a.getFloats("scale", &key.scale.x, 3);
        }
        if (a.has("visibility")) {
            key.flags |= Keyframe::VISIBILITY;
            key.visible = a.getBoolFalse("visibility", true);
        }
        // Checked after reading, so an absent channel is checked at its default value.
        if (!std::isfinite(key.time) || !finite(key.translation) || !finite(key.rotation) || !finite(key.scale))
            return skipKey("a value is not a finite number");
        // Smooth unless the file says "linear".
        struct Smoothing {
            const char* attribute;
            uint32_t bit;
        };
        static const Smoothing kSmoothing[] = {
            {"iptin", Keyframe::TRANSLATION_IN}, {"iptout", Keyframe::TRANSLATION_OUT},
            {"iprin", Keyframe::ROTATION_IN},    {"iprout", Keyframe::ROTATION_OUT},
            {"ipsin", Keyframe::SCALE_IN},       {"ipsout", Keyframe::SCALE_OUT},
        };
        for (const Smoothing& s : kSmoothing) {
            const char* value = a.get(s.attribute);
            // The bit is set for a missing attribute or any value other than exactly "linear", so
            // "Linear" still smooths.
            if (!value || std::strcmp(value, "linear") != 0) key.flags |= s.bit;
        }
        m_track.addKeyframe(key);
    }

    void skipKey(const char* reason) {
        logger() << "Warning: keyframe skipped in clip '" << m_clip->getName() << "': " << reason << "\n";
    }

    void endTrack() {
        if (!m_trackOpen || !m_clip) return;
        m_trackOpen = false;
        if (m_track.getKeys().empty()) return;  // a track without keys is dropped
        // finish runs only on tracks that have keys, before the track is moved into the clip.
        m_track.finish();
        // A linear search reuses the index of an equal reference: with refs [A, B], a second track
        // on A gets 0 and refs stay two long.
        size_t index = 0;
        while (index < m_refs.size() && !(m_refs[index] == m_trackRef)) ++index;
        if (index == m_refs.size()) m_refs.push_back(m_trackRef);
        m_track.setNodeIndex(static_cast<int>(index));
        m_clip->addTrack(std::move(m_track));
    }

    void endSet(I3DLoadContext& context) {
        // The set is taken out and m_set cleared, so the next set starts fresh; an unfinished clip
        // is dropped too.
        RefPtr<CharacterSet> set = std::move(m_set);
        m_set = nullptr;
        m_clip.reset();
        if (!set) return;
        std::vector<TransformGroup*> nodes;
        for (const NodeRef& ref : m_refs) {
            Node* node = ref.byId ? context.findNodeById(ref.id) : context.findNodeByName(ref.name);
            // Any unresolved reference, or a node that is not a transform group, stops binding
            // altogether, so the set is bound to no node.
            if (!node) {
                if (ref.byId)
                    logger() << "CharacterSet " << set->getName() << ": skipped transform group id " << ref.id
                             << " not found\n";
                else
                    logger() << "CharacterSet " << set->getName() << ": skipped transform group " << ref.name
                             << " not found\n";
                return;  // the set goes with its clips
            }
            TransformGroup* group = asTransformGroup(node);
            if (!group) {
                logger() << "CharacterSet binding failed: " << node->getName() << "\n";
                return;
            }
            nodes.push_back(group);
        }
        // A set that cannot be bound is dropped whole: no node keeps it.
        if (!set->bindNodes(nodes)) set->unbindAll();
    }

    RefPtr<CharacterSet> m_set;
    std::vector<NodeRef> m_refs;
    std::unique_ptr<Clip> m_clip;
    ClipTrack m_track;
    NodeRef m_trackRef;
    bool m_trackOpen = false;
};

}  // namespace

// Each call returns a fresh handler with its own set state.
std::unique_ptr<I3DElementHandler> makeAnimationHandler() { return std::make_unique<AnimationHandler>(); }

}  // namespace i3d
