/*
 * Holds a reference table of the scene file's elements and their attributes: name, value type,
 * default text and meaning, plus an optional tag on rows whose value refers to a file, material,
 * shape or node. buildTable fills one entry per Kind and reuses shared row lists through join.
 * elementDoc builds the table once, on its first call, and hands out references into it.
 * findAttribute searches an element's own rows first, then the common node and physics lists when
 * the entry's flags ask for them, so an own row always shadows a shared row with the same name.
 */
#include "scenegraph/i3d/I3DAttributeTable.h"

#include <cstring>
#include <string>

namespace i3d {
namespace {

// Attributes every scene node accepts. findAttribute falls back to this list for entries whose
// node flag is set, and only after the element's own rows. Each row is name, value type, default
// text and meaning, in that order.
const std::vector<AttributeDoc> kCommonNode = {
    {"translation", "vec3, metres", "0 0 0", "position relative to the parent"},
    {"rotation", "vec3, degrees", "0 0 0", "rotation about x, y and z relative to the parent"},
    {"scale", "vec3", "1 1 1", "scale relative to the parent"},
    {"visibility", "bool-false", "true", "\"false\" hides the node and everything below it"},
    {"oc", "bool-false", "false", "the node is an occluder"},
    {"userAttrId", "int", "", "id under which `UserAttribute` elements find the node"},
    {"clipDistance", "float, metres", "1000000", "not drawn beyond this camera distance; 0 or less: never drawn"},
    {"objectMask", "uint", "0xffff", "object mask bits (matched against camera and reflection masks)"},
    {"nodeId", "int", "", "id other elements use to refer to the node"},
    {"refId", "int", "", "used like `nodeId` when `nodeId` is absent"},
};

// Rigid-body rows, searched after kCommonNode for entries whose physics flag is set. The three
// body kinds form a priority chain: static, then dynamic, then kinematic.
const std::vector<AttributeDoc> kPhysics = {
    {"static", "bool-true", "false", "static rigid body"},
    {"dynamic", "bool-false", "false", "dynamic rigid body (only when not static)"},
    {"kinematic", "bool-false", "false", "kinematic rigid body (only when neither static nor dynamic)"},
    {"compound", "bool-false", "false", "compound body; always set for a level-of-detail group"},
    {"compoundChild", "bool-true", "false", "part of the parent's compound body"},
    {"collision", "bool-false", "true", "\"false\": the body does not collide"},
    {"trigger", "bool-false", "false", "trigger shape: reports contacts, never collides"},
    {"collisionMask", "int", "", "collision mask"},
    {"restitution", "float", "", "bounciness"},
    {"staticFriction", "float", "", "friction at rest"},
    {"dynamicFriction", "float", "", "friction while sliding"},
    {"skinWidth", "float, metres", "", "contact skin width"},
    {"density", "float", "", "density (mass per unit volume)"},
    {"solverIterationCount", "int", "", "solver iterations"},
};

// The id and name pair shared by the texture-map elements. The fifth field tags which kind of
// reference the value is, so tools can tell an id from a name without parsing the description.
const std::vector<AttributeDoc> kFileReferenceByName = {
    {"fileId", "int", "", "the texture file by its `File` id (wins over `name`)", AttributeRef::FileId},
    {"name", "name", "", "the texture file by its `File` name", AttributeRef::FileName},
};

// Growth and placement rows shared by foliage layers and sub-layers. They are joined after the
// name row and before the detail rows.
const std::vector<AttributeDoc> kFoliage = {
    {"separateAvailabilityChannel", "bool", "true",
     "\"true\": the layer's first channel says whether a plant stands and the growth state has channels of its "
     "own above it; any other text: a value 0 is no plant and growth counts from 1"},
    {"atlasSize", "int", "1", "plant kinds side by side in the texture (atlas columns); at least 1"},
    {"plantThreshold", "float", "0.5", "kept with the layer (placement does not read it)"},
    {"numBlocksPerUnit", "float", "2", "possible plants per metre along a side (one per block, with jitter)"},
    {"width", "float, metres", "2", "plant width"},
    {"height", "float, metres", "2", "plant height when fully grown"},
    {"heightVariance", "float, metres", "0.2", "random height variation (plus or minus half)"},
    {"horizontalPositionVariance", "float, metres", "0.3", "random shift of a plant in its block"},
    {"growthNumStates", "int", "0", "growth states kept in the top channels of the layer; 0: no growth (1 is "
                                    "read as 0 with a warning)"},
    {"growthStateTime", "float, milliseconds", "0", "time per growth state; 0 or below: the plants do not grow"},
};

// Density-map and material rows. Detail layers use them as they are; foliage layers use a copy
// with a different cellSize row, built in buildTable.
const std::vector<AttributeDoc> kDetail = {
    {"densityMap", "file name", "", "density map by `File` name (required unless shared): a \".trle\" file, or "
                                    "an image whose pixels' first bytes give channels 0 to 7 (its \".trle\" twin "
                                    "is read instead when it exists)", AttributeRef::FileName},
    {"densityMapId", "int", "", "density map by `File` id (wins over `densityMap`)", AttributeRef::FileId},
    {"material", "material name", "", "material by name (required)", AttributeRef::MaterialName},
    {"materialId", "int", "", "material by id (wins over `material`)", AttributeRef::MaterialId},
    {"numDensityMapChannels", "int", "1", "channels (bits per pixel) of the density map the layer uses"},
    {"densityMapChannelOffset", "int", "0", "first channel the layer uses"},
    {"densityMapTypeIndex", "int", "-1", "the layer's type index among the map's pixels; -1: none"},
    {"densityMapShaderName", "text", "", "name of the custom texture of the material's custom shader that receives "
                                         "each cell's channel mask (RGBA: channels 1 to 4 set)"},
    {"cellSize", "int, metres", "64", "cell size; rounded up to a power of two of height-map pixels"},
    {"viewDistance", "float, metres", "50", "cells are built and drawn up to this distance"},
    {"terrainOffset", "float, metres", "0", "height of the cells above the terrain"},
    {"objectMask", "uint", "0xffff", "object mask of the cells"},
    {"distanceColors", "list of vec3 separated by \";\"", "",
     "colours (0 to 1) far away for channel values 1, 2, ...; painted into a dynamic LOD texture; an entry that is "
     "not three numbers is kept but off; at most 32"},
};

// Concatenates the lists in argument order, copying every row and keeping duplicates. Because
// findAttribute returns the first match, an earlier list would win on a shared name. For example,
// join({&kName, &kDetail}) gives 1 + 13 = 14 rows, with name first.
std::vector<AttributeDoc> join(std::initializer_list<const std::vector<AttributeDoc>*> parts) {
    std::vector<AttributeDoc> all;
    for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

// Fills the table. elementDoc is its only caller and keeps the result for the rest of the program.
std::vector<ElementDoc> buildTable() {
    // Every Kind gets a slot up front, so entries can be assigned by index in any order. A slot
    // that is never assigned keeps a default-constructed ElementDoc.
    std::vector<ElementDoc> t(K_COUNT);
    // Each entry is built as a description followed by the element's own rows. Trailing flags,
    // where given, add the shared lists to findAttribute's search.
    t[K_I3D] = {"The document element.",
                {{"version", "text, required", "", "\"1.5\" or \"1.6\"; any other value refuses the file"},
                 {"name", "text", "", "scene name, given to the root node"}}};
    // A container element like this one has an empty row list. Its children are described under
    // their own Kind values.
    t[K_FILES] = {"The files the scene uses: textures, shaders, sounds, maps.", {}};
    // The ids and names registered by this element are what rows tagged AttributeRef::FileId and
    // AttributeRef::FileName elsewhere in the table refer to.
    t[K_FILE] = {"One file, referred to by id or name.",
                 {{"filename", "path, required", "", "the file's path"},
                  {"relativePath", "bool-false", "true",
                   "relative to the scene's folder (leading \"../\" climb from it); \"false\": as the engine "
                   "resolves paths (against the program folder)"},
                  {"fileId", "int", "", "registers the file under this id"},
                  {"name", "name", "", "registers the file under this name (only without `fileId`)"}}};
    t[K_MATERIALS] = {"The materials of the scene.", {}};
    // The ids and names registered here are what rows tagged MaterialId and MaterialName, and
    // their list forms, point at; Shape's materialIds and materials are examples.
    t[K_MATERIAL] = {
        "A material; equal materials are shared. A diffuse colour without a texture becomes a one-texel texture.",
        {{"name", "name", "", "material name"},
         {"materialId", "int", "0", "id; 0 registers the material by name"},
         {"diffuseColor", "up to 4 floats", "1 1 1 1", "diffuse colour r g b a (0 to 1)"},
         {"ambientColor", "vec3", "1 1 1", "ambient colour"},
         {"emissiveColor", "3 or 4 floats", "none", "emissive colour; alpha 1 when three values are given"},
         {"cosPower", "float", "20", "specular exponent"},
         {"specularColor", "vec3", "0 0 0", "specular colour"},
         {"alphaBlending", "bool-true", "false", "blended with what is behind (drawn after opaque shapes)"},
         {"emissiveCoeff", "float", "1", "emissive strength"},
         {"allowFog", "bool-false", "true", "fog applies"},
         {"allowVolumeFog", "bool-true", "false", "volume fog applies"},
         {"allowSubsequentPasses", "bool-false", "true", "further light passes allowed"},
         {"customShaderId", "file id", "", "custom shader file by `File` id (wins over `customShader`)", AttributeRef::FileId},
         {"customShader", "file name", "", "custom shader file by `File` name", AttributeRef::FileName}}};
    // Copies the shared pair, so the rows findAttribute returns for this element live in the
    // table's own copy, not in kFileReferenceByName.
    t[K_TEXTURE] = {"The diffuse map; the first that loads wins.", kFileReferenceByName};
    // Function-local statics are built on the first call, which is the only call. join copies
    // their rows, so the table never points into them.
    static const std::vector<AttributeDoc> kBumpDepth = {{"bumpDepth", "float", "1", "bump strength"}};
    // Normal-map rows, in order: fileId, name, then bumpDepth.
    t[K_NORMALMAP] = {"The normal map.", join({&kFileReferenceByName, &kBumpDepth})};
    // With no rows of its own, findAttribute finds nothing in this element's list for any name.
    t[K_ENVMAP] = {"Accepted and ignored.", {}};
    // The gloss map takes the pair alone. The emissive map below adds wrap after it.
    t[K_GLOSSMAP] = {"The gloss map.", kFileReferenceByName};
    static const std::vector<AttributeDoc> kWrap = {
        {"wrap", "bool-false", "true", "\"false\" clamps the texture at its edges"}};
    // Same pattern as the normal map: the file pair first, then the extra row.
    t[K_EMISSIVEMAP] = {"The emissive map.", join({&kFileReferenceByName, &kWrap})};
    // This objectMask is the element's own row and has its own default. It does not come from
    // kCommonNode, which holds an objectMask with a different default and is only searched after
    // the own list.
    t[K_REFLECTIONMAP] = {"A reflection rendered at run time.",
                          {{"type", "text, required", "", "\"cube\": a cube map; anything else: a planar map"},
                           {"resolution", "int, pixels", "256", "size of the reflection texture"},
                           {"refractiveIndex", "float", "1", "refractive index"},
                           {"bumpScale", "float", "0.5", "normal map influence"},
                           {"objectMask", "int", "-1", "objects drawn into the reflection (all bits by default)"}}};
    t[K_REFRACTIONMAP] = {"A refraction of what is behind the surface.",
                          {{"coeff", "float", "1", "refraction strength"},
                           {"bumpScale", "float", "0.5", "normal map influence"}}};
    t[K_DEPTHBLENDMAP] = {"Soft edges where the surface meets the scene behind it.",
                          {{"resolution", "int, pixels", "0", "depth texture size"},
                           {"blendDistances", "vec3, metres", "0 0 0", "blend distances"}}};
    // The by-name row here is called texture rather than name, because name holds the sampler
    // name. The id row still carries the FileId tag, like the shared pair.
    t[K_CUSTOMMAP] = {"A named texture for a custom shader; at most 6 per material.",
                      {{"name", "text, required, at most 63 characters", "", "sampler name in the shader"},
                       {"fileId", "int", "", "the texture file by `File` id (wins over `texture`)", AttributeRef::FileId},
                       {"texture", "file name", "", "the texture file by `File` name", AttributeRef::FileName},
                       {"wrap", "bool-false", "true", "\"false\" clamps the texture at its edges"}}};
    t[K_CUSTOMPARAMETER] = {"A named value for a custom shader; at most 10 per material.",
                            {{"name", "text, required, at most 63 characters", "", "parameter name in the shader"},
                             {"value", "up to 4 floats", "0 0 0 0", "the value; missing components are 0"}}};
    // Another container. The definitions under it are what Shape, NavigationMesh node and other
    // rows tagged ShapeId or ShapeName select.
    t[K_SHAPES] = {"Mesh, curve, navigation mesh and precipitation definitions that scene nodes use.", {}};
    // The shapeId and name registered here share the space that Shape's shapeId and ref select
    // from, which is why a Shape can copy a curve.
    t[K_NURBSCURVE] = {"A uniform cubic B-spline through its control points, shown by the Shape elements that "
                       "copy it; fewer than two control points make no curve.",
                       {{"shapeId", "int", "0", "id; 0 registers the curve by name"},
                        {"name", "name", "NurbsCurve", "curve name"},
                        {"form", "text", "closed", "\"open\" for an open curve (it starts at the first control "
                                                   "point and ends at the last); anything else closes it"}}};
    // Points are kept in file order, and the curve is built from that sequence.
    t[K_CURVE_CV] = {"A control point, in order.",
                     {{"c", "vec3, metres, required", "", "position; without it, or with a coordinate that is not "
                                                          "a finite number, the curve is not made"}}};
    // Has no shapeId row, so a face set is reachable only by its name.
    t[K_IFS] = {"The older mesh form: polygons with per-corner values, welded into a triangle mesh.",
                {{"name", "name", "", "mesh name (registered by name)"}}};
    t[K_IFS_VERTICES] = {"The positions of the face set.", {}};
    t[K_IFS_V] = {"One position.", {{"c", "vec3, metres", "0 0 0", "position"}}};
    // A list-valued reference: MaterialNameList tags a comma-separated list of names. The ci row
    // of each face below is a zero-based position in that list.
    t[K_FACES] = {"The faces.", {{"shaderlist", "comma-separated names", "", "the mesh's materials, by name", AttributeRef::MaterialNameList}}};
    // Each per-corner row holds one group of values per index in vi. For example, a four-corner
    // face carries 8 floats in t0 and 12 in n.
    t[K_F] = {"One face of 3 or 4 corners.",
              {{"vi", "3 or 4 ints, required", "", "position indices"},
               {"t0", "2 floats per corner", "", "first texture coordinates"},
               {"t1", "2 floats per corner", "", "second texture coordinates"},
               {"c", "3 floats per corner", "", "colours"},
               {"n", "3 floats per corner", "", "normals"},
               {"ci", "int", "0", "material index within `shaderlist`"}}};
    t[K_SKINWEIGHTS] = {"Skin weights per position.", {}};
    t[K_SKIN_CV] = {"The weights of one position.",
                    {{"w", "up to 4 floats", "0 0 0 0", "weights, normalised to sum 1"},
                     {"bi", "up to 4 ints", "0 0 0 0", "bone indices"}}};
    // Works with the K_ITS_VERTICES, K_TRIANGLES and K_SUBSETS entries that follow. Their count
    // rows bound how many children are read.
    t[K_ITS] = {"A triangle mesh; `Shape` elements instantiate it.",
                {{"name", "name, required", "", "mesh name; without it the set is ignored"},
                 {"shapeId", "int", "0", "id; 0 registers the mesh by name"}}};
    // Each boolean row switches on one row of K_ITS_V. For example, uv2 true enables t2, and
    // blendweights enables both bw and bi.
    t[K_ITS_VERTICES] = {"The vertices and which values each carries.",
                         {{"count", "int, required", "", "vertex count; vertices beyond it are ignored"},
                          {"normal", "bool-true", "false", "vertices carry `n`"},
                          {"uv0", "bool-true", "false", "vertices carry `t0`"},
                          {"uv1", "bool-true", "false", "vertices carry `t1`"},
                          {"uv2", "bool-true", "false", "vertices carry `t2`"},
                          {"uv3", "bool-true", "false", "vertices carry `t3`"},
                          {"color", "bool-true", "false", "vertices carry `c`"},
                          {"blendweights", "bool-true", "false", "vertices carry `bw` and `bi`"},
                          {"tangent", "bool-true", "false", "tangents are generated"}}};
    // Rows here are read only when the matching flag of the vertices element is set. Position p is
    // always read.
    t[K_ITS_V] = {"One vertex.",
                  {{"p", "vec3, metres, required", "", "position"},
                   {"n", "vec3", "0 0 0", "normal"},
                   {"t0", "2 floats", "0 0", "texture coordinates 0 (u right, v up)"},
                   {"t1", "2 floats", "0 0", "texture coordinates 1"},
                   {"t2", "2 floats", "0 0", "texture coordinates 2"},
                   {"t3", "2 floats", "0 0", "texture coordinates 3"},
                   {"c", "vec3", "1 1 1", "colour"},
                   {"bw", "up to 4 floats", "0 0 0 0", "blend weights, normalised to sum 1"},
                   {"bi", "up to 4 ints", "0 0 0 0", "bone indices (0 to 255)"}}};
    t[K_TRIANGLES] = {"The triangles.", {{"count", "int, required", "", "triangle count; more are ignored"}}};
    t[K_T] = {"One triangle.", {{"vi", "3 ints, required", "", "vertex indices, counter-clockwise seen from the front"}}};
    t[K_SUBSETS] = {"Parts of the mesh, one per material.", {{"count", "int, required", "", "subset count"}}};
    // Subset k takes the material at position k in the instancing Shape's materialIds or materials
    // list.
    t[K_SUBSET] = {"One part; its material is the shape's material of the same position.",
                   {{"firstVertex", "int, required", "", "first vertex"},
                    {"numVertices", "int, required", "", "vertex count"},
                    {"firstIndex", "int, required", "", "first index (3 per triangle)"},
                    {"numIndices", "int, required", "", "index count"}}};
    // Mirrors PrecipitationDesc field by field, with the same names and defaults, and adds the
    // shapeId and material references that live outside it. The 1000000 ceiling on maxNumDrops is
    // PrecipitationDesc::kMaxDropsLimit. The box, mass and atlas refusals are the cases
    // invalidAttribute names.
    t[K_PRECIPITATION] = {
        "Rain or snow in a box around the camera; `Shape` nodes with its `shapeId` show it (never culled). "
        "A box or mass that is not positive, `dropAtlasSize` below 1, or a minimum above its maximum refuses the "
        "element with an error.",
        {{"name", "name", "Unknown", "name"},
         {"shapeId", "int", "0", "id the scene's `Shape` nodes use (0: by name)"},
         {"dropMaterial", "material name", "", "drop material by name", AttributeRef::MaterialName},
         {"dropMaterialId", "int", "", "drop material by id (wins over `dropMaterial`)", AttributeRef::MaterialId},
         {"maxNumDrops", "int", "100", "drop pool size (0..1000000; outside: clamped with a warning)"},
         {"boundsWidth", "float, units", "80", "width and depth of the box around the camera"},
         {"boundsHeight", "float, units", "50", "height of the box"},
         {"dropWidth", "float, units", "0.5", "drop quad width"},
         {"dropHeight", "float, units", "1", "drop quad height"},
         {"dropAtlasSize", "int", "1", "drop images side by side in the texture"},
         {"dropMinVelocity", "float, units per millisecond", "0.05", "slowest fall"},
         {"dropMaxVelocity", "float, units per millisecond", "0.1", "fastest fall"},
         {"dropMinMass", "float", "0.05", "lightest drop (drifts most with the wind)"},
         {"dropMaxMass", "float", "0.1", "heaviest drop"},
         {"splashMaterial", "material name", "", "splash material by name (kept on the shape; no splashes are drawn)", AttributeRef::MaterialName},
         {"splashMaterialId", "int", "", "splash material by id", AttributeRef::MaterialId},
         {"generateSplashes", "bool-true", "false", "kept; no splashes are drawn"},
         {"splashWidth", "float, units", "1", "kept; no splashes are drawn"},
         {"splashHeight", "float, units", "1", "kept; no splashes are drawn"},
         {"splashAtlasSize", "int", "1", "kept; no splashes are drawn"},
         {"windVelocity", "vec3, units per millisecond", "0 0 0", "wind; a drop drifts with it divided by its mass"},
         {"rotateWithCameraVelocity", "bool-true", "false", "streaks lean against the camera's own motion"},
         {"useVelocityAlignedBillboards", "bool-true", "true", "quads stretched along the motion; \"false\": facing the camera"}}};
    // The shapeId registered here is what K_NAVMESH_NODE's shapeId selects.
    t[K_NAVMESH_DEF] = {"A navigation mesh definition; all attributes required.",
                        {{"name", "name", "", "name"},
                         {"shapeId", "int", "", "id the scene's `NavigationMesh` nodes use"},
                         {"normal", "vec3", "", "up direction of the mesh"},
                         {"uaxis", "vec3", "", "first grid axis"},
                         {"vaxis", "vec3", "", "second grid axis"},
                         {"cubeSize", "float, metres", "", "grid cell size"},
                         {"vertices", "int", "", "vertex capacity"},
                         {"nodes", "int", "", "node capacity"},
                         {"edges", "int", "", "edge capacity"}}};
    t[K_NAV_VERTICES] = {"The mesh's vertices.", {}};
    t[K_NAV_V] = {"One vertex.", {{"p", "vec3, metres", "", "position"}}};
    t[K_NAV_NODES] = {"The mesh's cells.", {}};
    // vi and ci run in parallel: entry k of ci is the cell across the edge that starts at vertex
    // vi[k].
    t[K_NAV_NODE] = {"One cell.",
                     {{"h", "float, metres", "", "height"},
                      {"vi", "up to 256 ints", "", "vertex indices"},
                      {"ci", "ints, as many as `vi`", "", "neighbouring cells per edge"}}};
    t[K_ENCRYPTED_NAVMESH] = {"A navigation mesh stored enciphered in the file; all attributes required.",
                              {{"name", "name", "", "name"},
                               {"shapeId", "int", "", "id"},
                               {"embedded", "hexadecimal text", "", "the enciphered mesh"}}};
    t[K_DYNAMICS] = {"Particle system prototypes.", {}};
    // The dynamicId and name registered here are what K_DYNAMIC's dynamicId and ref select. The
    // emitter rows carry Shape tags, so the emitter is a mesh defined under Shapes.
    t[K_PARTICLESYSTEM] = {
        "A particle system prototype; `Dynamic` nodes instantiate it. Negative `rate`, `lifespan` or sprite sizes "
        "are clamped to 0 with a warning.",
        {{"name", "name", "unnamed", "name"},
         {"dynamicId", "int", "0", "id; 0 registers the prototype by name"},
         {"rate", "float, particles per millisecond", "0.1", "emission rate"},
         {"lifespanInfinite", "bool-true", "false", "particles never die"},
         {"speed", "float, units per millisecond", "0.001", "start speed factor"},
         {"speedRandom", "float, units per millisecond", "0", "random addition to the speed factor (times 0..1)"},
         {"tangentSpeed", "float", "0", "weight of a random direction along the emitter surface"},
         {"normalSpeed", "float", "1", "weight of the emitter surface normal"},
         {"lifespan", "float, milliseconds", "1000", "particle lifetime"},
         {"maxCount", "int", "1000", "most particles alive at once (0..1000000; outside: clamped with a warning)"},
         {"spriteScaleX", "float, units", "0.5", "sprite width at birth"},
         {"spriteScaleY", "float, units", "0.5", "sprite height at birth"},
         {"depthSort", "bool-true", "false", "particles drawn back to front"},
         {"buildTangents", "bool-true", "false", "sprites carry tangents (for normal maps)"},
         {"blendFactor", "float", "0.35", "opacity at full fade"},
         {"blendInFactor", "float", "0.2", "fade-in time as a fraction of the lifetime"},
         {"blendOutFactor", "float", "0.8", "start of the fade-out as a fraction of the lifetime"},
         {"spriteScaleXGain", "float, units per millisecond", "0", "width growth"},
         {"spriteScaleYGain", "float, units per millisecond", "0", "height growth"},
         {"emitterShapeVelocityScale", "float", "0", "share of the emitter's own velocity particles take"},
         {"emitterShape", "shape name", "", "emitter mesh by name", AttributeRef::ShapeName},
         {"emitterShapeId", "int", "", "emitter mesh by id (wins over `emitterShape`)", AttributeRef::ShapeId},
         {"material", "material name", "", "material by name", AttributeRef::MaterialName},
         {"materialId", "int", "", "material by id (wins over `material`)", AttributeRef::MaterialId}}};
    // Gravity and air entries are children of a particle system and add to it, so their rows have
    // no tags.
    t[K_GRAVITY] = {"Adds to the system's gravity (several add up).",
                    {{"force", "vec3", "0 0 0", "acceleration; applied as force x dt / 100000 per step"}}};
    t[K_AIR] = {"Adds to the system's air velocity (several add up).",
                {{"velocity", "vec3", "0 0 0", "added to every particle's velocity each step, times 10^-6"}}};
    t[K_SCENE] = {"The scene tree; its start makes the root node (object mask 0xffffffff).", {}};

    // Both trailing flags are set. findAttribute(K_TRANSFORMGROUP, "translation") misses the own
    // list and returns kCommonNode's row, and "density" falls through both that list and
    // kCommonNode to kPhysics.
    ElementDoc& tg = t[K_TRANSFORMGROUP];
    tg = {"A node that groups and places its children.",
          {{"name", "name, required", "", "without it no node is made"},
           {"lodDistance", "float list, metres", "", "a level-of-detail group: child k is drawn between thresholds"},
           {"joint", "bool-false", "false", "the node carries a physics joint"},
           {"projection", "bool-false", "", "joint projection"},
           {"projDistance", "float, metres", "", "projection distance"},
           {"projAngle", "float, degrees", "", "projection angle"},
           {"xAxisDrive", "bool-false", "", "drive about x"},
           {"yAxisDrive", "bool-false", "", "drive about y"},
           {"zAxisDrive", "bool-false", "", "drive about z"},
           {"drivePos", "bool-false", "", "position drive"},
           {"driveForceLimit", "float", "", "drive force limit"},
           {"driveSpring", "float", "", "drive spring"},
           {"driveDamping", "float", "", "drive damping"},
           {"rotMinX", "float, degrees", "", "rotation limit"},
           {"rotMinY", "float, degrees", "", "rotation limit"},
           {"rotMinZ", "float, degrees", "", "rotation limit"},
           {"rotMaxX", "float, degrees", "", "rotation limit"},
           {"rotMaxY", "float, degrees", "", "rotation limit"},
           {"rotMaxZ", "float, degrees", "", "rotation limit"},
           {"transMinX", "float, metres", "", "translation limit"},
           {"transMinY", "float, metres", "", "translation limit"},
           {"transMinZ", "float, metres", "", "translation limit"},
           {"transMaxX", "float, metres", "", "translation limit"},
           {"transMaxY", "float, metres", "", "translation limit"},
           {"transMaxZ", "float, metres", "", "translation limit"},
           {"breakableJoint", "bool-true", "", "the joint can break"},
           {"jointBreakForce", "float", "", "force that breaks it"},
           {"jointBreakTorque", "float", "", "torque that breaks it"}},
          true,
          true};
    // Takes both shared lists, like a group. The two list tags mark skinBindNodeIds entries as
    // node ids and materialIds entries as material ids; the name-based fallbacks skinBindNodes and
    // materials carry no node tag or a name-list tag.
    t[K_SHAPE] = {
        "An instance of a mesh (or curve) from `Shapes`; when the mesh is not found, a plain group of that name.",
        {{"name", "name, required", "", "without it no node is made"},
         {"shapeId", "int", "", "the mesh by id (wins over `ref`)", AttributeRef::ShapeId},
         {"ref", "name", "", "the mesh by name", AttributeRef::ShapeName},
         {"castsShadows", "bool-true", "mesh's", "casts shadows"},
         {"receiveShadows", "bool-true", "mesh's", "receives shadows"},
         {"nonRenderable", "bool-true", "mesh's", "never drawn (collision or emitter shapes)"},
         {"buildNavMesh", "bool-true", "mesh's", "source of navigation meshes"},
         {"skinBindNodeIds", "int list", "", "skin bones by node id, bound at the end of `Scene`", AttributeRef::NodeIdList},
         {"skinBindNodes", "blank-separated names", "", "skin bones by name (only without `skinBindNodeIds`)"},
         {"materialIds", "comma-separated ints", "", "materials by id, one per subset", AttributeRef::MaterialIdList},
         {"materials", "comma-separated names", "", "materials by name (only without `materialIds`)", AttributeRef::MaterialNameList}},
        true,
        true};
    // Only the first trailing flag is given, so of the shared lists only kCommonNode is added.
    t[K_CAMERA] = {"A camera; it looks down its local -Z axis with +Y up. All four attributes required.",
                   {{"name", "name, required", "", "camera name"},
                    {"fov", "float, degrees, required", "", "vertical field of view"},
                    {"nearClip", "float, metres, required", "", "near clip distance"},
                    {"farClip", "float, metres, required", "", "far clip distance"}},
                   true};
    // Also adds only kCommonNode. Its range row is separate from the audio source's range; each
    // element's own list is searched alone.
    t[K_LIGHT] = {
        "A light. Directional and spot lights shine down their local -Z axis.",
        {{"name", "name, required", "", "light name"},
         {"type", "\"point\", \"ambient\", \"directional\" or \"spot\" (any case)", "ambient", "kind of light"},
         {"diffuseColor", "vec3", "1 1 1", "diffuse colour"},
         {"emitDiffuse", "bool-true", "true", "lights diffusely"},
         {"specularColor", "vec3", "1 1 1", "specular colour"},
         {"emitSpecular", "bool-true", "true", "makes highlights"},
         {"castShadowMap", "bool-true", "false", "casts shadows (the shadow values below are read only then)"},
         {"depthMapBias", "float", "0.005", "shadow depth bias"},
         {"depthMapSlopeScaleBias", "float", "0.005", "shadow slope bias"},
         {"depthMapSlopeClamp", "float", "0.02", "largest slope bias"},
         {"depthMapResolution", "int, pixels", "512", "shadow map size"},
         {"shadowPerspective", "bool-true", "false", "perspective shadow map"},
         {"shadowPerspectiveParameter", "float", "5", "perspective warp"},
         {"shadowFarDistance", "float, metres", "80", "shadows end at this distance"},
         {"shadowTextureOffset", "float", "0.45", "shadow texture offset"},
         {"shadowExtrusionDistance", "float, metres", "200", "how far casters reach"},
         {"range", "float, metres", "1", "light range"},
         {"decayRate", "int", "2", "how the light fades with distance: 1 linear, 2 quadratic (0 reads as 1)"},
         {"coneAngle", "float, degrees, spot only", "60", "full cone angle"},
         {"dropOff", "float, spot only", "4", "falloff towards the cone's edge"}},
        true};
    // Adds kCommonNode only. The emitter is found by node id through emitterShapeNodeId, while the
    // prototype is chosen through dynamicId or ref.
    t[K_DYNAMIC] = {"An instance of a particle system prototype: a shape showing a new system, with its own hidden "
                    "copy of the prototype's emitter as a child; without either emitter no node is made.",
                    {{"name", "name, required", "", "name"},
                     {"dynamicId", "int", "", "the prototype by id (wins over `ref`)"},
                     {"ref", "name", "", "the prototype by name"},
                     {"emitterShapeNodeId", "int", "", "node id of the emitter shape", AttributeRef::NodeId},
                     {"castsShadows", "bool-true", "", "casts shadows"},
                     {"receiveShadows", "bool-true", "", "receives shadows"},
                     {"materialIds", "comma-separated ints", "", "material, when the prototype has none", AttributeRef::MaterialIdList}},
                    true};
    // Another node with only the common node rows added. Its file reference uses the same
    // id-over-name pair as the texture maps.
    t[K_AUDIOSOURCE] = {"A sound placed in the scene.",
                        {{"name", "name, required", "", "name"},
                         {"fileId", "int", "", "the sound file by `File` id (wins over `file`)", AttributeRef::FileId},
                         {"file", "file name", "", "the sound file by `File` name", AttributeRef::FileName},
                         {"range", "float, metres", "10", "audible up to this distance"},
                         {"innerRange", "float, metres", "0.33 x range", "full volume within this distance"},
                         {"volume", "float", "1", "volume (0 to 1)"},
                         {"loops", "int", "0", "times played; 0 repeats forever"}},
                        true};
    // Both shared lists are added. The layer, foliage and detail entries further down describe
    // this element's children.
    t[K_TERRAIN] = {"A height-map terrain, centred on its node; built at the end of the element.",
                    {{"name", "name, required", "", "name; the patch shapes are named name + \"Patch\" + row + \"x\" + column"},
                     {"heightMap", "file name", "", "height map by `File` name: a square grey image of 2^n or "
                                                    "2^n + 1 pixels, 16 bits (or 8, unscaled; two channels: "
                                                    "first x 256 + second); row 0 is z = 0. Without it the node "
                                                    "stays empty", AttributeRef::FileName},
                     {"heightMapId", "int", "", "height map by `File` id (wins over `heightMap`)", AttributeRef::FileId},
                     {"globalLayerMap", "file name", "", "RGB image the far colours blend towards, by `File` name", AttributeRef::FileName},
                     {"globalLayerMapId", "int", "", "global layer map by `File` id", AttributeRef::FileId},
                     {"globalLayerWeight", "float", "0.15", "share of the global layer map in the far colours"},
                     {"patchSize", "int, height-map pixels", "17",
                      "vertices per patch side: 2^k + 1, at most 129, dividing the terrain"},
                     {"maxLODDistance", "float, metres", "160", "coarsest level of detail from this distance "
                                                                "(times the engine's terrain LOD coefficient)"},
                     {"heightScale", "float, metres", "6553.6", "height of the height map's value 65535"},
                     {"unitsPerPixel", "float, metres", "1.6", "ground size of one height-map pixel"},
                     {"lodBlendStart", "float, metres", "100", "the layers blend into the LOD colour texture from here"},
                     {"lodBlendEnd", "float, metres", "220", "... to here; beyond it only the LOD colour texture"},
                     {"lodTextureSize", "int, pixels", "512", "size of the LOD colour texture"},
                     {"dynamicLodTexture", "bool, \"true\" exactly", "false",
                      "the LOD colour texture can be repainted (detail layers' distance colours)"}},
                    true,
                    true};
    // Adds kCommonNode only. shapeId refers to a K_NAVMESH_DEF or K_ENCRYPTED_NAVMESH definition
    // by id.
    t[K_NAVMESH_NODE] = {"A node showing a navigation mesh from `Shapes`.",
                         {{"name", "name, required", "", "name"}, {"shapeId", "int, required", "", "the mesh", AttributeRef::ShapeId}},
                         true};
    t[K_LAYERS] = {"The terrain's layers.", {}};
    // The weight map must match the first layer's size, so layer order in the file matters for
    // this row.
    t[K_LAYER] = {"A texture layer of the terrain; without its two maps or a unit size above 0 it is left out.",
                  {{"name", "name", "the detail map's file name", "name"},
                   {"detailMap", "file name", "", "detail texture by `File` name", AttributeRef::FileName},
                   {"detailMapId", "int", "", "detail texture by `File` id (wins over `detailMap`)", AttributeRef::FileId},
                   {"weightMap", "file name", "", "8-bit grey weight image by `File` name, the size of the first "
                                                  "layer's; row 0 is z = 0", AttributeRef::FileName},
                   {"weightMapId", "int", "", "weight map by `File` id (wins over `weightMap`)", AttributeRef::FileId},
                   {"unitSize", "float, metres", "", "ground size of one detail texture repeat"},
                   {"plane", "text", "", "\"xy\" or \"zy\": projection plane of the detail texture (else xz)"},
                   {"distanceColor", "vec3, 0 to 1", "the detail map's running mean",
                    "colour of the layer far away"}}};
    // The single name row that starts the foliage and detail lists and forms the whole list of the
    // character and animation sets.
    static const std::vector<AttributeDoc> kName = {{"name", "name", "", "name"}};
    // Foliage cell sizes are in height-map samples.
    std::vector<AttributeDoc> foliageDetail = kDetail;
    for (AttributeDoc& doc : foliageDetail)
        if (std::string(doc.name) == "cellSize")
            doc = {"cellSize", "int, height-map samples", "64",
                   "cell size; times the terrain's units per pixel, then rounded up to a power of two of samples"};
    // Rows in order: name, the foliage rows, then the detail rows with the sample-based cellSize.
    // With 1 + 10 + 13 rows this entry has 24.
    t[K_FOLIAGELAYER] = {"Plants on the terrain where the layer's own density map says so; made after the terrain.",
                         join({&kName, &kFoliage, &foliageDetail})};
    // Its sub-layers take their density map from this entry. That is why this entry holds the map
    // rows, while the sub-layer list repeats densityMap only through the copied detail rows.
    t[K_FOLIAGEMULTILAYER] = {"Several foliage layers sharing one density map, each with its own channels; without "
                              "the map or either channel count no sub-layer is made.",
                              {{"densityMap", "file name", "", "density map by `File` name (this or the id required)",
                                AttributeRef::FileName},
                               {"densityMapId", "int", "", "density map by `File` id", AttributeRef::FileId},
                               {"numChannels", "int", "", "channels (bits per pixel) of the map (required)"},
                               {"numTypeIndexChannels", "int", "",
                                "how many of them, from channel 0, hold the type index (required)"},
                               {"useVertexBufferPool", "bool", "false",
                                "\"true\": the sub-layers' cells share vertex buffers"}}};
    // The same joined list as the single foliage layer. Only the description differs.
    t[K_FOLIAGESUBLAYER] = {"One foliage layer of a `FoliageMultiLayer`, drawing from its channels of the shared map.",
                            join({&kName, &kFoliage, &foliageDetail})};
    // Joins the original kDetail, so here cellSize is documented in metres.
    t[K_DETAILLAYER] = {"A terrain detail layer: cells near the camera drawn on the terrain from channels of a "
                        "density map, with its material; made after the terrain.",
                        join({&kName, &kDetail})};
    t[K_INFOLAYER] = {"An image kept with the terrain under a name (read by nothing in the engine).",
                      {{"name", "name", "", "name"}, {"fileId", "int", "", "the image by `File` id", AttributeRef::FileId}}};
    t[K_ANIMATION] = {"Skeletal and node animation.", {}};
    t[K_CHARACTERSETS] = {"Character sets.", {}};
    t[K_ANIMATIONSETS] = {"Animation sets.", {}};
    // Character and animation sets get identical entries: the same description and a copy of
    // kName.
    t[K_CHARACTERSET] = {"A set of clips bound to the file's nodes.", kName};
    t[K_ANIMATIONSET] = {"A set of clips bound to the file's nodes.", kName};
    t[K_CLIP] = {"One clip.", {{"name", "name", "", "clip name"}, {"duration", "float, milliseconds", "0", "length"}}};
    // Selects the node whose keys follow. The id row wins over the name row, as with files and
    // materials.
    t[K_KEYFRAMES] = {"The keys of one animated node.",
                      {{"nodeId", "int", "", "the node by id (wins over `node`)", AttributeRef::NodeId},
                       {"node", "name", "", "the node by name", AttributeRef::NodeName}}};
    // Its translation, rotation, scale and visibility rows share names with kCommonNode.
    // findAttribute searches this own list first, so it returns these rows for a keyframe.
    t[K_KEYFRAME] = {
        "One key; \"linear\" interpolation attributes select linear in or out, anything else smooth.",
        {{"time", "float, milliseconds, required", "", "time of the key"},
         {"translation", "vec3, metres", "", "position"},
         {"iptin", "text", "", "interpolation into the key (translation)"},
         {"iptout", "text", "", "interpolation out of the key (translation)"},
         {"rotation", "vec3, degrees", "", "rotation"},
         {"iprin", "text", "", "interpolation into the key (rotation)"},
         {"iprout", "text", "", "interpolation out of the key (rotation)"},
         {"scale", "vec3", "", "scale"},
         {"ipsin", "text", "", "interpolation into the key (scale)"},
         {"ipsout", "text", "", "interpolation out of the key (scale)"},
         {"visibility", "bool-false", "", "visible"}}};
    t[K_USERATTRIBUTES] = {"Typed values attached to the file's nodes.", {}};
    // Three ways to pick the node: nodeId, id and name. Only nodeId and id carry the NodeId tag,
    // and name carries NodeName.
    t[K_USERATTRIBUTE] = {
        "Selects the node the `Attribute` children go to.",
        {{"nodeId", "int", "", "the node by `nodeId`", AttributeRef::NodeId},
         {"id", "int", "", "the node by `nodeId`, then by `userAttrId` (only without `nodeId`)", AttributeRef::NodeId},
         {"name", "name", "", "the node by name (only without the ids)", AttributeRef::NodeName}}};
    t[K_ATTRIBUTE] = {
        "One value; scripts read it with the user attribute functions. A \"scriptCallback\" named "
        "\"onCreate\" is called with the node id once the file is loaded.",
        {{"name", "name, required", "", "attribute name"},
         {"type", "\"boolean\", \"integer\", \"float\", \"string\" or \"scriptCallback\", required", "",
          "value type (unknown types are strings)"},
         {"value", "text, required", "", "the value"}}};
    // Returned by value, then held as the function-local static in elementDoc.
    return t;
}

}  // namespace

// The table is built on the first call; C++11 makes that initialization happen once even with
// concurrent callers. Later calls return references into the same vector, which is never changed,
// so they stay valid.
const ElementDoc& elementDoc(Kind kind) {
    static const std::vector<ElementDoc> table = buildTable();
    static const ElementDoc none;
    // A kind below 0 or at K_COUNT or above gets the shared empty entry instead of an out-of-range
    // index. For example, elementDoc(K_COUNT) returns none.
    return kind >= 0 && kind < K_COUNT ? table[kind] : none;
}

// These return the namespace-scope lists themselves, not copies. They live until the program ends.
const std::vector<AttributeDoc>& commonNodeAttributes() { return kCommonNode; }
const std::vector<AttributeDoc>& physicsAttributes() { return kPhysics; }

// name must be non-null, since strcmp reads it. Matching is exact and case-sensitive. The result
// points into the table or a shared list and stays valid for the program's life.
const AttributeDoc* findAttribute(Kind kind, const char* name) {
    const ElementDoc& doc = elementDoc(kind);
    auto findIn = [name](const std::vector<AttributeDoc>& list) -> const AttributeDoc* {
        for (const AttributeDoc& a : list)
            if (std::strcmp(a.name, name) == 0) return &a;
        return nullptr;
    };
    // The element's own rows come first, so they shadow shared rows with the same name.
    if (const AttributeDoc* a = findIn(doc.attributes)) return a;
    // Common node rows are searched before physics rows. A name in both lists would resolve to
    // kCommonNode's row.
    if (doc.nodeAttributes)
        if (const AttributeDoc* a = findIn(kCommonNode)) return a;
    if (doc.physicsAttributes)
        if (const AttributeDoc* a = findIn(kPhysics)) return a;
    // Also reached for an unknown kind, because its default entry has no rows.
    return nullptr;
}

}  // namespace i3d
