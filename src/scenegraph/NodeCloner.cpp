/*
 * Deep-copies a transform subtree in stages. First nodes are copied with a source-to-copy map,
 * then skinned shapes are rebound to copied bones (copying the skeleton beside the original when
 * it lies outside), then character sets are cloned, with failure destroying the copy. After that
 * the copy is linked, physics is added to the world and onCreate callbacks run. The root is
 * returned by looking its id up again.
 */
#include "scenegraph/NodeCloner.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "base/util/RefCounted.h"
#include "scenegraph/PhysicsObject.h"
#include "scenegraph/Shape.h"
#include "script/IScriptSystem.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Copies the subtree without recursion (deep chains are common in
// skeletons), recording source -> copy for every node.
RawTransformGroup* copySubtree(const RawTransformGroup& source, NodeMap& nodes,
                               std::vector<std::pair<const Shape*, Shape*>>& shapes,
                               std::vector<RawTransformGroup*>& order) {
    // The root is copied before the loop, so each pass only copies the children of the popped
    // node.
    RawTransformGroup* root = source.createCopy();
    std::vector<std::pair<const RawTransformGroup*, RawTransformGroup*>> stack{{&source, root}};
    while (!stack.empty()) {
        const auto item = stack.back();
        stack.pop_back();
        // Every source node, including those copied later for a skeleton, gets an entry; bones,
        // geometry and character sets are remapped through this map.
        nodes[item.first] = item.second;
        order.push_back(item.second);
        if (item.first->hasClassBits(Shape::kClassBit))
            shapes.emplace_back(static_cast<const Shape*>(item.first), static_cast<Shape*>(item.second));
        const auto& children = item.first->getChildren();
        std::vector<std::pair<const RawTransformGroup*, RawTransformGroup*>> pending;
        for (Node* c : children) {
            RawTransformGroup* child = asRawTransformGroup(c);
            // Children that are not transform groups are not copied.
            if (!child) continue;
            RawTransformGroup* copy = child->createCopy();
            item.second->addChild(copy);
            pending.emplace_back(child, copy);
        }
        // Reverse so that children are visited in order.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) stack.push_back(*it);
    }
    return root;
}

bool mapBones(const Shape& source, const NodeMap& nodes, std::vector<RawTransformGroup*>& mapped) {
    mapped.clear();
    for (RawTransformGroup* bone : source.getBones()) {
        auto it = nodes.find(bone);
        if (it != nodes.end()) mapped.push_back(it->second);
    }
    // True only when every bone has a copy; missing bones are dropped from `mapped`.
    return mapped.size() == source.getBones().size();
}

}  // namespace


RawTransformGroup* NodeCloner::clone(RawTransformGroup& source, bool linkToSameParent, bool callOnCreate,
                                     IScriptSystem* scripts) {
    NodeMap nodes;
    std::vector<std::pair<const Shape*, Shape*>> shapes;
    std::vector<RawTransformGroup*> copies;
    RawTransformGroup* root = copySubtree(source, nodes, shapes, copies);

    // Skinned shapes follow the copied bones; when the skeleton lies outside
    // the cloned subtree, it is copied beside the original.
    for (auto& pair : shapes) {
        const Shape& from = *pair.first;
        Shape& to = *pair.second;
        // Only geometry the copy holds apart from the source is remapped; shared geometry is left
        // pointing at the original nodes.
        if (to.getGeometry() && to.getGeometry() != from.getGeometry()) to.getGeometry()->followCopiedNodes(nodes);
        if (from.getBones().empty()) continue;
        std::vector<RawTransformGroup*> mapped;
        mapBones(from, nodes, mapped);
        RawTransformGroup* firstBone = from.getBones()[0];
        // The skeleton is copied only when no bone at all was found, not on a partial match. The
        // first bone's subtree goes under that bone's parent and joins `nodes` and `copies`, so
        // its physics and callbacks are handled below.
        if (mapped.empty() && firstBone->getParent()) {
            std::vector<std::pair<const Shape*, Shape*>> moreShapes;
            RawTransformGroup* skeleton = copySubtree(*firstBone, nodes, moreShapes, copies);
            firstBone->getParent()->addChild(skeleton);
            mapBones(from, nodes, mapped);
        }
        // A shape still missing bones loses its skinned flag instead of being bound to a partial
        // skeleton.
        if (mapped.size() != from.getBones().size()) {
            to.clearShapeFlags(Shape::SKINNED);
            logger() << "Skinned shape cloning failed. Not all transforms have been cloned: " << from.getName()
                     << "\n";
        } else {
            to.bindSkin(mapped);
        }
    }

    // Character sets need the complete node map; done before any script
    // callback can delete a copy.
    for (auto& entry : nodes) {
        // This loop covers the whole map, skeleton copies included.
        ICharacterSet* set = entry.first->getCharacterSet();
        // The copy of a bound node is already bound when its set was
        // cloned for an earlier node.
        if (!set || entry.second->getCharacterSet()) continue;
        bool complete = true;
        ICharacterSet* copySet = set->cloneFor(nodes, complete);
        // A failed set destroys the copied root with its subtree and makes clone return null.
        if (!complete || !copySet) {
            logger() << "CharacterSet cloning failed. Not all transforms have been cloned: " << entry.first->getName()
                     << "\n";
            destroyEntity(root);
            return nullptr;
        }
    }
    // The id is kept because a script callback may destroy the root; the final lookup then returns
    // null.
    const int rootId = root->getId();
    if (linkToSameParent && source.getParent()) source.getParent()->addChild(root);

    // This runs for every copy only after the copy is complete and linked.
    for (RawTransformGroup* copy : copies) copy->getPhysicsObject()->addToWorld();

    if (callOnCreate && scripts) {
        // Collected first: a callback may delete nodes.
        std::vector<std::pair<int, std::string>> calls;
        for (RawTransformGroup* copy : copies) {
            // Only a script-callback attribute with a nonempty function name is called.
            const UserAttribute* a = copy->getUserAttribute("onCreate");
            if (a && a->type == UserAttribute::SCRIPT_CALLBACK && !a->stringValue.empty())
                calls.emplace_back(copy->getId(), a->stringValue);
        }
        for (const auto& call : calls) {
            // Skips copies that an earlier callback destroyed.
            if (!EntityRegistry::instance().lookup(call.first)) continue;
            ScriptCallFrame frame;
            frame.addInt(call.first);
            scripts->callFunction(call.second, frame, 1, 0, IScriptSystem::kNoReference);
        }
    }

    // The static_cast relies on this id having named the root copy.
    return static_cast<RawTransformGroup*>(EntityRegistry::instance().lookup(rootId));
}
