// IndexedTriangleSet elements: vertices with their attributes, triangles
// and subsets become a mesh prototype that Shape elements copy.

#include "base/util/Log.h"
#include "scenegraph/IndexedTriangleSetGeometry.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TriangleSetData.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"

#include <algorithm>

namespace i3d {
namespace {

// Counts read from a file only ever reserve this much ahead; the data
// itself decides how much is kept.
constexpr size_t kMaxReserve = 1u << 16;
const char* const kUVFlagNames[4] = {"uv0", "uv1", "uv2", "uv3"};

// Builds one triangle set at a time. The IndexedTriangleSet start opens a fresh state, the nested
// Vertices, Triangles and Subsets elements fill it, and the matching end hands the result to the
// load context under its shapeId. Once a set is discarded, every further element up to its end is
// ignored.
class TriangleSetHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext&, const I3DAttributes& a) override {
        // A new IndexedTriangleSet drops any state still open, so a set whose end never arrived is
        // lost rather than merged into the next one.
        if (kind == K_ITS) {
            startSet(a);
            return;
        }
        // Child elements outside a named set, or after an error has discarded it, have nowhere to
        // go.
        if (!m_set || m_set->discarded) return;
        switch (kind) {
            case K_ITS_VERTICES: startVertices(a); break;
            case K_ITS_V: addVertex(a); break;
            case K_TRIANGLES: {
                if (!a.has("count")) return discard("Error: missing indices count attribute in triangle set '");
                const int count = a.getInt("count", 0);
                m_set->hasTriangles = true;
                // A negative or zero count leaves no room: count="-5" becomes 0 and every T
                // element after it is skipped.
                m_set->declaredTriangles = count > 0 ? static_cast<uint32_t>(count) : 0;
                // A declared count of 1000000 reserves only 65536 triangles, which is 196608
                // indices; the vector still grows past that if the data holds more.
                m_set->data.indices.reserve(std::min<size_t>(m_set->declaredTriangles, kMaxReserve) * 3);
                break;
            }
            case K_T: addTriangle(a); break;
            case K_SUBSETS: {
                if (!a.has("count")) return discard("Error: missing subset count attribute in triangle set '");
                const int count = a.getInt("count", 0);
                m_set->declaredSubsets = count > 0 ? static_cast<uint32_t>(count) : 0;
                break;
            }
            case K_SUBSET: addSubset(a); break;
            default: break;
        }
    }

    void end(Kind kind, I3DLoadContext& context) override {
        if (kind == K_ITS) endSet(context);
    }

private:
    struct SetState {
        std::string name;
        int shapeId = 0;
        TriangleSetData data;
        uint32_t declaredVertices = 0;
        uint32_t declaredTriangles = 0;
        uint32_t declaredSubsets = 0;
        bool hasVertices = false;
        bool hasTriangles = false;
        bool discarded = false;
    };

    // A set without a name leaves m_set null, so start and endSet ignore everything up to the next
    // IndexedTriangleSet.
    void startSet(const I3DAttributes& a) {
        m_set.reset();
        const char* name = a.get("name");
        if (!name) return;  // the whole set is ignored
        m_set = std::make_unique<SetState>();
        m_set->name = name;
        m_set->shapeId = a.getInt("shapeId", 0);
    }

    // Logs the message, then the set name and shape id, and frees the data gathered so far. The
    // discarded flag makes later elements and endSet skip the set.
    static void discard(SetState& s, const char* message) {
        logger() << message << s.name << "' (" << s.shapeId << ").\n";
        s.discarded = true;
        s.data = TriangleSetData();
    }
    void discard(const char* message) { discard(*m_set, message); }

    void startVertices(const I3DAttributes& a) {
        if (!a.has("count")) return discard("Error: missing vertices count attribute in triangle set '");
        SetState& s = *m_set;
        s.hasVertices = true;
        const int count = a.getInt("count", 0);
        s.declaredVertices = count > 0 ? static_cast<uint32_t>(count) : 0;
        uint32_t flags = 0;
        if (a.getBoolTrue("normal", false)) flags |= TriangleSetData::NORMAL;
        // Index i sets flag UV0 shifted left by i, so uv2 turns on the third set.
        for (int i = 0; i < 4; ++i)
            if (a.getBoolTrue(kUVFlagNames[i], false)) flags |= TriangleSetData::UV0 << i;
        if (a.getBoolTrue("color", false)) flags |= TriangleSetData::COLOR;
        if (a.getBoolTrue("blendweights", false)) flags |= TriangleSetData::BLEND_WEIGHTS;
        if (a.getBoolTrue("tangent", false)) flags |= TriangleSetData::TANGENTS;
        s.data.vertexFlags = flags;
        s.data.positions.reserve(std::min<size_t>(s.declaredVertices, kMaxReserve) * 3);
    }

    void addVertex(const I3DAttributes& a) {
        SetState& s = *m_set;
        // Vertices past the declared count are ignored silently, without discarding the set.
        if (s.data.vertexCount >= s.declaredVertices) return;
        if (!a.has("p")) return discard("Error: missing position data in vertex in triangle set '");
        float p[3] = {0, 0, 0};
        a.getFloats("p", p, 3);
        TriangleSetData& d = s.data;
        d.positions.insert(d.positions.end(), p, p + 3);
        // Each attribute switched on by the Vertices flags gets one entry per vertex even when the
        // V element omits it, so the arrays stay aligned with positions. Normals and UVs default
        // to zero and colour to white.
        if (d.vertexFlags & TriangleSetData::NORMAL) {
            float n[3] = {0, 0, 0};
            a.getFloats("n", n, 3);
            d.normals.insert(d.normals.end(), n, n + 3);
        }
        for (int i = 0; i < 4; ++i) {
            if (!d.hasUV(i)) continue;
            float t[2] = {0, 0};
            static const char* const kUVNames[4] = {"t0", "t1", "t2", "t3"};
            a.getFloats(kUVNames[i], t, 2);
            d.uvs[i].insert(d.uvs[i].end(), t, t + 2);
        }
        if (d.vertexFlags & TriangleSetData::COLOR) {
            float c[3] = {1, 1, 1};
            a.getFloats("c", c, 3);
            d.colors.insert(d.colors.end(), c, c + 3);
        }
        if (d.vertexFlags & TriangleSetData::BLEND_WEIGHTS) {
            float w[4] = {0, 0, 0, 0};
            a.getFloats("bw", w, 4);
            // Weights are scaled to sum to 1: bw="1 1 2 0" gives 0.25 0.25 0.5 0, while all zeros
            // stay zero.
            const float sum = w[0] + w[1] + w[2] + w[3];
            for (float& x : w)
                if (sum > 0.0f) x /= sum;
            d.blendWeights.insert(d.blendWeights.end(), w, w + 4);
            int bi[4] = {0, 0, 0, 0};
            a.getInts("bi", bi, 4);
            // Blend indices are kept as 8-bit values, four per vertex.
            for (int k = 0; k < 4; ++k) d.blendIndices.push_back(static_cast<uint8_t>(bi[k]));
        }
        ++d.vertexCount;
    }

    void addTriangle(const I3DAttributes& a) {
        SetState& s = *m_set;
        // Triangles past the declared count, or without a vi attribute, are skipped with no
        // message.
        if (s.data.indices.size() / 3 >= s.declaredTriangles) return;
        const char* vi = a.get("vi");
        if (!vi) return;
        int values[4];
        // Reading up to four numbers tells a list of three from a longer one. Only exactly three
        // make a triangle, and negative indices become 0.
        if (I3DAttributes::parseInts(vi, values, 4) != 3) return;
        for (int k = 0; k < 3; ++k) s.data.indices.push_back(static_cast<uint32_t>(values[k] < 0 ? 0 : values[k]));
    }

    void addSubset(const I3DAttributes& a) {
        SetState& s = *m_set;
        // Subsets past the declared count are dropped. A subset lacking any of its four attributes
        // is logged and skipped while the set itself survives.
        if (s.data.subsets.size() >= s.declaredSubsets) return;
        if (!a.has("firstVertex") || !a.has("numVertices") || !a.has("firstIndex") || !a.has("numIndices")) {
            logger() << "Error: missing attribute in subset in triangle set '" << s.name << "' (" << s.shapeId
                     << ").\n";
            return;
        }
        TriangleSetData::Subset subset;
        subset.firstVertex = static_cast<uint32_t>(std::max(0, a.getInt("firstVertex", 0)));
        subset.vertexCount = static_cast<uint32_t>(std::max(0, a.getInt("numVertices", 0)));
        subset.firstIndex = static_cast<uint32_t>(std::max(0, a.getInt("firstIndex", 0)));
        subset.indexCount = static_cast<uint32_t>(std::max(0, a.getInt("numIndices", 0)));
        s.data.subsets.push_back(subset);
    }

    void endSet(I3DLoadContext& context) {
        // Taking ownership clears m_set, so the next set starts from nothing and this state is
        // freed on every return below.
        std::unique_ptr<SetState> s(std::move(m_set));
        if (!s || s->discarded) return;
        if (!s->hasVertices) return discard(*s, "Error: missing vertices count attribute in triangle set '");
        if (!s->hasTriangles) return discard(*s, "Error: missing indices count attribute in triangle set '");
        TriangleSetData& d = s->data;
        // Vertices beyond the declared count are not read: a count of 0 (or
        // not a number) leaves nothing to draw.
        if (d.vertexCount == 0) return discard(*s, "Error: no vertices within the vertices count in triangle set '");
        // With triangles but no subsets, one subset covering every vertex and index is made so
        // there is something to draw. For example, 4 vertices and 6 indices give one subset of
        // vertexCount 4 and indexCount 6, starting at 0.
        if (d.subsets.empty() && !d.indices.empty()) {
            TriangleSetData::Subset all;
            all.vertexCount = d.vertexCount;
            all.indexCount = static_cast<uint32_t>(d.indices.size());
            d.subsets.push_back(all);
        }
        auto shape = std::make_unique<Shape>(s->name, false);
        shape->setGeometry(
            new IndexedTriangleSetGeometry(s->name, std::move(d), context.getServices().renderDevice));
        // Registration under shapeId and name happens only here, after every check above has
        // passed.
        context.registerPrototype(std::move(shape), s->shapeId, s->name);
    }

    std::unique_ptr<SetState> m_set;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeTriangleSetHandler() { return std::make_unique<TriangleSetHandler>(); }

}  // namespace i3d
