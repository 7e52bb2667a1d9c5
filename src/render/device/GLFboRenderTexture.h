/*
 * Declares the framebuffer-object render texture. It has up to kMaxAttachments texture slots,
 * takes its width and height from slot 0, stores an error code set from outside through
 * setLastError, and holds up to two renderbuffer ids whose shares are released when it is
 * destroyed.
 */
#pragma once
#include "render/device/IGLResourceOwner.h"
#include "render/device/GLFunctions.h"
#include "render/device/GLRenderTexture.h"

class GLFboRenderTargetManager;
class GLTexture;

class GLFboRenderTexture : public GLRenderTexture {
public:
    static constexpr int kMaxAttachments = 8;

    GLFboRenderTexture(IGLResourceOwner& owner, GLFboRenderTargetManager* manager, int maxDrawBuffers);
    ~GLFboRenderTexture() override;

    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    bool readPixels(unsigned char* buffer, IRenderDevice* device) override;
    // Three bytes per pixel, matching the GL_RGB unsigned-byte read in readPixels; 640x480 gives
    // 921600.
    int getPixelDataSize() const override { return m_width * m_height * 3; }

    bool attachTexture(int index, ITextureObject* texture, int cubeFace, int mipLevel) override;
    void detachTexture(int index) override;
    void bindForDrawing() override;
    int getLastError() const override { return m_lastError; }
    ITextureObject* getTexture(int index) const override;

    GLuint getFramebuffer() const { return m_fbo; }
    void setLastError(int error) { m_lastError = error; }
    // Renderbuffers this target holds a share of (released on destruction).
    void holdRenderbuffer(GLuint id) { m_renderbuffers[m_numRenderbuffers++] = id; }

private:
    GLFboRenderTargetManager* m_manager;
    int m_maxDrawBuffers;
    GLuint m_fbo = 0;
    // Non-owning pointers to the attached textures, indexed by slot.
    GLTexture* m_attachments[kMaxAttachments] = {};
    bool m_depthAttachment0 = false;
    // Starts true, so the first bindForDrawing programs the draw and read buffers.
    bool m_changed = true;
    int m_width = 0;
    int m_height = 0;
    int m_lastError = 0;
    // Filled in order by holdRenderbuffer; m_numRenderbuffers counts the entries in use.
    GLuint m_renderbuffers[2] = {0, 0};
    int m_numRenderbuffers = 0;
    IGLResourceOwner& m_owner;
};
