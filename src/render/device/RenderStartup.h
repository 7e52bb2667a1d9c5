#pragma once
// What the start-up needs from the render device layer: the device of this
// platform, and the window with the one translated start-up error.

#include "render/device/IRenderDevice.h"

namespace renderstartup {

// "Error: Could not init 3D system.\n..." and its German form.
extern const char* const kInit3DErrorText;
extern const char* const kInit3DErrorTextGerman;

// The platform's render device, initialised (`verbose` writes the start-up
// report to the log). Null when the video system cannot start; the caller
// then ends the process with status 1 and no message.
IRenderDevice* createRenderDevice(bool verbose);

// Opens the window. When no window can be made it shows the modal 3D error
// box (caption: the window caption; German when the user's language is)
// and returns null; the caller then ends the process with status 1.
IRenderWindow* createRenderWindowOrReport(IRenderDevice* device, const RenderWindowDesc& desc);

}  // namespace renderstartup
