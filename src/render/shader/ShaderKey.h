#pragma once
// The 128-bit configuration key of a generated shader pair: four 32-bit
// words; w2 and w3 together form the 64-bit value Q = w3 * 2^32 + w2.

#include <cstdint>
#include <string>

struct ShaderKey {
    // w0 bits.
    enum Word0Bits : uint32_t {
        ALPHA_BLENDED = 1u << 0,
        ALPHA_TESTED = 1u << 1,
        ALBEDO_MAP = 1u << 2,
        NORMAL_MAP = 1u << 3,
        PARALLAX_MAP = 1u << 4,
        GLOSS_MAP = 1u << 5,
        EMISSIVE_MAP = 1u << 6,
        REFLECTION_MAP_2D = 1u << 7,
        REFLECTION_MAP_CUBE = 1u << 8,
        REFRACTION_MAP = 1u << 9,
        DEPTH_BLEND_MAP = 1u << 10,
        VOLUME_FOG = 1u << 11,
        FOG = 1u << 12,
        AMBIENT = 1u << 13,
        DIFFUSE = 1u << 14,
        SPECULAR = 1u << 15,
        DEPTH_VIS = 1u << 16,
        PROJ_DEPTH_VIS = 1u << 17,
        SUBSEQUENT_PASS = 1u << 19,
    };
    // w2 bits.
    enum Word2Bits : uint32_t {
        LIGHT_MAP = 1u << 0,
        SKINNING = 1u << 3,
        VERTEX_COLOR = 1u << 4,
        DEPTH_SHADOW_MAP = 1u << 6,
    };
    // w3 bits.
    enum Word3Bits : uint32_t { DEPTH_BLEND_MAP_RENDERING = 1u << 13 };

    // Light count fields, in the order their defines are written.
    enum LightCount {
        DIRECTIONAL = 0,
        DIRECTIONAL_SPECULAR_ONLY,
        POINT,
        POINT_SPECULAR_ONLY,
        SPOT,
        SPOT_SPECULAR_ONLY,
        PROJECTIVE_POINT,
        PROJECTIVE_POINT_SPECULAR_ONLY,
        PROJECTIVE_SPOT,
        PROJECTIVE_SPOT_SPECULAR_ONLY,
        NUM_LIGHT_COUNTS
    };
    static const int kMaxLightsPerType = 4;
    static const int kMaxCustomShaders = 127;
    static const int kMaxCustomVariants = 15;

    uint32_t w[4] = {0, 0, 0, 0};

    uint64_t getQ() const { return (static_cast<uint64_t>(w[3]) << 32) | w[2]; }
    void setQ(uint64_t q) {
        w[2] = static_cast<uint32_t>(q);
        w[3] = static_cast<uint32_t>(q >> 32);
    }

    int getLightCount(LightCount field) const;
    void setLightCount(LightCount field, int count);  // clamped to 0..4
    int getTotalLightCount() const;

    // 0 off, 1 linear, 2 exp, 3 exp2; a non-zero mode sets the active bit.
    int getFogMode() const { return static_cast<int>((w[3] >> 9) & 3u); }
    void setFogMode(int mode);
    int getVolumeFogMode() const { return static_cast<int>((w[3] >> 11) & 3u); }
    void setVolumeFogMode(int mode);

    int getShadowMapSizeLog2() const { return static_cast<int>((getQ() >> 37) & 15u); }
    void setShadowMapSizeLog2(int log2);

    int getCustomShaderIndex() const { return static_cast<int>(w[0] >> 25); }
    int getCustomShaderVariant() const { return static_cast<int>((w[0] >> 21) & 15u); }
    void setCustomShader(int index, int variant);

    bool has0(uint32_t bits) const { return (w[0] & bits) == bits; }
    bool has2(uint32_t bits) const { return (w[2] & bits) == bits; }

    // Compared as 128-bit values, w3 most significant.
    bool operator<(const ShaderKey& o) const {
        for (int i = 3; i >= 0; --i)
            if (w[i] != o.w[i]) return w[i] < o.w[i];
        return false;
    }
    bool operator==(const ShaderKey& o) const {
        return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3];
    }
    bool operator!=(const ShaderKey& o) const { return !(*this == o); }

    static const char* getLightCountDefine(LightCount field);
};
