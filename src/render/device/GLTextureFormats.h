#pragma once
// How each PixelFormat is stored in OpenGL, read from the foundation's
// pixel format table, and the GL side of the texture upload (the plan of
// levels, faces and generated mip levels is the foundation's
// TextureUpload).

#include "render/device/GLFunctions.h"
#include "render/device/PixelFormat.h"

#include <cstddef>

namespace gltexformat {

struct FormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    int bytesPerPixel;  // 0 for block-compressed formats
    int components;
    int blockBytes;  // 8 or 16 for DXT formats, else 0
    bool isFloat;
    bool isDepth;
};

// PF_UNKNOWN's entry for values outside the table.
const FormatInfo& getFormatInfo(int format);
bool isCompressed(int format);
bool isDepthFormat(int format);
bool isFloatFormat(int format);
const char* getFormatName(int format);

// Bytes of one image (one face, one level).
size_t getMemorySize(int width, int height, int format, int depth);

// Builds the next smaller level: every texel the rounded-down average of
// the 2 x 2 (x 2) block above it; a dimension of 1 repeats its sample.
void downsample(const unsigned char* src, int w, int h, int d, int format, unsigned char* dst);

// Uploads levels 0..lastMipLevel from data (largest first; cube faces of a
// level follow one another) to the texture bound on `target`, generating
// the missing levels in memory when the data has no chain.
void uploadTextureData(GLenum target, int width, int height, int depth, int format, int lastMipLevel,
                       bool dataHasMipmaps, const unsigned char* data);

}  // namespace gltexformat
