#pragma once

class IScriptSystem;

// The script class "CharacterSet": tracks, clips, times and weights.
void registerCharacterSetScriptFunctions(IScriptSystem& system);
