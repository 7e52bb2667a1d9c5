#include "render/scene/ShapeRenderData.h"

#include "render/device/ITextureObject.h"

ShapeRenderData::~ShapeRenderData() {
    for (MaterialTexture& t : m_reflections) delete t.texture;
    for (MaterialTexture& t : m_depthBlends) delete t.texture;
}

ShapeRenderData& ShapeRenderData::of(Shape& shape) {
    // The shape holds only objects of this class.
    auto* data = static_cast<ShapeRenderData*>(shape.getRenderObject());
    if (!data) {
        data = new ShapeRenderData();
        shape.setRenderObject(data);
    }
    return *data;
}

ITextureObject* ShapeRenderData::find(const std::vector<MaterialTexture>& list, const Material* material) {
    for (const MaterialTexture& t : list)
        if (t.material == material) return t.texture;
    return nullptr;
}
