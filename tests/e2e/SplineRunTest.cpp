// Curves of a scene file queried by a script in the real engine.
#include "e2e/EngineRun.h"

#include <gtest/gtest.h>

namespace {

// Absolute path built from the source-tree macro; it ends in a slash so a script name can be
// appended directly.
const std::string kFixtures = std::string(TOLVEX_SOURCE_DIR) + "/tests/e2e/fixtures/";

TEST(SplineRun, ScriptsFollowCurvesInWorldSpace) {
    TempDir home;
    // Three curves: an open two-point line, a four-point ring with no form attribute, and a
    // one-point curve that is expected to be rejected with a warning and replaced by a transform
    // group.
    writeTextFile(home.file("curves.i3d"),
                  "<i3D name='curves' version='1.6'><Shapes>"
                  "<NurbsCurve name='line' shapeId='1' form='open'><cv c='0 0 0'/><cv c='10 0 0'/></NurbsCurve>"
                  "<NurbsCurve name='ring' shapeId='2'><cv c='1 0 1'/><cv c='1 0 -1'/><cv c='-1 0 -1'/>"
                  "<cv c='-1 0 1'/></NurbsCurve>"
                  "<NurbsCurve name='lonely' shapeId='3'><cv c='1 2 3'/></NurbsCurve>"
                  "</Shapes><Scene>"
                  "<Shape name='line' shapeId='1' translation='1 2 3' scale='2 2 2'/>"
                  "<Shape name='ring' shapeId='2' translation='0 0 -5'/>"
                  "<Shape name='lonely' shapeId='3'/>"
                  "</Scene></i3D>");
    EngineRun engine(home.path());
    // The expected line values follow from its control points scaled by 2 and moved by 1 2 3. The
    // x of 0 becomes 1 and the x of 10 becomes 21, with 11 halfway between. The length stays 10
    // because it is taken before the scale.
    EngineResult result = engine.run({"-script", kFixtures + "splines.lua"}, 30000);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    expectLines(out, {
             "line position: 11.000 2.000 3.000\n",
             "line ends: 1.000 2.000 3.000 / 21.000 2.000 3.000\n",
             "line direction: 1.000 0.000 0.000\n",
             "line orientation: 0.000 -1.571 0.000\n",
             "line length: 10.000\n",  // in the curve's own frame, not scaled
             "line cvs: 2 last 21.000 2.000 3.000 beyond nil before nil\n",
             "ring cvs: 4\n",
             "ring wraps: true\n",
             "Warning: curve 'lonely' (3) has fewer than two control points; no shape is made.\n",
             "Warning: Shape lonely not found. Replaced with transform group.\n",
             "lonely: nil length 0 cvs 0\n",
             "no entity: nil nil\n",
             "no number: 1.000 2.000 3.000\n",
             "frames drawn\n",
         });
}

}  // namespace
