#include "render/device/CgSourceShims.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <vector>

namespace cgshims {

namespace {

// Cg's fixed-point types, as half.
const char* kFixedTypes[][2] = {
    {"fixed", "half"},       {"fixed1", "half1"},     {"fixed2", "half2"},     {"fixed3", "half3"},
    {"fixed4", "half4"},     {"fixed1x1", "half1x1"}, {"fixed1x2", "half1x2"}, {"fixed1x3", "half1x3"},
    {"fixed1x4", "half1x4"}, {"fixed2x1", "half2x1"}, {"fixed2x2", "half2x2"}, {"fixed2x3", "half2x3"},
    {"fixed2x4", "half2x4"}, {"fixed3x1", "half3x1"}, {"fixed3x2", "half3x2"}, {"fixed3x3", "half3x3"},
    {"fixed3x4", "half3x4"}, {"fixed4x1", "half4x1"}, {"fixed4x2", "half4x2"}, {"fixed4x3", "half4x3"},
    {"fixed4x4", "half4x4"},
};

// Standard library functions the front end lacks or gets wrong, defined
// under their Cg names: a function of the source with the same name
// overloads them, and one with the same parameter types replaces them, so
// the layer adds no name a source could collide with. Only those a source
// mentions go into its prelude. A samplerRECT or sampler2DShadow reaches
// the front end as a sampler2D (see markSamplers).
struct LibraryFunction {
    const char* name;
    std::vector<std::string> parameters;  // normalised types
    const char* text;
};

const LibraryFunction kLibraryFunctions[] = {
    {"tex1Dproj", {"sampler1D", "float2"}, "float4 tex1Dproj(sampler1D s, float2 c) { return tex1D(s, c.x / c.y); }"},
    {"tex1Dproj", {"sampler1D", "float4"}, "float4 tex1Dproj(sampler1D s, float4 c) { return tex1D(s, c.x / c.w); }"},
    {"tex2Dproj", {"sampler2D", "float3"}, "float4 tex2Dproj(sampler2D s, float3 c) { return tex2D(s, c.xy / c.z); }"},
    {"tex2Dproj", {"sampler2D", "float4"}, "float4 tex2Dproj(sampler2D s, float4 c) { return tex2D(s, c.xy / c.w); }"},
    {"tex3Dproj", {"sampler3D", "float4"}, "float4 tex3Dproj(sampler3D s, float4 c) { return tex3D(s, c.xyz / c.w); }"},
    {"texRECT", {"sampler2D", "float2"}, "float4 texRECT(sampler2D s, float2 c) { return tex2D(s, c); }"},
    {"texRECT", {"sampler2D", "float2", "float2", "float2"},
     "float4 texRECT(sampler2D s, float2 c, float2 dx, float2 dy) { return tex2D(s, c, dx, dy); }"},
    {"texRECTproj", {"sampler2D", "float3"}, "float4 texRECTproj(sampler2D s, float3 c) { return tex2D(s, c.xy / c.z); }"},
    {"texRECTproj", {"sampler2D", "float4"}, "float4 texRECTproj(sampler2D s, float4 c) { return tex2D(s, c.xy / c.w); }"},
    // Depth comparisons on a sampler2DShadow: the reference depth travels
    // as the level of detail, and the translator turns the lookup into a
    // comparing one (every component the result, 1 passed, 0 failed).
    {"shadow2D", {"sampler2D", "float3"}, "float4 shadow2D(sampler2D s, float3 c) { return tex2Dlod(s, float4(c.xy, 0.0, c.z)); }"},
    {"shadow2Dproj", {"sampler2D", "float4"},
     "float4 shadow2Dproj(sampler2D s, float4 c) { return tex2Dlod(s, float4(c.xy / c.w, 0.0, c.z / c.w)); }"},
    // glslang computes ndh * m for the specular term instead of the power.
    {"lit", {"float", "float", "float"},
     "float4 lit(float ndl, float ndh, float m) {\n"
     "  float s = (ndl < 0.0 || ndh < 0.0) ? 0.0 : pow(max(ndh, 0.0), m);\n"
     "  return float4(1.0, max(ndl, 0.0), s, 1.0);\n"
     "}"},
};

// f4tex2D, h3texCUBE, x1tex1D, ... : lookups with a precision prefix and a
// component count, as (name, definition) pairs.
std::vector<std::pair<std::string, std::string>> typedLookupMacros() {
    static const char* kinds[] = {"tex1D",     "tex2D",     "tex3D",     "texCUBE",  "tex1Dproj",
                                  "tex2Dproj", "tex3Dproj", "texRECT",   "texRECTproj"};
    static const char* swizzles[] = {".x", ".xy", ".xyz", ""};
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* prefix : {"f", "h", "x"})
        for (int n = 1; n <= 4; ++n)
            for (const char* kind : kinds)
                out.emplace_back(prefix + std::to_string(n) + kind,
                                 "(s, c) (" + std::string(kind) + "(s, c)" + swizzles[n - 1] + ")");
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

size_t skipSpace(const std::string& s, size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The offset just past the bracket closing the one at `open`, or the end.
size_t pastClosing(const std::string& s, size_t open) {
    const char opening = s[open];
    const char closing = opening == '(' ? ')' : opening == '[' ? ']' : '}';
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == opening) ++depth;
        if (s[i] == closing && --depth == 0) return i + 1;
    }
    return s.size();
}

bool atLineStart(const std::string& s, size_t i) {
    while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) --i;
    return i == 0 || s[i - 1] == '\n';
}

// The end of the preprocessor line starting at `i`, continuations included.
size_t directiveEnd(const std::string& s, size_t i) {
    size_t end = std::min(s.find('\n', i), s.size());
    while (end < s.size() && end > i && (s[end - 1] == '\\' || (s[end - 1] == '\r' && s[end - 2] == '\\')))
        end = std::min(s.find('\n', end + 1), s.size());
    return end;
}

// True when `at` lies on a preprocessor line.
bool inDirective(const std::string& s, size_t at) {
    size_t begin = s.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    begin = s.find_first_not_of(" \t", begin);
    return begin < at && s[begin] == '#';
}

// A parameter's type in the form the library table uses: half and fixed
// are float to the front end, float1 is float, samplerRECT and
// sampler2DShadow are sampler2D.
std::string normalisedParameterType(const std::string& parameter) {
    for (const std::string& w : words(parameter)) {
        if (isQualifier(w)) continue;
        std::string type = w;
        if (type == "samplerRECT" || type == "sampler2DShadow") return "sampler2D";
        for (const std::string& prefix : {std::string("half"), std::string("fixed")})
            if (type.compare(0, prefix.size(), prefix) == 0) type = "float" + type.substr(prefix.size());
        if (type == "float1" || type == "int1" || type == "bool1") type.pop_back();
        return type;
    }
    return "";
}

const std::set<std::string>& libraryNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const LibraryFunction& f : kLibraryFunctions) all.insert(f.name);
        return all;
    }();
    return names;
}

bool isLibraryName(const std::string& name) { return libraryNames().count(name) != 0; }

// What a source declares at global scope: macro, struct, typedef and
// function names, and the parameter types of its functions named like a
// library function; and which library functions it mentions at all.
struct Declarations {
    std::set<std::string> names;
    std::multimap<std::string, std::vector<std::string>> functions;
    std::set<std::string> mentioned;

    bool definesFunction(const std::string& name, const std::vector<std::string>& parameters) const {
        auto range = functions.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == parameters) return true;
        return false;
    }

    // Notes the identifier text[begin, begin + length) if it names a
    // library function, or a typed lookup of one ("f4texRECT").
    void noteMention(const std::string& text, size_t begin, size_t length) {
        const char p = text[begin];
        const bool typed = length > 2 && (p == 'f' || p == 'h' || p == 'x') && text[begin + 1] >= '1' &&
                           text[begin + 1] <= '4';
        const size_t from = typed ? begin + 2 : begin;
        if (text[from] != 't' && text[from] != 'l' && text[from] != 's') return;  // every library name starts so
        for (const std::string& name : libraryNames())
            if (begin + length - from == name.size() && text.compare(from, name.size(), name) == 0)
                mentioned.insert(name);
    }
};

std::vector<std::string> parameterTypes(const std::string& text, size_t open, size_t close) {
    std::vector<std::string> parameters;
    size_t from = open + 1;
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k) {
        if (text[k] == '(' || text[k] == '[') ++depth;
        if (text[k] == ')' || text[k] == ']') --depth;
        if ((text[k] == ',' && depth == 0) || k + 1 == close) {
            const std::string type = normalisedParameterType(text.substr(from, k - from));
            if (!type.empty() && type != "void") parameters.push_back(type);
            from = k + 1;
        }
    }
    return parameters;
}

Declarations scanDeclarations(const std::string& text) {
    Declarations out;
    int braces = 0;
    std::string previous;  // the identifier just before, at global scope
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#' && atLineStart(text, i)) {
            const size_t end = directiveEnd(text, i);
            const std::vector<std::string> w = words(text.substr(i, end - i));
            if (w.size() >= 2 && w[0] == "define") out.names.insert(w[1]);
            for (const std::string& word : w) out.noteMention(word, 0, word.size());
            previous.clear();
            i = end;
            continue;
        }
        if (!isIdentChar(c) || std::isdigit(static_cast<unsigned char>(c))) {
            if (c == '{') ++braces;
            if (c == '}') --braces;
            if (!std::isspace(static_cast<unsigned char>(c))) previous.clear();
            ++i;
            continue;
        }
        const size_t begin = i;
        while (i < text.size() && isIdentChar(text[i])) ++i;
        out.noteMention(text, begin, i - begin);
        if (braces > 0) continue;
        const std::string word = text.substr(begin, i - begin);
        const size_t next = skipSpace(text, i);
        if (next < text.size() && text[next] == '(' && !previous.empty()) {
            // "TYPE name(" at global scope: a function definition or prototype.
            const size_t close = pastClosing(text, next);
            out.names.insert(word);
            if (isLibraryName(word)) out.functions.emplace(word, parameterTypes(text, next, close));
            previous.clear();
            continue;  // the parameter list is scanned on for mentions
        }
        if (previous == "struct") out.names.insert(word);
        if (previous == "typedef") {
            const size_t end = std::min(text.find(';', i), text.size());
            const std::vector<std::string> w = words(text.substr(begin, end - begin));
            if (!w.empty()) out.names.insert(w.back());
        }
        previous = word;
    }
    return out;
}

// The prelude: matrix packing, the fixed types and typed lookups, and the
// library functions the source mentions (each one costs the front end a
// function to compile), less what the source defines itself.
std::string prelude(const Declarations& user) {
    static const std::vector<std::pair<std::string, std::string>> lookups = typedLookupMacros();
    std::string out = "#pragma pack_matrix(row_major)\n";
    for (const auto& fixed : kFixedTypes)
        if (!user.names.count(fixed[0])) out += std::string("#define ") + fixed[0] + " " + fixed[1] + "\n";
    for (const LibraryFunction& f : kLibraryFunctions)
        if (user.mentioned.count(f.name) && !user.definesFunction(f.name, f.parameters)) out += std::string(f.text) + "\n";
    for (const auto& lookup : lookups)
        if (!user.names.count(lookup.first)) out += "#define " + lookup.first + lookup.second + "\n";
    return out;
}

// True when `at` lies within a parameter list.
bool insideParentheses(const std::string& s, size_t at) {
    int depth = 0;
    for (size_t i = at; i-- > 0;) {
        const char c = s[i];
        if (c == ')') ++depth;
        if (c == '(' && depth-- == 0) return true;
        if (depth == 0 && (c == ';' || c == '{' || c == '}')) return false;
    }
    return false;
}

// The offset of the ',' or ';' ending the declarator that starts at `i`
// (skipping an initialiser), or of the '}' closing the struct.
size_t declaratorEnd(const std::string& s, size_t i) {
    while (i < s.size() && s[i] != ',' && s[i] != ';' && s[i] != '}') {
        if (s[i] == '(' || s[i] == '[' || s[i] == '{')
            i = pastClosing(s, i);
        else
            ++i;
    }
    return i;
}

struct Edit {
    size_t at;
    size_t erase;
    std::string insert;
};

std::string applyEdits(const std::string& source, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::string out;
    size_t last = 0;
    for (const Edit& e : edits) {
        out.append(source, last, e.at - last);
        out += e.insert;
        last = e.at + e.erase;
    }
    out.append(source, last, std::string::npos);
    return out;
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

namespace {

// Declarations of the sampler type `type` become sampler2D, each
// declarator marked by the semantic `marker` (in front of its own semantic
// if it has one: "TVXRECT_TEXUNIT1").
std::string markSamplers(const std::string& source, const std::string& type, const std::string& marker) {
    if (source.find(type) == std::string::npos) return source;
    const std::string text = blankComments(source);
    std::vector<Edit> edits;
    size_t pos = 0;
    while ((pos = text.find(type, pos)) != std::string::npos) {
        const size_t end = pos + type.size();
        if ((pos > 0 && isIdentChar(text[pos - 1])) || (end < text.size() && isIdentChar(text[end]))) {
            pos = end;
            continue;
        }
        edits.push_back({pos, type.size(), "sampler2D"});
        if (inDirective(text, pos)) {  // a macro's text: no declarator to mark here
            pos = end;
            continue;
        }
        const bool parameter = insideParentheses(text, pos);
        size_t p = end;
        while (true) {
            // One declarator: a name, array sizes, and maybe a semantic.
            p = skipSpace(text, p);
            const size_t name = p;
            while (p < text.size() && isIdentChar(text[p])) ++p;
            if (p == name) break;  // a cast or a return type: nothing to mark
            size_t after = p;
            p = skipSpace(text, p);
            while (p < text.size() && text[p] == '[') {
                after = pastClosing(text, p);
                p = skipSpace(text, after);
            }
            bool marked = false;
            if (p < text.size() && text[p] == ':') {
                const size_t semantic = skipSpace(text, p + 1);
                size_t semanticEnd = semantic;
                while (semanticEnd < text.size() && isIdentChar(text[semanticEnd])) ++semanticEnd;
                const std::string word = text.substr(semantic, semanticEnd - semantic);
                if (!word.empty() && word != "register" && word != "packoffset") {
                    edits.push_back({semantic, 0, marker + "_"});
                    marked = true;
                }
            }
            if (!marked) edits.push_back({after, 0, " : " + marker});
            if (parameter) break;
            p = declaratorEnd(text, p);
            if (p >= text.size() || text[p] != ',') break;
            ++p;
        }
        pos = end;
    }
    return edits.empty() ? source : applyEdits(source, edits);
}

}  // namespace

std::string markRectangleSamplers(const std::string& source) { return markSamplers(source, "samplerRECT", "TVXRECT"); }

std::string markShadowSamplers(const std::string& source) { return markSamplers(source, "sampler2DShadow", "TVXSHADOW"); }

std::string applyCgShims(const std::string& source) {
    const std::string user = blankComments(source);
    return prelude(scanDeclarations(user)) + "#line 1\n" +
           propagateUniformIntoStructs(
               makeInitialisedGlobalsStatic(markShadowSamplers(markRectangleSamplers(source))));
}

}  // namespace cgshims
