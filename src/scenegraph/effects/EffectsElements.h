#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <memory>

// The scene file's particle systems and precipitation: ParticleSystem
// prototypes under Dynamics (with Gravity and Air), Dynamic nodes that
// instantiate them, and Precipitation under Shapes, which Shape nodes show.
std::unique_ptr<I3DElementHandler> makeEffectsElementHandler();
