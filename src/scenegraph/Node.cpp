#include "scenegraph/Node.h"

#include "base/util/Log.h"
#include "scenegraph/RenderContext.h"

Node::Node(const std::string& name, bool registerEntity) : Entity(name, registerEntity) { addClassBits(kClassBit); }

Node::~Node() { destroyHierarchy(); }

void Node::destroyHierarchy() {
    // The render context must not keep pointing at a dead node.
    RenderContext::instance().onNodeDestroyed(this);
    if (m_parent) {
        const int index = m_parent->indexOfChild(this);
        if (index >= 0) m_parent->removeChildAt(index, true);
        m_parent = nullptr;
    }
    // Detach all children first so that each one's destructor does not
    // search and shrink this list (linear instead of quadratic).
    std::vector<Node*> children;
    children.swap(m_children);
    for (Node* child : children) child->m_parent = nullptr;
    // A parent owns its children.
    for (Node* child : children) destroyEntity(child);
}

void Node::removeChildAt(int index, bool) {
    if (index < 0 || index >= getNumChildren()) return;
    Node* child = m_children[index];
    m_children.erase(m_children.begin() + index);
    child->m_parent = nullptr;
}

int Node::addChild(Node* child) {
    if (!child) return -1;
    if (child->isSelfOrAncestorOf(this)) {
        logger() << "Error: link, can't link node '" << child->getName() << "' below itself or its descendant '"
                 << getName() << "'\n";
        return -1;
    }
    if (child->m_parent) child->m_parent->removeChildAt(child->m_parent->indexOfChild(child), false);
    child->m_parent = this;
    m_children.push_back(child);
    return getNumChildren() - 1;
}

Node* Node::getChildAt(int index) const {
    return index >= 0 && index < getNumChildren() ? m_children[index] : nullptr;
}

int Node::indexOfChild(const Node* child) const {
    // From the back: children being removed are most often recent ones.
    for (int i = getNumChildren() - 1; i >= 0; --i)
        if (m_children[i] == child) return i;
    return -1;
}

void Node::unlink() {
    if (m_parent) m_parent->removeChildAt(m_parent->indexOfChild(this), false);
}

bool Node::isSelfOrAncestorOf(const Node* node) const {
    for (const Node* n = node; n; n = n->m_parent)
        if (n == this) return true;
    return false;
}
