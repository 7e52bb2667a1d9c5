// Material elements and their maps: each becomes a SceneMaterialDesc that
// the engine's material factory turns into a shared material.

#include "base/util/Log.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"

#include <cstring>

namespace i3d {
namespace {

// Names up to 63 characters are accepted; a 64-character name is rejected with a log line.
constexpr size_t kMaxCustomNameLength = 63;
constexpr size_t kMaxCustomMaps = 6;
constexpr size_t kMaxCustomParameters = 10;

// One material is open at a time and map elements apply to it; m_material is null between
// materials, so maps outside a Material are ignored.
class MaterialHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        // A new Material element replaces a description that was never ended.
        if (kind == K_MATERIAL) startMaterial(context, a);
        else if (m_material) startMap(kind, context, a);
    }

    void end(Kind kind, I3DLoadContext& context) override {
        if (kind != K_MATERIAL || !m_material) return;
        // The description is moved out, so m_material is null afterwards whatever the outcome.
        std::unique_ptr<SceneMaterialDesc> desc(std::move(m_material));
        ISceneMaterialFactory* factory = context.getServices().materialFactory;
        // Without a factory every material is skipped, and noteSkipped logs that only once.
        RefPtr<ShapeMaterial> material = factory ? factory->createSceneMaterial(*desc) : nullptr;
        if (!material) {
            context.noteSkipped("Material", desc->name, "no material can be made");
            return;
        }
        // m_materialId 0 registers the material by name only; the context takes its own reference,
        // so dropping the local RefPtr does not free it.
        context.registerMaterial(m_materialId, desc->name, material.get());
    }

private:
    void startMaterial(I3DLoadContext& context, const I3DAttributes& a) {
        m_material = std::make_unique<SceneMaterialDesc>();
        SceneMaterialDesc& m = *m_material;
        m.name = a.getString("name", "");
        m_materialId = a.getInt("materialId", 0);
        if (a.has("diffuseColor")) {
            m.hasDiffuseColor = true;
            a.getFloats("diffuseColor", m.diffuseColor.data(), 4);
        }
        if (a.has("ambientColor")) a.getFloats("ambientColor", m.ambientColor.data(), 3);
        if (a.has("emissiveColor")) {
            m.hasEmissiveColor = true;
            // The emissive color is reset to opaque black before the attribute is read.
            m.emissiveColor = {0, 0, 0, 1};
            a.getFloats("emissiveColor", m.emissiveColor.data(), 4);
        }
        m.cosPower = a.getFloat("cosPower", m.cosPower);
        if (a.has("specularColor")) a.getFloats("specularColor", m.specularColor.data(), 3);
        m.alphaBlending = a.getBoolTrue("alphaBlending", false);
        m.emissiveCoeff = a.getFloat("emissiveCoeff", m.emissiveCoeff);
        m.allowFog = a.getBoolFalse("allowFog", true);
        m.allowVolumeFog = a.getBoolTrue("allowVolumeFog", false);
        m.allowSubsequentPasses = a.getBoolFalse("allowSubsequentPasses", true);
        // customShaderId wins over customShader; an unknown file gives "".
        m.customShaderPath = context.resolveFile(a, "customShaderId", "customShader");
    }

    void startMap(Kind kind, I3DLoadContext& context, const I3DAttributes& a) {
        SceneMaterialDesc& m = *m_material;
        // Only the first map of each slot counts. If its file does not resolve, the slot stays
        // empty and a later map of that kind can still fill it.
        auto firstWins = [&](std::string& slot) {
            if (!slot.empty()) return;
            slot = context.resolveFile(a, "fileId", "name");
        };
        switch (kind) {
            case K_TEXTURE: firstWins(m.diffuseMap); break;
            case K_NORMALMAP:
                if (m.normalMap.empty()) {
                    firstWins(m.normalMap);
                    // Read only while the slot is still empty. Example: bumpDepth 2 gives 0.07 and
                    // an absent attribute gives 0.035. An unresolved first map leaves the slot
                    // empty, so a later normal map overwrites this value.
                    m.bumpDepth = a.getFloat("bumpDepth", 1.0f) * 0.035f;
                }
                break;
            case K_GLOSSMAP: firstWins(m.glossMap); break;
            case K_EMISSIVEMAP:
                if (m.emissiveMap.empty()) {
                    firstWins(m.emissiveMap);
                    m.emissiveMapWrap = a.getBoolFalse("wrap", true);
                }
                break;
            case K_REFLECTIONMAP:
                // A reflection map without a type is ignored and does not block a later one; only
                // the exact, case-sensitive "cube" selects a cube map.
                if (!a.has("type") || m.hasReflectionMap) break;
                m.hasReflectionMap = true;
                m.reflectionCube = std::strcmp(a.get("type"), "cube") == 0;
                m.reflectionResolution = a.getInt("resolution", m.reflectionResolution);
                m.refractiveIndex = a.getFloat("refractiveIndex", m.refractiveIndex);
                m.reflectionBumpScale = a.getFloat("bumpScale", m.reflectionBumpScale);
                m.reflectionObjectMask = a.getInt("objectMask", m.reflectionObjectMask);
                break;
            case K_REFRACTIONMAP:
                if (m.hasRefractionMap) break;
                m.hasRefractionMap = true;
                m.refractionCoeff = a.getFloat("coeff", m.refractionCoeff);
                m.refractionBumpScale = a.getFloat("bumpScale", m.refractionBumpScale);
                break;
            case K_DEPTHBLENDMAP:
                if (m.hasDepthBlendMap) break;
                m.hasDepthBlendMap = true;
                // The resolution defaults to 0 here, not to the description's own default.
                m.depthBlendResolution = a.getInt("resolution", 0);
                a.getFloats("blendDistances", m.depthBlendDistances.data(), 3);
                break;
            case K_CUSTOMMAP: {
                const char* name = a.get("name");
                if (!name) break;
                if (std::strlen(name) > kMaxCustomNameLength) {
                    logger() << "Error: too long custom texture name '" << name << "'! Maximal " << 64
                             << "allowed.\n";
                    break;
                }
                // At most six custom maps: the seventh is logged and dropped, while the earlier
                // ones stay.
                if (m.customMaps.size() >= kMaxCustomMaps) {
                    logger() << "Error: too many custom textures! Maximal " << kMaxCustomMaps << "allowed.\n";
                    break;
                }
                m.customMaps.push_back({name, context.resolveFile(a, "fileId", "texture"), a.getBoolFalse("wrap", true)});
                break;
            }
            case K_CUSTOMPARAMETER: {
                const char* name = a.get("name");
                if (!name) break;
                if (std::strlen(name) > kMaxCustomNameLength) {
                    logger() << "Error: too long custom parameter name '" << name << "'! Maximal " << 64
                             << "allowed.\n";
                    break;
                }
                // At most ten custom parameters: the eleventh and later ones are logged and
                // dropped.
                if (m.customParameters.size() >= kMaxCustomParameters) {
                    logger() << "Error: too many custom parameters! Maximal " << kMaxCustomParameters << "allowed.\n";
                    break;
                }
                SceneMaterialDesc::CustomParameter parameter;
                parameter.name = name;
                // The value holds up to four floats.
                a.getFloats("value", parameter.value.data(), 4);
                m.customParameters.push_back(parameter);
                break;
            }
            default: break;  // Envmap: accepted and ignored
        }
    }

    std::unique_ptr<SceneMaterialDesc> m_material;
    int m_materialId = 0;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeMaterialHandler() { return std::make_unique<MaterialHandler>(); }

}  // namespace i3d
