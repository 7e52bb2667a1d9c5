#pragma once
#include "base/3d/Vector3.h"
#include "scenegraph/nav/INavigationMeshNode.h"

// Polygons (nodes) over a shared vertex list, with the axes the path
// search projects on.
class INavigationMesh {
public:
    virtual ~INavigationMesh() = default;
    virtual int getNumVertices() const = 0;
    // Three floats per vertex.
    virtual const float* getVertices() const = 0;
    virtual int getNumNodes() const = 0;
    virtual const INavigationMeshNode& getNode(int index) const = 0;
    virtual Vector3 getNormal() const = 0;
    virtual Vector3 getUAxis() const = 0;
    virtual Vector3 getVAxis() const = 0;
    virtual float getCubeSize() const = 0;
};
