/*
 * Holds the state every GL window shares: size, position, full-screen flag and event listeners,
 * with read-back done in the source file. The setters only store values, and onSizeChanged and
 * update do nothing here, so any behaviour for them comes from subclasses that override them.
 */
#pragma once
#include "render/device/IRenderWindow.h"

#include <vector>

// What the GL windows share: size, full-screen flag, listeners, read-back.
class GLRenderWindow : public IRenderWindow {
public:
    int getKind() const override { return KIND_WINDOW; }
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    bool readPixels(unsigned char* buffer, IRenderDevice* device) override;
    // Three bytes per pixel and no row padding: a 640x480 window needs 921600 bytes, the buffer
    // size readPixels fills.
    int getPixelDataSize() const override { return m_width * m_height * 3; }
    bool isUpsideDown() const override { return false; }
    int getPositionX() const override { return m_positionX; }
    int getPositionY() const override { return m_positionY; }
    bool isFullscreen() const override { return m_fullscreen; }
    void setSize(int width, int height) override {
        m_width = width;
        m_height = height;
    }
    void onSizeChanged() override {}
    // Listeners are kept as raw pointers in call order; adding the same one twice stores it twice.
    void addEventListener(IRenderWindowEventListener* listener) override { m_listeners.push_back(listener); }
    void update() override {}

protected:
    int m_width = 0;
    int m_height = 0;
    bool m_fullscreen = false;
    // Both start at -1 and nothing in this class changes them.
    int m_positionX = -1;
    int m_positionY = -1;
    std::vector<IRenderWindowEventListener*> m_listeners;
};
