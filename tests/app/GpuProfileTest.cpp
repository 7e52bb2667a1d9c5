/*
 * Tests gpuprofile. Class words map to 0 to 3 regardless of case, and unknown words give 1.
 * detectClass walks the reference XML's gpu entries in file order and matches their ids against
 * the renderer string regardless of case. detectAndApply logs the chosen profile through the
 * logger, where CaptureSink collects it.
 */
#include "app/GpuProfile.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "base/util/XMLConfigFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

struct CaptureSink : ILogSink {
    // The sink is registered with the logger for its own lifetime, so everything logged between
    // construction and destruction ends up in captured.
    CaptureSink() { logger().addSink(this); }
    ~CaptureSink() override { logger().removeSink(this); }
    void write(const std::string& text) override { captured += text; }
    std::string captured;
};

TEST(GpuProfile, ClassWords) {
    EXPECT_EQ(gpuprofile::parseClass("LOW"), 0);
    EXPECT_EQ(gpuprofile::parseClass("Very High"), 3);
    // An unrecognised word gives 1, and a class outside 0 to 3 is named "Unknown".
    EXPECT_EQ(gpuprofile::parseClass("ultra"), 1);
    EXPECT_STREQ(gpuprofile::displayName(3), "Very High");
    EXPECT_STREQ(gpuprofile::displayName(4), "Unknown");
}

TEST(GpuProfile, FirstMatchInFileOrderWinsAndIsLogged) {
    TempDir dir;
    // Replaces the file loaders with one rooted at "/", so the absolute temporary path resolves.
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>("/", 10));
    const std::string path = dir.file("performanceReference.xml");
    writeTextFile(path,
                  "<performanceReference><gpus>"
                  "<vendor name='a'><gpu id='GeForce' profile='high'/><gpu id='nothing'/>"
                  "<gpu id='llvmpipe' profile='very high'/></vendor>"
                  "<vendor name='b'><gpu id='LLVMpipe' profile='low'/></vendor>"
                  "</gpus></performanceReference>");
    XMLConfigFile reference(path, "PerformanceReferenceFile", false);
    ASSERT_TRUE(reference.isLoaded());
    // The GPU without a profile ends vendor a's list: llvmpipe is found in b.
    EXPECT_EQ(gpuprofile::detectClass(reference, "llvmpipe (LLVM 15.0.6, 256 bits)", 1), 0);
    // GeForce comes earlier in the file than any llvmpipe entry, so its class, 2, wins.
    EXPECT_EQ(gpuprofile::detectClass(reference, "NVIDIA GeForce and llvmpipe", 1), 2);
    // The last argument is the class returned when nothing matches.
    EXPECT_EQ(gpuprofile::detectClass(reference, "unknown", 1), 1);

    CaptureSink sink;
    GpuProfile profile;
    gpuprofile::detectAndApply(profile, path, "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(profile.gpuPerformanceClass, 0);
    EXPECT_EQ(sink.captured,
              "GPU profile: Low\n  View Distance Coeff: 0.75\n  Shadow Quality: 0\n  Skip Mipmaps: 1\n"
              "  Terrain LOD Distance Coeff: 0.75\n");
    EXPECT_FALSE(profile.profileTextureFlag);

    GpuProfile configured;  // a configured class ignores detection
    configured.autoGpuPerformanceClass = false;
    configured.gpuPerformanceClass = 3;
    gpuprofile::detectAndApply(configured, path, "llvmpipe");
    // The detected class is still recorded, but the configured class 3 and its shadow quality of 2
    // are the values applied.
    EXPECT_EQ(configured.detectedGpuPerformanceClass, 0);
    EXPECT_EQ(configured.gpuPerformanceClass, 3);
    EXPECT_FLOAT_EQ(configured.shadowQuality, 2.0f);
}

TEST(GpuProfile, MissingReferenceFileKeepsMedium) {
    CaptureSink sink;
    GpuProfile profile;
    // Without a reference file the class stays 1, and Medium is still logged.
    gpuprofile::detectAndApply(profile, "/nonexistent/reference.xml", "llvmpipe");
    EXPECT_EQ(profile.gpuPerformanceClass, 1);
    EXPECT_NE(sink.captured.find("GPU profile: Medium\n"), std::string::npos);
}

}  // namespace
