#pragma once
// A shader pair the size of one combination of the engine's material
// library (about 300 lines): four directional and four point lights,
// normal and gloss maps, fog, skinning, shadow lookups.

static const char* kUberShaderSource = R"(
#define NUM_DIRECTIONAL_LIGHTS 2
#define NUM_POINT_LIGHTS 2
#define NUM_BONES 40
#define FOG_MODE 1

struct Lights {
    float4 dirLightDirections[4];
    float4x4 dirLightMvps[4];
    float4 pointLightPositions[4];
    float4 diffuseColors[8];
    float4 specularColors[8];
    float4 ambientColor;
    float4 shadowDepthBias;
};

struct Material {
    float4 cosPower_EmissiveCoeff_ScaleBias;
    float4 depthBias_Opacity;
    float4 reflectionRefractionCoeffScale;
};

struct Samplers {
    sampler2D baseMap : TEXUNIT0;
    sampler2D normalMap : TEXUNIT1;
    sampler2D glossMap : TEXUNIT2;
    sampler2D depthShadowMap : TEXUNIT3;
};

struct VS_INPUT {
    float4 position : POSITION;
    float3 normal : NORMAL;
    float2 texCoord : TEXCOORD0;
    float4 tangent : TANGENT;
    float4 blendWeights : BLENDWEIGHT;
    float4 blendIndices : BLENDINDICES;
    uniform float4x4 modelMatrix;
    uniform float4x4 modelViewMatrix;
    uniform float4x4 modelViewProjMatrix;
    uniform float4 modelCameraPosition;
    uniform float4 cameraPosition;
    uniform float4 fogStartOrDensityAndEnd;
    uniform float4 time;
    uniform float3x4 blendMatrices[NUM_BONES];
    uniform Lights lights;
};

struct VS_OUTPUT {
    float4 position : POSITION;
    float2 texCoord : TEXCOORD0;
    float3 tangentViewDir : TEXCOORD1;
    float4 lightDir0 : TEXCOORD2;
    float4 lightDir1 : TEXCOORD3;
    float4 lightDir2 : TEXCOORD4;
    float4 lightDir3 : TEXCOORD5;
    float4 shadowCoord : TEXCOORD6;
    float fog : TEXCOORD7;
    float4 colour : COLOR0;
};

float3 skinPosition(VS_INPUT In) {
    float3 result = 0;
    for (int i = 0; i < 2; i++) {
        int index = (int)In.blendIndices[i];
        result += mul(In.blendMatrices[index], In.position) * In.blendWeights[i];
    }
    return result;
}

float3 skinNormal(VS_INPUT In, float3 n) {
    float3 result = 0;
    for (int i = 0; i < 2; i++) {
        int index = (int)In.blendIndices[i];
        result += mul((float3x3)In.blendMatrices[index], n) * In.blendWeights[i];
    }
    return normalize(result);
}

float3x3 tangentFrame(float3 normal, float4 tangent) {
    float3 binormal = cross(normal, tangent.xyz) * tangent.w;
    return float3x3(tangent.xyz, binormal, normal);
}

float computeFog(float distance, float4 fogParams) {
#if FOG_MODE == 1
    return saturate((fogParams.y - distance) / (fogParams.y - fogParams.x));
#else
    return exp(-fogParams.x * distance);
#endif
}

float4 pointLightVector(float3 position, float4 lightPosition, float3x3 frame) {
    float3 toLight = lightPosition.xyz - position;
    float distance = length(toLight);
    float attenuation = saturate(1.0 - distance / max(lightPosition.w, 0.001));
    return float4(mul(frame, toLight / max(distance, 0.0001)), attenuation);
}

VS_OUTPUT main_vp(VS_INPUT In) {
    VS_OUTPUT Out;
    float3 position = skinPosition(In);
    float3 normal = skinNormal(In, In.normal);
    float4 worldPosition = float4(position, 1.0);
    Out.position = mul(In.modelViewProjMatrix, worldPosition);
    Out.texCoord = In.texCoord;
    float3x3 frame = tangentFrame(normal, In.tangent);
    float3 viewDir = In.modelCameraPosition.xyz - position;
    Out.tangentViewDir = mul(frame, viewDir);

    float4 lightVectors[4];
    for (int d = 0; d < NUM_DIRECTIONAL_LIGHTS; d++)
        lightVectors[d] = float4(mul(frame, -In.lights.dirLightDirections[d].xyz), 1.0);
    for (int p = 0; p < NUM_POINT_LIGHTS; p++)
        lightVectors[NUM_DIRECTIONAL_LIGHTS + p] = pointLightVector(position, In.lights.pointLightPositions[p], frame);
    Out.lightDir0 = lightVectors[0];
    Out.lightDir1 = lightVectors[1];
    Out.lightDir2 = lightVectors[2];
    Out.lightDir3 = lightVectors[3];

    Out.shadowCoord = mul(In.lights.dirLightMvps[0], mul(In.modelMatrix, worldPosition));
    float4 eyePosition = mul(In.modelViewMatrix, worldPosition);
    Out.fog = computeFog(length(eyePosition.xyz), In.fogStartOrDensityAndEnd);
    float wave = sin(In.time.y * 2.0 + position.x) * 0.5 + 0.5;
    Out.colour = float4(In.lights.ambientColor.rgb * wave, 1.0);
    return Out;
}

struct FS_INPUT {
    float2 texCoord : TEXCOORD0;
    float3 tangentViewDir : TEXCOORD1;
    float4 lightDir0 : TEXCOORD2;
    float4 lightDir1 : TEXCOORD3;
    float4 lightDir2 : TEXCOORD4;
    float4 lightDir3 : TEXCOORD5;
    float4 shadowCoord : TEXCOORD6;
    float fog : TEXCOORD7;
    float4 colour : COLOR0;
    uniform Samplers samplers;
    uniform Material mat;
    uniform Lights lights;
    uniform float4 fogColor;
    uniform float4 depthBlendMapRenderingInfo;
};

float2 parallaxOffset(FS_INPUT In, float2 uv) {
    float height = tex2D(In.samplers.normalMap, uv).a;
    float3 view = normalize(In.tangentViewDir);
    float scale = In.mat.cosPower_EmissiveCoeff_ScaleBias.z;
    float bias = In.mat.cosPower_EmissiveCoeff_ScaleBias.w;
    return uv + view.xy * (height * scale + bias);
}

float shadowTerm(FS_INPUT In) {
    float4 coord = In.shadowCoord;
    coord.z -= In.lights.shadowDepthBias.x;
    float sum = 0;
    static const float2 offsets[4] = {
        float2(-0.5, -0.5), float2(0.5, -0.5), float2(-0.5, 0.5), float2(0.5, 0.5)
    };
    for (int i = 0; i < 4; i++) {
        float4 c = coord + float4(offsets[i] * (1.0 / 1024.0) * coord.w, 0, 0);
        float stored = tex2Dproj(In.samplers.depthShadowMap, c).r;
        sum += (c.z / c.w <= stored) ? 0.25 : 0.0;
    }
    return sum;
}

half4 lightContribution(float4 lightVector, float3 normal, float3 view, half4 diffuseColor,
                        half4 specularColor, float cosPower, float gloss) {
    float3 l = normalize(lightVector.xyz);
    float3 h = normalize(l + view);
    float4 coefficients = lit(dot(normal, l), dot(normal, h), cosPower);
    half4 result = diffuseColor * (half)coefficients.y + specularColor * (half)(coefficients.z * gloss);
    return result * (half)lightVector.w;
}

float4 main_fp(FS_INPUT In) : COLOR {
    float2 uv = parallaxOffset(In, In.texCoord);
    half4 albedo = tex2D(In.samplers.baseMap, uv);
    float3 normal = normalize(tex2D(In.samplers.normalMap, uv).xyz * 2.0 - 1.0);
    fixed gloss = tex2D(In.samplers.glossMap, uv).r;
    float3 view = normalize(In.tangentViewDir);
    float cosPower = In.mat.cosPower_EmissiveCoeff_ScaleBias.x;

    float4 lightVectors[4] = { In.lightDir0, In.lightDir1, In.lightDir2, In.lightDir3 };
    half4 lighting = (half4)In.lights.ambientColor + (half4)In.colour;
    for (int i = 0; i < 4; i++) {
        half4 c = lightContribution(lightVectors[i], normal, view, (half4)In.lights.diffuseColors[i],
                                    (half4)In.lights.specularColors[i], cosPower, gloss);
        if (i == 0) c *= (half)shadowTerm(In);
        lighting += c;
    }
    float4 colour = albedo * lighting;
    colour.rgb += albedo.rgb * In.mat.cosPower_EmissiveCoeff_ScaleBias.y;
    colour.a = albedo.a * In.mat.depthBias_Opacity.y;
    colour.rgb = lerp(In.fogColor.rgb, colour.rgb, In.fog);
    if (In.depthBlendMapRenderingInfo.x > 5.0)
        colour.a *= saturate(In.depthBlendMapRenderingInfo.y);
    clip(colour.a - 0.01);
    return colour;
}
)";
