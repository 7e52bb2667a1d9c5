/*
 * Implements the listener and attribute bookkeeping of scene nodes: listeners are removed by first
 * match, and user attributes are looked up by exact name. Transform and world-transform events go
 * to a copy of the listener list, so a listener may unregister itself while it is being called.
 */
#include "scenegraph/ScenegraphNode.h"

#include <algorithm>
#include <array>

namespace {
template <typename T>
void removeFrom(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    // Only the first match is removed, so a listener added twice stays registered once after one
    // removal.
    if (it != list.end()) list.erase(it);
}

void notify(const std::vector<ActionListener*>& listeners, Entity* source, ActionEvent event, uint32_t marker) {
    if (listeners.empty()) return;
    // A listener may unregister itself while being told: a copy is told,
    // kept on the stack for the usual few so that moving nodes (the
    // physics write-back every frame) allocates nothing.
    constexpr size_t kOnStack = 8;
    if (listeners.size() <= kOnStack) {
        std::array<ActionListener*, kOnStack> copy;
        const size_t count = listeners.size();
        std::copy(listeners.begin(), listeners.end(), copy.begin());
        // The marker becomes the int first argument, and the second argument is always 0.
        for (size_t i = 0; i < count; ++i) copy[i]->actionPerformed(source, event, static_cast<int>(marker), 0);
        return;
    }
    const std::vector<ActionListener*> copy(listeners);
    for (ActionListener* l : copy) l->actionPerformed(source, event, static_cast<int>(marker), 0);
}
}  // namespace

ScenegraphNode::ScenegraphNode(const std::string& name, bool registerEntity) : Node(name, registerEntity) {
    // Adds this class's bit to those Node sets, so hasClassBits(ScenegraphNode::kClassBit) checks
    // in the script bindings accept the node.
    addClassBits(kClassBit);
}

void ScenegraphNode::removeTraversalListener(ITraversalListener* l) { removeFrom(m_traversalListeners, l); }
void ScenegraphNode::removeTransformListener(ActionListener* l) { removeFrom(m_transformListeners, l); }
void ScenegraphNode::removeWorldTransformListener(ActionListener* l) { removeFrom(m_worldTransformListeners, l); }

const UserAttribute* ScenegraphNode::getUserAttribute(const std::string& name) const {
    auto it = m_userAttributes.find(name);
    // The returned pointer points into the map. It stays valid until the attribute is removed or
    // the node goes, and a later set overwrites the value it shows.
    return it == m_userAttributes.end() ? nullptr : &it->second;
}

void ScenegraphNode::notifyTransformListeners(uint32_t marker) {
    notify(m_transformListeners, this, kTransformChangedEvent, marker);
}

void ScenegraphNode::notifyWorldTransformListeners(uint32_t marker) {
    notify(m_worldTransformListeners, this, kWorldTransformChangedEvent, marker);
}
