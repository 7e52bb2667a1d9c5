/*
 * Compiles Cg-style shader source into GLSL 1.30 text plus reflection data: the source shims run
 * first, glslang parses the result as HLSL into SPIR-V, and integer uniform leaves are promoted.
 * The Translator then reworks the SPIR-V through SPIRV-Cross. It packs every uniform into one vec4
 * register array, assigns texture units, and maps stage variables onto fixed-function built-ins or
 * generic attributes. It then edits the emitted text with #defines, helper functions and call
 * rewrites. Translator::run fixes the order: global block registers start at 0 and loose uniforms
 * follow them. Every translator error is thrown as a Failure or exception and turned into a false
 * return by CgCompiler::compile.
 */
#include "render/device/CgCompiler.h"

#include "render/device/CgSourceShims.h"
#include "render/device/RenderTypes.h"
#include "render/device/SpirvUniformPromotion.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

// Every name the translation adds to the GLSL text starts with this; user
// names that do are renamed, so the two can never meet. The vertex and
// fragment names differ, so a pair also links as one ordinary program.
const char* kReservedPrefix = "tvx";

// The semantics the source shims give a samplerRECT or sampler2DShadow
// declaration, in front of its own semantic if it had one
// ("TVXRECT_TEXUNIT2").
const std::string kRectSemantic = "TVXRECT";
const std::string kShadowSemantic = "TVXSHADOW";

// call_once makes glslang's process setup happen once even when compiles start on several threads;
// the matching teardown is registered with atexit from inside the same once-block, so it is
// registered exactly once too.
void initialiseGlslang() {
    static std::once_flag once;
    std::call_once(once, [] {
        glslang::InitializeProcess();
        std::atexit([] { glslang::FinalizeProcess(); });
    });
}

// The cast to unsigned char keeps std::isalnum defined for chars with the high bit set.
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "TEXCOORD3" -> ("TEXCOORD", 3); no digits -> index 0, hadIndex false.
void splitSemantic(const std::string& semantic, std::string& base, int& index, bool& hadIndex) {
    // Trailing digits are scanned from the end. For "TEXCOORD3", end stops at 8, base is
    // "TEXCOORD", and atoi("3") gives 3. For "COLOR", end stays at 5, hadIndex is false and index
    // is 0. An empty semantic gives an empty base.
    size_t end = semantic.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1]))) --end;
    base = semantic.substr(0, end);
    // Only the base is upper-cased, so "texcoord3" and "TEXCOORD3" match the same targets in the
    // lookup functions below.
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    hadIndex = end < semantic.size();
    index = hadIndex ? std::atoi(semantic.c_str() + end) : 0;
}

// Element index glslang appends to split arrays: "o.tc[1]" -> 1.
int trailingElementIndex(const std::string& name) {
    // A name without a trailing "[n]" adds nothing. The result is added to the semantic index, so
    // element 1 of an output declared TEXCOORD2 lands on texture coordinate 3.
    if (name.empty() || name.back() != ']') return 0;
    size_t open = name.rfind('[');
    if (open == std::string::npos) return 0;
    return std::atoi(name.c_str() + open + 1);
}

// Only 1 to 4 components are expected here: 1 gives "float", 3 gives "vec3".
std::string vecType(int components) {
    return components == 1 ? "float" : "vec" + std::to_string(components);
}

// Adapts a built-in of `have` components to a variable of `want`.
std::string adaptRead(const std::string& expr, int have, int want, const char* fill) {
    // Narrowing swizzles, and widening pads with 0.0 except the fourth component, which takes
    // fill. Examples: have 4, want 2 on "gl_Color" gives "(gl_Color.xy)". Have 3, want 4 on
    // "gl_Normal" with fill "0.0" gives "vec4(gl_Normal, 0.0)". Have 1, want 4 on "gl_FogCoord"
    // with fill "1.0" gives "vec4(gl_FogCoord, 0.0, 0.0, 1.0)".
    static const char* swz[] = {"", ".x", ".xy", ".xyz", ".xyzw"};
    if (want == have) return expr;
    if (want < have) return "(" + expr + swz[want] + ")";
    std::string out = vecType(want) + "(" + expr;
    for (int i = have; i < want; ++i) out += i == 3 ? std::string(", ") + fill : ", 0.0";
    return out + ")";
}

// "a[2]" before "a[10]".
bool naturalLess(const std::string& a, const std::string& b) {
    // Runs of digits are compared by value and everything else by char. For "a[2]" against
    // "a[10]", both reach a digit at position 2; 2 < 10, so "a[2]" sorts first. Runs of equal
    // value ("01", "1") count as equal and the scan goes on.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            const unsigned long long x = std::strtoull(a.c_str() + i, nullptr, 10);
            const unsigned long long y = std::strtoull(b.c_str() + j, nullptr, 10);
            if (x != y) return x < y;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one side runs out, the one with less left over sorts first: "In.a" before "In.ab".
    // Equal strings give false both ways, which keeps the ordering strict for std::sort.
    return a.size() - i < b.size() - j;
}

// Describes where a stage variable of a given semantic goes. Either it is a built-in read or
// written through expr, or, when attribute is set, a generic vertex attribute at that slot with
// expr left empty.
struct BuiltinTarget {
    std::string expr;     // GLSL expression of the built-in
    int components = 4;   // its size
    int attribute = -1;   // >= 0: a generic vertex attribute instead
};

// Vertex inputs map to the fixed-function attribute built-ins. POSITION0 and ATTR0 both become
// gl_Vertex, and TEXCOORD0..7 become gl_MultiTexCoordN. BLENDWEIGHT, BLENDINDICES, TANGENT,
// BINORMAL and PSIZE take the fixed generic slots 1, 7, 14, 15 and 6 whatever their index.
// ATTR1..15 take slot n. NORMAL and FOG ignore the index. Anything else returns false and the
// caller rejects the shader.
bool vertexInputTarget(const std::string& base, int index, BuiltinTarget& t) {
    if ((base == "POSITION" && index == 0) || (base == "ATTR" && index == 0)) t = {"gl_Vertex", 4, -1};
    else if (base == "NORMAL") t = {"gl_Normal", 3, -1};
    else if ((base == "COLOR" && index == 0) || base == "DIFFUSE") t = {"gl_Color", 4, -1};
    else if ((base == "COLOR" && index == 1) || base == "SPECULAR") t = {"gl_SecondaryColor", 4, -1};
    else if (base == "TEXCOORD" && index < 8) t = {"gl_MultiTexCoord" + std::to_string(index), 4, -1};
    else if (base == "FOGCOORD" || base == "FOG") t = {"gl_FogCoord", 1, -1};
    else if (base == "BLENDWEIGHT") t = {"", 4, 1};
    else if (base == "BLENDINDICES") t = {"", 4, 7};
    else if (base == "TANGENT") t = {"", 4, 14};
    else if (base == "BINORMAL") t = {"", 4, 15};
    else if (base == "PSIZE") t = {"", 4, 6};
    else if (base == "ATTR" && index < 16) t = {"", 4, index};
    else return false;
    return true;
}

// POSITION, HPOS and SV_POSITION go to gl_Position whatever their index. COLOR and COL 0 and 1 go
// to the front colours, BCOL to the back colours. TEXCOORD or TEX 0..7 go to gl_TexCoord[n], the
// FOG names to gl_FogFragCoord, the PSIZE names to gl_PointSize and CLPV to gl_ClipVertex.
bool vertexOutputTarget(const std::string& base, int index, BuiltinTarget& t) {
    if (base == "POSITION" || base == "HPOS" || base == "SV_POSITION") t = {"gl_Position", 4, -1};
    else if ((base == "COLOR" || base == "COL") && index == 0) t = {"gl_FrontColor", 4, -1};
    else if ((base == "COLOR" || base == "COL") && index == 1) t = {"gl_FrontSecondaryColor", 4, -1};
    else if (base == "BCOL" && index == 0) t = {"gl_BackColor", 4, -1};
    else if (base == "BCOL" && index == 1) t = {"gl_BackSecondaryColor", 4, -1};
    else if ((base == "TEXCOORD" || base == "TEX") && index < 8) t = {"gl_TexCoord[" + std::to_string(index) + "]", 4, -1};
    else if (base == "FOG" || base == "FOGC" || base == "FOGP") t = {"gl_FogFragCoord", 1, -1};
    else if (base == "PSIZE" || base == "PSIZ") t = {"gl_PointSize", 1, -1};
    else if (base == "CLPV") t = {"gl_ClipVertex", 4, -1};
    else return false;
    return true;
}

// FACE and VFACE become a read-only expression giving 1.0 for front faces and -1.0 for back faces.
// That works because inputs are only ever read through the #define made from it.
bool fragmentInputTarget(const std::string& base, int index, BuiltinTarget& t) {
    if ((base == "COLOR" || base == "COL") && index == 0) t = {"gl_Color", 4, -1};
    else if ((base == "COLOR" || base == "COL") && index == 1) t = {"gl_SecondaryColor", 4, -1};
    else if ((base == "TEXCOORD" || base == "TEX") && index < 8) t = {"gl_TexCoord[" + std::to_string(index) + "]", 4, -1};
    else if (base == "FOG" || base == "FOGC") t = {"gl_FogFragCoord", 1, -1};
    else if (base == "WPOS" || base == "VPOS" || base == "POSITION" || base == "SV_POSITION") t = {"gl_FragCoord", 4, -1};
    else if (base == "FACE" || base == "VFACE") t = {"(gl_FrontFacing ? 1.0 : -1.0)", 1, -1};
    else return false;
    return true;
}

// Colour outputs 0..7, COLOR0 included, are written through gl_FragData[n]. DEPTH goes to
// gl_FragDepth.
bool fragmentOutputTarget(const std::string& base, int index, BuiltinTarget& t) {
    if ((base == "COLOR" || base == "COL" || base == "SV_TARGET") && index < 8) t = {"gl_FragData[" + std::to_string(index) + "]", 4, -1};
    else if (base == "DEPTH" || base == "SV_DEPTH") t = {"gl_FragDepth", 1, -1};
    else return false;
    return true;
}

// Gives the translator the few protected queries it needs.
class TvxCompiler : public spirv_cross::CompilerGLSL {
public:
    explicit TvxCompiler(std::vector<uint32_t> spirv) : CompilerGLSL(std::move(spirv)) {}
    // Resolves a variable id to the id of its value type through SPIRV-Cross's protected query, so
    // callers can inspect the type behind the variable.
    uint32_t dataTypeOf(uint32_t variable) { return get_variable_data_type_id(get<spirv_cross::SPIRVariable>(variable)); }
    // The GLSL spelling of a type as SPIRV-Cross would emit it, used to declare helper function
    // return types.
    std::string glslType(const spirv_cross::SPIRType& type) { return type_to_glsl(type); }
};

// Thrown anywhere inside the translation. CgCompiler::compile copies error into the result and
// puts message in the listing.
struct Failure {
    int error;
    std::string message;
};

// Works on one SPIR-V module for one stage and writes straight into the caller's CgCompileResult.
// run is the only entry point, and it calls the handlers in a fixed order before generating and
// post-processing the GLSL.
class Translator {
public:
    // The vertex and fragment stages get different register array names ("tvx_vr", "tvx_fr"),
    // which lets a vertex and fragment pair link without their arrays colliding. result is held by
    // reference and must outlive the translator.
    Translator(std::vector<uint32_t> spirv, bool vertex, int maxRegisters, CgCompileResult& result)
        : m_comp(std::move(spirv)),
          m_vertex(vertex),
          m_maxRegisters(maxRegisters),
          m_result(result),
          m_registerArray(vertex ? "tvx_vr" : "tvx_fr") {}

    void run();

private:
    uint32_t relayoutStruct(uint32_t typeId);
    uint32_t registersOf(uint32_t typeId, bool rowMajor);
    void listLeaves(uint32_t typeId, const std::string& name, uint32_t firstRegister, bool rowMajor);
    std::string registerExpr(uint32_t typeId, const std::string& base, bool& ok);
    void handleGlobalBlock(const spirv_cross::ShaderResources& res);
    void handleLooseUniforms();
    void handleSamplers(const spirv_cross::ShaderResources& res);
    void handleStageVariables(const spirv_cross::ShaderResources& res);
    std::string postProcess(const std::string& glsl);
    void setOwnName(uint32_t id, const std::string& name);
    void renameReservedUserNames();

    TvxCompiler m_comp;
    bool m_vertex;
    int m_maxRegisters;
    CgCompileResult& m_result;
    const std::string m_registerArray;
    std::set<uint32_t> m_ownNames;  // ids the translation named
    // vec4 registers handed out so far. The global block takes 0..count-1, and each loose uniform
    // is appended after it, so this is also the declared array size.
    uint32_t m_numRegisters = 0;
    bool m_haveBlock = false;
    bool m_rectangleSamplers = false;
    std::set<std::string> m_shadowSamplers;  // GLSL names of the sampler2DShadow samplers

    // Replacements applied to the emitted text.
    std::map<std::string, std::string> m_macros;        // declaration removed, name #defined
    // Uniform arrays whose indexed uses "name[expr]" are rewritten into calls of the getter, so a
    // dynamic index reads registers directly instead of building the whole array.
    std::map<std::string, std::string> m_arrayGetters;  // name[ -> getter(
    std::vector<std::string> m_helpers;                 // helper functions
    // Pairs written as "first = second;" just before the last closing brace of the body, for
    // outputs wider than their built-in.
    std::vector<std::pair<std::string, std::string>> m_epilogue;  // builtin = expr at the end of main
    // Replaces the emitted interface declaration of a name, used for rectangle and shadow samplers
    // and for wide outputs that become plain globals.
    std::map<std::string, std::string> m_globalDecls;   // declaration replaced by a plain global
    struct LooseUniform {
        // Register span of a non-array loose uniform: first register, count (matrix columns or 1)
        // and value type. hoistUniformArrayCopies uses it to prove that elements sit in
        // consecutive registers.
        uint32_t firstRegister;
        uint32_t registers;
        uint32_t typeId;
    };
    std::map<std::string, LooseUniform> m_loose;  // non-array loose uniforms by GLSL name

    std::string hoistUniformArrayCopies(const std::string& body);
    std::string rewriteShadowLookups(const std::string& body) const;
};

// Counts the 16-byte registers a type occupies and, as a side effect, sets the ArrayStride of
// every array to one element's register count times 16. An array of three mat4 gives elem 4,
// stride 64, total 12. Arrays recurse through parent_type one dimension at a time. A size given by
// a specialization constant rather than a literal is rejected.
uint32_t Translator::registersOf(uint32_t typeId, bool rowMajor) {
    const spirv_cross::SPIRType& t = m_comp.get_type(typeId);
    if (!t.array.empty()) {
        if (!t.array_size_literal.back()) throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, ""};
        uint32_t n = t.array.back();
        uint32_t elem = registersOf(t.parent_type, rowMajor);
        m_comp.set_decoration(typeId, spv::DecorationArrayStride, elem * 16);
        return n * elem;
    }
    // A struct's size is its relaid-out size, so nested structs get their member offsets rewritten
    // too.
    if (t.basetype == spirv_cross::SPIRType::Struct) return relayoutStruct(t.self);
    // A column-major matrix takes one register per column and a row-major one takes one per row,
    // as vecsize counts it. Scalars and vectors take one register each.
    if (t.columns > 1) return rowMajor ? t.vecsize : t.columns;
    return 1;
}

// Rewrites every member Offset so that each member starts on its own register, and sets a 16-byte
// MatrixStride on matrices. It returns the struct's total register count. For struct { float a;
// float3 b; float4x4 m; } the offsets become 0, 16 and 32, and the result is 1 + 1 + 4 = 6.
uint32_t Translator::relayoutStruct(uint32_t typeId) {
    const spirv_cross::SPIRType& t = m_comp.get_type(typeId);
    uint32_t reg = 0;
    for (uint32_t i = 0; i < t.member_types.size(); ++i) {
        bool rowMajor = m_comp.has_member_decoration(typeId, i, spv::DecorationRowMajor);
        m_comp.set_member_decoration(typeId, i, spv::DecorationOffset, reg * 16);
        const spirv_cross::SPIRType& mt = m_comp.get_type(t.member_types[i]);
        if (mt.columns > 1) m_comp.set_member_decoration(typeId, i, spv::DecorationMatrixStride, 16);
        reg += registersOf(t.member_types[i], rowMajor);
    }
    return reg;
}

// Walks a type already laid out by relayoutStruct and records each scalar, vector or matrix leaf
// with its first register in m_result.parameters. Array elements get "[i]" and struct members get
// ".member". Member registers come from Offset / 16, so this must follow relayoutStruct on the
// same type.
void Translator::listLeaves(uint32_t typeId, const std::string& name, uint32_t firstRegister, bool rowMajor) {
    const spirv_cross::SPIRType& t = m_comp.get_type(typeId);
    if (!t.array.empty()) {
        uint32_t elem = registersOf(t.parent_type, rowMajor);
        for (uint32_t i = 0; i < t.array.back(); ++i)
            listLeaves(t.parent_type, name + "[" + std::to_string(i) + "]", firstRegister + i * elem, rowMajor);
        return;
    }
    if (t.basetype == spirv_cross::SPIRType::Struct) {
        for (uint32_t i = 0; i < t.member_types.size(); ++i) {
            uint32_t offset = m_comp.get_member_decoration(t.self, i, spv::DecorationOffset);
            bool rm = m_comp.has_member_decoration(t.self, i, spv::DecorationRowMajor);
            std::string member = m_comp.get_member_name(t.self, i);
            listLeaves(t.member_types[i], name.empty() ? member : name + "." + member, firstRegister + offset / 16, rm);
        }
        return;
    }
    m_result.parameters.emplace_back(name, static_cast<int>(firstRegister));
}

// Handles the single uniform block glslang makes from global-scope uniforms. The block is laid out
// as vec4 registers from 0, its leaves are reported as parameters with top-level names unprefixed,
// and SPIRV-Cross flattens it into an array. More than one block is rejected.
void Translator::handleGlobalBlock(const spirv_cross::ShaderResources& res) {
    if (res.uniform_buffers.empty()) return;
    if (res.uniform_buffers.size() > 1)
        throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "only the global uniform scope is supported, not constant buffers"};
    const spirv_cross::Resource& block = res.uniform_buffers[0];
    uint32_t count = relayoutStruct(block.base_type_id);
    listLeaves(block.base_type_id, "", 0, false);
    try {
        m_comp.flatten_buffer_block(block.id);
    } catch (const spirv_cross::CompilerError& e) {
        throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, std::string("the global uniforms cannot be flattened: ") + e.what()};
    }
    // postProcess drops any interface declaration named m_registerArray and declares the array
    // itself with the final register count. That count also covers the loose uniforms appended
    // after the block.
    setOwnName(block.base_type_id, m_registerArray);
    // With set and binding removed, the output needs no binding layout qualifiers, which GLSL 1.30
    // lacks.
    m_comp.unset_decoration(block.id, spv::DecorationDescriptorSet);
    m_comp.unset_decoration(block.id, spv::DecorationBinding);
    m_numRegisters = count;
    m_haveBlock = count > 0;
}

// The expression reading a value of `typeId` whose first register is the
// index expression `base`.
std::string Translator::registerExpr(uint32_t typeId, const std::string& base, bool& ok) {
    const spirv_cross::SPIRType& t = m_comp.get_type(typeId);
    auto reg = [&](int i) { return m_registerArray + "[" + base + (i ? " + " + std::to_string(i) : "") + "]"; };
    // Entry 4 is empty: a four-component value reads the whole register.
    static const char* swz[] = {"", ".x", ".xy", ".xyz", ""};
    ok = true;
    if (t.columns > 1) {
        // SPIR-V columns are the Cg rows here: one register each.
        std::string type = "mat" + std::to_string(t.columns) + (t.vecsize != t.columns ? "x" + std::to_string(t.vecsize) : "");
        std::string out = type + "(";
        for (uint32_t c = 0; c < t.columns; ++c) out += (c ? ", " : "") + reg(static_cast<int>(c)) + swz[t.vecsize];
        return out + ")";
    }
    std::string v = reg(0) + swz[t.vecsize];
    switch (t.basetype) {
    case spirv_cross::SPIRType::Float:
        return v;
    case spirv_cross::SPIRType::Int:
        return (t.vecsize == 1 ? std::string("int") : "ivec" + std::to_string(t.vecsize)) + "(" + v + ")";
    case spirv_cross::SPIRType::UInt:
        return (t.vecsize == 1 ? std::string("uint") : "uvec" + std::to_string(t.vecsize)) + "(" + v + ")";
    case spirv_cross::SPIRType::Boolean:
        return t.vecsize == 1 ? "(" + v + " != 0.0)" : "notEqual(" + v + ", " + vecType(t.vecsize) + "(0.0))";
    default:
        ok = false;
        return "";
    }
}

// Places every active loose uniform after the global block in the register array. Each is renamed
// tvxu_N and becomes a #define reading its registers, or a getter pair when it is an array, and
// its Cg name is reported as a parameter with its first register.
void Translator::handleLooseUniforms() {
    // Uniform members of the entry struct: glslang splits them into loose
    // uniforms named as Cg names them ("In.lights.ambientColor").
    std::vector<uint32_t> ids;
    // Only statically used variables are listed, so an unused uniform gets no register and no
    // parameter entry.
    for (spirv_cross::VariableID id : m_comp.get_active_interface_variables()) {
        // Plain uniforms live in UniformConstant storage. Samplers and images share it, so they
        // are skipped here and placed by handleSamplers instead.
        if (m_comp.get_storage_class(id) != spv::StorageClassUniformConstant) continue;
        const spirv_cross::SPIRType& t = m_comp.get_type(m_comp.dataTypeOf(id));
        if (t.basetype == spirv_cross::SPIRType::SampledImage || t.basetype == spirv_cross::SPIRType::Image ||
            t.basetype == spirv_cross::SPIRType::Sampler)
            continue;
        ids.push_back(id);
    }
    // Stable register order: by name, numbers compared by value, so the
    // elements of an array glslang split apart ("In.bones[0]" ..
    // "In.bones[39]") stay consecutive and in element order.
    std::sort(ids.begin(), ids.end(),
              [&](uint32_t a, uint32_t b) { return naturalLess(m_comp.get_name(a), m_comp.get_name(b)); });
    int counter = 0;
    for (uint32_t id : ids) {
        std::string cgName = m_comp.get_name(id);
        uint32_t typeId = m_comp.dataTypeOf(id);
        const spirv_cross::SPIRType& t = m_comp.get_type(typeId);
        // A uniform struct has to reach this point already split into leaves. One that still has
        // struct type cannot be expressed in registers.
        if (t.basetype == spirv_cross::SPIRType::Struct)
            throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "uniform struct '" + cgName + "' was not split into leaves"};
        std::string glslName = "tvxu_" + std::to_string(counter++);
        setOwnName(id, glslName);
        // Location, set and binding decorations are stripped so the declaration carries no layout
        // qualifiers. postProcess drops it in any case because its name is a macro.
        m_comp.unset_decoration(id, spv::DecorationLocation);
        m_comp.unset_decoration(id, spv::DecorationDescriptorSet);
        m_comp.unset_decoration(id, spv::DecorationBinding);
        uint32_t first = m_numRegisters;
        bool ok = true;
        // The array branch takes one literal dimension only. For float3 offsets[4] starting at
        // register 10, the getter returns tvx_vr[10 + i * 1].xyz, the whole-array function builds
        // a vec3[4], and offsets[0]..[3] are reported at registers 10..13.
        if (!t.array.empty()) {
            if (t.array.size() > 1 || !t.array_size_literal.back())
                throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "multi-dimensional uniform array '" + cgName + "'"};
            const spirv_cross::SPIRType& et = m_comp.get_type(t.parent_type);
            uint32_t elemRegs = et.columns > 1 ? et.columns : 1;
            uint32_t n = t.array.back();
            std::string elemType = m_comp.glslType(et);
            // counter has already been incremented, so the helper suffix is one past the
            // uniform's: tvxu_0 gets tvxg_1 and tvxa_1.
            std::string getter = "tvxg_" + std::to_string(counter);
            std::string expr = registerExpr(t.parent_type,
                                            std::to_string(first) + " + i * " + std::to_string(elemRegs), ok);
            if (!ok) throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "unsupported uniform type of '" + cgName + "'"};
            m_helpers.push_back(elemType + " " + getter + "(int i) { return " + expr + "; }");
            std::string whole = "tvxa_" + std::to_string(counter);
            std::string body = elemType + "[" + std::to_string(n) + "] " + whole + "() { " + elemType + " a[" +
                               std::to_string(n) + "]; for (int i = 0; i < " + std::to_string(n) + "; ++i) a[i] = " +
                               getter + "(i); return a; }";
            m_helpers.push_back(body);
            // Indexed uses become getter calls in postProcess. Any other use expands through the
            // macro to a call building the whole array.
            m_arrayGetters[glslName] = getter;
            m_macros[glslName] = whole + "()";
            for (uint32_t i = 0; i < n; ++i)
                m_result.parameters.emplace_back(cgName + "[" + std::to_string(i) + "]",
                                                 static_cast<int>(first + i * elemRegs));
            m_numRegisters += n * elemRegs;
        } else {
            std::string expr = registerExpr(typeId, std::to_string(first), ok);
            if (!ok) throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "unsupported uniform type of '" + cgName + "'"};
            m_macros[glslName] = expr;
            // Non-array loose uniforms are remembered with their span so hoistUniformArrayCopies
            // can spot runs of elements that glslang split apart.
            m_loose[glslName] = {first, t.columns > 1 ? t.columns : 1u, typeId};
            m_result.parameters.emplace_back(cgName, static_cast<int>(first));
            m_numRegisters += t.columns > 1 ? t.columns : 1;
        }
    }
}

// Strips a sampler type's marker from a sampler's semantic; true if it had
// it.
bool takeMarker(std::string& semantic, const std::string& marker) {
    if (semantic.compare(0, marker.size(), marker) != 0) return false;
    semantic.erase(0, marker.size());
    if (!semantic.empty() && semantic[0] == '_') semantic.erase(0, 1);
    return true;
}

// Assigns texture units in two passes. A sampler with semantic TEXUNITn (n < 32) claims unit n
// unless an earlier sampler took it. "TEXUNIT" without digits claims unit 0. Every other sampler
// then takes the lowest free unit, in resource order. For A:TEXUNIT1, B:none and C:TEXUNIT1, A
// gets 1, B gets 0 and C gets 2.
void Translator::handleSamplers(const spirv_cross::ShaderResources& res) {
    std::set<int> used;
    std::set<uint32_t> rectangles, shadows;
    std::vector<const spirv_cross::Resource*> automatic;
    std::vector<std::pair<const spirv_cross::Resource*, int>> placed;
    for (const spirv_cross::Resource& r : res.sampled_images) {
        std::string semantic = m_comp.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE);
        if (takeMarker(semantic, kRectSemantic)) rectangles.insert(r.id);
        if (takeMarker(semantic, kShadowSemantic)) shadows.insert(r.id);
        std::string base;
        int index = 0;
        bool hadIndex = false;
        splitSemantic(semantic, base, index, hadIndex);
        if (base == "TEXUNIT" && index < 32 && !used.count(index)) {
            used.insert(index);
            placed.emplace_back(&r, index);
        } else {
            automatic.push_back(&r);
        }
    }
    for (const spirv_cross::Resource* r : automatic) {
        int unit = 0;
        while (used.count(unit)) ++unit;
        used.insert(unit);
        placed.emplace_back(r, unit);
    }
    // Units are unique, so sorting by unit gives a fixed order for the reported samplers and
    // bindings.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& p : placed) {
        const spirv_cross::SPIRType& t = m_comp.get_type(p.first->type_id);
        if (!t.array.empty()) throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "sampler arrays are not supported"};
        GlslSamplerBinding b;
        b.cgName = m_comp.get_name(p.first->id);
        // The GLSL name is made from the stage and unit, so the unit of a sampler can be read from
        // its name.
        b.glslName = (m_vertex ? "tvx_vs" : "tvx_fs") + std::to_string(p.second);
        b.unit = p.second;
        setOwnName(p.first->id, b.glslName);
        // A samplerRECT reached the front end as a sampler2D: declare it
        // as the rectangle sampler it is. Every lookup the Cg texRECT
        // family maps to (texture, textureProj, textureGrad) takes one.
        if (rectangles.count(p.first->id)) {
            m_globalDecls[b.glslName] = "uniform sampler2DRect " + b.glslName + ";";
            m_rectangleSamplers = true;
        }
        // A sampler2DShadow reads a depth texture in compare mode; its
        // lookups (shadow2D, shadow2Dproj) become comparing ones.
        if (shadows.count(p.first->id)) {
            m_globalDecls[b.glslName] = "uniform sampler2DShadow " + b.glslName + ";";
            m_shadowSamplers.insert(b.glslName);
        }
        // With set, binding and location removed, no layout qualifier is emitted. Units are
        // reported through info.samplers for the caller to bind.
        m_comp.unset_decoration(p.first->id, spv::DecorationDescriptorSet);
        m_comp.unset_decoration(p.first->id, spv::DecorationBinding);
        m_comp.unset_decoration(p.first->id, spv::DecorationLocation);
        m_result.info.samplers.push_back(b);
        m_result.samplers.push_back(b.cgName);
    }
}

// Maps each stage input and output onto the built-in or generic attribute its semantic names. One
// counter serves both lists, so with two inputs and one output the names are tvxi_0, tvxi_1 and
// tvxo_2.
void Translator::handleStageVariables(const spirv_cross::ShaderResources& res) {
    int counter = 0;
    auto handle = [&](const spirv_cross::Resource& r, bool input) {
        std::string cgName = m_comp.get_name(r.id);
        const std::string& semantic = m_comp.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE);
        std::string base;
        int index = 0;
        bool hadIndex = false;
        splitSemantic(semantic, base, index, hadIndex);
        // For elements glslang split out of an output array, the element index is added to the
        // semantic index.
        index += trailingElementIndex(cgName);
        const spirv_cross::SPIRType& t = m_comp.get_type(r.type_id);
        if (!t.array.empty() || t.columns > 1)
            throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "array or matrix varying '" + cgName + "' is not supported"};
        int comps = static_cast<int>(t.vecsize);
        BuiltinTarget target;
        bool known = m_vertex ? (input ? vertexInputTarget(base, index, target) : vertexOutputTarget(base, index, target))
                              : (input ? fragmentInputTarget(base, index, target) : fragmentOutputTarget(base, index, target));
        if (!known)
            throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "unsupported semantic '" + semantic + "' on '" + cgName + "'"};
        m_comp.unset_decoration(r.id, spv::DecorationLocation);
        // A generic attribute keeps a real declaration, renamed tvx_aN, and its slot is reported
        // so the caller can bind the attribute location.
        if (target.attribute >= 0) {
            std::string name = "tvx_a" + std::to_string(target.attribute);
            setOwnName(r.id, name);
            m_result.info.attributes.push_back({name, target.attribute});
            return;
        }
        std::string name = (input ? "tvxi_" : "tvxo_") + std::to_string(counter++);
        setOwnName(r.id, name);
        if (input) {
            // Widening gl_Normal pads w with 0.0 and every other built-in pads it with 1.0, via
            // adaptRead.
            const char* fill = target.expr == "gl_Normal" ? "0.0" : "1.0";
            m_macros[name] = adaptRead(target.expr, target.components, comps, fill);
        } else if (comps <= target.components) {
            static const char* swz[] = {"", ".x", ".xy", ".xyz", ""};
            m_macros[name] = comps == target.components ? target.expr : target.expr + swz[comps];
        } else {
            // Wider than the built-in (a float4 fog value): write a plain
            // global and copy its first components at the end of main.
            m_globalDecls[name] = vecType(comps) + " " + name + ";";
            static const char* swz[] = {"", ".x", ".xy", ".xyz", ""};
            m_epilogue.emplace_back(target.expr, name + swz[target.components]);
        }
    };
    for (const spirv_cross::Resource& r : res.stage_inputs) handle(r, true);
    for (const spirv_cross::Resource& r : res.stage_outputs) handle(r, false);
}

// The last identifier of a declaration line ("uniform mat4 tvxu_0;",
// "in vec3 tvxi_1;", "uniform vec4 tvx_r[3];").
std::string declaredName(const std::string& line) {
    size_t end = line.find_last_not_of(" \t;");
    if (end == std::string::npos || line.find(';') == std::string::npos) return "";
    std::string s = line.substr(0, end + 1);
    if (!s.empty() && s.back() == ']') {
        size_t open = s.rfind('[');
        if (open == std::string::npos) return "";
        s = s.substr(0, open);
    }
    size_t b = s.size();
    while (b > 0 && isIdentChar(s[b - 1])) --b;
    return s.substr(b);
}

// "uniform vec4 x;", "in vec2 y;", and with an interpolation qualifier in
// front ("flat uniform int z;", what SPIRV-Cross writes for an int).
bool isInterfaceDeclaration(const std::string& line) {
    if (line.find('(') != std::string::npos) return false;
    size_t at = 0;
    for (const char* q : {"flat ", "noperspective ", "smooth ", "centroid "})
        if (line.compare(at, std::strlen(q), q) == 0) at += std::strlen(q);
    return line.compare(at, 3, "in ") == 0 || line.compare(at, 4, "out ") == 0 || line.compare(at, 8, "uniform ") == 0;
}

// Rewrites `name[expr]` to `getter(int(expr))`.
std::string rewriteIndexing(const std::string& text, const std::string& name, const std::string& getter) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t at = text.find(name, i);
        if (at == std::string::npos) break;
        size_t after = at + name.size();
        bool boundary = (at == 0 || !isIdentChar(text[at - 1])) && (after >= text.size() || !isIdentChar(text[after]));
        if (!boundary || after >= text.size() || text[after] != '[') {
            out.append(text, i, after - i);
            i = after;
            continue;
        }
        int depth = 0;
        size_t j = after;
        for (; j < text.size(); ++j) {
            if (text[j] == '[') ++depth;
            if (text[j] == ']' && --depth == 0) break;
        }
        if (j >= text.size()) break;
        out.append(text, i, at - i);
        out += getter + "(int(" + text.substr(after + 1, j - after - 1) + "))";
        i = j + 1;
    }
    out.append(text, i, std::string::npos);
    return out;
}

// Rebuilds the emitted GLSL. The #version line is replaced by "#version 130". Leading preprocessor
// lines are kept as header lines. Interface declarations turned into macros, and the register
// array's, are dropped, and those in m_globalDecls are replaced. The body then goes through the
// rewrites.
std::string Translator::postProcess(const std::string& glsl) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= also keeps the piece after a final newline, so an empty last line is kept and the
    // text round-trips.
    while (start <= glsl.size()) {
        size_t nl = glsl.find('\n', start);
        if (nl == std::string::npos) nl = glsl.size();
        lines.push_back(glsl.substr(start, nl - start));
        start = nl + 1;
    }
    std::string version = "#version 130";
    std::vector<std::string> headerLines;  // #extension lines
    std::string body;
    bool inHeader = true;
    for (const std::string& line : lines) {
        if (inHeader && line.compare(0, 8, "#version") == 0) continue;
        if (inHeader && line.compare(0, 1, "#") == 0) {
            headerLines.push_back(line);
            continue;
        }
        inHeader = false;
        std::string name = declaredName(line);
        const bool isDecl = isInterfaceDeclaration(line);
        if (isDecl && (name == m_registerArray || m_macros.count(name))) continue;
        if (isDecl && m_globalDecls.count(name)) {
            body += m_globalDecls[name] + "\n";
            continue;
        }
        body += line + "\n";
    }
    // Indexing is rewritten before hoisting, so the tvxu_ names hoistUniformArrayCopies looks for
    // are the non-array uniforms only.
    for (const auto& g : m_arrayGetters) body = rewriteIndexing(body, g.first, g.second);
    body = hoistUniformArrayCopies(body);
    body = rewriteShadowLookups(body);
    // The last closing brace in the body is taken as the end of main, so the epilogue copies run
    // after everything else main writes.
    if (!m_epilogue.empty()) {
        size_t close = body.rfind('}');
        if (close != std::string::npos) {
            std::string tail;
            for (const auto& e : m_epilogue) tail += "    " + e.first + " = " + e.second + ";\n";
            body.insert(close, tail);
        }
    }

    m_result.info.vertex = m_vertex;
    m_result.info.numRegisters = static_cast<int>(m_numRegisters);
    m_result.info.registerArray = m_registerArray;

    if (m_rectangleSamplers) headerLines.push_back("#extension GL_ARB_texture_rectangle : enable");
    std::string out = version + "\n";
    for (const std::string& h : headerLines) out += h + "\n";
    out += glsltext::writeHeader(m_result.info);
    // The output order matters: header lines, then the register array, then the macros, then the
    // helpers, then the body. The helpers read the array, and every macro has to be defined before
    // the body uses it.
    if (m_numRegisters > 0)
        out += "uniform vec4 " + m_registerArray + "[" + std::to_string(m_numRegisters) + "];\n";
    for (const auto& m : m_macros) out += "#define " + m.first + " " + m.second + "\n";
    for (const std::string& h : m_helpers) out += h + "\n";
    out += body;
    return out;
}

// The shadow lookups reach here as textureLod(sampler, coordinate,
// reference depth): compare instead, the result in every component as a
// Cg lookup on a shadow texture gives it.
std::string Translator::rewriteShadowLookups(const std::string& body) const {
    if (m_shadowSamplers.empty()) return body;
    static const std::string kCall = "textureLod(";
    std::string out;
    size_t i = 0;
    while (true) {
        const size_t at = body.find(kCall, i);
        if (at == std::string::npos) break;
        const size_t open = at + kCall.size() - 1;
        // The arguments at the top level, up to the closing parenthesis.
        std::vector<std::string> arguments;
        int depth = 0;
        size_t from = open + 1, close = body.size();
        for (size_t k = open + 1; k < body.size(); ++k) {
            const char c = body[k];
            if (c == '(' || c == '[') ++depth;
            if ((c == ')' || c == ']') && depth-- == 0) {
                arguments.push_back(body.substr(from, k - from));
                close = k + 1;
                break;
            }
            if (c == ',' && depth == 0) {
                arguments.push_back(body.substr(from, k - from));
                from = k + 1;
            }
        }
        std::string sampler = arguments.size() == 3 ? arguments[0] : "";
        sampler.erase(0, sampler.find_first_not_of(' '));
        // Makes sure the match is the function itself and not the tail of a longer identifier
        // ending in "textureLod".
        const bool startsIdentifier = at == 0 || !isIdentChar(body[at - 1]);
        if (!startsIdentifier || !m_shadowSamplers.count(sampler)) {
            out.append(body, i, open + 1 - i);
            i = open + 1;
            continue;
        }
        out.append(body, i, at - i);
        out += "vec4(texture(" + sampler + ", vec3(" + arguments[1] + ", " + arguments[2] + ")))";
        i = close;
    }
    out.append(body, i, std::string::npos);
    return out;
}

// glslang splits a uniform array of the entry struct into one uniform per
// element and SPIRV-Cross rebuilds it as a local array for dynamic
// indexing, copying every element on every invocation (bone palettes!).
// When the elements sit in consecutive registers, index the register array
// directly instead.
std::string Translator::hoistUniformArrayCopies(const std::string& body) {
    std::string out = body;
    size_t searchFrom = 0;
    while (true) {
        size_t marker = out.find("[](tvxu_", searchFrom);
        if (marker == std::string::npos) break;
        size_t lineBegin = out.rfind('\n', marker);
        lineBegin = lineBegin == std::string::npos ? 0 : lineBegin + 1;
        size_t lineEnd = out.find('\n', marker);
        if (lineEnd == std::string::npos) lineEnd = out.size();
        searchFrom = lineEnd;
        const std::string line = out.substr(lineBegin, lineEnd - lineBegin);
        // "    TYPE NAME[N] = TYPE[](tvxu_a, tvxu_b, ...);"
        size_t eq = line.find(" = ");
        size_t open = line.find("](", eq);
        size_t close = line.rfind(");");
        if (eq == std::string::npos || open == std::string::npos || close == std::string::npos) continue;
        std::string decl = line.substr(0, eq);
        size_t bracket = decl.find('[');
        size_t space = decl.rfind(' ', bracket);
        if (bracket == std::string::npos || space == std::string::npos) continue;
        const std::string local = decl.substr(space + 1, bracket - space - 1);
        std::vector<std::string> names;
        std::string list = line.substr(open + 2, close - open - 2);
        size_t p = 0;
        while (p < list.size()) {
            size_t comma = list.find(',', p);
            if (comma == std::string::npos) comma = list.size();
            std::string n = list.substr(p, comma - p);
            n.erase(0, n.find_first_not_of(' '));
            names.push_back(n);
            p = comma + 1;
        }
        bool consecutive = !names.empty();
        const LooseUniform* first = nullptr;
        for (size_t i = 0; consecutive && i < names.size(); ++i) {
            auto it = m_loose.find(names[i]);
            if (it == m_loose.end()) {
                consecutive = false;
                break;
            }
            if (!first) first = &it->second;
            // Element i must start exactly i spans after the first, so a reordered or interleaved
            // list fails the test.
            consecutive = it->second.typeId == first->typeId &&
                          it->second.firstRegister == first->firstRegister + i * first->registers;
        }
        if (!consecutive) continue;
        bool ok = true;
        const std::string getter = "tvxl_" + std::to_string(first->firstRegister);
        const std::string expr = registerExpr(first->typeId,
                                              std::to_string(first->firstRegister) + " + i * " + std::to_string(first->registers), ok);
        if (!ok) continue;
        // The candidate text drops the copy line, newline included. out only changes once every
        // check below has passed.
        std::string rewritten = out.substr(0, lineBegin) + out.substr(std::min(lineEnd + 1, out.size()));
        rewritten = rewriteIndexing(rewritten, local, getter);
        // Used as a whole somewhere: keep the copy.
        bool stillUsed = false;
        // Any whole-identifier occurrence left after the indexed uses are rewritten means the
        // local array is used as a whole. The copy is then kept and the candidate text discarded.
        for (size_t at = rewritten.find(local); at != std::string::npos; at = rewritten.find(local, at + 1)) {
            size_t after = at + local.size();
            if ((at == 0 || !isIdentChar(rewritten[at - 1])) && (after >= rewritten.size() || !isIdentChar(rewritten[after]))) {
                stillUsed = true;
                break;
            }
        }
        if (stillUsed) continue;
        const std::string helper = m_comp.glslType(m_comp.get_type(first->typeId)) + " " + getter + "(int i) { return " + expr + "; }";
        // Identical helpers are added once, since another copy of the same elements builds the
        // same getter.
        if (std::find(m_helpers.begin(), m_helpers.end(), helper) == m_helpers.end()) m_helpers.push_back(helper);
        out = rewritten;
        // The removed line's place now holds the following text, so the search resumes there.
        searchFrom = lineBegin;
    }
    return out;
}

// Records the id so that renameReservedUserNames spares it. Every name the translation assigns
// must go through here.
void Translator::setOwnName(uint32_t id, const std::string& name) {
    m_comp.set_name(id, name);
    m_ownNames.insert(id);
}

// A user variable, function or struct named like one of ours ("tvx_r")
// loses its name; SPIRV-Cross then gives it a "_<id>" name of its own.
void Translator::renameReservedUserNames() {
    // Walks every id below the bound; id 0 is never valid in SPIR-V. Any name starting with the
    // reserved prefix, "tvxFoo" as well as "tvx_r", is cleared unless it is one of ours. This has
    // to run after every handler has called setOwnName.
    const size_t prefix = std::strlen(kReservedPrefix);
    for (uint32_t id = 1; id < m_comp.get_current_id_bound(); ++id) {
        if (m_ownNames.count(id)) continue;
        const std::string& name = m_comp.get_name(id);
        if (name.compare(0, prefix, kReservedPrefix) == 0) m_comp.set_name(id, "");
    }
}

// The order is fixed. The global block goes first so its registers start at 0, and loose uniforms
// append after it. Samplers and stage variables only rename and record. The reserved-name sweep
// needs every own name set. The register limit is checked before generation, and a maxRegisters of
// zero or less means no limit.
void Translator::run() {
    spirv_cross::ShaderResources res = m_comp.get_shader_resources();
    handleGlobalBlock(res);
    handleLooseUniforms();
    handleSamplers(res);
    handleStageVariables(res);
    renameReservedUserNames();
    if (m_maxRegisters > 0 && m_numRegisters > static_cast<uint32_t>(m_maxRegisters))
        throw Failure{RENDER_ERROR_INVALID_SHADER_CODE, "the program needs " + std::to_string(m_numRegisters) +
                                                " local parameters, the limit is " + std::to_string(m_maxRegisters)};

    // Desktop GLSL 1.30 without Vulkan semantics or 420pack, so no binding layouts are written.
    // Any remaining uniform buffer is emitted as plain uniforms.
    spirv_cross::CompilerGLSL::Options options;
    options.version = 130;
    options.es = false;
    options.vulkan_semantics = false;
    options.enable_420pack_extension = false;
    options.emit_uniform_buffer_as_plain_uniforms = true;
    m_comp.set_common_options(options);
    std::string glsl = m_comp.compile();
    m_result.glsl = postProcess(glsl);
}

}  // namespace

// Every exit leaves error, message and listing set on failure. result is reset first, so the only
// glsl text that can remain is a successful translation's. The source is parsed as DX9-compatible
// HLSL for a Vulkan 1.0, SPIR-V 1.0 target, and automatic binding and location mapping gives every
// resource the decorations the translator later strips.
bool CgCompiler::compile(const std::string& source, const std::string& entry, bool vertex, int maxRegisters,
                         CgCompileResult& result) {
    result = CgCompileResult();
    initialiseGlslang();
    const std::string text = cgshims::applyCgShims(source);
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    const EShMessages messages =
        static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);

    glslang::TShader shader(stage);
    const char* strings[] = {text.c_str()};
    const char* names[] = {"shader"};
    // One null-terminated string; the name "shader" is what glslang's messages refer to.
    shader.setStringsWithLengthsAndNames(strings, nullptr, names, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    // 100 is the default version for the HLSL input, and forward compatibility is off.
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        result.error = RENDER_ERROR_INVALID_SHADER_CODE;
        result.message = "The compile returned an error.";
        result.listing = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO runs after a successful link and assigns the locations and bindings that the
    // auto-mapping switches ask for.
    if (!program.link(messages) || !program.mapIO()) {
        result.error = RENDER_ERROR_INVALID_SHADER_CODE;
        result.message = "The compile returned an error.";
        result.listing = program.getInfoLog();
        return false;
    }
    std::vector<uint32_t> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions spvOptions;
    spvOptions.disableOptimizer = false;  // keeps HLSL legalisation on
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &spvOptions);
    // An empty module is taken as a failed generation, and the builder log goes into the listing.
    if (spirv.empty()) {
        result.error = RENDER_ERROR_UNKNOWN;
        result.message = "SPIR-V generation failed.";
        result.listing = logger.getAllMessages();
        return false;
    }
    std::string promotionError;
    // A false return fails the compile, with the returned text in the listing after a fixed
    // prefix.
    if (!SpirvUniformPromotion::promoteIntegerLeaves(spirv, promotionError)) {
        result.error = RENDER_ERROR_INVALID_SHADER_CODE;
        result.message = "The compile returned an error.";
        result.listing = "int and bool uniforms: " + promotionError;
        return false;
    }
    try {
        // The translator writes into result as it goes. On a throw only glsl is cleared;
        // parameters, samplers and info added before the throw stay in result.
        Translator translator(std::move(spirv), vertex, maxRegisters, result);
        translator.run();
    } catch (const Failure& f) {
        result.error = f.error;
        result.message = "The compile returned an error.";
        result.listing = f.message;
        result.glsl.clear();
        return false;
    } catch (const std::exception& e) {
        result.error = RENDER_ERROR_UNKNOWN;
        result.message = "The compile returned an error.";
        result.listing = e.what();
        result.glsl.clear();
        return false;
    }
    return true;
}
