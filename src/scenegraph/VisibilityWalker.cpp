#include "scenegraph/VisibilityWalker.h"

#include "base/3d/BoundingSphere.h"
#include "scenegraph/DebugLineList.h"
#include "scenegraph/LODTransformGroup.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"

namespace {
void notifyTraversal(RawTransformGroup& node, IVisibilityView& view) {
    const auto& listeners = node.getTraversalListeners();
    for (size_t i = 0; i < listeners.size(); ++i) listeners[i]->onTraversed(node, view);
}
}  // namespace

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

void VisibilityWalker::collectVisibleNodes(IVisibilityView& view, RawTransformGroup& node, bool castersOnly,
                                           const Vector3& lodPosition) {
    if ((node.getObjectMask() & view.getObjectMask()) == 0) return;
    const BoundingSphere& sphere = node.getWorldBounds(BOUNDS_GEOMETRY);
    const Matrix4& world = node.getWorldTransform();
    const IVisibilityView* from = view.measuresFromParent() && view.getParentView() ? view.getParentView() : &view;
    const float dist = (sphere.center() - from->getCameraPosition()).length();
    const float gap = dist - sphere.radius();
    if (!node.getCullOverride() && !m_settings.globalCullOverride) {
        if (!sphere.isInside(view.getCullingBody())) return;
        if (!(gap < m_settings.globalClipDistance)) return;
        if (!(gap < m_settings.viewDistanceCoefficient * node.getClipDistance())) return;
    }
    if (m_settings.debugRendering && m_settings.debugLines) m_settings.debugLines->addSphere(sphere.center(), sphere.radius());
    if (Shape* shape = asShape(&node)) {
        if (!(shape->getShapeFlags() & Shape::NOT_RENDERED)) {
            view.getStatistics().objects += 1;
            if (!castersOnly || (shape->getShapeFlags() & Shape::CASTS_SHADOWS)) {
                view.addShape(*shape, world, dist);
                notifyTraversal(node, view);
            }
        }
    } else {
        notifyTraversal(node, view);
    }
    walkChildren(node, lodPosition, [&](RawTransformGroup& child) {
        collectVisibleNodes(view, child, castersOnly, lodPosition);
    });
}

void VisibilityWalker::collectVisibleLights(IVisibilityView& view, RawTransformGroup& node) {
    const BoundingSphere& sphere = node.getWorldBounds(BOUNDS_LIGHT);
    const Matrix4& world = node.getWorldTransform();
    const Vector3 camera = view.getCameraPosition();
    const float dist = (sphere.center() - camera).length();
    const float gap = dist - sphere.radius();
    if (!node.getCullOverride() && !m_settings.globalCullOverride) {
        if (!sphere.isInside(view.getCullingBody())) return;
        if (!(gap < m_settings.globalClipDistance)) return;
    }
    if (LightSource* light = asLightSource(&node)) {
        const LightParameters& p = light->getParameters();
        if (p.flags & LightParameters::FLAG_ON) {
            view.addLight(*light, world, dist);
            if (m_settings.debugRendering && m_settings.debugLines) {
                const float cone = p.type == LightParameters::SPOT ? p.coneAngle * (3.1415927f / 180.0f) : 0.0f;
                m_settings.debugLines->addLight(world.getTranslation(), -world.getColumn(2), p.range, cone);
            }
        }
        notifyTraversal(node, view);
    }
    walkChildren(node, camera, [&](RawTransformGroup& child) { collectVisibleLights(view, child); });
}
