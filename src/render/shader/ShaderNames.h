#pragma once
// The uniform and sampler names through which the renderer and materials
// feed generated programs (Cg parameter names as the compiler reports them).

#include <cstdint>

namespace shadernames {

const uint16_t kUnused = 0xffff;

// Standard uniforms, by slot id.
enum Standard {
    VIEW_MATRIX = 0,
    INV_VIEW_MATRIX,
    PROJ_MATRIX,
    VIEW_PROJ_MATRIX,
    CAMERA_POSITION,
    TIME,
    TIME_0_1,
    TIME_COS_0_1,
    TIME_SIN_0_1,
    TIME_TAN_0_1,
    VIEWPORT_WIDTH,
    VIEWPORT_HEIGHT,
    VOLUME_FOG_PARAMS,
    VOLUME_FOG_COLOR,
    FOG_PARAMS,
    FOG_COLOR,
    DEPTH_BLEND_MAP_RENDERING_INFO,
    MAT_COSPOWER_EMISSIVE_SCALEBIAS,
    MAT_DEPTHBIAS_OPACITY,
    MAT_REFLECTION_REFRACTION,
    MODEL_MATRIX,  // first per-object uniform
    MODEL_VIEW_MATRIX,
    MODEL_VIEW_PROJ_MATRIX,
    MODEL_CAMERA_POSITION,
    AMBIENT_COLOR,
    NUM_STANDARD
};
const int kFirstPerObject = MODEL_MATRIX;

// Light uniforms, four slots each.
enum LightUniform {
    DIR_DIRECTION = 0,
    DIR_MVP,
    DIR_POSITION,
    POINT_POSITION,
    POINT_MVP,
    SPOT_POSITION,
    SPOT_DIRECTION,
    SPOT_CONE_PARAMS,
    SPOT_MVP,
    PROJ_POINT_POSITION,
    PROJ_POINT_MVP,
    PROJ_SPOT_POSITION,
    PROJ_SPOT_MVP,
    DIFFUSE_COLOR,
    SPECULAR_COLOR,
    NUM_LIGHT_UNIFORMS
};
const int kLightSlots = 4;

// Standard samplers in texture-unit order.
enum Sampler {
    BASE_MAP = 0,
    NORMAL_MAP,
    GLOSS_MAP,
    EMISSIVE_MAP,
    REFLECTION_MAP,
    REFRACTION_MAP,
    DEPTH_BLEND_MAP,
    DEPTH_SHADOW_MAP,
    NUM_SAMPLERS
};

extern const char* const kStandardNames[NUM_STANDARD];
// "In.lights.<array>[slot]"
extern const char* const kLightUniformNames[NUM_LIGHT_UNIFORMS][kLightSlots];
extern const char* const kShadowDepthBiasName;
extern const char* const kSamplerNames[NUM_SAMPLERS];
extern const char* const kCustomSamplerPrefix;  // "In.samplers."
// The bone palette: three registers (rows) per bone.
extern const char* const kBoneMatricesName;

// Slot id of a standard uniform name, or -1.
int findStandard(const char* name);
// (uniform, slot) of a light uniform name; false when it is none.
bool findLightUniform(const char* name, int& uniform, int& slot);
int findSampler(const char* name);

}  // namespace shadernames
