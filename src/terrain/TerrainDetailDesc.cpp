/*
 * Parses up to kMaxDistanceColors colours from text made of ';'-separated entries, each holding
 * three floats in 0 ... 1.
 */
#include "terrain/TerrainDetailDesc.h"

#include <cstdio>
#include <string>

std::vector<TerrainDetailDesc::DistanceColor> TerrainDetailDesc::parseDistanceColors(const char* text) {
    std::vector<DistanceColor> colors;
    if (!text) return colors;
    const std::string all(text);
    size_t start = 0;
    while (colors.size() < static_cast<size_t>(kMaxDistanceColors)) {
        const size_t end = all.find(';', start);
        const std::string entry = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        DistanceColor color;
        float v[3];
        // An entry that does not yield three numbers keeps its default values but still takes a
        // slot, so an empty text or a trailing ';' adds one such entry.
        if (std::sscanf(entry.c_str(), "%f %f %f", &v[0], &v[1], &v[2]) == 3) {
            color.enabled = true;
            for (int c = 0; c < 3; ++c) {
                const float scaled = v[c] * 255.0f;
                // Each value is scaled by 255, clamped to 0 ... 255 (a NaN becomes 0) and
                // truncated, so 0.5 gives 127.
                color.rgb[c] = static_cast<uint8_t>(!(scaled > 0.0f) ? 0.0f : (scaled > 255.0f ? 255.0f : scaled));
            }
        }
        colors.push_back(color);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return colors;
}
