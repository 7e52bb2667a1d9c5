#pragma once
#include "base/util/Entity.h"

#include <cstdint>
#include <string>
#include <vector>

// A node of the scene tree: a parent and an ordered list of children. A
// parent owns its children: destroying it destroys its subtree.
class Node : public Entity {
public:
    static constexpr uint32_t kClassBit = 0x2;

    explicit Node(const std::string& name, bool registerEntity = true);
    // Leaves the parent, then destroys the children.
    ~Node() override;

    const char* getClassName() const override { return "Node"; }

    // Unlinks the child at the index. `destroying` is true when the child
    // is being destroyed.
    virtual void removeChildAt(int index, bool destroying);
    // Moves the child under this node and returns its index; -1 when the
    // link would make a cycle (the child is this node or one of its
    // ancestors) or the child is null.
    virtual int addChild(Node* child);

    Node* getParent() const { return m_parent; }
    int getNumChildren() const { return static_cast<int>(m_children.size()); }
    Node* getChildAt(int index) const;
    const std::vector<Node*>& getChildren() const { return m_children; }
    int indexOfChild(const Node* child) const;
    // Removes this node from its parent without destroying it.
    void unlink();
    // True when this node is `node` or one of its ancestors.
    bool isSelfOrAncestorOf(const Node* node) const;

protected:
    // Leaves the parent and destroys the children; does
    // nothing the second time. Classes whose children or listeners may call
    // back into them call it first thing in their own destructor, while the
    // object is still whole.
    void destroyHierarchy();

private:
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
};
