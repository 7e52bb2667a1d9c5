#pragma once
#include "render/device/IRenderDevice.h"

// Saves the device's render target, viewport and camera matrices around a
// view rendered into a texture, and puts them back (with culling no longer
// inverted) when it goes.
class RenderTargetScope {
public:
    explicit RenderTargetScope(IRenderDevice& device) : m_device(device) {
        m_target = device.getRenderTarget();
        device.getViewport(m_x, m_y, m_w, m_h);
        device.getViewMatrix(m_view);
        device.getProjectionMatrix(m_projection);
    }
    ~RenderTargetScope() {
        m_device.setRenderTarget(m_target);
        m_device.setViewport(m_x, m_y, m_w, m_h);
        m_device.setViewMatrix(m_view);
        m_device.setProjectionMatrix(m_projection);
        m_device.setInvertCulling(false);
    }
    RenderTargetScope(const RenderTargetScope&) = delete;
    RenderTargetScope& operator=(const RenderTargetScope&) = delete;

private:
    IRenderDevice& m_device;
    IRenderTarget* m_target;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    float m_view[16];
    float m_projection[16];
};
