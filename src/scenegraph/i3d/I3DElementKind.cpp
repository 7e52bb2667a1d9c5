/*
 * Describes the element tree of the scene format: for each Kind, the tag it appears under, the
 * kinds allowed as its children, and which kinds are scene nodes. The table is built once on first
 * call and reused afterwards. Tag names are not unique: "Vertices", "v", "cv" and "NavigationMesh"
 * each name several kinds. A kind therefore follows from a tag only together with its parent's
 * child list.
 */
#include "scenegraph/i3d/I3DElementKind.h"

namespace i3d {

// The node element kinds a node container may nest; the Scene and each node element list them,
// except TerrainTransformGroup, which takes only Layers. It names the same eight kinds isNodeKind
// accepts, so a new node element belongs in both.
#define NODE_CHILDREN K_TRANSFORMGROUP, K_SHAPE, K_CAMERA, K_LIGHT, K_DYNAMIC, K_AUDIOSOURCE, K_TERRAIN, K_NAVMESH_NODE

const KindInfo& kindInfo(Kind kind) {
    // A function-local static, so the lambda runs once, on first use, and later calls index the
    // finished table. Entries the lambda does not assign stay default-constructed.
    static const std::vector<KindInfo> table = [] {
        std::vector<KindInfo> t(K_COUNT);
        // K_EMPTY and K_DOCUMENT carry no tag; K_DOCUMENT stands above the file's root element and
        // allows only i3D.
        t[K_EMPTY] = {"", {}};
        t[K_DOCUMENT] = {"", {K_I3D}};
        t[K_I3D] = {"i3D", {K_FILES, K_MATERIALS, K_SHAPES, K_DYNAMICS, K_SCENE, K_ANIMATION, K_USERATTRIBUTES}};
        t[K_FILES] = {"Files", {K_FILE}};
        t[K_FILE] = {"File", {}};
        t[K_MATERIALS] = {"Materials", {K_MATERIAL}};
        t[K_MATERIAL] = {"Material", {K_TEXTURE, K_NORMALMAP, K_ENVMAP, K_GLOSSMAP, K_EMISSIVEMAP, K_REFLECTIONMAP,
                                      K_REFRACTIONMAP, K_DEPTHBLENDMAP, K_CUSTOMMAP, K_CUSTOMPARAMETER}};
        t[K_TEXTURE] = {"Texture", {}};
        t[K_NORMALMAP] = {"Normalmap", {}};
        t[K_ENVMAP] = {"Envmap", {}};
        t[K_GLOSSMAP] = {"Glossmap", {}};
        t[K_EMISSIVEMAP] = {"Emissivemap", {}};
        t[K_REFLECTIONMAP] = {"Reflectionmap", {}};
        t[K_REFRACTIONMAP] = {"Refractionmap", {}};
        t[K_DEPTHBLENDMAP] = {"DepthBlendmap", {}};
        t[K_CUSTOMMAP] = {"Custommap", {}};
        t[K_CUSTOMPARAMETER] = {"CustomParameter", {}};
        t[K_SHAPES] = {"Shapes", {K_NURBSCURVE, K_IFS, K_ITS, K_PRECIPITATION, K_NAVMESH_DEF, K_ENCRYPTED_NAVMESH}};
        t[K_NURBSCURVE] = {"NurbsCurve", {K_CURVE_CV}};
        t[K_CURVE_CV] = {"cv", {}};
        // IndexedFaceSet and IndexedTriangleSet each get their own Vertices and v kinds, so the
        // two vertex lists are told apart by their parent.
        t[K_IFS] = {"IndexedFaceSet", {K_IFS_VERTICES, K_FACES, K_SKINWEIGHTS}};
        t[K_IFS_VERTICES] = {"Vertices", {K_IFS_V}};
        t[K_IFS_V] = {"v", {}};
        t[K_FACES] = {"Faces", {K_F}};
        t[K_F] = {"f", {}};
        t[K_SKINWEIGHTS] = {"SkinWeights", {K_SKIN_CV}};
        // Same tag as the curve's cv; the SkinWeights parent selects this kind instead.
        t[K_SKIN_CV] = {"cv", {}};
        t[K_ITS] = {"IndexedTriangleSet", {K_ITS_VERTICES, K_TRIANGLES, K_SUBSETS}};
        t[K_ITS_VERTICES] = {"Vertices", {K_ITS_V}};
        t[K_ITS_V] = {"v", {}};
        t[K_TRIANGLES] = {"Triangles", {K_T}};
        t[K_T] = {"t", {}};
        t[K_SUBSETS] = {"Subsets", {K_SUBSET}};
        t[K_SUBSET] = {"Subset", {}};
        t[K_PRECIPITATION] = {"Precipitation", {}};
        t[K_NAVMESH_DEF] = {"NavigationMesh", {K_NAV_VERTICES, K_NAV_NODES}};
        t[K_NAV_VERTICES] = {"Vertices", {K_NAV_V}};
        t[K_NAV_V] = {"v", {}};
        t[K_NAV_NODES] = {"Nodes", {K_NAV_NODE}};
        t[K_NAV_NODE] = {"Node", {}};
        t[K_ENCRYPTED_NAVMESH] = {"EncryptedNavigationMesh", {}};
        t[K_DYNAMICS] = {"Dynamics", {K_PARTICLESYSTEM}};
        t[K_PARTICLESYSTEM] = {"ParticleSystem", {K_GRAVITY, K_AIR}};
        t[K_GRAVITY] = {"Gravity", {}};
        t[K_AIR] = {"Air", {}};
        // Scene holds node elements but is not itself a node kind for isNodeKind.
        t[K_SCENE] = {"Scene", {NODE_CHILDREN}};
        t[K_TRANSFORMGROUP] = {"TransformGroup", {NODE_CHILDREN}};
        t[K_SHAPE] = {"Shape", {NODE_CHILDREN}};
        t[K_CAMERA] = {"Camera", {NODE_CHILDREN}};
        t[K_LIGHT] = {"Light", {NODE_CHILDREN}};
        t[K_DYNAMIC] = {"Dynamic", {NODE_CHILDREN}};
        t[K_AUDIOSOURCE] = {"AudioSource", {NODE_CHILDREN}};
        t[K_TERRAIN] = {"TerrainTransformGroup", {K_LAYERS}};
        // Shares its tag with the NavigationMesh shape definition under Shapes; among node
        // children it is the scene node kind.
        t[K_NAVMESH_NODE] = {"NavigationMesh", {NODE_CHILDREN}};
        t[K_LAYERS] = {"Layers", {K_LAYER, K_FOLIAGELAYER, K_FOLIAGEMULTILAYER, K_DETAILLAYER, K_INFOLAYER}};
        t[K_LAYER] = {"Layer", {}};
        t[K_FOLIAGELAYER] = {"FoliageLayer", {}};
        t[K_FOLIAGEMULTILAYER] = {"FoliageMultiLayer", {K_FOLIAGESUBLAYER}};
        t[K_FOLIAGESUBLAYER] = {"FoliageSubLayer", {}};
        t[K_DETAILLAYER] = {"DetailLayer", {}};
        t[K_INFOLAYER] = {"InfoLayer", {}};
        t[K_ANIMATION] = {"Animation", {K_CHARACTERSETS, K_ANIMATIONSETS}};
        t[K_CHARACTERSETS] = {"CharacterSets", {K_CHARACTERSET}};
        t[K_ANIMATIONSETS] = {"AnimationSets", {K_ANIMATIONSET}};
        // Both set kinds list the same Clip kind as their child.
        t[K_CHARACTERSET] = {"CharacterSet", {K_CLIP}};
        t[K_ANIMATIONSET] = {"AnimationSet", {K_CLIP}};
        t[K_CLIP] = {"Clip", {K_KEYFRAMES}};
        t[K_KEYFRAMES] = {"Keyframes", {K_KEYFRAME}};
        t[K_KEYFRAME] = {"Keyframe", {}};
        t[K_USERATTRIBUTES] = {"UserAttributes", {K_USERATTRIBUTE}};
        t[K_USERATTRIBUTE] = {"UserAttribute", {K_ATTRIBUTE}};
        t[K_ATTRIBUTE] = {"Attribute", {}};
        return t;
    }();
    // kind must be below K_COUNT.
    return table[kind];
}

bool isNodeKind(Kind kind) {
    switch (kind) {
        case K_TRANSFORMGROUP: case K_SHAPE: case K_CAMERA: case K_LIGHT: case K_DYNAMIC: case K_AUDIOSOURCE:
        // K_SCENE and all non-node kinds fall through to false.
        case K_TERRAIN: case K_NAVMESH_NODE: return true;
        default: return false;
    }
}

}  // namespace i3d
