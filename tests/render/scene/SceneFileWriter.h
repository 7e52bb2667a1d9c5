#pragma once
// Writes meshes as "IndexedTriangleSet" elements of a scene file.

#include "scenegraph/TriangleSetData.h"

#include <string>

std::string triangleSetXml(const std::string& name, int shapeId, const TriangleSetData& data, bool tangents);
