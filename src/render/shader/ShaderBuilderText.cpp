/*
 * Builds the text pieces a generated shader is assembled from: a block of default texcoord
 * defines, a prelude of macros that count texture units and texcoords, and the #define lines that
 * a key and device select. sourceHeader joins them in that order and appends the variant code.
 * insertInjections and normaliseLibraryText edit source text in place. cacheName hashes the
 * preprocessed text with MD5 through OpenSSL's EVP interface and turns it into a file name that
 * also carries the device limits.
 */
#include "render/shader/ShaderBuilderText.h"

#include <openssl/evp.h>

#include <cstdio>

namespace shadertext {

// NUM_TEXCOORDS starts at 1 here, and the prelude's INCREMENT_NUM_TEXCOORDS re-evaluates it, so
// sourceHeader puts this block before the prelude.
std::string defaultDefineBlock() {
    return "#define ALBEDOMAP_INPUT_TEXCOORD 0\n"
           "#define NORMALMAP_INPUT_TEXCOORD 0\n"
           "#define GLOSSMAP_INPUT_TEXCOORD 0\n"
           "#define LIGHTMAP_INPUT_TEXCOORD 0\n"
           "#define ALBEDOMAP_TEXCOORD 0\n"
           "#define NORMALMAP_TEXCOORD 0\n"
           "#define GLOSSMAP_TEXCOORD 0\n"
           "#define LIGHTMAP_TEXCOORD 0\n"
           "#define NUM_TEXCOORDS 1\n";
}

std::string prelude() {
    // Uses #defeval and #eval, which the standard C preprocessor lacks, so this text depends on a
    // preprocessor that evaluates them. TEXUNITN expands with the current curUnit and then raises
    // it by one. NEXT_TEXCOORD yields the current NUM_TEXCOORDS (1 at first) and then adds one.
    // NEXT_I_TEXCOORD(step) adds step instead.
    return "#define curUnit 0\n"
           "#define IncrementCurUnit #defeval curUnit #eval curUnit+1\n"
           "#define TEXUNITN_(number) TEXUNIT#1\n"
           "#define TEXUNITN TEXUNITN_(curUnit) IncrementCurUnit\n"
           "#define INCREMENT_NUM_TEXCOORDS(step) #defeval NUM_TEXCOORDS #eval NUM_TEXCOORDS+step\n"
           "#define NEXT_TEXCOORD NUM_TEXCOORDS INCREMENT_NUM_TEXCOORDS(1)\n"
           "#define NEXT_I_TEXCOORD(step) NUM_TEXCOORDS INCREMENT_NUM_TEXCOORDS(step)\n";
}

// One #define per line, in a fixed order: versions, vendor, the ten light counts, the
// unconditional PERPIXEL, then the flags. A vendor of 1 gives VENDOR_NVIDIA, and any value other
// than 0 or 1 gives VENDOR_UNKNOWN.
std::string keyDefines(const ShaderKey& key, const ShaderDeviceInfo& device) {
    std::string s;
    auto line = [&s](const std::string& text) { s += "#define " + text + "\n"; };
    line("VERTEXSHADER_VERSION " + std::to_string(device.vertexShaderVersion));
    line("FRAGMENTSHADER_VERSION " + std::to_string(device.fragmentShaderVersion));
    line(device.vendor == 0 ? "VENDOR_ATI" : (device.vendor == 1 ? "VENDOR_NVIDIA" : "VENDOR_UNKNOWN"));
    for (int i = 0; i < ShaderKey::NUM_LIGHT_COUNTS; ++i) {
        const auto field = static_cast<ShaderKey::LightCount>(i);
        // Every count is written, even zero; two point lights give "#define NUM_POINT_LIGHTS 2".
        line(std::string(ShaderKey::getLightCountDefine(field)) + " " + std::to_string(key.getLightCount(field)));
    }
    line("PERPIXEL");
    const uint32_t w0 = key.w[0], w2 = key.w[2];
    if (w0 & ShaderKey::AMBIENT) line("AMBIENT");
    if (w0 & ShaderKey::DIFFUSE) line("DIFFUSE");
    if (w0 & ShaderKey::SPECULAR) line("SPECULAR");
    // When both alpha bits are set, only ALPHA_BLENDED is defined.
    if (w0 & ShaderKey::ALPHA_BLENDED) line("ALPHA_BLENDED");
    else if (w0 & ShaderKey::ALPHA_TESTED) line("ALPHA_TESTED");
    if (w0 & ShaderKey::ALBEDO_MAP) line("ALBEDO_MAP");
    if (w0 & ShaderKey::NORMAL_MAP) line("NORMAL_MAP");
    if (w0 & ShaderKey::PARALLAX_MAP) line("PARALLAX_MAP");
    if (w0 & ShaderKey::GLOSS_MAP) line("GLOSS_MAP");
    if (w2 & ShaderKey::DEPTH_SHADOW_MAP) {
        line("DEPTH_SHADOW_MAP");
        // The size is 2 to the stored power: log2 10 gives SHADOW_MAP_SIZE 1024. It is written
        // only together with DEPTH_SHADOW_MAP.
        line("SHADOW_MAP_SIZE " + std::to_string(1u << key.getShadowMapSizeLog2()));
    }
    if (w0 & ShaderKey::EMISSIVE_MAP) line("EMISSIVE_MAP");
    // The 2D reflection bit wins over the cube bit when both are set.
    if (w0 & ShaderKey::REFLECTION_MAP_2D) line("REFLECTION_MAP_2D");
    else if (w0 & ShaderKey::REFLECTION_MAP_CUBE) line("REFLECTION_MAP_CUBE");
    if (w0 & ShaderKey::REFRACTION_MAP) line("REFRACTION_MAP");
    if (w0 & ShaderKey::DEPTH_BLEND_MAP) line("DEPTH_BLEND_MAP");
    if (w2 & ShaderKey::LIGHT_MAP) line("LIGHT_MAP");
    if (w2 & ShaderKey::VERTEX_COLOR) line("VERTEX_COLOR");
    // Comes from the device info, not the key, so one key yields different source, and so
    // different cache names, for the two shadow map choices.
    if (device.useColorShadowMaps) line("USE_COLOR_SHADOW_MAPS");
    if (w0 & ShaderKey::DEPTH_VIS) {
        line("DEPTH_VIS");
        if (w0 & ShaderKey::PROJ_DEPTH_VIS) line("PROJ_DEPTH_VIS");
    }
    // NUM_BONES is always defined: 40 with skinning, 2 without.
    if (w2 & ShaderKey::SKINNING) {
        line("SKINNING");
        line("NUM_BONES 40");
    } else {
        line("NUM_BONES 2");
    }
    // Writes 0 when the FOG bit is clear, even if mode bits remain in w3.
    line("FOG_MODE " + std::to_string((w0 & ShaderKey::FOG) ? key.getFogMode() : 0));
    line("VOLUME_FOG_MODE " + std::to_string((w0 & ShaderKey::VOLUME_FOG) ? key.getVolumeFogMode() : 0));
    if (w0 & ShaderKey::SUBSEQUENT_PASS) line("SUBSEQUENT_PASS");
    if (key.w[3] & ShaderKey::DEPTH_BLEND_MAP_RENDERING) line("DEPTH_BLEND_MAP_RENDERING");
    return s;
}

// The variant code comes after the key defines, so it can use or redefine them.
std::string sourceHeader(const ShaderKey& key, const ShaderDeviceInfo& device, const std::string& variantCode) {
    std::string s = "\n" + defaultDefineBlock() + prelude() + keyDefines(key, device);
    if (!variantCode.empty()) s += variantCode + "\n";
    return s;
}

// Each code is inserted in front of its marker, so the marker stays findable. Two injections at
// the same position therefore end up in list order: "A\nB\n//customPos_x".
void insertInjections(std::string& source, const std::vector<std::pair<std::string, std::string>>& injections) {
    for (const auto& injection : injections) {
        size_t at = source.find("//customPos_" + injection.first);
        if (at == std::string::npos) at = source.find("/*customPos_" + injection.first);
        if (at == std::string::npos) continue;
        source.insert(at, injection.second + "\n");
    }
}

// Works in place and keeps the length. In CRLF text "\\\r\n" becomes " \\\n", moving the backslash
// next to the newline so the line continuation still holds.
void normaliseLibraryText(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') continue;
        if (i > 0 && text[i - 1] == '\\') {
            text[i - 1] = ' ';
            text[i] = '\\';
        } else {
            text[i] = ' ';
        }
    }
}

// Reads each four-byte group little-endian, without leading zeros: bytes 01 02 03 04 give
// "4030201". With the default ShaderDeviceInfo the suffix is "_1_3_96_24_1".
std::string cacheNameFromDigest(const unsigned char digest[16], const ShaderDeviceInfo& device) {
    std::string name;
    char buffer[16];
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = static_cast<uint32_t>(digest[i * 4]) | (static_cast<uint32_t>(digest[i * 4 + 1]) << 8) |
                              (static_cast<uint32_t>(digest[i * 4 + 2]) << 16) |
                              (static_cast<uint32_t>(digest[i * 4 + 3]) << 24);
        std::snprintf(buffer, sizeof(buffer), "%x", word);
        if (i) name += "_";
        name += buffer;
    }
    name += "_" + std::to_string(device.vertexShaderVersion) + "_" + std::to_string(device.fragmentShaderVersion) +
            "_" + std::to_string(device.maxVertexLocalParameters) + "_" +
            std::to_string(device.maxFragmentLocalParameters) + "_1";
    return name;
}

// The buffer is zero-filled and sized for any EVP digest; only its first 16 bytes, the MD5 length,
// are read.
std::string cacheName(const std::string& preprocessed, const ShaderDeviceInfo& device) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    EVP_Digest(preprocessed.data(), preprocessed.size(), digest, &length, EVP_md5(), nullptr);
    return cacheNameFromDigest(digest, device);
}

}  // namespace shadertext
