#pragma once
// Enumerations and descriptor records shared by the render device and its
// users. The numeric values are stored in scene and material data: never
// renumber them.

#include "render/device/PixelFormat.h"

#include <cstdint>
#include <string>

class ITextureObject;

enum CompareFunc {
    COMPARE_NEVER = 0,
    COMPARE_ALWAYS = 1,
    COMPARE_LESS = 2,
    COMPARE_LESS_EQUAL = 3,
    COMPARE_EQUAL = 4,
    COMPARE_NOT_EQUAL = 5,
    COMPARE_GREATER_EQUAL = 6,
    COMPARE_GREATER = 7
};

enum BlendFactor {
    BLEND_ONE = 0,
    BLEND_ZERO = 1,
    BLEND_DST_COLOR = 2,
    BLEND_SRC_COLOR = 3,
    BLEND_ONE_MINUS_DST_COLOR = 4,
    BLEND_ONE_MINUS_SRC_COLOR = 5,
    BLEND_DST_ALPHA = 6,
    BLEND_SRC_ALPHA = 7,
    BLEND_ONE_MINUS_DST_ALPHA = 8,
    BLEND_ONE_MINUS_SRC_ALPHA = 9
};

enum StencilOp {
    STENCIL_KEEP = 0,
    STENCIL_ZERO = 1,
    STENCIL_REPLACE = 2,
    STENCIL_INCR = 3,
    STENCIL_DECR = 4,
    STENCIL_INCR_WRAP = 5,
    STENCIL_DECR_WRAP = 6,
    STENCIL_INVERT = 7
};

enum CullMode { CULL_NONE = 0, CULL_BACK = 1, CULL_FRONT = 2 };

enum FillMode { FILL_POINTS = 0, FILL_WIREFRAME = 1, FILL_SOLID = 2 };

enum PrimitiveType {
    PRIM_TRIANGLES = 0,
    PRIM_TRIANGLE_STRIP = 1,
    PRIM_LINES = 2,
    PRIM_LINE_STRIP = 3,
    PRIM_POINTS = 4
};

// TEXTURE_RECT: a rectangle texture, what a Cg samplerRECT samples with
// unnormalised coordinates (0..width, 0..height); it has one level and
// clamps (a repeating wrap mode clamps to the edge).
enum TextureType { TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3, TEXTURE_CUBE = 4, TEXTURE_RECT = 5 };

enum TextureFilter { FILTER_NONE = 0, FILTER_POINT = 1, FILTER_LINEAR = 2, FILTER_ANISOTROPIC = 3 };

enum TextureWrap {
    WRAP_REPEAT = 0,
    WRAP_MIRRORED_REPEAT = 1,
    WRAP_CLAMP_TO_EDGE = 2,
    WRAP_CLAMP_TO_BORDER = 3
};

// A bit set.
enum BufferUsage {
    USAGE_STATIC = 1,
    USAGE_DYNAMIC = 2,
    USAGE_WRITE_ONLY = 4,
    USAGE_DISCARDABLE = 8
};

enum LockMode { LOCK_READ_WRITE = 0, LOCK_DISCARD = 1, LOCK_READ_ONLY = 2, LOCK_WRITE = 3 };

enum GpuVendor { GPU_VENDOR_ATI = 0, GPU_VENDOR_NVIDIA = 1, GPU_VENDOR_UNKNOWN = 2 };

enum RenderError {
    RENDER_ERROR_NONE = 0,
    RENDER_ERROR_NO_COLOR_TEXTURE = 1,
    RENDER_ERROR_UNSUPPORTED_COLOR_BUFFER_FORMAT = 2,
    RENDER_ERROR_UNSUPPORTED_DEPTH_BUFFER_FORMAT = 3,
    RENDER_ERROR_UNSUPPORTED_STENCIL_BUFFER_FORMAT = 4,
    RENDER_ERROR_UNSUPPORTED_SHADER_FORMAT = 5,
    RENDER_ERROR_UNSUPPORTED_SHADER_VERSION = 6,
    RENDER_ERROR_INVALID_SHADER_CODE = 7,
    RENDER_ERROR_UNKNOWN = 8
};

// The text the frame loop logs after "RenderDevice ".
const char* getRenderErrorText(int error);

enum ClearFlags { CLEAR_COLOR = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4 };

enum StereoBuffer { STEREO_BACK = 0, STEREO_BACK_LEFT = 1, STEREO_BACK_RIGHT = 2 };

// TextureDesc::usage bit of a texture that is rendered into.
const unsigned TEXTURE_USAGE_RENDER_TARGET = 16;

// Shader source formats of ShaderDesc::format.
enum ShaderFormat {
    SHADER_FORMAT_CG = 0,
    SHADER_FORMAT_ARB_ASM = 3,
    // The GLSL text our Cg layer produces (getLastShaderListing of a Cg
    // shader), with its register and sampler header; what the shader cache
    // stores.
    SHADER_FORMAT_GLSL = 4
};

struct RenderWindowDesc {
    int width = 256;
    int height = 256;
    bool hasDepthBits = true;
    int depthBits = 0;  // selector: 1 -> 16, 3 -> 32, else 24
    bool hasStencil = false;
    int stencilBits = 0;  // selector: 1, 2, 3, 4 -> 1, 4, 8, 16 bits
    int bitsPerPixel = 32;
    bool fullscreen = true;
    int refreshRate = 60;
    bool vsync = true;
    bool multisample = false;
    int multisampleSamples = 2;
    float gammaRed = 1.0f;
    float gammaGreen = 1.0f;
    float gammaBlue = 1.0f;
    int windowStyle = 0;  // 0 frameless, 1 normal frame, 2 resizable
    std::string caption;
    bool stereo = false;
};

struct TextureDesc {
    const unsigned char* data = nullptr;
    bool dataHasMipmaps = false;
    unsigned maxMipLevels = 0;  // largest last mip level index wanted
    int width = 0;
    int height = 0;
    int depth = 0;
    int type = TEXTURE_2D;
    PixelFormat format = PF_UNKNOWN;
    unsigned usage = 0;
    int minFilter = FILTER_LINEAR;
    int mipFilter = FILTER_NONE;
    int magFilter = FILTER_LINEAR;
    int wrapS = WRAP_REPEAT;
    int wrapT = WRAP_REPEAT;
    int wrapR = WRAP_REPEAT;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float maxAnisotropy = 1.0f;
};

struct RenderTextureDesc {
    ITextureObject* colourTexture = nullptr;
    int cubeFace = 0;
    int mipLevel = 0;
    bool hasDepth = false;
    int depthBits = 0;  // index into 16 / 24 / 32 bits
    bool hasStencil = false;
    int stencilBits = 0;  // index into 1 / 4 / 8 / 16 bits
};

struct BufferDesc {
    const void* data = nullptr;
    unsigned size = 0;
    unsigned usage = USAGE_STATIC | USAGE_WRITE_ONLY;
    bool use32BitIndices = false;
};

struct ShaderDesc {
    std::string source;
    int format = SHADER_FORMAT_CG;
    std::string entry;
    int vertexVersion = 0;  // non-zero: a vertex program
    int fragmentVersion = 0;
    int vendorOption = 0;
    bool keepListing = false;
};

enum VertexElementFormat {
    VEF_NONE = 0,
    VEF_FLOAT1 = 1,
    VEF_FLOAT2 = 2,
    VEF_FLOAT3 = 3,
    VEF_FLOAT4 = 4,
    VEF_SHORT2 = 5,
    VEF_SHORT4 = 6,
    VEF_UBYTE4 = 7,
    VEF_SHORT2_NORM = 8,
    VEF_SHORT4_NORM = 9,
    VEF_UBYTE4_NORM = 10,
    VEF_UBYTE4_B = 11,
    VEF_BYTE4_NORM = 12,  // signed bytes read as -1 ... 1 (normals)
    VEF_HALF2 = 13        // two 16-bit floats
};

struct VertexElement {
    int format = VEF_NONE;
    int stream = 0;
};

struct VertexAttributeElement {
    int format = VEF_NONE;
    int stream = 0;
    int attribute = 0;  // generic attribute number
};

struct VertexDeclarationDesc {
    int numStreams = 1;
    VertexElement position;
    VertexElement blendWeights;
    VertexElement normal;
    VertexElement color;
    VertexElement secondaryColor;
    VertexElement blendIndices;
    VertexElement texCoords[4];
    VertexElement tangent;
    VertexElement binormal;
    VertexAttributeElement attributes[4];
};
