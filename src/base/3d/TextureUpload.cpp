/*
 * Plans and performs texture uploads without GL. prepare checks the data size, lists one Image per
 * level and face in level-then-face order, and builds missing uncompressed levels with
 * generateNextLevel into a single owned buffer. uploadTextureData runs prepare on a local object
 * and passes each image to an ILevelSink between unpack-alignment calls. cubeFacesToLevelMajor
 * reorders face-major cube data into the layout prepare reads.
 */
#include "base/3d/TextureUpload.h"

#include "base/3d/PixelConversion.h"
#include "base/3d/PixelFormatUtil.h"

#include <algorithm>
#include <cstring>

namespace {

// Halves a size, never below 1: 5 gives 2, and 1 gives 1.
int half(int size) { return std::max(1, size / 2); }

enum class Channel { Byte, Short, Int, Half, Float };

// Derives the channel type from the format and the channel count from its bytes per pixel, e.g.
// PF_FLOAT_RGBA64 gives 8 / 2 = 4 half channels. Depth 24 and 32 always count as one 32-bit
// channel, and unlisted formats as one byte per channel.
bool channelLayout(int format, Channel& channel, int& channels) {
    if (!PixelFormatUtil::isValid(format) || PixelFormatUtil::isCompressed(format)) return false;
    const int bytes = PixelFormatUtil::getBytesPerPixel(format);
    if (bytes == 0) return false;
    switch (format) {
        case PF_L16:
        case PF_SHORT_RGBA64:
        case PF_DEPTH16: channel = Channel::Short; channels = bytes / 2; return true;
        case PF_DEPTH24:
        case PF_DEPTH32: channel = Channel::Int; channels = 1; return true;
        case PF_FLOAT_R16:
        case PF_FLOAT_RGB48:
        case PF_FLOAT_RGBA64: channel = Channel::Half; channels = bytes / 2; return true;
        case PF_FLOAT_R32:
        case PF_FLOAT_RGB96:
        case PF_FLOAT_RGBA128: channel = Channel::Float; channels = bytes / 4; return true;
        default: channel = Channel::Byte; channels = bytes; return true;
    }
}

// memcpy reads a value from any byte position without an alignment requirement.
template <typename T>
T load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
void store(uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof(T));
}

// Reads channel c of the 8 (possibly repeated) samples and writes their
// average.
void average(const uint8_t* const samples[8], int c, Channel channel, uint8_t* out) {
    switch (channel) {
        case Channel::Byte: {
            // Eight bytes sum to at most 2040, so an unsigned sum cannot overflow.
            unsigned sum = 0;
            for (int i = 0; i < 8; ++i) sum += samples[i][c];
            out[c] = static_cast<uint8_t>(sum / 8);
            break;
        }
        case Channel::Short: {
            uint32_t sum = 0;
            for (int i = 0; i < 8; ++i) sum += load<uint16_t>(samples[i] + 2 * c);
            store<uint16_t>(out + 2 * c, static_cast<uint16_t>(sum / 8));
            break;
        }
        case Channel::Int: {
            // A 64-bit sum holds eight full 32-bit values.
            uint64_t sum = 0;
            for (int i = 0; i < 8; ++i) sum += load<uint32_t>(samples[i] + 4 * c);
            store<uint32_t>(out + 4 * c, static_cast<uint32_t>(sum / 8));
            break;
        }
        case Channel::Half: {
            float sum = 0;
            // Halves are averaged in float and rounded back to half once.
            for (int i = 0; i < 8; ++i) sum += pixelconversion::halfToFloat(load<uint16_t>(samples[i] + 2 * c));
            store<uint16_t>(out + 2 * c, pixelconversion::floatToHalf(sum / 8));
            break;
        }
        case Channel::Float: {
            float sum = 0;
            for (int i = 0; i < 8; ++i) sum += load<float>(samples[i] + 4 * c);
            store<float>(out + 4 * c, sum / 8);
            break;
        }
    }
}

}  // namespace

bool TextureUpload::generateNextLevel(const void* src, int width, int height, int depth, int format, void* dst) {
    Channel channel;
    int channels;
    if (!src || !dst || width < 1 || height < 1 || depth < 1 || !channelLayout(format, channel, channels)) return false;
    const size_t bpp = static_cast<size_t>(PixelFormatUtil::getBytesPerPixel(format));
    const int nw = half(width), nh = half(height), nd = half(depth);
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    // Texels are stored slice by slice, then row by row: the index is ((z * height + y) * width +
    // x) * bpp.
    auto texel = [&](int x, int y, int z) {
        return in + ((static_cast<size_t>(z) * height + y) * width + x) * bpp;
    };
    for (int z = 0; z < nd; ++z) {
        // The clamp repeats the last sample along a dimension of 1: for depth 1, z0 = z1 = 0.
        const int z0 = std::min(2 * z, depth - 1), z1 = std::min(2 * z + 1, depth - 1);
        for (int y = 0; y < nh; ++y) {
            const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
                // A 2-D level repeats its single slice: the same average as
                // the 2 x 2 block.
                const uint8_t* samples[8] = {texel(x0, y0, z0), texel(x1, y0, z0), texel(x0, y1, z0),
                                             texel(x1, y1, z0), texel(x0, y0, z1), texel(x1, y0, z1),
                                             texel(x0, y1, z1), texel(x1, y1, z1)};
                // The output uses the same layout at the halved size.
                uint8_t* target = out + ((static_cast<size_t>(z) * nh + y) * nw + x) * bpp;
                for (int c = 0; c < channels; ++c) average(samples, c, channel, target);
            }
        }
    }
    return true;
}

bool TextureUpload::prepare(int width, int height, int type, int depth, int format, int lastMipLevel,
                            bool dataHasMipmaps, const void* data, size_t dataSize) {
    // Both lists are cleared first, so a failed plan leaves no images.
    m_images.clear();
    m_generated.clear();
    if (!PixelFormatUtil::isValid(format) || format == PF_UNKNOWN || !data) return false;
    m_compressed = PixelFormatUtil::isCompressed(format);
    width = std::max(width, 1);
    // 1-D textures force height 1, and non-3-D textures force depth 1.
    height = type == Type1D ? 1 : std::max(height, 1);
    depth = type == Type3D ? std::max(depth, 1) : 1;
    const int faces = type == TypeCube ? 6 : 1;
    // Clamps the last level to [0, chain length - 1].
    const int lastLevel = std::min(std::max(lastMipLevel, 0), PixelFormatUtil::getFullMipChainLength(width, height, depth) - 1);
    // Without a chain in the data: compressed formats upload level 0 only,
    // uncompressed ones get their chain generated below.
    const int lastLevelInData = dataHasMipmaps ? lastLevel : 0;
    // Example: an uncompressed 4 x 4 2-D texture with lastMipLevel 2 and no chain in the data
    // reads level 0 and generates levels 1 and 2.
    const int levels = m_compressed && !dataHasMipmaps ? 1 : lastLevel + 1;

    // Check that the data holds every level it is supposed to hold.
    uint64_t needed = 0;
    for (int level = 0, w = width, h = height, d = depth; level <= lastLevelInData; ++level) {
        // Compressed sizes are always taken at depth 1.
        needed += PixelFormatUtil::getMemorySize(w, h, format, m_compressed ? 1 : d) * faces;
        w = half(w), h = half(h), d = half(d);
    }
    if (needed > dataSize) return false;

    const auto* bytes = static_cast<const uint8_t*>(data);
    // The buffer is sized once, before any pointer into it is stored in m_images; resizing it
    // later would leave those pointers dangling.
    if (levels > lastLevelInData + 1) {
        // Room for the generated levels 1..last, all faces, in upload order.
        uint64_t generatedSize = 0;
        for (int level = 1, w = half(width), h = half(height), d = half(depth); level < levels; ++level) {
            generatedSize += PixelFormatUtil::getMemorySize(w, h, format, d) * faces;
            w = half(w), h = half(h), d = half(d);
        }
        m_generated.resize(static_cast<size_t>(generatedSize));
    }

    size_t dataOffset = 0;
    size_t generatedOffset = 0;
    // Each face's generated level is made from that face's level above it.
    std::vector<const uint8_t*> previous(faces, nullptr);
    int pw = width, ph = height, pd = depth;  // size of the level above
    for (int level = 0, w = width, h = height, d = depth; level < levels; ++level) {
        const size_t size = static_cast<size_t>(PixelFormatUtil::getMemorySize(w, h, format, m_compressed ? 1 : d));
        for (int face = 0; face < faces; ++face) {
            const uint8_t* pixels;
            if (level <= lastLevelInData) {
                pixels = bytes + dataOffset;
                dataOffset += size;
            } else {
                uint8_t* target = m_generated.data() + generatedOffset;
                generatedOffset += size;
                generateNextLevel(previous[face], pw, ph, pd, format, target);
                pixels = target;
            }
            previous[face] = pixels;
            m_images.push_back({level, face, w, h, d, pixels, size});
        }
        pw = w, ph = h, pd = d;
        w = half(w), h = half(h), d = half(d);
    }
    return true;
}

bool TextureUpload::uploadTextureData(int width, int height, int type, int depth, int format, int lastMipLevel,
                                      bool dataHasMipmaps, const void* data, size_t dataSize, ILevelSink& sink) {
    // The images may point into this local object's generated buffer, so every upload happens
    // before it goes out of scope.
    TextureUpload upload;
    if (!upload.prepare(width, height, type, depth, format, lastMipLevel, dataHasMipmaps, data, dataSize))
        return false;
    // Rows are packed without padding.
    if (!upload.isCompressed()) sink.setUnpackAlignment(1);
    for (const Image& image : upload.getImages()) sink.uploadImage(image, upload.isCompressed());
    if (!upload.isCompressed()) sink.setUnpackAlignment(4);
    return true;
}

// Source face f starts at f * faceSize, and its level l lies levelOffset bytes further; the output
// puts all six faces of level 0 first, then level 1, and so on.
bool TextureUpload::cubeFacesToLevelMajor(const void* src, size_t srcSize, int width, int height, int format,
                                          int lastMipLevel, std::vector<uint8_t>& dst) {
    if (!src || !PixelFormatUtil::isValid(format) || format == PF_UNKNOWN || lastMipLevel < 0) return false;
    std::vector<size_t> levelSizes;
    size_t faceSize = 0;
    // Sizes of levels 0..lastMipLevel of one face, at depth 1, with width and height at least 1.
    for (int level = 0, w = std::max(width, 1), h = std::max(height, 1); level <= lastMipLevel; ++level) {
        levelSizes.push_back(static_cast<size_t>(PixelFormatUtil::getMemorySize(w, h, format, 1)));
        faceSize += levelSizes.back();
        w = half(w), h = half(h);
    }
    // Fails before dst is resized when the source is too short for six faces.
    if (faceSize * 6 > srcSize) return false;
    dst.resize(faceSize * 6);
    const auto* in = static_cast<const uint8_t*>(src);
    size_t out = 0;
    size_t levelOffset = 0;
    for (size_t level = 0; level < levelSizes.size(); ++level) {
        for (int face = 0; face < 6; ++face) {
            std::memcpy(dst.data() + out, in + face * faceSize + levelOffset, levelSizes[level]);
            out += levelSizes[level];
        }
        levelOffset += levelSizes[level];
    }
    return true;
}
