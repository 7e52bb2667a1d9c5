/*
 * Translates the engine's pixel-format descriptions into the GL enums and sizes the device needs,
 * and routes texture uploads through the shared TextureUpload planner. A table built on first use
 * holds one row per format, and invalid formats read the PF_UNKNOWN row. For an upload, the
 * planner is given a sink whose callbacks issue the matching TexImage or CompressedTexImage call
 * for each level and face.
 */
#include "render/device/GLTextureFormats.h"

#include "base/3d/TextureUpload.h"

#include <algorithm>
#include <cstdint>

namespace gltexformat {

using namespace gldevice;

namespace {

// The foundation's rows in the shape the device reads them.
struct FormatTable {
    FormatInfo rows[PF_COUNT];
    // Each row is filled once; blockBytes holds the byte size of one 4x4 block for compressed
    // formats and 0 otherwise, and the rest of the code uses it as the compressed flag.
    FormatTable() {
        for (int format = 0; format < PF_COUNT; ++format) {
            const PixelFormatInfo& p = PixelFormatUtil::getInfo(format);
            const bool compressed = PixelFormatUtil::isCompressed(format);
            FormatInfo& f = rows[format];
            f.internalFormat = p.glInternalFormat;
            // Storage of an unknown format is allocated as RGBA bytes.
            f.format = p.glPixelFormat ? p.glPixelFormat : GL_RGBA;
            f.type = p.glComponentType;
            f.bytesPerPixel = p.bytesPerPixel;
            f.components = p.componentCount;
            f.blockBytes = compressed ? static_cast<int>(PixelFormatUtil::getMemorySize(4, 4, format, 1)) : 0;
            f.isFloat = PixelFormatUtil::isFloat(format);
            f.isDepth = PixelFormatUtil::isDepth(format);
        }
    }
};

// Function-local static, so the table is built on the first call and C++11 makes its
// initialisation thread-safe.
const FormatTable& table() {
    static const FormatTable instance;
    return instance;
}

// The GL calls of a planned upload.
class GLLevelSink : public TextureUpload::ILevelSink {
public:
    // m_info refers into the static table, which outlives the sink.
    GLLevelSink(GLenum target, int format) : m_target(target), m_info(getFormatInfo(format)) {}

    void setUnpackAlignment(int bytes) override { gl.PixelStorei(GL_UNPACK_ALIGNMENT, bytes); }

    // For cube maps the image's face index selects the face target; every other target uses the
    // texture's own target for each image.
    void uploadImage(const TextureUpload::Image& image, bool compressed) override {
        const GLenum target = m_target == GL_TEXTURE_CUBE_MAP
                                  ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + image.face)
                                  : m_target;
        // Compressed calls pass this byte size, while uncompressed calls pass the row's transfer
        // format and type instead.
        const GLsizei size = static_cast<GLsizei>(image.size);
        const GLenum internal = m_info.internalFormat;
        if (compressed) {
            if (m_target == GL_TEXTURE_1D)
                gl.CompressedTexImage1D(target, image.level, internal, image.width, 0, size, image.data);
            else if (m_target == GL_TEXTURE_3D)
                gl.CompressedTexImage3D(target, image.level, internal, image.width, image.height, image.depth, 0,
                                        size, image.data);
            else
                gl.CompressedTexImage2D(target, image.level, internal, image.width, image.height, 0, size, image.data);
            return;
        }
        if (m_target == GL_TEXTURE_1D)
            gl.TexImage1D(target, image.level, internal, image.width, 0, m_info.format, m_info.type, image.data);
        else if (m_target == GL_TEXTURE_3D)
            gl.TexImage3D(target, image.level, internal, image.width, image.height, image.depth, 0, m_info.format,
                          m_info.type, image.data);
        else
            gl.TexImage2D(target, image.level, internal, image.width, image.height, 0, m_info.format, m_info.type,
                          image.data);
    }

private:
    GLenum m_target;
    const FormatInfo& m_info;
};

// Rectangle and any other target are planned as 2D.
int textureTypeOf(GLenum target) {
    switch (target) {
        case GL_TEXTURE_1D: return TextureUpload::Type1D;
        case GL_TEXTURE_3D: return TextureUpload::Type3D;
        case GL_TEXTURE_CUBE_MAP: return TextureUpload::TypeCube;
        default: return TextureUpload::Type2D;
    }
}

}  // namespace

const FormatInfo& getFormatInfo(int format) {
    // Invalid format numbers read the PF_UNKNOWN row instead of indexing outside the table.
    return table().rows[PixelFormatUtil::isValid(format) ? format : PF_UNKNOWN];
}

bool isCompressed(int format) { return getFormatInfo(format).blockBytes != 0; }
bool isDepthFormat(int format) { return getFormatInfo(format).isDepth; }
bool isFloatFormat(int format) { return getFormatInfo(format).isFloat; }
const char* getFormatName(int format) { return PixelFormatUtil::getInfo(format).name; }

size_t getMemorySize(int width, int height, int format, int depth) {
    // Depth below 1 counts as 1, so 2D callers may pass 0.
    return static_cast<size_t>(PixelFormatUtil::getMemorySize(width, height, format, std::max(depth, 1)));
}

// Writes the next smaller mip level of src into dst using the planner's reduction.
void downsample(const unsigned char* src, int w, int h, int d, int format, unsigned char* dst) {
    TextureUpload::generateNextLevel(src, w, h, d, format, dst);
}

// Builds a sink for this target and format, then lets the planner walk the levels and faces and
// call back into it.
void uploadTextureData(GLenum target, int width, int height, int depth, int format, int lastMipLevel,
                       bool dataHasMipmaps, const unsigned char* data) {
    GLLevelSink sink(target, format);
    // The texture descriptor carries no size: its creator vouches for the
    // layout it describes.
    TextureUpload::uploadTextureData(width, height, textureTypeOf(target), depth, format, lastMipLevel, dataHasMipmaps,
                                     data, SIZE_MAX, sink);
}

}  // namespace gltexformat
