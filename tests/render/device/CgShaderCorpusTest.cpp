// A corpus of Cg programs in the dialect of the engine's shader library,
// each compiled, linked, drawn over the window and checked against the
// value computed here.

#include "DeviceTestFixture.h"

#include <cmath>
#include <functional>
#include <memory>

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

int toByte(float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<int>(std::lround(v * 255.0f));
}

// Column-major input, as the engine passes matrices.
const float kMatrix[16] = {0.1f, 0.0f, 0.5f, 0.0f,  0.2f, 0.3f, 0.0f, 0.1f,
                           0.0f, 0.4f, 0.0f, 0.2f,  0.3f, 0.0f, 0.1f, 1.0f};
const float kVector[4] = {1.0f, 0.5f, 0.25f, 0.5f};

float mathElement(int row, int column) { return kMatrix[column * 4 + row]; }

class CgShaderCorpus : public DeviceTest {
protected:
    typedef std::function<void(IShaderObject* vp, IShaderObject* fp)> Setup;

    // Draws a full-window quad and returns the centre pixel.
    Rgb run(const std::string& vertex, const std::string& fragment, const Setup& setup) {
        std::unique_ptr<IShaderObject> vp(compile(vertex, true));
        EXPECT_NE(vp, nullptr) << log.text();
        std::unique_ptr<IShaderObject> fp(compile(fragment, false));
        EXPECT_NE(fp, nullptr) << log.text() << device->getLastShaderListing();
        if (!vp || !fp) return {-1, -1, -1};
        clearWindow(0, 0, 0);
        device->disableDepthTest();
        device->bindVertexShader(vp.get());
        device->bindFragmentShader(fp.get());
        const float noTint[4] = {0, 0, 0, 0};
        device->setProgramParameter(false, "In.tint", noTint);
        if (setup) setup(vp.get(), fp.get());
        drawQuad();
        Rgb result = pixel(kSize / 2, kSize / 2);
        device->unbindVertexShader();
        device->unbindFragmentShader();
        for (int unit = 0; unit < 4; ++unit) device->setTexture(unit, nullptr);
        return result;
    }

    std::unique_ptr<ITextureObject> solidTexture(unsigned char r, unsigned char g, unsigned char b) {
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
            mv[i] += mathElement(i, k) * kVector[k];
            vm[i] += kVector[k] * mathElement(k, i);
        }
    std::string first = fragment;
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
    const float rows[12] = {0.5f, 0, 0, 0,  0, 0.25f, 0, 0.1f,  0.1f, 0.1f, 0.1f, 0.1f};
    const float point[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject* fp) {
        EXPECT_EQ(fp->getParameterIndex("rows"), 0);
        EXPECT_EQ(fp->getParameterIndex("pt"), 3);
        device->setProgramParameterArray(true, "rows", rows, 3);
        device->setProgramParameter(true, "pt", point);
    });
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
        EXPECT_GE(vp->getParameterIndex("In.tint"), 0);
        const int diffuse = fp->getParameterIndex("In.mat.diffuse");
        const int colour = fp->getParameterIndex("In.lights.colours[1]");
        const int ambient = fp->getParameterIndex("In.lights.ambientColor");
        EXPECT_GE(diffuse, 0);
        EXPECT_GE(colour, 0);
        EXPECT_GE(ambient, 0);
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
        device->applyProgramParameters(true, p.get());
        device->setProgramParameter(false, "In.tint", tint);
    });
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
        EXPECT_EQ(fp->getSamplerNames(), (std::vector<std::string>{"first", "second", "In.samplers.detailMap"}));
        device->setTexture(0, red.get());
        device->setTexture(1, blue.get());
        device->setTexture(2, green.get());
    });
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
    const unsigned char texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    TextureDesc td;
    td.width = 2;
    td.height = 1;
    td.format = PF_BYTE_RGBA32;
    td.data = texels;
    td.minFilter = td.magFilter = FILTER_POINT;
    std::unique_ptr<ITextureObject> stripes(device->createTexture(td));
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject*) { device->setTexture(0, stripes.get()); });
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
    const float weights[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0};
    Rgb got = run(kPassThroughVertex, fragment, [&](IShaderObject*, IShaderObject* fp) {
        const int first = fp->getParameterIndex("In.weights[0]");
        ASSERT_GE(first, 0);
        EXPECT_EQ(fp->getParameterIndex("In.weights[3]"), first + 3);
        const float count[4] = {4, 0, 0, 0};
        device->setProgramParameterArray(true, "In.weights[0]", weights, 4);
        device->setProgramParameter(true, "In.count", count);
    });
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
    device->setVertexBuffers(streams, 2);
    device->beginGeometry(decl.get());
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
    std::unique_ptr<IShaderObject> fp(compile(fragment, false));
    ASSERT_NE(fp, nullptr) << log.text();
    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->bindFragmentShader(fp.get());
    const float white[4] = {1, 1, 0, 1};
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
    const int first = vp->getParameterIndex("In.blendMatrices[0]");
    ASSERT_GE(first, 0);
    EXPECT_EQ(vp->getParameterIndex("In.blendMatrices[2]"), first + 6);
    // The palette is read from the registers, not copied per vertex.
    EXPECT_EQ(device->getLastShaderListing().find("mat3x4[]("), std::string::npos) << device->getLastShaderListing();

    // A small quad around the origin, every vertex on bone 2, which moves
    // it into the right half.
    const float s = 0.25f;
    const float vertices[] = {-s, -s, 0, 2, 0, 0, 0,  s, -s, 0, 2, 0, 0, 0,  s, s, 0, 2, 0, 0, 0,
                              -s, -s, 0, 2, 0, 0, 0,  s, s, 0, 2, 0, 0, 0,   -s, s, 0, 2, 0, 0, 0};
    BufferDesc b;
    b.data = vertices;
    b.size = sizeof(vertices);
    std::unique_ptr<IVertexBuffer> buffer(device->createVertexBuffer(b));
    VertexDeclarationDesc d;
    d.position.format = VEF_FLOAT3;
    d.blendIndices.format = VEF_FLOAT4;
    std::unique_ptr<IVertexDeclaration> decl(device->createVertexDeclaration(d));

    float palette[4 * 12];
    for (int bone = 0; bone < 4; ++bone) {
        const float shift = bone == 2 ? 0.5f : -0.5f;
        const float rows[12] = {1, 0, 0, shift, 0, 1, 0, 0, 0, 0, 1, 0};
        for (int k = 0; k < 12; ++k) palette[bone * 12 + k] = rows[k];
    }
    clearWindow(0, 0, 0);
    device->disableDepthTest();
    device->bindVertexShader(vp.get());
    std::unique_ptr<IShaderParameters> params(vp->createShaderParameters());
    params->setVectorArray("In.blendMatrices[0]", palette, 12);
    const float tint[4] = {1, 0.5f, 0, 1};
    params->setVector("In.tint", tint);
    device->applyProgramParameters(false, params.get());
    device->setVertexBuffer(buffer.get());
    device->beginGeometry(decl.get());
    device->drawPrimitives(6, 0, PRIM_TRIANGLES);
    device->endGeometry();
    EXPECT_TRUE(colourNear(pixel(kSize * 3 / 4, kSize / 2), 255, 128, 0));
    EXPECT_TRUE(colourNear(pixel(kSize / 4, kSize / 2), 0, 0, 0));
    device->unbindVertexShader();
}
