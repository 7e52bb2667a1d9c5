/*
 * A fixed-size window for tests of the recording device: it counts presented frames and returns a
 * synthetic pixel ramp instead of real pixels.
 */
#pragma once
#include "render/device/IRenderWindow.h"

// A window for the recording device: a size, and a count of presented
// frames.
class StubWindow : public IRenderWindow {
public:
    StubWindow(int width, int height) : width_(width), height_(height) {}
    int getKind() const override { return KIND_WINDOW; }
    int getWidth() const override { return width_; }
    int getHeight() const override { return height_; }
    bool readPixels(unsigned char* buffer, IRenderDevice*) override {
        // A ramp, lowest row first.
        for (int i = 0; i < getPixelDataSize(); ++i) buffer[i] = static_cast<unsigned char>(i / 3 / width_);
        return true;
    }
    int getPixelDataSize() const override { return width_ * height_ * 3; }
    bool isUpsideDown() const override { return false; }
    int getPositionX() const override { return -1; }
    int getPositionY() const override { return -1; }
    void setCaption(const std::string&) override {}
    bool isFullscreen() const override { return false; }
    // Only the stored size changes; onSizeChanged does nothing.
    void setSize(int width, int height) override { width_ = width, height_ = height; }
    void onSizeChanged() override {}
    void swapBuffers() override { ++swaps; }
    void addEventListener(IRenderWindowEventListener*) override {}
    void processEvents() override {}
    void update() override {}

    int swaps = 0;

private:
    int width_, height_;
};
