/*
 * Drives one load of a scene file. Expat calls onStart and onEnd, which forward to startElement
 * and endElement. These match each tag against the kinds allowed inside the enclosing element and
 * keep a kind stack. Node elements are created and linked under the current parent through
 * m_parentStack; every other element goes to its handler. While parsing, handlers fill the
 * context's maps of files, materials, prototypes and nodes. parse must run before finish: after a
 * successful parse each distinct handler gets finish once, and finish then hands over the root.
 */
#include "scenegraph/i3d/I3DLoadContext.h"

#include "base/io/File.h"
#include "base/io/PathUtil.h"
#include "base/util/Log.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/Shape.h"
#include "scenegraph/TransformGroup.h"

#include <expat.h>

#include <cstring>

using namespace i3d;

namespace {

// Rotation attributes are given in degrees; applyCommonAttributes multiplies by this, so 90
// becomes about 1.5708 radians.
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

void XMLCALL onStart(void* data, const XML_Char* tag, const XML_Char** attributes) {
    static_cast<I3DLoadContext*>(data)->startElement(tag, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char*) { static_cast<I3DLoadContext*>(data)->endElement(); }

// Works for maps of owning pointers (RefPtr or unique_ptr): it returns the raw pointer and the map
// keeps ownership, so the result stays valid while the context lives.
template <typename Map, typename Key>
auto findIn(const Map& map, const Key& key) -> decltype(map.begin()->second.get()) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}

// For maps that already hold raw Node pointers; an absent key gives null.
template <typename Map, typename Key>
Node* findNode(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

I3DLoadContext::I3DLoadContext(const std::string& path, bool addPhysics, const SceneLoadServices& services,
                               std::array<I3DElementHandler*, K_COUNT> handlers,
                               std::array<I3DElementHandler*, K_COUNT> attributeHandlers)
    : m_path(path),
      m_sceneDirectory(pathutil::getDirectory(path)),
      m_addPhysics(addPhysics),
      m_services(services),
      m_handlers(handlers),
      m_attributeHandlers(attributeHandlers) {}

// Prototypes and the registered materials go with the context; the shapes
// that use them keep references of their own. A failed load destroys the
// root it built (m_root is still set).
I3DLoadContext::~I3DLoadContext() = default;

// The key is what plus reason, without the name, so only the first skipped "Material" with a given
// reason is logged even when later ones have other names.
void I3DLoadContext::noteSkipped(const char* what, const std::string& name, const char* reason) {
    const std::string key = std::string(what) + reason;
    if (!m_notedSkips.insert(key).second) return;
    logger() << "Warning: " << m_path << ": " << what << (name.empty() ? "" : " '" + name + "'") << " skipped, "
             << reason << "\n";
}

// The flag is set before stopping so that parse treats expat's resulting error as an abort, not a
// parse error. Outside parse m_parser is null and only the flag is set; startElement and
// endElement then ignore everything.
void I3DLoadContext::abort() {
    m_abort = true;
    if (m_parser) XML_StopParser(m_parser, XML_FALSE);
}

// The root takes m_sceneName at its first creation, so setSceneName must come before this call; a
// later setSceneName does not rename it.
TransformGroup* I3DLoadContext::getOrCreateRoot() {
    if (!m_root) {
        m_root = std::make_unique<TransformGroup>(m_sceneName);
        m_root->setObjectMask(0xffffffffu);
    }
    return m_root.get();
}

// ---- element dispatch ------------------------------------------------------

void I3DLoadContext::startElement(const char* tag, const char** attributes) {
    if (m_abort) return;
    // The tag is looked up only among the children of the enclosing kind, so a known tag in the
    // wrong place is not recognised.
    Kind found = K_EMPTY;
    for (Kind child : kindInfo(m_stack.back()).children) {
        if (std::strcmp(kindInfo(child).tag, tag) == 0) {
            found = child;
            break;
        }
    }
    // Unknown elements are still pushed, as K_EMPTY, so that their end pops exactly this entry.
    m_stack.push_back(found);
    if (found == K_EMPTY) return;
    const I3DAttributes a(attributes, found);
    // Node kinds never get start(); their handler is asked for createNode instead.
    if (isNodeKind(found)) {
        startNode(found, a);
        return;
    }
    if (I3DElementHandler* handler = m_handlers[found]) handler->start(found, *this, a);
}

void I3DLoadContext::endElement() {
    if (m_abort) return;
    // Every start pushed exactly one entry, so the top is the kind of the element now closing.
    const Kind kind = m_stack.back();
    if (isNodeKind(kind)) {
        // A node kind's handler may finish its node at the end (a terrain
        // is built once its layers are read).
        if (I3DElementHandler* handler = m_handlers[kind]) handler->end(kind, *this);
        // Pops the entry startNode pushed for this element, including the placeholder pushed when
        // no node was made.
        if (!m_parentStack.empty()) m_parentStack.pop_back();
    } else if (kind != K_EMPTY) {
        if (I3DElementHandler* handler = m_handlers[kind]) handler->end(kind, *this);
    }
    // The bottom K_DOCUMENT entry is never popped, so m_stack.back() stays valid even for
    // unbalanced input.
    if (m_stack.size() > 1) m_stack.pop_back();
}

// Top-level nodes go under m_root, which is null until something calls getOrCreateRoot; a node
// made then is registered but linked to no parent.
Node* I3DLoadContext::currentParent() const {
    return m_parentStack.empty() ? m_root.get() : m_parentStack.back();
}

// Order matters: common attributes first, then the name map (emplace keeps the first node of a
// name), then the link to the parent, and only then the attribute handler, which sees the node
// already in place.
void I3DLoadContext::startNode(Kind kind, const I3DAttributes& a) {
    I3DElementHandler* handler = m_handlers[kind];
    Node* node = handler ? handler->createNode(kind, *this, a) : nullptr;
    if (node) {
        applyCommonAttributes(kind, node, a);
        m_nodesByName.emplace(node->getName(), node);
        if (Node* parent = currentParent()) parent->addChild(node);
        if (I3DElementHandler* attributes = m_attributeHandlers[kind]) attributes->nodeCreated(kind, *this, *node, a);
    }
    // An element that makes nothing keeps the insertion point where it is,
    // so its children and the rest of the file keep their places.
    m_parentStack.push_back(node ? node : currentParent());
}

// Only nodes that are RawTransformGroups get these attributes; translation, rotation and scale
// apply only to TransformGroups and default to 0, 0 and 1.
void I3DLoadContext::applyCommonAttributes(Kind, Node* node, const I3DAttributes& a) {
    auto* group = asRawTransformGroup(node);
    if (!group) return;
    if (auto* tg = dynamic_cast<TransformGroup*>(group)) {
        Vector3 t(0, 0, 0), r(0, 0, 0), s(1, 1, 1);
        a.getFloats("translation", &t.x, 3);
        if (a.getFloats("rotation", &r.x, 3) > 0) r = r * kDegreesToRadians;
        a.getFloats("scale", &s.x, 3);
        tg->setComponents(t, r, s);
    }
    group->setVisible(a.getBoolFalse("visibility", true));
    if (a.has("oc") && a.getBoolFalse("oc", false))
        group->setTransformFlags(group->getTransformFlags() | RawTransformGroup::OCCLUDER);
    if (a.has("userAttrId")) m_nodesByUserAttrId.emplace(a.getInt("userAttrId", 0), node);
    if (a.has("clipDistance")) {
        const float clip = a.getFloat("clipDistance", RawTransformGroup::kDefaultClipDistance);
        // A negative clip distance is clamped to 0.
        group->setClipDistance(clip > 0.0f ? clip : 0.0f);
    }
    group->setObjectMask(a.getUint("objectMask", RawTransformGroup::kDefaultObjectMask));
    // nodeId wins over refId, and refId is read only when nodeId is absent; with emplace the first
    // node under an id keeps it.
    if (a.has("nodeId")) m_nodesById.emplace(a.getInt("nodeId", 0), node);
    else if (a.has("refId")) m_nodesById.emplace(a.getInt("refId", 0), node);
}

// ---- what the file shares ------------------------------------------------------

std::string I3DLoadContext::resolveFile(const I3DAttributes& a, const char* idAttribute,
                                        const char* nameAttribute) const {
    // When the id attribute is present the name attribute is never consulted, even if the id is
    // unknown and "" is returned.
    if (a.has(idAttribute)) {
        auto it = m_filesById.find(a.getInt(idAttribute, 0));
        return it == m_filesById.end() ? std::string() : it->second;
    }
    if (const char* name = a.get(nameAttribute)) {
        auto it = m_filesByName.find(name);
        return it == m_filesByName.end() ? std::string() : it->second;
    }
    return std::string();
}

// An id of 0 means no id: such a material is registered, and found, only by name.
void I3DLoadContext::registerMaterial(int materialId, const std::string& name, ShapeMaterial* material) {
    // A later material under a taken id or name is not registered (and so
    // freed unless something uses it).
    if (materialId != 0) m_materialsById.emplace(materialId, RefPtr<ShapeMaterial>(material));
    else m_materialsByName.emplace(name, RefPtr<ShapeMaterial>(material));
}

ShapeMaterial* I3DLoadContext::findMaterialById(int id) const { return findIn(m_materialsById, id); }
ShapeMaterial* I3DLoadContext::findMaterialByName(const std::string& name) const {
    return findIn(m_materialsByName, name);
}

// The context owns the prototypes; shapeId 0 files the shape by name, and a duplicate key drops
// the new shape at once.
void I3DLoadContext::registerPrototype(std::unique_ptr<Shape> shape, int shapeId, const std::string& name) {
    if (shapeId != 0) m_shapesById.emplace(shapeId, std::move(shape));
    else m_shapesByName.emplace(name, std::move(shape));
}

Shape* I3DLoadContext::findPrototypeById(int shapeId) const { return findIn(m_shapesById, shapeId); }
Shape* I3DLoadContext::findPrototypeByName(const std::string& name) const { return findIn(m_shapesByName, name); }

Node* I3DLoadContext::findNodeById(int id) const { return findNode(m_nodesById, id); }
Node* I3DLoadContext::findNodeByName(const std::string& name) const { return findNode(m_nodesByName, name); }
Node* I3DLoadContext::findNodeByUserAttributeId(int id) const { return findNode(m_nodesByUserAttrId, id); }

// Bones are looked up only in bindPendingSkins, so ids or names of nodes that appear later in the
// file still resolve.
void I3DLoadContext::bindSkinLater(Shape* shape, std::vector<int> boneIds) {
    m_pendingSkins.push_back({shape, std::move(boneIds), {}, true});
}

void I3DLoadContext::bindSkinLater(Shape* shape, std::vector<std::string> boneNames) {
    m_pendingSkins.push_back({shape, {}, std::move(boneNames), false});
}

// Each skin gets either all its bones or none: one id or name that finds no node, or a node that
// is not a transform group, empties the list. Example: ids {3, 7} with 7 unknown gives
// bindSkin({}). The list is cleared afterwards, so a second call binds nothing again.
void I3DLoadContext::bindPendingSkins() {
    for (const PendingSkin& pending : m_pendingSkins) {
        std::vector<RawTransformGroup*> bones;
        bool complete = true;
        const size_t count = pending.byIds ? pending.ids.size() : pending.names.size();
        for (size_t i = 0; i < count; ++i) {
            Node* node = pending.byIds ? findNodeById(pending.ids[i]) : findNodeByName(pending.names[i]);
            RawTransformGroup* bone = asRawTransformGroup(node);
            if (!bone) complete = false;
            bones.push_back(bone);
        }
        if (!complete) bones.clear();
        pending.shape->bindSkin(bones);
    }
    m_pendingSkins.clear();
}

// ---- parsing and the end of a load ----------------------------------------------------------

bool I3DLoadContext::parse(File& file) {
    m_parser = XML_ParserCreate(nullptr);
    if (!m_parser) {
        logger() << "Couldn't allocate memory for expat parser\n";
        return false;
    }
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, onStart, onEnd);
    // Read straight into the parser's buffer: no copy between the file
    // and the parser.
    constexpr int kChunk = 256 * 1024;
    for (;;) {
        if (file.hasError()) {
            logger() << "Read error\n";
            m_error = true;
            break;
        }
        // Expat hands out a buffer of kChunk bytes that file.read fills directly.
        void* buffer = XML_GetBuffer(m_parser, kChunk);
        if (!buffer) {
            logger() << "Couldn't allocate memory for expat parser\n";
            m_error = true;
            break;
        }
        const int64_t got = file.read(buffer, kChunk);
        if (got < 0) {
            logger() << "Read error\n";
            m_error = true;
            break;
        }
        // A final call, even with 0 bytes, lets expat report input that ends inside an element.
        const bool final = file.isEof() || got == 0;
        if (XML_ParseBuffer(m_parser, static_cast<int>(got), final) == XML_STATUS_ERROR) {
            // After abort(), XML_StopParser makes this call fail; that is not logged as a parse
            // error.
            if (!m_abort) {
                logger() << "Parse error at line "
                         << static_cast<unsigned long long>(XML_GetCurrentLineNumber(m_parser)) << ":\n"
                         << XML_ErrorString(XML_GetErrorCode(m_parser)) << "\n";
                m_error = true;
            }
            break;
        }
        // Also leaves when a handler aborted during a chunk that parsed without error.
        if (final || m_abort || m_error) break;
    }
    // m_parser is freed on every path after creation and reset to null so that a later abort()
    // does not touch it.
    XML_ParserFree(m_parser);
    m_parser = nullptr;
    if (m_abort || m_error) return false;
    // A handler installed for several kinds, or in both arrays, gets finish only once; the element
    // handlers go before the attribute handlers.
    std::set<I3DElementHandler*> finished;
    for (I3DElementHandler* handler : m_handlers)
        if (handler && finished.insert(handler).second) handler->finish(*this);
    for (I3DElementHandler* handler : m_attributeHandlers)
        if (handler && finished.insert(handler).second) handler->finish(*this);
    return true;
}

TransformGroup* I3DLoadContext::finish() {
    // A well-formed file without a Scene still yields an (empty) root.
    getOrCreateRoot();
    // After release m_root is null, so the destructor no longer frees the tree; the caller owns
    // it.
    return m_root.release();
}
