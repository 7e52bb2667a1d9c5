#pragma once

class IInputDevice;
class IScriptSystem;

// getInputAxis, getInputButton, the keyboard mappings, wrapMousePosition
// and setShowMouseCursor. Without a device the getters return 0.
void registerInputScriptFunctions(IScriptSystem& system);
void setScriptInputDevice(IInputDevice* device);
