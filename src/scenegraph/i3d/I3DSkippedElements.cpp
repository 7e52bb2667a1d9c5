// Elements of subsystems that have no handler installed are skipped, never
// misread; physics attributes in a loader without physics are noted once
// per file. A subsystem that reads its elements installs its own handler
// over these.

#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/Node.h"
#include "scenegraph/i3d/I3DStandardElements.h"

namespace i3d {
namespace {

// A loader made without a subsystem's handler (a tool that installs no
// sound or terrain reader) skips its elements quietly.
class SkippedElementHandler : public I3DElementHandler {};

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
