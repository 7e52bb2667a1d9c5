#pragma once
#include <map>

class IScriptSystem;
class RawTransformGroup;
class RefCounted;

using NodeMap = std::map<const RawTransformGroup*, RawTransformGroup*>;

// Copies a character set for a cloned subtree with its nodes mapped through
// the node map; sets `complete` false when a node it animates was not
// copied. Installed by the animation code; without it copies get no
// character set.
using CharacterSetCloner = RefCounted* (*)(RefCounted* source, const NodeMap& nodes, bool& complete);
void setCharacterSetCloner(CharacterSetCloner cloner);

// Deep copy of a transform subtree (clone and scene instancing).
class NodeCloner {
public:
    // The copy of `source`'s subtree, added to the source's parent when
    // linkToSameParent is set; null when cloning failed (logged). With
    // callOnCreate, each copy's "onCreate" script callback is called with
    // the copy's id (through `scripts`, which may be null).
    static RawTransformGroup* clone(RawTransformGroup& source, bool linkToSameParent, bool callOnCreate,
                                    IScriptSystem* scripts);
};
