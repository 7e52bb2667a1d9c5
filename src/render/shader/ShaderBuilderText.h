#pragma once
// The texts the shader builder assembles: the default define block, the
// texture-unit prelude, the defines of a key, the cache file name and the
// custom code injections.

#include "render/shader/ShaderKey.h"

#include <string>
#include <utility>
#include <vector>

// What the key defines and cache names take from the device and renderer.
struct ShaderDeviceInfo {
    int vertexShaderVersion = 1;
    int fragmentShaderVersion = 3;
    int vendor = 2;  // GpuVendor: 0 ATI, 1 NVIDIA, 2 unknown
    int maxVertexLocalParameters = 96;
    int maxFragmentLocalParameters = 24;
    bool useColorShadowMaps = false;
};

namespace shadertext {

std::string defaultDefineBlock();
std::string prelude();
std::string keyDefines(const ShaderKey& key, const ShaderDeviceInfo& device);
// The whole source before the library: newline, default block, prelude,
// key defines and the custom variant code (may be empty).
std::string sourceHeader(const ShaderKey& key, const ShaderDeviceInfo& device, const std::string& variantCode);
// Inserts each injection (position name, code) at the first marker
// "//customPos_" + name, else "/*customPos_" + name; unmatched ones are
// dropped.
void insertInjections(std::string& source, const std::vector<std::pair<std::string, std::string>>& injections);
// Carriage returns become blanks; a backslash before one stays a line
// continuation.
void normaliseLibraryText(std::string& text);
// MD5 of the text as four little-endian words in lower-case hexadecimal,
// then the device limits: "<d0>_<d1>_<d2>_<d3>_<vs>_<fs>_<maxV>_<maxF>_1".
std::string cacheName(const std::string& preprocessed, const ShaderDeviceInfo& device);
std::string cacheNameFromDigest(const unsigned char digest[16], const ShaderDeviceInfo& device);

}  // namespace shadertext
