#pragma once
#include "render/device/IGLResourceOwner.h"
#include "render/device/GLRenderWindow.h"
#include "render/device/RenderTypes.h"

struct SDL_Window;

// The SDL2 window with its OpenGL compatibility context.
class SdlGLRenderWindow : public GLRenderWindow {
public:
    explicit SdlGLRenderWindow(IGLResourceOwner& owner) : m_owner(owner) {}
    ~SdlGLRenderWindow() override;

    // Opens the window and makes its context current. False (logged) when
    // SDL cannot give a window or context.
    bool create(const RenderWindowDesc& desc, int desktopBitsPerPixel);
    bool isCreated() const { return m_context != nullptr; }

    void setCaption(const std::string& text) override;
    void swapBuffers() override;
    void processEvents() override;
    bool closeRequested() override;

    SDL_Window* getSdlWindow() const { return m_window; }

private:
    // The driver may queue whole frames ahead of its rasterizer; on a busy
    // machine the queue (and the memory each queued frame holds) grows
    // without bound. A fence after each swap, waited for two frames later,
    // keeps at most two frames queued.
    static constexpr int kFramesInFlight = 2;
    void limitFramesInFlight();
    void releaseFences();
    void* m_frameFences[kFramesInFlight] = {};
    int m_nextFence = 0;

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    IGLResourceOwner& m_owner;
};
