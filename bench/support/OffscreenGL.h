#pragma once
// An offscreen GL device and window for the benchmarks that draw, over a
// scratch folder of their own with the engine's data folder behind it.

#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "platform/Platform.h"
#include "render/device/IRenderWindow.h"
#include "render/device/SdlGLRenderDevice.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

// A fresh folder below /tmp ("/tmp/" when none can be made).
inline std::string benchScratchFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    const char* made = mkdtemp(&pattern[0]);
    return made ? std::string(made) + "/" : std::string("/tmp/");
}

class OffscreenGL {
public:
    // The scratch folder and the data folder become the file loaders;
    // false when no GL device or window can be made.
    bool open(const char* prefix, int width, int height) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        folder = benchScratchFolder(prefix);
        FileSystem::instance().clearFileLoaders();
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder, 0));
        FileSystem::instance().addFileLoader(
            std::make_unique<NativeFileLoader>(std::string(TOLVEX_SOURCE_DIR) + "/data/", 1));
        device = new SdlGLRenderDevice();
        if (!device->init(false)) return false;
        RenderWindowDesc desc;
        desc.width = width;
        desc.height = height;
        desc.fullscreen = false;
        desc.windowStyle = 1;
        desc.vsync = false;
        window = device->createRenderWindow(desc);
        return window != nullptr;
    }
    // After everything drawn with the device is gone.
    void close() {
        platform::keepLoadedLibrariesResident();
        delete window;
        delete device;
        window = nullptr;
        device = nullptr;
        SDL_Quit();
        FileSystem::instance().clearFileLoaders();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string folder;
    SdlGLRenderDevice* device = nullptr;
    IRenderWindow* window = nullptr;
};
