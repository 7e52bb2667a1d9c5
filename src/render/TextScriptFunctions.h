#pragma once

class IScriptSystem;

// renderText, setTextColor, setTextBold, setTextAlignment (on the default
// font) and the Overlay class: createOverlay, setOverlayColor,
// setOverlayUVs, renderOverlay.
void registerTextScriptFunctions(IScriptSystem& system);

// saveScreenshot.
void registerImageScriptFunctions(IScriptSystem& system);

// Saves the window's image: texts queued so far are drawn first, so the
// file shows what the script drew. False (after logging) on failure.
bool saveScreenshot(const char* fileName);
