#pragma once
#include "base/util/RefPtr.h"
#include "terrain/DensityMap.h"
#include "terrain/ParallelogramRasterizer.h"

#include <cstdint>

// A layer's channels of a density map (channel offset, count and its own
// type index, -1 for none) with the modes scripts set for reading and
// writing them: the type index writes give pixels, which pixels count in
// sums, a shift added to counted values, and the test masked writes apply.
// Channel arguments are relative to the offset; coordinates are pixels.
class DensityMapChannels {
public:
    struct Result {
        long long sum = 0;
        long long pixels = 0;
    };

    DensityMapChannels() = default;
    DensityMapChannels(DensityMap* map, int channelOffset, int channelCount, int typeIndex);

    DensityMap* getMap() const { return m_map.get(); }
    int getChannelOffset() const { return m_offset; }
    int getChannelCount() const { return m_count; }
    int getTypeIndex() const { return m_typeIndex; }

    // 1: writes leave the type index; 2: writes set type index 0; other:
    // writes set the layer's own (none for a layer without one).
    void setNewTypeIndexMode(int mode);
    // 1: every pixel counts; other: only pixels of the layer's own type
    // index (all of them for a layer without one).
    void setTypeIndexCompareMode(int mode);
    void setReturnValueShift(int shift) { m_shift = shift; }
    // "greater": a mask pixel passes when its value is above `value`;
    // anything else: when it equals it.
    void setMaskParams(const char* compare, int value);
    int getNewTypeIndex() const { return m_newTypeIndex; }
    int getCompareTypeIndex() const { return m_compareTypeIndex; }
    int getShift() const { return m_shift; }

    // Sum of max(0, value + shift) over the counted pixels of the spans and
    // the number of pixels visited. Nothing for channels outside the map
    // (logged) or an unloaded map.
    Result get(const PixelSpans& spans, int firstChannel, int numChannels) const;
    // Writes `value` into the channels of every pixel, returning the sum of
    // the values before (uncounted pixels add max(0, shift)) and the pixel
    // count; tells the map's layers unless nothing changed.
    Result set(const PixelSpans& spans, int firstChannel, int numChannels, uint32_t value);
    // The same for the pixels whose mask passes: the mask layer's pixels
    // (of its channels maskFirst, maskCount, its type compare) under each
    // pixel, a block of them when the maps differ in size; the test is this
    // layer's mask mode and value.
    Result setMasked(const PixelSpans& spans, int firstChannel, int numChannels, const DensityMapChannels& mask,
                     int maskFirst, int maskCount, uint32_t value);
    // The sum over an axis-aligned rectangle: rows floor(z + 0.5) ... +
    // floor(height + 0.5) - 1 and columns likewise, each index clamped into
    // the map, so that a rectangle reaching past the border counts the
    // border pixels again (multiplied, however far it reaches).
    long long getRegion(float x, float z, float width, float height, int firstChannel, int numChannels) const;

    // True when [offset + first, + count) lies within the map's channels
    // (and the map is loaded); logs otherwise when `log`.
    bool checkChannels(int firstChannel, int numChannels, bool log) const;

private:
    bool counts(int x, int z) const {
        return m_compareTypeIndex < 0 || static_cast<int>(m_map->getTypeIndex(x, z)) == m_compareTypeIndex;
    }
    bool maskPasses(const DensityMapChannels& mask, int x, int z, int first, int count, int testValue) const;
    void notify(const PixelSpans& spans, int firstChannel, int numChannels, uint32_t value, long long sum);

    RefPtr<DensityMap> m_map;
    int m_offset = 0;
    int m_count = 1;
    int m_typeIndex = -1;
    int m_newTypeIndex = -1;
    int m_compareTypeIndex = -1;
    int m_shift = 0;
    bool m_maskGreater = true;
    int m_maskValue = 0;
};
