// tvanav: enciphers the navigation meshes of a scene file, or deciphers them.
//
//   tvanav [-key HEX] IN.i3d OUT.i3d
//       every NavigationMesh definition under Shapes becomes an
//       EncryptedNavigationMesh with the same name and shapeId
//   tvanav [-key HEX] -decipher IN.i3d OUT.i3d
//       every EncryptedNavigationMesh becomes a plain NavigationMesh
//
// The key is the archive key (32 hexadecimal digits, default: the engine's
// default key); a game that sets game.fileSystem.archiveKey uses its value.
// The meshes are read with the engine's own rules, so the enciphered copy
// holds exactly what the engine would have read from the plain one; a mesh
// the engine would refuse stops the tool.
#include "base/io/ArchiveKey.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/nav/NavigationMeshCodec.h"
#include "scenegraph/nav/NavigationMeshElements.h"

#include <tinyxml.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints the synopsis and returns 2, the status main exits with for bad arguments.
int usage() {
    std::fprintf(stderr,
                 "usage: tvanav [-key HEX] [-decipher] IN.i3d OUT.i3d\n"
                 "The key is 32 hexadecimal digits (default: the engine's default key).\n");
    return 2;
}

// An element's attributes in the form the engine's readers take.
class ElementAttributes {
public:
    // Collects every name and value first and only then takes their c_str pointers, because
    // growing m_texts may move the strings and leave earlier pointers dangling. The pointer list
    // ends with nullptr: for name="a" shapeId="3" it holds name, a, shapeId, 3, nullptr.
    explicit ElementAttributes(const TiXmlElement& element) {
        for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
            m_texts.push_back(a->Name());
            m_texts.push_back(a->Value());
        }
        for (const std::string& t : m_texts) m_pointers.push_back(t.c_str());
        m_pointers.push_back(nullptr);
    }
    // The attributes point into this object's strings, so they can be used only while the object
    // lives. readPlain uses them within the same full expression as the temporary.
    I3DAttributes get(int kind) const { return I3DAttributes(const_cast<const char**>(m_pointers.data()), kind); }

private:
    std::vector<std::string> m_texts;
    std::vector<const char*> m_pointers;
};

// Nine significant digits bring every float back exactly when it is read again, so 0.1f is written
// as 0.100000001 and the deciphered file keeps the mesh's values.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

std::string vector3(const Vector3& v) { return number(v.x) + " " + number(v.y) + " " + number(v.z); }

// Space-separated, and empty for a count of 0: {3, 7, 9} gives "3 7 9".
std::string ints(const int32_t* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(values[i]);
    return text;
}

// The plain element of a mesh, capacities equal to its contents.
TiXmlElement plainElement(const NavigationMesh& mesh, const std::string& shapeId) {
    TiXmlElement element("NavigationMesh");
    element.SetAttribute("name", mesh.getName().c_str());
    element.SetAttribute("shapeId", shapeId.c_str());
    element.SetAttribute("normal", vector3(mesh.getNormal()).c_str());
    element.SetAttribute("uaxis", vector3(mesh.getUAxis()).c_str());
    element.SetAttribute("vaxis", vector3(mesh.getVAxis()).c_str());
    element.SetAttribute("cubeSize", number(mesh.getCubeSize()).c_str());
    element.SetAttribute("vertices", mesh.getNumVertices());
    element.SetAttribute("nodes", mesh.getNumNodes());
    element.SetAttribute("edges", mesh.getIndexCapacity());
    TiXmlElement vertices("Vertices");
    for (int i = 0; i < mesh.getNumVertices(); ++i) {
        TiXmlElement v("v");
        v.SetAttribute("p", vector3(mesh.getVertex(i)).c_str());
        vertices.InsertEndChild(v);
    }
    element.InsertEndChild(vertices);
    TiXmlElement nodes("Nodes");
    for (int n = 0; n < mesh.getNumNodes(); ++n) {
        const INavigationMeshNode& source = mesh.getNode(n);
        TiXmlElement node("Node");
        node.SetAttribute("h", number(source.getHeight()).c_str());
        // Vertex indices and connections are both written with the node's index count, one
        // connection per index.
        node.SetAttribute("vi", ints(source.getVertexIndices(), source.getNumIndices()).c_str());
        node.SetAttribute("ci", ints(source.getConnections(), source.getNumIndices()).c_str());
        nodes.InsertEndChild(node);
    }
    element.InsertEndChild(nodes);
    return element;
}

// Feeds the reader in document order: it starts with the mesh's own attributes, then each v under
// Vertices and each Node under Nodes, and skips other children and tags. A reader that finishes
// without a mesh, or a mesh that checkNavigationMesh refuses, gives nullptr.
RefPtr<NavigationMesh> readPlain(const TiXmlElement& element) {
    NavigationMeshDefinitionReader reader;
    reader.start(ElementAttributes(element).get(0));
    for (const TiXmlElement* group = element.FirstChildElement(); group; group = group->NextSiblingElement()) {
        const std::string tag = group->ValueStr();
        for (const TiXmlElement* item = group->FirstChildElement(); item; item = item->NextSiblingElement()) {
            if (tag == "Vertices" && item->ValueStr() == "v") reader.addVertex(ElementAttributes(*item).get(0));
            if (tag == "Nodes" && item->ValueStr() == "Node") reader.addNode(ElementAttributes(*item).get(0));
        }
    }
    RefPtr<NavigationMesh> mesh = reader.finish();
    return mesh && checkNavigationMesh(*mesh) ? mesh : nullptr;
}

// Replaces the meshes under every Shapes element; the count, or -1 after a
// mesh that cannot be converted.
int convert(TiXmlElement& root, const ArchiveKey::Bytes& key, bool decipher) {
    // Counts the replacements across all Shapes elements. Only direct children of Shapes are
    // looked at, not deeper ones.
    int converted = 0;
    for (TiXmlElement* shapes = root.FirstChildElement("Shapes"); shapes;
         shapes = shapes->NextSiblingElement("Shapes")) {
        for (TiXmlElement* e = shapes->FirstChildElement(); e;) {
            // Taken before any replacement, because TinyXML's ReplaceChild deletes the element it
            // replaces and e cannot be used to step on afterwards.
            TiXmlElement* next = e->NextSiblingElement();
            const char* shapeId = e->Attribute("shapeId");
            const char* name = e->Attribute("name");
            if (!decipher && e->ValueStr() == "NavigationMesh") {
                RefPtr<NavigationMesh> mesh = readPlain(*e);
                // Returning -1 leaves the document half converted, but main then exits before
                // saving, so OUT is never written.
                if (!mesh) return -1;
                TiXmlElement enciphered("EncryptedNavigationMesh");
                enciphered.SetAttribute("name", mesh->getName().c_str());
                // The name comes from the mesh as it was read, and an element without shapeId gets
                // 0.
                enciphered.SetAttribute("shapeId", shapeId ? shapeId : "0");
                enciphered.SetAttribute("embedded", navmeshcodec::encipher(*mesh, key).c_str());
                shapes->ReplaceChild(e, enciphered);
                ++converted;
            } else if (decipher && e->ValueStr() == "EncryptedNavigationMesh") {
                std::string error;
                const char* embedded = e->Attribute("embedded");
                RefPtr<NavigationMesh> mesh =
                    navmeshcodec::decipher(name ? name : "", embedded ? embedded : "", key, error);
                if (!mesh) {
                    std::fprintf(stderr, "tvanav: navigation mesh '%s': %s\n", name ? name : "", error.c_str());
                    return -1;
                }
                // Refused without a message of its own, as when enciphering.
                if (!checkNavigationMesh(*mesh)) return -1;
                shapes->ReplaceChild(e, plainElement(*mesh, shapeId ? shapeId : "0"));
                ++converted;
            }
            e = next;
        }
    }
    return converted;
}

}  // namespace

int main(int argc, char** argv) {
    ArchiveKey::Bytes key = ArchiveKey::defaultKey();
    bool decipher = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // -key takes the next argument. A -key with nothing after it falls through to the dash
        // branch and ends in usage. Options and files may come in any order.
        if (arg == "-key" && i + 1 < argc) {
            if (!ArchiveKey::fromHex(argv[++i], key)) {
                std::fprintf(stderr, "tvanav: the key must be 32 hexadecimal digits\n");
                return 2;
            }
        } else if (arg == "-decipher") {
            decipher = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return usage();
    TiXmlDocument document;
    if (!document.LoadFile(files[0].c_str())) {
        std::fprintf(stderr, "tvanav: cannot read '%s': %s\n", files[0].c_str(), document.ErrorDesc());
        return 1;
    }
    TiXmlElement* root = document.RootElement();
    // A document without a root element is saved unchanged and reports 0 meshes.
    const int converted = root ? convert(*root, key, decipher) : 0;
    if (converted < 0) return 1;
    if (!document.SaveFile(files[1].c_str())) {
        std::fprintf(stderr, "tvanav: cannot write '%s'\n", files[1].c_str());
        return 1;
    }
    // A count of 1 gives "mesh", and any other count, 0 included, gives "meshes".
    std::printf("%d navigation mesh%s %s\n", converted, converted == 1 ? "" : "es",
                decipher ? "deciphered" : "enciphered");
    return 0;
}
