/*
 * Registers the node as its own traversal listener for its whole lifetime. Each time the walk
 * reaches it, it moves the measuring camera into the node's local frame and hands it to
 * updateCells.
 */
#include "scenegraph/LocalGeometryTransformGroup.h"

LocalGeometryTransformGroup::LocalGeometryTransformGroup(const std::string& name, bool registerEntity)
    : TransformGroup(name, registerEntity) {
    addTraversalListener(this);
}

LocalGeometryTransformGroup::~LocalGeometryTransformGroup() { removeTraversalListener(this); }

void LocalGeometryTransformGroup::onTraversed(RawTransformGroup&, IVisibilityView& view) {
    // A view that measures from its parent uses the parent's camera, but only when that parent
    // exists.
    const IVisibilityView* from = view.measuresFromParent() && view.getParentView() ? view.getParentView() : &view;
    Vector3 camera = from->getCameraPosition();
    Matrix4 inverse;
    // When the world matrix cannot be inverted, the camera is passed on in world coordinates.
    if (getWorldTransform().inverseAffine(inverse)) camera = inverse.transformPoint(camera);
    updateCells(camera, view);
}
