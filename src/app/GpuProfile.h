#pragma once
#include <string>

class Properties;

enum GpuPerformanceClass { GpuLow = 0, GpuMedium = 1, GpuHigh = 2, GpuVeryHigh = 3 };

// The scalability values the renderer, terrain and foliage read.
struct GpuProfile {
    int gpuPerformanceClass = GpuMedium;
    int detectedGpuPerformanceClass = GpuMedium;
    bool autoGpuPerformanceClass = true;
    float viewDistanceCoeff = 1.0f;
    float terrainLodDistanceCoeff = 1.0f;
    float foliageViewDistanceCoeff = 1.0f;
    float shadowQuality = 1.0f;
    int skipMipmaps = 0;
    bool profileTextureFlag = true;
};

namespace gpuprofile {

// "low", "medium", "high", "very high" in any case; anything else is Medium.
int parseClass(const std::string& text);
// "Low" … "Very High"; "Unknown" outside 0..3.
const char* displayName(int gpuClass);

// The first GPU id of the reference file (vendor by vendor, GPU by GPU)
// found in the renderer text, case-insensitively; `fallback` when none.
int detectClass(const Properties& reference, const std::string& rendererDescription, int fallback);

// Applies the table row of profile.gpuPerformanceClass (outside 0..3:
// nothing) and logs the "GPU profile: …" lines.
void apply(GpuProfile& profile);

// The whole detection: reads the reference file (skipped when it does not
// load), picks the active class and applies it.
void detectAndApply(GpuProfile& profile, const std::string& referencePath, const std::string& rendererDescription);

}  // namespace gpuprofile
