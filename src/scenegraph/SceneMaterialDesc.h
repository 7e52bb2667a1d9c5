#pragma once
#include <array>
#include <string>
#include <vector>

#include "base/util/RefPtr.h"
#include "scenegraph/ShapeMaterial.h"

// A material as a scene file describes it. The render layer turns it into
// its material (equal descriptions share one) through the factory below;
// the scene graph only keeps the counted result.
struct SceneMaterialDesc {
    struct CustomMap {
        std::string name;
        std::string path;
        bool wrap = true;
    };
    struct CustomParameter {
        std::string name;
        std::array<float, 4> value{};
    };

    std::string name;
    std::array<float, 4> diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool hasDiffuseColor = false;
    std::array<float, 3> ambientColor{1.0f, 1.0f, 1.0f};
    std::array<float, 4> emissiveColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasEmissiveColor = false;
    float cosPower = 20.0f;
    std::array<float, 3> specularColor{0.0f, 0.0f, 0.0f};
    bool alphaBlending = false;
    float emissiveCoeff = 1.0f;
    bool allowFog = true;
    bool allowVolumeFog = false;
    bool allowSubsequentPasses = true;
    std::string customShaderPath;

    std::string diffuseMap;
    std::string normalMap;
    float bumpDepth = 0.035f;  // already multiplied by 0.035 (1 when the file gives none)
    std::string glossMap;
    std::string emissiveMap;
    bool emissiveMapWrap = true;

    bool hasReflectionMap = false;
    bool reflectionCube = false;
    int reflectionResolution = 256;
    float refractiveIndex = 1.0f;
    float reflectionBumpScale = 0.5f;
    int reflectionObjectMask = -1;

    bool hasRefractionMap = false;
    float refractionCoeff = 1.0f;
    float refractionBumpScale = 0.5f;

    bool hasDepthBlendMap = false;
    int depthBlendResolution = 0;
    std::array<float, 3> depthBlendDistances{};

    std::vector<CustomMap> customMaps;
    std::vector<CustomParameter> customParameters;
};

// Makes (or shares) the material of a description: the render layer's
// material cache. Null when no material can be made.
class ISceneMaterialFactory {
public:
    virtual ~ISceneMaterialFactory() = default;
    virtual RefPtr<ShapeMaterial> createSceneMaterial(const SceneMaterialDesc& desc) = 0;
};
