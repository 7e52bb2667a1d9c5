#pragma once

class IAudioServices;
class IScriptSystem;

// The script classes "Sample" (createSample and its twelve methods) and
// "StreamedSample" (createStreamedSample and its seven methods). Samples
// scripts create are destroyed at shutdown when scripts have not deleted
// them. Register after the core script functions.
void registerAudioScriptFunctions(IScriptSystem& system, IAudioServices& services);
