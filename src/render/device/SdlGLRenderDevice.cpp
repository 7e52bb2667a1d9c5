/*
 * Starts SDL video when it is not already running, records the desktop size and depth, and builds
 * the list of screen sizes that getScreenMode and chooseFullscreenSize read. createRenderWindow
 * opens at most one window, loads the GL entry points through SDL once that window's context is
 * current, and installs the window as both window and render target before GL initialisation. If
 * initialisation fails, it clears them again. The destructor shuts video down only when init was
 * the one that started it.
 */
#include "render/device/SdlGLRenderDevice.h"

#include "base/util/Log.h"
#include "render/device/SdlGLRenderWindow.h"

#include <SDL2/SDL.h>

#include <utility>

using namespace gldevice;

namespace {
// Adapter handed to gl.load, which runs only after the new window's context has been made current.
void* getProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }
}  // namespace

SdlGLRenderDevice::~SdlGLRenderDevice() {
    // A video subsystem started elsewhere was never flagged, so it stays up here.
    if (m_sdlVideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlGLRenderDevice::init(bool verbose) {
    setVerbose(verbose);
    // When video is already running, m_sdlVideoStarted stays false.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            logger() << "Error: SDL video initialisation failed: " << SDL_GetError() << "\n";
            return false;
        }
        m_sdlVideoStarted = true;
    }
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        m_desktopWidth = desktop.w;
        m_desktopHeight = desktop.h;
        // A 24-bit desktop format is stored as 32 bits per pixel. If the query fails, the size
        // stays 0 x 0 and the depth keeps its default of 32.
        m_desktopBitsPerPixel = SDL_BITSPERPIXEL(desktop.format) == 24 ? 32 : SDL_BITSPERPIXEL(desktop.format);
    }
    // SDL lists every mode once per refresh rate and pixel format; keep
    // each size once, largest first, at least 480 rows high.
    m_modeWidths.clear();
    m_modeHeights.clear();
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.h < 480) continue;
        bool seen = false;
        // The two vectors are parallel: index k in both is one size.
        for (size_t k = 0; k < m_modeWidths.size(); ++k)
            seen |= m_modeWidths[k] == mode.w && m_modeHeights[k] == mode.h;
        if (seen) continue;
        m_modeWidths.push_back(mode.w);
        m_modeHeights.push_back(mode.h);
    }
    // Succeeds even when the desktop query failed or no mode was kept.
    return true;
}

void SdlGLRenderDevice::getScreenMode(int index, int& width, int& height) const {
    // Index -1 means the desktop size. Any other index outside the list gives 0 x 0.
    if (index == -1) {
        width = m_desktopWidth;
        height = m_desktopHeight;
    } else if (index >= 0 && index < getNumScreenModes()) {
        width = m_modeWidths[index];
        height = m_modeHeights[index];
    } else {
        width = height = 0;
    }
}

// Example: 1280 x 1024 requested with the list {1920x1080, 1024x768, 800x600} is not listed, so it
// becomes 1024 x 768. With an empty list the request is left unchanged.
void SdlGLRenderDevice::chooseFullscreenSize(int& width, int& height) const {
    if (m_modeWidths.empty()) return;
    for (size_t i = 0; i < m_modeWidths.size(); ++i)
        if (m_modeWidths[i] == width && m_modeHeights[i] == height) return;
    for (size_t i = 0; i < m_modeWidths.size(); ++i)
        if (m_modeWidths[i] == 1024 && m_modeHeights[i] == 768) {
            width = 1024;
            height = 768;
            return;
        }
    width = m_modeWidths.back();
    height = m_modeHeights.back();
}

IRenderWindow* SdlGLRenderDevice::createRenderWindow(const RenderWindowDesc& requested) {
    // A later call returns the existing window and ignores the new description.
    if (getWindow()) return getWindow();
    RenderWindowDesc desc = requested;
    if (desc.fullscreen) chooseFullscreenSize(desc.width, desc.height);
    auto window = std::make_unique<SdlGLRenderWindow>(*this);
    // A window SDL cannot open is reported to the caller, whose start-up
    // shows the 3D error box, instead of ending the process here.
    if (!window->create(desc, m_desktopBitsPerPixel)) return nullptr;
    gl.load(getProcAddress);
    setWindow(window.get());
    setRenderTarget(window.get());
    // initGL runs only while the device is uninitialised. On failure both pointers are cleared
    // before the unique_ptr destroys the window.
    if (!isInitialised() && !initGL()) {
        setWindow(nullptr);
        setRenderTarget(nullptr);
        return nullptr;
    }
    // Ownership leaves the unique_ptr only on success; every earlier return destroys the window.
    return window.release();
}
