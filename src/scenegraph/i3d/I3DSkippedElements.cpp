// Elements of subsystems that have no handler installed: each kind is
// noted once per file and skipped, never misread. A subsystem that reads
// its elements installs its own handler over these.

#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/Node.h"
#include "scenegraph/i3d/I3DStandardElements.h"

namespace i3d {
namespace {

struct SkippedKind {
    Kind kind;
    const char* defaultName;
    const char* reason;
};

const SkippedKind kSkippedKinds[] = {
    {K_NAVMESH_DEF, "", "navigation meshes are not available"},
    {K_ENCRYPTED_NAVMESH, "", "navigation meshes are not available"},
    {K_FOLIAGELAYER, "", "foliage is not available"},
    {K_FOLIAGEMULTILAYER, "", "foliage is not available"},
    {K_FOLIAGESUBLAYER, "", "foliage is not available"},
    {K_NAVMESH_NODE, "", "navigation meshes are not available"},
};

const SkippedKind* find(Kind kind) {
    for (const SkippedKind& s : kSkippedKinds)
        if (s.kind == kind) return &s;
    return nullptr;
}

class SkippedElementHandler : public I3DElementHandler {
public:
    Node* createNode(Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        note(kind, context, a);
        return nullptr;
    }
    void start(Kind kind, I3DLoadContext& context, const I3DAttributes& a) override { note(kind, context, a); }

private:
    static void note(Kind kind, I3DLoadContext& context, const I3DAttributes& a) {
        if (const SkippedKind* s = find(kind))
            context.noteSkipped(kindInfo(kind).tag, a.getString("name", s->defaultName), s->reason);
    }
};

class SkippedPhysicsHandler : public I3DElementHandler {
public:
    void nodeCreated(Kind kind, I3DLoadContext& context, Node& node, const I3DAttributes& a) override {
        if (!context.addsPhysics()) return;
        if (kind == K_TRANSFORMGROUP && a.getBoolFalse("joint", false))
            context.noteSkipped("Joint", node.getName(), "physics is not available");
        const bool body = a.getBoolTrue("static", false) || a.getBoolFalse("dynamic", false) ||
                          a.getBoolFalse("kinematic", false) || a.getBoolTrue("compoundChild", false);
        if (body) context.noteSkipped("Rigid body", node.getName(), "physics is not available");
    }
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeSkippedElementHandler() { return std::make_unique<SkippedElementHandler>(); }
std::unique_ptr<I3DElementHandler> makeSkippedPhysicsHandler() { return std::make_unique<SkippedPhysicsHandler>(); }

}  // namespace i3d
