/*
 * Keeps one process-wide view state: the camera and root node set by scene setup and scripts, the
 * latest view and projection matrices, and the mapping between world points and 0..1 screen
 * coordinates built from those matrices. Destroyed nodes are cleared from it through
 * onNodeDestroyed.
 */
#include "scenegraph/RenderContext.h"

#include "scenegraph/Camera.h"

RenderContext& RenderContext::instance() {
    static RenderContext context;
    return context;
}

void RenderContext::setCamera(Camera* camera) {
    m_camera = camera;
    // Both members point at the same object, so onNodeDestroyed can compare a Node pointer against
    // the camera without a cast.
    m_cameraNode = camera;
}

void RenderContext::setViewportSize(int width, int height) {
    m_width = width;
    m_height = height;
}

void RenderContext::setFrameMatrices(const Matrix4& view, const Matrix4& projection) {
    m_view = view;
    m_projection = projection;
}

void RenderContext::updateFromCamera(float aspect) {
    if (!m_camera) return;
    setFrameMatrices(m_camera->getViewMatrix(), m_camera->getProjectionMatrix(aspect));
}

bool RenderContext::project(const Vector3& world, Vector3& screen) const {
    const Vector3 ndc = (m_projection * m_view).transformPointProjective(world);
    // Each axis goes from -1..1 to 0..1: an NDC x of -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
    screen = Vector3((ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f, (ndc.z + 1.0f) * 0.5f);
    return true;
}

bool RenderContext::unProject(const Vector3& screen, Vector3& world) const {
    Matrix4 inverse;
    if (!(m_projection * m_view).inverse(inverse)) return false;
    world = inverse.transformPointProjective(
        Vector3(2.0f * screen.x - 1.0f, 2.0f * screen.y - 1.0f, 2.0f * screen.z - 1.0f));
    return true;
}

void RenderContext::onNodeDestroyed(const Node* node) {
    if (node == m_root) m_root = nullptr;
    if (node == m_cameraNode) {
        m_camera = nullptr;
        m_cameraNode = nullptr;
    }
}

void RenderContext::reset() {
    m_camera = nullptr;
    m_cameraNode = nullptr;
    m_root = nullptr;
    m_width = m_height = 0;
    m_view.setIdentity();
    m_projection.setIdentity();
}
