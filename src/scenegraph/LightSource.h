/*
 * Declares a light node as a transform group with a parameter record, the cone cosines and sphere
 * derived from it, and renderer shadow data it owns through a unique pointer. Colour setters write
 * the record directly, while the range and the whole record go through recomputation. A class bit
 * lets asLightSource test node type without RTTI.
 */
#pragma once
#include "scenegraph/TransformGroup.h"

#include <memory>

// The renderer's per-light shadow-map data; the light owns it.
class LightShadowData {
public:
    virtual ~LightShadowData() = default;
};

// Light parameters; the defaults are those of scene files. Spot lights
// shine along their local -Z axis.
struct LightParameters {
    // The numeric values are fixed, starting at 0 for directional.
    enum Type { DIRECTIONAL = 0, POINT = 1, SPOT = 2, AMBIENT = 3 };
    enum Flags : uint32_t {
        FLAG_ON = 1u << 0,
        FLAG_DIFFUSE = 1u << 1,
        FLAG_SPECULAR = 1u << 2,
        // Bits 3, 4, 6 and 7 are not named here.
        FLAG_CAST_SHADOW_MAP = 1u << 5,
        FLAG_PERSPECTIVE_SHADOW_MAP = 1u << 8,
    };

    // The default type is ambient, not point or spot.
    int type = AMBIENT;
    Vector3 diffuseColor{1.0f, 1.0f, 1.0f};
    Vector3 specularColor{1.0f, 1.0f, 1.0f};
    float range = 1.0f;
    float dropOff = 4.0f;
    float coneAngle = 60.0f;  // degrees, full angle
    float depthMapBias = 0.005f;
    float depthMapSlopeScaleBias = 0.005f;
    float depthMapSlopeClamp = 0.02f;
    int depthMapResolution = 512;
    float shadowFarDistance = 80.0f;
    float shadowTextureOffset = 0.45f;
    float shadowExtrusionDistance = 200.0f;
    float shadowPerspectiveParameter = 5.0f;
    // Zero is never kept; LightSource replaces it by 1.
    int decayRate = 2;
    uint32_t flags = FLAG_ON | FLAG_DIFFUSE | FLAG_SPECULAR;
};

class LightSource : public TransformGroup {
public:
    static constexpr uint32_t kClassBit = 0x2000;

    LightSource(const std::string& name, const LightParameters& parameters, bool registerEntity = true);

    const char* getClassName() const override { return "Light"; }

    const LightParameters& getParameters() const { return m_params; }
    // Replaces all parameters and recomputes the derived values.
    void setParameters(const LightParameters& parameters);
    // The colour setters skip recomputation because the derived values depend only on type, cone
    // angle, drop-off and range.
    void setDiffuseColor(const Vector3& c) { m_params.diffuseColor = c; }
    void setSpecularColor(const Vector3& c) { m_params.specularColor = c; }
    void setRange(float range);

    // The inner cone's angle is never larger than the half cone, so getCosInnerCone() >=
    // getCosHalfCone(); with the defaults these are cos 6° and cos 30°.
    float getCosHalfCone() const { return m_cosHalfCone; }
    float getCosInnerCone() const { return m_cosInnerCone; }
    // The light's own volume in its local frame.
    const BoundingSphere& getLightSphere() const { return m_sphere; }

    LightShadowData* getShadowData() const { return m_shadow.get(); }
    // Replacing the data destroys the previous object.
    void setShadowData(std::unique_ptr<LightShadowData> data) { m_shadow = std::move(data); }

    RawTransformGroup* createCopy() const override;

protected:
    void mergeOwnBounds(int kind, BoundingSphere& sphere) override;

private:
    void updateDerived();

    LightParameters m_params;
    // Both stay 1 only until the constructor's recomputation.
    float m_cosHalfCone = 1.0f;
    float m_cosInnerCone = 1.0f;
    BoundingSphere m_sphere;
    std::unique_ptr<LightShadowData> m_shadow;
};

// Null for a null node or any node without the light class bit.
inline LightSource* asLightSource(Node* node) {
    return node && node->hasClassBits(LightSource::kClassBit) ? static_cast<LightSource*>(node) : nullptr;
}
