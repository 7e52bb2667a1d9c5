/*
 * Reads and writes the packed fields of ShaderKey: three-bit light counts, the fog modes, the
 * shadow map size and the custom shader index and variant. Each setter clears its field's mask and
 * ORs in the new value, so neighbouring fields keep their bits.
 */
#include "render/shader/ShaderKey.h"

namespace {

// Q bit offsets of the light count fields (three bits each).
const int kLightShift[ShaderKey::NUM_LIGHT_COUNTS] = {34, 19, 31, 16, 28, 13, 25, 10, 22, 7};

const char* const kLightDefines[ShaderKey::NUM_LIGHT_COUNTS] = {
    "NUM_DIRECTIONAL_LIGHTS",
    "NUM_DIRECTIONAL_LIGHTS_SPECULAR_ONLY",
    "NUM_POINT_LIGHTS",
    "NUM_POINT_LIGHTS_SPECULAR_ONLY",
    "NUM_SPOT_LIGHTS",
    "NUM_SPOT_LIGHTS_SPECULAR_ONLY",
    "NUM_PROJECTIVE_POINT_LIGHTS",
    "NUM_PROJECTIVE_POINT_LIGHTS_SPECULAR_ONLY",
    "NUM_PROJECTIVE_SPOT_LIGHTS",
    "NUM_PROJECTIVE_SPOT_LIGHTS_SPECULAR_ONLY",
};

}  // namespace

// DIRECTIONAL has shift 34, so it reads Q bits 34 to 36, which are w3 bits 2 to 4.
int ShaderKey::getLightCount(LightCount field) const {
    return static_cast<int>((getQ() >> kLightShift[field]) & 7u);
}

// Clamping to 0..4 keeps the count inside its three bits: 9 is stored as 4 and -1 as 0.
void ShaderKey::setLightCount(LightCount field, int count) {
    if (count < 0) count = 0;
    if (count > kMaxLightsPerType) count = kMaxLightsPerType;
    const uint64_t mask = 7ull << kLightShift[field];
    setQ((getQ() & ~mask) | (static_cast<uint64_t>(count) << kLightShift[field]));
}

int ShaderKey::getTotalLightCount() const {
    int total = 0;
    for (int i = 0; i < NUM_LIGHT_COUNTS; ++i) total += getLightCount(static_cast<LightCount>(i));
    return total;
}

// The mode is masked to two bits, so 5 is stored as 1. The FOG bit is kept equal to "mode is
// non-zero", which keyDefines relies on.
void ShaderKey::setFogMode(int mode) {
    mode &= 3;
    w[3] = (w[3] & ~(3u << 9)) | (static_cast<uint32_t>(mode) << 9);
    if (mode) w[0] |= FOG;
    else w[0] &= ~FOG;
}

void ShaderKey::setVolumeFogMode(int mode) {
    mode &= 3;
    w[3] = (w[3] & ~(3u << 11)) | (static_cast<uint32_t>(mode) << 11);
    if (mode) w[0] |= VOLUME_FOG;
    else w[0] &= ~VOLUME_FOG;
}

// Q bits 37 to 40 are w3 bits 5 to 8; 17 is stored as 1.
void ShaderKey::setShadowMapSizeLog2(int log2) {
    const uint64_t mask = 15ull << 37;
    setQ((getQ() & ~mask) | (static_cast<uint64_t>(log2 & 15) << 37));
}

// The index goes into w0 bits 25 to 31 and the variant into bits 21 to 24, masked to fit: index
// 128 is stored as 0.
void ShaderKey::setCustomShader(int index, int variant) {
    w[0] = (w[0] & ~(0x7fu << 25) & ~(15u << 21)) | (static_cast<uint32_t>(index & 0x7f) << 25) |
           (static_cast<uint32_t>(variant & 15) << 21);
}

const char* ShaderKey::getLightCountDefine(LightCount field) { return kLightDefines[field]; }
