#pragma once
#include "base/3d/Matrix4.h"

class Camera;
class Node;

// The engine-wide view state: the active camera, the scene root, the
// viewport and the matrices of the most recent frame. Its pointers are
// not owning; a node that is destroyed while it is the camera or the root
// is cleared from here.
class RenderContext {
public:
    static RenderContext& instance();

    Camera* getCamera() const { return m_camera; }
    void setCamera(Camera* camera);
    Node* getRootNode() const { return m_root; }
    void setRootNode(Node* root) { m_root = root; }

    int getViewportWidth() const { return m_width; }
    int getViewportHeight() const { return m_height; }
    void setViewportSize(int width, int height);

    const Matrix4& getViewMatrix() const { return m_view; }
    const Matrix4& getProjectionMatrix() const { return m_projection; }
    // Written by the renderer every frame.
    void setFrameMatrices(const Matrix4& view, const Matrix4& projection);
    // The view and projection of the active camera for the aspect ratio
    // (nothing happens without a camera); what the renderer's camera
    // set-up writes without stereo.
    void updateFromCamera(float aspect);

    // World point to normalised screen coordinates (origin lower left) and
    // depth in 0..1; false when projection * view is singular.
    bool project(const Vector3& world, Vector3& screen) const;
    bool unProject(const Vector3& screen, Vector3& world) const;

    void onNodeDestroyed(const Node* node);
    // Back to the start state (no camera, no root, identity matrices).
    void reset();

private:
    RenderContext() = default;

    Camera* m_camera = nullptr;
    const Node* m_cameraNode = nullptr;  // the same object, for comparing
    Node* m_root = nullptr;
    int m_width = 0;
    int m_height = 0;
    Matrix4 m_view;
    Matrix4 m_projection;
};
