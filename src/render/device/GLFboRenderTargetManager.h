#pragma once
#include "render/device/IGLResourceOwner.h"
#include "render/device/GLFunctions.h"
#include "render/device/GLRenderTargetManager.h"

#include <map>
#include <tuple>

struct GLCapabilities;

// Render to texture through framebuffer objects. Renderbuffers of equal
// format and size are shared between render textures.
class GLFboRenderTargetManager : public GLRenderTargetManager {
public:
    GLFboRenderTargetManager(IGLResourceOwner& owner, const GLCapabilities& caps);
    ~GLFboRenderTargetManager() override;

    void probeFormats(RenderTargetCombinations& combinations, bool& depthTextures, bool verbose) override;
    IRenderTexture* createRenderTexture(const RenderTextureDesc& desc) override;
    void activate(IRenderTarget* target) override;
    void bindTexture(ITextureObject* texture) override;

    // A shared renderbuffer of that format and size (its count raised).
    GLuint acquireRenderbuffer(GLenum format, int width, int height);
    void releaseRenderbuffer(GLuint id);

    static GLenum depthFormatForBits(int bits);
    static GLenum stencilFormatForBits(int bits);

private:
    const GLCapabilities& m_caps;
    struct Shared {
        GLuint id;
        int count;
    };
    std::map<std::tuple<GLenum, int, int>, Shared> m_renderbuffers;
    GLuint m_currentFramebuffer = 0;
    IGLResourceOwner& m_owner;
};
