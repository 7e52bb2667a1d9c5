// The Cg layer without a GL context: what it reports and what it emits.

#include "render/device/CgCompiler.h"
#include "render/device/CgSourceShims.h"
#include "render/device/GlslProgramText.h"
#include "render/device/RenderTypes.h"

#include <gtest/gtest.h>

#include <map>

namespace {
// Copies the name and register pairs into a map for lookup by name; if a name appeared twice, the
// map would keep its first register.
std::map<std::string, int> byName(const ShaderParameterList& list) {
    return std::map<std::string, int>(list.begin(), list.end());
}
}  // namespace

TEST(CgCompiler, RegistersFollowTheCgModel) {
    const char* source = R"(
uniform float4 globalA;
uniform float globalS;
uniform float globalT;
uniform float4x4 globalM;
struct Lights {
    float4 dirLightDirections[4];
    float4x4 dirLightMvps[2];
    float4 ambientColor;
};
struct VS_INPUT {
    float4 position : POSITION;
    uniform float4x4 modelViewProjMatrix;
    uniform Lights lights;
    uniform float3x4 blendMatrices[3];
    float4 indices : BLENDINDICES;
};
float4 main_vp(VS_INPUT In) : POSITION {
    int i = (int)In.indices.x;
    float3 p = mul(In.blendMatrices[i], In.position);
    return mul(In.modelViewProjMatrix, float4(p, 1)) + globalA * globalS + globalT
         + In.lights.dirLightDirections[1] + mul(In.lights.dirLightMvps[1], In.position)
         + In.lights.ambientColor + mul(globalM, In.position);
}
)";
    CgCompileResult r;
    // The third argument is true for main_vp entries and false for main_fp entries throughout; the
    // fourth, 0 here, is the same argument that rejects a 40-register array at 16 further down.
    ASSERT_TRUE(CgCompiler::compile(source, "main_vp", true, 0, r)) << r.listing;
    auto p = byName(r.parameters);
    // Globals first, one register per leaf, a register per matrix row.
    EXPECT_EQ(p["globalA"], 0);
    EXPECT_EQ(p["globalS"], 1);
    EXPECT_EQ(p["globalT"], 2);
    // globalM starts at 3 and, being float4x4, covers registers 3 to 6, so the entry-struct
    // uniforms, which may not overlap, start at 7 or later.
    EXPECT_EQ(p["globalM"], 3);
    // Entry-struct uniforms are named as Cg names them; arrays by element.
    ASSERT_TRUE(p.count("In.modelViewProjMatrix"));
    ASSERT_TRUE(p.count("In.blendMatrices[0]"));
    // A float3x4 fills three rows, so consecutive elements are 3 apart: [1] at the first register
    // + 3, [2] at + 6.
    EXPECT_EQ(p["In.blendMatrices[1]"], p["In.blendMatrices[0]"] + 3);
    EXPECT_EQ(p["In.blendMatrices[2]"], p["In.blendMatrices[0]"] + 6);
    EXPECT_TRUE(p.count("In.lights.dirLightDirections[1]"));
    EXPECT_TRUE(p.count("In.lights.dirLightMvps[1]"));
    EXPECT_TRUE(p.count("In.lights.ambientColor"));
    // Registers never overlap.
    std::map<int, std::string> used;
    for (const auto& e : r.parameters) {
        // Span of each parameter: 4 for the float4x4 ones (the Mvps elements, the MVP matrix and
        // globalM), 3 for a blendMatrices element, 1 for a float4.
        int size = e.first.find("Mvps") != std::string::npos || e.first == "In.modelViewProjMatrix" || e.first == "globalM"
                       ? 4
                       : e.first.find("blendMatrices") != std::string::npos ? 3 : 1;
        for (int k = 0; k < size; ++k) {
            // A register claimed twice reports both names.
            EXPECT_FALSE(used.count(e.second + k)) << e.first << " overlaps " << used[e.second + k];
            used[e.second + k] = e.first;
        }
    }
    // The reported count equals the number of registers the listed parameters cover, so nothing
    // outside them is counted.
    EXPECT_EQ(r.info.numRegisters, static_cast<int>(used.size()));
    // Blend indices go to generic attribute 7.
    ASSERT_EQ(r.info.attributes.size(), 1u);
    // POSITION is served by gl_Vertex, so BLENDINDICES is the only generic attribute.
    EXPECT_EQ(r.info.attributes[0].index, 7);
    // The vertex position comes in and goes out through the GLSL built-ins.
    EXPECT_NE(r.glsl.find("gl_Position"), std::string::npos);
    EXPECT_NE(r.glsl.find("gl_Vertex"), std::string::npos);
}

TEST(CgCompiler, ErrorsCarryTheListing) {
    CgCompileResult r;
    EXPECT_FALSE(CgCompiler::compile("float4 main_fp() : COLOR { return undefinedThing; }", "main_fp", false, 0, r));
    EXPECT_EQ(r.error, RENDER_ERROR_INVALID_SHADER_CODE);
    EXPECT_NE(r.listing.find("undefinedThing"), std::string::npos) << r.listing;
    // Line numbers are the caller's, not the prelude's.
    EXPECT_NE(r.listing.find(":1:"), std::string::npos) << r.listing;

    // A valid program whose entry name is not in the source fails with the same error code; r is
    // reused by every compile here, so each check reads the latest call.
    EXPECT_FALSE(CgCompiler::compile("float4 main_fp() : COLOR { return 1; }", "other_entry", false, 0, r));
    EXPECT_EQ(r.error, RENDER_ERROR_INVALID_SHADER_CODE);

    // More registers than the profile allows.
    const char* big = "uniform float4 a[40];\nfloat4 main_fp(float i : TEXCOORD0) : COLOR { return a[(int)i]; }";
    // a[40] needs 40 registers: with a limit of 16 the compile fails and the listing quotes 40;
    // with 64 it succeeds.
    EXPECT_FALSE(CgCompiler::compile(big, "main_fp", false, 16, r));
    EXPECT_EQ(r.error, RENDER_ERROR_INVALID_SHADER_CODE);
    EXPECT_NE(r.listing.find("40"), std::string::npos);
    EXPECT_TRUE(CgCompiler::compile(big, "main_fp", false, 64, r)) << r.listing;

    // An output semantic nothing can carry.
    EXPECT_FALSE(CgCompiler::compile("float4 main_fp() : NOWHERE { return 1; }", "main_fp", false, 0, r));
    EXPECT_NE(r.listing.find("NOWHERE"), std::string::npos);
}

TEST(CgCompiler, UniformPropagatesIntoMemberStructs) {
    const std::string source =
        "struct Inner { float4 a; sampler2D s : TEXUNIT3; };\n"
        "struct Outer { Inner inner; float4 b; }; // comment with struct Fake { x; }\n"
        "struct VS { float4 p : POSITION; uniform Outer o; };\n";
    // uniform spreads down: o makes Outer's members uniform, and Outer.inner then makes Inner's,
    // the sampler included.
    const std::string out = cgshims::propagateUniformIntoStructs(source);
    EXPECT_NE(out.find("struct Inner { uniform float4 a; uniform sampler2D s"), std::string::npos) << out;
    EXPECT_NE(out.find("struct Outer { uniform Inner inner; uniform float4 b; }"), std::string::npos) << out;
    // The entry struct keeps its varying member without a qualifier.
    EXPECT_NE(out.find("float4 p : POSITION; uniform Outer o;"), std::string::npos) << out;
    // Nothing to do: unchanged.
    const std::string plain = "struct A { float4 x : TEXCOORD0; };\n";
    EXPECT_EQ(cgshims::propagateUniformIntoStructs(plain), plain);
}

TEST(CgCompiler, ProgramHeaderRoundTrips) {
    GlslProgramInfo info;
    info.vertex = false;
    info.numRegisters = 12;
    info.samplers.push_back({"tvx_s0", 0, "In.samplers.baseMap"});
    info.samplers.push_back({"tvx_s3", 3, "shadow map"});
    info.attributes.push_back({"tvx_a14", 14});
    // parseHeader has to find the header after a #version line.
    const std::string text = "#version 130\n" + glsltext::writeHeader(info) + "void main() {}\n";
    GlslProgramInfo back;
    ASSERT_TRUE(glsltext::parseHeader(text, back));
    EXPECT_FALSE(back.vertex);
    EXPECT_EQ(back.numRegisters, 12);
    ASSERT_EQ(back.samplers.size(), 2u);
    // A Cg name containing a space comes back whole, and the second sampler keeps its unit as
    // written.
    EXPECT_EQ(back.samplers[1].cgName, "shadow map");
    EXPECT_EQ(back.samplers[1].unit, 3);
    ASSERT_EQ(back.attributes.size(), 1u);
    EXPECT_EQ(back.attributes[0].index, 14);
    // Text without a header does not parse.
    EXPECT_FALSE(glsltext::parseHeader("#version 130\nvoid main() {}\n", back));
    // Nor does this text, which has no #version line and gives sampler unit 99.
    EXPECT_FALSE(glsltext::parseHeader("// tolvex stage vertex\n// tolvex sampler s 99 x\n", back));
}

TEST(CgCompiler, InitialisedGlobalsKeepTheirValue) {
    const std::string source =
        "#define X 1\n"
        "float4 tint = float4(0.25, 0.5, 0.75, 1.0);\n"
        "float weights[2] = {0.5, 0.25};\n"
        "static const float kept = 2.0;\n"
        "uniform float4 scale = 1;\n"
        "struct S { float4 a; };\n"
        "float4 helper(float4 v) { float4 local = v * 2; return local; }\n"
        "float4 main_fp() : COLOR { return tint * weights[1]; }\n";
    const std::string out = cgshims::makeInitialisedGlobalsStatic(source);
    // Globals with an initialiser and no qualifier gain static; the already static kept is not
    // prefixed twice, and scale, a uniform with a default, stays uniform.
    EXPECT_NE(out.find("static float4 tint"), std::string::npos) << out;
    EXPECT_NE(out.find("static float weights[2]"), std::string::npos) << out;
    EXPECT_NE(out.find("\nstatic const float kept"), std::string::npos) << out;
    EXPECT_NE(out.find("\nuniform float4 scale"), std::string::npos) << out;
    // Locals inside function bodies keep their declarations.
    EXPECT_NE(out.find("{ float4 local = v"), std::string::npos) << out;
    CgCompileResult r;
    // In Cg a global without static is a uniform; compiled from the unrewritten source, tint and
    // weights must still not show up as parameters.
    ASSERT_TRUE(CgCompiler::compile(source, "main_fp", false, 0, r)) << r.listing;
    // Only the real uniform is a parameter.
    ASSERT_EQ(r.parameters.size(), 0u);  // "scale" is unused and pruned
}

TEST(CgCompiler, IntAndBoolUniformsTakeOneFloatRegisterPerLeaf) {
    // Int and bool uniforms beside float ones: at global scope, in a struct
    // (copied whole), in an array, as an entry parameter and as members of
    // the entry struct. Each leaf takes one register of the float array.
    const char* source = R"(
uniform int count;
uniform bool flag;
uniform int2 steps;
uniform bool3 switches;
uniform float4 colour;
struct Light { int kind; float4 direction; bool enabled; };
uniform Light light;
uniform int table[3];
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform int level;
    uniform bool2 options;
};
float4 main_fp(FS_INPUT In, uniform bool extra) : COLOR {
    Light l = light;
    float4 r = colour * count + steps.y + table[(int)In.texCoord.x] + l.direction * l.kind + In.level;
    if (flag || switches.z || l.enabled || In.options.y || extra) r += 1;
    return r;
}
)";
    CgCompileResult r;
    ASSERT_TRUE(CgCompiler::compile(source, "main_fp", false, 0, r)) << r.listing;
    auto p = byName(r.parameters);
    // The global scope in declaration order, then the entry parameter,
    // then the members of the entry struct.
    const std::vector<std::pair<std::string, int>> expected = {
        {"count", 0},        {"flag", 1},           {"steps", 2},         {"switches", 3}, {"colour", 4},
        {"light.kind", 5},   {"light.direction", 6}, {"light.enabled", 7}, {"table[0]", 8}, {"table[2]", 10},
        {"extra", 11}};
    // Worked: int2 steps and bool3 switches take one register each (2 and 3); the three leaves of
    // Light take 5 to 7; table takes 8 to 10, so table[1] is 9; extra is 11.
    for (const auto& e : expected) {
        ASSERT_TRUE(p.count(e.first)) << e.first;
        EXPECT_EQ(p[e.first], e.second) << e.first;
    }
    EXPECT_TRUE(p.count("In.level"));
    EXPECT_TRUE(p.count("In.options"));
    // In.level and In.options take 12 and 13 after extra, giving 14 registers in all.
    EXPECT_EQ(r.info.numRegisters, 14);
    // No uniform is declared as int in the GLSL: int and bool leaves are read from the float
    // registers.
    EXPECT_EQ(r.glsl.find("uniform int"), std::string::npos) << r.glsl;
}

TEST(CgCompiler, RectangleSamplersAreMarkedWhereverDeclared) {
    const std::string source =
        "struct S { samplerRECT a : TEXUNIT3; samplerRECT b, c[2]; }; // samplerRECT in a comment\n"
        "uniform samplerRECT g /* unit */ : TEXUNIT0, h : register(s1);\n"
        "float4 f(samplerRECT s, float2 c) { return texRECT(s, c); }\n"
        "float4 main_fp(uniform samplerRECT p, float2 uv : TEXCOORD0) : COLOR { return f(p, uv); }\n"
        "#define MAP samplerRECT\n"
        "MAP m;\n";
    const std::string out = cgshims::markRectangleSamplers(source);
    // samplerRECT becomes sampler2D; a TEXUNITn semantic turns into TVXRECT_TEXUNITn, and a
    // declarator without one, array declarators included, gains ": TVXRECT".
    EXPECT_NE(out.find("struct S { sampler2D a : TVXRECT_TEXUNIT3; sampler2D b : TVXRECT, c[2] : TVXRECT; };"),
              std::string::npos) << out;
    EXPECT_NE(out.find("// samplerRECT in a comment"), std::string::npos) << out;
    // A comment between the name and its semantic stays in place, and a register binding is kept
    // after the added marker.
    EXPECT_NE(out.find("uniform sampler2D g /* unit */ : TVXRECT_TEXUNIT0, h : TVXRECT : register(s1);"),
              std::string::npos) << out;
    // Function parameters, both a helper's and a uniform one of the entry, are marked as well.
    EXPECT_NE(out.find("float4 f(sampler2D s : TVXRECT, float2 c)"), std::string::npos) << out;
    EXPECT_NE(out.find("main_fp(uniform sampler2D p : TVXRECT, float2 uv : TEXCOORD0)"), std::string::npos) << out;
    // Through a macro the type changes, but there is no declarator to mark.
    EXPECT_NE(out.find("#define MAP sampler2D\nMAP m;"), std::string::npos) << out;
    const std::string plain = "uniform sampler2D s;\n";
    EXPECT_EQ(cgshims::markRectangleSamplers(plain), plain);
}
