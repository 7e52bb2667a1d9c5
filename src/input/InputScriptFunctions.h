#pragma once

class IInputServices;
class IScriptSystem;

// getInputAxis, getInputButton, the keyboard mappings, wrapMousePosition
// and setShowMouseCursor on the device `services` names. Without a device
// the getters return 0.
void registerInputScriptFunctions(IScriptSystem& system, IInputServices& services);
