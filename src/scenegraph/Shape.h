#pragma once
#include "base/util/ActionListener.h"
#include "scenegraph/Geometry.h"
#include "scenegraph/ShapeMaterial.h"
#include "scenegraph/TransformGroup.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ITextureObject;

// The renderer's per-shape cache; the shape owns it and marks it stale.
class ShapeRenderObject {
public:
    virtual ~ShapeRenderObject() = default;
};

// A node drawing one geometry with an ordered list of materials (material
// i for subset i); optionally skinned to a list of bone nodes.
class Shape : public ActionListener, public TransformGroup {
public:
    static constexpr uint32_t kClassBit = 0x800;
    static constexpr int kMaxBones = 40;

    enum ShapeFlags : uint32_t {
        SKINNED = 0x8,
        VERTEX_COLORS = 0x10,
        CASTS_SHADOWS = 0x40,
        RECEIVES_SHADOWS = 0x100,
        NOT_RENDERED = 0x400,
        NAVIGATION_MESH_SOURCE = 0x800,
    };

    explicit Shape(const std::string& name, bool registerEntity = true);
    ~Shape() override;

    const char* getClassName() const override { return "Shape"; }

    Geometry* getGeometry() const { return m_geometry.get(); }
    void setGeometry(Geometry* geometry);

    // The shape takes a counted reference to each material.
    void addMaterial(ShapeMaterial* material);
    void clearMaterials();
    const std::vector<RefPtr<ShapeMaterial>>& getMaterials() const { return m_materials; }

    uint32_t getShapeFlags() const { return m_shapeFlags; }
    void setShapeFlags(uint32_t bits);
    void clearShapeFlags(uint32_t bits);

    ShapeRenderObject* getRenderObject() const { return m_renderObject.get(); }
    void setRenderObject(std::unique_ptr<ShapeRenderObject> object);
    bool isRenderObjectStale() const { return m_renderObjectStale; }

    void setShaderParameter(const std::string& name, const float* values);
    const std::map<std::string, std::array<float, 4>>& getShaderParameters() const { return m_shaderParameters; }
    // A texture of this shape's own for a custom texture name of its
    // material's custom shader (not owned; null removes it).
    void setCustomTexture(const std::string& name, ITextureObject* texture);
    const std::map<std::string, ITextureObject*>& getCustomTextures() const { return m_customTextures; }
    // The custom shader variant (1 ... 15) this shape's custom shaders are
    // drawn with; 0 for their default code.
    void setCustomShaderVariant(int variant) { m_customShaderVariant = static_cast<uint8_t>(variant); }
    int getCustomShaderVariant() const { return m_customShaderVariant; }

    // Binds the shape to its bones (see the bone matrices below); a null
    // bone unbinds it.
    void bindSkin(const std::vector<RawTransformGroup*>& bones);
    const std::vector<RawTransformGroup*>& getBones() const { return m_bones; }
    const std::vector<Matrix4>& getInverseBindMatrices() const { return m_inverseBind; }
    const Matrix4& getSkeletonReference() const { return m_skeletonReference; }
    // R * (current world of bone i) * B_i, with R the inverse of the
    // shape's current world matrix (currentSkeletonReference, once a draw).
    Matrix4 currentSkeletonReference();
    Matrix4 getBoneMatrix(int i, const Matrix4& reference);

    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

    RawTransformGroup* createCopy() const override;

protected:
    void mergeOwnBounds(int kind, BoundingSphere& sphere) override;

private:
    void unbindSkin(bool boneDying, const Entity* dyingBone);

    RefPtr<Geometry> m_geometry;
    std::vector<RefPtr<ShapeMaterial>> m_materials;
    std::unique_ptr<ShapeRenderObject> m_renderObject;
    bool m_renderObjectStale = true;
    std::map<std::string, std::array<float, 4>> m_shaderParameters;
    std::map<std::string, ITextureObject*> m_customTextures;
    uint8_t m_customShaderVariant = 0;
    std::vector<RawTransformGroup*> m_bones;
    std::vector<Entity*> m_boneEntities;  // the same objects, compared when one dies
    std::vector<Matrix4> m_inverseBind;
    Matrix4 m_skeletonReference;
    BoundingSphere m_skinBounds;
};

inline Shape* asShape(Node* node) {
    return node && node->hasClassBits(Shape::kClassBit) ? static_cast<Shape*>(node) : nullptr;
}
