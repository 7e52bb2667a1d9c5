// Key to defines, cache names, cache files, and the shader library
// compiled for every combination the renderer asks for.

#include "ShaderGLFixture.h"
#include "render/device/IShaderObject.h"
#include "render/shader/Shader.h"
#include "render/shader/ShaderBuilderText.h"
#include "support/TempDir.h"

#include <fstream>
#include <sstream>

namespace {

// Checks the shader builder at two levels. Pure text functions are compared with golden strings:
// key to defines, key bit layout and ordering, cache names from a digest, cache file XML, and
// marker injection. Tests on the GL fixture compile a broad key space and write and reload the
// profile cache. They also recover from damaged cache files, write error files for failed compiles
// and exercise custom shader slot limits. keySpace supplies the keys the device tests share, and
// each makeBuilder call starts a new run whose counters begin at zero.
std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes exactly as written. A file that cannot be opened reads back as
    // an empty string, which tests treat as missing.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// These values show up as the version defines and as the _2_3_256_64 part of cache names. Vendor 2
// prints VENDOR_UNKNOWN, while vendor 1 prints VENDOR_NVIDIA.
ShaderDeviceInfo testDevice() {
    ShaderDeviceInfo d;
    d.vertexShaderVersion = 2;
    d.fragmentShaderVersion = 3;
    d.vendor = 2;
    d.maxVertexLocalParameters = 256;
    d.maxFragmentLocalParameters = 64;
    return d;
}

// The first three lines of every keyDefines text for testDevice().
const char* const kHead =
    "#define VERTEXSHADER_VERSION 2\n#define FRAGMENTSHADER_VERSION 3\n#define VENDOR_UNKNOWN\n";

}  // namespace

TEST(ShaderKeyDefines, GoldenTexts) {
    // All bits clear.
    ShaderKey empty;
    // An empty key still emits every light count at 0, PERPIXEL, NUM_BONES 2 and both fog modes at
    // 0.
    EXPECT_EQ(shadertext::keyDefines(empty, testDevice()),
              std::string(kHead) +
                  "#define NUM_DIRECTIONAL_LIGHTS 0\n#define NUM_DIRECTIONAL_LIGHTS_SPECULAR_ONLY 0\n"
                  "#define NUM_POINT_LIGHTS 0\n#define NUM_POINT_LIGHTS_SPECULAR_ONLY 0\n"
                  "#define NUM_SPOT_LIGHTS 0\n#define NUM_SPOT_LIGHTS_SPECULAR_ONLY 0\n"
                  "#define NUM_PROJECTIVE_POINT_LIGHTS 0\n#define NUM_PROJECTIVE_POINT_LIGHTS_SPECULAR_ONLY 0\n"
                  "#define NUM_PROJECTIVE_SPOT_LIGHTS 0\n#define NUM_PROJECTIVE_SPOT_LIGHTS_SPECULAR_ONLY 0\n"
                  "#define PERPIXEL\n#define NUM_BONES 2\n#define FOG_MODE 0\n#define VOLUME_FOG_MODE 0\n");

    // Everything at once, in the fixed order; exclusive pairs keep the first.
    ShaderKey all;
    // Every w0 bit except 21-31, which setCustomShader packs with index and variant, as BitLayout
    // shows.
    all.w[0] = 0xffffffffu & ~(0x7fu << 25) & ~(15u << 21);
    all.w[2] = ShaderKey::LIGHT_MAP | ShaderKey::SKINNING | ShaderKey::VERTEX_COLOR | ShaderKey::DEPTH_SHADOW_MAP;
    all.setShadowMapSizeLog2(10);
    all.setLightCount(ShaderKey::DIRECTIONAL, 1);
    all.setLightCount(ShaderKey::POINT_SPECULAR_ONLY, 2);
    all.setLightCount(ShaderKey::PROJECTIVE_SPOT_SPECULAR_ONLY, 4);
    all.setFogMode(3);
    all.setVolumeFogMode(2);
    all.w[3] |= ShaderKey::DEPTH_BLEND_MAP_RENDERING;
    // Vendor 1 prints VENDOR_NVIDIA, and useColorShadowMaps adds USE_COLOR_SHADOW_MAPS.
    ShaderDeviceInfo nv = testDevice();
    nv.vendor = 1;
    nv.useColorShadowMaps = true;
    // SHADOW_MAP_SIZE is 2^10 and NUM_BONES becomes 40 with SKINNING. ALPHA_TESTED and
    // REFLECTION_MAP_CUBE are absent even though their bits are set.
    EXPECT_EQ(shadertext::keyDefines(all, nv),
              "#define VERTEXSHADER_VERSION 2\n#define FRAGMENTSHADER_VERSION 3\n#define VENDOR_NVIDIA\n"
              "#define NUM_DIRECTIONAL_LIGHTS 1\n#define NUM_DIRECTIONAL_LIGHTS_SPECULAR_ONLY 0\n"
              "#define NUM_POINT_LIGHTS 0\n#define NUM_POINT_LIGHTS_SPECULAR_ONLY 2\n"
              "#define NUM_SPOT_LIGHTS 0\n#define NUM_SPOT_LIGHTS_SPECULAR_ONLY 0\n"
              "#define NUM_PROJECTIVE_POINT_LIGHTS 0\n#define NUM_PROJECTIVE_POINT_LIGHTS_SPECULAR_ONLY 0\n"
              "#define NUM_PROJECTIVE_SPOT_LIGHTS 0\n#define NUM_PROJECTIVE_SPOT_LIGHTS_SPECULAR_ONLY 4\n"
              "#define PERPIXEL\n#define AMBIENT\n#define DIFFUSE\n#define SPECULAR\n#define ALPHA_BLENDED\n"
              "#define ALBEDO_MAP\n#define NORMAL_MAP\n#define PARALLAX_MAP\n#define GLOSS_MAP\n"
              "#define DEPTH_SHADOW_MAP\n#define SHADOW_MAP_SIZE 1024\n#define EMISSIVE_MAP\n"
              "#define REFLECTION_MAP_2D\n#define REFRACTION_MAP\n#define DEPTH_BLEND_MAP\n#define LIGHT_MAP\n"
              "#define VERTEX_COLOR\n#define USE_COLOR_SHADOW_MAPS\n#define DEPTH_VIS\n#define PROJ_DEPTH_VIS\n"
              "#define SKINNING\n#define NUM_BONES 40\n#define FOG_MODE 3\n#define VOLUME_FOG_MODE 2\n"
              "#define SUBSEQUENT_PASS\n#define DEPTH_BLEND_MAP_RENDERING\n");

    // The cube map and alpha test appear when their partners are clear.
    ShaderKey cube;
    cube.w[0] = ShaderKey::ALPHA_TESTED | ShaderKey::REFLECTION_MAP_CUBE;
    const std::string text = shadertext::keyDefines(cube, testDevice());
    EXPECT_NE(text.find("#define ALPHA_TESTED\n"), std::string::npos);
    EXPECT_NE(text.find("#define REFLECTION_MAP_CUBE\n"), std::string::npos);
}

TEST(ShaderKeyDefines, BitLayout) {
    ShaderKey k;
    k.setLightCount(ShaderKey::DIRECTIONAL, 3);   // Q bits 34-36
    k.setLightCount(ShaderKey::PROJECTIVE_SPOT_SPECULAR_ONLY, 9);  // clamped to 4, Q bits 7-9
    // The light counts are packed into the 64-bit Q field, here 3 << 34 | 4 << 7.
    EXPECT_EQ(k.getQ(), (3ull << 34) | (4ull << 7));
    k.setFogMode(2);
    // The fog mode sits in bits 9-10 of w3, and setting it also raises the FOG flag in w0.
    EXPECT_EQ(k.w[3] >> 9 & 3u, 2u);
    EXPECT_TRUE(k.w[0] & ShaderKey::FOG);
    k.setCustomShader(127, 15);
    // Custom index 127 and variant 15 pack as index << 4 | variant in the top 11 bits of w0.
    EXPECT_EQ(k.w[0] >> 21, 0x7fu << 4 | 15u);
    ShaderKey a, b;
    a.w[0] = 5;
    b.w[3] = 1;
    EXPECT_TRUE(a < b);  // w3 is the most significant word
    EXPECT_FALSE(b < a);
}

TEST(ShaderCacheNames, DigestWordsAndLimits) {
    unsigned char digest[16] = {0xcd, 0xab, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff};
    // The digest is read as four little-endian 32-bit words, printed in hex without zero padding,
    // followed by the device fields and a final field.
    EXPECT_EQ(shadertext::cacheNameFromDigest(digest, testDevice()), "abcd_1_0_ffffffff_2_3_256_64_1");
    // MD5("") = d41d8cd98f00b204e9800998ecf8427e, read as little-endian words.
    EXPECT_EQ(shadertext::cacheName("", testDevice()), "d98c1dd4_4b2008f_980980e9_7e42f8ec_2_3_256_64_1");
}

TEST(ShaderCacheFile, ExactText) {
    // Parameters given out of order are written sorted by name, each with its index. The whole
    // text is compared byte for byte.
    const ShaderParameterList parameters = {{"In.b", 4}, {"In.a", 0}};
    EXPECT_EQ(Shader::cacheFileText("glsl", "CODE\n", parameters, {"In.samplers.baseMap", "In.samplers.x"}),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n\n"
              "<ShaderCache>\n"
              "  <ShaderCode type=\"glsl\">\n"
              "<![CDATA[CODE\n]]>\n"
              "  </ShaderCode>\n\n"
              "  <Parameters>\n"
              "    <Parameter name=\"In.a\" index=\"0\"/>\n"
              "    <Parameter name=\"In.b\" index=\"4\"/>\n"
              "  </Parameters>\n\n"
              "  <Samplers>\n"
              "    <Sampler name=\"In.samplers.baseMap\"/>\n"
              "    <Sampler name=\"In.samplers.x\"/>\n"
              "  </Samplers>\n\n"
              "</ShaderCache>\n");
}

TEST(ShaderInjections, MarkersAndFallback) {
    std::string source = "a\n//customPos_one\nb\n/*customPos_two*/\nc\n";
    // Each injection is inserted as its own line before the line holding its marker, in either
    // comment form. An injection with no marker in the source adds nothing.
    shadertext::insertInjections(source, {{"one", "X"}, {"two", "Y"}, {"three", "Z"}});
    EXPECT_EQ(source, "a\nX\n//customPos_one\nb\nY\n/*customPos_two*/\nc\n");
    std::string library = "a\\\r\nb\r\n";
    // Line ends become LF with one space before them, and that space goes ahead of a trailing
    // backslash so the backslash still ends the line.
    shadertext::normaliseLibraryText(library);
    EXPECT_EQ(library, "a \\\nb \n");
}

// ---- with the GL device ----------------------------------------------------------------

namespace {

ShaderKey litKey() {
    ShaderKey k;
    // Ambient, diffuse and specular with an albedo map and no lights; the tests add the lights
    // they need.
    k.w[0] = ShaderKey::AMBIENT | ShaderKey::DIFFUSE | ShaderKey::SPECULAR | ShaderKey::ALBEDO_MAP;
    return k;
}

// The combinations the renderer asks for in practice: every feature bit
// alone on a lit key, every light type at counts 0 to 4, fog modes,
// skinning, shadow maps, and the shadow and depth passes.
std::vector<ShaderKey> keySpace() {
    std::vector<ShaderKey> keys;
    const uint32_t features[] = {
        ShaderKey::ALPHA_BLENDED, ShaderKey::ALPHA_TESTED,     ShaderKey::NORMAL_MAP,
        ShaderKey::NORMAL_MAP | ShaderKey::PARALLAX_MAP,       ShaderKey::GLOSS_MAP,
        ShaderKey::EMISSIVE_MAP,  ShaderKey::REFLECTION_MAP_2D, ShaderKey::REFLECTION_MAP_CUBE,
        ShaderKey::REFRACTION_MAP, ShaderKey::DEPTH_BLEND_MAP,  ShaderKey::SUBSEQUENT_PASS,
    };
    ShaderKey base = litKey();
    // One point light, so every single-feature variant below is lit.
    base.setLightCount(ShaderKey::POINT, 1);
    keys.push_back(base);
    for (uint32_t f : features) {
        ShaderKey k = base;
        k.w[0] |= f;
        keys.push_back(k);
    }
    ShaderKey noAlbedo = base;
    noAlbedo.w[0] &= ~ShaderKey::ALBEDO_MAP;
    keys.push_back(noAlbedo);
    for (uint32_t w2 : {uint32_t(ShaderKey::LIGHT_MAP), uint32_t(ShaderKey::LIGHT_MAP)}) {
        ShaderKey k = base;
        k.w[2] |= w2;
        k.w[0] |= ShaderKey::EMISSIVE_MAP;
        keys.push_back(k);
    }
    for (uint32_t w2 : {uint32_t(ShaderKey::SKINNING), uint32_t(ShaderKey::VERTEX_COLOR)}) {
        ShaderKey k = base;
        k.w[2] |= w2;
        keys.push_back(k);
    }
    // Every light-count field at counts 0 to 4; count 0 gives keys with no lights at all.
    for (int field = 0; field < ShaderKey::NUM_LIGHT_COUNTS; ++field)
        for (int n = 0; n <= 4; ++n) {
            ShaderKey k = litKey();
            k.setLightCount(static_cast<ShaderKey::LightCount>(field), n);
            keys.push_back(k);
        }
    for (int mode = 1; mode <= 3; ++mode) {
        ShaderKey k = base;
        k.setFogMode(mode);
        keys.push_back(k);
        k = base;
        k.setVolumeFogMode(mode);
        keys.push_back(k);
    }
    for (int field : {ShaderKey::DIRECTIONAL, ShaderKey::POINT, ShaderKey::SPOT}) {
        ShaderKey k = litKey();
        k.setLightCount(static_cast<ShaderKey::LightCount>(field), 1);
        k.w[2] |= ShaderKey::DEPTH_SHADOW_MAP;
        k.setShadowMapSizeLog2(10);
        keys.push_back(k);
    }
    // Shadow-map and depth passes, with and without alpha testing.
    for (uint32_t extra : {0u, uint32_t(ShaderKey::ALPHA_TESTED | ShaderKey::ALBEDO_MAP)}) {
        ShaderKey k;
        k.w[0] = ShaderKey::DEPTH_VIS | ShaderKey::PROJ_DEPTH_VIS | extra;
        keys.push_back(k);
        k.w[0] = ShaderKey::DEPTH_VIS | extra;
        keys.push_back(k);
        // A skinned variant of the plain depth pass.
        ShaderKey s = k;
        s.w[2] |= ShaderKey::SKINNING;
        keys.push_back(s);
    }
    ShaderKey blendPass = base;
    blendPass.w[3] |= ShaderKey::DEPTH_BLEND_MAP_RENDERING;
    keys.push_back(blendPass);
    // A full material in the first lit pass.
    ShaderKey full = base;
    full.w[0] |= ShaderKey::NORMAL_MAP | ShaderKey::PARALLAX_MAP | ShaderKey::GLOSS_MAP | ShaderKey::EMISSIVE_MAP |
                 ShaderKey::REFLECTION_MAP_2D | ShaderKey::ALPHA_TESTED;
    full.setLightCount(ShaderKey::DIRECTIONAL, 1);
    full.setLightCount(ShaderKey::SPOT, 2);
    full.setFogMode(1);
    full.w[2] |= ShaderKey::SKINNING | ShaderKey::VERTEX_COLOR;
    keys.push_back(full);
    return keys;
}

}  // namespace

TEST_F(ShaderGLTest, EveryPracticalCombinationCompiles) {
    ASSERT_NE(makeBuilder(), nullptr) << log->text();
    const std::vector<ShaderKey> keys = keySpace();
    int failures = 0;
    for (const ShaderKey& key : keys) {
        Shader* vs = nullptr;
        Shader* fs = nullptr;
        // Failures are counted instead of asserted, so every failing key is reported.
        if (!builder->findShaders(key, vs, fs)) {
            ++failures;
            // Prints w0, w2 and w3 in hex; w1 is not printed.
            ADD_FAILURE() << "key " << std::hex << key.w[0] << " " << key.w[2] << " " << key.w[3] << std::dec;
        }
    }
    EXPECT_EQ(failures, 0) << log->text().substr(0, 20000);
    // Each built key has a vertex and a fragment program, each either compiled or loaded from the
    // cache.
    EXPECT_EQ(builder->getNumCompiled() + builder->getNumLoadedFromCache(), 2 * builder->getNumBuilt());
}

TEST_F(ShaderGLTest, SecondRunLoadsEveryProgramFromTheProfileCache) {
    ASSERT_NE(makeBuilder(), nullptr);
    std::vector<ShaderKey> keys = keySpace();
    keys.resize(12);
    for (const ShaderKey& key : keys) {
        Shader *vs, *fs;
        ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text();
    }
    const int compiled = builder->getNumCompiled();
    // Two programs per key, all compiled in this first run.
    EXPECT_EQ(compiled, 2 * static_cast<int>(keys.size()));

    // Every file written is exactly what the program would write again.
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(keys[0], vs, fs));
    std::string preprocessed;
    // The preprocessed source is what names the cache file, so the test can find the file the
    // builder wrote.
    ASSERT_TRUE(builder->buildSource(keys[0], preprocessed));
    const std::string name = shadertext::cacheName(preprocessed, builder->getDeviceInfo());
    const std::string vsText = readFile(profileCache() + name + "_vs.xml");
    ASSERT_FALSE(vsText.empty());
    // rfind(..., 0) == 0 is a prefix test: the stored code is GLSL that starts with #version.
    EXPECT_EQ(vsText.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n\n<ShaderCache>\n  <ShaderCode "
                           "type=\"glsl\">\n<![CDATA[#version",
                           0),
              0u);

    // A new run (a new builder) compiles nothing.
    ASSERT_NE(makeBuilder(), nullptr);
    for (const ShaderKey& key : keys) {
        Shader *v, *f;
        ASSERT_TRUE(builder->findShaders(key, v, f)) << log->text();
        EXPECT_NE(v->getProgram(), nullptr);
    }
    EXPECT_EQ(builder->getNumCompiled(), 0);
    EXPECT_EQ(builder->getNumLoadedFromCache(), 2 * static_cast<int>(keys.size()));

    // The loaded programs have the same parameters as compiled ones, and
    // rewrite byte-identical cache files.
    ASSERT_TRUE(builder->findShaders(keys[0], vs, fs));
    EXPECT_NE(vs->getStandardIndex(shadernames::MODEL_VIEW_PROJ_MATRIX), shadernames::kUnused);
    EXPECT_TRUE(fs->usesSampler(shadernames::BASE_MAP));
    EXPECT_NE(fs->getLightIndex(shadernames::POINT_POSITION, 0), shadernames::kUnused);
    EXPECT_NE(fs->getLightIndex(shadernames::DIFFUSE_COLOR, 0), shadernames::kUnused);
    // 9 is the length of "<![CDATA[".
    const std::string code = vsText.substr(vsText.find("<![CDATA[") + 9);
    // The text rebuilt from the loaded program's parameter map and sampler names must equal the
    // stored file.
    EXPECT_EQ(Shader::cacheFileText("glsl", code.substr(0, code.find("]]>")), [&] {
        ShaderParameterList p;
        vs->getProgram()->getParameterMap(p);
        return p;
    }(), vs->getProgram()->getSamplerNames()), vsText);
}

TEST_F(ShaderGLTest, DamagedCacheFilesArePassedOverAndRebuilt) {
    ASSERT_NE(makeBuilder(), nullptr);
    const ShaderKey key = keySpace()[0];
    std::string preprocessed;
    ASSERT_TRUE(builder->buildSource(key, preprocessed));
    const std::string name = shadertext::cacheName(preprocessed, builder->getDeviceInfo());

    // A read-only cache file of the wrong code type: skipped (and kept), the
    // program compiled from source.
    const std::string shared = "shared/shader/cache/" + name + "_vs.xml";
    // The code type is not one the builder loads, so the file counts as damaged.
    data->put(shared, "<?xml version=\"1.0\"?>\n<ShaderCache><ShaderCode type=\"bin\">x</ShaderCode></ShaderCache>\n");
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text();
    EXPECT_NE(log->text().find("Warning: damaged shader cache file '" + shared + "' skipped\n"), std::string::npos)
        << log->text();
    // Both programs are compiled: the vertex one because its file was skipped, and the fragment
    // one because none existed.
    EXPECT_EQ(builder->getNumCompiled(), 2);
    EXPECT_FALSE(readFile(data->path() + shared).empty());

    // Profile cache files emptied or cut short (a full disk, a killed run):
    // removed and rebuilt on the next run, and every later run loads them.
    const std::string profileVs = profileCache() + name + "_vs.xml";
    const std::string profileFs = profileCache() + name + "_fs.xml";
    const std::string wholeFs = readFile(profileFs);
    ASSERT_FALSE(wholeFs.empty());
    // Emptying the shared copy keeps it from supplying the vertex program on the next run.
    data->put("shared/shader/cache/" + name + "_vs.xml", "");  // the read-only one empty now
    writeTextFile(profileVs, "");
    writeTextFile(profileFs, wholeFs.substr(0, wholeFs.size() / 2));
    // The log is cleared so that the warning searched for below can only come from the second run.
    log->clear();
    ASSERT_NE(makeBuilder(), nullptr);
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text();
    EXPECT_EQ(builder->getNumCompiled(), 2);
    EXPECT_NE(log->text().find("Warning: damaged shader cache file '" + profileVs + "' rebuilt\n"), std::string::npos)
        << log->text();
    // The rebuilt fragment file equals the complete original.
    EXPECT_EQ(readFile(profileFs), wholeFs);
    ASSERT_NE(makeBuilder(), nullptr);
    ASSERT_TRUE(builder->findShaders(key, vs, fs));
    EXPECT_EQ(builder->getNumCompiled(), 0);
    EXPECT_EQ(builder->getNumLoadedFromCache(), 2);
}

TEST_F(ShaderGLTest, CompileFailureWritesTheErrorFile) {
    ASSERT_NE(makeBuilder(), nullptr);
    CustomShaderCode code;
    code.injections = {{"fsEnd", "this is not Cg;"}};
    const int index = builder->addCustomShader(code);
    // The first custom slot is 1; 0 is what addCustomShader returns when no slot is left.
    ASSERT_EQ(index, 1);
    ShaderKey key = litKey();
    key.setCustomShader(index, 0);
    Shader *vs, *fs;
    EXPECT_FALSE(builder->findShaders(key, vs, fs));
    // The error file name is built from key.w[0] in decimal.
    const std::string text = readFile(profileCache() + "error_fs_" + std::to_string(key.w[0]) + "_0_1.txt");
    EXPECT_EQ(text.rfind("Shader Cache:\nCustom shader index: 1\n", 0), 0u) << text.substr(0, 100);
    EXPECT_NE(text.find("this is not Cg;"), std::string::npos);
    // Both programs were compiled even though the fragment one failed.
    EXPECT_EQ(builder->getNumCompiled(), 2);
    EXPECT_FALSE(builder->findShaders(key, vs, fs));
    // A second lookup fails again without compiling, so the failure is remembered within the run.
    EXPECT_EQ(builder->getNumCompiled(), 2);
}

TEST_F(ShaderGLTest, CustomShaderSlotsAndTables) {
    ASSERT_NE(makeBuilder(), nullptr);
    CustomShaderCode code;
    code.textureNames = {"detailMap"};
    code.parameterTargets = {"customTint"};
    code.injections = {{"defines", "#define CUSTOM_SAMPLERS"},
                       {"samplers", "sampler2D detailMap : TEXUNITN;"},
                       {"uniforms", "uniform float4 customTint;"},
                       {"albedo", "albedo.rgb *= tex2D(In.samplers.detailMap, uv).rgb * customTint.rgb;"}};
    const int index = builder->addCustomShader(code);
    ShaderKey key = litKey();
    key.setLightCount(ShaderKey::DIRECTIONAL, 1);
    key.setCustomShader(index, 0);
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 5000);
    // Custom texture 0 and custom parameter 0 both resolve in the fragment program.
    EXPECT_TRUE(fs->usesCustomTexture(0));
    EXPECT_NE(fs->getCustomParameterIndex(0), shadernames::kUnused);
    // The custom sampler sits between the standard maps and the shadow map.
    EXPECT_EQ(fs->getProgram()->getSamplerNames(),
              (std::vector<std::string>{"In.samplers.baseMap", "In.samplers.detailMap"}));

    // Slots are reused; 127 at most.
    builder->removeCustomShader(index);
    EXPECT_EQ(builder->addCustomShader(CustomShaderCode()), index);
    // Slots 2 to 127 fill in order.
    for (int i = 2; i <= 127; ++i) EXPECT_EQ(builder->addCustomShader(CustomShaderCode()), i);
    // The 128th request returns 0 and logs the error.
    EXPECT_EQ(builder->addCustomShader(CustomShaderCode()), 0);
    EXPECT_NE(log->text().find("Error: too many custom defines\n"), std::string::npos);
    // Variants 1 to 15 fit in the four variant bits; the 16th returns 0.
    for (int v = 1; v <= 15; ++v) EXPECT_EQ(builder->addCustomShaderVariant(1, "#define V"), v);
    EXPECT_EQ(builder->addCustomShaderVariant(1, "#define V"), 0);
}

TEST(ShaderBuilderLibrary, MissingLibraryFileIsReported) {
    ScratchDataFolder empty;
    ScopedLogCapture capture;
    // An empty data folder: create returns null and the log names the missing library path.
    std::unique_ptr<ShaderBuilder> b = ShaderBuilder::create(nullptr, empty.path() + "shader_cache/", false);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(capture.text().find("shared/shader/shared.cg"), std::string::npos);
}

TEST_F(ShaderGLTest, AsmCacheFilesLoadAsArbPrograms) {
    ASSERT_NE(makeBuilder(), nullptr);
    const ShaderKey key = keySpace()[0];
    std::string preprocessed;
    ASSERT_TRUE(builder->buildSource(key, preprocessed));
    const std::string name = shadertext::cacheName(preprocessed, builder->getDeviceInfo());
    // An asm cache file is given for the vertex program only, with one parameter at index 0.
    data->put("shared/shader/cache/" + name + "_vs.xml",
              Shader::cacheFileText("asm",
                                    "!!ARBvp1.0\nPARAM mvp[4] = { program.local[0..3] };\n"
                                    "DP4 result.position.x, mvp[0], vertex.position;\n"
                                    "DP4 result.position.y, mvp[1], vertex.position;\n"
                                    "DP4 result.position.z, mvp[2], vertex.position;\n"
                                    "DP4 result.position.w, mvp[3], vertex.position;\nEND\n",
                                    {{"In.modelViewProjMatrix", 0}}, {}));
    Shader *vs, *fs;
    ASSERT_TRUE(builder->findShaders(key, vs, fs)) << log->text().substr(0, 3000);
    EXPECT_EQ(vs->getCodeType(), "asm");
    EXPECT_EQ(vs->getStandardIndex(shadernames::MODEL_VIEW_PROJ_MATRIX), 0);
    EXPECT_EQ(builder->getNumLoadedFromCache(), 1);
    // The vertex program came from the asm file and the fragment program was compiled, one each.
    EXPECT_EQ(builder->getNumCompiled(), 1);
}
