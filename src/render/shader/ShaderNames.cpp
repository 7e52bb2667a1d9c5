/*
 * Holds the uniform and sampler names that generated shaders use, and maps a name back to its
 * table position. Standard uniforms and samplers map to a single index, and light uniforms map to
 * a uniform row plus a slot. Every lookup compares whole strings linearly and reports a miss
 * rather than failing.
 */
#include "render/shader/ShaderNames.h"

#include <cstring>

namespace shadernames {

const char* const kStandardNames[NUM_STANDARD] = {
    "In.viewMatrix",
    "In.invViewMatrix",
    "In.projMatrix",
    "In.viewProjMatrix",
    "In.cameraPosition",
    "In.time",
    "In.time_0_1",
    "In.time_cos_0_1",
    "In.time_sin_0_1",
    "In.time_tan_0_1",
    "In.viewportWidth",
    "In.viewportHeight",
    "In.volumeFogStartOrDensityAndEndAndYPlane",
    "In.volumeFogColor",
    "In.fogStartOrDensityAndEnd",
    "In.fogColor",
    "In.depthBlendMapRenderingInfo",
    "In.mat.cosPower_EmissiveCoeff_ScaleBias",
    "In.mat.depthBias_Opacity",
    "In.mat.reflectionRefractionCoeffScale",
    "In.modelMatrix",
    "In.modelViewMatrix",
    "In.modelViewProjMatrix",
    "In.modelCameraPosition",
    "In.lights.ambientColor",
};

// Expands to four initialisers joined by literal concatenation, so "diffuseColors" row slot 2 is
// "In.lights.diffuseColors[2]".
#define TVX_LIGHT_SLOTS(array) \
    {"In.lights." array "[0]", "In.lights." array "[1]", "In.lights." array "[2]", "In.lights." array "[3]"}

const char* const kLightUniformNames[NUM_LIGHT_UNIFORMS][kLightSlots] = {
    TVX_LIGHT_SLOTS("dirLightDirections"),
    TVX_LIGHT_SLOTS("dirLightMvps"),
    TVX_LIGHT_SLOTS("dirLightPositions"),
    TVX_LIGHT_SLOTS("pointLightPositions"),
    TVX_LIGHT_SLOTS("pointLightMvps"),
    TVX_LIGHT_SLOTS("spotLightPositions"),
    TVX_LIGHT_SLOTS("spotLightDirections"),
    TVX_LIGHT_SLOTS("spotLightConeParams"),
    TVX_LIGHT_SLOTS("spotLightMvps"),
    TVX_LIGHT_SLOTS("projectivePointLightPositions"),
    TVX_LIGHT_SLOTS("projectivePointLightMvps"),
    TVX_LIGHT_SLOTS("projectiveSpotLightPositions"),
    TVX_LIGHT_SLOTS("projectiveSpotLightMvps"),
    TVX_LIGHT_SLOTS("diffuseColors"),
    TVX_LIGHT_SLOTS("specularColors"),
};
#undef TVX_LIGHT_SLOTS

const char* const kShadowDepthBiasName = "In.lights.shadowDepthBias";

const char* const kSamplerNames[NUM_SAMPLERS] = {
    "In.samplers.baseMap",       "In.samplers.normalMap",     "In.samplers.glossMap",
    "In.samplers.emissiveMap",   "In.samplers.reflectionMap", "In.samplers.refractionMap",
    "In.samplers.depthBlendMap", "In.samplers.depthShadowMap",
};

const char* const kCustomSamplerPrefix = "In.samplers.";
const char* const kBoneMatricesName = "In.blendMatrices[0]";

// Needs an exact, case-sensitive match and returns -1 otherwise; the index is the position in
// kStandardNames.
int findStandard(const char* name) {
    for (int i = 0; i < NUM_STANDARD; ++i)
        if (std::strcmp(kStandardNames[i], name) == 0) return i;
    return -1;
}

// The prefix test rejects names outside "In.lights." before the full table scan. Names such as
// "In.lights.ambientColor" pass the prefix but not the scan and return false. On false, uniform
// and slot are left untouched.
bool findLightUniform(const char* name, int& uniform, int& slot) {
    if (std::strncmp(name, "In.lights.", 10) != 0) return false;
    for (int u = 0; u < NUM_LIGHT_UNIFORMS; ++u)
        for (int s = 0; s < kLightSlots; ++s)
            if (std::strcmp(kLightUniformNames[u][s], name) == 0) {
                uniform = u;
                slot = s;
                return true;
            }
    return false;
}

// Names not in the table, such as another "In.samplers." name, give -1.
int findSampler(const char* name) {
    for (int i = 0; i < NUM_SAMPLERS; ++i)
        if (std::strcmp(kSamplerNames[i], name) == 0) return i;
    return -1;
}

}  // namespace shadernames
