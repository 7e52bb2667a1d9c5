/*
 * Culls a tree of transform groups against one view and hands what survives to it: shapes to its
 * render lists, lights to its light list. Each node is first tested, then visited, then
 * walkChildren recurses into its visible children, walking only the chosen level of a
 * level-of-detail group. A node that fails its tests cuts off its whole subtree. walkBoth runs
 * both tests in a single recursion and carries down whether each walk is still live.
 */
#include "scenegraph/VisibilityWalker.h"

#include "base/3d/BoundingSphere.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/LODTransformGroup.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"

namespace {
// Calls every traversal listener registered on the node, in list order.
void notifyTraversal(RawTransformGroup& node, IVisibilityView& view) {
    const auto& listeners = node.getTraversalListeners();
    for (size_t i = 0; i < listeners.size(); ++i) listeners[i]->onTraversed(node, view);
}
}  // namespace

// Children that are not transform groups, or are hidden, are skipped. For a level-of-detail group
// only the child picked by selectChild at lodPosition is walked, and only if it is itself a
// visible transform group.
template <typename Walk>
void VisibilityWalker::walkChildren(RawTransformGroup& node, const Vector3& lodPosition, Walk walk) {
    for (Node* c : node.getChildren()) {
        RawTransformGroup* child = asRawTransformGroup(c);
        if (!child || !child->isVisible()) continue;
        if (LODTransformGroup* lod = asLODTransformGroup(child)) {
            // The group itself is not tested: only the chosen level is walked.
            if (lod->getNumChildren() == 0) continue;
            RawTransformGroup* chosen = asRawTransformGroup(lod->selectChild(lodPosition));
            if (chosen && chosen->isVisible()) walk(*chosen);
            continue;
        }
        walk(*child);
    }
}

bool VisibilityWalker::passesShapeTests(IVisibilityView& view, RawTransformGroup& node, float& distance) const {
    // A node whose object mask shares no bit with the view's is rejected, even under a cull
    // override.
    if ((node.getObjectMask() & view.getObjectMask()) == 0) return false;
    const BoundingSphere& sphere = node.getWorldBounds(BOUNDS_GEOMETRY);
    // When the view measures from its parent and has one, distance is taken from the parent's
    // camera; otherwise from its own.
    const IVisibilityView* from = view.measuresFromParent() && view.getParentView() ? view.getParentView() : &view;
    distance = (sphere.center() - from->getCameraPosition()).length();
    // Gap is the distance to the sphere's surface: a center 110 away with radius 10 gives 100,
    // which fails a node clip distance of 100 at coefficient 1 because the test is strict.
    const float gap = distance - sphere.radius();
    if (!node.getCullOverride() && !m_settings.globalCullOverride) {
        if (!sphere.isInside(view.getCullingBody())) return false;
        if (!(gap < m_settings.globalClipDistance)) return false;
        if (!(gap < m_settings.viewDistanceCoefficient * node.getClipDistance())) return false;
    }
    // Debug spheres are drawn only for nodes that pass.
    if (m_settings.debugRendering && m_settings.debugLines)
        m_settings.debugLines->addSphere(sphere.center(), sphere.radius());
    return true;
}

bool VisibilityWalker::passesLightTests(IVisibilityView& view, RawTransformGroup& node, float& distance) const {
    // Unlike the shape tests, this uses light bounds and always the view's own camera, with no
    // object mask and no per-node clip distance.
    const BoundingSphere& sphere = node.getWorldBounds(BOUNDS_LIGHT);
    distance = (sphere.center() - view.getCameraPosition()).length();
    const float gap = distance - sphere.radius();
    if (!node.getCullOverride() && !m_settings.globalCullOverride) {
        if (!sphere.isInside(view.getCullingBody())) return false;
        if (!(gap < m_settings.globalClipDistance)) return false;
    }
    return true;
}

void VisibilityWalker::visitShape(IVisibilityView& view, RawTransformGroup& node, bool castersOnly, float distance) {
    // Non-shape nodes only notify listeners. A shape flagged NOT_RENDERED is neither counted nor
    // notified, and a non-caster in a casters-only walk is counted but not added or notified.
    if (Shape* shape = asShape(&node)) {
        if (!(shape->getShapeFlags() & Shape::NOT_RENDERED)) {
            view.getStatistics().objects += 1;
            if (!castersOnly || (shape->getShapeFlags() & Shape::CASTS_SHADOWS)) {
                view.addShape(*shape, node.getWorldTransform(), distance);
                notifyTraversal(node, view);
            }
        }
    } else {
        notifyTraversal(node, view);
    }
}

void VisibilityWalker::visitLight(IVisibilityView& view, RawTransformGroup& node, float distance) {
    LightSource* light = asLightSource(&node);
    // Non-light nodes are neither added nor notified here; lights that are off are not added but
    // still notify.
    if (!light) return;
    const LightParameters& p = light->getParameters();
    if (p.flags & LightParameters::FLAG_ON) {
        const Matrix4& world = node.getWorldTransform();
        view.addLight(*light, world, distance);
        if (m_settings.debugRendering && m_settings.debugLines) {
            // The spot cone angle goes from degrees to radians; other types draw with a zero cone
            // along the negative Z column.
            const float cone = p.type == LightParameters::SPOT ? p.coneAngle * (3.1415927f / 180.0f) : 0.0f;
            m_settings.debugLines->addLight(world.getTranslation(), -world.getColumn(2), p.range, cone);
        }
    }
    notifyTraversal(node, view);
}

void VisibilityWalker::collectVisibleNodes(IVisibilityView& view, RawTransformGroup& node, bool castersOnly,
                                           const Vector3& lodPosition) {
    float distance = 0.0f;
    if (!passesShapeTests(view, node, distance)) return;
    visitShape(view, node, castersOnly, distance);
    walkChildren(node, lodPosition, [&](RawTransformGroup& child) {
        collectVisibleNodes(view, child, castersOnly, lodPosition);
    });
}

void VisibilityWalker::collectVisibleLights(IVisibilityView& view, RawTransformGroup& node) {
    float distance = 0.0f;
    if (!passesLightTests(view, node, distance)) return;
    visitLight(view, node, distance);
    walkChildren(node, view.getCameraPosition(), [&](RawTransformGroup& child) { collectVisibleLights(view, child); });
}

void VisibilityWalker::collectVisibleNodesAndLights(IVisibilityView& view, RawTransformGroup& node) {
    walkBoth(view, node, true, true);
}

// A walk that failed at a node stays off for its whole subtree while the other goes on. At each
// node the shape comes before the light. Level of detail is picked at the camera position, as
// collectVisibleLights does.
void VisibilityWalker::walkBoth(IVisibilityView& view, RawTransformGroup& node, bool shapesLive, bool lightsLive) {
    float shapeDistance = 0.0f, lightDistance = 0.0f;
    const bool shapes = shapesLive && passesShapeTests(view, node, shapeDistance);
    const bool lights = lightsLive && passesLightTests(view, node, lightDistance);
    if (!shapes && !lights) return;
    if (shapes) visitShape(view, node, false, shapeDistance);
    if (lights) visitLight(view, node, lightDistance);
    walkChildren(node, view.getCameraPosition(),
                 [&](RawTransformGroup& child) { walkBoth(view, child, shapes, lights); });
}
