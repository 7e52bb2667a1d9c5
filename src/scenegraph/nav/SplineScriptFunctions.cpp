/*
 * Answers script questions about the curve a shape shows, in world space. Each function resolves
 * its first argument, an entity id, through curveOf into the shape and its SplineGeometry's curve.
 * It then evaluates the curve and maps the result through the shape's world transform. On a bad id
 * the vector functions write nothing, so the script sees nil, while length and control-point count
 * write 0. registerSplineScriptFunctions binds each handler with its argument types, result types
 * and reference text.
 */
#include "scenegraph/nav/SplineScriptFunctions.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Shape.h"
#include "scenegraph/nav/SplineGeometry.h"
#include "script/IScriptSystem.h"
#include "script/ScriptVectorArguments.h"

using scriptargs::readVector;
using scriptargs::writeVector;

namespace {

// The shape of argument 0 and its curve; false (nothing written) when the
// id names no shape showing a curve.
bool curveOf(const ScriptCallFrame& frame, Shape*& shape, const Spline*& spline) {
    // An id that is not a number fails at once instead of being converted.
    if (!frame.isNumber(0)) return false;
    Entity* e = EntityRegistry::instance().lookup(frame.getInt(0));
    // The registry can return an entity of any class; only those with the Node class bit are cast,
    // and anything else is passed on as null.
    Node* node = e && e->hasClassBits(Node::kClassBit) ? static_cast<Node*>(e) : nullptr;
    const SplineGeometry* geometry = splineGeometryOf(node);
    if (!geometry) return false;
    shape = asShape(node);
    spline = &geometry->getSpline();
    return true;
}

void getSplinePosition(Entity*, ScriptCallFrame& frame) {
    Shape* shape;
    const Spline* spline;
    if (!curveOf(frame, shape, spline)) return;
    // evaluate gives a point in the curve's own frame, and transformPoint moves it into world
    // space; t is passed on without a range check.
    writeVector(frame, shape->getWorldTransform().transformPoint(spline->evaluate(frame.getFloat(1))));
}

void getSplineDirection(Entity*, ScriptCallFrame& frame) {
    Shape* shape;
    const Spline* spline;
    if (!curveOf(frame, shape, spline)) return;
    // The Spline helper receives the world transform itself, rather than this code transforming
    // its result.
    writeVector(frame, Spline::getDirection(*spline, shape->getWorldTransform(), frame.getFloat(1)));
}

void getSplineOrientation(Entity*, ScriptCallFrame& frame) {
    Shape* shape;
    const Spline* spline;
    Vector3 up;
    // The up vector is read from argument 2 onwards, the three floats after t; if it cannot be
    // read, nothing is written and the script gets nil.
    if (!curveOf(frame, shape, spline) || !readVector(frame, 2, up)) return;
    writeVector(frame, Spline::getOrientation(*spline, shape->getWorldTransform(), frame.getFloat(1), up));
}

void getSplineLength(Entity*, ScriptCallFrame& frame) {
    Shape* shape;
    const Spline* spline;
    // Unlike the vector functions, a bad id gives 0 rather than nil. The length is measured in the
    // curve's own frame, so the shape's scale does not change it.
    frame.setFloat(0, curveOf(frame, shape, spline) ? spline->getTotalLength() : 0.0f);
}

void getSplineNumOfCV(Entity*, ScriptCallFrame& frame) {
    Shape* shape;
    const Spline* spline;
    // A bad id also gives 0 here, which scripts cannot tell apart from a curve with no control
    // points.
    frame.setInt(0, curveOf(frame, shape, spline) ? spline->getNumControlPoints() : 0);
}

void getSplineCV(Entity*, ScriptCallFrame& frame) {
    Shape* shape;
    const Spline* spline;
    // The index must be a number; a missing or non-numeric index returns nil.
    if (!curveOf(frame, shape, spline) || !frame.isNumber(1)) return;
    const int index = frame.getInt(1);
    // An out-of-range index writes nothing, so the script sees nil; for example, with 5 control
    // points only 0..4 are answered.
    if (index < 0 || index >= spline->getNumControlPoints()) return;
    writeVector(frame, shape->getWorldTransform().transformPoint(spline->getControlPoint(index)));
}

}  // namespace

void registerSplineScriptFunctions(IScriptSystem& system) {
    // The three-float result shared by every vector-returning function registered below.
    const std::initializer_list<ScriptType> vec = {ScriptFloat, ScriptFloat, ScriptFloat};
    system.registerFunction(Method("getSplinePosition", getSplinePosition, {ScriptInteger, ScriptFloat}, vec)
                                .doc("shapeId t", "The world point at t (0..1, the fraction of the curve's length) of the curve a shape shows; nil for other ids."));
    system.registerFunction(Method("getSplineDirection", getSplineDirection, {ScriptInteger, ScriptFloat}, vec)
                                .doc("shapeId t", "The unit world direction of the curve at t; (0, 0, 0) on a curve of no length, nil for other ids."));
    system.registerFunction(Method("getSplineOrientation", getSplineOrientation,
                                   {ScriptInteger, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, vec)
                                .doc("shapeId t upX upY upZ", "Rotation (radians) that points a node's -Z along the curve at t with its Y towards the up vector; nil for other ids."));
    system.registerFunction(Method("getSplineLength", getSplineLength, {ScriptInteger}, {ScriptFloat})
                                .doc("shapeId", "The curve's length in its own frame (metres, unscaled); 0 when the shape shows no curve."));
    system.registerFunction(Method("getSplineNumOfCV", getSplineNumOfCV, {ScriptInteger}, {ScriptInteger})
                                .doc("shapeId", "The number of control points of the curve; 0 when the shape shows no curve."));
    system.registerFunction(Method("getSplineCV", getSplineCV, {ScriptInteger, ScriptInteger}, vec)
                                .doc("shapeId index", "The world position of the control point at the 0-based index; nil outside 0..count-1 or for other ids."));
}
