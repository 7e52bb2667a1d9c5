/*
 * Keeps one Material per distinct scene-file description. keyOf turns a SceneMaterialDesc into a
 * string that differs whenever any field it lists differs. createSceneMaterial looks that string
 * up in m_materials and builds a Material from toMaterialDesc only on a miss. The map holds raw
 * pointers that add no reference count. Each new material gets the cache as a delete listener, so
 * actionPerformed drops the entry when the material is destroyed, and the destructor detaches the
 * cache from materials still alive.
 */
#include "render/shader/MaterialCache.h"

#include "render/shader/Material.h"

#include <cstring>
#include <string>

namespace {

// A byte-exact text of the description (floats by their bits).
class KeyWriter {
public:
    // The length prefix keeps string boundaries unambiguous: "ab" then "c" gives 2:ab1:c, while
    // "a" then "bc" gives 1:a2:bc.
    void add(const std::string& s) {
        key += std::to_string(s.size());
        key += ':';
        key += s;
    }
    // The raw bit pattern keeps 0.0f and -0.0f apart and avoids decimal rounding. The trailing
    // comma makes 1 then 23 ("1,23,") differ from 12 then 3 ("12,3,").
    void add(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        key += std::to_string(bits);
        key += ',';
    }
    void add(int i) {
        key += std::to_string(i);
        key += ',';
    }
    // One letter per flag is fixed width, so it needs no separator.
    void add(bool b) { key += b ? 'T' : 'F'; }
    template <size_t N>
    void add(const std::array<float, N>& a) {
        for (float f : a) add(f);
    }
    std::string key;
};

// Every field that toMaterialDesc reads is appended here in a fixed order. A field left out would
// let two descriptions that differ only in it share one material.
std::string keyOf(const SceneMaterialDesc& d) {
    KeyWriter k;
    k.add(d.name);
    k.add(d.diffuseColor);
    k.add(d.hasDiffuseColor);
    k.add(d.ambientColor);
    k.add(d.emissiveColor);
    k.add(d.hasEmissiveColor);
    k.add(d.cosPower);
    k.add(d.specularColor);
    k.add(d.alphaBlending);
    k.add(d.emissiveCoeff);
    k.add(d.allowFog);
    k.add(d.allowVolumeFog);
    k.add(d.allowSubsequentPasses);
    k.add(d.customShaderPath);
    k.add(d.diffuseMap);
    k.add(d.normalMap);
    k.add(d.bumpDepth);
    k.add(d.glossMap);
    k.add(d.emissiveMap);
    k.add(d.emissiveMapWrap);
    k.add(d.hasReflectionMap);
    k.add(d.reflectionCube);
    k.add(d.reflectionResolution);
    k.add(d.refractiveIndex);
    k.add(d.reflectionBumpScale);
    k.add(d.reflectionObjectMask);
    k.add(d.hasRefractionMap);
    k.add(d.refractionCoeff);
    k.add(d.refractionBumpScale);
    k.add(d.hasDepthBlendMap);
    k.add(d.depthBlendResolution);
    k.add(d.depthBlendDistances);
    // Custom maps and parameters are lists of any length, so each entry's strings carry their own
    // length prefixes.
    for (const auto& m : d.customMaps) {
        k.add(m.name);
        k.add(m.path);
        k.add(m.wrap);
    }
    // Marks where the map entries end and the parameter entries begin.
    k.add(std::string("|"));
    for (const auto& p : d.customParameters) {
        k.add(p.name);
        k.add(p.value);
    }
    return k.key;
}

}  // namespace

MaterialCache::MaterialCache(IRenderDevice* device, ShaderBuilder* builder) : m_device(device), m_builder(builder) {}

MaterialCache::~MaterialCache() {
    // Materials that outlive the cache no longer tell it of their end.
    for (auto& entry : m_materials) entry.second->removeDeleteListener(this);
}

// Searches by pointer, because the map is keyed by description text. Each material is inserted
// once under one key, so at most one entry matches.
void MaterialCache::actionPerformed(Entity* source, ActionEvent, int, int) {
    for (auto it = m_materials.begin(); it != m_materials.end(); ++it)
        if (static_cast<Entity*>(it->second) == source) {
            // Returning right after erase means the invalidated iterator is never advanced.
            m_materials.erase(it);
            return;
        }
}

// Starts from MaterialDesc's defaults and overwrites them. Fields under a has... flag are copied
// only when the flag is set, so without a reflection map refractiveIndex stays 1.0 and the
// resolution stays 256.
MaterialDesc MaterialCache::toMaterialDesc(const SceneMaterialDesc& s) {
    MaterialDesc d;
    // An empty name keeps "UnnamedMaterial".
    if (!s.name.empty()) d.name = s.name;
    d.albedoTexture.fileName = s.diffuseMap;
    d.hasDiffuseColor = s.hasDiffuseColor;
    std::copy(s.diffuseColor.begin(), s.diffuseColor.end(), d.diffuseColor);
    d.normalMap.fileName = s.normalMap;
    // bumpDepth is taken only together with a normal map; otherwise the default 0.035 stays.
    if (!s.normalMap.empty()) d.bumpDepth = s.bumpDepth;
    d.glossMap.fileName = s.glossMap;
    d.emissiveMap.fileName = s.emissiveMap;
    d.emissiveMap.wrap = s.emissiveMapWrap;
    d.hasEmissiveColor = s.hasEmissiveColor;
    std::copy(s.emissiveColor.begin(), s.emissiveColor.end(), d.emissiveColor);
    if (s.hasReflectionMap) {
        d.reflectionMap = true;
        d.reflectionMapCube = s.reflectionCube;
        // The loader fills the defaults of absent attributes; a resolution
        // that cannot be a texture keeps the material's default.
        if (s.reflectionResolution > 0) d.reflectionMapResolution = s.reflectionResolution;
        // Like the resolution above, these values are taken only when the scene enables the
        // reflection map.
        d.refractiveIndex = s.refractiveIndex;
        d.reflectionBumpScale = s.reflectionBumpScale;
        d.reflectionMapObjectMask = s.reflectionObjectMask;
    }
    if (s.hasRefractionMap) {
        d.refractionMap = true;
        d.refractionCoeff = s.refractionCoeff;
        d.refractionBumpScale = s.refractionBumpScale;
    }
    if (s.hasDepthBlendMap) {
        d.depthBlendMap = true;
        // A loader value of 0 keeps the default resolution of 512.
        if (s.depthBlendResolution > 0) d.depthBlendMapResolution = s.depthBlendResolution;
        std::copy(s.depthBlendDistances.begin(), s.depthBlendDistances.end(), d.depthBlendDistances);
    }
    d.emissiveCoeff = s.emissiveCoeff;
    std::copy(s.ambientColor.begin(), s.ambientColor.end(), d.ambientColor);
    d.cosPower = s.cosPower;
    std::copy(s.specularColor.begin(), s.specularColor.end(), d.specularColor);
    d.allowFog = s.allowFog;
    d.allowVolumeFog = s.allowVolumeFog;
    d.allowSubsequentPasses = s.allowSubsequentPasses;
    d.alphaBlending = s.alphaBlending;
    d.customShader = s.customShaderPath;
    for (const auto& m : s.customMaps) {
        MaterialDesc::CustomMap map;
        map.name = m.name;
        map.texture.fileName = m.path;
        map.texture.wrap = m.wrap;
        d.customMaps.push_back(map);
    }
    for (const auto& p : s.customParameters) {
        MaterialDesc::CustomParameter parameter;
        parameter.name = p.name;
        std::copy(p.value.begin(), p.value.end(), parameter.value);
        d.customParameters.push_back(parameter);
    }
    return d;
}

// Equal descriptions get a new reference to the same Material. Only a miss constructs one, which
// takes its textures and loads its custom shader.
RefPtr<ShapeMaterial> MaterialCache::createSceneMaterial(const SceneMaterialDesc& desc) {
    const std::string key = keyOf(desc);
    auto it = m_materials.find(key);
    if (it != m_materials.end()) return RefPtr<ShapeMaterial>(it->second);
    auto* material = new Material(toMaterialDesc(desc), m_device, m_builder);
    // The returned RefPtr holds the count, and the map entry does not. The material therefore dies
    // when callers drop their references, and the listener added next removes its entry.
    RefPtr<ShapeMaterial> reference(material);
    material->addDeleteListener(this);
    m_materials[key] = material;
    return reference;
}
