#pragma once
// What the renderer keeps per shape: its light passes for the current
// light list, and the textures of its planar reflection and depth-blend
// maps (one per material of the shape that has one).

#include "render/device/ITextureObject.h"
#include "render/scene/LightPasses.h"
#include "scenegraph/Shape.h"

#include <memory>
#include <vector>

class ITextureObject;
class Material;

class ShapeRenderData : public ShapeRenderObject {
public:
    ~ShapeRenderData() override;

    // The data of a shape, created on first use.
    static ShapeRenderData& of(Shape& shape);

    struct MaterialTexture {
        const Material* material = nullptr;
        std::unique_ptr<ITextureObject> texture;
    };
    // Null when the material has none for this shape yet.
    ITextureObject* findReflection(const Material* material) const { return find(m_reflections, material); }
    ITextureObject* findDepthBlend(const Material* material) const { return find(m_depthBlends, material); }
    void setReflection(const Material* material, std::unique_ptr<ITextureObject> texture) {
        m_reflections.push_back({material, std::move(texture)});
    }
    void setDepthBlend(const Material* material, std::unique_ptr<ITextureObject> texture) {
        m_depthBlends.push_back({material, std::move(texture)});
    }

    ShapeLightPasses passes;
    unsigned lightListVersion = 0;  // 0: never selected
    unsigned reflectionFrame = 0;   // the frame its reflections were last rendered

private:
    static ITextureObject* find(const std::vector<MaterialTexture>& list, const Material* material);
    std::vector<MaterialTexture> m_reflections;
    std::vector<MaterialTexture> m_depthBlends;
};
