/*
 * Builds a render material from a MaterialDesc and drives its shader state for each drawn object.
 * Construction takes one reference per texture, derives the feature bits of its shader keys, and
 * matches each level of an optional custom shader to the material's custom maps and parameter
 * values. For drawing, admitsStage and getStageKey choose the program, and bind then writes
 * material and frame uniforms and assigns texture units. setParameters, which relies on the
 * shaders, level and units that bind stored, writes matrices, lights and per-shape overrides for
 * each object, and unbind clears the units afterwards. The materiallights helpers turn a light
 * list into the light-count fields of a key.
 */
#include "render/shader/Material.h"

#include "base/3d/PixelFormatUtil.h"
#include "base/util/Log.h"
#include "render/Texture.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IShaderObject.h"
#include "render/device/IShaderParameters.h"
#include "render/shader/CustomShader.h"
#include "render/shader/Shader.h"
#include "render/shader/ShaderBuilder.h"
#include "render/shader/SingleColorTexture.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace shadernames;

namespace {

// False for a null texture or one without a device object. The result decides parallax mapping and
// the alpha mode.
bool textureHasAlpha(const Texture* texture) {
    const ITextureObject* object = texture ? texture->getTextureObject() : nullptr;
    return object && PixelFormatUtil::hasFlag(object->getFormat(), PixelFormatUtil::HasAlpha);
}

ITextureObject* objectOf(const Texture* texture) { return texture ? texture->getTextureObject() : nullptr; }

void set4(float* out, float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// Rows 0..2 of a column-major affine matrix.
void affineRows(const Matrix4& m, float* rows) {
    // Element (r, c) of the column-major input sits at c*4+r, and the output is row-major 3x4. For
    // example, the x translation at m[12] lands in rows[3].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) rows[r * 4 + c] = m[c * 4 + r];
}

// Uniforms the program does not have are skipped.
inline void writeVector(IShaderParameters* block, uint16_t index, const float* v) {
    if (index != kUnused) block->setVectorByIndex(index, v);
}

}  // namespace

// ---- construction -------------------------------------------------------------------

Material::Material(const MaterialDesc& desc, IRenderDevice* device, ShaderBuilder* builder)
    : Entity(desc.name, true), m_device(device), m_name(desc.name), m_materialId(desc.materialId) {
    m_albedo = takeTexture(desc.albedoTexture);
    m_albedoWrap = desc.albedoTexture.wrap;
    // A plain diffuse colour becomes a single-colour albedo texture, so ALBEDO_MAP is set for it
    // too.
    if (!m_albedo && desc.hasDiffuseColor) m_albedo = singlecolortexture::acquire(device, desc.diffuseColor, true);
    m_normal = takeTexture(desc.normalMap);
    m_gloss = takeTexture(desc.glossMap);
    m_emissive = takeTexture(desc.emissiveMap);
    m_emissiveWrap = desc.emissiveMap.wrap;
    if (!m_emissive && desc.hasEmissiveColor) m_emissive = singlecolortexture::acquire(device, desc.emissiveColor, false);

    m_reflectionMap = desc.reflectionMap;
    m_reflectionCube = desc.reflectionMapCube;
    m_reflectionResolution = desc.reflectionMapResolution;
    m_reflectionObjectMask = desc.reflectionMapObjectMask;
    m_refractionMap = desc.refractionMap;
    m_depthBlendMap = desc.depthBlendMap;
    m_depthBlendResolution = desc.depthBlendMapResolution;
    std::copy(desc.depthBlendDistances, desc.depthBlendDistances + 3, m_depthBlendDistances);
    const float n = desc.refractiveIndex;
    // This is the reflectance at normal incidence, ((1-n)/(1+n))^2. For n = 1.5 it is 0.25/6.25 =
    // 0.04, and n = -1 gives 0 instead of a division by zero.
    m_r0 = (1.0f + n) == 0.0f ? 0.0f : ((1.0f - n) * (1.0f - n)) / ((1.0f + n) * (1.0f + n));
    m_reflectionBumpScale = desc.reflectionBumpScale;
    m_refractionCoeff = desc.refractionCoeff;
    m_refractionBumpScale = desc.refractionBumpScale;
    // With these values, a height h in 0..1 taken as h*scale+bias spans -bumpDepth..bumpDepth. A
    // bumpDepth of 0.05 gives scale 0.1 and bias -0.05.
    m_parallaxScale = 2.0f * desc.bumpDepth;
    m_parallaxBias = -desc.bumpDepth;
    m_cosPower = desc.cosPower;
    m_emissiveCoeff = desc.emissiveCoeff;
    m_depthBias = desc.depthBias;
    m_opacity = desc.opacity;
    std::copy(desc.ambientColor, desc.ambientColor + 3, m_ambient);
    std::copy(desc.specularColor, desc.specularColor + 3, m_specular);
    m_allowFog = desc.allowFog;
    m_allowVolumeFog = desc.allowVolumeFog;
    m_allowSubsequentPasses = desc.allowSubsequentPasses;
    m_alphaBlending = desc.alphaBlending;

    // Custom maps and parameters, within their limits.
    for (const MaterialDesc::CustomMap& map : desc.customMaps) {
        // A map over the count limit or with too long a name is logged and dropped. The three
        // custom map vectors only grow together, so index i means the same map in each.
        if (m_customMaps.size() >= static_cast<size_t>(MaterialDesc::kMaxCustomMaps)) {
            logger() << "Error: too many custom textures! Maximal " << int(MaterialDesc::kMaxCustomMaps) << "allowed.\n";
            continue;
        }
        if (map.name.size() > static_cast<size_t>(MaterialDesc::kMaxCustomNameLength)) {
            logger() << "Error: too long custom texture name '" << map.name << "'! Maximal "
                     << MaterialDesc::kMaxCustomNameLength + 1 << "allowed.\n";
            continue;
        }
        m_customMapNames.push_back(map.name);
        m_customMaps.push_back(takeTexture(map.texture));
        m_customMapWraps.push_back(map.texture.wrap);
    }
    for (const MaterialDesc::CustomParameter& p : desc.customParameters) {
        if (m_customParameterValues.size() >= static_cast<size_t>(MaterialDesc::kMaxCustomParameters)) {
            logger() << "Error: too many custom parameters! Maximal " << int(MaterialDesc::kMaxCustomParameters)
                     << "allowed.\n";
            continue;
        }
        if (p.name.size() > static_cast<size_t>(MaterialDesc::kMaxCustomNameLength)) {
            logger() << "Error: too long custom parameter name '" << p.name << "'! Maximal "
                     << MaterialDesc::kMaxCustomNameLength + 1 << "allowed.\n";
            continue;
        }
        // Parameters are kept in description order, and the ones over the limit are dropped.
        m_customParameterValues.push_back(p);
    }

    // The reference load returns is released in the destructor. When the file cannot be read, the
    // material has no levels and behaves as a plain one.
    if (!desc.customShader.empty()) m_customShader = CustomShader::load(desc.customShader, builder);
    if (m_customShader) {
        for (const CustomShader::Level& level : m_customShader->getLevels()) {
            LevelBinding binding;
            for (const std::string& textureName : level.textures) {
                // Each level texture name maps to its index among the material's custom maps, or
                // to -1 when there is none. If a name repeats, its last match wins.
                int found = -1;
                for (size_t i = 0; i < m_customMapNames.size(); ++i)
                    if (m_customMapNames[i] == textureName) found = static_cast<int>(i);
                binding.textureMaps.push_back(found);
            }
            for (const CustomShader::Parameter& parameter : level.parameters) {
                LevelBinding::Value value;
                // The last description parameter with the name wins. A name with no match stays
                // unset.
                for (const MaterialDesc::CustomParameter& p : m_customParameterValues)
                    if (p.name == parameter.name) {
                        value.set = true;
                        std::copy(p.value, p.value + 4, value.v);
                    }
                binding.parameters.push_back(value);
            }
            m_levels.push_back(binding);
        }
    }
    // Runs last, because it reads every map and colour set above.
    computeFeatures();
}

Material::~Material() {
    releaseTexture(m_albedo);
    releaseTexture(m_normal);
    releaseTexture(m_gloss);
    releaseTexture(m_emissive);
    for (Texture*& t : m_customMaps) releaseTexture(t);
    if (m_customShader) m_customShader->release();
}

// Returns one reference owned by the material: either the given texture with an added reference,
// or a texture loaded by file name. An empty name gives null. A loaded resource that is not a
// texture is released, and null is returned.
Texture* Material::takeTexture(const MaterialTextureRef& ref) {
    if (ref.texture) {
        ref.texture->addRef();
        return ref.texture;
    }
    if (ref.fileName.empty()) return nullptr;
    Resource* r = ResourceManager::instance().load(ref.fileName, resourcetype::Texture, nullptr, true);
    Texture* t = dynamic_cast<Texture*>(r);
    if (!t && r) ResourceManager::instance().release(r);
    return t;
}

void Material::releaseTexture(Texture*& texture) {
    if (!texture) return;
    // Resources of the manager go back through it; made ones directly.
    if (ResourceManager::instance().find(texture->getName()) == texture) ResourceManager::instance().release(texture);
    else texture->release();
    // The pointer is cleared, so releasing it again does nothing.
    texture = nullptr;
}

// Parallax is enabled only when the normal map's format has alpha. Specular needs a gloss map or a
// non-zero specular colour, plus a non-zero cosPower. The alpha mode comes from the albedo map, or
// from the emissive map when there is no albedo map.
void Material::computeFeatures() {
    uint32_t f = 0;
    if (m_albedo) f |= ShaderKey::ALBEDO_MAP;
    if (m_normal) {
        f |= ShaderKey::NORMAL_MAP;
        if (textureHasAlpha(m_normal)) f |= ShaderKey::PARALLAX_MAP;
    }
    if (m_gloss) f |= ShaderKey::GLOSS_MAP;
    if (m_emissive) f |= ShaderKey::EMISSIVE_MAP;
    if (m_reflectionMap) f |= m_reflectionCube ? ShaderKey::REFLECTION_MAP_CUBE : ShaderKey::REFLECTION_MAP_2D;
    if (m_refractionMap) f |= ShaderKey::REFRACTION_MAP;
    if (m_depthBlendMap) f |= ShaderKey::DEPTH_BLEND_MAP;
    if (m_allowFog) f |= ShaderKey::FOG;
    if (m_allowVolumeFog) f |= ShaderKey::VOLUME_FOG;
    const bool specularColour = m_specular[0] != 0.0f || m_specular[1] != 0.0f || m_specular[2] != 0.0f;
    if ((m_gloss || specularColour) && m_cosPower != 0.0f) f |= ShaderKey::SPECULAR;
    f |= ShaderKey::AMBIENT | ShaderKey::DIFFUSE;
    const Texture* alphaSource = m_albedo ? m_albedo : m_emissive;
    if (textureHasAlpha(alphaSource)) f |= m_alphaBlending ? ShaderKey::ALPHA_BLENDED : ShaderKey::ALPHA_TESTED;
    m_features = f;
}

// ---- stages and levels ------------------------------------------------------------------

int Material::getLevel(float distance) const {
    // Without a custom shader the level is always 0. With one it is -1 closer than the first
    // level's start.
    return m_customShader ? m_customShader->getLevel(distance) : 0;
}

// For a custom-shader material, a level out of range, including -1, rejects every stage. Blended
// materials pass only blended-only stages, and other materials pass only the other stages.
bool Material::admitsStage(const MaterialStageSwitches& stage, int level) const {
    if (m_customShader) {
        if (level < 0 || level >= m_customShader->getNumLevels()) return false;
        if (stage.subsequentPass && !m_customShader->getLevels()[level].allowSubsequentPasses) return false;
    }
    if (stage.subsequentPass && !m_allowSubsequentPasses) return false;
    if (isAlphaBlended() != stage.blendedOnly) return false;
    if (isAlphaTested() && !stage.admitsAlphaTested) return false;
    if (stage.refractionOnly && !m_refractionMap) return false;
    return true;
}

ShaderKey Material::getStageKey(const MaterialStageSwitches& stage, int level, int fogMode,
                                int volumeFogMode) const {
    ShaderKey key;
    // There are three kinds of stage. Depth stages keep only alpha, the albedo map and depth
    // flags. Stages that write all colour add the lighting bits. Any other stage adds at most the
    // refraction map.
    uint32_t f = m_features;
    // Alpha and the base map always count (alpha tests need the map).
    uint32_t w0 = f & (ShaderKey::ALPHA_BLENDED | ShaderKey::ALPHA_TESTED | ShaderKey::ALBEDO_MAP);
    if (stage.depthVis) {
        // Depth written as colour (shadow and depth maps), whether or not
        // every colour channel is written.
        w0 |= ShaderKey::DEPTH_VIS;
        if (stage.projDepthVis) w0 |= ShaderKey::PROJ_DEPTH_VIS;
        key.w[0] = w0;
    } else if (stage.writesAllColour) {
        if (stage.ambient) w0 |= ShaderKey::AMBIENT;
        if (stage.diffuse) w0 |= ShaderKey::DIFFUSE;
        if (stage.specular) w0 |= f & ShaderKey::SPECULAR;
        if (stage.normalMapping) w0 |= f & (ShaderKey::NORMAL_MAP | ShaderKey::PARALLAX_MAP);
        w0 |= f & (ShaderKey::GLOSS_MAP | ShaderKey::DEPTH_BLEND_MAP);
        if (!stage.subsequentPass) {
            // Emissive, reflection and refraction go only into a first pass's key. Later passes
            // carry SUBSEQUENT_PASS instead.
            w0 |= f & (ShaderKey::EMISSIVE_MAP | ShaderKey::REFLECTION_MAP_2D | ShaderKey::REFLECTION_MAP_CUBE |
                       ShaderKey::REFRACTION_MAP);
        } else {
            w0 |= ShaderKey::SUBSEQUENT_PASS;
        }
        key.w[0] = w0;
        // Fog is set only when the stage, the material and the mode all ask for it.
        if (stage.fog && (f & ShaderKey::FOG) && fogMode) key.setFogMode(fogMode);
        if (stage.volumeFog && (f & ShaderKey::VOLUME_FOG) && volumeFogMode) key.setVolumeFogMode(volumeFogMode);
    } else {
        if (stage.refractionOnly) w0 |= f & ShaderKey::REFRACTION_MAP;
        key.w[0] = w0;
    }
    const int customIndex = getCustomShaderIndex(level);
    if (customIndex > 0) key.setCustomShader(customIndex, 0);
    return key;
}

int Material::getCustomShaderIndex(int level) const {
    if (m_customShader && level >= 0 && level < m_customShader->getNumLevels())
        return m_customShader->getLevels()[level].builderIndex;
    return 0;
}

int Material::getSortId(const MaterialStageSwitches& stage, int level) const {
    // Materials that share programs and maps sort together.
    const ShaderKey key = getStageKey(stage, level, 0, 0);
    // Fog modes are 0 here, so fog does not split the sort order. The mask clears bit 31 of the
    // key bits, and the material id is XORed in from bit 20 up.
    return static_cast<int>((key.w[0] & 0x7fffffffu) ^ (static_cast<uint32_t>(m_materialId) << 20));
}

// ---- custom parameters ---------------------------------------------------------------------

void Material::setCustomParameter(const std::string& name, const float* value) {
    // Every level that has a parameter of this name is updated. Unknown names and materials
    // without a custom shader are ignored. The value must hold 4 floats.
    if (!m_customShader) return;
    const auto& levels = m_customShader->getLevels();
    for (size_t l = 0; l < levels.size() && l < m_levels.size(); ++l)
        for (size_t p = 0; p < levels[l].parameters.size(); ++p)
            if (levels[l].parameters[p].name == name) {
                m_levels[l].parameters[p].set = true;
                std::copy(value, value + 4, m_levels[l].parameters[p].v);
            }
}

// Returns false for a level out of range, an unknown name or a value never set. Otherwise it
// copies 4 floats to out.
bool Material::getCustomParameter(int level, const std::string& name, float* out) const {
    if (!m_customShader || level < 0 || level >= static_cast<int>(m_levels.size())) return false;
    const auto& parameters = m_customShader->getLevels()[level].parameters;
    for (size_t p = 0; p < parameters.size(); ++p)
        if (parameters[p].name == name && m_levels[level].parameters[p].set) {
            std::copy(m_levels[level].parameters[p].v, m_levels[level].parameters[p].v + 4, out);
            return true;
        }
    return false;
}

// ---- binding --------------------------------------------------------------------------------

IShaderParameters* Material::blockFor(Shader* shader) {
    // Each shader gets one block, created from its program on first use and cached in m_blocks. A
    // null shader, or one without a program, gets none.
    if (!shader || !shader->getProgram()) return nullptr;
    for (ParameterBlocks& b : m_blocks)
        if (b.shader == shader) return b.block.get();
    ParameterBlocks b;
    b.shader = shader;
    b.block.reset(shader->getProgram()->createShaderParameters());
    m_blocks.push_back(std::move(b));
    return m_blocks.back().block.get();
}

void Material::writeMaterialValues(Shader* shader, IShaderParameters* block, const MaterialFrameState& frame) {
    float v[4];
    set4(v, m_cosPower, m_emissiveCoeff, m_parallaxScale, m_parallaxBias);
    writeVector(block, shader->getStandardIndex(MAT_COSPOWER_EMISSIVE_SCALEBIAS), v);
    set4(v, m_depthBias, m_opacity, 0.0f, 0.0f);
    writeVector(block, shader->getStandardIndex(MAT_DEPTHBIAS_OPACITY), v);
    set4(v, m_r0, m_reflectionBumpScale, m_refractionCoeff, m_refractionBumpScale);
    writeVector(block, shader->getStandardIndex(MAT_REFLECTION_REFRACTION), v);
    set4(v, frame.cameraPosition.x, frame.cameraPosition.y, frame.cameraPosition.z, frame.depthScale);
    writeVector(block, shader->getStandardIndex(CAMERA_POSITION), v);
    // The time goes in as milliseconds and as seconds: 2500 ms gives (2500, 2.5).
    set4(v, frame.timeMs, frame.timeMs * 0.001f, 0.0f, 0.0f);
    writeVector(block, shader->getStandardIndex(TIME), v);
    set4(v, frame.fogStartOrDensity, frame.fogEnd, 0.0f, 0.0f);
    writeVector(block, shader->getStandardIndex(FOG_PARAMS), v);
    set4(v, frame.fogColor.x, frame.fogColor.y, frame.fogColor.z, 1.0f);
    writeVector(block, shader->getStandardIndex(FOG_COLOR), v);
    set4(v, frame.volumeFogStartOrDensity, frame.volumeFogEnd, frame.volumeFogYPlane, 0.0f);
    writeVector(block, shader->getStandardIndex(VOLUME_FOG_PARAMS), v);
    set4(v, frame.volumeFogColor.x, frame.volumeFogColor.y, frame.volumeFogColor.z, 1.0f);
    writeVector(block, shader->getStandardIndex(VOLUME_FOG_COLOR), v);
    writeVector(block, shader->getStandardIndex(DEPTH_BLEND_MAP_RENDERING_INFO), frame.depthBlendMapRenderingInfo);
}

void Material::bind(Shader* vertexShader, Shader* fragmentShader, const MaterialFrameState& frame, int level,
                    bool uploadParameters) {
    m_vertexShader = vertexShader;
    m_fragmentShader = fragmentShader;
    m_level = level;
    m_vertexBlock = blockFor(vertexShader);
    m_fragmentBlock = blockFor(fragmentShader);
    if (m_vertexBlock) writeMaterialValues(vertexShader, m_vertexBlock, frame);
    if (m_fragmentBlock) writeMaterialValues(fragmentShader, m_fragmentBlock, frame);

    // Texture units from 0 in the library's sampler order.
    int unit = 0;
    // Only samplers the program uses take a unit, in this fixed order, so unit numbers depend on
    // the program. A program using the base, normal and reflection maps gets units 0, 1 and 2, and
    // m_numUnits is 3. The reflection and depth-blend units are only reserved here and are filled
    // for each object.
    m_reflectionUnit = m_depthBlendUnit = -1;
    if (fragmentShader && m_device) {
        Shader* fs = fragmentShader;
        // Maps marked not to wrap are clamped at the edge.
        auto bindMap = [&](Texture* texture, bool wrap) {
            m_device->setTexture(unit, objectOf(texture));
            if (!wrap && texture) m_device->setTextureWrap(unit, WRAP_CLAMP_TO_EDGE, WRAP_CLAMP_TO_EDGE, WRAP_CLAMP_TO_EDGE);
            ++unit;
        };
        if (fs->usesSampler(BASE_MAP)) bindMap(m_albedo, m_albedoWrap);
        if (fs->usesSampler(NORMAL_MAP)) bindMap(m_normal, true);
        if (fs->usesSampler(GLOSS_MAP)) bindMap(m_gloss, true);
        if (fs->usesSampler(EMISSIVE_MAP)) bindMap(m_emissive, m_emissiveWrap);
        if (fs->usesSampler(REFLECTION_MAP)) m_reflectionUnit = unit++;
        if (fs->usesSampler(REFRACTION_MAP)) m_device->setTexture(unit++, frame.refractionTexture);
        if (fs->usesSampler(DEPTH_BLEND_MAP)) m_depthBlendUnit = unit++;
        m_customUnits.clear();
        m_customOverridden = false;
        // A custom texture the program does not use keeps -1. One without a material map still
        // advances the unit, so the later custom maps keep their positions.
        if (m_customShader && level >= 0 && level < static_cast<int>(m_levels.size())) {
            const std::vector<int>& maps = m_levels[level].textureMaps;
            m_customUnits.assign(maps.size(), -1);
            for (size_t i = 0; i < maps.size(); ++i) {
                if (!fs->usesCustomTexture(static_cast<int>(i))) continue;
                m_customUnits[i] = unit;
                if (maps[i] >= 0) {
                    bindMap(m_customMaps[maps[i]], m_customMapWraps[maps[i]]);
                } else {
                    ++unit;  // an unassigned custom map binds nothing
                }
            }
        }
    }
    // This is the next free unit: setParameters binds the shadow map there, and unbind clears up
    // to it.
    m_numUnits = unit;

    // At bind time only the material's own values are written. Shape overrides follow for each
    // object in setParameters.
    if (m_vertexBlock) writeCustomParameters(vertexShader, m_vertexBlock, nullptr);
    if (m_fragmentBlock) writeCustomParameters(fragmentShader, m_fragmentBlock, nullptr);
    if (uploadParameters && m_device) {
        if (m_vertexBlock) m_device->applyProgramParameters(false, m_vertexBlock);
        if (m_fragmentBlock) m_device->applyProgramParameters(true, m_fragmentBlock);
    }
}

void Material::unbind() {
    if (!m_device) return;
    // Also the shadow map unit that follows the material's own.
    for (int unit = 0; unit <= m_numUnits; ++unit) m_device->setTexture(unit, nullptr);
    m_numUnits = 0;
}

// Uses the level of the last bind. For each parameter, a value from the shape's overrides by name
// comes first, then the material's value. With neither, the uniform is left as it was.
void Material::writeCustomParameters(Shader* shader, IShaderParameters* block, const MaterialObjectState* object) {
    if (!m_customShader || m_level < 0 || m_level >= static_cast<int>(m_levels.size())) return;
    const CustomShader::Level& level = m_customShader->getLevels()[m_level];
    const Shape* shape = object ? object->shape : nullptr;
    for (size_t p = 0; p < level.parameters.size(); ++p) {
        const uint16_t index = shader->getCustomParameterIndex(static_cast<int>(p));
        if (index == kUnused) continue;
        const float* value = nullptr;
        if (shape) {
            const auto& overrides = shape->getShaderParameters();
            auto it = overrides.find(level.parameters[p].name);
            if (it != overrides.end()) value = it->second.data();
        }
        if (!value && m_levels[m_level].parameters[p].set) value = m_levels[m_level].parameters[p].v;
        if (value) block->setVectorByIndex(index, value);
    }
}

// ---- per object -------------------------------------------------------------------------------

void Material::writeObjectValues(Shader* shader, IShaderParameters* block, const MaterialObjectState& object,
                                 const MaterialFrameState& frame) {
    float rows[16];
    const Matrix4& model = object.modelMatrix;
    // Model and model-view go in as three affine rows, while the model-view-projection matrix goes
    // in full.
    if (shader->getStandardIndex(MODEL_MATRIX) != kUnused) {
        affineRows(model, rows);
        block->setVectorArrayByIndex(shader->getStandardIndex(MODEL_MATRIX), rows, 3);
    }
    if (shader->getStandardIndex(MODEL_VIEW_MATRIX) != kUnused) {
        affineRows(Matrix4::affineProduct(frame.view, model), rows);
        block->setVectorArrayByIndex(shader->getStandardIndex(MODEL_VIEW_MATRIX), rows, 3);
    }
    if (shader->getStandardIndex(MODEL_VIEW_PROJ_MATRIX) != kUnused) {
        const Matrix4 mvp = frame.projection * (frame.view * model);
        block->setMatrixByIndex(shader->getStandardIndex(MODEL_VIEW_PROJ_MATRIX), mvp.data());
    }
    float v[4];
    if (shader->getStandardIndex(MODEL_CAMERA_POSITION) != kUnused) {
        Matrix4 inverse;
        Vector3 p = frame.cameraPosition;
        // The camera is moved into model space. If the model matrix cannot be inverted, the world
        // position is used instead.
        if (model.inverseAffine(inverse)) p = inverse.transformPoint(frame.cameraPosition);
        set4(v, p.x, p.y, p.z, 1.0f);
        block->setVectorByIndex(shader->getStandardIndex(MODEL_CAMERA_POSITION), v);
    }
    // The bone palette of a skinned shape: three rows per bone.
    const uint16_t bones = shader->getBoneMatricesIndex();
    if (bones != kUnused && object.shape && !object.shape->getBones().empty()) {
        // The number of bones is capped at Shape::kMaxBones. Bone i takes three vectors from index
        // bones + 3*i.
        const int count = std::min(static_cast<int>(object.shape->getBones().size()), static_cast<int>(Shape::kMaxBones));
        const Matrix4 reference = object.shape->currentSkeletonReference();
        for (int i = 0; i < count; ++i) {
            affineRows(object.shape->getBoneMatrix(i, reference), rows);
            block->setVectorArrayByIndex(bones + 3 * i, rows, 3);
        }
    }
    // Frame ambient is multiplied by the material's ambient colour, channel by channel.
    set4(v, frame.ambientColor.x * m_ambient[0], frame.ambientColor.y * m_ambient[1],
         frame.ambientColor.z * m_ambient[2], 1.0f);
    writeVector(block, shader->getStandardIndex(AMBIENT_COLOR), v);

    // Programs with no lights and no shadow bias uniform need nothing more.
    if (!shader->usesLights() && shader->getShadowDepthBiasIndex() == kUnused) return;

    // Lights go into their type's arrays (lit before specular-only); the
    // colour slots run over the pass in the order of the key's fields.
    static const int kOrder[] = {ShaderKey::DIRECTIONAL, ShaderKey::DIRECTIONAL_SPECULAR_ONLY, ShaderKey::POINT,
                                 ShaderKey::POINT_SPECULAR_ONLY, ShaderKey::SPOT, ShaderKey::SPOT_SPECULAR_ONLY,
                                 ShaderKey::PROJECTIVE_POINT, ShaderKey::PROJECTIVE_POINT_SPECULAR_ONLY,
                                 ShaderKey::PROJECTIVE_SPOT, ShaderKey::PROJECTIVE_SPOT_SPECULAR_ONLY};
    int typeSlot[5] = {0, 0, 0, 0, 0};
    int colourSlot = 0;
    const MaterialLight* shadowLight = nullptr;
    for (int field : kOrder) {
        for (int i = 0; i < object.numLights; ++i) {
            const MaterialLight& ml = object.lights[i];
            if (!ml.light || static_cast<int>(materiallights::countField(ml)) != field) continue;
            // Lit and specular-only fields come in pairs, so halving a field gives its type. POINT
            // and POINT_SPECULAR_ONLY both give 1.
            const int type = field / 2;  // 0 dir, 1 point, 2 spot, 3 projective point, 4 projective spot
            const int slot = typeSlot[type]++;
            // A light past its type's slot limit is skipped entirely, and it also takes no colour
            // slot.
            if (slot >= kLightSlots) continue;
            const LightParameters& lp = ml.light->getParameters();
            const Matrix4& world = ml.light->getWorldTransform();
            const Vector3 position = world.getTranslation();
            Vector3 axis = world.getColumn(2);
            const float axisLength = axis.length();
            if (axisLength > 0.0f) axis = axis / axisLength;
            // A range that is zero or negative gives 0 rather than a division.
            const float invRange = lp.range > 0.0f ? 1.0f / lp.range : 0.0f;
            float shadow[16];
            const float* shadowMatrix = ml.shadowMatrix;
            if (!shadowMatrix) {
                // A light without a shadow matrix gets a zero matrix.
                std::fill(shadow, shadow + 16, 0.0f);
                shadowMatrix = shadow;
            }
            auto matrix = [&](int uniform) {
                const uint16_t index = shader->getLightIndex(uniform, slot);
                if (index != kUnused) block->setMatrixByIndex(index, shadowMatrix);
            };
            switch (type) {
            case 0:
                set4(v, axis.x, axis.y, axis.z, ml.invShadowDepthRange);
                writeVector(block, shader->getLightIndex(DIR_DIRECTION, slot), v);
                matrix(DIR_MVP);
                set4(v, position.x, position.y, position.z, 1.0f);
                writeVector(block, shader->getLightIndex(DIR_POSITION, slot), v);
                break;
            case 1:
            case 3:
                set4(v, position.x, position.y, position.z, invRange);
                writeVector(block, shader->getLightIndex(type == 1 ? POINT_POSITION : PROJ_POINT_POSITION, slot), v);
                matrix(type == 1 ? POINT_MVP : PROJ_POINT_MVP);
                break;
            default: {
                set4(v, position.x, position.y, position.z, invRange);
                writeVector(block, shader->getLightIndex(type == 2 ? SPOT_POSITION : PROJ_SPOT_POSITION, slot), v);
                matrix(type == 2 ? SPOT_MVP : PROJ_SPOT_MVP);
                if (type == 2) {
                    set4(v, axis.x, axis.y, axis.z, 1.0f);
                    writeVector(block, shader->getLightIndex(SPOT_DIRECTION, slot), v);
                    // h is the half cone angle in radians. dropOff is clamped to 0..5 and moves
                    // the inner cosine toward the centre: 0 gives a hard edge, and 5 gives cos(0).
                    // A 60 degree cone with dropOff 2.5 gives (0.966, 0.866).
                    const float h = lp.coneAngle * 3.1415927f / 180.0f * 0.5f;
                    const float dropOff = std::min(std::max(lp.dropOff, 0.0f), 5.0f);
                    set4(v, std::cos(h - dropOff * h / 5.0f), std::cos(h), 0.0f, 0.0f);
                    writeVector(block, shader->getLightIndex(SPOT_CONE_PARAMS, slot), v);
                }
                break;
            }
            }
            // Colour slots count across all types in kOrder order, unlike the position slots,
            // which count per type.
            if (colourSlot < kLightSlots) {
                set4(v, lp.diffuseColor.x, lp.diffuseColor.y, lp.diffuseColor.z, 1.0f);
                writeVector(block, shader->getLightIndex(DIFFUSE_COLOR, colourSlot), v);
                // A gloss map without a specular colour shows the light's own.
                const bool glossOnly = m_gloss && m_specular[0] == 0.0f && m_specular[1] == 0.0f && m_specular[2] == 0.0f;
                const float sr = glossOnly ? 1.0f : m_specular[0], sg = glossOnly ? 1.0f : m_specular[1],
                            sb = glossOnly ? 1.0f : m_specular[2];
                set4(v, lp.specularColor.x * sr, lp.specularColor.y * sg, lp.specularColor.z * sb, 1.0f);
                writeVector(block, shader->getLightIndex(SPECULAR_COLOR, colourSlot), v);
            }
            ++colourSlot;
            // The last shadow-casting light with a map in kOrder order supplies the bias.
            if ((lp.flags & LightParameters::FLAG_CAST_SHADOW_MAP) && ml.shadowMap) shadowLight = &ml;
        }
    }
    if (shadowLight && shader->getShadowDepthBiasIndex() != kUnused) {
        const LightParameters& lp = shadowLight->light->getParameters();
        // A bias that is not a finite number would shadow or light
        // everything: none instead.
        auto finiteOrZero = [](float x) { return std::isfinite(x) ? x : 0.0f; };
        set4(v, finiteOrZero(lp.depthMapBias), finiteOrZero(lp.depthMapSlopeScaleBias),
             finiteOrZero(lp.depthMapSlopeClamp), 0.0f);
        block->setVectorByIndex(shader->getShadowDepthBiasIndex(), v);
    }
}

// Must follow bind, because it uses the shaders, level and units that bind stored.
void Material::setParameters(const MaterialObjectState& object, const MaterialFrameState& frame) {
    if (m_device && m_fragmentShader) {
        // A shape's own textures for custom texture names (per drawn object,
        // like its parameter overrides); the material's maps come back for
        // the next object without them.
        const auto* overrides = object.shape ? &object.shape->getCustomTextures() : nullptr;
        const bool overriding = overrides && !overrides->empty();
        // Custom textures are rebound only when this object has overrides or the previous one did.
        // Names without an override get the material's map back.
        if ((overriding || m_customOverridden) && m_customShader && m_level >= 0 &&
            m_level < m_customShader->getNumLevels()) {
            const std::vector<std::string>& names = m_customShader->getLevels()[m_level].textures;
            for (size_t i = 0; i < m_customUnits.size() && i < names.size(); ++i) {
                if (m_customUnits[i] < 0) continue;
                const int map = m_levels[m_level].textureMaps[i];
                ITextureObject* texture = map >= 0 ? objectOf(m_customMaps[map]) : nullptr;
                if (overriding) {
                    auto it = overrides->find(names[i]);
                    if (it != overrides->end()) texture = it->second;
                }
                m_device->setTexture(m_customUnits[i], texture);
            }
            m_customOverridden = overriding;
        }
        if (m_reflectionUnit >= 0) m_device->setTexture(m_reflectionUnit, object.reflectionTexture);
        if (m_depthBlendUnit >= 0) m_device->setTexture(m_depthBlendUnit, object.depthBlendTexture);
        if (m_fragmentShader->usesSampler(DEPTH_SHADOW_MAP)) {
            ITextureObject* shadowMap = nullptr;
            // The last light with a shadow map wins, and it is bound at the unit after the
            // material's own.
            for (int i = 0; i < object.numLights; ++i)
                if (object.lights[i].shadowMap) shadowMap = object.lights[i].shadowMap;
            if (shadowMap) m_device->setTexture(m_numUnits, shadowMap);
        }
    }
    // Object values and custom parameters are rewritten and applied for each object.
    if (m_vertexBlock) {
        writeObjectValues(m_vertexShader, m_vertexBlock, object, frame);
        writeCustomParameters(m_vertexShader, m_vertexBlock, &object);
        if (m_device) m_device->applyProgramParameters(false, m_vertexBlock);
    }
    if (m_fragmentBlock) {
        writeObjectValues(m_fragmentShader, m_fragmentBlock, object, frame);
        writeCustomParameters(m_fragmentShader, m_fragmentBlock, &object);
        if (m_device) m_device->applyProgramParameters(true, m_fragmentBlock);
    }
}

// ---- light bookkeeping ---------------------------------------------------------------------------

namespace materiallights {

ShaderKey::LightCount countField(const MaterialLight& light) {
    // A null light counts as ambient. Any type other than directional, point or spot returns
    // NUM_LIGHT_COUNTS, which means no field.
    const int type = light.light ? light.light->getParameters().type : LightParameters::AMBIENT;
    int base;
    switch (type) {
    case LightParameters::DIRECTIONAL: base = ShaderKey::DIRECTIONAL; break;
    case LightParameters::POINT: base = light.projective ? ShaderKey::PROJECTIVE_POINT : ShaderKey::POINT; break;
    case LightParameters::SPOT: base = light.projective ? ShaderKey::PROJECTIVE_SPOT : ShaderKey::SPOT; break;
    default: return ShaderKey::NUM_LIGHT_COUNTS;
    }
    // The specular-only variant is the field after its type's lit field.
    return static_cast<ShaderKey::LightCount>(base + (light.specularOnly ? 1 : 0));
}

void setKeyLightCounts(ShaderKey& key, const MaterialLight* lights, int count) {
    // Every field is set, zeros included, so counts already in the key are replaced. Lights
    // without a field are ignored.
    int counts[ShaderKey::NUM_LIGHT_COUNTS] = {};
    for (int i = 0; i < count; ++i) {
        const ShaderKey::LightCount field = countField(lights[i]);
        if (field != ShaderKey::NUM_LIGHT_COUNTS) ++counts[field];
    }
    for (int f = 0; f < ShaderKey::NUM_LIGHT_COUNTS; ++f)
        key.setLightCount(static_cast<ShaderKey::LightCount>(f), counts[f]);
}

}  // namespace materiallights
