#pragma once
// One load of a scene file: the element stack and its dispatch to the
// handlers, and what the elements of a file share (files, materials,
// mesh prototypes, nodes by id and name, pending skins and callbacks).

#include "base/util/RefPtr.h"
#include "scenegraph/SceneLoadServices.h"
#include "scenegraph/ShapeMaterial.h"
#include "scenegraph/i3d/I3DElementHandler.h"
#include "scenegraph/i3d/I3DElementKind.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class File;
struct XML_ParserStruct;
class I3DAttributes;
class Node;
class RawTransformGroup;
class Shape;
class TransformGroup;

class I3DLoadContext {
public:
    // `handlers` has one entry per kind (null: nobody reads the element),
    // `attributeHandlers` the reader of further node attributes per node
    // kind; the caller keeps them alive for the load.
    I3DLoadContext(const std::string& path, bool addPhysics, const SceneLoadServices& services,
                   std::array<I3DElementHandler*, i3d::K_COUNT> handlers,
                   std::array<I3DElementHandler*, i3d::K_COUNT> attributeHandlers = {});
    ~I3DLoadContext();

    bool parse(File& file);
    // The root of the new subtree (the caller owns it).
    TransformGroup* finish();
    std::vector<std::pair<int, std::string>> takeCallbacks() { return std::move(m_pendingCallbacks); }

    // ---- what handlers use ----
    const std::string& getPath() const { return m_path; }
    const std::string& getSceneDirectory() const { return m_sceneDirectory; }
    bool addsPhysics() const { return m_addPhysics; }
    const SceneLoadServices& getServices() const { return m_services; }
    // One warning per kind of skipped item and reason.
    void noteSkipped(const char* what, const std::string& name, const char* reason);
    // Stops reading the file; the load fails.
    void abort();

    void setSceneName(const std::string& name) { m_sceneName = name; }
    // The root TransformGroup, made by the Scene element (or at the end).
    TransformGroup* getOrCreateRoot();

    void addFile(int fileId, const std::string& path) { m_filesById.emplace(fileId, path); }
    void addFile(const std::string& name, const std::string& path) { m_filesByName.emplace(name, path); }
    // The path a file reference names (by id attribute, else by name
    // attribute); "" when unknown.
    std::string resolveFile(const I3DAttributes& a, const char* idAttribute, const char* nameAttribute) const;

    // The first material under an id or name stays registered.
    void registerMaterial(int materialId, const std::string& name, ShapeMaterial* material);
    ShapeMaterial* findMaterialById(int id) const;
    ShapeMaterial* findMaterialByName(const std::string& name) const;

    // Mesh prototypes the Shape elements copy; the first under an id or
    // name stays, later ones are dropped.
    void registerPrototype(std::unique_ptr<Shape> shape, int shapeId, const std::string& name);
    Shape* findPrototypeById(int shapeId) const;
    Shape* findPrototypeByName(const std::string& name) const;

    // Nodes of the file.
    Node* findNodeById(int id) const;
    Node* findNodeByName(const std::string& name) const;
    Node* findNodeByUserAttributeId(int id) const;
    void bindSkinLater(Shape* shape, std::vector<int> boneIds);
    void bindSkinLater(Shape* shape, std::vector<std::string> boneNames);
    void bindPendingSkins();
    void addCreateCallback(int nodeId, const std::string& function) { m_pendingCallbacks.emplace_back(nodeId, function); }

    void startElement(const char* tag, const char** attributes);
    void endElement();

private:
    Node* currentParent() const;
    void startNode(i3d::Kind kind, const I3DAttributes& a);
    void applyCommonAttributes(i3d::Kind kind, Node* node, const I3DAttributes& a);

    std::string m_path;
    std::string m_sceneDirectory;
    bool m_addPhysics;
    SceneLoadServices m_services;
    std::array<I3DElementHandler*, i3d::K_COUNT> m_handlers;
    std::array<I3DElementHandler*, i3d::K_COUNT> m_attributeHandlers;
    XML_ParserStruct* m_parser = nullptr;
    bool m_abort = false;
    bool m_error = false;
    std::vector<i3d::Kind> m_stack{i3d::K_DOCUMENT};
    std::string m_sceneName;
    std::unique_ptr<TransformGroup> m_root;
    std::vector<Node*> m_parentStack;  // per open node element: its node, or the parent when none was made

    std::unordered_map<int, std::string> m_filesById;
    std::unordered_map<std::string, std::string> m_filesByName;
    std::unordered_map<int, RefPtr<ShapeMaterial>> m_materialsById;
    std::unordered_map<std::string, RefPtr<ShapeMaterial>> m_materialsByName;
    std::unordered_map<int, std::unique_ptr<Shape>> m_shapesById;
    std::unordered_map<std::string, std::unique_ptr<Shape>> m_shapesByName;
    std::unordered_map<int, Node*> m_nodesById;
    std::unordered_map<int, Node*> m_nodesByUserAttrId;
    std::unordered_map<std::string, Node*> m_nodesByName;  // the first node of each name

    struct PendingSkin {
        Shape* shape;
        std::vector<int> ids;
        std::vector<std::string> names;
        bool byIds;
    };
    std::vector<PendingSkin> m_pendingSkins;
    std::vector<std::pair<int, std::string>> m_pendingCallbacks;  // node id, function
    std::set<std::string> m_notedSkips;
};
