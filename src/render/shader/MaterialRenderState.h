#pragma once
// What the scene renderer hands to materials: the per-frame values, the
// lights selected for one light pass, and the drawn object.

#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"
#include "render/shader/ShaderKey.h"

class ITextureObject;
class LightSource;
class Shape;

// Renderer state shared by every material of a frame (or view).
struct MaterialFrameState {
    Matrix4 view;
    Matrix4 projection;
    Vector3 cameraPosition;
    float depthScale = 1.0f;  // 1 / depth range of a depth pass (written as cameraPosition.w)
    float timeMs = 0.0f;      // the frame timer's total
    Vector3 ambientColor;
    int fogMode = 0;  // 0 off, 1 linear, 2 exp, 3 exp2
    float fogStartOrDensity = 0.0f, fogEnd = 0.0f;
    Vector3 fogColor;
    int volumeFogMode = 0;
    float volumeFogStartOrDensity = 0.0f, volumeFogEnd = 0.0f, volumeFogYPlane = 0.0f;
    Vector3 volumeFogColor;
    float depthBlendMapRenderingInfo[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ITextureObject* refractionTexture = nullptr;
};

// One light of a light pass.
struct MaterialLight {
    LightSource* light = nullptr;
    bool projective = false;
    bool specularOnly = false;
    // World to shadow-map texture space, when the light has a shadow map
    // this frame (null otherwise), and that map.
    const float* shadowMatrix = nullptr;
    ITextureObject* shadowMap = nullptr;
    float invShadowDepthRange = 1.0f;
};

// The object being drawn with a bound material.
struct MaterialObjectState {
    Shape* shape = nullptr;  // per-shape parameter overrides; may be null
    Matrix4 modelMatrix;     // world matrix
    const MaterialLight* lights = nullptr;
    int numLights = 0;
    ITextureObject* reflectionTexture = nullptr;  // the shape's planar reflection or a cube map
    ITextureObject* depthBlendTexture = nullptr;
};

namespace materiallights {

// The key's light-count field of a light (type, projective, specular-only).
ShaderKey::LightCount countField(const MaterialLight& light);
// Sets the key's light counts from a light pass (ambient lights are not
// counted).
void setKeyLightCounts(ShaderKey& key, const MaterialLight* lights, int count);

}  // namespace materiallights
