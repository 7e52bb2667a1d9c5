/*
 * Creates and manages a GL texture object from a descriptor. The constructor normalises type and
 * size, derives the mip range, allocates or uploads storage and sets sampling parameters, all
 * while bound on a scratch texture unit. If the hardware lacks the requested format, construction
 * stops before GenTextures and m_id stays zero; unlock and readPixels then return early. A global
 * byte counter tracks texture memory, raised by the constructor and lowered by the destructor.
 */
#include "render/device/GLTexture.h"

#include "base/util/Log.h"
#include "render/device/GLRenderDevice.h"
#include "render/device/GLTextureFormats.h"

#include <algorithm>

using namespace gldevice;

// Process-wide byte totals; in this file only the texture counter changes.
uint64_t GLMemoryCounters::texture = 0;
uint64_t GLMemoryCounters::vertexBuffer = 0;
uint64_t GLMemoryCounters::indexBuffer = 0;

namespace {
// Unknown type values map to 2D, matching the constructor's normalisation.
GLenum targetFor(int type) {
    switch (type) {
    case TEXTURE_1D: return GL_TEXTURE_1D;
    case TEXTURE_3D: return GL_TEXTURE_3D;
    case TEXTURE_CUBE: return GL_TEXTURE_CUBE_MAP;
    case TEXTURE_RECT: return GL_TEXTURE_RECTANGLE;
    default: return GL_TEXTURE_2D;
    }
}

// Counts halvings until the largest side reaches 1, which is the last mip index of a full chain:
// for 256x64x1 the size goes 256, 128, ..., 1 in 8 steps, so the result is 8.
int fullChainLastLevel(int w, int h, int d) {
    int size = std::max(w, std::max(h, d));
    int levels = 0;
    while (size > 1) {
        size /= 2;
        ++levels;
    }
    return levels;
}
}  // namespace

// The min filter chooses NEAREST or LINEAR, and the mip filter chooses no mipmapping,
// _MIPMAP_NEAREST or _MIPMAP_LINEAR, with anisotropic counting as linear. For example, a linear
// mip filter with a point min filter gives GL_NEAREST_MIPMAP_LINEAR, and any unlisted min filter
// gives GL_NEAREST.
GLenum GLTexture::minFilterFor(int mipFilter, int minFilter) {
    if (minFilter == FILTER_NONE || minFilter == FILTER_POINT) {
        if (mipFilter == FILTER_POINT) return GL_NEAREST_MIPMAP_NEAREST;
        if (mipFilter == FILTER_LINEAR || mipFilter == FILTER_ANISOTROPIC) return GL_NEAREST_MIPMAP_LINEAR;
        return GL_NEAREST;
    }
    if (minFilter == FILTER_LINEAR || minFilter == FILTER_ANISOTROPIC) {
        if (mipFilter == FILTER_POINT) return GL_LINEAR_MIPMAP_NEAREST;
        if (mipFilter == FILTER_LINEAR || mipFilter == FILTER_ANISOTROPIC) return GL_LINEAR_MIPMAP_LINEAR;
        return GL_LINEAR;
    }
    return GL_NEAREST;
}

GLenum GLTexture::wrapFor(int wrap, int type) {
    // Rectangle textures take no repeating wrap mode.
    if (type == TEXTURE_RECT && (wrap == WRAP_REPEAT || wrap == WRAP_MIRRORED_REPEAT)) return GL_CLAMP_TO_EDGE;
    // Unrecognised wrap values fall back to GL_REPEAT.
    switch (wrap) {
    case WRAP_MIRRORED_REPEAT: return GL_MIRRORED_REPEAT;
    case WRAP_CLAMP_TO_EDGE: return GL_CLAMP_TO_EDGE;
    case WRAP_CLAMP_TO_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLTexture::GLTexture(IGLResourceOwner& owner, const TextureDesc& desc, const GLCapabilities& caps)
    : m_owner(owner) {
    // Any type outside the four listed is treated as 2D.
    const bool known = desc.type == TEXTURE_1D || desc.type == TEXTURE_3D || desc.type == TEXTURE_CUBE ||
                       desc.type == TEXTURE_RECT;
    m_type = known ? desc.type : TEXTURE_2D;
    m_target = targetFor(m_type);
    m_format = desc.format;
    // Zero or negative sizes become 1, so mip counting and allocation never see an empty texture;
    // depth is then forced to 1 for everything but 3D.
    m_width = desc.width > 0 ? desc.width : 1;
    m_height = desc.height > 0 ? desc.height : 1;
    m_depth = desc.depth > 0 ? desc.depth : 1;
    if (m_type != TEXTURE_3D) m_depth = 1;
    // The last level is the smaller of the requested count (capped at 64) and the full chain:
    // maxMipLevels 3 on a 256x256 texture gives 3, while maxMipLevels 20 gives 8.
    m_lastMipLevel = std::min(static_cast<int>(std::min(desc.maxMipLevels, 64u)),
                              fullChainLastLevel(m_width, m_height, m_depth));
    if (m_type == TEXTURE_RECT) m_lastMipLevel = 0;  // rectangle textures have one level
    m_renderTarget = (desc.usage & TEXTURE_USAGE_RENDER_TARGET) != 0;
    // Setup binds on this unit rather than on the drawing units; unbindScratch then leaves unit 0
    // active.
    m_scratchUnit = caps.scratchTextureUnit;

    // A compressed format without S3TC returns silently with m_id 0, so hasStorage is false and
    // the memory counter is untouched.
    if (gltexformat::isCompressed(m_format) && !caps.s3tc) return;
    if (gltexformat::isFloatFormat(m_format) && !caps.floatTextures) {
        logger() << "GLTexture::GLTexture: current video card does not support floating point textures\n";
        return;
    }
    if (m_type == TEXTURE_RECT && (!caps.rectangleTextures || gltexformat::isCompressed(m_format))) {
        logger() << "GLTexture::GLTexture: rectangle textures are not supported"
                 << (caps.rectangleTextures ? " with compressed formats\n" : "\n");
        return;
    }

    const gltexformat::FormatInfo& f = gltexformat::getFormatInfo(m_format);
    gl.GenTextures(1, &m_id);
    bindScratch();
    // The last level index: the levels the texture really has.
    gl.TexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, m_lastMipLevel);
    // Supplied data goes to uploadTextureData together with the mip range and whether the data
    // already holds the chain.
    if (desc.data) {
        gltexformat::uploadTextureData(m_target, m_width, m_height, m_depth, m_format, m_lastMipLevel,
                                       desc.dataHasMipmaps, desc.data);
    } else if (!f.blockBytes) {
        // Without data, uncompressed formats get level-0 storage with no source pointer;
        // compressed formats without data get no storage here.
        GLenum format = f.format, type = f.type;
        // With a null source only a valid transfer pair is needed and the internal format decides
        // storage, so colour render targets use RGBA bytes.
        if (m_renderTarget && !f.isDepth) {
            format = GL_RGBA;
            type = GL_UNSIGNED_BYTE;
        }
        // Cube maps allocate all six faces through targets POSITIVE_X + 0 to 5.
        const int faces = m_type == TEXTURE_CUBE ? 6 : 1;
        for (int face = 0; face < faces; ++face) {
            GLenum t = m_type == TEXTURE_CUBE ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : m_target;
            if (m_type == TEXTURE_1D)
                gl.TexImage1D(t, 0, f.internalFormat, m_width, 0, format, type, nullptr);
            else if (m_type == TEXTURE_3D)
                gl.TexImage3D(t, 0, f.internalFormat, m_width, m_height, m_depth, 0, format, type, nullptr);
            else
                gl.TexImage2D(t, 0, f.internalFormat, m_width, m_height, 0, format, type, nullptr);
        }
        // Levels below 0 exist once something fills them (the render
        // target manager or unlock generate the chain).
        if (m_lastMipLevel > 0) gl.GenerateMipmap(m_target);
    }
    // Rectangle textures get no mip filtering because they have a single level.
    const int mipFilter = m_type == TEXTURE_RECT ? FILTER_NONE : desc.mipFilter;
    gl.TexParameteri(m_target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilterFor(mipFilter, desc.minFilter)));
    gl.TexParameteri(m_target, GL_TEXTURE_MAG_FILTER,
                     (desc.magFilter == FILTER_LINEAR || desc.magFilter == FILTER_ANISOTROPIC) ? GL_LINEAR : GL_NEAREST);
    gl.TexParameteri(m_target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapFor(desc.wrapS, m_type)));
    gl.TexParameteri(m_target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapFor(desc.wrapT, m_type)));
    if (m_type == TEXTURE_3D) gl.TexParameteri(m_target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrapFor(desc.wrapR, m_type)));
    // The border colour is set only when some axis in use clamps to the border; wrapR counts only
    // for 3D.
    if (desc.wrapS == WRAP_CLAMP_TO_BORDER || desc.wrapT == WRAP_CLAMP_TO_BORDER ||
        (m_type == TEXTURE_3D && desc.wrapR == WRAP_CLAMP_TO_BORDER))
        gl.TexParameterfv(m_target, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
    // Depth formats are sampled as comparisons using LEQUAL.
    if (f.isDepth) {
        gl.TexParameteri(m_target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        gl.TexParameteri(m_target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    // The requested anisotropy is capped at the device maximum.
    if (desc.minFilter == FILTER_ANISOTROPIC || desc.magFilter == FILTER_ANISOTROPIC)
        gl.TexParameterf(m_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(desc.maxAnisotropy, caps.maxAnisotropy));
    unbindScratch();

    // Counted memory is level 0 times depth, with no mip levels or extra cube faces: at 4 bytes
    // per pixel a 256x256 texture counts 262144 bytes.
    m_memory = static_cast<unsigned>(gltexformat::getMemorySize(m_width, m_height, m_format, 1) * m_depth);
    GLMemoryCounters::texture += m_memory;
}

// The owner is notified first; the GL object is deleted and its bytes subtracted only if storage
// was created, which keeps the counter balanced with the constructor.
GLTexture::~GLTexture() {
    m_owner.resourceDestroyed(this);
    if (m_id) {
        gl.DeleteTextures(1, &m_id);
        GLMemoryCounters::texture -= m_memory;
    }
}

// Changes the active unit; callers must pair this with unbindScratch, which restores unit 0.
void GLTexture::bindScratch() const {
    gl.ActiveTexture(GL_TEXTURE0 + m_scratchUnit);
    gl.BindTexture(m_target, m_id);
}

void GLTexture::unbindScratch() const {
    gl.BindTexture(m_target, 0);
    gl.ActiveTexture(GL_TEXTURE0);
}

// Only records face and mode; the mip level is ignored and no GL call happens until unlock.
void GLTexture::lock(int face, int /*mipLevel*/, int mode) {
    m_lockFace = face;
    m_lockMode = mode;
}

// Replaces level 0 of the face chosen by the last lock with data; nothing happens without storage,
// without data, or after a read-only lock.
void GLTexture::unlock(const void* data) {
    if (!m_id || !data || m_lockMode == LOCK_READ_ONLY) return;
    const gltexformat::FormatInfo& f = gltexformat::getFormatInfo(m_format);
    // The face is taken modulo 6, so face 7 writes POSITIVE_X + 1.
    GLenum t = m_type == TEXTURE_CUBE ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + (m_lockFace % 6)) : m_target;
    bindScratch();
    // Compressed data re-specifies the whole level-0 image and does not regenerate mips.
    if (f.blockBytes) {
        GLsizei size = static_cast<GLsizei>(gltexformat::getMemorySize(m_width, m_height, m_format, 1));
        gl.CompressedTexImage2D(t, 0, f.internalFormat, m_width, m_height, 0, size, data);
    } else {
        // Alignment 1 reads rows of any byte width unpadded; 4 is restored afterwards, the GL
        // default.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (m_type == TEXTURE_1D)
            gl.TexSubImage1D(t, 0, 0, m_width, f.format, f.type, data);
        else if (m_type == TEXTURE_3D)
            gl.TexSubImage3D(t, 0, 0, 0, 0, m_width, m_height, m_depth, f.format, f.type, data);
        else
            gl.TexSubImage2D(t, 0, 0, 0, m_width, m_height, f.format, f.type, data);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Level 0 has changed, so the smaller levels are rebuilt from it.
        if (m_lastMipLevel > 0) gl.GenerateMipmap(m_target);
    }
    unbindScratch();
}

// Copies level 0 of one face, taken modulo 6, into buffer, which must hold the whole level;
// returns false only when there is no storage or no buffer.
bool GLTexture::readPixels(void* buffer, int face) {
    if (!m_id || !buffer) return false;
    const gltexformat::FormatInfo& f = gltexformat::getFormatInfo(m_format);
    GLenum t = m_type == TEXTURE_CUBE ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + (face % 6)) : m_target;
    bindScratch();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (f.blockBytes)
        gl.GetCompressedTexImage(t, 0, buffer);
    else
        gl.GetTexImage(t, 0, f.format, f.type, buffer);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    unbindScratch();
    return true;
}
