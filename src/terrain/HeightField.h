#pragma once
#include "base/3d/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImageData;

// The terrain's samples: N x N unsigned 16-bit heights, row-major (row =
// z index, column = x index; image row 0 is z = 0, the image is not
// flipped). A world height is raw x height factor. Answers the height and
// normal queries of the terrain, its detail layers and its physics.
class HeightField {
public:
    // Reads the samples of a height-map image: one 16-bit channel gives
    // the value, one 8-bit channel the byte (not scaled up), two or more
    // channels first x 256 + second. A side of 2^k is padded to 2^k + 1 (the
    // new row and column repeat their neighbours, the corner is the integer
    // mean of its two neighbours); a side that is neither 2^k nor 2^k + 1,
    // or a non-square image, is refused with the terrain's message naming
    // `fileName`.
    bool load(const ImageData& image, const std::string& fileName);
    // Samples from memory (size x size values; tools and tests).
    bool assign(int size, std::vector<uint16_t> samples);
    void clear();

    bool isEmpty() const { return m_size == 0; }
    // N, the samples per side.
    int getSize() const { return m_size; }
    uint16_t getRaw(int x, int z) const { return m_samples[static_cast<size_t>(z) * m_size + x]; }
    const uint16_t* getSamples() const { return m_samples.data(); }
    uint16_t getMinRaw() const { return m_min; }
    uint16_t getMaxRaw() const { return m_max; }

    // height scale x the float nearest 1/65535.
    void setHeightScale(float heightScale);
    float getHeightFactor() const { return m_heightFactor; }
    // The factor applied to the Sobel differences of the normals
    // (0.1 x units per pixel).
    void setUnitsPerPixel(float unitsPerPixel) { m_normalFactor = 0.1f * unitsPerPixel; }

    float getHeightAtPixel(int x, int z) const { return getRaw(x, z) * m_heightFactor; }
    // Bilinear between the four samples around (fx, fz); 0 when fx or fz is
    // negative or above N. Indices clamp to N - 1 (so fx = N answers the
    // last column), and a corner outside the map takes the value at the
    // lower corner.
    float getInterpolatedHeight(float fx, float fz) const;
    // The unnormalised normal (sx x f, 1, sz x f) of a sample from the
    // Sobel differences sx, sz of its neighbours (clamped at the border),
    // times the height factor; f = 0.1 x units per pixel.
    Vector3 getNormalAt(int x, int z) const;
    // Bilinear between the four corner normals (a corner outside the map
    // takes the neighbouring one inside); (0, 1, 0) outside the bounds of
    // getInterpolatedHeight. Not normalised.
    Vector3 getInterpolatedNormal(float fx, float fz) const;

    // The sides a height map may have: 2^k + 1 (kept) or 2^k (padded).
    static int paddedSize(int side);

private:
    // Written so that a NaN is outside.
    bool inBounds(float fx, float fz) const {
        const float n = static_cast<float>(m_size);
        return fx >= 0.0f && fz >= 0.0f && fx <= n && fz <= n;
    }
    void updateRange();

    int m_size = 0;
    std::vector<uint16_t> m_samples;
    uint16_t m_min = 0, m_max = 0;
    float m_heightFactor = 0.0f;
    float m_normalFactor = 0.16f;
};
