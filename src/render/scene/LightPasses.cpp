/*
 * Orders a view's lights and splits the lights that reach one shape into the passes it is drawn
 * with. sortLights orders the list by camera distance minus range. select walks that order, takes
 * at most four non-ambient lights whose sphere touches the shape's sphere, and gives each
 * shadow-mapped light a pass of its own. The remaining lights share one pass, split into two
 * passes of two when four of them cost more than kMaxSharedCost.
 */
#include "render/scene/LightPasses.h"

#include "scenegraph/LightSource.h"
#include "scenegraph/Shape.h"

#include <algorithm>

namespace lightpasses {

void sortLights(VisibleLight* lights, int count) {
    // A stable insertion sort: view light lists are short, and it needs no
    // temporary buffer (stable_sort allocates one every frame).
    auto key = [](const VisibleLight& v) { return v.distance - v.light->getParameters().range; };
    // The strict < keeps equal keys in their order. For example, distance 20 with range 30 (key
    // -10) moves ahead of distance 5 with range 2 (key 3).
    for (int i = 1; i < count; ++i) {
        VisibleLight moving = lights[i];
        const float k = key(moving);
        int j = i;
        for (; j > 0 && k < key(lights[j - 1]); --j) lights[j] = lights[j - 1];
        lights[j] = moving;
    }
}

BoundingSphere worldLightSphere(LightSource& light, const Matrix4& world) {
    const BoundingSphere& local = light.getLightSphere();
    // Scaling the radius by the largest axis scale keeps the sphere around the light even under
    // non-uniform scale.
    return BoundingSphere(world.transformPoint(local.center()), local.radius() * world.getMaxAxisScale());
}

namespace {

MaterialLight materialLight(const VisibleLight& v) {
    MaterialLight m;
    m.light = v.light;
    const uint32_t flags = v.light->getParameters().flags;
    // A light that emits only specular light gets the specular-only slots.
    m.specularOnly = (flags & LightParameters::FLAG_SPECULAR) && !(flags & LightParameters::FLAG_DIFFUSE);
    return m;
}

bool reaches(const VisibleLight& v, const BoundingSphere& shape) {
    // Directional light has no position: it reaches everything, whatever
    // its range says.
    if (v.light->getParameters().type == LightParameters::DIRECTIONAL) return true;
    // Two spheres touch when the squared distance between their centres is at most (r1 + r2)²;
    // comparing squares needs no square root.
    const float r = v.sphere.radius() + shape.radius();
    return (v.sphere.center() - shape.center()).lengthSquared() <= r * r;
}

}  // namespace

void select(const VisibleLight* lights, int count, const BoundingSphere& shapeSphere, uint32_t shapeFlags,
            float shapeDistance, float shadowQuality, ShapeLightPasses& out) {
    out.numPasses = 0;
    LightPass shared;
    float sharedCost = 0.0f;
    int taken = 0;
    // At most four lights are taken, so the passes never exceed four: each shadowed light takes
    // one pass, and a shared group is split only when it holds all four.
    for (int i = 0; i < count && taken < ShapeLightPasses::kMaxLights; ++i) {
        const VisibleLight& v = lights[i];
        const LightParameters& p = v.light->getParameters();
        if (p.type == LightParameters::AMBIENT) continue;
        if (!reaches(v, shapeSphere)) continue;
        ++taken;
        bool own = (p.flags & LightParameters::FLAG_CAST_SHADOW_MAP) && shadowQuality != 0.0f &&
                   (shapeFlags & Shape::RECEIVES_SHADOWS);
        // The shape's nearest extent must lie within 1.5 × the shadow far distance. For example,
        // far 100, distance 160 and radius 20 give 140 ≤ 150, so the light gets its own pass.
        if (own && p.type == LightParameters::DIRECTIONAL)
            own = shapeDistance - shapeSphere.radius() <= kShadowFarFactor * p.shadowFarDistance;
        if (own) {
            LightPass& pass = out.passes[out.numPasses++];
            pass.numLights = 1;
            pass.shadowed = true;
            pass.lights[0] = materialLight(v);
        } else {
            shared.lights[shared.numLights++] = materialLight(v);
            // Four point lights cost 0.96, which fits one pass; one spot and three others cost
            // 1.02, which is split.
            sharedCost += p.type == LightParameters::SPOT ? kSpotCost : kOtherCost;
        }
    }
    if (shared.numLights == 0) return;
    if (shared.numLights == 4 && sharedCost > kMaxSharedCost) {
        for (int half = 0; half < 2; ++half) {
            LightPass& pass = out.passes[out.numPasses++];
            pass.shadowed = false;
            pass.numLights = 2;
            // The split keeps the sorted order: lights 0 and 1 in one pass, lights 2 and 3 in the
            // other.
            pass.lights[0] = shared.lights[half * 2];
            pass.lights[1] = shared.lights[half * 2 + 1];
        }
        return;
    }
    // The shared pass comes after the shadowed passes.
    out.passes[out.numPasses++] = shared;
}

}  // namespace lightpasses
