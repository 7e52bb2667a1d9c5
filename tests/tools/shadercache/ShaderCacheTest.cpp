// tolvex-shadercache on the demo, then a run of the demo with that cache
// shipped: the run compiles no shader program, though the demo's reeds
// (a scene file of their own) are lit by the lights of its main scene.
#include "e2e/EngineRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ShaderCache, TheDemoWithItsBuiltCacheCompilesNothing) {
    TempDir base;
    const std::string cache = base.path() + "/shared/shader/cache";
    const std::string command = std::string(TOLVEX_DIST_DIR) + "/tolvex-shadercache '" + TOLVEX_DIST_DIR +
                                "/demo' '" + cache + "' > '" + base.file("report.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string report = readTextFile(base.file("report.txt"));
    ASSERT_EQ(status, 0) << report;
    EXPECT_NE(report.find("2 scenes, "), std::string::npos) << report;
    EXPECT_NE(report.find(" 0 combinations failed"), std::string::npos) << report;

    TempDir home;
    EngineRun engine(home.path());
    EngineResult run = engine.run(
        {"-base", base.path(), "-script", std::string(TOLVEX_SOURCE_DIR) + "/tests/e2e/fixtures/demo_shot.lua"}, 60000);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Shader programs: 0 compiled, "), std::string::npos) << run.out;
}

}  // namespace
