/*
 * Builds the SDL OpenGL render device and opens its window. When no window can be made, it shows a
 * modal error box in English or German and returns null.
 */
#include "render/device/RenderStartup.h"

#include "platform/Platform.h"
#include "render/device/SdlGLRenderDevice.h"

namespace renderstartup {

const char* const kInit3DErrorText =
    "Error: Could not init 3D system.\nShader Model 2.0 is required.\n\nPlease install the latest video drivers.";
const char* const kInit3DErrorTextGerman =
    "Fehler: Konnte 3D system nicht initialisieren.\nShader Model 2.0 wird vorausgesetzt.\n\nBitte die neusten "
    "Grafikkartentreiber installieren.";

IRenderDevice* createRenderDevice(bool verbose) {
    // The unique_ptr deletes the device if init fails. release hands ownership to the caller only
    // on success.
    auto device = std::make_unique<SdlGLRenderDevice>();
    if (!device->init(verbose)) return nullptr;
    return device.release();
}

IRenderWindow* createRenderWindowOrReport(IRenderDevice* device, const RenderWindowDesc& desc) {
    // A null device is treated like a failed window, so the error box still appears.
    IRenderWindow* window = device ? device->createRenderWindow(desc) : nullptr;
    if (!window) {
        platform::showCursor();
        platform::showErrorBox(desc.caption,
                               platform::userLanguageIsGerman() ? kInit3DErrorTextGerman : kInit3DErrorText);
    }
    return window;
}

}  // namespace renderstartup
