#pragma once
// One view of the scene (the camera, a mirrored camera, a depth-blend
// camera): its matrices and culling body, and the visible shapes and
// lights the walks handed it.

#include "base/3d/Frustum.h"
#include "render/scene/LightPasses.h"
#include "scenegraph/VisibilityWalker.h"

#include <vector>

class Shape;

struct VisibleShape {
    Shape* shape = nullptr;
    const Matrix4* world = nullptr;
    float distance = 0.0f;
};

class RenderView : public IVisibilityView {
public:
    // Sets the matrices and builds the frustum from projection x view.
    void setCamera(const Matrix4& view, const Matrix4& projection, const Vector3& position);
    // Empties the lists (keeps their storage).
    void clearLists();

    uint32_t getObjectMask() const override { return objectMask; }
    const CullingBody& getCullingBody() const override { return frustum; }
    Vector3 getCameraPosition() const override { return cameraPosition; }
    const IVisibilityView* getParentView() const override { return nullptr; }
    bool measuresFromParent() const override { return false; }
    void addShape(Shape& shape, const Matrix4& world, float distance) override;
    void addLight(LightSource& light, const Matrix4& world, float distance) override;
    RenderStatistics& getStatistics() override { return *statistics; }
    const ViewFrameInfo& getFrameInfo() const override { return frameInfo; }

    uint32_t objectMask = 0xffffffffu;
    Frustum frustum;
    Matrix4 view;
    Matrix4 projection;
    Vector3 cameraPosition;
    bool invertCulling = false;
    bool rendersReflections = false;  // only the main view
    bool collectsDepthBlendMaps = false;
    float shadowQuality = 1.0f;
    unsigned lightListVersion = 0;  // new for every light list
    RenderStatistics* statistics = nullptr;
    ViewFrameInfo frameInfo;  // the camera from setCamera, the rest from the renderer

    std::vector<VisibleShape> shapes;
    std::vector<VisibleShape> refractiveShapes;
    std::vector<VisibleLight> lights;
    std::vector<int> shadowLights;  // indices into `lights`, taken after they are sorted
};
