#pragma once
#include "render/device/RenderTypes.h"

#include <set>
#include <tuple>

class GLRenderDevice;
class IRenderTarget;
class IRenderTexture;
class ITextureObject;

// (colour format, depth bits, stencil bits) combinations a render texture
// can have, as the start-up probe found them.
typedef std::set<std::tuple<int, int, int>> RenderTargetCombinations;

// Makes render targets current and creates render textures.
class GLRenderTargetManager {
public:
    virtual ~GLRenderTargetManager() = default;
    // Runs once at initialisation; fills `combinations`.
    virtual void probeFormats(RenderTargetCombinations& combinations, bool& depthTextures, bool verbose) = 0;
    virtual IRenderTexture* createRenderTexture(const RenderTextureDesc& desc) = 0;
    // Null activates the window.
    virtual void activate(IRenderTarget* target) = 0;
    // Binds a render-target texture for sampling (regenerating its mip
    // chain when it has levels).
    virtual void bindTexture(ITextureObject* texture) = 0;
};
