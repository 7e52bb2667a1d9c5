/*
 * Checks one scene file in a single expat pass followed by a reference pass. SceneRun receives
 * each start and end tag and keeps a stack of element kinds to decide what may stand where. It
 * checks attributes against the format table and records what each element defines: file,
 * material, shape and node ids and names. References are only collected during the parse and are
 * resolved in finish, since a scene may refer to something defined further down. File entries are
 * resolved on disk and mapped by id and name, so that materials can hand their custom shader's
 * path to the shared shader checker.
 */
#include "SceneChecker.h"

#include "CustomShaderChecker.h"
#include "ProblemReport.h"

#include "base/io/CaseInsensitivePathResolver.h"
#include "base/util/StringUtil.h"
#include "scenegraph/i3d/I3DAttributeTable.h"
#include "scenegraph/i3d/I3DElementKind.h"

#include <expat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

using namespace i3d;

namespace {

// Splits on any of the separator characters and drops empty pieces, so runs of separators count as
// one: "1, 2" with ", " gives "1" and "2", and "" gives nothing.
std::vector<std::string> splitValues(const std::string& text, const char* separators) {
    std::vector<std::string> values;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        std::string value = text.substr(start, end - start);
        if (!value.empty()) values.push_back(value);
        start = end + 1;
    }
    return values;
}

// Accepts only text that strtol or strtod consume to the end without a range error. strtol runs
// with base 0, so "0x1F" and "017" pass as whole numbers, while "1 " and "1e999" fail.
bool isNumber(const std::string& text, bool integer) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    if (integer) std::strtol(text.c_str(), &end, 0);
    else std::strtod(text.c_str(), &end);
    return end && *end == '\0' && errno == 0;
}

// Whether a form names numbers, and whole ones.
bool numericForm(const std::string& form, bool& integer) {
    // Judges by the wording of the form text. A form starting with "int" or "uint", or naming "
    // ints", is whole. One starting with "float" or "vec", or naming " floats", is numeric but may
    // be fractional. Any other form is not checked as a number.
    integer = form.rfind("int", 0) == 0 || form.rfind("uint", 0) == 0 || form.find(" ints") != std::string::npos ||
              form.find("comma-separated ints") != std::string::npos;
    return integer || form.rfind("float", 0) == 0 || form.rfind("vec", 0) == 0 ||
           form.find(" floats") != std::string::npos;
}

enum Category { kFiles, kMaterials, kShapes, kNodes, kCategoryCount };

// Only file, material and shape references have their own category; every other reference kind,
// node ones included, falls in kNodes.
Category categoryOf(AttributeRef ref) {
    switch (ref) {
        case AttributeRef::FileId: case AttributeRef::FileName: return kFiles;
        case AttributeRef::MaterialId: case AttributeRef::MaterialName: case AttributeRef::MaterialIdList:
        case AttributeRef::MaterialNameList: return kMaterials;
        case AttributeRef::ShapeId: case AttributeRef::ShapeName: return kShapes;
        default: return kNodes;
    }
}

// Id references hold numbers that are looked up in Definitions::ids; all other references are
// names looked up in Definitions::names.
bool byId(AttributeRef ref) {
    return ref == AttributeRef::FileId || ref == AttributeRef::MaterialId || ref == AttributeRef::MaterialIdList ||
           ref == AttributeRef::ShapeId || ref == AttributeRef::NodeId || ref == AttributeRef::NodeIdList;
}

const char* const kCategoryNames[kCategoryCount] = {"File", "Material", "mesh", "node"};

// A reference seen during the parse. It keeps its own line because finish runs after the parser,
// and with it the current line, is gone.
struct Reference {
    AttributeRef ref;
    std::string value;
    int line;
};

// What the scene defines, as one id set and one name set per Category.
struct Definitions {
    std::set<long> ids[kCategoryCount];
    std::set<std::string> names[kCategoryCount];
};

// One IndexedTriangleSet or IndexedFaceSet being read.
struct Mesh {
    bool open = false;
    bool faceSet = false;
    // A declared count of -1 means the element had no count attribute; the held counts are what
    // was actually read.
    long declaredVertices = -1, vertices = 0;
    int verticesLine = 0;
    long declaredTriangles = -1, triangles = 0;
    int trianglesLine = 0;
    long declaredSubsets = -1, subsets = 0;
    int subsetsLine = 0;
    struct Index {
        long value;
        int line;
    };
    std::vector<Index> indices;
    struct Range {
        long firstVertex, numVertices, firstIndex, numIndices;
        int line;
    };
    std::vector<Range> ranges;
};

class SceneRun {
public:
    SceneRun(const std::string& sceneDir, const std::string& gameRoot, CustomShaderChecker* shaders,
             const std::string& shownName, ProblemReport& report)
        : m_sceneDir(sceneDir), m_gameRoot(gameRoot), m_shaders(shaders), m_file(shownName), m_report(report) {
        // The document marker stays at the bottom of the stack, so the root element's parent is
        // K_DOCUMENT.
        m_stack.push_back(K_DOCUMENT);
    }

    bool parse(const std::string& text) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        // Kept so that line() can ask expat for the current line from inside the callbacks; it is
        // only valid until the parser is freed below.
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(
            parser,
            [](void* self, const char* tag, const char** attributes) {
                static_cast<SceneRun*>(self)->start(tag, attributes);
            },
            [](void* self, const char*) { static_cast<SceneRun*>(self)->end(); });
        // The whole text goes in as one final buffer, so every start and end callback runs inside
        // this call.
        const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
        if (!ok)
            problem(static_cast<int>(XML_GetCurrentLineNumber(parser)),
                    std::string("XML error: ") + XML_ErrorString(XML_GetErrorCode(parser)));
        XML_ParserFree(parser);
        return ok;
    }

    // Must run after parse, because it needs every definition in the whole file; it only reports
    // the lines stored with the references.
    void finish() {
        for (const Reference& r : m_references) checkReference(r);
    }

private:
    int line() const { return static_cast<int>(XML_GetCurrentLineNumber(m_parser)); }
    void problem(int at, const std::string& message) { m_report.add(m_file, at, message); }

    void start(const char* tag, const char** attributes) {
        const Kind parent = m_stack.back();
        Kind kind = K_EMPTY;
        // The tag must be one of the parent's allowed children; if several match, the last one
        // wins. An unknown tag, or any tag under a skipped element, becomes K_EMPTY and is still
        // pushed, so each end() has an entry to pop.
        if (parent != K_EMPTY)
            for (Kind child : kindInfo(parent).children)
                if (std::strcmp(kindInfo(child).tag, tag) == 0) kind = child;
        m_stack.push_back(kind);
        if (kind == K_EMPTY) {
            // Only the outermost skipped element is worth a line.
            if (parent == K_DOCUMENT)
                problem(line(), std::string("not a scene file: the root element is <") + tag + ">, not <i3D>");
            else if (parent != K_EMPTY)
                problem(line(), std::string("element <") + tag + "> is not allowed inside <" + kindInfo(parent).tag +
                                    "> (it is skipped with its content)");
            // Skipped elements get no attribute check and define nothing.
            return;
        }
        checkAttributes(kind, tag, attributes);
        element(kind, attributes);
    }

    void end() {
        const Kind kind = m_stack.back();
        // The bottom entry is never popped. Closing an ITS or IFS element ends its mesh and runs
        // the count and range checks.
        if (m_stack.size() > 1) m_stack.pop_back();
        if ((kind == K_ITS || kind == K_IFS) && m_mesh.open) finishMesh();
    }

    static const char* value(const char** attributes, const char* name) {
        for (const char** a = attributes; a[0]; a += 2)
            if (std::strcmp(a[0], name) == 0) return a[1];
        return nullptr;
    }

    void checkAttributes(Kind kind, const char* tag, const char** attributes) {
        const ElementDoc& doc = elementDoc(kind);
        auto required = [&](const std::vector<AttributeDoc>& list) {
            for (const AttributeDoc& a : list)
                if (std::strstr(a.form, "required") && !value(attributes, a.name))
                    problem(line(), std::string("<") + tag + "> lacks the required attribute '" + a.name + "'");
        };
        required(doc.attributes);
        // Records, per category, whether this element carries an id reference. Name references
        // wait in nameRefs until all the attributes have been seen.
        bool hasIdRef[kCategoryCount] = {};
        std::vector<Reference> nameRefs;
        for (const char** a = attributes; a[0]; a += 2) {
            const AttributeDoc* attribute = findAttribute(kind, a[0]);
            // An attribute that is not in the table for this kind is reported, and its value is
            // not checked.
            if (!attribute) {
                problem(line(), std::string("unknown attribute '") + a[0] + "' on <" + tag + ">");
                continue;
            }
            checkValue(*attribute, a[1]);
            // Only attributes the table marks as references are kept for finish; the others stop
            // after the value check.
            if (attribute->ref == AttributeRef::None) continue;
            const Reference r{attribute->ref, a[1], line()};
            if (byId(r.ref)) {
                hasIdRef[categoryOf(r.ref)] = true;
                m_references.push_back(r);
            } else {
                nameRefs.push_back(r);
            }
        }
        // A name is only used without the id of the same kind.
        for (const Reference& r : nameRefs)
            if (!hasIdRef[categoryOf(r.ref)]) m_references.push_back(r);
    }

    void checkValue(const AttributeDoc& attribute, const char* text) {
        const std::string form = attribute.form;
        bool integer = false;
        if (numericForm(form, integer)) {
            // Numbers may be separated by commas, spaces or both. The first bad piece ends the
            // check with one line that quotes the whole value.
            for (const std::string& v : splitValues(text, ", "))
                if (!isNumber(v, integer)) {
                    problem(line(), std::string("'") + attribute.name + "' holds '" + text + "', not " +
                                        (integer ? "whole numbers" : "numbers"));
                    return;
                }
            return;
        }
        // For a bool-true form, only "true" in any case is true, so other text is reported as
        // reading false; for a bool-false form it is the reverse. Either word, in any case,
        // passes.
        const bool isTrue = stringutil::equalsIgnoreCase(text, "true");
        const bool isFalse = stringutil::equalsIgnoreCase(text, "false");
        if (form.rfind("bool-true", 0) == 0 && !isTrue && !isFalse)
            problem(line(), std::string("'") + attribute.name + "=\"" + text +
                                "\"' reads as false: only \"true\" is true");
        else if (form.rfind("bool-false", 0) == 0 && !isTrue && !isFalse)
            problem(line(), std::string("'") + attribute.name + "=\"" + text +
                                "\"' reads as true: only \"false\" is false");
    }

    // Uses base 0, as isNumber does; a missing attribute, or text with no leading number, gives 0.
    static long number(const char* text) { return text ? std::strtol(text, nullptr, 0) : 0; }

    // Registers what the element defines and follows meshes.
    void element(Kind kind, const char** attributes) {
        const char* name = value(attributes, "name");
        switch (kind) {
            case K_I3D: {
                const char* version = value(attributes, "version");
                // Only "1.5" and "1.6", compared exactly, pass; a missing version attribute is not
                // reported here.
                if (version && std::strcmp(version, "1.5") != 0 && std::strcmp(version, "1.6") != 0)
                    problem(line(), std::string("version \"") + version +
                                        "\" is refused: the engine reads \"1.5\" and \"1.6\"");
                break;
            }
            case K_FILE: defineFile(attributes); break;
            case K_MATERIAL: {
                const long id = number(value(attributes, "materialId"));
                // A materialId of 0, or none, counts as no id, and then the name, if there is one,
                // defines the material; an element never defines both.
                if (id != 0) m_definitions.ids[kMaterials].insert(id);
                else if (name) m_definitions.names[kMaterials].insert(name);
                // Checked as soon as the material is read, so its shader File must appear earlier
                // in the file for the path to be found.
                checkCustomShader(attributes);
                break;
            }
            // These kinds share the shape ids and names; only ITS also opens a mesh to follow.
            case K_ITS: case K_NURBSCURVE: case K_PRECIPITATION: case K_NAVMESH_DEF: case K_ENCRYPTED_NAVMESH: {
                const long id = number(value(attributes, "shapeId"));
                if (id != 0) m_definitions.ids[kShapes].insert(id);
                else if (name) m_definitions.names[kShapes].insert(name);
                if (kind == K_ITS) startMesh(false);
                break;
            }
            case K_IFS:
                // IFS defines shapes by name only and opens a face-set mesh.
                if (name) m_definitions.names[kShapes].insert(name);
                startMesh(true);
                break;
            default: break;
        }
        if (isNodeKind(kind)) {
            if (name) m_definitions.names[kNodes].insert(name);
            // Each of the three id attributes that is present is parsed and added, even when it
            // reads 0.
            for (const char* id : {"nodeId", "refId", "userAttrId"})
                if (const char* text = value(attributes, id)) m_definitions.ids[kNodes].insert(number(text));
        }
        // Runs for every element while a mesh is open, so the vertices, triangles and subsets
        // below the ITS or IFS are counted; the mesh is closed in end().
        if (m_mesh.open) meshElement(kind, attributes);
    }

    void startMesh(bool faceSet) {
        // Resetting drops the counts and indices of any earlier mesh.
        m_mesh = Mesh();
        m_mesh.open = true;
        m_mesh.faceSet = faceSet;
    }

    void meshElement(Kind kind, const char** attributes) {
        const char* count = value(attributes, "count");
        switch (kind) {
            case K_ITS_VERTICES:
                // A missing count stores -1, so finishMesh skips the comparison.
                m_mesh.declaredVertices = count ? number(count) : -1;
                m_mesh.verticesLine = line();
                break;
            case K_ITS_V: case K_IFS_V: ++m_mesh.vertices; break;
            case K_TRIANGLES:
                m_mesh.declaredTriangles = count ? number(count) : -1;
                m_mesh.trianglesLine = line();
                break;
            case K_SUBSETS:
                m_mesh.declaredSubsets = count ? number(count) : -1;
                m_mesh.subsetsLine = line();
                break;
            case K_T: case K_F: {
                ++m_mesh.triangles;
                // 'vi' is split on spaces only, and each index is parsed in base 10; a missing
                // 'vi' gives no indices and so a wrong-count line.
                const std::vector<std::string> indices = splitValues(value(attributes, "vi") ? value(attributes, "vi") : "", " ");
                // The triangle or face has already been counted above, even when its indices are
                // rejected here.
                if (kind == K_T && indices.size() != 3)
                    problem(line(), "a triangle needs 3 vertex indices in 'vi' (it is skipped)");
                else if (kind == K_F && (indices.size() < 3 || indices.size() > 4))
                    problem(line(), "a face needs 3 or 4 vertex indices in 'vi' (it is skipped)");
                else
                    for (const std::string& index : indices) m_mesh.indices.push_back({std::strtol(index.c_str(), nullptr, 10), line()});
                break;
            }
            case K_SUBSET:
                ++m_mesh.subsets;
                // Missing subset attributes read as 0.
                m_mesh.ranges.push_back({number(value(attributes, "firstVertex")), number(value(attributes, "numVertices")),
                                         number(value(attributes, "firstIndex")), number(value(attributes, "numIndices")),
                                         line()});
                break;
            default: break;
        }
    }

    void finishMesh() {
        Mesh& m = m_mesh;
        m.open = false;
        auto compare = [&](long declared, long held, int at, const char* element, const char* what) {
            // Reports only when a count was declared and differs: count="4" with 6 vertices read
            // gives "holds 6 vertices (the rest are ignored)".
            if (declared < 0 || declared == held) return;
            problem(at, std::string("<") + element + "> declares count=\"" + std::to_string(declared) + "\" but holds " +
                            std::to_string(held) + " " + what +
                            (held > declared ? " (the rest are ignored)" : ""));
        };
        // Face sets skip the count comparisons.
        if (!m.faceSet) {
            compare(m.declaredVertices, m.vertices, m.verticesLine, "Vertices", "vertices");
            compare(m.declaredTriangles, m.triangles, m.trianglesLine, "Triangles", "triangles");
            compare(m.declaredSubsets, m.subsets, m.subsetsLine, "Subsets", "subsets");
        }
        // The loader keeps at most the declared number of vertices.
        const long usable = m.faceSet || m.declaredVertices < 0 ? m.vertices : std::min(m.vertices, m.declaredVertices);
        for (const Mesh::Index& index : m.indices)
            if (index.value < 0 || index.value >= usable)
                problem(index.line, "vertex index " + std::to_string(index.value) + " is out of range (" +
                                        std::to_string(usable) + " vertices)");
        // The indices available to subsets: three per triangle, capped by the declared triangle
        // count, so 10 triangles read with count="8" gives 24.
        const long indexCount = std::min(m.triangles, m.declaredTriangles < 0 ? m.triangles : m.declaredTriangles) * 3;
        for (const Mesh::Range& r : m.ranges) {
            // Negative starts or lengths, and ranges that end past the end, are reported; a range
            // ending exactly at usable passes.
            if (r.firstVertex < 0 || r.numVertices < 0 || r.firstVertex + r.numVertices > usable)
                problem(r.line, "subset vertices " + std::to_string(r.firstVertex) + "+" + std::to_string(r.numVertices) +
                                    " reach beyond the " + std::to_string(usable) + " vertices");
            if (r.firstIndex < 0 || r.numIndices < 0 || r.firstIndex + r.numIndices > indexCount)
                problem(r.line, "subset indices " + std::to_string(r.firstIndex) + "+" + std::to_string(r.numIndices) +
                                    " reach beyond the " + std::to_string(indexCount) + " indices");
        }
    }

    // Resolves a `File` path the way the loader does and checks it exists.
    void defineFile(const char** attributes) {
        const char* filename = value(attributes, "filename");
        if (!filename) return;
        std::string path = filename;
        std::string base = m_gameRoot;
        const char* relative = value(attributes, "relativePath");
        // Resolves from the scene's folder unless relativePath is "false" in any case; in that
        // case it resolves from the game root.
        if (!relative || !stringutil::equalsIgnoreCase(relative, "false")) {
            base = m_sceneDir;
            // Each leading "../" drops the last folder of the base: base "/g/maps/" with
            // "../tex/a.png" becomes base "/g/" with "tex/a.png".
            while (path.compare(0, 3, "../") == 0) {
                path.erase(0, 3);
                base.pop_back();
                const size_t slash = base.rfind('/');
                base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
            }
        }
        std::string resolved;
        const bool found = CaseInsensitivePathResolver::instance().resolve(base, path, resolved);
        if (!found) problem(line(), std::string("file '") + filename + "' not found");
        // A missing file is still defined, with an empty path, so references to it pass and its
        // custom shader check is skipped.
        const std::string hostPath = found ? resolved : "";
        // A fileId takes precedence, so a File with both an id and a name is registered by id
        // only; emplace keeps the first entry when an id or name repeats.
        if (const char* id = value(attributes, "fileId")) {
            m_definitions.ids[kFiles].insert(number(id));
            m_filesById.emplace(number(id), hostPath);
        } else if (const char* name = value(attributes, "name")) {
            m_definitions.names[kFiles].insert(name);
            m_filesByName.emplace(name, hostPath);
        }
    }

    void checkCustomShader(const char** attributes) {
        if (!m_shaders) return;
        std::string path;
        // customShaderId wins over customShader. An id or name with no earlier File leaves the
        // path empty.
        if (const char* id = value(attributes, "customShaderId")) {
            auto it = m_filesById.find(number(id));
            if (it != m_filesById.end()) path = it->second;
        } else if (const char* name = value(attributes, "customShader")) {
            auto it = m_filesByName.find(name);
            if (it != m_filesByName.end()) path = it->second;
        }
        if (path.empty()) return;  // a missing file or reference has its own line
        const std::string failure = m_shaders->check(path);
        // Only the file name after the last slash is shown.
        if (!failure.empty()) problem(line(), "custom shader '" + path.substr(path.rfind('/') + 1) + "' " + failure);
    }

    void checkReference(const Reference& r) {
        const Category category = categoryOf(r.ref);
        const bool list = r.ref == AttributeRef::MaterialIdList || r.ref == AttributeRef::MaterialNameList ||
                          r.ref == AttributeRef::NodeIdList;
        // Node id lists are split on spaces and material lists on commas. Each piece is trimmed of
        // spaces before lookup, so "1, 2" checks 1 and 2.
        const std::vector<std::string> values =
            list ? splitValues(r.value, r.ref == AttributeRef::NodeIdList ? " " : ",") : std::vector<std::string>{r.value};
        for (std::string v : values) {
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(' ') + 1);
            if (byId(r.ref)) {
                // Ids are compared as numbers, both parsed with base 0, so "0x10" matches a
                // definition written as 16.
                if (!m_definitions.ids[category].count(number(v.c_str())))
                    problem(r.line, std::string("no ") + kCategoryNames[category] + " with id " + v);
            } else if (!m_definitions.names[category].count(v)) {
                problem(r.line, std::string("no ") + kCategoryNames[category] + " named '" + v + "'");
            }
        }
    }

    std::string m_sceneDir;
    std::string m_gameRoot;
    CustomShaderChecker* m_shaders;
    std::string m_file;
    ProblemReport& m_report;
    XML_Parser m_parser = nullptr;
    // The kinds of the open elements, innermost last; K_EMPTY marks a skipped subtree.
    std::vector<Kind> m_stack;
    Definitions m_definitions;
    std::vector<Reference> m_references;
    // Resolved paths of File entries, empty when the file was not found, used for custom shader
    // lookups.
    std::map<long, std::string> m_filesById;
    std::map<std::string, std::string> m_filesByName;
    Mesh m_mesh;
};

}  // namespace

void SceneChecker::check(const std::string& hostPath, const std::string& shownName) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        m_report.add(shownName, 0, "cannot be read");
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const size_t slash = hostPath.rfind('/');
    // Keeps the trailing slash, or is empty for a bare file name, so that defineFile can append
    // paths to it directly.
    const std::string sceneDir = slash == std::string::npos ? std::string() : hostPath.substr(0, slash + 1);
    SceneRun run(sceneDir, m_gameRoot, m_shaders, shownName, m_report);
    // References are resolved only when the XML is well-formed; after a parse error the report
    // holds that error and the lines found before it.
    if (run.parse(text.str())) run.finish();
}
