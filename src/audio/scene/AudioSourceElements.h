#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <memory>

class IAudioServices;

// The scene file's AudioSource element: "name" and a file reference
// ("fileId" or "file") are required; "range" (default 10), "innerRange"
// (default range × 0.33), "volume" (default 1) and "loops" (default 0).
// An unresolved file is logged and makes no node.
std::unique_ptr<I3DElementHandler> makeAudioSourceElementHandler(IAudioServices& services);
