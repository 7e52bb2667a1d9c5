#pragma once
#include <string>

class IRenderDevice;
class TransformGroup;

// Loads "i3d" scene files (versions 1.5 and 1.6) into a new subtree.
class I3DLoader {
public:
    // The root TransformGroup of the new, unlinked subtree; null when the
    // file cannot be read, is malformed XML or has the wrong version. A
    // failed load destroys what it built.
    static TransformGroup* load(const std::string& path, bool addPhysics);
};

// The device new meshes put their buffers on (null: no buffers, for tools
// and tests without a window).
void setSceneRenderDevice(IRenderDevice* device);
IRenderDevice* getSceneRenderDevice();
