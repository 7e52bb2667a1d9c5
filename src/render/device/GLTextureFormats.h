#pragma once
// How each PixelFormat is stored in OpenGL, memory sizes, and the upload of
// all mip levels and cube faces (with an in-memory mip chain when one is
// wanted but missing). Kept inside the device until the foundation's pixel
// format table provides the upload routine.

#include "render/device/GLFunctions.h"
#include "render/device/PixelFormat.h"

#include <cstddef>

namespace gltexformat {

enum ComponentType { COMP_NONE, COMP_BYTE, COMP_SHORT, COMP_HALF, COMP_FLOAT, COMP_UINT };

struct FormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    int bytesPerPixel;  // 0 for block-compressed formats
    int components;
    ComponentType componentType;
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
// level follow one another) to the texture bound on `target`.
void uploadTextureData(GLenum target, int width, int height, int depth, int format, int lastMipLevel,
                       bool dataHasMipmaps, const unsigned char* data);

}  // namespace gltexformat
