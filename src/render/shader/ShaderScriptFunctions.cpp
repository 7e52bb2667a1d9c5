/*
 * Exposes two script methods on the Shape class that act on a shape's materials. Each native
 * function resolves the calling entity to a Shape and reads its arguments from the call frame.
 * When the trailing shared flag is true or absent, it applies the value to every Material among
 * the shape's materials; setShaderParameter can instead set it on the shape alone.
 * registerShaderScriptFunctions defines the class, attaches both methods and hands the class to
 * the script system.
 */
#include "render/shader/ShaderScriptFunctions.h"

#include "base/util/Log.h"
#include "render/shader/Material.h"
#include "scenegraph/Shape.h"
#include "script/IScriptSystem.h"
#include "script/ScriptClass.h"

namespace {

// Gives null for a null entity or one without the Node class bit, so both methods return silently
// when called on anything else.
Shape* shapeOf(Entity* self) {
    return self && self->hasClassBits(Node::kClassBit) ? asShape(static_cast<Node*>(self)) : nullptr;
}

void setShaderParameter(Entity* self, ScriptCallFrame& frame) {
    Shape* shape = shapeOf(self);
    const char* name = frame.getString(0);
    if (!shape || !name) return;
    const float value[4] = {frame.getFloat(1), frame.getFloat(2), frame.getFloat(3), frame.getFloat(4)};
    // The shared flag is optional: when it is missing or not a boolean, it counts as shared.
    const bool shared = frame.isBoolean(5) ? frame.getBool(5) : true;
    if (!shared) {
        shape->setShaderParameter(name, value);
        return;
    }
    // Materials that asMaterial does not turn into a Material are skipped.
    for (const RefPtr<ShapeMaterial>& m : shape->getMaterials())
        if (Material* material = asMaterial(m)) material->setCustomParameter(name, value);
}

void setReflectionMapObjectMask(Entity* self, ScriptCallFrame& frame) {
    Shape* shape = shapeOf(self);
    if (!shape) return;
    const bool shared = frame.isBoolean(1) ? frame.getBool(1) : true;
    if (!shared) {
        logger() << "Warning: setReflectionMapObjectMask non-shared is not supported yet\n";
        return;
    }
    const int mask = frame.getInt(0);
    for (const RefPtr<ShapeMaterial>& m : shape->getMaterials())
        if (Material* material = asMaterial(m)) material->setReflectionMapObjectMask(mask);
}

}  // namespace

void registerShaderScriptFunctions(IScriptSystem& system) {
    // The class is defined with TransformGroup as its parent, and the two methods are added to it
    // before it is registered.
    ScriptClass* shape = ScriptClassRegistry::instance().define("Shape", "TransformGroup");
    shape->description = "A node drawing a mesh with its materials.";
    shape->addMethod(Method("setShaderParameter", setShaderParameter,
                            {ScriptString, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptBoolean}, {}).doc("name x y z w shared", "Sets a custom shader parameter of the shape's materials (or of this shape only when shared is false)."));
    shape->addMethod(Method("setReflectionMapObjectMask", setReflectionMapObjectMask, {ScriptInteger, ScriptBoolean}, {}).doc("mask shared", "Which object mask bits the shape's planar reflections show."));
    system.registerClass(shape);
}
