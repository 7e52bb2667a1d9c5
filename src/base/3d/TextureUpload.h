#pragma once
#include "base/3d/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The part of a texture upload that needs no GL: which level and face gets
// which bytes, with a mip chain generated in memory when one is wanted but
// the data has none. The render device walks `getImages()` and passes each
// image to glTexImage*/glCompressedTexImage* (unpack alignment 1 for
// uncompressed formats, 4 afterwards).
//
// Data layout: rows packed without padding; levels from the largest down;
// for a cube map the six faces of a level follow one another (+X, -X, +Y,
// -Y, +Z, -Z).
class TextureUpload {
public:
    struct Image;

    // What the render device does with a planned upload: its GL calls.
    class ILevelSink {
    public:
        virtual ~ILevelSink() = default;
        virtual void setUnpackAlignment(int bytes) = 0;
        // glTexImage* (or glCompressedTexImage*) of one level and face.
        virtual void uploadImage(const Image& image, bool compressed) = 0;
    };

    // Texture types, numbered as the render device numbers them.
    enum Type { Type1D = 1, Type2D = 2, Type3D = 3, TypeCube = 4 };

    struct Image {
        int level;
        int face;  // 0..5 for cube maps, else 0
        int width, height, depth;
        const uint8_t* data;
        size_t size;
    };

    // Plans the upload of levels 0..lastMipLevel. False when the format is
    // unknown or `dataSize` is too small for what must be read; no image is
    // planned then.
    bool prepare(int width, int height, int type, int depth, int format, int lastMipLevel, bool dataHasMipmaps,
                 const void* data, size_t dataSize);

    const std::vector<Image>& getImages() const { return m_images; }

    // The whole upload routine: plans, then hands every image to the sink,
    // uncompressed ones between an unpack alignment of 1 and the default 4.
    // False (and no call) when the plan fails.
    static bool uploadTextureData(int width, int height, int type, int depth, int format, int lastMipLevel,
                                  bool dataHasMipmaps, const void* data, size_t dataSize, ILevelSink& sink);
    bool isCompressed() const { return m_compressed; }

    // Writes the next level of a uncompressed image: each texel is the
    // average, rounded down for integer channels, of the 2 x 2 (x 2 for
    // depth > 1) block above it, a dimension of 1 repeating its sample.
    // Channels are averaged in the format's own type (byte, 16-bit, 32-bit,
    // half or single float). `dst` must hold getMemorySize of the halved
    // size. False for compressed or unknown formats.
    static bool generateNextLevel(const void* src, int width, int height, int depth, int format, void* dst);

    // Reorders cube data stored face by face (every level of +X, then of -X,
    // ...), as DDS files hold it, into the level-by-level order above.
    static bool cubeFacesToLevelMajor(const void* src, size_t srcSize, int width, int height, int format,
                                      int lastMipLevel, std::vector<uint8_t>& dst);

private:
    std::vector<Image> m_images;
    std::vector<uint8_t> m_generated;
    bool m_compressed = false;
};
