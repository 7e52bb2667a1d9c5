#include "render/device/CgSourceShims.h"

#include <cctype>
#include <set>
#include <map>
#include <vector>

namespace cgshims {

namespace {

const char* kPrelude =
    "#pragma pack_matrix(row_major)\n"
    "#define fixed half\n"
    "#define fixed1 half1\n#define fixed2 half2\n#define fixed3 half3\n#define fixed4 half4\n"
    "#define fixed1x1 half1x1\n#define fixed1x2 half1x2\n#define fixed1x3 half1x3\n#define fixed1x4 half1x4\n"
    "#define fixed2x1 half2x1\n#define fixed2x2 half2x2\n#define fixed2x3 half2x3\n#define fixed2x4 half2x4\n"
    "#define fixed3x1 half3x1\n#define fixed3x2 half3x2\n#define fixed3x3 half3x3\n#define fixed3x4 half3x4\n"
    "#define fixed4x1 half4x1\n#define fixed4x2 half4x2\n#define fixed4x3 half4x3\n#define fixed4x4 half4x4\n"
    "float4 tvx_tex1Dproj(sampler1D s, float2 c) { return tex1D(s, c.x / c.y); }\n"
    "float4 tvx_tex1Dproj(sampler1D s, float4 c) { return tex1D(s, c.x / c.w); }\n"
    "float4 tvx_tex2Dproj(sampler2D s, float3 c) { return tex2D(s, c.xy / c.z); }\n"
    "float4 tvx_tex2Dproj(sampler2D s, float4 c) { return tex2D(s, c.xy / c.w); }\n"
    "float4 tvx_tex3Dproj(sampler3D s, float4 c) { return tex3D(s, c.xyz / c.w); }\n"
    "#define tex1Dproj tvx_tex1Dproj\n"
    "#define tex2Dproj tvx_tex2Dproj\n"
    "#define tex3Dproj tvx_tex3Dproj\n"
    "float4 tvx_lit(float ndl, float ndh, float m) {\n"
    "  float s = (ndl < 0.0 || ndh < 0.0) ? 0.0 : pow(max(ndh, 0.0), m);\n"
    "  return float4(1.0, max(ndl, 0.0), s, 1.0);\n"
    "}\n"
    "#define lit tvx_lit\n";

std::string typedLookupMacros() {
    // f4tex2D, h3texCUBE, x1tex1D, ... : lookups with a precision prefix and
    // a component count.
    static const char* kinds[] = {"tex1D", "tex2D", "tex3D", "texCUBE", "tex1Dproj", "tex2Dproj", "tex3Dproj"};
    static const char* swizzles[] = {".x", ".xy", ".xyz", ""};
    std::string out;
    for (const char* prefix : {"f", "h", "x"}) {
        for (int n = 1; n <= 4; ++n) {
            for (const char* kind : kinds) {
                out += "#define ";
                out += prefix;
                out += std::to_string(n);
                out += kind;
                out += "(s, c) (";
                out += kind;
                out += "(s, c)";
                out += swizzles[n - 1];
                out += ")\n";
            }
        }
    }
    return out;
}

bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Blanks comments (keeping newlines and length) so the scanner below never
// sees braces or keywords inside them.
std::string blankComments(const std::string& s) {
    std::string out = s;
    size_t i = 0;
    while (i < out.size()) {
        if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            while (i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/')) {
                if (out[i] != '\n') out[i] = ' ';
                ++i;
            }
            if (i < out.size()) out[i++] = ' ';
            if (i < out.size()) out[i++] = ' ';
        } else if (out[i] == '"') {
            ++i;
            while (i < out.size() && out[i] != '"' && out[i] != '\n') ++i;
            if (i < out.size()) ++i;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        if (isIdentChar(s[i])) {
            size_t b = i;
            while (i < s.size() && isIdentChar(s[i])) ++i;
            out.push_back(s.substr(b, i - b));
        } else {
            ++i;
        }
    }
    return out;
}

struct Member {
    size_t begin;  // offset of the declaration's first non-blank character
    bool isUniform;
    std::string type;
};

struct StructDef {
    std::vector<Member> members;
};

bool isQualifier(const std::string& w) {
    return w == "uniform" || w == "const" || w == "in" || w == "out" || w == "inout" || w == "static" ||
           w == "varying" || w == "row_major" || w == "column_major";
}

}  // namespace

std::string propagateUniformIntoStructs(const std::string& source) {
    const std::string text = blankComments(source);
    std::map<std::string, StructDef> structs;

    // Find "struct Name {" ... matching "}" and split the body at ';'.
    size_t pos = 0;
    while ((pos = text.find("struct", pos)) != std::string::npos) {
        if ((pos > 0 && isIdentChar(text[pos - 1])) || (pos + 6 < text.size() && isIdentChar(text[pos + 6]))) {
            pos += 6;
            continue;
        }
        size_t p = pos + 6;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
        size_t nameBegin = p;
        while (p < text.size() && isIdentChar(text[p])) ++p;
        std::string name = text.substr(nameBegin, p - nameBegin);
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
        if (name.empty() || p >= text.size() || text[p] != '{') {
            pos = p;
            continue;
        }
        size_t bodyBegin = p + 1;
        int depth = 1;
        size_t q = bodyBegin;
        while (q < text.size() && depth > 0) {
            if (text[q] == '{') ++depth;
            if (text[q] == '}') --depth;
            ++q;
        }
        size_t bodyEnd = q - 1;
        StructDef def;
        size_t declBegin = bodyBegin;
        for (size_t k = bodyBegin; k <= bodyEnd && k < text.size(); ++k) {
            if (text[k] == ';' || k == bodyEnd) {
                std::string decl = text.substr(declBegin, k - declBegin);
                std::vector<std::string> w = words(decl);
                if (!w.empty()) {
                    Member m;
                    size_t first = declBegin;
                    while (first < k && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
                    m.begin = first;
                    m.isUniform = false;
                    size_t t = 0;
                    while (t < w.size() && isQualifier(w[t])) {
                        if (w[t] == "uniform") m.isUniform = true;
                        ++t;
                    }
                    if (t < w.size()) {
                        m.type = w[t];
                        def.members.push_back(m);
                    }
                }
                declBegin = k + 1;
            }
        }
        structs[name] = def;
        pos = q;
    }

    // Struct types reached through a uniform member need uniform members.
    std::set<std::string> uniformStructs;
    std::vector<std::string> work;
    for (const auto& s : structs)
        for (const Member& m : s.second.members)
            if (m.isUniform && structs.count(m.type) && !uniformStructs.count(m.type)) {
                uniformStructs.insert(m.type);
                work.push_back(m.type);
            }
    while (!work.empty()) {
        std::string n = work.back();
        work.pop_back();
        for (const Member& m : structs[n].members)
            if (structs.count(m.type) && !uniformStructs.count(m.type)) {
                uniformStructs.insert(m.type);
                work.push_back(m.type);
            }
    }

    std::vector<size_t> inserts;
    for (const std::string& n : uniformStructs)
        for (const Member& m : structs[n].members)
            if (!m.isUniform) inserts.push_back(m.begin);
    if (inserts.empty()) return source;
    std::set<size_t> sorted(inserts.begin(), inserts.end());
    std::string out;
    out.reserve(source.size() + sorted.size() * 8);
    size_t last = 0;
    for (size_t at : sorted) {
        out.append(source, last, at - last);
        out += "uniform ";
        last = at;
    }
    out.append(source, last, std::string::npos);
    return out;
}

std::string makeInitialisedGlobalsStatic(const std::string& source) {
    // In Cg a global with an initialiser is a uniform whose default is that
    // value; the HLSL front end drops the value and the program would read
    // zero. Such globals become static so they keep their value.
    const std::string text = blankComments(source);
    std::vector<size_t> inserts;
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '{' || c == '(') ++depth;
        if (c == '}' || c == ')') --depth;
        if (c == '#') {  // a preprocessor line
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (depth == 0 && isIdentChar(c) && (i == 0 || !isIdentChar(text[i - 1]))) {
            // One declaration: up to ';' or '{' at this depth.
            size_t end = i;
            int inner = 0;
            bool sawEquals = false;
            while (end < text.size()) {
                const char e = text[end];
                if (e == '=' && inner == 0) sawEquals = true;
                if (inner == 0 && (e == ';' || (e == '{' && !sawEquals))) break;
                if (e == '(' || e == '[' || e == '{') ++inner;
                if (e == ')' || e == ']' || e == '}') --inner;
                ++end;
            }
            if (end >= text.size()) break;
            const std::string decl = text.substr(i, end - i);
            const std::vector<std::string> w = words(decl);
            const size_t eq = decl.find('=');
            const size_t paren = decl.find('(');
            bool qualified = false;
            for (const char* q : {"static", "const", "uniform", "struct", "typedef", "extern", "in", "out", "inout"})
                if (!w.empty() && w[0] == q) qualified = true;
            if (text[end] == ';' && eq != std::string::npos && (paren == std::string::npos || paren > eq) &&
                !qualified && w.size() >= 2)
                inserts.push_back(i);
            if (text[end] == '{') {
                i = end;  // the brace is counted above
                continue;
            }
            i = end + 1;
            continue;
        }
        ++i;
    }
    if (inserts.empty()) return source;
    std::string out;
    size_t last = 0;
    for (size_t at : inserts) {
        out.append(source, last, at - last);
        out += "static ";
        last = at;
    }
    out.append(source, last, std::string::npos);
    return out;
}

std::string applyCgShims(const std::string& source) {
    static const std::string prelude = std::string(kPrelude) + typedLookupMacros();
    return prelude + "#line 1\n" + propagateUniformIntoStructs(makeInitialisedGlobalsStatic(source));
}

}  // namespace cgshims
