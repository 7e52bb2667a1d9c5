#pragma once
// Everything a scene file (or code) says about a material.

#include <string>
#include <vector>

class Texture;

// A texture by file name (loaded through the resource manager), or an
// already loaded texture (a reference is taken).
struct MaterialTextureRef {
    std::string fileName;
    Texture* texture = nullptr;
    bool wrap = true;
    bool isSet() const { return texture || !fileName.empty(); }
};

struct MaterialDesc {
    static constexpr int kMaxCustomMaps = 6;
    static constexpr int kMaxCustomParameters = 10;
    static constexpr int kMaxCustomNameLength = 63;

    std::string name = "UnnamedMaterial";
    int materialId = 0;

    MaterialTextureRef albedoTexture;
    bool hasDiffuseColor = false;  // used when there is no albedo texture
    float diffuseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    MaterialTextureRef normalMap;
    float bumpDepth = 0.035f;
    MaterialTextureRef glossMap;
    MaterialTextureRef emissiveMap;
    bool hasEmissiveColor = false;  // used when there is no emissive map
    float emissiveColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    bool reflectionMap = false;
    int reflectionMapResolution = 256;
    bool reflectionMapCube = false;
    int reflectionMapObjectMask = -1;
    float refractiveIndex = 1.0f;
    float reflectionBumpScale = 0.5f;
    bool refractionMap = false;
    float refractionCoeff = 1.0f;
    float refractionBumpScale = 0.5f;
    bool depthBlendMap = false;
    int depthBlendMapResolution = 512;
    float depthBlendDistances[3] = {0.5f, 0.5f, 0.5f};

    float emissiveCoeff = 1.0f;
    float ambientColor[3] = {1.0f, 1.0f, 1.0f};
    float cosPower = 20.0f;
    float specularColor[3] = {0.0f, 0.0f, 0.0f};
    float depthBias = 0.005f;
    float opacity = 1.0f;
    bool allowFog = true;
    bool allowVolumeFog = false;
    bool allowSubsequentPasses = true;
    bool alphaBlending = false;

    // A custom shader file (loaded and shared by file name).
    std::string customShader;

    struct CustomMap {
        std::string name;
        MaterialTextureRef texture;
    };
    struct CustomParameter {
        std::string name;
        float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    std::vector<CustomMap> customMaps;
    std::vector<CustomParameter> customParameters;
};
