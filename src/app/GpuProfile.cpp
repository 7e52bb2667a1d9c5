/*
 * Maps a GPU performance class to scalability values and picks that class from a reference file.
 * Each of four table rows holds view distance, terrain LOD distance, shadow quality, mipmap
 * skipping and a texture flag. detectAndApply loads the reference XML and searches its GPU ids in
 * the renderer text. When the automatic class is on, it adopts the detected class, then calls
 * apply. apply copies the row into the profile and logs the result.
 */
#include "app/GpuProfile.h"

#include "base/util/Log.h"
#include "base/util/StringUtil.h"
#include "base/util/XMLConfigFile.h"

namespace {

struct ProfileRow {
    float viewDistanceCoeff;
    float terrainLodDistanceCoeff;
    float shadowQuality;
    int skipMipmaps;
    bool profileTextureFlag;
};

constexpr ProfileRow kProfileTable[4] = {
    {0.75f, 0.75f, 0.0f, 1, false},  // Low
    {1.0f, 1.0f, 1.0f, 1, false},    // Medium
    {1.5f, 1.5f, 1.0f, 0, true},     // High
    {2.0f, 2.0f, 2.0f, 0, true},     // Very High
};

constexpr const char* kClassWords[4] = {"low", "medium", "high", "very high"};
constexpr const char* kDisplayNames[4] = {"Low", "Medium", "High", "Very High"};

}  // namespace

namespace gpuprofile {

int parseClass(const std::string& text) {
    for (int i = 0; i < 4; ++i)
        if (stringutil::equalsIgnoreCase(text, kClassWords[i])) return i;
    // An unrecognised word, such as a misspelled profile in the reference file, becomes Medium
    // rather than an error.
    return GpuMedium;
}

const char* displayName(int gpuClass) {
    return gpuClass >= 0 && gpuClass < 4 ? kDisplayNames[gpuClass] : "Unknown";
}

int detectClass(const Properties& reference, const std::string& rendererDescription, int fallback) {
    const std::string renderer = stringutil::toLower(rendererDescription);
    // Vendors are read by index until one has no #name. GPUs are read until one lacks #id or
    // #profile, so a gap in numbering ends the list. A key looks like
    // "performanceReference.gpus.vendor(0).gpu(2)#id".
    for (int v = 0;; ++v) {
        const std::string vendor = "performanceReference.gpus.vendor(" + std::to_string(v) + ")";
        if (!reference.getString(vendor + "#name")) break;
        for (int g = 0;; ++g) {
            const std::string gpu = vendor + ".gpu(" + std::to_string(g) + ")";
            const char* id = reference.getString(gpu + "#id");
            const char* profile = reference.getString(gpu + "#profile");
            if (!id || !profile) break;
            // This is a lower-case substring match and the first hit in file order wins, so a
            // short id listed early can claim a longer renderer name.
            if (renderer.find(stringutil::toLower(id)) != std::string::npos) return parseClass(profile);
        }
    }
    return fallback;
}

void apply(GpuProfile& profile) {
    const int c = profile.gpuPerformanceClass;
    // An out-of-range class keeps whatever values the profile already had, and is still logged as
    // "Unknown".
    if (c >= 0 && c < 4) {
        const ProfileRow& row = kProfileTable[c];
        profile.viewDistanceCoeff = row.viewDistanceCoeff;
        profile.terrainLodDistanceCoeff = row.terrainLodDistanceCoeff;
        profile.shadowQuality = row.shadowQuality;
        profile.skipMipmaps = row.skipMipmaps;
        profile.profileTextureFlag = row.profileTextureFlag;
    }
    // foliageViewDistanceCoeff is neither set nor logged here, and profileTextureFlag is set but
    // not logged.
    logger() << "GPU profile: " << displayName(c) << "\n";
    logger() << "  View Distance Coeff: " << profile.viewDistanceCoeff << "\n";
    logger() << "  Shadow Quality: " << profile.shadowQuality << "\n";
    logger() << "  Skip Mipmaps: " << profile.skipMipmaps << "\n";
    logger() << "  Terrain LOD Distance Coeff: " << profile.terrainLodDistanceCoeff << "\n";
}

void detectAndApply(GpuProfile& profile, const std::string& referencePath, const std::string& rendererDescription) {
    XMLConfigFile reference(referencePath, "PerformanceReferenceFile", false);
    // If the file does not load, the detected class keeps its previous value, Medium by default.
    if (reference.isLoaded())
        profile.detectedGpuPerformanceClass =
            detectClass(reference, rendererDescription, profile.detectedGpuPerformanceClass);
    // With the automatic class off, the chosen class stays and detection only records what it
    // found.
    if (profile.autoGpuPerformanceClass) profile.gpuPerformanceClass = profile.detectedGpuPerformanceClass;
    apply(profile);
}

}  // namespace gpuprofile
