/*
 * A render texture built on one framebuffer object. Textures are attached to numbered slots, and
 * slot 0 fixes the target's size and whether it is depth-only. Every attach or detach sets
 * m_changed, so the next bindForDrawing reprograms the draw and read buffers. Attaching and
 * detaching save the current framebuffer binding and restore it afterwards, so both can be called
 * while another target is active. Renderbuffer shares handed over through holdRenderbuffer go back
 * to the manager in the destructor.
 */
#include "render/device/GLFboRenderTexture.h"

#include "render/device/GLFboRenderTargetManager.h"
#include "render/device/GLRenderDevice.h"
#include "render/device/GLTexture.h"
#include "render/device/GLTextureFormats.h"
#include "render/device/IRenderDevice.h"

using namespace gldevice;

GLFboRenderTexture::GLFboRenderTexture(IGLResourceOwner& owner, GLFboRenderTargetManager* manager,
                                       int maxDrawBuffers)
    : m_manager(manager),
      m_maxDrawBuffers(maxDrawBuffers < kMaxAttachments ? maxDrawBuffers : kMaxAttachments),
      m_owner(owner) {
    gl.GenFramebuffers(1, &m_fbo);
}

GLFboRenderTexture::~GLFboRenderTexture() {
    // The owner is told first, so it drops this object from its current-target and texture caches
    // before the framebuffer is deleted.
    m_owner.resourceDestroyed(this);
    GLint current = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &current);
    // If this framebuffer is the one bound, the default framebuffer is bound before deletion, so
    // the context never refers to the deleted name.
    if (static_cast<GLuint>(current) == m_fbo) gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &m_fbo);
    // Only the first m_numRenderbuffers entries hold shares; each one lowers the manager's count
    // for that renderbuffer.
    for (int i = 0; i < m_numRenderbuffers; ++i) m_manager->releaseRenderbuffer(m_renderbuffers[i]);
}

ITextureObject* GLFboRenderTexture::getTexture(int index) const {
    return index >= 0 && index < kMaxAttachments ? m_attachments[index] : nullptr;
}

bool GLFboRenderTexture::attachTexture(int index, ITextureObject* texture, int cubeFace, int mipLevel) {
    GLTexture* t = static_cast<GLTexture*>(texture);
    // Only slots below m_maxDrawBuffers accept a texture, and the texture must already have
    // storage; otherwise nothing is bound or recorded.
    if (index < 0 || index >= m_maxDrawBuffers || !t || !t->hasStorage()) return false;
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    const bool depth = gltexformat::isDepthFormat(t->getFormat());
    // A depth-format texture always goes to the single depth attachment, whatever the index. A
    // colour texture goes to GL_COLOR_ATTACHMENT0 + index.
    const GLenum attachment = depth ? GL_DEPTH_ATTACHMENT : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + index);
    switch (t->getType()) {
    case TEXTURE_1D:
        gl.FramebufferTexture1D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_1D, t->getGLId(), mipLevel);
        break;
    case TEXTURE_3D:
        // For a 3D texture, cubeFace is used as the layer (the z offset) to attach.
        gl.FramebufferTexture3D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_3D, t->getGLId(), mipLevel, cubeFace);
        break;
    case TEXTURE_CUBE:
        // The face enums follow POSITIVE_X in the order +X, -X, +Y, -Y, +Z, -Z, so cubeFace 7
        // wraps to 1, the negative-X face.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + (cubeFace % 6),
                                t->getGLId(), mipLevel);
        break;
    default:
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, t->getGLId(), mipLevel);
        break;
    }
    // The caller's framebuffer binding is put back, so attaching never changes which target draws.
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    m_attachments[index] = t;
    if (index == 0) {
        m_depthAttachment0 = depth;
        // Slot 0 sets the target size at the attached mip level, clamped to at least 1. A 256x64
        // texture at mip 7 gives 2x1, because 64 >> 7 is 0 and is raised to 1.
        m_width = t->getWidth() >> mipLevel;
        m_height = t->getHeight() >> mipLevel;
        if (m_width < 1) m_width = 1;
        if (m_height < 1) m_height = 1;
    }
    // This makes the next bindForDrawing recompute the draw buffer list.
    m_changed = true;
    return true;
}

void GLFboRenderTexture::detachTexture(int index) {
    // An index out of range or an empty slot is a no-op.
    if (index < 0 || index >= kMaxAttachments || !m_attachments[index]) return;
    const bool depth = gltexformat::isDepthFormat(m_attachments[index]->getFormat());
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    // Attaching texture name 0 clears the attachment point, whatever texture type was attached
    // there.
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + index),
                            GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    m_attachments[index] = nullptr;
    // The width and height from the last slot 0 attach are kept.
    if (index == 0) m_depthAttachment0 = false;
    m_changed = true;
}

void GLFboRenderTexture::bindForDrawing() {
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    // The framebuffer is bound on every call, but the draw and read buffer setup runs only after
    // an attachment changed.
    if (!m_changed) return;
    m_changed = false;
    // A depth-only target has no colour buffer to draw to or read from.
    if (m_depthAttachment0) {
        gl.DrawBuffer(GL_NONE);
        gl.ReadBuffer(GL_NONE);
        return;
    }
    GLenum buffers[kMaxAttachments];
    int n = 0;
    // Colour attachments are collected in slot order, skipping empty and depth slots. With slots 0
    // and 2 filled, buffers becomes {COLOR_ATTACHMENT0, COLOR_ATTACHMENT2} and n is 2.
    for (int i = 0; i < m_maxDrawBuffers; ++i)
        if (m_attachments[i] && !gltexformat::isDepthFormat(m_attachments[i]->getFormat()))
            buffers[n++] = GL_COLOR_ATTACHMENT0 + i;
    if (n == 0) {
        gl.DrawBuffer(GL_NONE);
        gl.ReadBuffer(GL_NONE);
    } else {
        // Without the DrawBuffers entry point, only the first colour attachment is drawn.
        if (gl.DrawBuffers)
            gl.DrawBuffers(n, buffers);
        else
            gl.DrawBuffer(buffers[0]);
        // Reads, including readPixels and copyToTexture, come from the first listed colour
        // attachment.
        gl.ReadBuffer(buffers[0]);
    }
}

bool GLFboRenderTexture::readPixels(unsigned char* buffer, IRenderDevice* device) {
    // Only colour slot 0 can be read. The buffer must hold getPixelDataSize() bytes.
    if (!buffer || m_depthAttachment0 || !m_attachments[0]) return false;
    IRenderTarget* previous = device ? device->getRenderTarget() : nullptr;
    // Going through the device keeps its current-target tracking consistent and lets the previous
    // target be restored. Without a device, the framebuffer is only bound.
    if (device) device->setRenderTarget(this);
    else bindForDrawing();
    // Alignment 1 keeps RGB rows tightly packed: a width of 5 gives 15 bytes per row instead of
    // 16. Afterwards it is reset to 4, the GL default.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, buffer);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    if (device) device->setRenderTarget(previous);
    return true;
}
