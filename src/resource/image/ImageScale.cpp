/*
 * Resamples an 8-bit interleaved image to a new size in two separable passes. buildTaps turns each
 * axis into a list of (source index, weight) taps for every target index, addressed through a
 * starts array. scale first runs the horizontal taps over every source row into a float buffer. It
 * then runs the vertical taps over that buffer, rounding and clamping only once at the end.
 */
#include "resource/image/ImageScale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imagescale {

namespace {

// The weights of one axis: for every target index the source indices and
// their shares (summing to 1).
struct Tap {
    int index;
    float weight;
};

// starts gets to + 1 entries so that the taps of target t always run from starts[t] to starts[t +
// 1]. Shrinking 3 to 2 gives a ratio of 1.5, so target 0 covers source [0, 1.5). Pixel 0 then
// weighs 1 / 1.5 = 0.667 and pixel 1 weighs 0.5 / 1.5 = 0.333.
void buildTaps(int from, int to, std::vector<int>& starts, std::vector<Tap>& taps) {
    starts.assign(static_cast<size_t>(to) + 1, 0);
    taps.clear();
    const double ratio = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
        starts[t] = static_cast<int>(taps.size());
        if (ratio >= 1.0) {
            // Area average of [t, t + 1) mapped into the source.
            const double a = t * ratio, b = (t + 1) * ratio;
            // The s < from test stops rounding in b from reaching past the last source pixel. The
            // covered > 0 test drops slivers of zero width.
            for (int s = static_cast<int>(a); s < b && s < from; ++s) {
                const double covered = std::min<double>(s + 1, b) - std::max<double>(s, a);
                if (covered > 0.0) taps.push_back({s, static_cast<float>(covered / ratio)});
            }
        } else {
            // Enlarging 2 to 4 gives a ratio of 0.5. Target 0 has centre -0.25, so s0 = -1 and f =
            // 0.75, and both taps clamp to pixel 0, repeating the edge. Target 1 has centre 0.25,
            // giving weight 0.75 on pixel 0 and 0.25 on pixel 1.
            const double centre = (t + 0.5) * ratio - 0.5;
            const int s0 = static_cast<int>(std::floor(centre));
            const float f = static_cast<float>(centre - s0);
            const int a = std::min(std::max(s0, 0), from - 1), b = std::min(std::max(s0 + 1, 0), from - 1);
            taps.push_back({a, 1.0f - f});
            taps.push_back({b, f});
        }
    }
    starts[to] = static_cast<int>(taps.size());
}

}  // namespace

void scale(const uint8_t* source, int sourceWidth, int sourceHeight, int channels, uint8_t* target,
           int targetWidth, int targetHeight) {
    // A null buffer, or any size or channel count below one, leaves the target untouched.
    if (!source || !target || sourceWidth < 1 || sourceHeight < 1 || targetWidth < 1 || targetHeight < 1 ||
        channels < 1)
        return;
    std::vector<int> xStarts, yStarts;
    std::vector<Tap> xTaps, yTaps;
    buildTaps(sourceWidth, targetWidth, xStarts, xTaps);
    buildTaps(sourceHeight, targetHeight, yStarts, yTaps);
    // Rows first (source height x target width), then columns.
    const size_t rowFloats = static_cast<size_t>(targetWidth) * channels;
    // The intermediate buffer holds floats so the result is rounded once, not after each pass.
    std::vector<float> rows(static_cast<size_t>(sourceHeight) * rowFloats);
    for (int y = 0; y < sourceHeight; ++y) {
        const uint8_t* in = source + static_cast<size_t>(y) * sourceWidth * channels;
        float* out = rows.data() + static_cast<size_t>(y) * rowFloats;
        for (int x = 0; x < targetWidth; ++x)
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int k = xStarts[x]; k < xStarts[x + 1]; ++k)
                    sum += xTaps[k].weight * in[static_cast<size_t>(xTaps[k].index) * channels + c];
                out[static_cast<size_t>(x) * channels + c] = sum;
            }
    }
    for (int y = 0; y < targetHeight; ++y) {
        uint8_t* out = target + static_cast<size_t>(y) * rowFloats;
        for (size_t i = 0; i < rowFloats; ++i) {
            float sum = 0.0f;
            for (int k = yStarts[y]; k < yStarts[y + 1]; ++k)
                sum += yTaps[k].weight * rows[static_cast<size_t>(yTaps[k].index) * rowFloats + i];
            // Adding 0.5 before the truncating cast rounds to nearest. The clamp keeps float error
            // from carrying a value below 0 or above 255 into the uint8_t cast.
            const float rounded = sum + 0.5f;
            out[i] = static_cast<uint8_t>(rounded <= 0.0f ? 0.0f : (rounded >= 255.0f ? 255.0f : rounded));
        }
    }
}

}  // namespace imagescale
