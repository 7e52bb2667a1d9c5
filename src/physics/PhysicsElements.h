#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <memory>

class ScenegraphPhysicsContext;

// The physics attributes of the scene file's TransformGroup, Shape and
// TerrainTransformGroup elements: rigid bodies ("static", "dynamic",
// "kinematic", "compound", "compoundChild" with their settings) and joint
// nodes ("joint" with its limits, drives and breaking). With addPhysics
// the new objects join the world when the file is read.
std::unique_ptr<I3DElementHandler> makePhysicsElementHandler(ScenegraphPhysicsContext* context);
