#include "render/device/GLTextureFormats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gltexformat {

using namespace gldevice;

namespace {

const FormatInfo kFormats[] = {
    /* PF_UNKNOWN */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, COMP_NONE, 0, false, false},
    /* PF_L8 */ {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 1, COMP_BYTE, 0, false, false},
    /* PF_A8 */ {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, 1, COMP_BYTE, 0, false, false},
    /* PF_L16 */ {GL_LUMINANCE16, GL_LUMINANCE, GL_UNSIGNED_SHORT, 2, 1, COMP_SHORT, 0, false, false},
    /* PF_BYTE_LA16 */ {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, 2, COMP_BYTE, 0, false, false},
    /* PF_BYTE_RGB24 */ {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 3, COMP_BYTE, 0, false, false},
    /* PF_BYTE_BGR24 */ {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 3, COMP_BYTE, 0, false, false},
    /* PF_BYTE_RGBA32 */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, COMP_BYTE, 0, false, false},
    /* PF_BYTE_BGRA32 */ {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, COMP_BYTE, 0, false, false},
    /* PF_DXT1 */ {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 3, COMP_NONE, 8, false, false},
    /* PF_DXT1_A */ {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 4, COMP_NONE, 8, false, false},
    /* PF_DXT3 */ {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 4, COMP_NONE, 16, false, false},
    /* PF_DXT5 */ {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 4, COMP_NONE, 16, false, false},
    /* PF_FLOAT_R16 */ {GL_LUMINANCE16F_ARB, GL_LUMINANCE, GL_HALF_FLOAT, 2, 1, COMP_HALF, 0, true, false},
    /* PF_FLOAT_RGB48 */ {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 6, 3, COMP_HALF, 0, true, false},
    /* PF_FLOAT_RGBA64 */ {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 4, COMP_HALF, 0, true, false},
    /* PF_FLOAT_R32 */ {GL_LUMINANCE32F_ARB, GL_LUMINANCE, GL_FLOAT, 4, 1, COMP_FLOAT, 0, true, false},
    /* PF_FLOAT_RGB96 */ {GL_RGB32F, GL_RGB, GL_FLOAT, 12, 3, COMP_FLOAT, 0, true, false},
    /* PF_FLOAT_RGBA128 */ {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 4, COMP_FLOAT, 0, true, false},
    /* PF_SHORT_RGBA64 */ {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, 4, COMP_SHORT, 0, false, false},
    /* PF_DEPTH16 */ {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 1, COMP_SHORT, 0, false, true},
    /* PF_DEPTH24 */ {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 1, COMP_UINT, 0, false, true},
    /* PF_DEPTH32 */ {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 1, COMP_UINT, 0, false, true},
};
const int kNumFormats = sizeof(kFormats) / sizeof(kFormats[0]);

const char* kNames[] = {"PF_UNKNOWN", "PF_L8", "PF_A8", "PF_L16", "PF_BYTE_LA16", "PF_BYTE_RGB24",
                        "PF_BYTE_BGR24", "PF_BYTE_RGBA32", "PF_BYTE_BGRA32", "PF_DXT1", "PF_DXT1_A",
                        "PF_DXT3", "PF_DXT5", "PF_FLOAT_R16", "PF_FLOAT_RGB48", "PF_FLOAT_RGBA64",
                        "PF_FLOAT_R32", "PF_FLOAT_RGB96", "PF_FLOAT_RGBA128", "PF_SHORT_RGBA64",
                        "PF_DEPTH16", "PF_DEPTH24", "PF_DEPTH32"};

float halfToFloat(uint16_t h) {
    uint32_t sign = (h & 0x8000u) << 16;
    uint32_t exp = (h >> 10) & 0x1f;
    uint32_t mant = h & 0x3ff;
    uint32_t bits;
    if (exp == 0) {
        if (mant == 0) {
            bits = sign;
        } else {
            exp = 127 - 15 + 1;
            while (!(mant & 0x400)) {
                mant <<= 1;
                --exp;
            }
            mant &= 0x3ff;
            bits = sign | (exp << 23) | (mant << 13);
        }
    } else if (exp == 31) {
        bits = sign | 0x7f800000u | (mant << 13);
    } else {
        bits = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t floatToHalf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint32_t sign = (bits >> 16) & 0x8000u;
    int32_t exp = static_cast<int32_t>((bits >> 23) & 0xff) - 127 + 15;
    uint32_t mant = bits & 0x7fffff;
    if (((bits >> 23) & 0xff) == 0xff) return static_cast<uint16_t>(sign | 0x7c00u | (mant ? 0x200u : 0u));
    if (exp >= 31) return static_cast<uint16_t>(sign | 0x7c00u);
    if (exp <= 0) {
        if (exp < -10) return static_cast<uint16_t>(sign);
        mant |= 0x800000;
        return static_cast<uint16_t>(sign | (mant >> (14 - exp)));
    }
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exp) << 10) | (mant >> 13));
}

template <typename T, typename Acc>
void downsampleTyped(const unsigned char* srcBytes, int w, int h, int d, int comps, unsigned char* dstBytes,
                     bool half) {
    const T* src = reinterpret_cast<const T*>(srcBytes);
    T* dst = reinterpret_cast<T*>(dstBytes);
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2), nd = std::max(1, d / 2);
    const int sx = w > 1 ? 1 : 0, sy = h > 1 ? 1 : 0, sz = d > 1 ? 1 : 0;
    const int samples = 8;  // a dimension of 1 repeats its sample
    for (int z = 0; z < nd; ++z)
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < comps; ++c) {
                    Acc sum = 0;
                    double fsum = 0.0;
                    for (int dz = 0; dz < 2; ++dz)
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx) {
                                int ix = x * 2 + dx * sx, iy = y * 2 + dy * sy, iz = z * 2 + dz * sz;
                                size_t at = ((static_cast<size_t>(iz) * h + iy) * w + ix) * comps + c;
                                if (half)
                                    fsum += halfToFloat(static_cast<uint16_t>(src[at]));
                                else
                                    sum += static_cast<Acc>(src[at]);
                            }
                    size_t out = ((static_cast<size_t>(z) * nh + y) * nw + x) * comps + c;
                    if (half)
                        dst[out] = static_cast<T>(floatToHalf(static_cast<float>(fsum / samples)));
                    else
                        dst[out] = static_cast<T>(sum / samples);
                }
}

}  // namespace

const FormatInfo& getFormatInfo(int format) {
    if (format < 0 || format >= kNumFormats) return kFormats[0];
    return kFormats[format];
}

bool isCompressed(int format) { return getFormatInfo(format).blockBytes != 0; }
bool isDepthFormat(int format) { return getFormatInfo(format).isDepth; }
bool isFloatFormat(int format) { return getFormatInfo(format).isFloat; }

const char* getFormatName(int format) {
    if (format < 0 || format >= kNumFormats) return "PF_UNKNOWN";
    return kNames[format];
}

size_t getMemorySize(int width, int height, int format, int depth) {
    const FormatInfo& f = getFormatInfo(format);
    if (f.blockBytes)
        return static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) * f.blockBytes;
    return static_cast<size_t>(width) * height * std::max(depth, 1) * f.bytesPerPixel;
}

void downsample(const unsigned char* src, int w, int h, int d, int format, unsigned char* dst) {
    const FormatInfo& f = getFormatInfo(format);
    switch (f.componentType) {
    case COMP_BYTE: downsampleTyped<uint8_t, uint32_t>(src, w, h, d, f.components, dst, false); break;
    case COMP_SHORT: downsampleTyped<uint16_t, uint32_t>(src, w, h, d, f.components, dst, false); break;
    case COMP_HALF: downsampleTyped<uint16_t, uint32_t>(src, w, h, d, f.components, dst, true); break;
    case COMP_UINT: downsampleTyped<uint32_t, uint64_t>(src, w, h, d, f.components, dst, false); break;
    case COMP_FLOAT: downsampleTyped<float, double>(src, w, h, d, f.components, dst, false); break;
    default: break;
    }
}

void uploadTextureData(GLenum target, int width, int height, int depth, int format, int lastMipLevel,
                       bool dataHasMipmaps, const unsigned char* data) {
    const FormatInfo& f = getFormatInfo(format);
    const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    int w = std::max(width, 1), h = std::max(height, 1), d = std::max(depth, 1);

    auto imageTarget = [&](int face) {
        return target == GL_TEXTURE_CUBE_MAP ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
    };

    if (f.blockBytes) {
        const int levels = dataHasMipmaps ? lastMipLevel : 0;
        const unsigned char* p = data;
        for (int level = 0; level <= levels; ++level) {
            const GLsizei size = static_cast<GLsizei>(getMemorySize(w, h, format, 1));
            for (int face = 0; face < faces; ++face) {
                if (target == GL_TEXTURE_1D)
                    gl.CompressedTexImage1D(target, level, f.internalFormat, w, 0, size, p);
                else if (target == GL_TEXTURE_3D)
                    gl.CompressedTexImage3D(target, level, f.internalFormat, w, h, d, 0, size * d, p);
                else
                    gl.CompressedTexImage2D(imageTarget(face), level, f.internalFormat, w, h, 0, size, p);
                p += target == GL_TEXTURE_3D ? static_cast<size_t>(size) * d : size;
            }
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            d = std::max(1, d / 2);
        }
        return;
    }

    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // When a chain is wanted but missing, each face's chain is built in
    // memory from its level 0.
    std::vector<std::vector<unsigned char>> generated(faces);
    std::vector<const unsigned char*> current(faces);
    const unsigned char* p = data;
    for (int face = 0; face < faces; ++face) {
        current[face] = p;
        p += getMemorySize(w, h, format, d);
    }
    for (int level = 0; level <= lastMipLevel; ++level) {
        const size_t levelSize = getMemorySize(w, h, format, d);
        for (int face = 0; face < faces; ++face) {
            const unsigned char* pixels = current[face];
            if (target == GL_TEXTURE_1D)
                gl.TexImage1D(target, level, f.internalFormat, w, 0, f.format, f.type, pixels);
            else if (target == GL_TEXTURE_3D)
                gl.TexImage3D(target, level, f.internalFormat, w, h, d, 0, f.format, f.type, pixels);
            else
                gl.TexImage2D(imageTarget(face), level, f.internalFormat, w, h, 0, f.format, f.type, pixels);
        }
        if (level == lastMipLevel) break;
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2), nd = std::max(1, d / 2);
        if (dataHasMipmaps) {
            // Levels follow one another, each level holding all faces.
            const unsigned char* next = current[faces - 1] + levelSize;
            for (int face = 0; face < faces; ++face) {
                current[face] = next;
                next += getMemorySize(nw, nh, format, nd);
            }
        } else {
            for (int face = 0; face < faces; ++face) {
                std::vector<unsigned char> smaller(getMemorySize(nw, nh, format, nd));
                downsample(current[face], w, h, d, format, smaller.data());
                generated[face].swap(smaller);
                current[face] = generated[face].data();
            }
        }
        w = nw;
        h = nh;
        d = nd;
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}  // namespace gltexformat
