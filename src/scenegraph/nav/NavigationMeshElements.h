#pragma once
#include "base/util/RefPtr.h"
#include "scenegraph/i3d/I3DElementHandler.h"
#include "scenegraph/nav/NavigationMesh.h"

#include <memory>
#include <string>

class I3DAttributes;

// Reads one plain navigation mesh definition element by element, with the
// format's fill rules; the scene loader and the packing tool share it.
class NavigationMeshDefinitionReader {
public:
    // The NavigationMesh element; logs and reads nothing further when a
    // required attribute is missing.
    void start(const I3DAttributes& a);
    void addVertex(const I3DAttributes& a);
    void addNode(const I3DAttributes& a);
    // The mesh read (null when it was refused); the reader is then empty.
    RefPtr<NavigationMesh> finish() { return std::move(m_mesh); }
    int getShapeId() const { return m_shapeId; }

private:
    RefPtr<NavigationMesh> m_mesh;
    std::string m_name;
    int m_shapeId = 0;
};

// The mesh's indices checked against its data; false (logged, naming the
// mesh) when one is out of range.
bool checkNavigationMesh(const NavigationMesh& mesh);

// Reads navigation mesh definitions (plain and enciphered) under Shapes
// and the NavigationMesh scene nodes that place them.
std::unique_ptr<I3DElementHandler> makeNavigationMeshElementHandler();
