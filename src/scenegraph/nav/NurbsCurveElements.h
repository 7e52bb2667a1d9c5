#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <memory>

// Reads NurbsCurve elements with their cv children into curve prototypes
// (a Shape showing a SplineGeometry) that Shape elements copy.
std::unique_ptr<I3DElementHandler> makeNurbsCurveElementHandler();
