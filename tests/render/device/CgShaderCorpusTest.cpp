// A corpus of Cg programs in the dialect of the engine's shader library,
// each compiled, linked, drawn over the window and checked against the
// value computed here.

#include "DeviceTestFixture.h"

#include "render/device/CgCompiler.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using gldevice::gl;

namespace {

// Passes position and texture coordinates, and a uniform tint as COLOR0.
const char* kPassThroughVertex = R"(
struct VS_INPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
    uniform float4 tint;
};
struct VS_OUTPUT {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 texCoord : TEXCOORD0;
};
VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    Out.position = In.position;
    Out.colour = In.tint;
    Out.texCoord = In.texCoord;
    return Out;
}
)";

// Clamps to 0..1, scales to 255 and rounds half away from zero, as std::lround does: 0.5 gives
// 127.5 and so 128, 0.4096 gives 104.448 and so 104.
int toByte(float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<int>(std::lround(v * 255.0f));
}

// Column-major input, as the engine passes matrices.
const float kMatrix[16] = {0.1f, 0.0f, 0.5f, 0.0f,  0.2f, 0.3f, 0.0f, 0.1f,
                           0.0f, 0.4f, 0.0f, 0.2f,  0.3f, 0.0f, 0.1f, 1.0f};
const float kVector[4] = {1.0f, 0.5f, 0.25f, 0.5f};

// Reads element (row, column) of the column-major matrix: (0, 1) is kMatrix[4], 0.2, and (1, 0) is
// kMatrix[1], 0.0.
float mathElement(int row, int column) { return kMatrix[column * 4 + row]; }

class CgShaderCorpus : public DeviceTest {
protected:
    // Called after both programs are bound and In.tint is zeroed, just before the draw, so it can
    // override any parameter or bind textures.
    typedef std::function<void(IShaderObject* vp, IShaderObject* fp)> Setup;

    // Draws a full-window quad and returns the centre pixel.
    Rgb run(const std::string& vertex, const std::string& fragment, const Setup& setup) {
        // ASSERT cannot be used in a function that returns a value, so compile failures are only
        // recorded here.
        std::unique_ptr<IShaderObject> vp(compile(vertex, true));
        EXPECT_NE(vp, nullptr) << log.text();
        std::unique_ptr<IShaderObject> fp(compile(fragment, false));
        EXPECT_NE(fp, nullptr) << log.text() << device->getLastShaderListing();
        // When either program failed, a colour of -1 is returned, and no pixel is read.
        if (!vp || !fp) return {-1, -1, -1};
        clearWindow(0, 0, 0);
        // With the depth test off, the quad is drawn whatever the depth buffer holds.
        device->disableDepthTest();
        device->bindVertexShader(vp.get());
        device->bindFragmentShader(fp.get());
        const float noTint[4] = {0, 0, 0, 0};
        // The first argument false targets the vertex program, which owns In.tint; zero keeps
        // COLOR0 black unless a setup call sets another tint.
        device->setProgramParameter(false, "In.tint", noTint);
        // Setup runs after binding, so calls that address the bound programs by stage reach these
        // two.
        if (setup) setup(vp.get(), fp.get());
        drawQuad();
        Rgb result = pixel(kSize / 2, kSize / 2);
        device->unbindVertexShader();
        device->unbindFragmentShader();
        // Units 0 to 3 are cleared so a texture bound in one run does not carry over into the
        // next.
        for (int unit = 0; unit < 4; ++unit) device->setTexture(unit, nullptr);
        return result;
    }

    // 2 x 1 texels, red then green, sampled without filtering.
    std::unique_ptr<ITextureObject> redGreenTexture() {
        // Two RGBA texels: red at u below 0.5, green above it.
        const unsigned char texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
        TextureDesc td;
        td.width = 2;
        td.height = 1;
        td.format = PF_BYTE_RGBA32;
        td.data = texels;
        // Point filtering returns one texel unblended, so a lookup in either half sees pure red or
        // pure green.
        td.minFilter = td.magFilter = FILTER_POINT;
        return std::unique_ptr<ITextureObject>(device->createTexture(td));
    }

    std::unique_ptr<ITextureObject> solidTexture(unsigned char r, unsigned char g, unsigned char b) {
        // One opaque texel, so every lookup gives its colour whatever the filter.
        const unsigned char rgba[4] = {r, g, b, 255};
        TextureDesc td;
        td.width = td.height = 1;
        td.format = PF_BYTE_RGBA32;
        td.data = rgba;
        return std::unique_ptr<ITextureObject>(device->createTexture(td));
    }
};

}  // namespace

TEST_F(CgShaderCorpus, MatrixProductsBothWays) {
    const char* fragment = R"(
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform float4x4 m;
    uniform float4 v;
};
float4 main_fp(FS_INPUT In) : COLOR {
    float4 a = mul(In.m, In.v);
    float4 b = mul(In.v, In.m);
    return float4(SELECT, 1.0);
}
)";
    // Both parameters are set in a parameter object, which is applied through the fragment program
    // rather than through the device.
    auto setup = [](IShaderObject*, IShaderObject* fp) {
        std::unique_ptr<IShaderParameters> p(fp->createShaderParameters());
        EXPECT_GE(p->setMatrix("In.m", kMatrix), 0);
        EXPECT_GE(p->setVector("In.v", kVector), 0);
        // Applied through the bound program, as materials do.
        IShaderParameters* raw = p.get();
        fp->applyParameters(raw);
    };
    float mv[4] = {}, vm[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            // Worked for i = 0: mv[0] = 0.1*1 + 0.2*0.5 + 0*0.25 + 0.3*0.5 = 0.35, and vm[0] =
            // 1*0.1 + 0.5*0 + 0.25*0.5 + 0.5*0 = 0.225.
            mv[i] += mathElement(i, k) * kVector[k];
            vm[i] += kVector[k] * mathElement(k, i);
        }
    std::string first = fragment;
    // SELECT has six characters; the two substitutions check six of the eight products'
    // components, three per draw, as red, green and blue.
    first.replace(first.find("SELECT"), 6, "a.x, a.y, b.x");
    Rgb got = run(kPassThroughVertex, first, setup);
    EXPECT_TRUE(colourNear(got, toByte(mv[0]), toByte(mv[1]), toByte(vm[0])));
    std::string second = fragment;
    second.replace(second.find("SELECT"), 6, "a.z, b.y, b.w");
    got = run(kPassThroughVertex, second, setup);
    EXPECT_TRUE(colourNear(got, toByte(mv[2]), toByte(vm[1]), toByte(vm[3])));
}

TEST_F(CgShaderCorpus, Float3x4ProductWithRowsAsRegisters) {
    const char* fragment = R"(
uniform float3x4 rows;
uniform float4 pt;
float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {
    return float4(mul(rows, pt), 1.0);
}
)";
    // Three rows of a float3x4, given row by row.
    const float rows[12] = {0.5f, 0, 0, 0,  0, 0.25f, 0, 0.1f,  0.1f, 0.1f, 0.1f, 0.1f};
    const float point[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject* fp) {
        EXPECT_EQ(fp->getParameterIndex("rows"), 0);
        // rows takes registers 0 to 2, one per row, so pt follows at 3.
        EXPECT_EQ(fp->getParameterIndex("pt"), 3);
        // true addresses the fragment program; the three vectors fill the three row registers from
        // rows on.
        device->setProgramParameterArray(true, "rows", rows, 3);
        device->setProgramParameter(true, "pt", point);
    });
    // Each output is a row dotted with pt: 0.5*0.8 = 0.4, then 0.25*0.4 + 0.1*1, then 0.1 times
    // each coordinate, summed.
    EXPECT_TRUE(colourNear(got, toByte(0.4f), toByte(0.1f + 0.1f), toByte(0.08f + 0.04f + 0.02f + 0.1f)));
}

TEST_F(CgShaderCorpus, StructInputsWithNestedUniformMembers) {
    const char* fragment = R"(
struct Material {
    float4 diffuse;
    float4 ambient;
};
struct Lights {
    float4 colours[2];
    float4 ambientColor;
};
struct FS_INPUT {
    float4 colour : COLOR0;
    float2 texCoord : TEXCOORD0;
    uniform Material mat;
    uniform Lights lights;
};
float4 main_fp(FS_INPUT In) : COLOR {
    return In.mat.diffuse * In.lights.colours[1] + In.lights.ambientColor + In.colour;
}
)";
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject* vp, IShaderObject* fp) {
        // The vertex program still has its own In.tint, apart from the fragment parameters.
        EXPECT_GE(vp->getParameterIndex("In.tint"), 0);
        const int diffuse = fp->getParameterIndex("In.mat.diffuse");
        const int colour = fp->getParameterIndex("In.lights.colours[1]");
        const int ambient = fp->getParameterIndex("In.lights.ambientColor");
        EXPECT_GE(diffuse, 0);
        EXPECT_GE(colour, 0);
        EXPECT_GE(ambient, 0);
        // Distinct indices show that the nested members do not share a register.
        EXPECT_NE(diffuse, colour);
        EXPECT_NE(colour, ambient);
        const float d[4] = {0.5f, 1.0f, 0.25f, 1};
        const float c[4] = {0.5f, 0.5f, 1.0f, 1};
        const float a[4] = {0.1f, 0.0f, 0.0f, 0};
        const float tint[4] = {0.0f, 0.0f, 0.5f, 0};
        std::unique_ptr<IShaderParameters> p(fp->createShaderParameters());
        p->setVector("In.mat.diffuse", d);
        p->setVector("In.lights.colours[1]", c);
        p->setVector("In.lights.ambientColor", a);
        // The parameter object is applied through the device to the fragment stage (true), where
        // the matrix test applied it through the program.
        device->applyProgramParameters(true, p.get());
        // A tint of 0.5 blue reaches the fragment program as In.colour.
        device->setProgramParameter(false, "In.tint", tint);
    });
    // Worked: red 0.5*0.5 + 0.1, green 1*0.5, blue 0.25*1 + 0.5 from the tint.
    EXPECT_TRUE(colourNear(got, toByte(0.25f + 0.1f), toByte(0.5f), toByte(0.25f + 0.5f)));
}

TEST_F(CgShaderCorpus, SamplersOnTheirTexUnits) {
    const char* fragment = R"(
struct Samplers {
    sampler2D detailMap : TEXUNIT2;
};
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform Samplers samplers;
};
uniform sampler2D second : TEXUNIT1;
uniform sampler2D first : TEXUNIT0;
float4 main_fp(FS_INPUT In) : COLOR {
    return tex2D(second, In.texCoord) * 0.5 + tex2D(first, In.texCoord) * 0.25
         + tex2D(In.samplers.detailMap, In.texCoord) * 0.125;
}
)";
    auto red = solidTexture(255, 0, 0);
    auto blue = solidTexture(0, 0, 255);
    auto green = solidTexture(0, 255, 0);
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject* fp) {
        // The sampler names follow the units 0, 1, 2, not the order of declaration.
        EXPECT_EQ(fp->getSamplerNames(), (std::vector<std::string>{"first", "second", "In.samplers.detailMap"}));
        device->setTexture(0, red.get());
        device->setTexture(1, blue.get());
        device->setTexture(2, green.get());
    });
    // Red on unit 0 is weighted 0.25, blue on unit 1 0.5 and green on unit 2 0.125, each in a
    // channel of its own.
    EXPECT_TRUE(colourNear(got, toByte(0.25f), toByte(0.125f), toByte(0.5f)));
}

TEST_F(CgShaderCorpus, HalfAndFixedTypes) {
    const char* fragment = R"(
half4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {
    half4 h = half4(0.25, 0.5, 0.75, 1.0);
    fixed3 f = fixed3(0.5, 0.5, 0.5);
    fixed4 result = fixed4(h.rgb * f * 2.0, 1.0);
    return result;
}
)";
    // h.rgb * 0.5 * 2 leaves (0.25, 0.5, 0.75), which become 64, 128 and 191.
    EXPECT_TRUE(colourNear(run(kPassThroughVertex, fragment, nullptr), 64, 128, 191));
}

TEST_F(CgShaderCorpus, ProjectiveLookups) {
    const char* fragment = R"(
sampler2D stripes : TEXUNIT0;
float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {
    float4 right = tex2Dproj(stripes, float4(1.5, 1.0, 0.0, 2.0));
    float4 left = tex2Dproj(stripes, float3(0.5, 1.0, 2.0));
    float3 alsoRight = f3tex2D(stripes, float2(0.8, 0.5));
    return float4(left.r, right.g, alsoRight.g * 0.5, 1.0);
}
)";
    std::unique_ptr<ITextureObject> stripes = redGreenTexture();
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject*) { device->setTexture(0, stripes.get()); });
    // Worked: the float4 lookup divides by w = 2 to reach (0.75, 0.5), green; the float3 one
    // divides by its z to reach (0.25, 0.5), red; f3tex2D at 0.8 is green, halved to 128.
    EXPECT_TRUE(colourNear(got, 255, 255, 128));
}

TEST_F(CgShaderCorpus, LitComputesTheSpecularPower) {
    const char* fragment = R"(
float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {
    float4 l = lit(0.5, 0.8, 4.0);
    float4 back = lit(-0.5, 0.8, 4.0);
    return float4(l.y, l.z, back.z + back.y, 1.0);
}
)";
    // lit gives y = max(ndl, 0) = 0.5 and z = ndh^m = 0.8^4 = 0.4096 when ndl > 0; with ndl = -0.5
    // both are 0, so blue is 0.
    EXPECT_TRUE(colourNear(run(kPassThroughVertex, fragment, nullptr), toByte(0.5f), toByte(0.4096f), 0));
}

TEST_F(CgShaderCorpus, LoopsOverUniformArrays) {
    const char* fragment = R"(
static const float scale[4] = {0.1, 0.2, 0.3, 0.4};
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform float4 weights[4];
    uniform float count;
};
float4 main_fp(FS_INPUT In) : COLOR {
    float4 sum = 0;
    for (int i = 0; i < (int)In.count; i++)
        sum += In.weights[i] * scale[i];
    return sum;
}
)";
    // Four float4 weights: the unit vectors for red, green and blue, then (1, 1, 1, 0).
    const float weights[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0};
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject* fp) {
        const int first = fp->getParameterIndex("In.weights[0]");
        ASSERT_GE(first, 0);
        // The elements take consecutive registers, so one array call from element 0 fills all
        // four.
        EXPECT_EQ(fp->getParameterIndex("In.weights[3]"), first + 3);
        // count travels in x of a float4 and is cast to int in the loop; 4 runs every iteration.
        const float count[4] = {4, 0, 0, 0};
        device->setProgramParameterArray(true, "In.weights[0]", weights, 4);
        device->setProgramParameter(true, "In.count", count);
    });
    // Worked: 0.1*(1,0,0) + 0.2*(0,1,0) + 0.3*(0,0,1) + 0.4*(1,1,1) = (0.5, 0.6, 0.7).
    EXPECT_TRUE(colourNear(got, toByte(0.1f + 0.4f), toByte(0.2f + 0.4f), toByte(0.3f + 0.4f)));
}

TEST_F(CgShaderCorpus, GenericAttributesFromASecondStream) {
    const char* vertex = R"(
struct VS_INPUT {
    float4 position : POSITION;
    float4 tangent : TANGENT;
    float4 weights : BLENDWEIGHT;
};
struct VS_OUTPUT {
    float4 position : POSITION;
    float4 colour : COLOR0;
};
VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    Out.position = In.position;
    Out.colour = float4(In.tangent.xyz * In.weights.x, 1.0);
    return Out;
}
)";
    const char* fragment = R"(
float4 main_fp(float4 colour : COLOR0) : COLOR { return colour; }
)";
    std::unique_ptr<IShaderObject> vp(compile(vertex, true));
    std::unique_ptr<IShaderObject> fp(compile(fragment, false));
    ASSERT_NE(vp, nullptr) << log.text();
    ASSERT_NE(fp, nullptr) << log.text();

    // Stream 0: positions; stream 1: tangent and blend weights.
    const float positions[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
    // Eight floats per vertex in stream 1, the same for all six vertices.
    float attributes[6 * 8];
    for (int v = 0; v < 6; ++v) {
        const float a[8] = {0.2f, 0.4f, 0.8f, 0.0f, 0.5f, 0, 0, 0};
        for (int k = 0; k < 8; ++k) attributes[v * 8 + k] = a[k];
    }
    BufferDesc b0, b1;
    b0.data = positions;
    b0.size = sizeof(positions);
    b1.data = attributes;
    b1.size = sizeof(attributes);
    std::unique_ptr<IVertexBuffer> s0(device->createVertexBuffer(b0)), s1(device->createVertexBuffer(b1));
    VertexDeclarationDesc d;
    d.numStreams = 2;
    d.position.format = VEF_FLOAT3;
    d.blendWeights.format = VEF_FLOAT4;
    d.blendWeights.stream = 1;
    d.tangent.format = VEF_FLOAT4;
    d.tangent.stream = 7;  // beyond the stream count: the last stream
    std::unique_ptr<IVertexDeclaration> decl(device->createVertexDeclaration(d));

    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    device->bindFragmentShader(fp.get());
    IVertexBuffer* streams[2] = {s0.get(), s1.get()};
    // Both streams are bound together, in stream order, before the geometry begins.
    device->setVertexBuffers(streams, 2);
    device->beginGeometry(decl.get());
    // Six vertices, two triangles covering the whole window.
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);
    device->endGeometry();
    // Stream 1 packs the blend weights (0.2, 0.4, 0.8, 0) first, then the
    // tangent (0.5, 0, 0, 0): tangent * weight.x = (0.1, 0, 0).
    Rgb got = pixel(kSize / 2, kSize / 2);
    EXPECT_TRUE(colourNear(got, toByte(0.1f), 0, 0));
    device->unbindVertexShader();
    device->unbindFragmentShader();
}

TEST_F(CgShaderCorpus, TranslatedFragmentProgramBehindTheFixedFunctionVertexStage) {
    const char* fragment = R"(
float4 main_fp(float4 colour : COLOR0, float2 texCoord : TEXCOORD0) : COLOR {
    return float4(colour.rgb * 0.5, 1.0) + float4(texCoord.x * 0.0, 0.0, 0.0, 0.0);
}
)";
    // No vertex program is bound, so the fixed-function stage feeds the translated fragment
    // program; texCoord * 0.0 keeps TEXCOORD0 read while adding nothing.
    std::unique_ptr<IShaderObject> fp(compile(fragment, false));
    ASSERT_NE(fp, nullptr) << log.text();
    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->bindFragmentShader(fp.get());
    const float white[4] = {1, 1, 0, 1};
    // The current colour (1, 1, 0) arrives as COLOR0; halved, it gives 128, 128, 0.
    device->setCurrentColor(white);
    device->setVertexBuffer(quad);
    device->beginGeometry(quadDecl);
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);
    device->endGeometry();
    EXPECT_TRUE(colourNear(pixel(kSize / 2, kSize / 2), 128, 128, 0));
    device->unbindFragmentShader();
}

TEST_F(CgShaderCorpus, SkinningWithABonePaletteBehindTheFixedFunctionFragmentStage) {
    // The bone palette as the renderer uploads it: three rows per bone,
    // from "In.blendMatrices[0]" on.
    const char* vertex = R"(
struct VS_INPUT {
    float4 position : POSITION;
    float4 indices : BLENDINDICES;
    uniform float3x4 blendMatrices[4];
    uniform float4 tint;
};
struct VS_OUTPUT {
    float4 position : POSITION;
    float4 colour : COLOR0;
};
VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    float3 p = mul(In.blendMatrices[(int)In.indices.x], In.position);
    Out.position = float4(p, 1.0);
    Out.colour = In.tint;
    return Out;
}
)";
    std::unique_ptr<IShaderObject> vp(compile(vertex, true));
    ASSERT_NE(vp, nullptr) << log.text();
    // Each bone takes three registers, so bone 2 starts six after bone 0.
    const int first = vp->getParameterIndex("In.blendMatrices[0]");
    ASSERT_GE(first, 0);
    EXPECT_EQ(vp->getParameterIndex("In.blendMatrices[2]"), first + 6);
    // The palette is read from the registers, not copied per vertex.
    EXPECT_EQ(device->getLastShaderListing().find("mat3x4[]("), std::string::npos) << device->getLastShaderListing();

    // A small quad around the origin, every vertex on bone 2, which moves
    // it into the right half.
    const float s = 0.25f;
    // Seven floats per vertex: position xyz, then the blend indices, bone 2 in x.
    const float vertices[] = {-s, -s, 0, 2, 0, 0, 0,  s, -s, 0, 2, 0, 0, 0,  s, s, 0, 2, 0, 0, 0,
                              -s, -s, 0, 2, 0, 0, 0,  s, s, 0, 2, 0, 0, 0,   -s, s, 0, 2, 0, 0, 0};
    BufferDesc b;
    b.data = vertices;
    b.size = sizeof(vertices);
    std::unique_ptr<IVertexBuffer> buffer(device->createVertexBuffer(b));
    VertexDeclarationDesc d;
    d.position.format = VEF_FLOAT3;
    d.blendIndices.format = VEF_FLOAT4;
    // The layout above puts the indices right after the position, matching these two formats in
    // order.
    std::unique_ptr<IVertexDeclaration> decl(device->createVertexDeclaration(d));

    float palette[4 * 12];
    for (int bone = 0; bone < 4; ++bone) {
        // Each bone shifts x by the value in its first row's w: +0.5 for bone 2, -0.5 for the
        // others, leaving y and z as they are.
        const float shift = bone == 2 ? 0.5f : -0.5f;
        const float rows[12] = {1, 0, 0, shift, 0, 1, 0, 0, 0, 0, 1, 0};
        for (int k = 0; k < 12; ++k) palette[bone * 12 + k] = rows[k];
    }
    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    std::unique_ptr<IShaderParameters> params(vp->createShaderParameters());
    // Twelve vectors from element 0: three rows for each of four bones.
    params->setVectorArray("In.blendMatrices[0]", palette, 12);
    const float tint[4] = {1, 0.5f, 0, 1};
    params->setVector("In.tint", tint);
    // false sends the parameters to the vertex stage; the fixed-function fragment stage then shows
    // the tint.
    device->applyProgramParameters(false, params.get());
    device->setVertexBuffer(buffer.get());
    device->beginGeometry(decl.get());
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);
    device->endGeometry();
    // Worked: x moves from -0.25..0.25 to 0.25..0.75, so the pixel at three quarters of the width,
    // x = 0.5, shows the tint (1, 0.5, 0), and the left quarter stays black.
    EXPECT_TRUE(colourNear(pixel(kSize * 3 / 4, kSize / 2), 255, 128, 0));
    EXPECT_TRUE(colourNear(pixel(kSize / 4, kSize / 2), 0, 0, 0));
    device->unbindVertexShader();
}

TEST_F(CgShaderCorpus, IntAndBoolUniformsReadAsTheFloatsTheDeviceSets) {
    // Each case declares its uniforms, returns a colour from them, and is
    // set through the float register calls, as every parameter is: an int
    // reads its value truncated, a bool is true for any non-zero value.
    struct Value {
        const char* name;
        float v[4];
    };
    struct Case {
        const char* label;
        const char* declarations;
        const char* colour;
        std::vector<Value> values;
        Rgb expected;
    };
    // Worked for the first case: count 3 gives count / 2 = 1 in integer division and so 0.25, 64,
    // and flag 0.5 is non-zero and so true; in the second, steps.y 2.75 truncates to 2, times 0.25
    // gives 128, and switches.y of -1 is true.
    const Case cases[] = {
        {"global int and bool", "uniform int count;\nuniform bool flag;\nuniform bool off;\n",
         "float4((count / 2) * 0.25, count == 3 ? 1.0 : 0.0, (flag && !off) ? 1.0 : 0.0, 1.0)",
         {{"count", {3.0f, 0, 0, 0}}, {"flag", {0.5f, 0, 0, 0}}, {"off", {0.0f, 0, 0, 0}}},
         {64, 255, 255}},
        {"global vectors", "uniform int2 steps;\nuniform bool3 switches;\nuniform float4 scale;\n",
         "float4(steps.y * scale.x, switches.y ? 1.0 : 0.0, (switches.x || switches.z) ? 1.0 : 0.0, 1.0)",
         {{"steps", {1.0f, 2.75f, 0, 0}}, {"switches", {0.0f, -1.0f, 0.0f, 0}}, {"scale", {0.25f, 0, 0, 0}}},
         {128, 255, 0}},
        {"struct copied whole, int array indexed",
         "struct Light { int kind; float4 colour; bool enabled; };\nuniform Light light;\n"
         "uniform int table[3];\nuniform float pick;\n"
         "float4 shade(Light l) { return l.enabled ? l.colour * l.kind : float4(1, 1, 1, 1); }\n",
         "shade(light) * 0.25 + table[(int)pick] * 0.125",
         {{"light.kind", {2.0f, 0, 0, 0}}, {"light.colour", {1.0f, 0.5f, 0.0f, 1.0f}},
          {"light.enabled", {1.0f, 0, 0, 0}}, {"table[1]", {2.0f, 0, 0, 0}}, {"pick", {1.0f, 0, 0, 0}}},
         {191, 128, 64}},
        {"entry struct members and an entry parameter",
         "struct Params { int level; bool2 options; };\n"
         "struct FS_IN { float2 texCoord : TEXCOORD0; uniform Params p; };\n",
         "float4(In.p.level * 0.25, In.p.options.y ? 1.0 : 0.0, extra ? 1.0 : 0.0, 1.0)",
         {{"In.p.level", {2.0f, 0, 0, 0}}, {"In.p.options", {0.0f, 3.0f, 0, 0}}, {"extra", {1.0f, 0, 0, 0}}},
         {128, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the last case declares FS_IN, and only it gets the signature with In and the extra
        // bool parameter.
        const bool entryStruct = std::string(c.declarations).find("FS_IN") != std::string::npos;
        const std::string fragment =
            std::string(c.declarations) +
            (entryStruct ? "float4 main_fp(FS_IN In, uniform bool extra) : COLOR {\n"
                         : "float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {\n") +
            "    return " + c.colour + ";\n}\n";
        Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject* fp) {
            // Every name, struct members and array elements included, must resolve to a register
            // before any value is set.
            for (const Value& v : c.values) EXPECT_GE(fp->getParameterIndex(v.name), 0) << v.name;
            // Values go through the float call to the fragment stage, whatever type the uniform
            // has.
            for (const Value& v : c.values) device->setProgramParameter(true, v.name, v.v);
        });
        // Third case worked: light.colour times kind 2 is (2, 1, 0), times 0.25 gives (0.5, 0.25,
        // 0), and table[1] = 2 adds 2 * 0.125 = 0.25 to each channel: 191, 128, 64.
        EXPECT_TRUE(colourNear(got, c.expected.r, c.expected.g, c.expected.b));
    }
}

TEST_F(CgShaderCorpus, RectangleTexturesSampledWithTexelCoordinates) {
    // A 3 x 2 rectangle texture, one colour per texel, looked up in texel
    // units through a global samplerRECT, one in a struct and one passed
    // to a helper, with texRECT (with and without derivatives),
    // texRECTproj and f3texRECT.
    const char* fragment = R"(
struct Maps {
    samplerRECT detail : TEXUNIT2;
};
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform Maps maps;
    uniform float4 size;
};
uniform samplerRECT image : TEXUNIT1;
float4 lookUp(samplerRECT s, float2 texel) { return texRECTproj(s, float3(texel * 2.0, 2.0)); }
float4 main_fp(FS_INPUT In) : COLOR {
    float2 texel = In.texCoord * In.size.xy;
    if (In.size.z > 2.5) return texRECT(image, texel, ddx(texel), ddy(texel));
    if (In.size.z > 1.5) return lookUp(In.maps.detail, texel);
    if (In.size.z > 0.5) return float4(f3texRECT(image, texel), 1.0);
    return texRECT(image, texel);
}
)";
    const unsigned char texels[3 * 2 * 4] = {
        255, 0,   0, 255,  0, 255, 0,   255,  0,   0,   255, 255,   // lowest row
        255, 255, 0, 255,  0, 255, 255, 255,  255, 255, 255, 255};  // top row
    TextureDesc td;
    // A rectangle texture, looked up in texel units rather than 0..1.
    td.type = TEXTURE_RECT;
    td.width = 3;
    td.height = 2;
    td.format = PF_BYTE_RGBA32;
    td.data = texels;
    td.minFilter = td.magFilter = FILTER_POINT;
    td.mipFilter = FILTER_LINEAR;  // a rectangle texture has no levels: ignored
    td.maxMipLevels = 4;
    std::unique_ptr<ITextureObject> image(device->createTexture(td));
    ASSERT_EQ(image->getType(), TEXTURE_RECT);
    unsigned char back[sizeof(texels)] = {};
    ASSERT_TRUE(image->readPixels(back, 0));
    EXPECT_EQ(std::memcmp(back, texels, sizeof(texels)), 0);
    // The same texture serves unit 1, image, and unit 2, the struct's detail sampler.
    device->setTexture(1, image.get());
    device->setTexture(2, image.get());
    device->setTextureWrap(1, WRAP_REPEAT, WRAP_MIRRORED_REPEAT, WRAP_REPEAT);  // clamps instead
    // No GL error may follow the rectangle setup, the wrap call included.
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::unique_ptr<IShaderObject> vp(compile(kPassThroughVertex, true));
    std::unique_ptr<IShaderObject> fp(compile(fragment, false));
    ASSERT_NE(vp, nullptr) << log.text();
    ASSERT_NE(fp, nullptr) << log.text() << device->getLastShaderListing();
    // The names follow units 1 and 2.
    EXPECT_EQ(fp->getSamplerNames(), (std::vector<std::string>{"image", "In.maps.detail"}));
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    device->bindFragmentShader(fp.get());
    // size.z picks the branch: 0 plain texRECT, 1 f3texRECT, 2 the helper's texRECTproj, 3 texRECT
    // with derivatives; every branch must give the same texels.
    for (float path : {0.0f, 1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(path);
        // x and y of size scale texCoord from 0..1 to 0..3 and 0..2 texels.
        const float size[4] = {3.0f, 2.0f, path, 0.0f};
        device->setProgramParameter(true, "In.size", size);
        clearWindow(0, 0, 0);
        drawQuad();
        // Window pixel (x, y) looks up texel (3x / 32, 2y / 32).
        EXPECT_TRUE(colourNear(pixel(4, 4), 255, 0, 0));
        // Worked: pixel (16, 4) looks up (1.5, 0.25), texel 1 of the lowest row, green; pixel (28,
        // 28) looks up (2.625, 1.75), the white texel at the top right.
        EXPECT_TRUE(colourNear(pixel(16, 4), 0, 255, 0));
        EXPECT_TRUE(colourNear(pixel(28, 4), 0, 0, 255));
        EXPECT_TRUE(colourNear(pixel(4, 28), 255, 255, 0));
        EXPECT_TRUE(colourNear(pixel(28, 28), 255, 255, 255));
    }
    device->unbindVertexShader();
    device->unbindFragmentShader();
    device->setTexture(1, nullptr);
    device->setTexture(2, nullptr);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CgShaderCorpus, ShadowSamplersCompareAgainstADepthTexture) {
    // A 2 x 1 depth texture in compare mode (depth 0.25 left, 0.75 right)
    // read through a sampler2DShadow in a struct, passed to a helper, with
    // shadow2D and shadow2Dproj: 1 where the reference is not beyond the
    // stored depth, 0 where it is.
    const char* fragment = R"(
struct Maps {
    sampler2DShadow depth : TEXUNIT0;
};
struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    uniform Maps maps;
    uniform float4 reference;
};
float passes(sampler2DShadow map, float2 uv, float depth) { return shadow2Dproj(map, float4(uv * 2.0, depth * 2.0, 2.0)).x; }
float4 main_fp(FS_INPUT In) : COLOR {
    if (In.reference.y > 0.5) return float4(passes(In.maps.depth, In.texCoord, In.reference.x), 0.0, 0.0, 1.0);
    return shadow2D(In.maps.depth, float3(In.texCoord, In.reference.x));
}
)";
    const uint32_t depths[2] = {0x40000000u, 0xC0000000u};
    TextureDesc td;
    td.width = 2;
    td.height = 1;
    // A depth format, so sampling through sampler2DShadow compares against the stored values.
    td.format = PF_DEPTH24;
    td.data = reinterpret_cast<const unsigned char*>(depths);
    td.minFilter = td.magFilter = FILTER_POINT;
    td.wrapS = td.wrapT = WRAP_CLAMP_TO_EDGE;
    std::unique_ptr<ITextureObject> map(device->createTexture(td));
    ASSERT_NE(map, nullptr);
    // Bound to unit 0, the unit the struct's sampler declares.
    device->setTexture(0, map.get());

    std::unique_ptr<IShaderObject> vp(compile(kPassThroughVertex, true));
    std::unique_ptr<IShaderObject> fp(compile(fragment, false));
    ASSERT_NE(vp, nullptr) << log.text();
    ASSERT_NE(fp, nullptr) << log.text() << device->getLastShaderListing();
    EXPECT_EQ(fp->getSamplerNames(), (std::vector<std::string>{"In.maps.depth"}));
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    device->bindFragmentShader(fp.get());
    // Worked: a reference of 0.1 is within both stored depths, 0.5 is beyond 0.25 but not 0.75,
    // and 0.9 is beyond both.
    struct Case {
        float reference;
        int left, right;
    } cases[] = {{0.1f, 255, 255}, {0.5f, 0, 255}, {0.9f, 0, 0}};
    for (float projective : {0.0f, 1.0f})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.reference) + (projective > 0.0f ? " shadow2Dproj" : " shadow2D"));
            // y of the reference selects the helper's shadow2Dproj path; x is the depth compared.
            const float reference[4] = {c.reference, projective, 0.0f, 0.0f};
            device->setProgramParameter(true, "In.reference", reference);
            clearWindow(0, 0, 1);
            drawQuad();
            // shadow2D gives the result in every component.
            const bool all = projective == 0.0f;
            // Pixel (8, 16) reads the left texel and (24, 16) the right one; the helper path puts
            // its result in red only.
            EXPECT_TRUE(colourNear(pixel(8, 16), c.left, all ? c.left : 0, all ? c.left : 0));
            EXPECT_TRUE(colourNear(pixel(24, 16), c.right, all ? c.right : 0, all ? c.right : 0));
        }
    device->unbindVertexShader();
    device->unbindFragmentShader();
    device->setTexture(0, nullptr);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CgShaderCorpus, SourcesMayDefineWhatTheLayerDefines) {
    // Helpers and variables named like the layer's own names, and a
    // source's own versions of what the layer supplies: the source's
    // definitions win, the layer's others still serve. Texture unit 0
    // holds a red and a green texel.
    struct Case {
        const char* label;
        const char* fragment;
        Rgb expected;
    };
    // Worked for the first case: the source's lit gives (0.5, 1, 0, 1), its tvx_lit halves it and
    // the factor 2 restores it, so 128, 255, 0; in the second, the float3 call uses the layer's
    // tex2Dproj, reaching (0.75, 0.5) and green, while the float4 and float2 calls use the
    // source's overloads, giving 0.5 blue and red.
    const Case cases[] = {
        {"own lit, helper named like the layer's", R"(
float4 tvx_lit(float4 v) { return v * 0.5; }
float4 lit(float ndl, float ndh, float m) { return float4(ndl, ndh, m, 1.0); }
float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR { return tvx_lit(lit(0.5, 1.0, 0.0)) * 2.0; }
)",
         {128, 255, 0}},
        {"own tex2Dproj overloads beside the layer's", R"(
sampler2D stripes : TEXUNIT0;
float4 tvx_tex2Dproj(sampler2D s, float3 c) { return float4(0.0, 0.0, 1.0, 1.0); }
float4 tex2Dproj(sampler2D s, float4 c) { return float4(0.0, 0.0, 0.5, 1.0); }
float4 tex2Dproj(sampler2D s, float2 c) { return tex2D(s, c); }
float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {
    float4 layers = tex2Dproj(stripes, float3(1.5, 1.0, 2.0));
    float4 own = tex2Dproj(stripes, float4(0.0, 0.0, 0.0, 1.0));
    float4 plain = tex2Dproj(stripes, float2(0.25, 0.5));
    return float4(plain.r, layers.g, own.b, 1.0);
}
)",
         {255, 255, 128}},
        {"names of the translation", R"(
static float4 tvx_r = float4(0.25, 0.5, 0.75, 1.0);
static float4 tvx_fr = float4(1.0, 1.0, 1.0, 1.0);
sampler2D tvx_s0 : TEXUNIT0;
struct tvxu_0 { float4 v; };
uniform float4 tvx_vr;
float4 main_fp(float2 tvxi_0 : TEXCOORD0) : COLOR {
    tvxu_0 s;
    s.v = tvx_r * tvx_fr;
    float4 tvxo_1 = tex2D(tvx_s0, float2(0.75, tvxi_0.y));
    return s.v * tvx_vr + tvxo_1 * 0.5;
}
)",
         {64, 255, 191}},
        {"own typed lookup and fixed type", R"(
#define fixed4 float4
sampler2D stripes : TEXUNIT0;
float4 f4tex2D(sampler2D s, float2 c) { return tex2D(s, c) * 0.5; }
fixed4 main_fp(float2 texCoord : TEXCOORD0) : COLOR {
    return f4tex2D(stripes, float2(0.25, 0.5)) + float4(0.0, 0.0, h4tex2D(stripes, float2(0.75, 0.5)).g, 0.0);
}
)",
         {128, 0, 255}},
    };
    std::unique_ptr<ITextureObject> stripes = redGreenTexture();
    // Third case: (0.25, 0.5, 0.75) times a tvx_vr of one, plus half of the green texel, gives 64,
    // 255, 191; fourth: the source's f4tex2D halves red to 128, and the layer's h4tex2D puts
    // green's full value into blue.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rgb got = run(kPassThroughVertex, c.fragment, [&](IShaderObject*, IShaderObject*) {
            const float one[4] = {1, 1, 1, 1};
            // Only the third case declares tvx_vr; unit 0 gets the two-texel texture in every
            // case.
            device->setProgramParameter(true, "tvx_vr", one);
            device->setTexture(0, stripes.get());
        });
        EXPECT_TRUE(colourNear(got, c.expected.r, c.expected.g, c.expected.b));
    }
}

TEST_F(CgShaderCorpus, PairWithDifferentRegisterCountsLinksAsOneProgram) {
    // The separable pipeline keeps the stages apart; one ordinary program
    // needs the two register arrays (and sampler names) not to collide.
    const char* vertex = R"(
struct VS_INPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
    uniform float4 offset;
};
struct VS_OUTPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
};
VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    Out.position = In.position + In.offset;
    Out.texCoord = In.texCoord;
    return Out;
}
)";
    const char* fragment = R"(
uniform float4 a;
uniform float4 b;
uniform float4 c;
uniform sampler2D map : TEXUNIT0;
float4 main_fp(float2 texCoord : TEXCOORD0) : COLOR { return a + b * c + tex2D(map, texCoord) * 0.5; }
)";
    // Compiled directly, without the device, so the two GLSL texts can be linked into one ordinary
    // program below.
    CgCompileResult vr, fr;
    ASSERT_TRUE(CgCompiler::compile(vertex, "main_vp", true, 0, vr)) << vr.listing;
    ASSERT_TRUE(CgCompiler::compile(fragment, "main_fp", false, 0, fr)) << fr.listing;
    // The counts must differ for the link to put two register arrays of different sizes side by
    // side.
    ASSERT_NE(vr.info.numRegisters, fr.info.numRegisters);

    GLuint program = gl.CreateProgram();
    for (const CgCompileResult* r : {&vr, &fr}) {
        // r->info.vertex picks the shader type for each translated text.
        GLuint shader = gl.CreateShader(r->info.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const GLchar* text = r->glsl.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        gl.AttachShader(program, shader);
        // Deleting after attaching only flags the shader; GL keeps it while the program holds it.
        gl.DeleteShader(shader);
    }
    gl.LinkProgram(program);
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    char message[1024] = "";
    // The info log is read before the assertion, so a failed link reports the driver's message.
    gl.GetProgramInfoLog(program, sizeof(message), nullptr, message);
    ASSERT_EQ(linked, GL_TRUE) << message;

    const float offset[4] = {0, 0, 0, 0};
    const float values[12] = {0.25f, 0, 0, 0,  0.5f, 1, 0, 0,  1, 0.5f, 0, 0};
    // Each stage's register array is addressed by its own name from the compile result: one zero
    // offset for the vertex stage, three vectors a, b and c for the fragment stage.
    gl.ProgramUniform4fv(program, gl.GetUniformLocation(program, (vr.info.registerArray + "[0]").c_str()), 1, offset);
    gl.ProgramUniform4fv(program, gl.GetUniformLocation(program, (fr.info.registerArray + "[0]").c_str()), 3, values);
    ASSERT_EQ(fr.info.samplers.size(), 1u);
    // The single sampler is bound to unit 0, where the blue texture goes.
    gl.ProgramUniform1i(program, gl.GetUniformLocation(program, fr.info.samplers[0].glslName.c_str()), 0);
    auto blue = solidTexture(0, 0, 255);
    device->setTexture(0, blue.get());
    clearWindow(0, 0, 0);
    device->disableDepthTest();
    // ProgramUniform set the values without the program in use; it is made current only for the
    // draw and released before deletion.
    gl.UseProgram(program);
    drawQuad();
    gl.UseProgram(0);
    gl.DeleteProgram(program);
    device->setTexture(0, nullptr);
    // Worked: a + b*c = (0.25, 0, 0) + (0.5*1, 1*0.5, 0) = (0.75, 0.5, 0), and half of the blue
    // texel adds 0.5 to blue.
    EXPECT_TRUE(colourNear(pixel(kSize / 2, kSize / 2), toByte(0.25f + 0.5f), toByte(0.5f), toByte(0.5f)));
}
