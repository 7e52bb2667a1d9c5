// Materials without GL: features and key bits, derived values, single
// colour textures, custom maps and parameters, custom shader files and
// levels, and the shape script functions.

#include "ShaderTestSupport.h"
#include "render/Texture.h"
#include "render/device/RecordingRenderDevice.h"
#include "render/shader/CustomShader.h"
#include "render/shader/Material.h"
#include "render/shader/MaterialCache.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "render/shader/ShaderScriptFunctions.h"
#include "render/shader/SingleColorTexture.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "scenegraph/Shape.h"
#include "script/ScriptTestSupport.h"

#include <gtest/gtest.h>

namespace {

class MaterialTest : public ::testing::Test {
protected:
    // A texture of a format, held by the test.
    Texture* texture(PixelFormat format, const char* name) {
        TextureDesc d;
        d.width = d.height = 4;
        d.format = format;
        Texture* t = new Texture(name, device.createTexture(d), false);
        t->addRef();
        made.push_back(t);
        return t;
    }
    void TearDown() override {
        for (Texture* t : made) t->release();
    }
    std::unique_ptr<Material> make(const MaterialDesc& desc) {
        Material* m = new Material(desc, &device, nullptr);
        m->addRef();
        return std::unique_ptr<Material>(m);
    }

    RecordingRenderDevice device;
    std::vector<Texture*> made;
    ScopedLogCapture log;
};

}  // namespace

TEST_F(MaterialTest, DerivedValues) {
    MaterialDesc desc;
    desc.refractiveIndex = 1.5f;
    desc.bumpDepth = 0.05f;
    auto m = make(desc);
    EXPECT_NEAR(m->getFresnelR0(), 0.04f, 1e-6f);
    EXPECT_NEAR(m->getParallaxScale(), 0.1f, 1e-6f);
    EXPECT_NEAR(m->getParallaxBias(), -0.05f, 1e-6f);
    desc.refractiveIndex = -1.0f;
    auto n = make(desc);
    EXPECT_EQ(n->getFresnelR0(), 0.0f);
    m.release()->release();
    n.release()->release();
}

TEST_F(MaterialTest, FeaturesFromTexturesAndColours) {
    struct Case {
        PixelFormat albedo;
        bool blending;
        uint32_t expected;
    } cases[] = {
        {PF_BYTE_RGBA32, true, ShaderKey::ALPHA_BLENDED},
        {PF_BYTE_RGBA32, false, ShaderKey::ALPHA_TESTED},
        {PF_BYTE_RGB24, true, 0},
    };
    for (const Case& c : cases) {
        MaterialDesc desc;
        desc.albedoTexture.texture = texture(c.albedo, "albedo");
        desc.alphaBlending = c.blending;
        Material* m = new Material(desc, &device, nullptr);
        m->addRef();
        EXPECT_EQ(m->getFeatureBits() & (ShaderKey::ALPHA_BLENDED | ShaderKey::ALPHA_TESTED), c.expected);
        EXPECT_TRUE(m->getFeatureBits() & ShaderKey::ALBEDO_MAP);
        m->release();
    }

    MaterialDesc desc;
    desc.normalMap.texture = texture(PF_BYTE_RGBA32, "normal");  // height in alpha: parallax
    desc.glossMap.texture = texture(PF_BYTE_RGB24, "gloss");
    desc.reflectionMap = true;
    desc.reflectionMapCube = true;
    desc.allowFog = false;
    Material* m = new Material(desc, &device, nullptr);
    m->addRef();
    const uint32_t f = m->getFeatureBits();
    EXPECT_TRUE(f & ShaderKey::NORMAL_MAP);
    EXPECT_TRUE(f & ShaderKey::PARALLAX_MAP);
    EXPECT_TRUE(f & ShaderKey::SPECULAR);  // a gloss map makes it specular
    EXPECT_TRUE(f & ShaderKey::REFLECTION_MAP_CUBE);
    EXPECT_FALSE(f & ShaderKey::FOG);
    EXPECT_FALSE(f & ShaderKey::ALBEDO_MAP);

    // Stage filtering: a subsequent pass drops emissive/reflection and adds
    // the pass flag; a depth pass keeps only alpha, base map and depth bits.
    MaterialStageSwitches lit;
    ShaderKey key = m->getStageKey(lit, 0, 2, 1);
    EXPECT_TRUE(key.w[0] & ShaderKey::REFLECTION_MAP_CUBE);
    EXPECT_EQ(key.getFogMode(), 0);  // not allowed
    MaterialStageSwitches additive;
    additive.subsequentPass = true;
    additive.ambient = false;
    key = m->getStageKey(additive, 0, 0, 0);
    EXPECT_FALSE(key.w[0] & (ShaderKey::REFLECTION_MAP_CUBE | ShaderKey::AMBIENT));
    EXPECT_TRUE(key.w[0] & ShaderKey::SUBSEQUENT_PASS);
    MaterialStageSwitches shadow;
    shadow.writesAllColour = false;
    shadow.depthVis = shadow.projDepthVis = true;
    key = m->getStageKey(shadow, 0, 1, 1);
    EXPECT_EQ(key.w[0], ShaderKey::DEPTH_VIS | ShaderKey::PROJ_DEPTH_VIS);
    m->release();

    // Specular only with a colour and a non-zero exponent.
    MaterialDesc plain;
    plain.specularColor[1] = 0.5f;
    auto p = make(plain);
    EXPECT_TRUE(p->getFeatureBits() & ShaderKey::SPECULAR);
    plain.cosPower = 0.0f;
    auto q = make(plain);
    EXPECT_FALSE(q->getFeatureBits() & ShaderKey::SPECULAR);
    p.release()->release();
    q.release()->release();
}

TEST_F(MaterialTest, StageAdmission) {
    MaterialDesc desc;
    desc.albedoTexture.texture = texture(PF_BYTE_RGBA32, "albedo");
    desc.alphaBlending = true;
    desc.allowSubsequentPasses = false;
    auto m = make(desc);
    MaterialStageSwitches opaque, blended, additive;
    blended.blendedOnly = true;
    additive.subsequentPass = true;
    additive.blendedOnly = true;
    EXPECT_FALSE(m->admitsStage(opaque, 0));
    EXPECT_TRUE(m->admitsStage(blended, 0));
    EXPECT_FALSE(m->admitsStage(additive, 0));
    m.release()->release();
}

TEST_F(MaterialTest, SingleColourTexturesAreShared) {
    const float red[4] = {1, 0, 0, 1};
    // r, g, b, a = 255, 0, 0, 255 -> 0xff0000ff as a signed little-endian word.
    EXPECT_EQ(singlecolortexture::name(red), "gen_singleColorTexture-16776961");
    const float half[4] = {0.5f, 0.25f, 1.0f, 0.5f};
    EXPECT_EQ(singlecolortexture::name(half), "gen_singleColorTexture" + std::to_string(int32_t(0x7fff3f7f)));

    MaterialDesc desc;
    desc.hasDiffuseColor = true;
    std::copy(red, red + 4, desc.diffuseColor);
    auto a = make(desc);
    auto b = make(desc);
    ASSERT_NE(a->getAlbedoTexture(), nullptr);
    EXPECT_EQ(a->getAlbedoTexture(), b->getAlbedoTexture());
    EXPECT_EQ(a->getAlbedoTexture()->getTextureObject()->getFormat(), PF_BYTE_RGB24);
    EXPECT_FALSE(a->getFeatureBits() & (ShaderKey::ALPHA_BLENDED | ShaderKey::ALPHA_TESTED));
    desc.diffuseColor[3] = 0.5f;
    auto c = make(desc);
    EXPECT_EQ(c->getAlbedoTexture()->getTextureObject()->getFormat(), PF_BYTE_RGBA32);
    EXPECT_TRUE(c->getFeatureBits() & ShaderKey::ALPHA_TESTED);
    a.release()->release();
    b.release()->release();
    c.release()->release();
}

TEST_F(MaterialTest, CustomMapAndParameterLimits) {
    MaterialDesc desc;
    for (int i = 0; i < 7; ++i) desc.customMaps.push_back({"map" + std::to_string(i), MaterialTextureRef()});
    desc.customMaps.push_back({std::string(64, 'n'), MaterialTextureRef()});
    for (int i = 0; i < 11; ++i) desc.customParameters.push_back({"p" + std::to_string(i), {0, 0, 0, 0}});
    desc.customParameters.push_back({std::string(64, 'q'), {0, 0, 0, 0}});
    auto m = make(desc);
    EXPECT_NE(log.text().find("Error: too many custom textures! Maximal 6allowed.\n"), std::string::npos);
    EXPECT_NE(log.text().find("Error: too many custom parameters! Maximal 10allowed.\n"), std::string::npos);
    // The limits are hit first here; a long name alone is its own error.
    MaterialDesc longName;
    longName.customMaps.push_back({std::string(64, 'n'), MaterialTextureRef()});
    longName.customParameters.push_back({std::string(64, 'q'), {0, 0, 0, 0}});
    log.clear();
    auto n = make(longName);
    EXPECT_NE(log.text().find("Error: too long custom texture name '" + std::string(64, 'n') + "'! Maximal 64allowed.\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("Error: too long custom parameter name '" + std::string(64, 'q') +
                              "'! Maximal 64allowed.\n"),
              std::string::npos);
    m.release()->release();
    n.release()->release();
}

TEST_F(MaterialTest, CustomShaderFileLevelsAndParameters) {
    ScratchDataFolder data;
    data.put("shaders/water.xml", R"(<?xml version="1.0"?>
<CustomShader>
  <LodLevel startDistance="0">
    <Textures><Texture name="waveMap"/></Textures>
    <Parameters><Parameter name="tint" target="customTint"/></Parameters>
    <CodeInjections>
      <CodeInjection position="uniforms">uniform float4 customTint;</CodeInjection>
      <CodeInjection position="">dropped</CodeInjection>
      <CodeInjection position="albedo">albedo.rgb *= customTint.rgb;</CodeInjection>
    </CodeInjections>
  </LodLevel>
  <LodLevel startDistance="50" allowSubsequentPasses="false"/>
  <LodLevel startDistance="100"/>
  <LodLevel startDistance="90"/>
</CustomShader>
)");
    CustomShader* shader = CustomShader::load("shaders/water.xml", nullptr);
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(log.text().find("Error: CustomShader, lod distances have to be sorted\n"), std::string::npos);
    ASSERT_EQ(shader->getNumLevels(), 4);
    const CustomShader::Level& first = shader->getLevels()[0];
    EXPECT_EQ(first.textures, std::vector<std::string>{"waveMap"});
    ASSERT_EQ(first.parameters.size(), 1u);
    EXPECT_EQ(first.parameters[0].target, "customTint");
    ASSERT_EQ(first.injections.size(), 2u);
    EXPECT_EQ(first.injections[1].first, "albedo");
    EXPECT_FALSE(shader->getLevels()[1].allowSubsequentPasses);
    EXPECT_EQ(shader->getLevel(75.0f), 1);
    EXPECT_EQ(shader->getLevel(100.0f), 3);  // the unsorted 90 comes later and still counts
    EXPECT_EQ(shader->getLevel(-1.0f), -1);
    // Loading again shares the instance.
    CustomShader* again = CustomShader::load("shaders/water.xml", nullptr);
    EXPECT_EQ(again, shader);
    again->release();

    MaterialDesc desc;
    desc.customShader = "shaders/water.xml";
    desc.customParameters.push_back({"tint", {0.5f, 0.25f, 1.0f, 1.0f}});
    auto m = make(desc);
    float v[4] = {};
    ASSERT_TRUE(m->getCustomParameter(0, "tint", v));
    EXPECT_EQ(v[1], 0.25f);
    EXPECT_EQ(m->getLevel(60.0f), 1);
    MaterialStageSwitches additive;
    additive.subsequentPass = true;
    EXPECT_TRUE(m->admitsStage(additive, 0));
    EXPECT_FALSE(m->admitsStage(additive, 1));
    EXPECT_FALSE(m->admitsStage(MaterialStageSwitches(), -1));
    const float w[4] = {1, 2, 3, 4};
    m->setCustomParameter("tint", w);
    ASSERT_TRUE(m->getCustomParameter(0, "tint", v));
    EXPECT_EQ(v[3], 4.0f);
    m.release()->release();
    shader->release();

    // A material whose custom shader file is missing has none.
    MaterialDesc missing;
    missing.customShader = "shaders/none.xml";
    auto n = make(missing);
    EXPECT_EQ(n->getCustomShader(), nullptr);
    EXPECT_EQ(n->getLevel(10.0f), 0);
    n.release()->release();
}

// ---- script functions ------------------------------------------------------------------

namespace {

class ShaderScriptTest : public ScriptTest {};

}  // namespace

TEST_F(ShaderScriptTest, SetShaderParameterAndReflectionMask) {
    registerScenegraphScriptFunctions(*system);
    registerShaderScriptFunctions(*system);
    RecordingRenderDevice device;
    std::vector<CustomShader::Level> levels(1);
    levels[0].parameters.push_back({"tint", "customTint"});
    CustomShader* custom = new CustomShader("inline.xml", levels, nullptr);
    custom->addRef();
    MaterialDesc desc;
    desc.customShader = "inline.xml";
    desc.reflectionMap = true;
    Material* material = new Material(desc, &device, nullptr);
    material->addRef();
    Shape* a = new Shape("a");
    Shape* b = new Shape("b");
    a->addMaterial(material);
    b->addMaterial(material);
    run("a = " + std::to_string(a->getId()) + "; b = " + std::to_string(b->getId()));

    run("setShaderParameter(a, 'tint', 1, 2, 3, 4, false)");
    ASSERT_EQ(a->getShaderParameters().count("tint"), 1u);
    EXPECT_EQ(a->getShaderParameters().at("tint")[2], 3.0f);
    EXPECT_EQ(b->getShaderParameters().count("tint"), 0u);
    float v[4] = {};
    EXPECT_FALSE(material->getCustomParameter(0, "tint", v));

    run("setShaderParameter(b, 'tint', 5, 6, 7, 8)");
    ASSERT_TRUE(material->getCustomParameter(0, "tint", v));
    EXPECT_EQ(v[0], 5.0f);

    run("setReflectionMapObjectMask(a, 12, false)");
    EXPECT_NE(log.find("Warning: setReflectionMapObjectMask non-shared is not supported yet\n"), std::string::npos);
    EXPECT_EQ(material->getReflectionMapObjectMask(), -1);
    run("setReflectionMapObjectMask(a, 12)");
    EXPECT_EQ(material->getReflectionMapObjectMask(), 12);

    delete a;
    delete b;
    material->release();
    custom->release();
}

TEST_F(MaterialTest, SceneDescriptionsShareMaterials) {
    MaterialCache cache(&device, nullptr);
    SceneMaterialDesc red;
    red.name = "red";
    red.hasDiffuseColor = true;
    red.diffuseColor = {1, 0, 0, 1};
    red.hasReflectionMap = true;  // loader values for absent attributes are 0
    SceneMaterialDesc blue = red;
    blue.diffuseColor = {0, 0, 1, 1};

    RefPtr<ShapeMaterial> a = cache.createSceneMaterial(red);
    RefPtr<ShapeMaterial> b = cache.createSceneMaterial(red);
    RefPtr<ShapeMaterial> c = cache.createSceneMaterial(blue);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(cache.getNumMaterials(), 2u);
    Material* m = asMaterial(a);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMaterialName(), "red");
    EXPECT_EQ(m->getFresnelR0(), 0.0f);  // index 1 by default
    EXPECT_EQ(m->getReflectionMapResolution(), 256);
    EXPECT_EQ(m->getReflectionMapObjectMask(), -1);
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ(cache.getNumMaterials(), 0u);
}
