// IndexedFaceSet elements, the older mesh form: polygons with per-corner
// attributes, turned into a triangle mesh prototype by the builder.

#include "base/util/Log.h"
#include "scenegraph/Shape.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"
#include "scenegraph/i3d/IndexedFaceSetBuilder.h"

namespace i3d {
namespace {

// Holds the builder of the one IndexedFaceSet element currently open.
class FaceSetHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        if (kind == K_IFS) {
            // A new IFS element replaces any builder still open, and its data is lost.
            m_builder = std::make_unique<IndexedFaceSetBuilder>(a.getString("name", ""));
            return;
        }
        // Child elements outside an open IFS element find no builder and are dropped.
        if (!m_builder) return;
        switch (kind) {
            case K_IFS_V: m_builder->addPosition(a); break;
            case K_FACES:
                // Every name in the list is added in order, a missing one as null, so the builder
                // gets one entry per listed shader.
                for (const std::string& name : I3DAttributes::splitList(a.get("shaderlist"), ',')) {
                    ShapeMaterial* material = context.findMaterialByName(name);
                    if (!material) logger() << "Warning: Shader " << name << " not found.\n";
                    m_builder->addMaterial(material);
                }
                break;
            case K_F: m_builder->addFace(a); break;
            case K_SKIN_CV: m_builder->addSkinWeights(a); break;
            default: break;
        }
    }

    void end(Kind kind, I3DLoadContext& context) override {
        if (kind != K_IFS || !m_builder) return;
        std::unique_ptr<Shape> shape = m_builder->build(context.getServices().renderDevice);
        // The builder is cleared whether or not build succeeded; a null shape registers nothing.
        m_builder.reset();
        if (!shape) return;
        const std::string name = shape->getName();
        // With id 0 the prototype is filed only under its name, and a name already taken drops it.
        context.registerPrototype(std::move(shape), 0, name);
    }

private:
    std::unique_ptr<IndexedFaceSetBuilder> m_builder;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeFaceSetHandler() { return std::make_unique<FaceSetHandler>(); }

}  // namespace i3d
