/*
 * Reads and writes a window of channels (offset, count) of one DensityMap, summing values over
 * pixel spans or float rectangles. Each view carries a type index to compare with, a type index to
 * write, a shift added to every value read, and a test that setMasked applies to another view's
 * channels. get and set read each pixel's bits as one run and pick fields out with masks, while
 * setMasked and getRegion go through the map's per-pixel accessors. Every operation first passes
 * checkChannels, and the writes end in notify, which forwards the changed rectangle to the map's
 * listeners.
 */
#include "terrain/DensityMapChannels.h"

#include "base/util/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

uint32_t maskOf(int bits) { return static_cast<uint32_t>(BitVector::maskOf(bits)); }

// Saturating arithmetic for sums over huge rectangles.
long long addSat(long long a, long long b) {
    // Only a positive addend can overflow here; the sums it serves are never negative.
    if (b > 0 && a > LLONG_MAX - b) return LLONG_MAX;
    return a + b;
}
long long mulSat(long long a, long long b) {
    if (a == 0 || b == 0) return 0;
    // Both factors are non-negative where it is used, so one division tells whether the product
    // would pass LLONG_MAX.
    if (a > LLONG_MAX / b) return LLONG_MAX;
    return a * b;
}

// floor(v + 0.5) within +-2^40, far beyond any map.
long long roundClamped(float v) {
    // Halves round up: 2.5 gives 3 and -2.5 gives -2; a NaN fails the first test and comes out as
    // the lower limit.
    const double r = std::floor(static_cast<double>(v) + 0.5);
    const double limit = 1099511627776.0;
    if (!(r > -limit)) return -static_cast<long long>(limit);
    if (r > limit) return static_cast<long long>(limit);
    return static_cast<long long>(r);
}

}  // namespace

// Any negative type index becomes -1, which switches both the compare and the type write off.
DensityMapChannels::DensityMapChannels(DensityMap* map, int channelOffset, int channelCount, int typeIndex)
    : m_map(map),
      m_offset(channelOffset),
      m_count(channelCount),
      m_typeIndex(typeIndex < 0 ? -1 : typeIndex),
      m_newTypeIndex(m_typeIndex),
      m_compareTypeIndex(m_typeIndex) {}

void DensityMapChannels::setNewTypeIndexMode(int mode) {
    // Mode 1 writes no type index, mode 2 writes 0, any other mode writes the view's own type
    // index.
    m_newTypeIndex = mode == 1 ? -1 : (mode == 2 ? 0 : m_typeIndex);
}

void DensityMapChannels::setTypeIndexCompareMode(int mode) { m_compareTypeIndex = mode == 1 ? -1 : m_typeIndex; }

void DensityMapChannels::setMaskParams(const char* compare, int value) {
    // Only the exact text "greater" selects the greater-than test; null or any other text selects
    // equality.
    m_maskGreater = compare && std::strcmp(compare, "greater") == 0;
    m_maskValue = value;
}

// A missing or unloaded map fails without logging. The range is checked in long long so offset
// plus first channel cannot overflow: with 8 channels, offset 4, first channel 2 and 3 channels,
// channels 6 ... 8 pass the end and are refused.
bool DensityMapChannels::checkChannels(int firstChannel, int numChannels, bool log) const {
    if (!m_map || !m_map->isMapLoaded()) return false;
    const long long first = static_cast<long long>(m_offset) + firstChannel;
    if (numChannels >= 1 && numChannels <= BitVector::kMaxRunBits && first >= 0 &&
        first + numChannels <= m_map->getNumChannels())
        return true;
    if (log)
        logger() << "Error: density channels " << first << " to " << first + numChannels - 1
                 << " are outside the " << m_map->getNumChannels() << " channels of '" << m_map->getFileName()
                 << "'\n";
    return false;
}

// Each pixel is read (and written) whole, its type index and channels
// taken from the one value.
DensityMapChannels::Result DensityMapChannels::get(const PixelSpans& spans, int firstChannel, int numChannels) const {
    Result result;
    if (!checkChannels(firstChannel, numChannels, true)) return result;
    const DensityMap& map = *m_map;
    const BitVector& bits = map.getBits();
    const uint64_t stride = static_cast<uint64_t>(map.getNumChannels());
    const int channel = m_offset + firstChannel;
    const uint64_t valueMask = BitVector::maskOf(numChannels);
    const uint64_t typeMask = BitVector::maskOf(map.getNumTypeIndexChannels());
    const int pixelBits = map.getNumChannels();
    const bool compare = m_compareTypeIndex >= 0;
    const uint64_t compareType = static_cast<uint64_t>(m_compareTypeIndex);
    const long long shift = m_shift;
    long long sum = 0;
    for (const PixelSpans::Span& span : spans.rows) {
        uint64_t bit = map.pixelBit(span.x0, span.z);
        for (int x = span.x0; x <= span.x1; ++x, bit += stride) {
            const uint64_t pixel = bits.get(bit, pixelBits);
            // The type index sits in the pixel's low bits, channels 0 upward; a pixel of another
            // type adds nothing to the sum but still counts in pixels below.
            if (compare && (pixel & typeMask) != compareType) continue;
            // The shift may be negative and each pixel's term stops at 0: a value of 3 with shift
            // -5 adds 0, with shift 2 adds 5.
            sum += std::max(0LL, static_cast<long long>((pixel >> channel) & valueMask) + shift);
        }
        result.pixels += span.x1 - span.x0 + 1;
    }
    result.sum = sum;
    return result;
}

DensityMapChannels::Result DensityMapChannels::set(const PixelSpans& spans, int firstChannel, int numChannels,
                                                   uint32_t value) {
    Result result;
    if (!checkChannels(firstChannel, numChannels, true)) return result;
    DensityMap& map = *m_map;
    BitVector& bits = map.getBits();
    const uint64_t stride = static_cast<uint64_t>(map.getNumChannels());
    const int channel = m_offset + firstChannel;
    const int typeBits = map.getNumTypeIndexChannels();
    const int pixelBits = map.getNumChannels();
    const uint64_t valueMask = BitVector::maskOf(numChannels);
    const uint64_t typeMask = BitVector::maskOf(typeBits);
    // The type index is written only when the mode names one and the map has type index channels.
    const bool writeType = m_newTypeIndex >= 0 && typeBits > 0;
    const uint64_t newType = writeType ? static_cast<uint64_t>(m_newTypeIndex) & typeMask : 0;
    const uint64_t written = static_cast<uint64_t>(value) & valueMask;
    // The fields the write replaces, and what goes into them.
    const uint64_t cleared = (valueMask << channel) | (writeType ? typeMask : 0);
    const uint64_t filled = (written << channel) | newType;
    const bool compare = m_compareTypeIndex >= 0;
    const uint64_t compareType = static_cast<uint64_t>(m_compareTypeIndex);
    const long long shift = m_shift, uncounted = std::max(0LL, shift);
    long long sum = 0;
    for (const PixelSpans::Span& span : spans.rows) {
        uint64_t bit = map.pixelBit(span.x0, span.z);
        for (int x = span.x0; x <= span.x1; ++x, bit += stride) {
            // The lambda gets the pixel's old bits and returns its new ones, so the sum is taken
            // from the values before the write.
            bits.modify(bit, pixelBits, [&](uint64_t pixel) {
                // The compare only affects the sum: pixels of another type are written too, and
                // add max(0, shift) instead of their value.
                const bool counted = !compare || (pixel & typeMask) == compareType;
                sum += counted ? std::max(0LL, static_cast<long long>((pixel >> channel) & valueMask) + shift)
                               : uncounted;
                return (pixel & ~cleared) | filled;
            });
        }
        result.pixels += span.x1 - span.x0 + 1;
    }
    result.sum = sum;
    notify(spans, firstChannel, numChannels, static_cast<uint32_t>(written), sum);
    return result;
}

bool DensityMapChannels::maskPasses(const DensityMapChannels& mask, int x, int z, int first, int count,
                                    int testValue) const {
    // The type compare and channel offset are the mask view's, but the test kind and value come
    // from this view's setMaskParams.
    const DensityMap& map = *mask.m_map;
    if (mask.m_compareTypeIndex >= 0 && static_cast<int>(map.getTypeIndex(x, z)) != mask.m_compareTypeIndex)
        return false;
    const long long v = map.getChannels(x, z, mask.m_offset + first, count);
    return m_maskGreater ? v > testValue : v == testValue;
}

DensityMapChannels::Result DensityMapChannels::setMasked(const PixelSpans& spans, int firstChannel, int numChannels,
                                                         const DensityMapChannels& mask, int maskFirst, int maskCount,
                                                         uint32_t value) {
    Result result;
    if (!checkChannels(firstChannel, numChannels, true) || !mask.checkChannels(maskFirst, maskCount, true))
        return result;
    DensityMap& map = *m_map;
    const int size = map.getSize(), maskSize = mask.m_map->getSize();
    const int typeBits = map.getNumTypeIndexChannels();
    const int channel = m_offset + firstChannel;
    const uint32_t written = value & maskOf(numChannels);
    const bool writeType = m_newTypeIndex >= 0 && typeBits > 0;
    const uint32_t newType = writeType ? static_cast<uint32_t>(m_newTypeIndex) & maskOf(typeBits) : 0;
    // With a 256-pixel map and a 1024-pixel mask, ratio and block are 4: pixel (10, 3) tests mask
    // pixels 40 ... 43 by 12 ... 15 and passes if any does. A 512 map over a 256 mask gives ratio
    // 0.5 and block 1, so pixel 11 tests mask pixel 5.
    const float ratio = static_cast<float>(maskSize) / static_cast<float>(size);
    // The small bias lets a ratio falling just short of a whole number, such as 3.99995, still
    // give that whole number as the block.
    const int block = std::max(1, static_cast<int>(ratio + 0.0001f));
    const int maskLast = maskSize - 1;
    long long sum = 0;
    for (const PixelSpans::Span& span : spans.rows) {
        for (int x = span.x0; x <= span.x1; ++x) {
            const int z = span.z;
            bool passes = false;
            if (maskSize == size) {
                passes = maskPasses(mask, x, z, maskFirst, maskCount, m_maskValue);
            } else {
                // The block under the pixel, its indices kept inside the mask.
                const int mx = static_cast<int>(static_cast<float>(x) * ratio);
                const int mz = static_cast<int>(static_cast<float>(z) * ratio);
                for (int dz = 0; dz < block && !passes; ++dz)
                    for (int dx = 0; dx < block && !passes; ++dx)
                        passes = maskPasses(mask, std::min(mx + dx, maskLast), std::min(mz + dz, maskLast), maskFirst,
                                            maskCount, m_maskValue);
            }
            // Pixels that fail are neither written nor counted in pixels, unlike set, which counts
            // every pixel of its spans.
            if (!passes) continue;
            // The pixel's type is judged before the write below replaces it.
            const bool counted = m_compareTypeIndex < 0 || static_cast<int>(map.getTypeIndex(x, z)) == m_compareTypeIndex;
            if (writeType) map.setChannels(x, z, 0, typeBits, newType);
            sum += counted ? std::max(0LL, static_cast<long long>(map.getChannels(x, z, channel, numChannels)) + m_shift)
                           : std::max(0, m_shift);
            map.setChannels(x, z, channel, numChannels, written);
            ++result.pixels;
        }
    }
    result.sum = sum;
    notify(spans, firstChannel, numChannels, written, sum);
    return result;
}

void DensityMapChannels::notify(const PixelSpans& spans, int firstChannel, int numChannels, uint32_t value,
                                long long sum) {
    // Skipped only when the written value and the old sum are both 0 and the mode writes no type
    // index; the rectangle passed is the spans' own x, z, width and height.
    if (value != 0 || sum != 0 || m_newTypeIndex != -1)
        m_map->regionChanged(m_offset + firstChannel, numChannels, spans.x, spans.z, spans.width, spans.height);
}

long long DensityMapChannels::getRegion(float x, float z, float width, float height, int firstChannel,
                                        int numChannels) const {
    if (!checkChannels(firstChannel, numChannels, true)) return 0;
    const DensityMap& map = *m_map;
    const long long last = map.getSize() - 1;
    // For example x 1.6 and width 2.4 give x0 2 and x1 2 + 2 - 1 = 3; a width rounding to 0 or
    // less returns 0 below.
    const long long x0 = roundClamped(x), z0 = roundClamped(z);
    const long long x1 = x0 + roundClamped(width) - 1, z1 = z0 + roundClamped(height) - 1;
    if (x1 < x0 || z1 < z0) return 0;
    // Rows and columns beyond the border repeat the border: counted once
    // with their number as the weight.
    const long long before = std::max(0LL, std::min(x1, -1LL) - x0 + 1);
    const long long after = std::max(0LL, x1 - std::max(x0, last + 1) + 1);
    const int insideX0 = static_cast<int>(std::max(x0, 0LL)), insideX1 = static_cast<int>(std::min(x1, last));
    const int channel = m_offset + firstChannel;
    auto value = [&](int px, int pz) -> long long {
        if (m_compareTypeIndex >= 0 && static_cast<int>(map.getTypeIndex(px, pz)) != m_compareTypeIndex) return 0;
        return std::max(0LL, static_cast<long long>(map.getChannels(px, pz, channel, numChannels)) + m_shift);
    };
    auto rowSum = [&](int pz) {
        long long sum = 0;
        for (int px = insideX0; px <= insideX1; ++px) sum += value(px, pz);
        // The border weights can be huge, so these terms saturate; the inside loop sums at most
        // one map row.
        sum = addSat(sum, mulSat(before, value(0, pz)));
        return addSat(sum, mulSat(after, value(static_cast<int>(last), pz)));
    };
    long long total = 0;
    const long long rowsBefore = std::max(0LL, std::min(z1, -1LL) - z0 + 1);
    const long long rowsAfter = std::max(0LL, z1 - std::max(z0, last + 1) + 1);
    // Rows inside the map come first, then the outside rows, weighted by the sums of the first and
    // last rows.
    for (long long pz = std::max(z0, 0LL); pz <= std::min(z1, last); ++pz) total = addSat(total, rowSum(static_cast<int>(pz)));
    if (rowsBefore) total = addSat(total, mulSat(rowsBefore, rowSum(0)));
    if (rowsAfter) total = addSat(total, mulSat(rowsAfter, rowSum(static_cast<int>(last))));
    return total;
}
