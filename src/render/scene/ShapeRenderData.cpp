/*
 * Gets a shape's render data, making it on first use and giving the shape ownership. find returns
 * the first texture in a list whose entry matches the material, or null when none does.
 */
#include "render/scene/ShapeRenderData.h"

#include "render/device/ITextureObject.h"

ShapeRenderData::~ShapeRenderData() = default;

ShapeRenderData& ShapeRenderData::of(Shape& shape) {
    // The shape holds only objects of this class.
    auto* data = static_cast<ShapeRenderData*>(shape.getRenderObject());
    if (!data) {
        auto made = std::make_unique<ShapeRenderData>();
        data = made.get();
        shape.setRenderObject(std::move(made));
    }
    return *data;
}

ITextureObject* ShapeRenderData::find(const std::vector<MaterialTexture>& list, const Material* material) {
    for (const MaterialTexture& t : list)
        if (t.material == material) return t.texture.get();
    return nullptr;
}
