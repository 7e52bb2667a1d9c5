/*
 * Binds navigation paths to the script system. createNavPath makes a NavigationPath, hands it to
 * the script object list and returns its id. The NavigationPath methods build the curve on a mesh
 * node and read its length, points and orientation. Each method checks its receiver's class bit,
 * and when the receiver is not a path or has no curve yet it gives false, 0 or nothing.
 */
#include "scenegraph/nav/NavigationScriptFunctions.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Node.h"
#include "scenegraph/nav/NavigationPath.h"
#include "script/CoreScriptFunctions.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"
#include "script/ScriptVectorArguments.h"

using scriptargs::readVector;
using scriptargs::writeVector;

namespace {

NavigationPath* asPath(Entity* self) {
    return self && self->hasClassBits(NavigationPath::kClassBit) ? static_cast<NavigationPath*>(self) : nullptr;
}

void createNavPath(Entity*, ScriptCallFrame& frame) {
    const char* name = frame.getString(0);
    // A null name becomes an empty one.
    auto* path = new NavigationPath(name ? name : "");
    // Destroyed at shutdown unless the script deletes it first.
    adoptScriptObject(path);
    frame.setInt(0, path->getId());
}

void buildNavPath(Entity* self, ScriptCallFrame& frame) {
    NavigationPath* path = asPath(self);
    Vector3 from, to;
    // Argument 0 is the node id, 1 to 3 the start and 4 to 6 the end. A bad argument returns false
    // and leaves the current curve in place.
    if (!path || !frame.isNumber(0) || !readVector(frame, 1, from) || !readVector(frame, 4, to)) {
        frame.setBool(0, false);
        return;
    }
    Entity* e = EntityRegistry::instance().lookup(frame.getInt(0));
    // An id that names no entity, or an entity without the node bit, passes null, which build
    // turns into false.
    Node* node = e && e->hasClassBits(Node::kClassBit) ? static_cast<Node*>(e) : nullptr;
    frame.setBool(0, path->build(node, from, to));
}

void getNavPathLength(Entity* self, ScriptCallFrame& frame) {
    NavigationPath* path = asPath(self);
    frame.setFloat(0, path && path->getCurve() ? path->getCurve()->getTotalLength() : 0.0f);
}

void getNavPathPosition(Entity* self, ScriptCallFrame& frame) {
    NavigationPath* path = asPath(self);
    // Without a curve nothing is written, so the script gets nil. t goes to evaluate unchanged,
    // and evaluate wraps or clamps it.
    if (path && path->getCurve()) writeVector(frame, path->getCurve()->evaluate(frame.getFloat(0)));
}

void getNavPathOrientation(Entity* self, ScriptCallFrame& frame) {
    NavigationPath* path = asPath(self);
    if (path && path->getCurve())
        writeVector(frame, Spline::getOrientation(*path->getCurve(), Matrix4::identity(), frame.getFloat(0),
                                                  Vector3(0.0f, 1.0f, 0.0f)));
}

}  // namespace

void registerNavigationScriptFunctions(IScriptSystem& system) {
    // The three float results shared by position and orientation.
    const std::initializer_list<ScriptType> vec = {ScriptFloat, ScriptFloat, ScriptFloat};
    system.registerFunction(Method("createNavPath", createNavPath, {ScriptString}, {ScriptInteger})
                                .doc("name", "A new NavigationPath without a curve; its id."));
    ScriptClass* path = ScriptClassRegistry::instance().define("NavigationPath", "Entity");
    path->description = "A path searched on a navigation mesh and followed by arc length; createNavPath(name) makes one.";
    path->addMethod(Method("buildNavPath", buildNavPath,
                           {ScriptInteger, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat},
                           {ScriptBoolean})
                        .doc("navMeshNodeId fromX fromY fromZ toX toY toZ",
                             "Searches a path between two world points on a navigation mesh node and lays the curve through the crossed edges; true when a path was found (otherwise the previous curve stays)."));
    path->addMethod(Method("getNavPathLength", getNavPathLength, {}, {ScriptFloat})
                        .doc("", "The curve's length in metres; 0 before a path was built."));
    path->addMethod(Method("getNavPathPosition", getNavPathPosition, {ScriptFloat}, vec)
                        .doc("t", "The world point at t (0..1, the fraction of the length, clamped); nil before a path was built."));
    path->addMethod(Method("getNavPathOrientation", getNavPathOrientation, {ScriptFloat}, vec)
                        .doc("t", "Rotation (radians) that points a node's -Z along the path at t with Y up; nil before a path was built."));
    system.registerClass(path);
}
