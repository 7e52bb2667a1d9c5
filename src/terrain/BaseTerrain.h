#pragma once

// What every terrain answers for the layers painted on it and its height
// samples, by region. A region is a rectangle x, y, width, height in
// height-map samples; the patches it touches are columns
// trunc((x - 1) / (P - 1)) ... trunc((x + width) / (P - 1)) and rows likewise
// with y (the minus one takes in the patch sharing the region's first
// border), clamped into the patch grid.
class BaseTerrain {
public:
    virtual ~BaseTerrain() = default;

    // Reselects the layers and rebuilds the weights textures of the touched
    // patches; their shapes rebuild their materials.
    virtual void updateLayerWeightsInRegion(int x, int y, int width, int height) = 0;
    // True when every touched patch uses `layer` already or has a free slot.
    virtual bool canUseLayerInRegion(int layer, int x, int y, int width, int height) const = 0;
    // Rewrites vertices and bounds of the touched patches from the samples.
    virtual void updateGeometryInRegion(int x, int y, int width, int height) = 0;
    // The weight-map rectangle of the patch holding sample (x, y).
    virtual void getPatchWeightRect(int x, int y, int& x0, int& y0, int& width, int& height) const = 0;
};
