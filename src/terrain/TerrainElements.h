#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <memory>

class ITerrainServices;

// The scene file's terrain elements: TerrainTransformGroup (the node at
// its start, the terrain built at its end), its Layer, InfoLayer and
// DetailLayer, FoliageLayer and FoliageMultiLayer (with FoliageSubLayer)
// children; detail and foliage layers are made after the terrain, in
// element order.
std::unique_ptr<I3DElementHandler> makeTerrainElementHandler(ITerrainServices& services);
