/*
 * Opens an SDL window with an OpenGL compatibility context built from a RenderWindowDesc, retrying
 * without multisampling when the first attempt fails. It then applies the full-screen mode, gamma
 * and swap interval, and records the drawable size. swapBuffers presents the frame and then
 * throttles the frame queue with a ring of GL fence syncs. closeRequested pumps SDL and looks for
 * a quit event, while processEvents drains only window events, passing minimise and restore to
 * listeners and resizes to onSizeChanged. The destructor deletes the fences, notifies the owner,
 * then deletes the context and the window, in that order.
 */
#include "render/device/SdlGLRenderWindow.h"

#include "base/util/Log.h"
#include "render/device/GLFunctions.h"
#include "render/device/GLRenderDevice.h"
#include "render/device/IRenderWindowEventListener.h"

#include <SDL2/SDL.h>

namespace {
// Depth code 1 gives 16 bits and 3 gives 32; no code, or any other code, gives 24.
int depthSizeFor(const RenderWindowDesc& desc) {
    if (!desc.hasDepthBits) return 24;
    if (desc.depthBits == 1) return 16;
    if (desc.depthBits == 3) return 32;
    return 24;
}

// 0: no stencil request.
int stencilSizeFor(const RenderWindowDesc& desc, int depthSize) {
    // Codes 1 to 4 map to 1, 4, 8 and 16 bits. Any other code gets 8 bits only next to a 24-bit
    // depth, so depth code 1 (16 bits) with stencil code 0 requests none.
    if (!desc.hasStencil) return 0;
    switch (desc.stencilBits) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    default: return depthSize == 24 ? 8 : 0;
    }
}

void setAttributes(const RenderWindowDesc& desc, int depth, int stencil, bool multisample) {
    // The reset keeps attributes from an earlier attempt, such as multisampling before the retry,
    // from carrying over.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    // With no stencil, the attribute keeps its reset value.
    if (stencil > 0) SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil);
    if (multisample) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, desc.multisampleSamples);
    }
    if (desc.stereo) SDL_GL_SetAttribute(SDL_GL_STEREO, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}
}  // namespace

SdlGLRenderWindow::~SdlGLRenderWindow() {
    // The fences are GL objects, so they go first while the context is still alive.
    releaseFences();
    // The device lets go of its GL objects while the context still exists.
    m_owner.resourceDestroyed(this);
    // The context is deleted before the window it was created on.
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
}

bool SdlGLRenderWindow::create(const RenderWindowDesc& desc, int desktopBitsPerPixel) {
    // Only the full-screen display-mode format below uses this depth: the requested one in full
    // screen, the desktop's otherwise.
    const int bpp = desc.fullscreen ? desc.bitsPerPixel : desktopBitsPerPixel;
    const int depth = depthSizeFor(desc);
    const int stencil = stencilSizeFor(desc, depth);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    // Style 0 is borderless, 2 is resizable, and any other value gives a plain decorated window.
    if (desc.windowStyle == 0) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.windowStyle == 2) flags |= SDL_WINDOW_RESIZABLE;

    setAttributes(desc, depth, stencil, desc.multisample);
    m_window = SDL_CreateWindow(desc.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.width,
                                desc.height, flags);
    // A retry happens only when multisampling was requested; any other failure ends here.
    if (!m_window && desc.multisample) {
        // A display without multisampled visuals still gets a window.
        logger() << "Warning: no multisampled window available (" << SDL_GetError() << "), using none\n";
        setAttributes(desc, depth, stencil, false);
        m_window = SDL_CreateWindow(desc.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.width,
                                    desc.height, flags);
    }
    if (!m_window) {
        logger() << "Error: Could not create the window: " << SDL_GetError() << "\n";
        return false;
    }
    if (desc.fullscreen) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            mode.w = desc.width;
            mode.h = desc.height;
            // Starting from the desktop mode keeps its other fields, such as the refresh rate. A
            // depth of 16 picks RGB565 and any other depth picks RGB888. If SDL finds no close
            // mode, no display mode is set.
            mode.format = bpp == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
            SDL_DisplayMode closest;
            if (SDL_GetClosestDisplayMode(0, &mode, &closest)) SDL_SetWindowDisplayMode(m_window, &closest);
        }
        SDL_ShowCursor(SDL_DISABLE);
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        logger() << "Error: Could not create the OpenGL context: " << SDL_GetError() << "\n";
        // Destroyed and cleared here, so the destructor does not destroy the window a second time.
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(m_window, m_context);

    // Ramps are built only when some channel differs from 1, and a failure to set them is ignored.
    if (desc.gammaRed != 1.0f || desc.gammaGreen != 1.0f || desc.gammaBlue != 1.0f) {
        Uint16 red[256], green[256], blue[256];
        SDL_CalculateGammaRamp(desc.gammaRed, red);
        SDL_CalculateGammaRamp(desc.gammaGreen, green);
        SDL_CalculateGammaRamp(desc.gammaBlue, blue);
        SDL_SetWindowGammaRamp(m_window, red, green, blue);  // not every display has gamma ramps
    }
    // Some servers refuse to change the swap interval; that is not fatal.
    SDL_GL_SetSwapInterval(desc.vsync ? 1 : 0);

    // The drawable size can differ from the requested size; desc.width and desc.height are the
    // fallback when SDL reports nothing usable.
    SDL_GL_GetDrawableSize(m_window, &m_width, &m_height);
    if (m_width <= 0 || m_height <= 0) {
        m_width = desc.width;
        m_height = desc.height;
    }
    m_fullscreen = desc.fullscreen;
    return true;
}

void SdlGLRenderWindow::setCaption(const std::string& text) {
    if (m_window) SDL_SetWindowTitle(m_window, text.c_str());
}

void SdlGLRenderWindow::swapBuffers() {
    if (!m_window) return;
    SDL_GL_SwapWindow(m_window);
    // Throttling runs after every swap, so each fence marks the end of one presented frame.
    limitFramesInFlight();
}

void SdlGLRenderWindow::limitFramesInFlight() {
    using gldevice::gl;
    // Without the fence entry points, frames are not throttled at all.
    if (!gl.FenceSync || !gl.ClientWaitSync || !gl.DeleteSync) return;
    // The slot holds the fence from kFramesInFlight swaps ago. With 2: swap 1 fills slot 0, swap 2
    // fills slot 1, and swap 3 waits on swap 1's fence in slot 0, then replaces it.
    void*& slot = m_frameFences[m_nextFence];
    if (slot) {
        // A second at most: a lost context must not hang the frame loop.
        gl.ClientWaitSync(static_cast<GLsync>(slot), GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        gl.DeleteSync(static_cast<GLsync>(slot));
    }
    slot = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_nextFence = (m_nextFence + 1) % kFramesInFlight;
}

void SdlGLRenderWindow::releaseFences() {
    using gldevice::gl;
    for (void*& fence : m_frameFences) {
        // If DeleteSync is not loaded, the slots are only cleared.
        if (fence && gl.DeleteSync) gl.DeleteSync(static_cast<GLsync>(fence));
        fence = nullptr;
    }
}

bool SdlGLRenderWindow::closeRequested() {
    // SDL_HasEvent leaves the quit event queued, so every later call also returns true.
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

void SdlGLRenderWindow::processEvents() {
    // Only window events already in the queue (the input device has seen
    // them and put them back this frame); no pump, so nothing new from the
    // system skips the input device. Input events stay queued for it.
    SDL_Event events[16];
    int n;
    // Events are taken in batches of 16 until none are left. Only SDL_WINDOWEVENT entries are
    // removed.
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0) {
        for (int i = 0; i < n; ++i) {
            const SDL_WindowEvent& e = events[i].window;
            switch (e.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
                for (IRenderWindowEventListener* l : m_listeners)
                    l->onWindowEvent(m_width, m_height, IRenderWindowEventListener::STATE_APP_ACTIVE, false);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                for (IRenderWindowEventListener* l : m_listeners)
                    l->onWindowEvent(m_width, m_height, IRenderWindowEventListener::STATE_APP_ACTIVE, true);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // The size is refreshed before onSizeChanged runs, so that call sees the new
                // drawable size. Other window events are dropped.
                if (m_window) SDL_GL_GetDrawableSize(m_window, &m_width, &m_height);
                onSizeChanged();
                break;
            default:
                break;
            }
        }
    }
}
