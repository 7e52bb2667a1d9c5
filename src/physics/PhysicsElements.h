#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <functional>
#include <memory>

class RawTransformGroup;
class ScenegraphPhysicsContext;
struct HeightFieldDesc;

// The height field of a terrain node, or null for any other node: the
// terrain layer answers it, so bodies of terrain nodes collide with the
// terrain's own samples.
using HeightFieldSource = std::function<std::shared_ptr<const HeightFieldDesc>(RawTransformGroup&)>;

// The physics attributes of the scene file's TransformGroup, Shape and
// TerrainTransformGroup elements: rigid bodies ("static", "dynamic",
// "kinematic", "compound", "compoundChild" with their settings) and joint
// nodes ("joint" with its limits, drives and breaking). With addPhysics
// the new objects join the world when the file is read.
std::unique_ptr<I3DElementHandler> makePhysicsElementHandler(ScenegraphPhysicsContext* context,
                                                             HeightFieldSource heightFields = {});
