#pragma once
// Which lights light a shape, grouped into the passes it is drawn with:
// up to four lights nearest first, a shadowed light alone in its pass,
// the others shared (a costly shared group of four is split in two).

#include "base/3d/BoundingSphere.h"
#include "base/3d/Matrix4.h"
#include "render/shader/MaterialRenderState.h"

#include <cstdint>

class LightSource;

// A light of a view's light list.
struct VisibleLight {
    LightSource* light = nullptr;
    const Matrix4* world = nullptr;
    float distance = 0.0f;  // camera distance
    BoundingSphere sphere;  // the light's volume in world space
};

struct LightPass {
    static const int kMaxLights = 4;
    MaterialLight lights[kMaxLights];
    int numLights = 0;
    bool shadowed = false;
};

struct ShapeLightPasses {
    static const int kMaxLights = 4;
    static const int kMaxPasses = 4;  // four lights at most, so four passes
    LightPass passes[kMaxPasses];
    int numPasses = 0;
};

namespace lightpasses {

const float kSpotCost = 0.3f;
const float kOtherCost = 0.24f;
const float kMaxSharedCost = 1.0f;
const float kShadowFarFactor = 1.5f;

// The light list order: ascending camera distance minus range.
void sortLights(VisibleLight* lights, int count);

// The light's volume for the list (range sphere; spot lights the sphere
// around the cone) in world space.
BoundingSphere worldLightSphere(LightSource& light, const Matrix4& world);

// Fills `out` for a shape with its world bounding sphere, shape flags and
// camera distance.
void select(const VisibleLight* lights, int count, const BoundingSphere& shapeSphere, uint32_t shapeFlags,
            float shapeDistance, float shadowQuality, ShapeLightPasses& out);

}  // namespace lightpasses
