// User attributes: typed values attached to the file's nodes; an
// "onCreate" script callback runs once the load has finished.

#include "base/util/StringUtil.h"
#include "scenegraph/ScenegraphNode.h"
#include "scenegraph/UserAttribute.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"

#include <cstring>

namespace i3d {
namespace {

// Attribute elements land on the node picked by the enclosing UserAttribute element. The end of
// that element clears the target, so Attribute elements outside one are ignored.
class UserAttributeHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        if (kind == K_USERATTRIBUTE) m_target = findTarget(context, a);
        else if (kind == K_ATTRIBUTE) addAttribute(context, a);
    }

    void end(Kind kind, I3DLoadContext&) override {
        if (kind == K_USERATTRIBUTE) m_target = nullptr;
    }

private:
    static Node* findTarget(const I3DLoadContext& context, const I3DAttributes& a) {
        // Lookup order is nodeId, then id, then name. A nodeId that matches no node gives null
        // without trying the other keys.
        if (a.has("nodeId")) return context.findNodeById(a.getInt("nodeId", 0));
        if (a.has("id")) {
            const int id = a.getInt("id", 0);
            // An id is tried first as a node id, then as a user-attribute id.
            if (Node* node = context.findNodeById(id)) return node;
            return context.findNodeByUserAttributeId(id);
        }
        if (const char* name = a.get("name")) return context.findNodeByName(name);
        return nullptr;
    }

    void addAttribute(I3DLoadContext& context, const I3DAttributes& a) {
        auto* node = dynamic_cast<ScenegraphNode*>(m_target);
        const char* name = a.get("name");
        const char* type = a.get("type");
        const char* value = a.get("value");
        // Nothing is set unless the target is a ScenegraphNode and name, type and value are all
        // present.
        if (!node || !name || !type || !value) return;
        UserAttribute attribute;
        // Only the exact text true gives a true boolean; any type name not listed below is stored
        // as a string.
        if (std::strcmp(type, "boolean") == 0) attribute = UserAttribute::makeBool(std::strcmp(value, "true") == 0);
        else if (std::strcmp(type, "integer") == 0) attribute = UserAttribute::makeInt(stringutil::parseInt(value));
        else if (std::strcmp(type, "float") == 0) attribute = UserAttribute::makeFloat(I3DAttributes::parseFloat(value));
        else if (std::strcmp(type, "scriptCallback") == 0) {
            attribute = UserAttribute::makeCallback(value);
            // An onCreate callback is both stored on the node as an attribute and queued on the
            // context under the node's id.
            if (std::strcmp(name, "onCreate") == 0) context.addCreateCallback(node->getId(), value);
        } else {
            attribute = UserAttribute::makeString(value);
        }
        node->setUserAttribute(name, attribute);
    }

    Node* m_target = nullptr;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeUserAttributeHandler() { return std::make_unique<UserAttributeHandler>(); }

}  // namespace i3d
