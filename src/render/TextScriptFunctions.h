#pragma once

class IRenderServices;
class IScriptSystem;

// renderText, setTextColor, setTextBold, setTextAlignment (on the default
// font) and the Overlay class: createOverlay, setOverlayColor,
// setOverlayUVs, renderOverlay.
void registerTextScriptFunctions(IScriptSystem& system, IRenderServices& services);

// saveScreenshot.
void registerImageScriptFunctions(IScriptSystem& system, IRenderServices& services);

// Saves the window's image: texts queued so far are drawn first, so the
// file shows what the script drew. False (after logging) on failure.
bool saveScreenshot(IRenderServices& services, const char* fileName);
