#pragma once
#include "render/device/GLRenderDevice.h"

#include <vector>

// The GL device on SDL2: video start-up, display modes, the window.
class SdlGLRenderDevice : public GLRenderDevice {
public:
    SdlGLRenderDevice() = default;
    ~SdlGLRenderDevice() override;

    bool init(bool verbose) override;
    IRenderWindow* createRenderWindow(const RenderWindowDesc& desc) override;
    int getNumScreenModes() const override { return static_cast<int>(m_modeWidths.size()); }
    void getScreenMode(int index, int& width, int& height) const override;

    // Full-screen size rule: a size missing from the mode list becomes
    // 1024 x 768 when listed, else the smallest listed mode.
    void chooseFullscreenSize(int& width, int& height) const;
    // For tests: replace the mode list.
    void setScreenModes(const std::vector<int>& widths, const std::vector<int>& heights) {
        m_modeWidths = widths;
        m_modeHeights = heights;
    }

private:
    std::vector<int> m_modeWidths;
    std::vector<int> m_modeHeights;
    int m_desktopWidth = 0;
    int m_desktopHeight = 0;
    int m_desktopBitsPerPixel = 32;
    bool m_sdlVideoStarted = false;
};
