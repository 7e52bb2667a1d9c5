#pragma once
#include "scenegraph/i3d/I3DElementKind.h"

#include <vector>

// What every scene-file element means and which attributes it takes: the
// value form (with its unit), the default the loader applies and the
// meaning. The scene format reference is written from it and the validator
// checks files against it; a test keeps it in step with what the handlers
// read.
namespace i3d {

// What an attribute's value names elsewhere in the file.
enum class AttributeRef {
    None,
    FileId, FileName,                   // a `File` by fileId / name
    MaterialId, MaterialName,           // a `Material`
    MaterialIdList, MaterialNameList,   // comma-separated
    ShapeId, ShapeName,                 // a mesh or curve under `Shapes`
    NodeId, NodeIdList, NodeName,       // a scene node (nodeId, refId or userAttrId)
};

struct AttributeDoc {
    const char* name;
    const char* form;          // value form and unit, e.g. "vec3, degrees"
    const char* defaultValue;  // "" when absent means nothing / required
    const char* meaning;
    AttributeRef ref = AttributeRef::None;
};

struct ElementDoc {
    const char* summary = "";
    std::vector<AttributeDoc> attributes;
    bool nodeAttributes = false;     // the common scene node attributes apply
    bool physicsAttributes = false;  // the rigid body attributes apply
};

const ElementDoc& elementDoc(Kind kind);
// The attributes every scene node element reads, and the rigid body ones.
const std::vector<AttributeDoc>& commonNodeAttributes();
const std::vector<AttributeDoc>& physicsAttributes();
// Null when `kind` takes no attribute of that name.
const AttributeDoc* findAttribute(Kind kind, const char* name);

}  // namespace i3d
