#pragma once

class IAudioServices;
class IScriptSystem;

// The script class "AudioSource" (createAudioSource) and
// getAudioSourceSample, which answers 0 for transform groups that are no
// audio source. Register after the scene graph's and the sound's script
// functions.
void registerAudioSourceScriptFunctions(IScriptSystem& system, IAudioServices& services);
