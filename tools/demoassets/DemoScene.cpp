/*
 * Builds the demo's whole scene as one XML text. Local builders make quads, boxes, spheres and a
 * torus knot as Mesh values, which writeMesh streams into the Shapes section under fixed shapeIds.
 * The scene graph then refers back to those shapeIds, to the materialIds declared earlier and to
 * the fileIds of the file table, so every number used in a reference must match its declaration.
 * The builders share no state: each appends vertices with Mesh::vertex and indexes them from the
 * count taken before its own vertices were added.
 */
#include "DemoScene.h"

#include "DemoMesh.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace demoscene {

namespace {

// A quad in XZ facing +Y.
Mesh quad(float half, float uvScale) {
    // The four corners lie at y = 0 with +Y normals, and uv runs from 0 to uvScale so the texture
    // repeats uvScale times per side. The ground quad(60, 24) is therefore 120 m wide with one
    // repeat every 5 m.
    Mesh m;
    m.vertex(-half, 0, -half, 0, 1, 0, 0, 0);
    m.vertex(half, 0, -half, 0, 1, 0, uvScale, 0);
    m.vertex(half, 0, half, 0, 1, 0, uvScale, uvScale);
    m.vertex(-half, 0, half, 0, 1, 0, 0, uvScale);
    // Corners 0, 3 and 2 give the edge cross product (0, 4h², 0), along +Y. Both triangles
    // therefore turn counter-clockwise seen from above, the same way as the normal.
    m.tri = {0, 3, 2, 0, 2, 1};
    return m;
}

// An axis-aligned box from -h to h, uvs scaled per face by its size.
Mesh box(float hx, float hy, float hz) {
    // Each face gets its own four vertices, so normals stay flat across the edges: 24 vertices and
    // 36 indices in all.
    Mesh m;
    struct Face {
        // n is the face's outward normal, and u and v are the axes that span it. For every entry u
        // × v equals n, which is why the fixed index pattern below always winds outward.
        float n[3], u[3], v[3];
    } faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                  {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    const float h[3] = {hx, hy, hz};
    for (const Face& f : faces) {
        const unsigned base = m.count();
        // su and sv are the half-extents along the face's u and v axes, so texture density stays
        // the same on any box size. On the pillar box(0.5, 3, 0.5), the +X face has su = 0.5 and
        // sv = 3.
        float su = 0, sv = 0;
        for (int a = 0; a < 3; ++a) {
            su += std::fabs(f.u[a]) * h[a];
            sv += std::fabs(f.v[a]) * h[a];
        }
        for (int corner = 0; corner < 4; ++corner) {
            // The corners go round the face as (cu, cv) = (-1,-1), (1,-1), (1,1), (-1,1).
            const float cu = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
            const float cv = (corner >= 2) ? 1.0f : -1.0f;
            float q[3];
            // Corner 0 of the +X face of box(1, 1, 1) is (1 + 0 + 0, 0 - 0 - 1, 0 + 1 + 0) = (1,
            // -1, 1).
            for (int a = 0; a < 3; ++a) q[a] = (f.n[a] + f.u[a] * cu + f.v[a] * cv) * h[a];
            // cu and cv are mapped from -1..1 to 0..1 and then scaled, so a 2 m face of the unit
            // box gets uv 0..1.
            m.vertex(q[0], q[1], q[2], f.n[0], f.n[1], f.n[2], (cu * 0.5f + 0.5f) * su, (cv * 0.5f + 0.5f) * sv);
        }
        // The indices are offset by base so each face indexes only its own four vertices.
        m.tri.insert(m.tri.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

// Builds a (stacks + 1) × (slices + 1) grid of vertices. The seam column and the pole rows are
// duplicated so that u can run 0..4 without wrapping. sphere(1, 32, 16) gives 561 vertices and
// 1024 triangles.
Mesh sphere(float r, int slices, int stacks) {
    Mesh m;
    const float pi = 3.14159265f;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i) {
            // t is the polar angle, from 0 at the top (y = 1) to pi at the bottom, and ph is the
            // angle round the y axis.
            const float t = pi * j / stacks, ph = 2.0f * pi * i / slices;
            const float x = std::sin(t) * std::cos(ph), y = std::cos(t), z = -std::sin(t) * std::sin(ph);
            // On a unit sphere the normal equals the position. The texture repeats four times
            // round the sphere and twice from pole to pole.
            m.vertex(x * r, y * r, z * r, x, y, z, 4.0f * i / slices, 2.0f * j / stacks);
        }
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            // a is the current vertex, b the next one round, c the one a row below and e the one
            // diagonal to it.
            const unsigned a = j * (slices + 1) + i, b = a + 1, c = a + slices + 1, e = c + 1;
            // At the equator with ph = 0, (c - a) × (b - a) points along +X, outward, matching the
            // winding of quad and box.
            m.tri.insert(m.tri.end(), {a, c, b, b, c, e});
        }
    return m;
}

// A (p, q) torus knot tube: the courtyard's sculpture. The tube follows
// the knot with a rotation-minimising frame, so its rings do not twist.
Mesh torusKnot(int p, int q, float radius, float tube, int segments, int sides) {
    // Builds one ring of sides + 1 vertices per sample along the curve, then stitches neighbouring
    // rings with two triangles per quad.
    Mesh m;
    const float pi = 3.14159265f;
    auto curve = [&](float t, float out[3]) {
        // r swings between radius / 3 and radius as q·t turns, while the angle p·t carries the
        // point round the y axis. For (2, 3) the tube circles twice round the axis and rises and
        // dips three times.
        const float r = radius * (2.0f + std::cos(q * t)) / 3.0f;
        out[0] = r * std::cos(p * t);
        out[1] = radius * -std::sin(q * t) / 3.0f;
        out[2] = r * std::sin(p * t);
    };
    auto normalise = [](float v[3]) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int k = 0; k < 3; ++k) v[k] /= l;
    };
    auto cross = [](const float a[3], const float b[3], float out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    // normal persists across iterations, so each ring starts from the previous ring's frame.
    float normal[3] = {0, 1, 0};
    for (int i = 0; i <= segments; ++i) {
        const float t = 2.0f * pi * i / segments;
        float c[3], ahead[3], tangent[3], binormal[3];
        curve(t, c);
        // The tangent is a forward difference over 0.001 radians of t, normalised afterwards.
        curve(t + 0.001f, ahead);
        for (int k = 0; k < 3; ++k) tangent[k] = ahead[k] - c[k];
        normalise(tangent);
        // Carry the previous normal along: project out the tangent.
        const float d = normal[0] * tangent[0] + normal[1] * tangent[1] + normal[2] * tangent[2];
        for (int k = 0; k < 3; ++k) normal[k] -= d * tangent[k];
        normalise(normal);
        // tangent and normal are orthonormal at this point, so their cross product is already unit
        // length.
        cross(tangent, normal, binormal);
        // j = sides repeats the j = 0 position so that v reaches exactly 1 across the tube's seam.
        for (int j = 0; j <= sides; ++j) {
            const float a = 2.0f * pi * j / sides;
            float n[3];
            for (int k = 0; k < 3; ++k) n[k] = std::cos(a) * normal[k] + std::sin(a) * binormal[k];
            // u = 8·i / segments repeats the texture eight times along the knot. For torusKnot(2,
            // 3, 1.6, 0.28, 256, 16) that gives 257 × 17 = 4369 vertices.
            m.vertex(c[0] + tube * n[0], c[1] + tube * n[1], c[2] + tube * n[2], n[0], n[1], n[2],
                     8.0f * i / segments, 1.0f * j / sides);
        }
    }
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            // a is ring i at side j, b is the next side on that ring, and c and e are the same two
            // sides on ring i + 1.
            const unsigned a = i * (sides + 1) + j, b = a + 1, c = a + sides + 1, e = c + 1;
            m.tri.insert(m.tri.end(), {a, b, c, b, e, c});
        }
    return m;
}


// The courtyard's navigation mesh: one-metre squares over the open
// ground, none where a box, ball, the crates or the fountain stand. Each square names
// its free neighbours across its four edges.
void writeCourtyardNavigation(std::ostream& s) {
    // The grid is 18 × 16 cells of 1 m, covering x from -9 to 9 and z from -11 to 5.
    const int x0 = -9, z0 = -11, width = 18, depth = 16;
    struct Obstacle {
        float x, z, halfX, halfZ;
    };
    const Obstacle obstacles[] = {{-4, -6, 1.0f, 1.0f},  {5, -8, 2.0f, 2.0f},      {0, -4, 1.0f, 1.0f},
                                  {2.5f, -1, 1.2f, 1.2f}, {-3.2f, -1, 0.8f, 0.4f}, {-2.4f, 3, 0.6f, 0.6f}};
    // A cell is blocked when its centre lies within an obstacle's half-extents plus a 0.3 m margin
    // on both axes. For example, cell (4, 4) has its centre at (-4.5, -6.5), which is 0.5 from the
    // first obstacle on each axis, less than 1.3, so it is blocked.
    auto blocked = [&](int c, int r) {
        const float cx = x0 + c + 0.5f, cz = z0 + r + 0.5f;
        for (const Obstacle& o : obstacles)
            if (std::fabs(cx - o.x) < o.halfX + 0.3f && std::fabs(cz - o.z) < o.halfZ + 0.3f) return true;
        return false;
    };
    // node maps each grid cell, row-major, to a dense node id in the same order, or to -1 when the
    // cell is blocked.
    std::vector<int> node(width * depth, -1);
    int nodes = 0;
    for (int r = 0; r < depth; ++r)
        for (int c = 0; c < width; ++c)
            if (!blocked(c, r)) node[r * width + c] = nodes++;
    // Every node lists four neighbour slots, including the -1 ones, so the edge count is 4 ·
    // nodes. There are 19 × 17 = 323 vertices.
    s << "    <NavigationMesh name=\"courtyard\" shapeId=\"20\" normal=\"0 1 0\" uaxis=\"1 0 0\" vaxis=\"0 0 1\" "
      << "cubeSize=\"0.5\" vertices=\"" << (width + 1) * (depth + 1) << "\" nodes=\"" << nodes << "\" edges=\""
      << 4 * nodes << "\">\n      <Vertices>";
    for (int r = 0; r <= depth; ++r)
        for (int c = 0; c <= width; ++c) s << "<v p=\"" << x0 + c << " 0 " << z0 + r << "\"/>";
    s << "</Vertices>\n      <Nodes>";
    for (int r = 0; r < depth; ++r)
        for (int c = 0; c < width; ++c) {
            if (node[r * width + c] < 0) continue;
            // v is the cell's lower-left corner, so the four indices walk (c, r), (c + 1, r), (c +
            // 1, r + 1), (c, r + 1).
            const int v = r * (width + 1) + c;
            // The j-th neighbour lies across the edge from the j-th to the (j + 1)-th corner
            // listed in vi.
            const int around[4][2] = {{c, r - 1}, {c + 1, r}, {c, r + 1}, {c - 1, r}};
            s << "<Node h=\"0\" vi=\"" << v << " " << v + 1 << " " << v + width + 2 << " " << v + width + 1 << "\" ci=\"";
            for (int j = 0; j < 4; ++j) {
                const int nc = around[j][0], nr = around[j][1];
                const bool inside = nc >= 0 && nr >= 0 && nc < width && nr < depth;
                // Cells outside the grid and blocked cells both come out as -1, because node
                // already holds -1 for blocked cells.
                s << (j ? " " : "") << (inside ? node[nr * width + nc] : -1);
            }
            s << "\"/>";
        }
    s << "</Nodes>\n    </NavigationMesh>\n";
}

}  // namespace

// Sections are written in order: file table, materials, shapes, dynamics, scene graph and
// animation. Later sections refer only to ids declared in earlier ones.
std::string sceneText() {
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<i3D name=\"demo\" version=\"1.6\">\n  <Files>\n";
    const char* files[] = {"checker.png", "bricks.png", "bricks_normal.png", "bumps_normal.png",
                           "grass.png",   "leaf.png",   "glass.png"};
    // The seven textures take fileIds 1 to 7.
    for (int i = 0; i < 7; ++i)
        s << "    <File fileId=\"" << i + 1 << "\" filename=\"textures/" << files[i] << "\"/>\n";
    s << "    <File fileId=\"8\" filename=\"sounds/hum.wav\"/>\n";
    // These files take fileIds 9 to 16. The terrain group below uses 9 as its height map, 10 as
    // rock detail, 11 and 12 as weights, 13 for flowers and 15 for wheat. The flowers material
    // uses 14 as its shader and the wheat material uses 16. The terrain's unitsPerPixel of 4 and
    // heightScale of 655.35 (65535 / 100) match the factor of 100 and the spacing of the height
    // map writer.
    const char* terrainFiles[] = {"terrain/height.png",       "textures/rock.png",   "terrain/grass_weights.png",
                                  "terrain/rock_weights.png", "terrain/flowers.png", "shaders/flowers.xml",
                                  "terrain/wheat.png",        "textures/wheat.png"};
    for (int i = 0; i < 8; ++i)
        s << "    <File fileId=\"" << i + 9 << "\" filename=\"" << terrainFiles[i] << "\"/>\n";
    s << "    <File fileId=\"17\" filename=\"textures/spark.png\"/>\n";
    // Each Texture or Normalmap fileId must name an entry of the table above. Bricks, for example,
    // uses file 2 as colour and file 3 as normal map.
    s << "  </Files>\n  <Materials>\n"
      << "    <Material name=\"grass\" materialId=\"1\" specularColor=\"0.05 0.05 0.05\" cosPower=\"10\">"
         "<Texture fileId=\"5\"/><Normalmap fileId=\"4\"/></Material>\n"
      << "    <Material name=\"bricks\" materialId=\"2\" specularColor=\"0.1 0.1 0.1\" cosPower=\"16\">"
         "<Texture fileId=\"2\"/><Normalmap fileId=\"3\"/></Material>\n"
      << "    <Material name=\"tiles\" materialId=\"3\" specularColor=\"0.6 0.6 0.6\" cosPower=\"40\">"
         "<Texture fileId=\"1\"/><Normalmap fileId=\"4\"/></Material>\n"
      << "    <Material name=\"redShiny\" materialId=\"4\" diffuseColor=\"0.8 0.08 0.06 1\" specularColor=\"1 1 1\" "
         "cosPower=\"60\"/>\n"
      << "    <Material name=\"goldShiny\" materialId=\"5\" diffuseColor=\"0.8 0.6 0.2 1\" specularColor=\"1 0.9 0.6\" "
         "cosPower=\"30\"/>\n"
      << "    <Material name=\"leaf\" materialId=\"6\"><Texture fileId=\"6\"/></Material>\n"
      << "    <Material name=\"glass\" materialId=\"7\" alphaBlending=\"true\" specularColor=\"1 1 1\" cosPower=\"80\">"
         "<Texture fileId=\"7\"/></Material>\n"
      << "    <Material name=\"lampGlow\" materialId=\"8\" diffuseColor=\"1 1 1 1\" emissiveColor=\"1 0.9 0.6\"/>\n"
      << "    <Material name=\"bronze\" materialId=\"9\" diffuseColor=\"0.55 0.35 0.2 1\" specularColor=\"1 0.8 0.6\" "
         "cosPower=\"40\"/>\n"
      << "    <Material name=\"flowers\" materialId=\"10\" diffuseColor=\"1 1 1 0.99\" customShaderId=\"14\"/>\n"
      << "    <Material name=\"wheat\" materialId=\"11\"><Texture fileId=\"16\"/></Material>\n"
      << "    <Material name=\"spray\" materialId=\"13\" alphaBlending=\"true\"><Texture fileId=\"17\"/></Material>\n"
      << "    <Material name=\"rain\" materialId=\"14\" diffuseColor=\"0.65 0.72 0.85 0.45\" alphaBlending=\"true\"/>\n"
      << "  </Materials>\n  <Shapes>\n";
    // The shapeIds given here (1 to 8, 10, and 9, 11 and 20 written directly) are what the Scene
    // section's Shape elements point at.
    writeMesh(s, "ground", 1, quad(60.0f, 24.0f));
    writeMesh(s, "box", 2, box(1.0f, 1.0f, 1.0f));
    // The pillar is 1 × 6 × 1 m. Its translation y = 3 in the scene puts its base on the ground.
    writeMesh(s, "pillar", 3, box(0.5f, 3.0f, 0.5f));
    writeMesh(s, "sphere", 4, sphere(1.0f, 32, 16));
    writeMesh(s, "pane", 5, quad(1.0f, 1.0f));
    writeMesh(s, "lampBulb", 6, sphere(0.15f, 12, 6));
    // There are 256 segments of 16 sides, so 8192 triangles.
    writeMesh(s, "knot", 7, torusKnot(2, 3, 1.6f, 0.28f, 256, 16));
    writeMesh(s, "crate", 8, box(0.35f, 0.35f, 0.35f));
    // The glowing orb's path behind the player's start: a closed curve
    // through six points that rise and fall.
    s << "    <NurbsCurve name=\"orbPath\" shapeId=\"9\">";
    for (int k = 0; k < 6; ++k) {
        const float a = 2.0f * 3.14159265f * k / 6;
        // Point k sits at 60° · k on a 3 m circle round (0, 14), with heights alternating 1.2 and
        // 2.2. Point 0 is (3, 1.2, 14), where the orb is placed.
        s << "<cv c=\"" << 3.0f * std::cos(a) << " " << (k % 2 ? 2.2f : 1.2f) << " " << 14.0f + 3.0f * std::sin(a)
          << "\"/>";
    }
    s << "</NurbsCurve>\n";
    // The navigation mesh goes out as shapeId 20, which the scene's courtyardNav node refers to.
    writeCourtyardNavigation(s);
    // The fountain's mouth, whose triangles the spray is born on, and the
    // rain that falls around the player.
    writeMesh(s, "fountainMouth", 10, quad(0.15f, 1.0f));
    // This is shapeId 11, drawn with material 14 (rain). The scene's "rain" Shape refers to it.
    s << "    <Precipitation name=\"rain\" shapeId=\"11\" dropMaterialId=\"14\" maxNumDrops=\"1500\" "
         "boundsWidth=\"30\" boundsHeight=\"14\" dropWidth=\"0.02\" dropHeight=\"0.5\" dropMinVelocity=\"0.012\" "
         "dropMaxVelocity=\"0.018\" windVelocity=\"0.00008 0 0.00004\" rotateWithCameraVelocity=\"true\"/>\n";
    // The particle system emits from shape 10 (the fountain mouth) with material 13, and the
    // fountain Dynamic places dynamicId 1 at y = 0.52, just above the plinth's top at 0.25 + 0.25.
    // The crates, 0.7 m boxes, rest at y = 0.35, and the top crate sits at 0.7 + 0.35 = 1.05,
    // midway between the two below it. The panes are rotated 90° about x to stand upright. nodeId
    // 100 on the sculpture is the node the spin clip animates.
    s << "  </Shapes>\n  <Dynamics>\n"
      << "    <ParticleSystem name=\"spray\" dynamicId=\"1\" emitterShapeId=\"10\" materialId=\"13\" rate=\"0.25\" "
         "lifespan=\"1400\" maxCount=\"600\" speed=\"0.006\" speedRandom=\"0.0015\" tangentSpeed=\"0.25\" "
         "spriteScaleX=\"0.12\" spriteScaleY=\"0.12\" spriteScaleXGain=\"0.00012\" spriteScaleYGain=\"0.00012\" "
         "depthSort=\"true\" blendFactor=\"0.8\" blendInFactor=\"0.05\" blendOutFactor=\"0.6\">"
         "<Gravity force=\"0 -1.6 0\"/></ParticleSystem>\n"
      << "  </Dynamics>\n  <Scene>\n"
      << "    <Shape name=\"ground\" shapeId=\"1\" materialIds=\"1\" receiveShadows=\"true\" static=\"true\"/>\n"
      << "    <TransformGroup name=\"objects\">\n"
      << "      <Shape name=\"brickBox\" static=\"true\" shapeId=\"2\" materialIds=\"2\" translation=\"-4 1 -6\" rotation=\"0 25 0\" "
         "castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Shape name=\"brickBox2\" static=\"true\" shapeId=\"2\" materialIds=\"2\" translation=\"-4 2.6 -6\" rotation=\"0 40 0\" "
         "scale=\"0.6 0.6 0.6\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Shape name=\"tileBox\" static=\"true\" shapeId=\"2\" materialIds=\"3\" translation=\"5 1 -8\" scale=\"2 1 2\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Shape name=\"pillarLeft\" static=\"true\" shapeId=\"3\" materialIds=\"2\" translation=\"-8 3 -14\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Shape name=\"pillarRight\" static=\"true\" shapeId=\"3\" materialIds=\"2\" translation=\"8 3 -14\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Shape name=\"redBall\" static=\"true\" shapeId=\"4\" materialIds=\"4\" translation=\"0 1 -4\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Shape name=\"goldBall\" static=\"true\" shapeId=\"4\" materialIds=\"5\" translation=\"5 2.8 -8\" scale=\"0.8 0.8 0.8\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <AudioSource name=\"goldHum\" fileId=\"8\" translation=\"5 2.8 -8\" range=\"12\" innerRange=\"3\" "
         "volume=\"0.6\"/>\n"
      << "      <Shape name=\"tileBall\" static=\"true\" shapeId=\"4\" materialIds=\"3\" translation=\"2.5 1.2 -1\" scale=\"1.2 1.2 1.2\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Shape name=\"leafA\" shapeId=\"5\" materialIds=\"6\" translation=\"-2 1.2 -2\" rotation=\"90 20 0\" "
         "scale=\"1.2 1 1.2\"/>\n"
      << "      <Shape name=\"leafB\" shapeId=\"5\" materialIds=\"6\" translation=\"-1.2 0.9 -2.4\" rotation=\"90 -30 0\" "
         "scale=\"0.9 1 0.9\"/>\n"
      << "      <Shape name=\"glassPane\" shapeId=\"5\" materialIds=\"7\" translation=\"1 1.5 1.5\" rotation=\"90 -15 0\" "
         "scale=\"1.2 1 1.5\"/>\n"
      // A stack of crates to knock over (B in the demo).
      << "      <TransformGroup name=\"crates\">\n"
      << "        <Shape name=\"crateLeft\" shapeId=\"8\" materialIds=\"3\" translation=\"-3.55 0.35 -1\" dynamic=\"true\" "
         "castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "        <Shape name=\"crateRight\" shapeId=\"8\" materialIds=\"3\" translation=\"-2.8 0.35 -1\" dynamic=\"true\" "
         "castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "        <Shape name=\"crateTop\" shapeId=\"8\" materialIds=\"2\" translation=\"-3.175 1.05 -1\" dynamic=\"true\" "
         "castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      </TransformGroup>\n"
      // The orb the demo moves along its path (turn round to see it).
      // The fountain on its plinth (J switches the spray off and on).
      << "      <Shape name=\"fountainBase\" static=\"true\" shapeId=\"2\" materialIds=\"3\" translation=\"-2.4 0.25 3\" "
         "scale=\"0.4 0.25 0.4\" castsShadows=\"true\" receiveShadows=\"true\"/>\n"
      << "      <Dynamic name=\"fountain\" dynamicId=\"1\" translation=\"-2.4 0.52 3\"/>\n"
      << "      <Shape name=\"orbPath\" shapeId=\"9\"/>\n"
      << "      <Shape name=\"orb\" shapeId=\"6\" materialIds=\"8\" translation=\"3 1.2 14\" scale=\"2 2 2\"/>\n"
      // A small ball that wanders the courtyard on its navigation mesh.
      << "      <NavigationMesh name=\"courtyardNav\" shapeId=\"20\"/>\n"
      << "      <Shape name=\"wanderer\" shapeId=\"4\" materialIds=\"5\" translation=\"1.5 0.25 3.5\" "
         "scale=\"0.25 0.25 0.25\" castsShadows=\"true\"/>\n"
      << "      <TransformGroup name=\"sculpture\" nodeId=\"100\" translation=\"-3 2.4 -10\">\n"
      << "        <Shape name=\"knot\" shapeId=\"7\" materialIds=\"9\" rotation=\"70 20 0\" castsShadows=\"true\" "
         "receiveShadows=\"true\"/>\n"
      << "      </TransformGroup>\n"
      << "    </TransformGroup>\n"
      << "    <TransformGroup name=\"lights\">\n"
      << "      <Light name=\"sun\" type=\"directional\" diffuseColor=\"0.75 0.7 0.6\" specularColor=\"0.8 0.8 0.7\" "
         "rotation=\"-40 40 0\" range=\"10000\" castShadowMap=\"true\" "
         "depthMapResolution=\"2048\" shadowFarDistance=\"40\"/>\n"
      << "      <Light name=\"sky\" type=\"ambient\" diffuseColor=\"0.2 0.2 0.25\"/>\n"
      << "      <Light name=\"blueLamp\" type=\"point\" diffuseColor=\"0.2 0.45 1\" translation=\"-6 1.5 -3\" range=\"9\"/>\n"
      << "      <Shape name=\"blueBulb\" shapeId=\"6\" materialIds=\"8\" translation=\"-6 1.5 -3\"/>\n"
      << "      <Light name=\"redLamp\" type=\"point\" diffuseColor=\"1 0.3 0.2\" translation=\"6 1.2 -2\" range=\"8\"/>\n"
      << "      <Shape name=\"redBulb\" shapeId=\"6\" materialIds=\"8\" translation=\"6 1.2 -2\"/>\n"
      << "      <Light name=\"spotWarm\" type=\"spot\" diffuseColor=\"1 0.85 0.4\" translation=\"0 6 -2\" "
         "rotation=\"-90 0 0\" range=\"14\" coneAngle=\"45\" dropOff=\"2\"/>\n"
      << "      <Light name=\"spotGreen\" type=\"spot\" diffuseColor=\"0.3 1 0.4\" translation=\"-8 7 -10\" "
         "rotation=\"-60 -30 0\" range=\"16\" coneAngle=\"35\"/>\n"
      << "    </TransformGroup>\n"
      // Hills around the courtyard: grass below, rock on the heights, and
      // flower patches on the slopes painted from a density map (red is
      // channel 1, yellow channel 2), seen from afar as colours of the
      // terrain's LOD texture.
      << "    <TerrainTransformGroup name=\"hills\" translation=\"0 -1 0\" heightMapId=\"9\" unitsPerPixel=\"4\" "
         "heightScale=\"655.35\" patchSize=\"17\" maxLODDistance=\"260\" lodBlendStart=\"70\" lodBlendEnd=\"160\" "
         "lodTextureSize=\"128\" dynamicLodTexture=\"true\" globalLayerWeight=\"0\">\n"
      << "      <Layers>\n"
      << "        <Layer name=\"grass\" detailMapId=\"5\" weightMapId=\"11\" unitSize=\"6\"/>\n"
      << "        <Layer name=\"rock\" detailMapId=\"10\" weightMapId=\"12\" unitSize=\"10\"/>\n"
      << "        <DetailLayer name=\"flowers\" materialId=\"10\" densityMapId=\"13\" numDensityMapChannels=\"2\" "
         "densityMapShaderName=\"densityMask\" cellSize=\"32\" viewDistance=\"140\" terrainOffset=\"0.4\" "
         "distanceColors=\"0.85 0.12 0.15;0.95 0.8 0.15;0.9 0.45 0.15\"/>\n"
      // A wheat field that ripens: growth value 1 sprouts, 4 is ripe, a
      // state every 8 s (N sows more).
      << "        <FoliageLayer name=\"wheat\" materialId=\"11\" densityMapId=\"15\" numDensityMapChannels=\"3\" "
         "separateAvailabilityChannel=\"false\" growthNumStates=\"4\" growthStateTime=\"8000\" cellSize=\"4\" "
         "numBlocksPerUnit=\"1.5\" width=\"0.9\" height=\"1.3\" heightVariance=\"0.3\" viewDistance=\"90\"/>\n"
      << "      </Layers>\n"
      << "    </TerrainTransformGroup>\n"
      // Rain around the player (R stops and starts it).
      << "    <Shape name=\"rain\" shapeId=\"11\"/>\n"
      << "    <Camera name=\"playerCamera\" fov=\"60\" nearClip=\"0.1\" farClip=\"300\" translation=\"0 1.7 8\"/>\n"
      << "  </Scene>\n"
      // The sculpture turns once every eight seconds (K starts and stops it).
      << "  <Animation>\n    <CharacterSets>\n      <CharacterSet name=\"sculptureTurn\">\n"
      << "        <Clip name=\"spin\" duration=\"8000\">\n          <Keyframes nodeId=\"100\">\n";
    // The keyframes fall at 0, 2666, 5333 and 8000 ms with angles 0, 120, 240 and 360 degrees.
    // Linear interpolation gives a steady 45° per second, and the end angle equals the start, so
    // the clip loops without a jump.
    for (int k = 0; k <= 3; ++k)
        s << "            <Keyframe time=\"" << k * 8000 / 3 << "\" rotation=\"0 " << k * 120
          << " 0\" iprin=\"linear\" iprout=\"linear\"/>\n";
    // Closes the elements opened in the final part of the stream above.
    s << "          </Keyframes>\n        </Clip>\n      </CharacterSet>\n    </CharacterSets>\n  </Animation>\n"
      << "</i3D>\n";
    return s.str();
}

}  // namespace demoscene
