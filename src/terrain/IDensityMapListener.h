#pragma once

// A layer drawing from some channels of a density map, told when a region
// of them changed.
class IDensityMapListener {
public:
    virtual ~IDensityMapListener() = default;
    virtual int getDensityChannelOffset() const = 0;
    virtual int getDensityChannelCount() const = 0;
    // A rectangle of pixels whose channels changed.
    virtual void densityRegionChanged(int x, int z, int width, int height) = 0;
};
