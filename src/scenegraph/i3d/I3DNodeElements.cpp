// The scene graph's node elements: TransformGroup (with level of detail),
// Shape (a copy of a mesh prototype with its materials and skin), Camera
// and Light.

#include "base/util/Log.h"
#include "base/util/StringUtil.h"
#include "scenegraph/Camera.h"
#include "scenegraph/LODTransformGroup.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/Shape.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"

namespace i3d {
namespace {

// Makes the nodes for four node kinds; startNode links, names and registers what it returns.
class NodeHandler : public I3DElementHandler {
public:
    Node* createNode(Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        const char* nameText = a.get("name");
        // An element without a name creates nothing, and its children then attach to the enclosing
        // node.
        if (!nameText) return nullptr;
        const std::string name = nameText;
        switch (kind) {
            case K_TRANSFORMGROUP: {
                // When a lodDistance list is given, the group becomes a level-of-detail group
                // built from those distances.
                if (const char* lod = a.get("lodDistance"))
                    return new LODTransformGroup(name, I3DAttributes::parseFloatList(lod, 64));
                return new TransformGroup(name);
            }
            case K_SHAPE: return createShape(context, name, a);
            case K_CAMERA:
                // A camera needs all three attributes, so the default values here are never used.
                if (!a.has("fov") || !a.has("nearClip") || !a.has("farClip")) return nullptr;
                return new Camera(name, a.getFloat("fov", 60.0f), a.getFloat("nearClip", 0.1f),
                                  a.getFloat("farClip", 1000.0f));
            case K_LIGHT: return new LightSource(name, readLight(a));
            default: return nullptr;
        }
    }

private:
    static Node* createShape(I3DLoadContext& context, const std::string& name, const I3DAttributes& a) {
        Shape* prototype = nullptr;
        // shapeId wins over ref.
        if (a.has("shapeId")) prototype = context.findPrototypeById(a.getInt("shapeId", 0));
        else if (const char* ref = a.get("ref")) prototype = context.findPrototypeByName(ref);
        if (!prototype) {
            logger() << "Warning: Shape " << name << " not found. Replaced with transform group.\n";
            // A missing prototype still yields a node with the element's name, so children and
            // name lookups keep working.
            return new TransformGroup(name);
        }
        // Each Shape element gets its own copy; the prototype stays registered in the context for
        // later elements.
        auto* shape = static_cast<Shape*>(prototype->createCopy());
        shape->setName(name);
        applyShapeAttributes(context, shape, a);
        return shape;
    }

    static void applyShapeAttributes(I3DLoadContext& context, Shape* shape, const I3DAttributes& a) {
        readShapeFlag(*shape, a, "castsShadows", Shape::CASTS_SHADOWS);
        readShapeFlag(*shape, a, "receiveShadows", Shape::RECEIVES_SHADOWS);
        readShapeFlag(*shape, a, "nonRenderable", Shape::NOT_RENDERED);
        readShapeFlag(*shape, a, "buildNavMesh", Shape::NAVIGATION_MESH_SOURCE);

        // skinBindNodeIds wins over skinBindNodes; either way the binding waits for
        // bindPendingSkins.
        if (const char* ids = a.get("skinBindNodeIds"))
            context.bindSkinLater(shape, I3DAttributes::parseIntList(ids, Shape::kMaxBones * 8));
        else if (const char* names = a.get("skinBindNodes"))
            context.bindSkinLater(shape, I3DAttributes::splitList(names, ' '));

        const Geometry* geometry = shape->getGeometry();
        // Spline and precipitation geometries take no materials; a shape without geometry does.
        const bool takesMaterials =
            !geometry || (geometry->getKindFlags() & (Geometry::KIND_SPLINE | Geometry::KIND_PRECIPITATION)) == 0;
        if (!takesMaterials) return;
        // materialIds wins over materials. Missing names are logged and not added, so the
        // materials after them move up one place.
        if (const char* ids = a.get("materialIds")) {
            addMaterialsById(context, *shape, ids);
        } else if (const char* names = a.get("materials")) {
            for (const std::string& name : I3DAttributes::splitList(names, ',')) {
                if (ShapeMaterial* material = context.findMaterialByName(name)) shape->addMaterial(material);
                else logger() << "Warning: Material " << name << " not found.\n";
            }
        }
    }

    static LightParameters readLight(const I3DAttributes& a) {
        LightParameters p;
        // Matching ignores case, so "Spot" gives SPOT; an unknown or absent type gives an ambient
        // light.
        const std::string type = stringutil::toLower(a.getString("type", "ambient"));
        p.type = type == "point"         ? LightParameters::POINT
                 : type == "directional" ? LightParameters::DIRECTIONAL
                 : type == "spot"        ? LightParameters::SPOT
                                         : LightParameters::AMBIENT;
        a.getFloats("diffuseColor", &p.diffuseColor.x, 3);
        a.getFloats("specularColor", &p.specularColor.x, 3);
        p.flags = LightParameters::FLAG_ON;
        if (a.getBoolTrue("emitDiffuse", true)) p.flags |= LightParameters::FLAG_DIFFUSE;
        if (a.getBoolTrue("emitSpecular", true)) p.flags |= LightParameters::FLAG_SPECULAR;
        // Shadow parameters are read only for shadow-casting lights; otherwise they keep their
        // defaults.
        if (a.getBoolTrue("castShadowMap", false)) {
            p.flags |= LightParameters::FLAG_CAST_SHADOW_MAP;
            p.depthMapBias = a.getFloat("depthMapBias", p.depthMapBias);
            p.depthMapSlopeScaleBias = a.getFloat("depthMapSlopeScaleBias", p.depthMapSlopeScaleBias);
            p.depthMapSlopeClamp = a.getFloat("depthMapSlopeClamp", p.depthMapSlopeClamp);
            p.depthMapResolution = a.getInt("depthMapResolution", p.depthMapResolution);
            if (a.getBoolTrue("shadowPerspective", false)) p.flags |= LightParameters::FLAG_PERSPECTIVE_SHADOW_MAP;
            p.shadowPerspectiveParameter = a.getFloat("shadowPerspectiveParameter", p.shadowPerspectiveParameter);
            p.shadowFarDistance = a.getFloat("shadowFarDistance", p.shadowFarDistance);
            p.shadowTextureOffset = a.getFloat("shadowTextureOffset", p.shadowTextureOffset);
            p.shadowExtrusionDistance = a.getFloat("shadowExtrusionDistance", p.shadowExtrusionDistance);
        }
        p.range = a.getFloat("range", p.range);
        p.decayRate = a.getInt("decayRate", p.decayRate);
        // Cone angle and drop-off are read only for spot lights.
        if (p.type == LightParameters::SPOT) {
            p.coneAngle = a.getFloat("coneAngle", p.coneAngle);
            p.dropOff = a.getFloat("dropOff", p.dropOff);
        }
        return p;
    }
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeNodeHandler() { return std::make_unique<NodeHandler>(); }

// An absent attribute leaves the flag as copied from the prototype; a present one sets or clears
// it.
void readShapeFlag(Shape& shape, const I3DAttributes& a, const char* attribute, uint32_t bit) {
    if (!a.has(attribute)) return;
    if (a.getBoolTrue(attribute, false)) shape.setShapeFlags(bit);
    else shape.clearShapeFlags(bit);
}

// Ids are split on commas and parsed one by one; each missing id is logged and skipped, and the
// rest keep their order.
void addMaterialsById(I3DLoadContext& context, Shape& shape, const char* ids) {
    for (const std::string& text : I3DAttributes::splitList(ids, ',')) {
        const int id = stringutil::parseInt(text);
        if (ShapeMaterial* material = context.findMaterialById(id)) shape.addMaterial(material);
        else logger() << "Warning: Material id " << id << " not found.\n";
    }
}

}  // namespace i3d
