#pragma once
#include <vector>

// The element kinds of scene files and their grammar: each kind's tag and
// the kinds allowed inside it. The loader finds an element's kind by its
// tag among the children of the enclosing kind; handlers are installed
// per kind.
namespace i3d {

enum Kind : int {
    K_EMPTY, K_DOCUMENT, K_I3D, K_FILES, K_FILE, K_MATERIALS, K_MATERIAL, K_TEXTURE, K_NORMALMAP, K_ENVMAP,
    K_GLOSSMAP, K_EMISSIVEMAP, K_REFLECTIONMAP, K_REFRACTIONMAP, K_DEPTHBLENDMAP, K_CUSTOMMAP, K_CUSTOMPARAMETER,
    K_SHAPES, K_NURBSCURVE, K_CURVE_CV, K_IFS, K_IFS_VERTICES, K_IFS_V, K_FACES, K_F, K_SKINWEIGHTS, K_SKIN_CV,
    K_ITS, K_ITS_VERTICES, K_ITS_V, K_TRIANGLES, K_T, K_SUBSETS, K_SUBSET, K_PRECIPITATION, K_NAVMESH_DEF,
    K_NAV_VERTICES, K_NAV_V, K_NAV_NODES, K_NAV_NODE, K_ENCRYPTED_NAVMESH, K_DYNAMICS, K_PARTICLESYSTEM, K_GRAVITY,
    K_AIR, K_SCENE, K_TRANSFORMGROUP, K_SHAPE, K_CAMERA, K_LIGHT, K_DYNAMIC, K_AUDIOSOURCE, K_TERRAIN, K_NAVMESH_NODE,
    K_LAYERS, K_LAYER, K_FOLIAGELAYER, K_FOLIAGEMULTILAYER, K_FOLIAGESUBLAYER, K_DETAILLAYER, K_INFOLAYER,
    K_ANIMATION, K_CHARACTERSETS, K_ANIMATIONSETS, K_CHARACTERSET, K_ANIMATIONSET, K_CLIP, K_KEYFRAMES, K_KEYFRAME,
    K_USERATTRIBUTES, K_USERATTRIBUTE, K_ATTRIBUTE, K_COUNT
};

struct KindInfo {
    const char* tag;
    std::vector<Kind> children;
};

const KindInfo& kindInfo(Kind kind);
// Kinds whose element makes a scene node (linked under the enclosing one).
bool isNodeKind(Kind kind);

}  // namespace i3d
