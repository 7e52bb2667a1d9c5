#pragma once
#include "scenegraph/i3d/I3DElementKind.h"

#include <functional>
#include <memory>

class I3DAttributes;
class I3DLoadContext;
class Node;

// Reads the elements of some kinds of a scene file. One handler object
// lives for one load, so it may keep the state of the element it is
// reading; the load context holds what the whole file shares.
class I3DElementHandler {
public:
    virtual ~I3DElementHandler() = default;

    // For node kinds: the new node (the context applies the common node
    // attributes and links it), or null when the element makes nothing.
    virtual Node* createNode(i3d::Kind, I3DLoadContext&, const I3DAttributes&) { return nullptr; }
    // For node kinds, to a handler installed for extra node attributes:
    // the node another handler made, after its common attributes.
    virtual void nodeCreated(i3d::Kind, I3DLoadContext&, Node&, const I3DAttributes&) {}
    // The opening tag of an element of one of the handler's kinds.
    virtual void start(i3d::Kind, I3DLoadContext&, const I3DAttributes&) {}
    // Its closing tag.
    virtual void end(i3d::Kind, I3DLoadContext&) {}
    // After the whole file was read, before the root is handed out.
    virtual void finish(I3DLoadContext&) {}
};

using I3DElementHandlerFactory = std::function<std::unique_ptr<I3DElementHandler>()>;
