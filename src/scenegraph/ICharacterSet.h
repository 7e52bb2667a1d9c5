#pragma once
#include "base/util/RefCounted.h"

#include <map>

class RawTransformGroup;

// Source node -> its copy, for a cloned subtree.
using NodeMap = std::map<const RawTransformGroup*, RawTransformGroup*>;

// What a node knows of the character set animating it. Every bound node
// holds a counted reference; the animation code implements it.
class ICharacterSet : public RefCounted {
public:
    // The node is going away or is bound to another set: stop animating it
    // (the caller releases its reference afterwards).
    virtual void unbindNode(RawTransformGroup* node) = 0;
    // A new set for a cloned subtree, sharing this one's clips, bound to the
    // copies of this set's nodes. `complete` becomes false (and null is
    // returned) when a node this set animates was not copied.
    virtual ICharacterSet* cloneFor(const NodeMap& nodes, bool& complete) = 0;
    // The script id of the set.
    virtual int getEntityId() const = 0;
};
