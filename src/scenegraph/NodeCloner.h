#pragma once
#include "scenegraph/ICharacterSet.h"

class IScriptSystem;
class RawTransformGroup;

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
