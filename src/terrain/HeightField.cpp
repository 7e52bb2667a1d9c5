/*
 * Builds and queries a square grid of 16-bit height samples; load and assign fill the grid and
 * then record its raw min and max. World heights and normals are raw samples times the factor from
 * setHeightScale, so it must be set before queries give world values. Normals are also scaled by
 * the factor from setUnitsPerPixel. The interpolated queries first reject points outside 0 ... N,
 * then clamp their sample indices to N - 1.
 */
#include "terrain/HeightField.h"

#include "base/util/Log.h"
#include "resource/image/ImageData.h"

#include <algorithm>
#include <cstring>

namespace {

// Zero and negatives are rejected; v & (v - 1) clears the lowest set bit, which leaves 0 only when
// v has a single bit set.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// A 16-bit sample of the image's bytes (host order).
uint16_t sampleAt(const uint8_t* bytes, size_t index) {
    uint16_t v;
    // memcpy reads the two bytes without assuming the image data is 2-byte aligned.
    std::memcpy(&v, bytes + index * 2, sizeof(v));
    return v;
}

}  // namespace

int HeightField::paddedSize(int side) {
    // 512 gives 513 (padded); 513 gives 513 because 512 is a power of two; 600 gives 0, and load
    // refuses the map.
    if (isPowerOfTwo(side)) return side + 1;
    if (side >= 2 && isPowerOfTwo(side - 1)) return side;
    return 0;
}

void HeightField::clear() {
    m_size = 0;
    m_samples.clear();
    // shrink_to_fit releases the sample memory, not just the element count.
    m_samples.shrink_to_fit();
    m_min = m_max = 0;
}

void HeightField::setHeightScale(float heightScale) {
    // Raw 65535 maps to the full height scale: with a scale of 6553.6, a top sample is 6553.6
    // units high.
    m_heightFactor = heightScale * static_cast<float>(1.0 / 65535.0);
}

bool HeightField::load(const ImageData& image, const std::string& fileName) {
    // Clearing first means every refusal below leaves the field empty.
    clear();
    if (image.width != image.height) {
        logger() << "load heightmap '" << fileName << "': height must equal width\n";
        return false;
    }
    const int n = image.width;
    const int size = paddedSize(n);
    if (size == 0) {
        logger() << "load heightmap '" << fileName << "': width must either be n^2 or n^2+1\n";
        return false;
    }
    const int channels = image.channels;
    const bool sixteen = image.componentType == ImageData::ComponentShort;
    const size_t bytesPerSample = sixteen ? 2 : 1;
    if (channels < 1 || image.isCompressed() ||
        image.data.size() < static_cast<size_t>(n) * n * channels * bytesPerSample) {
        logger() << "faild to load heightmap '" << fileName << "'\n";
        return false;
    }
    m_size = size;
    m_samples.assign(static_cast<size_t>(size) * size, 0);
    const uint8_t* bytes = image.data.data();
    for (int z = 0; z < n; ++z) {
        uint16_t* row = m_samples.data() + static_cast<size_t>(z) * size;
        const size_t first = static_cast<size_t>(z) * n * channels;
        for (int x = 0; x < n; ++x) {
            const size_t p = first + static_cast<size_t>(x) * channels;
            uint16_t value;
            if (channels == 1) {
                value = sixteen ? sampleAt(bytes, p) : bytes[p];
            } else if (sixteen) {
                // Two 16-bit channels: their high bytes, as 8-bit channels.
                value = static_cast<uint16_t>((sampleAt(bytes, p) >> 8) * 256 + (sampleAt(bytes, p + 1) >> 8));
            } else {
                // Two 8-bit channels: a first value of 200 and a second of 16 give 200 x 256 + 16
                // = 51216; any channel after the second is ignored.
                value = static_cast<uint16_t>(bytes[p] * 256 + bytes[p + 1]);
            }
            row[x] = value;
        }
    }
    // Only a 2^k image reaches this branch. Its extra row z = n and column x = n are still 0 from
    // assign, and here they copy the last real row and column.
    if (size == n + 1) {
        for (int x = 0; x < n; ++x) m_samples[static_cast<size_t>(n) * size + x] = getRaw(x, n - 1);
        for (int z = 0; z < n; ++z) m_samples[static_cast<size_t>(z) * size + n] = getRaw(n - 1, z);
        const int left = getRaw(n - 1, n), upper = getRaw(n, n - 1);
        // The corner averages the two padded samples next to it, computed in int so that adding
        // two 65535s does not overflow.
        m_samples[static_cast<size_t>(n) * size + n] = static_cast<uint16_t>((left + upper) / 2);
    }
    updateRange();
    return true;
}

bool HeightField::assign(int size, std::vector<uint16_t> samples) {
    clear();
    // A failed check leaves the field cleared and the samples unused.
    if (size < 2 || samples.size() != static_cast<size_t>(size) * size) return false;
    m_size = size;
    m_samples = std::move(samples);
    updateRange();
    return true;
}

void HeightField::updateRange() {
    if (m_samples.empty()) return;
    const auto range = std::minmax_element(m_samples.begin(), m_samples.end());
    m_min = *range.first;
    m_max = *range.second;
}

float HeightField::getInterpolatedHeight(float fx, float fz) const {
    // Worked case: fx = 2.25 and fz = 3.5 give x = 2, z = 3, tx = 0.25 and tz = 0.5; the samples
    // blend along x first, then along z.
    if (m_size == 0 || !inBounds(fx, fz)) return 0.0f;
    const int last = m_size - 1;
    const int x = std::min(static_cast<int>(fx), last), z = std::min(static_cast<int>(fz), last);
    const float tx = fx - static_cast<float>(x), tz = fz - static_cast<float>(z);
    const float h00 = getRaw(x, z);
    // On the last column or row, the missing neighbour samples take h00 instead of reading outside
    // the grid.
    const float h10 = x < last ? getRaw(x + 1, z) : h00;
    const float h01 = z < last ? getRaw(x, z + 1) : h00;
    const float h11 = x < last && z < last ? getRaw(x + 1, z + 1) : h00;
    const float top = h00 + (h10 - h00) * tx, bottom = h01 + (h11 - h01) * tx;
    return (top + (bottom - top) * tz) * m_heightFactor;
}

Vector3 HeightField::getNormalAt(int x, int z) const {
    const int last = m_size - 1;
    const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, last);
    const int z0 = std::max(z - 1, 0), z1 = std::min(z + 1, last);
    // Left column minus right column, weighted 1, 2, 1. A rise toward +x gives a negative sx,
    // which tilts the normal toward -x, away from the uphill side.
    const int sx = (getRaw(x0, z0) + 2 * getRaw(x0, z) + getRaw(x0, z1)) -
                   (getRaw(x1, z0) + 2 * getRaw(x1, z) + getRaw(x1, z1));
    const int sz = (getRaw(x0, z0) + 2 * getRaw(x, z0) + getRaw(x1, z0)) -
                   (getRaw(x0, z1) + 2 * getRaw(x, z1) + getRaw(x1, z1));
    // At the border the clamped neighbours make the difference span one sample step instead of
    // two.
    const float k = m_heightFactor * m_normalFactor;
    return Vector3(static_cast<float>(sx) * k, 1.0f, static_cast<float>(sz) * k);
}

Vector3 HeightField::getInterpolatedNormal(float fx, float fz) const {
    if (m_size == 0 || !inBounds(fx, fz)) return Vector3(0.0f, 1.0f, 0.0f);
    const int last = m_size - 1;
    const int x = std::min(static_cast<int>(fx), last), z = std::min(static_cast<int>(fz), last);
    // x1 and z1 clamp, so a point on the last row or column reuses its own sample's normal for the
    // corner outside the map.
    const int x1 = std::min(x + 1, last), z1 = std::min(z + 1, last);
    const float tx = fx - static_cast<float>(x), tz = fz - static_cast<float>(z);
    const Vector3 n00 = getNormalAt(x, z), n10 = getNormalAt(x1, z), n01 = getNormalAt(x, z1),
                  n11 = getNormalAt(x1, z1);
    const Vector3 top = n00 + (n10 - n00) * tx, bottom = n01 + (n11 - n01) * tx;
    return top + (bottom - top) * tz;
}
