/*
 * Binds the scene graph to scripts. Registration defines a chain of script classes from Node down
 * to Light, Camera and Shape, plus global render-context functions. Each method is a small
 * function that checks the receiver's class bits, reads typed arguments from the call frame and
 * writes its results back; a receiver of the wrong kind makes it return without touching the
 * frame. Nodes that scripts create or clone, and roots handed over through
 * adoptScenegraphScriptNode, are remembered by id in a file-wide list, and
 * destroyScenegraphScriptNodes destroys those that are still parentless at shutdown.
 */
#include "scenegraph/ScenegraphScriptFunctions.h"

#include "scenegraph/ICharacterSet.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "scenegraph/Camera.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/NodeCloner.h"
#include "scenegraph/PhysicsObject.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/Shape.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"
#include "script/ScriptVectorArguments.h"

#include <algorithm>
#include <cstring>
#include <vector>

using scriptargs::readVector;
using scriptargs::writeVector;

namespace {

// Ids are stored instead of pointers, so a node deleted in the meantime fails the registry lookup
// rather than leaving a dangling pointer. The list may therefore hold dead ids until the next
// compaction.
std::vector<int> g_scriptNodes;  // ids; deleted nodes simply no longer resolve
// The list size at which the next push runs a compaction pass.
size_t g_compactAt = 1024;

void trackScriptNode(int id) {
    g_scriptNodes.push_back(id);
    if (g_scriptNodes.size() < g_compactAt) return;
    // Scripts that create and delete many nodes must not grow the list
    // without bound: drop the ids that no longer resolve.
    std::vector<int> live;
    // Each id is looked up once in the registry, so a compaction costs time linear in the list
    // size.
    for (int i : g_scriptNodes)
        if (EntityRegistry::instance().lookup(i)) live.push_back(i);
    g_scriptNodes.swap(live);
    // The threshold becomes twice the number of survivors, never below 1024. For example, 700
    // survivors give a threshold of 1024, and 3000 survivors give 6000, so compaction work stays
    // proportional to the ids added since the last pass.
    g_compactAt = std::max<size_t>(1024, g_scriptNodes.size() * 2);
}

// ---- argument helpers ------------------------------------------------------

Node* nodeFromId(const ScriptCallFrame& frame, int i) {
    // Only a number argument is taken as an id; a string or a missing argument gives null.
    if (!frame.isNumber(i)) return nullptr;
    Entity* e = EntityRegistry::instance().lookup(frame.getInt(i));
    // Ids that are not in the registry, and entities without the Node class bit, both give null.
    return e && e->hasClassBits(Node::kClassBit) ? static_cast<Node*>(e) : nullptr;
}

// The binding has checked the class by name; the bits guard against a
// foreign class answering one of these names.
Node* asNode(Entity* self) { return self && self->hasClassBits(Node::kClassBit) ? static_cast<Node*>(self) : nullptr; }
// Chains the Node check into asTransformGroup. Every TransformGroup method below does nothing when
// this gives null.
TransformGroup* asTG(Entity* self) { return asTransformGroup(asNode(self)); }

// ---- Node --------------------------------------------------------------------

void nodeGetParent(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    if (n && n->getParent()) frame.setInt(0, n->getParent()->getId());
}

void nodeLink(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    Node* child = nodeFromId(frame, 0);
    // Ids that do not resolve to a node are ignored.
    if (n && child) n->addChild(child);
}

void nodeUnlink(Entity* self, ScriptCallFrame&) {
    if (Node* n = asNode(self)) n->unlink();
}

void nodeGetNumOfChildren(Entity* self, ScriptCallFrame& frame) {
    if (Node* n = asNode(self)) frame.setInt(0, n->getNumChildren());
}

void nodeGetChildAt(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    if (!n) return;
    // A non-number index gives id 0, and a null result from getChildAt also becomes 0.
    Node* child = frame.isNumber(0) ? n->getChildAt(frame.getInt(0)) : nullptr;
    frame.setInt(0, child ? child->getId() : 0);
}

void nodeGetChild(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    const char* name = frame.getString(0);
    if (!n) return;
    int id = 0;
    if (name) {
        // A linear scan in child order with an exact, case-sensitive comparison. With two children
        // of the same name, the earlier one wins; a non-string argument gives a null name and the
        // answer 0.
        for (Node* c : n->getChildren())
            if (c->getName() == name) {
                id = c->getId();
                break;
            }
    }
    frame.setInt(0, id);
}

void nodeGetName(Entity* self, ScriptCallFrame& frame) { frame.setString(0, self->getName()); }

void nodeSetName(Entity* self, ScriptCallFrame& frame) {
    // A non-string argument leaves the name unchanged.
    if (const char* name = frame.getString(0)) self->setName(name);
}

void nodeRemoveChildAt(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    if (n && frame.isNumber(0)) n->removeChildAt(frame.getInt(0), false);
}

// ---- ScenegraphNode ------------------------------------------------------------

ScenegraphNode* asSGNode(Entity* self) {
    // Checks the ScenegraphNode bit that its constructor adds, so plain Nodes give null here.
    return self && self->hasClassBits(ScenegraphNode::kClassBit) ? static_cast<ScenegraphNode*>(self) : nullptr;
}

void setCullOverride(Entity* self, ScriptCallFrame& frame) {
    ScenegraphNode* n = asSGNode(self);
    // The isBoolean guard means a number or nil argument leaves the flag unchanged instead of
    // being converted.
    if (n && frame.isBoolean(0)) n->setCullOverride(frame.getBool(0));
}

void getCullOverride(Entity* self, ScriptCallFrame& frame) {
    if (ScenegraphNode* n = asSGNode(self)) frame.setBool(0, n->getCullOverride());
}

// ---- TransformGroup --------------------------------------------------------------

Entity* createTransformGroup(ScriptCallFrame& frame) {
    const char* name = frame.getString(0);
    // A missing name gives a node with an empty name. The node starts unlinked and is tracked, so
    // shutdown destroys it if it is still parentless.
    auto* node = new TransformGroup(name ? name : "");
    trackScriptNode(node->getId());
    return node;
}

void setTranslation(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    // When readVector fails on malformed arguments, nothing is set.
    if (tg && readVector(frame, 0, v)) tg->setTranslation(v);
}

void getTranslation(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) writeVector(frame, tg->getTranslation());
}

void getWorldTranslation(Entity* self, ScriptCallFrame& frame) {
    // Read from the world transform, so the result includes every ancestor's transform and not
    // only the local translation.
    if (TransformGroup* tg = asTG(self)) writeVector(frame, tg->getWorldTransform().getTranslation());
}

void localToWorld(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    if (tg && readVector(frame, 0, v)) writeVector(frame, tg->getWorldTransform().transformPoint(v));
}

void localDirectionToWorld(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    if (tg && readVector(frame, 0, v)) writeVector(frame, tg->getWorldTransform().transformDirection(v));
}

// A singular world matrix (a zero scale) has no inverse: the point comes
// back unchanged rather than as garbage.
Matrix4 inverseWorld(TransformGroup& tg) {
    Matrix4 inverse;
    tg.getWorldTransform().inverseAffine(inverse);
    return inverse;
}

void worldToLocal(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    // The world transform is inverted again on every call, so converting many points costs one
    // inversion each.
    if (tg && readVector(frame, 0, v)) writeVector(frame, inverseWorld(*tg).transformPoint(v));
}

void worldDirectionToLocal(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    if (tg && readVector(frame, 0, v)) writeVector(frame, inverseWorld(*tg).transformDirection(v));
}

void setRotation(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    if (tg && readVector(frame, 0, v)) tg->setRotation(v);
}

void getRotation(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) writeVector(frame, tg->getRotation());
}

void getWorldRotation(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) writeVector(frame, tg->getWorldTransform().getEulerAngles());
}

void setDirection(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 d, up;
    // The direction comes from arguments 0 to 2 and the up vector from 3 to 5; both must read, or
    // nothing changes.
    if (tg && readVector(frame, 0, d) && readVector(frame, 3, up)) tg->setDirection(d, up);
}

void setScale(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    if (!tg || !readVector(frame, 0, v)) return;
    // Any scale other than exactly (1, 1, 1) on a dynamic rigid body logs an error. The scale is
    // set in either case.
    if (tg->getPhysicsObject()->isDynamicRigidBody() && !(v.x == 1.0f && v.y == 1.0f && v.z == 1.0f))
        logger() << "Error: setScale, scale is not allowed for dynamic objects\n";
    tg->setScale(v);
}

void getScale(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) writeVector(frame, tg->getScale());
}

void setVisibility(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    // A non-boolean argument leaves visibility unchanged.
    if (tg && frame.isBoolean(0)) tg->setVisible(frame.getBool(0));
}

void getVisibility(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) frame.setBool(0, tg->isVisible());
}

void setInheritTransform(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    if (tg && frame.isBoolean(0)) tg->setInheritTransform(frame.getBool(0));
}

void cloneNode(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    if (!tg) return;
    const bool link = frame.getBool(0);
    const bool callOnCreate = frame.getBool(1);
    // The script system stored as this method's context at registration is passed on, so the
    // copies' onCreate callbacks run there. A failed clone gives id 0 and nothing is tracked.
    RawTransformGroup* copy = NodeCloner::clone(*tg, link, callOnCreate, frame.contextAs<IScriptSystem>());
    // Tracked so that a copy left unlinked is destroyed at shutdown.
    if (copy) trackScriptNode(copy->getId());
    frame.setInt(0, copy ? copy->getId() : 0);
}

void getUserAttribute(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    const char* name = frame.getString(0);
    if (!tg || !name) return;
    const UserAttribute* a = tg->getUserAttribute(name);
    if (!a) return;
    // Script callbacks come back as their string, just as STRING values do, so the value alone
    // does not tell a script which type was stored.
    switch (a->type) {
        case UserAttribute::BOOLEAN: frame.setBool(0, a->boolValue); break;
        case UserAttribute::INTEGER: frame.setInt(0, a->intValue); break;
        case UserAttribute::FLOAT: frame.setFloat(0, a->floatValue); break;
        case UserAttribute::STRING:
        case UserAttribute::SCRIPT_CALLBACK: frame.setString(0, a->stringValue); break;
    }
}

void setUserAttribute(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    const char* name = frame.getString(0);
    const char* type = frame.getString(1);
    if (!tg || !name || !type) return;
    // Each type name needs a matching argument kind. An unknown type name, including a differently
    // cased one such as "integer", or a value of the wrong kind leaves the attribute untouched.
    if (std::strcmp(type, "Integer") == 0 && frame.isNumber(2)) {
        // Truncated toward zero, saturated to the 32-bit range.
        const double v = frame.values[2].type == ScriptFloat ? frame.values[2].f : frame.values[2].i;
        // NaN fails v == v and becomes 0. For example, 3.9 passes through and the cast truncates
        // it to 3, -3.9 becomes -3, and 5e9 is clamped to 2147483647.
        const double clamped = v != v ? 0.0 : (v > 2147483647.0 ? 2147483647.0 : (v < -2147483648.0 ? -2147483648.0 : v));
        tg->setUserAttribute(name, UserAttribute::makeInt(static_cast<int32_t>(clamped)));
    } else if (std::strcmp(type, "Float") == 0 && frame.isNumber(2)) {
        tg->setUserAttribute(name, UserAttribute::makeFloat(frame.getFloat(2)));
    } else if (std::strcmp(type, "String") == 0 && frame.isString(2)) {
        tg->setUserAttribute(name, UserAttribute::makeString(frame.getString(2)));
    } else if (std::strcmp(type, "Boolean") == 0 && frame.isBoolean(2)) {
        tg->setUserAttribute(name, UserAttribute::makeBool(frame.getBool(2)));
    }
}

void getAnimCharacterSet(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    if (!tg) return;
    const ICharacterSet* set = tg->getCharacterSet();
    // Writes 0 when the node has no character set.
    frame.setInt(0, set ? set->getEntityId() : 0);
}

void setObjectMask(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    // The int is reinterpreted as unsigned, so -1 sets every bit; getObjectMask casts it back and
    // returns -1 for that mask.
    if (tg && frame.isNumber(0)) tg->setObjectMask(static_cast<uint32_t>(frame.getInt(0)));
}

void getObjectMask(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) frame.setInt(0, static_cast<int>(tg->getObjectMask()));
}

// ---- Light -----------------------------------------------------------------------

LightSource* asLight(Entity* self) { return asLightSource(asNode(self)); }

void getLightDiffuseColor(Entity* self, ScriptCallFrame& frame) {
    // The colour is written as three floats, matching the vec return signature.
    if (LightSource* l = asLight(self)) writeVector(frame, l->getParameters().diffuseColor);
}

void setLightDiffuseColor(Entity* self, ScriptCallFrame& frame) {
    LightSource* l = asLight(self);
    Vector3 v;
    if (l && readVector(frame, 0, v)) l->setDiffuseColor(v);
}

void getLightSpecularColor(Entity* self, ScriptCallFrame& frame) {
    if (LightSource* l = asLight(self)) writeVector(frame, l->getParameters().specularColor);
}

void setLightSpecularColor(Entity* self, ScriptCallFrame& frame) {
    LightSource* l = asLight(self);
    Vector3 v;
    if (l && readVector(frame, 0, v)) l->setSpecularColor(v);
}

void getLightRange(Entity* self, ScriptCallFrame& frame) {
    if (LightSource* l = asLight(self)) frame.setFloat(0, l->getParameters().range);
}

void setLightRange(Entity* self, ScriptCallFrame& frame) {
    LightSource* l = asLight(self);
    // A non-number argument leaves the range unchanged.
    if (l && frame.isNumber(0)) l->setRange(frame.getFloat(0));
}

// ---- Camera ----------------------------------------------------------------------

Entity* createCamera(ScriptCallFrame& frame) {
    const char* name = frame.getString(0);
    // Arguments the script leaves out fall back to a field of view of 60, a near clip of 0.1 and a
    // far clip of 1000.
    auto* camera = new Camera(name ? name : "", frame.getFloat(1, 60.0f), frame.getFloat(2, 0.1f),
                              frame.getFloat(3, 1000.0f));
    trackScriptNode(camera->getId());
    return camera;
}

Camera* asCam(Entity* self) { return asCamera(asNode(self)); }

// Generates a getter and setter pair of float script methods. The setter ignores non-number
// arguments, and both do nothing when the receiver is not a camera.
#define CAMERA_FLOAT_PROPERTY(getterName, setterName, getter, setter)                 \
    void getterName(Entity* self, ScriptCallFrame& frame) {                            \
        if (Camera* c = asCam(self)) frame.setFloat(0, c->getter());                   \
    }                                                                                  \
    void setterName(Entity* self, ScriptCallFrame& frame) {                            \
        Camera* c = asCam(self);                                                       \
        if (c && frame.isNumber(0)) c->setter(frame.getFloat(0));                      \
    }

CAMERA_FLOAT_PROPERTY(getFovy, setFovy, getFovy, setFovy)
CAMERA_FLOAT_PROPERTY(getNearClip, setNearClip, getNearClip, setNearClip)
CAMERA_FLOAT_PROPERTY(getFarClip, setFarClip, getFarClip, setFarClip)
#undef CAMERA_FLOAT_PROPERTY

void setEyeSeparation(Entity* self, ScriptCallFrame& frame) {
    Camera* c = asCam(self);
    if (c && frame.isNumber(0)) c->setEyeSeparation(frame.getFloat(0));
}

void setFocalDistance(Entity* self, ScriptCallFrame& frame) {
    Camera* c = asCam(self);
    if (c && frame.isNumber(0)) c->setFocalDistance(frame.getFloat(0));
}

void aimCamera(Entity* self, ScriptCallFrame& frame) {
    Camera* c = asCam(self);
    Vector3 target;
    if (!c || !readVector(frame, 0, target)) return;
    // Offset, rate and spring come from arguments 3 to 5, after the three target coordinates.
    c->aim(target, frame.getFloat(3), frame.getFloat(4), frame.getFloat(5));
}

// ---- Shape ------------------------------------------------------------------------

void getGeometry(Entity* self, ScriptCallFrame& frame) {
    Shape* s = asShape(asNode(self));
    if (!s) return;
    Geometry* g = s->getGeometry();
    // A geometry that is not a registered entity has no id scripts could resolve, so 0 is written
    // for it as for a missing geometry.
    frame.setInt(0, g && g->isRegistered() ? g->getId() : 0);
}

// ---- render context -------------------------------------------------------------------

void setRootNode(Entity*, ScriptCallFrame& frame) {
    // Any node can become the root, not only a TransformGroup; ids that do not resolve are
    // ignored.
    if (Node* n = nodeFromId(frame, 0)) RenderContext::instance().setRootNode(n);
}

void getRootNode(Entity*, ScriptCallFrame& frame) {
    Node* root = RenderContext::instance().getRootNode();
    frame.setInt(0, root ? root->getId() : 0);
}

void setCamera(Entity*, ScriptCallFrame& frame) {
    // Only a node that asCamera accepts becomes the active camera; any other id leaves the current
    // camera in place.
    if (Camera* c = asCamera(nodeFromId(frame, 0))) RenderContext::instance().setCamera(c);
}

void getCamera(Entity*, ScriptCallFrame& frame) {
    // With no active camera, nothing is written.
    if (Camera* c = RenderContext::instance().getCamera()) frame.setInt(0, c->getId());
}

void project(Entity*, ScriptCallFrame& frame) {
    Vector3 p, s;
    // The result is written only when the argument reads and project reports success.
    if (readVector(frame, 0, p) && RenderContext::instance().project(p, s)) writeVector(frame, s);
}

void unProject(Entity*, ScriptCallFrame& frame) {
    Vector3 s, p;
    // Writes nothing when unProject fails, which it does when projection times view has no
    // inverse.
    if (readVector(frame, 0, s) && RenderContext::instance().unProject(s, p)) writeVector(frame, p);
}

}  // namespace

void registerScenegraphScriptFunctions(IScriptSystem& system) {
    ScriptClassRegistry& classes = ScriptClassRegistry::instance();
    // Shorthand signatures: no values, and a vector of three floats.
    const std::initializer_list<ScriptType> none = {};
    const std::initializer_list<ScriptType> vec = {ScriptFloat, ScriptFloat, ScriptFloat};

    // Classes are defined from Node downward, each naming the class above it as its base.
    ScriptClass* node = classes.define("Node", "Entity");
    node->description = "A node of the scene tree.";
    node->addMethod(Method("getParent", nodeGetParent, none, {ScriptInteger}).doc("", "The parent node's id, or 0."));
    node->addMethod(Method("link", nodeLink, {ScriptInteger}, none).doc("childId", "Moves the child node under this node (a node cannot go below itself)."));
    node->addMethod(Method("unlink", nodeUnlink, none, none).doc("", "Removes the node from its parent without destroying it."));
    node->addMethod(Method("getNumOfChildren", nodeGetNumOfChildren, none, {ScriptInteger}).doc("", "The number of child nodes."));
    node->addMethod(Method("getChildAt", nodeGetChildAt, {ScriptInteger}, {ScriptInteger}).doc("index", "The id of the child at the 0-based index, or 0."));
    node->addMethod(Method("getChild", nodeGetChild, {ScriptString}, {ScriptInteger}).doc("name", "The id of the first child of that name, or 0."));
    node->addMethod(Method("getName", nodeGetName, none, {ScriptString}).doc("", "The node's name."));
    node->addMethod(Method("setName", nodeSetName, {ScriptString}, none).doc("name", "Renames the node."));
    node->addMethod(Method("removeChildAt", nodeRemoveChildAt, {ScriptInteger}, none).doc("index", "Unlinks the child at the 0-based index."));
    system.registerClass(node);

    ScriptClass* sgNode = classes.define("ScenegraphNode", "Node");
    sgNode->description = "A scene node with user attributes and listeners.";
    sgNode->addMethod(Method("setCullOverride", setCullOverride, {ScriptBoolean}, none).doc("enabled", "When true the node and its subtree are never culled."));
    sgNode->addMethod(Method("getCullOverride", getCullOverride, none, {ScriptBoolean}).doc("", "The cull override flag."));
    system.registerClass(sgNode);

    // RawTransformGroup gets no methods of its own; it is registered so that TransformGroup can
    // name it as its base.
    ScriptClass* rawGroup = classes.define("RawTransformGroup", "ScenegraphNode");
    rawGroup->description = "A node with a transform and bounds.";
    system.registerClass(rawGroup);

    // Passing a factory makes TransformGroup constructible from scripts. Of the classes below,
    // only Camera also gets one, while Light and Shape get none.
    ScriptClass* tg = classes.define("TransformGroup", "RawTransformGroup", createTransformGroup);
    tg->constructorArguments = "name";
    tg->description = "A node with translation, rotation and scale; createTransformGroup(name) makes an unlinked one.";
    tg->addMethod(Method("setTranslation", setTranslation, vec, none).doc("x y z", "The local translation (metres)."));
    tg->addMethod(Method("getTranslation", getTranslation, none, vec).doc("", "The local translation."));
    tg->addMethod(Method("getWorldTranslation", getWorldTranslation, none, vec).doc("", "The translation in world space."));
    tg->addMethod(Method("localToWorld", localToWorld, vec, vec).doc("x y z", "A point of the node's space in world space."));
    tg->addMethod(Method("localDirectionToWorld", localDirectionToWorld, vec, vec).doc("x y z", "A direction of the node's space in world space."));
    tg->addMethod(Method("worldToLocal", worldToLocal, vec, vec).doc("x y z", "A world point in the node's space."));
    tg->addMethod(Method("worldDirectionToLocal", worldDirectionToLocal, vec, vec).doc("x y z", "A world direction in the node's space."));
    tg->addMethod(Method("setRotation", setRotation, vec, none).doc("x y z", "The local rotation in radians (applied z, then y, then x)."));
    tg->addMethod(Method("getRotation", getRotation, none, vec).doc("", "The local rotation in radians."));
    tg->addMethod(Method("getWorldRotation", getWorldRotation, none, vec).doc("", "The rotation in world space, in radians."));
    tg->addMethod(Method("setDirection", setDirection,
                         {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, none).doc("dx dy dz upx upy upz", "Turns the node so its local +Z axis points along the direction and Y towards up (a camera, looking down -Z, then faces the other way)."));
    tg->addMethod(Method("setScale", setScale, vec, none).doc("x y z", "The local scale."));
    tg->addMethod(Method("getScale", getScale, none, vec).doc("", "The local scale."));
    tg->addMethod(Method("setVisibility", setVisibility, {ScriptBoolean}, none).doc("visible", "Hides or shows the node and its subtree."));
    tg->addMethod(Method("getVisibility", getVisibility, none, {ScriptBoolean}).doc("", "The visibility flag."));
    tg->addMethod(Method("setInheritTransform", setInheritTransform, {ScriptBoolean}, none).doc("inherit", "False: the node keeps its world place when its ancestors move."));
    // The copies' onCreate callbacks run in the registering script system.
    tg->addMethod(Method("clone", cloneNode, {ScriptBoolean, ScriptBoolean}, {ScriptInteger}, &system).doc("linkToParent callOnCreate", "A copy of the subtree (shared meshes and materials); returns its id."));
    // The result type is declared nil because the handler writes a boolean, a number or a string
    // depending on the stored type.
    tg->addMethod(Method("getUserAttribute", getUserAttribute, {ScriptString}, {ScriptNil}).doc("name", "The value of a user attribute of the scene file, or nil."));
    // The value's type is declared nil because the kind it must have depends on the type argument.
    tg->addMethod(Method("setUserAttribute", setUserAttribute, {ScriptString, ScriptString, ScriptNil}, none).doc("name type value", "Sets a user attribute; type \"Integer\", \"Float\", \"Boolean\", \"String\" or \"ScriptCallback\"."));
    tg->addMethod(Method("getAnimCharacterSet", getAnimCharacterSet, none, {ScriptInteger}).doc("", "The id of the character set animating the node, or 0."));
    tg->addMethod(Method("setObjectMask", setObjectMask, {ScriptInteger}, none).doc("mask", "Bits a view's mask must share for the node to be drawn."));
    tg->addMethod(Method("getObjectMask", getObjectMask, none, {ScriptInteger}).doc("", "The object mask."));
    system.registerClass(tg);

    ScriptClass* light = classes.define("Light", "TransformGroup");
    light->description = "A light source from a scene file.";
    light->addMethod(Method("getLightDiffuseColor", getLightDiffuseColor, none, vec).doc("", "The light's diffuse colour."));
    light->addMethod(Method("setLightDiffuseColor", setLightDiffuseColor, vec, none).doc("r g b", "The light's diffuse colour."));
    light->addMethod(Method("getLightSpecularColor", getLightSpecularColor, none, vec).doc("", "The light's specular colour."));
    light->addMethod(Method("setLightSpecularColor", setLightSpecularColor, vec, none).doc("r g b", "The light's specular colour."));
    light->addMethod(Method("getLightRange", getLightRange, none, {ScriptFloat}).doc("", "The light's range (metres)."));
    light->addMethod(Method("setLightRange", setLightRange, {ScriptFloat}, none).doc("range", "The light's range (metres)."));
    system.registerClass(light);

    ScriptClass* camera = classes.define("Camera", "TransformGroup", createCamera);
    camera->constructorArguments = "name fovy nearClip farClip";
    camera->description = "A camera looking down its -Z axis; createCamera makes an unlinked one.";
    camera->addMethod(Method("setFovy", setFovy, {ScriptFloat}, none).doc("degrees", "The camera's vertical field of view."));
    camera->addMethod(Method("getFovy", getFovy, none, {ScriptFloat}).doc("", "The camera's vertical field of view in degrees."));
    camera->addMethod(Method("setNearClip", setNearClip, {ScriptFloat}, none).doc("distance", "The camera's near clip distance."));
    camera->addMethod(Method("getNearClip", getNearClip, none, {ScriptFloat}).doc("", "The camera's near clip distance."));
    camera->addMethod(Method("setFarClip", setFarClip, {ScriptFloat}, none).doc("distance", "The camera's far clip distance."));
    camera->addMethod(Method("getFarClip", getFarClip, none, {ScriptFloat}).doc("", "The camera's far clip distance."));
    camera->addMethod(Method("aimCamera", aimCamera,
                             {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, none).doc("x y z forwardOffset rate spring", "Moves the camera a step towards a target point, as a spring."));
    camera->addMethod(Method("setEyeSeparation", setEyeSeparation, {ScriptFloat}, none).doc("distance", "The distance between the eyes of stereo rendering."));
    camera->addMethod(Method("setFocalDistance", setFocalDistance, {ScriptFloat}, none).doc("distance", "The distance of zero parallax in stereo rendering."));
    system.registerClass(camera);

    ScriptClass* shape = classes.define("Shape", "TransformGroup");
    shape->description = "A node drawing a mesh with its materials.";
    shape->addMethod(Method("getGeometry", getGeometry, none, {ScriptInteger}).doc("", "The id of the shape's geometry when it is a registered entity, else 0."));
    system.registerClass(shape);

    // Global functions without a receiver; their handlers ignore the Entity argument.
    system.registerFunction(Method("setRootNode", setRootNode, {ScriptInteger}, none).doc("nodeId", "The node the renderer draws from."));
    system.registerFunction(Method("getRootNode", getRootNode, none, {ScriptInteger}).doc("", "The id of the node the renderer draws from."));
    system.registerFunction(Method("setCamera", setCamera, {ScriptInteger}, none).doc("cameraId", "The active camera."));
    system.registerFunction(Method("getCamera", getCamera, none, {ScriptInteger}).doc("", "The id of the active camera."));
    system.registerFunction(Method("project", project, vec, vec).doc("x y z", "A world point in screen space: x, y in 0..1 from the bottom left, depth in 0..1."));
    system.registerFunction(Method("unProject", unProject, vec, vec).doc("x y depth", "The world point of a screen position and depth."));
}

void adoptScenegraphScriptNode(Node* node) {
    // A null node is ignored. A tracked node is destroyed at shutdown if it is still parentless
    // then.
    if (node) trackScriptNode(node->getId());
}

void destroyScenegraphScriptNodes() {
    std::vector<int> ids;
    // The list is emptied before anything is destroyed. The loop then runs over its own copy, and
    // a later call starts with an empty list.
    ids.swap(g_scriptNodes);
    // Roots first: a linked node belongs to its subtree.
    for (int id : ids) {
        Entity* e = EntityRegistry::instance().lookup(id);
        // Ids that no longer resolve are skipped. Nodes that still have a parent are not destroyed
        // here.
        if (e && e->hasClassBits(Node::kClassBit) && !static_cast<Node*>(e)->getParent()) destroyEntity(e);
    }
}
