#pragma once
#include "scenegraph/TransformGroup.h"
#include "scenegraph/VisibilityWalker.h"

// The base of layers drawn as a grid of cells around the camera (terrain
// detail, foliage): each time the renderer's walk reaches the node, it is
// handed the camera position in its own frame and refreshes its cells,
// which are its children, before the walk goes on to them.
class LocalGeometryTransformGroup : public TransformGroup, private ITraversalListener {
public:
    explicit LocalGeometryTransformGroup(const std::string& name, bool registerEntity = true);
    ~LocalGeometryTransformGroup() override;

    const char* getClassName() const override { return "LocalGeometryTransformGroup"; }

protected:
    // `localCamera` is the camera the view measures from (shadow views
    // measure from the camera they serve).
    virtual void updateCells(const Vector3& localCamera, IVisibilityView& view) = 0;

private:
    void onTraversed(RawTransformGroup& node, IVisibilityView& view) override;
};
