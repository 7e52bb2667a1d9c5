/*
 * Manages framebuffer-object render targets. It builds render textures with depth and stencil
 * renderbuffers, probes which colour/depth/stencil combinations the driver accepts, and tracks
 * which framebuffer is bound. Renderbuffers are pooled by format and size with a reference count,
 * so targets of equal size and format share one. Every internal framebuffer bind is followed by a
 * rebind of m_currentFramebuffer, which activate keeps up to date. Probing or creating targets
 * therefore leaves the caller's drawing target as it was.
 */
#include "render/device/GLFboRenderTargetManager.h"

#include "base/util/Log.h"
#include "render/device/GLCapabilities.h"
#include "render/device/GLFboRenderTexture.h"
#include "render/device/GLTexture.h"
#include "render/device/GLTextureFormats.h"
#include "render/device/IRenderTarget.h"

using namespace gldevice;

namespace {
// Bit counts tried while probing; 0 means the attachment is left out.
const int kDepthBits[] = {0, 16, 24, 32};
const int kStencilBits[] = {0, 1, 4, 8, 16};

// Drains pending errors, so the next GetError reflects only the calls that follow.
void clearErrors() {
    while (gl.GetError() != GL_NO_ERROR) {
    }
}
}  // namespace

GLFboRenderTargetManager::GLFboRenderTargetManager(IGLResourceOwner& owner, const GLCapabilities& caps)
    : m_caps(caps), m_owner(owner) {}

GLFboRenderTargetManager::~GLFboRenderTargetManager() {
    // Deletes every pooled renderbuffer still held, whatever its count.
    for (auto& r : m_renderbuffers) gl.DeleteRenderbuffers(1, &r.second.id);
}

GLenum GLFboRenderTargetManager::depthFormatForBits(int bits) {
    switch (bits) {
    case 16: return GL_DEPTH_COMPONENT16;
    case 32: return GL_DEPTH_COMPONENT32;
    // Any count other than 16 or 32, including 0 and 24, selects 24-bit depth.
    default: return GL_DEPTH_COMPONENT24;
    }
}

GLenum GLFboRenderTargetManager::stencilFormatForBits(int bits) {
    switch (bits) {
    case 1: return GL_STENCIL_INDEX1;
    case 4: return GL_STENCIL_INDEX4;
    case 16: return GL_STENCIL_INDEX16;
    // Any other count selects 8-bit stencil.
    default: return GL_STENCIL_INDEX8;
    }
}

GLuint GLFboRenderTargetManager::acquireRenderbuffer(GLenum format, int width, int height) {
    auto key = std::make_tuple(format, width, height);
    auto it = m_renderbuffers.find(key);
    // A match just gains a reference, so each acquire needs its own release.
    if (it != m_renderbuffers.end()) {
        ++it->second.count;
        return it->second.id;
    }
    GLuint id = 0;
    gl.GenRenderbuffers(1, &id);
    gl.BindRenderbuffer(GL_RENDERBUFFER, id);
    clearErrors();
    gl.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    GLenum error = gl.GetError();
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // A failed storage allocation deletes the new name and returns 0 without caching anything, so
    // callers treat 0 as failure.
    if (error != GL_NO_ERROR) {
        gl.DeleteRenderbuffers(1, &id);
        return 0;
    }
    m_renderbuffers[key] = {id, 1};
    return id;
}

void GLFboRenderTargetManager::releaseRenderbuffer(GLuint id) {
    // Linear search by id; an id that is not pooled is ignored.
    for (auto it = m_renderbuffers.begin(); it != m_renderbuffers.end(); ++it) {
        if (it->second.id != id) continue;
        // The renderbuffer is deleted and dropped from the pool when its last reference goes.
        if (--it->second.count <= 0) {
            gl.DeleteRenderbuffers(1, &id);
            m_renderbuffers.erase(it);
        }
        return;
    }
}

void GLFboRenderTargetManager::probeFormats(RenderTargetCombinations& combinations, bool& depthTextures,
                                            bool verbose) {
    if (verbose) logger() << "Supported fbo format depth/stencil combinations:\n";
    const int colourFormats[] = {PF_BYTE_RGB24, PF_BYTE_BGR24, PF_BYTE_RGBA32, PF_BYTE_BGRA32, PF_SHORT_RGBA64};
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    // One scratch framebuffer holds every trial. It is deleted at the end, and the tracked
    // framebuffer is rebound.
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (int format : colourFormats) {
        TextureDesc desc;
        desc.width = desc.height = 16;
        desc.format = static_cast<PixelFormat>(format);
        desc.usage = TEXTURE_USAGE_RENDER_TARGET;
        desc.minFilter = desc.magFilter = FILTER_LINEAR;
        desc.wrapS = desc.wrapT = WRAP_CLAMP_TO_EDGE;
        // A 16x16 colour texture is made per format. It is detached before the loop moves on, and
        // the object then goes out of scope.
        GLTexture texture(m_owner, desc, m_caps);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.getGLId(), 0);
        if (verbose) logger() << gltexformat::getFormatName(format);
        bool any = false;
        for (int depth : kDepthBits) {
            // Each depth and stencil pair from the tables is tried, 4 × 5 = 20 trials per colour
            // format, including the empty pair 0/0.
            for (int stencil : kStencilBits) {
                GLuint depthRb = 0, stencilRb = 0;
                bool failed = false;
                clearErrors();
                if (depth) {
                    gl.GenRenderbuffers(1, &depthRb);
                    gl.BindRenderbuffer(GL_RENDERBUFFER, depthRb);
                    gl.RenderbufferStorage(GL_RENDERBUFFER, depthFormatForBits(depth), 16, 16);
                    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
                }
                if (stencil) {
                    gl.GenRenderbuffers(1, &stencilRb);
                    gl.BindRenderbuffer(GL_RENDERBUFFER, stencilRb);
                    gl.RenderbufferStorage(GL_RENDERBUFFER, stencilFormatForBits(stencil), 16, 16);
                    // A stencil storage error marks the pair failed before anything is attached,
                    // so completeness is not checked for it.
                    failed = gl.GetError() != GL_NO_ERROR;
                    if (!failed)
                        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRb);
                }
                bool complete = !failed && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
                // Both attachment points are cleared before the next pair, so no renderbuffer from
                // this trial stays attached.
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
                if (depthRb) gl.DeleteRenderbuffers(1, &depthRb);
                if (stencilRb) gl.DeleteRenderbuffers(1, &stencilRb);
                // Many drivers only take depth and stencil packed together.
                if (!complete && depth == 24 && stencil == 8) {
                    GLuint packed = 0;
                    gl.GenRenderbuffers(1, &packed);
                    gl.BindRenderbuffer(GL_RENDERBUFFER, packed);
                    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 16, 16);
                    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, packed);
                    complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
                    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
                    gl.DeleteRenderbuffers(1, &packed);
                }
                gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
                clearErrors();
                if (complete) {
                    // Records (colour format, depth bits, stencil bits) for each complete pair.
                    combinations.insert(std::make_tuple(format, depth, stencil));
                    if (verbose) logger() << " D" << depth << "S" << stencil;
                    any = true;
                }
            }
        }
        if (!any && verbose) logger() << " not supported";
        if (verbose) logger() << "\n";
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }

    const int depthFormats[] = {PF_DEPTH16, PF_DEPTH24, PF_DEPTH32};
    const int depthTextureBits[] = {16, 24, 32};
    for (int i = 0; i < 3; ++i) {
        TextureDesc desc;
        desc.width = desc.height = 16;
        desc.format = static_cast<PixelFormat>(depthFormats[i]);
        desc.usage = TEXTURE_USAGE_RENDER_TARGET;
        desc.minFilter = desc.magFilter = FILTER_LINEAR;
        desc.wrapS = desc.wrapT = WRAP_CLAMP_TO_EDGE;
        GLTexture texture(m_owner, desc, m_caps);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture.getGLId(), 0);
        // With no colour attachment, the draw and read buffers must be none for a depth-only
        // framebuffer to be complete.
        gl.DrawBuffer(GL_NONE);
        gl.ReadBuffer(GL_NONE);
        bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        if (complete) {
            depthTextures = true;
            // Depth textures are recorded with 0 depth bits and 0 stencil bits.
            combinations.insert(std::make_tuple(depthFormats[i], 0, 0));
        }
        if (verbose)
            logger() << "Depth-" << depthTextureBits[i] << "bits: " << (complete ? "supported\n" : "not supported\n");
    }
    // Restores the framebuffer that activate last bound rather than the default one.
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    gl.DeleteFramebuffers(1, &fbo);
    clearErrors();
}

IRenderTexture* GLFboRenderTargetManager::createRenderTexture(const RenderTextureDesc& desc) {
    // The target is returned even on failure, and callers check its last error.
    GLFboRenderTexture* target = new GLFboRenderTexture(m_owner, this, m_caps.maxDrawBuffers);
    GLTexture* colour = static_cast<GLTexture*>(desc.colourTexture);
    // Without a colour texture that has storage, nothing is attached and no framebuffer is bound.
    if (!colour || !colour->hasStorage()) {
        target->setLastError(RENDER_ERROR_NO_COLOR_TEXTURE);
        return target;
    }
    target->attachTexture(0, colour, desc.cubeFace, desc.mipLevel);
    // Sizes are read from the target after the colour texture is attached, and the renderbuffers
    // are made to match them.
    const int width = target->getWidth(), height = target->getHeight();
    gl.BindFramebuffer(GL_FRAMEBUFFER, target->getFramebuffer());
    const bool colourIsDepth = gltexformat::isDepthFormat(colour->getFormat());
    // desc.depthBits is a selector, not a count: 0 gives 16, 2 gives 32 and anything else 24.
    // stencilBits works the same way: 0 gives 1, 1 gives 4, 3 gives 16 and anything else 8.
    // Example: selectors 1 and 2, with both depth and stencil wanted, give 24 and 8, which takes
    // the packed path.
    const int depthBits = desc.depthBits == 0 ? 16 : (desc.depthBits == 2 ? 32 : 24);
    const int stencilSel = desc.stencilBits;
    const int stencilBits = stencilSel == 0 ? 1 : stencilSel == 1 ? 4 : stencilSel == 3 ? 16 : 8;
    bool ok = true;
    bool packedDone = false;
    // A depth-format colour texture already supplies depth, so no depth renderbuffer is added.
    if (desc.hasDepth && !colourIsDepth) {
        if (desc.hasStencil && depthBits == 24 && stencilBits == 8) {
            // Packed depth-stencil: the form drivers accept for this pair.
            GLuint rb = acquireRenderbuffer(GL_DEPTH24_STENCIL8, width, height);
            if (rb) {
                target->holdRenderbuffer(rb);
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
                packedDone = true;
            }
            // If the packed renderbuffer cannot be made, ok is false and the separate stencil step
            // below is skipped as well.
            ok = rb && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        } else {
            GLuint rb = acquireRenderbuffer(depthFormatForBits(depthBits), width, height);
            if (rb) {
                target->holdRenderbuffer(rb);
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
            }
            ok = rb && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
    }
    // Stencil alone, or stencil after a separate depth buffer, gets its own renderbuffer. This
    // step is skipped when depth already failed.
    if (ok && desc.hasStencil && !packedDone) {
        GLuint rb = acquireRenderbuffer(stencilFormatForBits(stencilBits), width, height);
        if (rb) {
            target->holdRenderbuffer(rb);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
        }
        ok = rb && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // One error code covers any depth or stencil failure.
    if (!ok) target->setLastError(RENDER_ERROR_UNSUPPORTED_DEPTH_BUFFER_FORMAT);
    // Restores the tracked framebuffer, so creating a target does not change where drawing goes.
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    return target;
}

void GLFboRenderTargetManager::activate(IRenderTarget* target) {
    // A render texture binds its own framebuffer through the texture object. Any other target, or
    // null, means the default framebuffer.
    if (target && target->getKind() == IRenderTarget::KIND_RENDER_TEXTURE) {
        GLFboRenderTexture* t = static_cast<GLFboRenderTexture*>(target);
        t->bindForDrawing();
        m_currentFramebuffer = t->getFramebuffer();
    } else {
        // The default framebuffer is rebound only when the tracked one differs, which saves a
        // redundant call.
        if (m_currentFramebuffer != 0) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            m_currentFramebuffer = 0;
        }
    }
}

void GLFboRenderTargetManager::bindTexture(ITextureObject* texture) {
    GLTexture* t = static_cast<GLTexture*>(texture);
    gl.BindTexture(t->getGLTarget(), t->getGLId());
    // Textures with mip levels beyond 0 get them regenerated from level 0 when bound, so rendered
    // contents reach the smaller levels. The binding goes to whichever texture unit is active.
    if (t->getLastMipLevel() > 0) gl.GenerateMipmap(t->getGLTarget());
}
