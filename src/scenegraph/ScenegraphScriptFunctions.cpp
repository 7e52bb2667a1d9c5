#include "scenegraph/ScenegraphScriptFunctions.h"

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

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<int> g_scriptNodes;  // ids; deleted nodes simply no longer resolve
size_t g_compactAt = 1024;

void trackScriptNode(int id) {
    g_scriptNodes.push_back(id);
    if (g_scriptNodes.size() < g_compactAt) return;
    // Scripts that create and delete many nodes must not grow the list
    // without bound: drop the ids that no longer resolve.
    std::vector<int> live;
    for (int i : g_scriptNodes)
        if (EntityRegistry::instance().lookup(i)) live.push_back(i);
    g_scriptNodes.swap(live);
    g_compactAt = std::max<size_t>(1024, g_scriptNodes.size() * 2);
}

// ---- argument helpers ------------------------------------------------------

bool readVector(const ScriptCallFrame& frame, int first, Vector3& out) {
    if (!frame.isNumber(first) || !frame.isNumber(first + 1) || !frame.isNumber(first + 2)) return false;
    out = Vector3(frame.getFloat(first), frame.getFloat(first + 1), frame.getFloat(first + 2));
    return true;
}

void writeVector(ScriptCallFrame& frame, const Vector3& v) {
    frame.setFloat(0, v.x);
    frame.setFloat(1, v.y);
    frame.setFloat(2, v.z);
}

Node* nodeFromId(const ScriptCallFrame& frame, int i) {
    if (!frame.isNumber(i)) return nullptr;
    Entity* e = EntityRegistry::instance().lookup(frame.getInt(i));
    return e && e->hasClassBits(Node::kClassBit) ? static_cast<Node*>(e) : nullptr;
}

// The binding has checked the class by name; the bits guard against a
// foreign class answering one of these names.
Node* asNode(Entity* self) { return self && self->hasClassBits(Node::kClassBit) ? static_cast<Node*>(self) : nullptr; }
TransformGroup* asTG(Entity* self) { return asTransformGroup(asNode(self)); }

// ---- Node --------------------------------------------------------------------

void nodeGetParent(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    if (n && n->getParent()) frame.setInt(0, n->getParent()->getId());
}

void nodeLink(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    Node* child = nodeFromId(frame, 0);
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
    Node* child = frame.isNumber(0) ? n->getChildAt(frame.getInt(0)) : nullptr;
    frame.setInt(0, child ? child->getId() : 0);
}

void nodeGetChild(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    const char* name = frame.getString(0);
    if (!n) return;
    int id = 0;
    if (name) {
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
    if (const char* name = frame.getString(0)) self->setName(name);
}

void nodeRemoveChildAt(Entity* self, ScriptCallFrame& frame) {
    Node* n = asNode(self);
    if (n && frame.isNumber(0)) n->removeChildAt(frame.getInt(0), false);
}

// ---- ScenegraphNode ------------------------------------------------------------

ScenegraphNode* asSGNode(Entity* self) {
    return self && self->hasClassBits(ScenegraphNode::kClassBit) ? static_cast<ScenegraphNode*>(self) : nullptr;
}

void setCullOverride(Entity* self, ScriptCallFrame& frame) {
    ScenegraphNode* n = asSGNode(self);
    if (n && frame.isBoolean(0)) n->setCullOverride(frame.getBool(0));
}

void getCullOverride(Entity* self, ScriptCallFrame& frame) {
    if (ScenegraphNode* n = asSGNode(self)) frame.setBool(0, n->getCullOverride());
}

// ---- TransformGroup --------------------------------------------------------------

Entity* createTransformGroup(ScriptCallFrame& frame) {
    const char* name = frame.getString(0);
    auto* node = new TransformGroup(name ? name : "");
    trackScriptNode(node->getId());
    return node;
}

void setTranslation(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    if (tg && readVector(frame, 0, v)) tg->setTranslation(v);
}

void getTranslation(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) writeVector(frame, tg->getTranslation());
}

void getWorldTranslation(Entity* self, ScriptCallFrame& frame) {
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
    if (tg && readVector(frame, 0, d) && readVector(frame, 3, up)) tg->setDirection(d, up);
}

void setScale(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    Vector3 v;
    if (!tg || !readVector(frame, 0, v)) return;
    if (tg->getPhysicsObject()->isDynamicRigidBody() && !(v.x == 1.0f && v.y == 1.0f && v.z == 1.0f))
        logger() << "Error: setScale, scale is not allowed for dynamic objects\n";
    tg->setScale(v);
}

void getScale(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) writeVector(frame, tg->getScale());
}

void setVisibility(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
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
    RawTransformGroup* copy = NodeCloner::clone(*tg, link, callOnCreate, frame.contextAs<IScriptSystem>());
    if (copy) trackScriptNode(copy->getId());
    frame.setInt(0, copy ? copy->getId() : 0);
}

void getUserAttribute(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    const char* name = frame.getString(0);
    if (!tg || !name) return;
    const UserAttribute* a = tg->getUserAttribute(name);
    if (!a) return;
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
    if (std::strcmp(type, "Integer") == 0 && frame.isNumber(2)) {
        // Truncated toward zero, saturated to the 32-bit range.
        const double v = frame.values[2].type == ScriptFloat ? frame.values[2].f : frame.values[2].i;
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
    const Entity* set = dynamic_cast<const Entity*>(tg->getCharacterSet());
    frame.setInt(0, set ? set->getId() : 0);
}

void setObjectMask(Entity* self, ScriptCallFrame& frame) {
    TransformGroup* tg = asTG(self);
    if (tg && frame.isNumber(0)) tg->setObjectMask(static_cast<uint32_t>(frame.getInt(0)));
}

void getObjectMask(Entity* self, ScriptCallFrame& frame) {
    if (TransformGroup* tg = asTG(self)) frame.setInt(0, static_cast<int>(tg->getObjectMask()));
}

// ---- Light -----------------------------------------------------------------------

LightSource* asLight(Entity* self) { return asLightSource(asNode(self)); }

void getLightDiffuseColor(Entity* self, ScriptCallFrame& frame) {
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
    if (l && frame.isNumber(0)) l->setRange(frame.getFloat(0));
}

// ---- Camera ----------------------------------------------------------------------

Entity* createCamera(ScriptCallFrame& frame) {
    const char* name = frame.getString(0);
    auto* camera = new Camera(name ? name : "", frame.getFloat(1, 60.0f), frame.getFloat(2, 0.1f),
                              frame.getFloat(3, 1000.0f));
    trackScriptNode(camera->getId());
    return camera;
}

Camera* asCam(Entity* self) { return asCamera(asNode(self)); }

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
    c->aim(target, frame.getFloat(3), frame.getFloat(4), frame.getFloat(5));
}

// ---- Shape ------------------------------------------------------------------------

void getGeometry(Entity* self, ScriptCallFrame& frame) {
    Shape* s = asShape(asNode(self));
    if (!s) return;
    Geometry* g = s->getGeometry();
    frame.setInt(0, g && g->isRegistered() ? g->getId() : 0);
}

// ---- render context -------------------------------------------------------------------

void setRootNode(Entity*, ScriptCallFrame& frame) {
    if (Node* n = nodeFromId(frame, 0)) RenderContext::instance().setRootNode(n);
}

void getRootNode(Entity*, ScriptCallFrame& frame) {
    Node* root = RenderContext::instance().getRootNode();
    frame.setInt(0, root ? root->getId() : 0);
}

void setCamera(Entity*, ScriptCallFrame& frame) {
    if (Camera* c = asCamera(nodeFromId(frame, 0))) RenderContext::instance().setCamera(c);
}

void getCamera(Entity*, ScriptCallFrame& frame) {
    if (Camera* c = RenderContext::instance().getCamera()) frame.setInt(0, c->getId());
}

void project(Entity*, ScriptCallFrame& frame) {
    Vector3 p, s;
    if (readVector(frame, 0, p) && RenderContext::instance().project(p, s)) writeVector(frame, s);
}

void unProject(Entity*, ScriptCallFrame& frame) {
    Vector3 s, p;
    if (readVector(frame, 0, s) && RenderContext::instance().unProject(s, p)) writeVector(frame, p);
}

}  // namespace

void registerScenegraphScriptFunctions(IScriptSystem& system) {
    ScriptClassRegistry& classes = ScriptClassRegistry::instance();
    const std::initializer_list<ScriptType> none = {};
    const std::initializer_list<ScriptType> vec = {ScriptFloat, ScriptFloat, ScriptFloat};

    ScriptClass* node = classes.define("Node", "Entity");
    node->addMethod(Method("getParent", nodeGetParent, none, {ScriptInteger}));
    node->addMethod(Method("link", nodeLink, {ScriptInteger}, none));
    node->addMethod(Method("unlink", nodeUnlink, none, none));
    node->addMethod(Method("getNumOfChildren", nodeGetNumOfChildren, none, {ScriptInteger}));
    node->addMethod(Method("getChildAt", nodeGetChildAt, {ScriptInteger}, {ScriptInteger}));
    node->addMethod(Method("getChild", nodeGetChild, {ScriptString}, {ScriptInteger}));
    node->addMethod(Method("getName", nodeGetName, none, {ScriptString}));
    node->addMethod(Method("setName", nodeSetName, {ScriptString}, none));
    node->addMethod(Method("removeChildAt", nodeRemoveChildAt, {ScriptInteger}, none));
    system.registerClass(node);

    ScriptClass* sgNode = classes.define("ScenegraphNode", "Node");
    sgNode->addMethod(Method("setCullOverride", setCullOverride, {ScriptBoolean}, none));
    sgNode->addMethod(Method("getCullOverride", getCullOverride, none, {ScriptBoolean}));
    system.registerClass(sgNode);

    system.registerClass(classes.define("RawTransformGroup", "ScenegraphNode"));

    ScriptClass* tg = classes.define("TransformGroup", "RawTransformGroup", createTransformGroup);
    tg->addMethod(Method("setTranslation", setTranslation, vec, none));
    tg->addMethod(Method("getTranslation", getTranslation, none, vec));
    tg->addMethod(Method("getWorldTranslation", getWorldTranslation, none, vec));
    tg->addMethod(Method("localToWorld", localToWorld, vec, vec));
    tg->addMethod(Method("localDirectionToWorld", localDirectionToWorld, vec, vec));
    tg->addMethod(Method("worldToLocal", worldToLocal, vec, vec));
    tg->addMethod(Method("worldDirectionToLocal", worldDirectionToLocal, vec, vec));
    tg->addMethod(Method("setRotation", setRotation, vec, none));
    tg->addMethod(Method("getRotation", getRotation, none, vec));
    tg->addMethod(Method("getWorldRotation", getWorldRotation, none, vec));
    tg->addMethod(Method("setDirection", setDirection,
                         {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, none));
    tg->addMethod(Method("setScale", setScale, vec, none));
    tg->addMethod(Method("getScale", getScale, none, vec));
    tg->addMethod(Method("setVisibility", setVisibility, {ScriptBoolean}, none));
    tg->addMethod(Method("getVisibility", getVisibility, none, {ScriptBoolean}));
    tg->addMethod(Method("setInheritTransform", setInheritTransform, {ScriptBoolean}, none));
    // The copies' onCreate callbacks run in the registering script system.
    tg->addMethod(Method("clone", cloneNode, {ScriptBoolean, ScriptBoolean}, {ScriptInteger}, &system));
    tg->addMethod(Method("getUserAttribute", getUserAttribute, {ScriptString}, {ScriptNil}));
    tg->addMethod(Method("setUserAttribute", setUserAttribute, {ScriptString, ScriptString, ScriptNil}, none));
    tg->addMethod(Method("getAnimCharacterSet", getAnimCharacterSet, none, {ScriptInteger}));
    tg->addMethod(Method("setObjectMask", setObjectMask, {ScriptInteger}, none));
    tg->addMethod(Method("getObjectMask", getObjectMask, none, {ScriptInteger}));
    system.registerClass(tg);

    ScriptClass* light = classes.define("Light", "TransformGroup");
    light->addMethod(Method("getLightDiffuseColor", getLightDiffuseColor, none, vec));
    light->addMethod(Method("setLightDiffuseColor", setLightDiffuseColor, vec, none));
    light->addMethod(Method("getLightSpecularColor", getLightSpecularColor, none, vec));
    light->addMethod(Method("setLightSpecularColor", setLightSpecularColor, vec, none));
    light->addMethod(Method("getLightRange", getLightRange, none, {ScriptFloat}));
    light->addMethod(Method("setLightRange", setLightRange, {ScriptFloat}, none));
    system.registerClass(light);

    ScriptClass* camera = classes.define("Camera", "TransformGroup", createCamera);
    camera->addMethod(Method("setFovy", setFovy, {ScriptFloat}, none));
    camera->addMethod(Method("getFovy", getFovy, none, {ScriptFloat}));
    camera->addMethod(Method("setNearClip", setNearClip, {ScriptFloat}, none));
    camera->addMethod(Method("getNearClip", getNearClip, none, {ScriptFloat}));
    camera->addMethod(Method("setFarClip", setFarClip, {ScriptFloat}, none));
    camera->addMethod(Method("getFarClip", getFarClip, none, {ScriptFloat}));
    camera->addMethod(Method("aimCamera", aimCamera,
                             {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, none));
    camera->addMethod(Method("setEyeSeparation", setEyeSeparation, {ScriptFloat}, none));
    camera->addMethod(Method("setFocalDistance", setFocalDistance, {ScriptFloat}, none));
    system.registerClass(camera);

    ScriptClass* shape = classes.define("Shape", "TransformGroup");
    shape->addMethod(Method("getGeometry", getGeometry, none, {ScriptInteger}));
    system.registerClass(shape);

    system.registerFunction(Method("setRootNode", setRootNode, {ScriptInteger}, none));
    system.registerFunction(Method("getRootNode", getRootNode, none, {ScriptInteger}));
    system.registerFunction(Method("setCamera", setCamera, {ScriptInteger}, none));
    system.registerFunction(Method("getCamera", getCamera, none, {ScriptInteger}));
    system.registerFunction(Method("project", project, vec, vec));
    system.registerFunction(Method("unProject", unProject, vec, vec));
}

void adoptScenegraphScriptNode(Node* node) {
    if (node) trackScriptNode(node->getId());
}

void destroyScenegraphScriptNodes() {
    std::vector<int> ids;
    ids.swap(g_scriptNodes);
    // Roots first: a linked node belongs to its subtree.
    for (int id : ids) {
        Entity* e = EntityRegistry::instance().lookup(id);
        if (e && e->hasClassBits(Node::kClassBit) && !static_cast<Node*>(e)->getParent()) destroyEntity(e);
    }
}
