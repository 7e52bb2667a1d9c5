#pragma once
#include "render/device/IRenderTexture.h"

// Render textures of the GL device.
class GLRenderTexture : public IRenderTexture {
public:
    int getKind() const override { return KIND_RENDER_TEXTURE; }
    bool isUpsideDown() const override { return false; }
};
