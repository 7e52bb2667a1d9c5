/*
 * Declares the GL texture wrapper. It reports the type, format and size as the constructor
 * normalised them, exposes the GL name and target for binding, and offers static helpers that map
 * the device's filter and wrap values to GL enums. m_owner is a reference that the destructor
 * calls, so the owner must outlive the texture.
 */
#pragma once
#include "render/device/IGLResourceOwner.h"
#include "render/device/GLCapabilities.h"
#include "render/device/GLFunctions.h"
#include "render/device/ITextureObject.h"

class GLTexture : public ITextureObject {
public:
    GLTexture(IGLResourceOwner& owner, const TextureDesc& desc, const GLCapabilities& caps);
    ~GLTexture() override;

    int getType() const override { return m_type; }
    PixelFormat getFormat() const override { return m_format; }
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    int getNumFaces() const override { return m_type == TEXTURE_CUBE ? 6 : 1; }
    void lock(int face, int mipLevel, int mode) override;
    void unlock(const void* data) override;
    bool readPixels(void* buffer, int face) override;
    unsigned getMemorySize() const override { return m_memory; }

    GLuint getGLId() const { return m_id; }
    GLenum getGLTarget() const { return m_target; }
    int getDepth() const { return m_depth; }
    int getLastMipLevel() const { return m_lastMipLevel; }
    bool isRenderTarget() const { return m_renderTarget; }
    // False when the constructor stopped early for an unsupported format.
    bool hasStorage() const { return m_id != 0; }

    // GL minification filter for (mip filter, min filter).
    static GLenum minFilterFor(int mipFilter, int minFilter);
    // GL wrap mode for a TextureWrap on a texture of `type`.
    static GLenum wrapFor(int wrap, int type);

private:
    void bindScratch() const;
    void unbindScratch() const;

    GLuint m_id = 0;
    GLenum m_target = GL_TEXTURE_2D;
    int m_type = TEXTURE_2D;
    PixelFormat m_format = PF_UNKNOWN;
    int m_width = 1, m_height = 1, m_depth = 1;
    // Index of the last mip level, not a count: 0 means level 0 only.
    int m_lastMipLevel = 0;
    bool m_renderTarget = false;
    unsigned m_memory = 0;
    // Set by lock and read by unlock.
    int m_lockFace = 0;
    int m_lockMode = LOCK_READ_WRITE;
    int m_scratchUnit = 0;
    IGLResourceOwner& m_owner;
};
