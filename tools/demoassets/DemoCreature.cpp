/*
 * Builds the text of an i3d scene with nine reeds. One tapering stem mesh is skinned to six bones
 * and shared by all reeds. Each reed is a nested chain of bone TransformGroups that binds the stem
 * through skinBindNodeIds, and a character set sways those bones. Reed i uses node ids from 10*i:
 * the reed itself, then bones 10*i+1 to 10*i+6. writeReed and writeSway must get the same base so
 * that the keyframes address the reed's bones.
 */
#include "DemoCreature.h"

#include "DemoMesh.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace democreature {

namespace {

const int kBones = 6;
const float kBoneLength = 0.5f;
// Joints lie at multiples of kBoneLength, and vertices within kBlend of a joint are shared between
// the two bones meeting there.
const float kBlend = 0.15f;  // half the height over which two bones share a joint

// The stem around the Y axis from 0 to kBones * kBoneLength, thinner
// towards the tip; each vertex follows its bone, two bones near a joint.
demoscene::Mesh stem() {
    // The mesh has 37 rings of 11 vertices. The extra side duplicates the seam so that u can run
    // from 0 to 1.
    demoscene::Mesh m;
    const int sides = 10, rings = 36;
    const float pi = 3.14159265f, height = kBones * kBoneLength;
    for (int r = 0; r <= rings; ++r) {
        const float y = height * r / rings;
        // The radius tapers from 0.12 at the base to 0.03 at the top (height 3).
        const float radius = 0.12f - 0.09f * y / height;
        // Worked case: y=1.1 gives joint 2 and d=0.1, so the vertex blends bone 1 and bone 2 with
        // upper weight 0.5+0.5*0.1/0.15 ≈ 0.83. The weight runs from 0 at d=-0.15 to 1 at +0.15,
        // so there is no jump.
        const int joint = static_cast<int>(std::lround(y / kBoneLength));
        const float d = y - joint * kBoneLength;
        // The top ring (y=3) would give bone 6, so min clamps it to bone 5. The base and the tip
        // never blend, because joints 0 and 6 are excluded.
        unsigned lowerBone = static_cast<unsigned>(std::min(kBones - 1, static_cast<int>(y / kBoneLength)));
        unsigned upperBone = lowerBone;
        float upperWeight = 0.0f;
        if (joint > 0 && joint < kBones && std::fabs(d) < kBlend) {
            lowerBone = static_cast<unsigned>(joint - 1);
            upperBone = static_cast<unsigned>(joint);
            upperWeight = 0.5f + 0.5f * d / kBlend;
        }
        for (int s = 0; s <= sides; ++s) {
            const float a = 2.0f * pi * s / sides;
            const float x = std::cos(a), z = -std::sin(a);
            m.vertex(radius * x, y, radius * z, x, 0.0f, z, static_cast<float>(s) / sides, y);
            // Each vertex carries four weights and bones, of which only two are used.
            m.weights.insert(m.weights.end(), {1.0f - upperWeight, upperWeight, 0.0f, 0.0f});
            m.bones.insert(m.bones.end(), {lowerBone, upperBone, 0u, 0u});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            // a and b lie on ring r, and c and e lie on ring r+1. For r=0, s=0 this gives a=0,
            // b=1, c=11, e=12.
            const unsigned a = r * (sides + 1) + s, b = a + 1, c = a + sides + 1, e = c + 1;
            m.tri.insert(m.tri.end(), {a, b, c, b, e, c});
        }
    return m;
}

// One reed: node `base`, its bones base + 1 .. base + 6 up the stem.
void writeReed(std::ostringstream& s, int index, int base, float x, float z, float turnDegrees) {
    s << "      <TransformGroup name=\"reed" << index << "\" nodeId=\"" << base << "\" translation=\"" << x << " 0 " << z
      << "\" rotation=\"0 " << turnDegrees << " 0\">\n";
    std::string bones;
    for (int b = 0; b < kBones; ++b) {
        // Each bone's group is left open so that the next one nests inside it. An offset of
        // kBoneLength puts bone b at height b*0.5, matching the stem's joints.
        s << std::string(8 + 2 * b, ' ') << "<TransformGroup name=\"bone" << b << "\" nodeId=\"" << base + b + 1
          << "\" translation=\"0 " << (b == 0 ? 0.0f : kBoneLength) << " 0\">\n";
        bones += (b ? " " : "") + std::to_string(base + b + 1);
    }
    // The groups close in reverse. The Shape then sits beside bone0, and its bone ids follow the
    // mesh's bone indices 0 to 5 in order.
    for (int b = kBones - 1; b >= 0; --b) s << std::string(8 + 2 * b, ' ') << "</TransformGroup>\n";
    s << "        <Shape name=\"stem\" shapeId=\"1\" materialIds=\"1\" skinBindNodeIds=\"" << bones << "\"/>\n"
      << "      </TransformGroup>\n";
}

// Sway: every bone leans a little more than the one below it, to the
// side and forward a quarter turn apart, in 2.4 s.
void writeSway(std::ostringstream& s, int index, int base) {
    s << "      <CharacterSet name=\"reed" << index << "\">\n        <Clip name=\"sway\" duration=\"2400\">\n";
    // Keys fall at 0, 600, …, 2400. The first and last keys match, so the looping clip has no
    // jump. The lean grows from 2 on bone0 to 8 on bone5.
    const float side[5] = {0, 1, 0, -1, 0}, forward[5] = {0.5f, 0, -0.5f, 0, 0.5f};
    for (int b = 0; b < kBones; ++b) {
        const float lean = 2.0f + 1.2f * b;
        s << "          <Keyframes nodeId=\"" << base + b + 1 << "\">";
        for (int k = 0; k < 5; ++k)
            s << "<Keyframe time=\"" << k * 600 << "\" rotation=\"" << forward[k] * lean << " 0 " << side[k] * lean
              << "\"/>";
        s << "</Keyframes>\n";
    }
    s << "        </Clip>\n      </CharacterSet>\n";
}

}  // namespace

std::string sceneText() {
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<i3D name=\"reeds\" version=\"1.6\">\n"
      << "  <Materials>\n    <Material name=\"reed\" materialId=\"1\" diffuseColor=\"0.36 0.58 0.22 1\" "
         "specularColor=\"0.15 0.2 0.1\" cosPower=\"12\"/>\n  </Materials>\n  <Shapes>\n";
    demoscene::writeMesh(s, "stem", 1, stem());
    // The bed by the red lamp, on a sunflower's spiral.
    const int reeds = 9;
    const float cx = 3.8f, cz = 2.6f, radius = 1.2f;
    s << "  </Shapes>\n  <Scene>\n    <TransformGroup name=\"reedBed\">\n";
    for (int i = 1; i <= reeds; ++i) {
        // The radius grows as sqrt(i/9) up to 1.2, the angle steps by the golden angle in radians,
        // and the turn converts that same angle to degrees.
        const float r = radius * std::sqrt(static_cast<float>(i) / reeds), a = 2.39996f * i;
        writeReed(s, i, 10 * i, cx + r * std::cos(a), cz + r * std::sin(a), a * 57.29578f);
    }
    s << "    </TransformGroup>\n  </Scene>\n  <Animation>\n    <CharacterSets>\n";
    for (int i = 1; i <= reeds; ++i) writeSway(s, i, 10 * i);
    s << "    </CharacterSets>\n  </Animation>\n</i3D>\n";
    return s.str();
}

}  // namespace democreature
