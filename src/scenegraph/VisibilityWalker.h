#pragma once
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <cfloat>
#include <cstdint>

class CullingBody;
class DebugLineList;
class LightSource;
class RawTransformGroup;
class Shape;
struct RenderStatistics;

// The frame a view belongs to, for what steps once per frame when the walk
// reaches it (particle systems, precipitation).
struct ViewFrameInfo {
    unsigned frameNumber = 0;  // the renderer's frame count (1 on the first frame)
    float frameTimeMs = 0.0f;  // the frame loop's frame time
    Matrix4 cameraWorld;       // the view's camera (the inverse of its view matrix)
    // Where debug shapes go while debug rendering is on; null otherwise.
    DebugLineList* debugLines = nullptr;
};

// One view of the renderer as the visibility walks see it.
class IVisibilityView {
public:
    virtual ~IVisibilityView() = default;
    virtual uint32_t getObjectMask() const = 0;
    virtual const CullingBody& getCullingBody() const = 0;
    virtual Vector3 getCameraPosition() const = 0;
    virtual const IVisibilityView* getParentView() const = 0;
    // Distances measured from the parent view's camera (shadow views).
    virtual bool measuresFromParent() const = 0;
    virtual void addShape(Shape& shape, const Matrix4& world, float distance) = 0;
    virtual void addLight(LightSource& light, const Matrix4& world, float distance) = 0;
    virtual RenderStatistics& getStatistics() = 0;
    virtual const ViewFrameInfo& getFrameInfo() const = 0;
};

// Told when a visibility walk reaches (and keeps) a node.
class ITraversalListener {
public:
    virtual ~ITraversalListener() = default;
    virtual void onTraversed(RawTransformGroup& node, IVisibilityView& view) = 0;
};

// The renderer's global switches the walks obey.
struct VisibilitySettings {
    bool globalCullOverride = false;
    float globalClipDistance = FLT_MAX;
    float viewDistanceCoefficient = 1.0f;
    bool debugRendering = false;
    DebugLineList* debugLines = nullptr;
};

// The two walks over the node tree for one view: shapes (geometry bounds,
// object masks, clip distances, level of detail) and lights.
class VisibilityWalker {
public:
    explicit VisibilityWalker(const VisibilitySettings& settings) : m_settings(settings) {}

    // Hands the visible shapes under `node` to the view's render lists.
    void collectVisibleNodes(IVisibilityView& view, RawTransformGroup& node, bool castersOnly,
                             const Vector3& lodPosition);
    // Hands the lights whose volume reaches into the view to its light list.
    void collectVisibleLights(IVisibilityView& view, RawTransformGroup& node);
    // Both in one walk of the tree (level of detail from the view's camera):
    // the same lists, in the same order, as the two walks one after the
    // other.
    void collectVisibleNodesAndLights(IVisibilityView& view, RawTransformGroup& node);

private:
    // The tests of the two walks for one node.
    bool passesShapeTests(IVisibilityView& view, RawTransformGroup& node, float& distance) const;
    bool passesLightTests(IVisibilityView& view, RawTransformGroup& node, float& distance) const;
    void visitShape(IVisibilityView& view, RawTransformGroup& node, bool castersOnly, float distance);
    void visitLight(IVisibilityView& view, RawTransformGroup& node, float distance);
    void walkBoth(IVisibilityView& view, RawTransformGroup& node, bool shapesLive, bool lightsLive);

    template <typename Walk>
    void walkChildren(RawTransformGroup& node, const Vector3& lodPosition, Walk walk);

    const VisibilitySettings& m_settings;
};
