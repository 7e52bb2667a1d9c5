// Particle systems and precipitation of a scene file, driven by a script
// in the real engine.
#include "e2e/EngineRun.h"

#include <gtest/gtest.h>

namespace {

// The script effects.lua is taken from the fixtures folder under the source tree named by the
// TOLVEX_SOURCE_DIR macro.
const std::string kFixtures = std::string(TOLVEX_SOURCE_DIR) + "/tests/e2e/fixtures/";

// The scene holds three particle systems and two precipitation elements; broken is expected to be
// rejected for its zero atlas size and steady to have its negative sprite scale replaced by 0, as
// the first two expected lines show.
TEST(EffectsRun, ParticlesAndRainFollowTheirScripts) {
    TempDir home;
    writeTextFile(home.file("effects.i3d"),
                  "<i3D name='fx' version='1.6'>"
                  "<Materials><Material name='spark' materialId='1' diffuseColor='1 0.5 0 0.99' alphaBlending='true'/>"
                  "</Materials><Shapes>"
                  "<IndexedTriangleSet name='plate' shapeId='1'><Vertices count='3' normal='true'>"
                  "<v p='-1 0 -1' n='0 1 0'/><v p='1 0 -1' n='0 1 0'/><v p='0 0 1' n='0 1 0'/></Vertices>"
                  "<Triangles count='1'><t vi='0 2 1'/></Triangles>"
                  "<Subsets count='1'><Subset firstVertex='0' numVertices='3' firstIndex='0' numIndices='3'/>"
                  "</Subsets></IndexedTriangleSet>"
                  "<Precipitation name='rain' shapeId='2' dropMaterialId='1' maxNumDrops='40' boundsWidth='10' "
                  "boundsHeight='6'/>"
                  "<Precipitation name='broken' shapeId='3' dropMaterialId='1' dropAtlasSize='0'/>"
                  "</Shapes><Dynamics>"
                  "<ParticleSystem name='fountain' dynamicId='1' emitterShapeId='1' materialId='1' rate='0.02' "
                  "lifespan='100000' maxCount='1000' speed='0.001'/>"
                  "<ParticleSystem name='capped' dynamicId='2' emitterShapeId='1' materialId='1' rate='1' "
                  "maxCount='5'/>"
                  "<ParticleSystem name='steady' dynamicId='3' emitterShapeId='1' materialId='1' rate='0.05' "
                  "lifespan='200' maxCount='100' spriteScaleX='-1'/>"
                  "</Dynamics><Scene>"
                  "<Camera name='cam' translation='0 1 6' fov='60' nearClip='0.1' farClip='100'/>"
                  "<Dynamic name='fountain' dynamicId='1'/><Dynamic name='capped' dynamicId='2'/>"
                  "<Dynamic name='steady' dynamicId='3' translation='2 0 0'/>"
                  "<Shape name='rain' shapeId='2'/>"
                  "</Scene></i3D>");
    // The engine gets the temporary folder as its HOME, the same folder the scene file was written
    // to.
    EngineRun engine(home.path());
    // After 60000 ms the engine is sent SIGTERM; a script that exits on its own returns sooner.
    EngineResult result = engine.run({"-script", kFixtures + "effects.lua"}, 60000);
    // Status 0 is a normal exit; on failure the engine's standard error is shown.
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    // Each entry only has to occur somewhere in the output, so order is not checked, and the
    // partial entries match part of a longer line whose remainder is not compared.
    expectLines(out, {
                         "Error: Precipitation 'broken': dropAtlasSize must be a positive finite number; the "
                         "element is ignored\n",
                         "Warning: ParticleSystem 'steady': spriteScaleX -1 is not a non-negative number; 0 is used\n",
                         "effects: ids true true true\n",
                         "effects: rate followed true\n",
                         "effects: off held true\n",
                         "effects: on again true\n",
                         "effects: frozen held true\n",
                         "effects: cap 5\n",
                         "effects: steady near rate x lifespan true\n",
                         "effects: drops 40\n",
                         "is not a shape; the emitter of particle system 'fountain' is unchanged\n",
                         "effects: emitter kept true\n",
                         "Warning: Emitter has been removed from particle system\n",
                         "effects: emitter after delete 0\n",
                         "effects: drops after scale 0: 0\n",
                         "effects: steady emitter removed 0\n",
                         "Particle systems: 3\n",
                         "'capped' particles 5/5 emitter ",
                     });
    // None of these phrases may appear anywhere in the output; finding one fails the test and
    // prints the whole log.
    for (const char* wrong : {"rate mismatch", "grew while off", "grew while frozen", "born without emitter"})
        EXPECT_EQ(out.find(wrong), std::string::npos) << wrong << "\n" << out;
}

}  // namespace
