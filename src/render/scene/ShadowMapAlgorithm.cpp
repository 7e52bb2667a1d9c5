#include "render/scene/ShadowMapAlgorithm.h"

#include "base/3d/ConvexBody.h"
#include "base/3d/Projection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kMergeTolerance = 0.001f;
constexpr float kRayParallel = 0.0001f;
constexpr float kRayMinimum = 0.001f;
constexpr float kBoxGrowth = 0.001f;
// Extents below this are widened to it: a flat body still fits.
constexpr float kMinimumExtent = 1e-4f;
constexpr float kSpotNear = 0.2f;

bool finiteVector(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The scale-and-offset matrix mapping [lo, hi] onto [-1, 1] per axis.
Matrix4 fitMatrix(const Vector3& lo, const Vector3& hi) {
    Matrix4 m;
    for (int axis = 0; axis < 3; ++axis) {
        float a = lo[axis], b = hi[axis];
        if (b - a < kMinimumExtent) {
            const float middle = 0.5f * (a + b);
            a = middle - 0.5f * kMinimumExtent;
            b = middle + 0.5f * kMinimumExtent;
        }
        m[axis * 5] = 2.0f / (b - a);
        m[12 + axis] = -(b + a) / (b - a);
    }
    return m;
}

Matrix4 scaling(float x, float y, float z) {
    Matrix4 m;
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

void boxOf(const std::vector<Vector3>& points, const Matrix4& transform, bool projective, Vector3& lo, Vector3& hi) {
    lo = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    hi = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const Vector3& p : points) {
        const Vector3 q = projective ? transform.transformPointProjective(p) : transform.transformPoint(p);
        lo = Vector3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
        hi = Vector3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
}

}  // namespace

void ShadowMapAlgorithm::addCastersAbove(const DirectionalInput& in, const Matrix4& lightSpace, Workspace& work) {
    std::vector<Vector3>& points = work.points;
    // The rays of the focus points find casters only where a ray meets
    // them; a caster whose box the rays miss may still shade the body.
    // What of the casters' box lies over the body's light-space rectangle,
    // between the body and the light (within the extrusion distance), is
    // added too.
    Matrix4 toWorld;
    if (!in.casters.valid || !lightSpace.inverseAffine(toWorld)) return;
    Vector3 lo, hi;
    boxOf(points, lightSpace, false, lo, hi);
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = lightSpace.transformPoint(Vector3((i & 1) ? in.casters.hi.x : in.casters.lo.x,
                                                       (i & 2) ? in.casters.hi.y : in.casters.lo.y,
                                                       (i & 4) ? in.casters.hi.z : in.casters.lo.z));
    ConvexBody& casters = work.casters;
    casters.setFrustum(corners);
    casters.clip(Vector3(1, 0, 0), -lo.x);
    casters.clip(Vector3(-1, 0, 0), hi.x);
    casters.clip(Vector3(0, 1, 0), -lo.y);
    casters.clip(Vector3(0, -1, 0), hi.y);
    // Depth grows away from the light: the light is on the side of
    // smaller z.
    casters.clip(Vector3(0, 0, -1), hi.z);
    casters.clip(Vector3(0, 0, 1), -(lo.z - std::max(in.shadowExtrusionDistance, 0.0f)));
    casters.collectPoints(kMergeTolerance, work.scratch);
    for (const Vector3& p : work.scratch) points.push_back(toWorld.transformPoint(p));
}

void ShadowMapAlgorithm::Box::add(const Vector3& p) {
    if (!valid) {
        lo = hi = p;
        valid = true;
        return;
    }
    lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

bool ShadowMapAlgorithm::finite(const Matrix4& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

bool ShadowMapAlgorithm::lookAt(const Vector3& eye, const Vector3& forward, const Vector3& up, Matrix4& view) {
    Matrix4 world;
    if (!Matrix4::lookAlong(forward, up, world)) return false;
    world.setTranslation(eye);
    return world.inverseAffine(view);
}

Vector3 ShadowMapAlgorithm::lightUp(const Matrix4& cameraWorld, const Vector3& direction) {
    const Vector3 second = cameraWorld.getColumn(1).normalized();
    if (std::fabs(direction.dot(second)) >= kUpSwitchCos) return cameraWorld.getColumn(2).normalized();
    return second;
}

const ConvexBody& ShadowMapAlgorithm::focusBody(const DirectionalInput& in, Workspace& work) {
    ConvexBody& body = work.body;
    body.clear();
    Matrix4 view;
    if (!in.cameraWorld.inverseAffine(view)) return body;
    Matrix4 inverseViewProjection;
    if (!(in.cameraProjection * view).inverse(inverseViewProjection)) return body;
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = inverseViewProjection.transformPointProjective(
            Vector3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
    body.setFrustum(corners);
    // The body is clipped to where shadows can fall: the receivers' box.
    // (Clipping by the casters' box as well would drop ground that a
    // caster outside it darkens; the casters come in through the rays.)
    if (in.receivers.valid) body.clipByBox(in.receivers.lo, in.receivers.hi);
    // Keep what lies nearer than the shadow distance along the view.
    const Vector3 viewDirection = in.cameraWorld.getColumn(2).normalized() * -1.0f;
    const Vector3 eye = in.cameraWorld.getTranslation();
    body.clip(viewDirection * -1.0f, viewDirection.dot(eye) + in.shadowFarDistance);
    return body;
}

const std::vector<Vector3>& ShadowMapAlgorithm::focusPoints(const DirectionalInput& in, Workspace& work) {
    std::vector<Vector3>& points = work.points;
    focusBody(in, work).collectPoints(kMergeTolerance, points);
    const Vector3 light = in.lightDirection.normalized();

    // Casters between the body and the light: along the ray toward the
    // light, the first point inside the casters' (slightly grown) box.
    if (in.casters.valid) {
        const Vector3 ray = light * -1.0f;
        const Vector3 lo = in.casters.lo - Vector3(kBoxGrowth, kBoxGrowth, kBoxGrowth);
        const Vector3 hi = in.casters.hi + Vector3(kBoxGrowth, kBoxGrowth, kBoxGrowth);
        const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        const float offsets[6] = {-in.casters.lo.x, in.casters.hi.x, -in.casters.lo.y,
                                  in.casters.hi.y, -in.casters.lo.z, in.casters.hi.z};
        const size_t bodyPoints = points.size();
        for (size_t i = 0; i < bodyPoints; ++i) {
            const Vector3 p = points[i];
            for (int f = 0; f < 6; ++f) {
                const float along = normals[f].dot(ray);
                if (std::fabs(along) < kRayParallel) continue;
                const float t = std::min(-(normals[f].dot(p) + offsets[f]) / along, in.shadowExtrusionDistance);
                if (!(t >= kRayMinimum)) continue;
                const Vector3 q = p + ray * t;
                if (q.x >= lo.x && q.x <= hi.x && q.y >= lo.y && q.y <= hi.y && q.z >= lo.z && q.z <= hi.z) {
                    points.push_back(q);
                    break;
                }
            }
        }
    }
    return points;
}

bool ShadowMapAlgorithm::directional(const DirectionalInput& in, Result& out, Workspace& work) {
    out = Result();
    if (!finiteVector(in.lightDirection) || in.lightDirection.lengthSquared() <= 0.0f) return false;
    const Vector3 light = in.lightDirection.normalized();
    const Vector3 eye = in.cameraWorld.getTranslation();

    // The initial light camera: from the viewer along the light.
    if (!lookAt(eye, light, lightUp(in.cameraWorld, light), out.view) &&
        !lookAt(eye, light, Vector3(1.0f, 0.0f, 0.0f), out.view))
        return false;
    out.projection = scaling(1.0f, 1.0f, -1.0f);
    if (!in.receivers.valid || !in.casters.valid) return finite(out.view);

    std::vector<Vector3>& points = work.points;
    focusPoints(in, work);
    if (points.empty()) return finite(out.view);

    // Turn the map about the light's axis so that its y runs toward the
    // body point nearest the viewer: the view's depth then spreads along
    // one axis of the map. (A turn about y, as a literal reading would
    // have it, tilts the projection off the light's direction and moves
    // every shadow.)
    Matrix4 cameraView;
    if (!in.cameraWorld.inverseAffine(cameraView)) return false;
    size_t nearest = 0;
    float nearestZ = -FLT_MAX;
    for (size_t i = 0; i < points.size(); ++i) {
        const float z = cameraView.transformPoint(points[i]).z;
        if (z > nearestZ) {
            nearestZ = z;
            nearest = i;
        }
    }
    Vector3 towards = (out.projection * out.view).transformDirection(points[nearest] - eye);
    towards.z = 0.0f;
    towards = towards.lengthSquared() > 0.001f ? towards.normalized() : Vector3(0.0f, 1.0f, 0.0f);
    Matrix4 turn;
    turn[0] = towards.y;
    turn[4] = -towards.x;
    turn[1] = towards.x;
    turn[5] = towards.y;
    out.projection = turn * out.projection;
    addCastersAbove(in, out.projection * out.view, work);

    // The perspective warp, along the map's y (toward the viewer's depth),
    // so light rays stay parallel to the map's z: texels near the viewer
    // get smaller, far ones larger. Its eye sits n before the body's near
    // side; n grows with the parameter and the viewer's distance.
    const Vector3 cameraZ = in.cameraWorld.getColumn(2).normalized();
    if (in.perspectiveWarp && std::fabs(light.dot(cameraZ)) <= kWarpCos) {
        Vector3 lo, hi;
        boxOf(points, out.projection * out.view, false, lo, hi);
        const float z0 = std::fabs(nearestZ);
        const float n =
            in.shadowPerspectiveParameter * (std::sqrt(std::max(in.cameraNear * in.shadowFarDistance, 0.0f)) + z0);
        if (n > 0.0f && std::isfinite(n)) {
            const float e = std::max(hi.y - lo.y, kMinimumExtent);
            const float f = n + e;
            // (x, y, z) -> (x, z, -y): the warp's direction becomes the -Z a
            // GL frustum looks along; and back afterwards.
            Matrix4 toFrustum, fromFrustum;
            toFrustum[5] = 0.0f;
            toFrustum[10] = 0.0f;
            toFrustum[6] = -1.0f;  // y -> -z
            toFrustum[9] = 1.0f;   // z -> y
            fromFrustum[5] = 0.0f;
            fromFrustum[10] = 0.0f;
            fromFrustum[9] = -1.0f;  // z -> -y
            fromFrustum[6] = 1.0f;   // y -> z
            const Vector3 eyeAt(0.5f * (lo.x + hi.x), lo.y - n, 0.5f * (lo.z + hi.z));
            const Matrix4 warp = fromFrustum * projection::frustum(-1.0f, 1.0f, -1.0f, 1.0f, n, f) * toFrustum *
                                 Matrix4::translation(eyeAt * -1.0f);
            const Matrix4 warped = warp * out.projection;
            if (finite(warped)) {
                out.projection = warped;
                out.depthRange = f;
                out.warped = true;
            }
        }
    }

    // Fit everything into [-1, 1]. The initial z flip already makes depth
    // grow away from the light, as the lit passes compare it; a second
    // flip would turn the map inside out.
    Vector3 lo, hi;
    boxOf(points, out.projection * out.view, true, lo, hi);
    if (!finiteVector(lo) || !finiteVector(hi)) return false;
    out.projection = fitMatrix(lo, hi) * out.projection;
    out.fitted = true;
    return finite(out.projection) && finite(out.view);
}

bool ShadowMapAlgorithm::spot(const Matrix4& cameraWorld, const Vector3& position, const Vector3& direction,
                              float coneAngleDegrees, float range, Result& out) {
    out = Result();
    if (!finiteVector(direction) || direction.lengthSquared() <= 0.0f) return false;
    if (!(coneAngleDegrees > 0.0f && coneAngleDegrees < 180.0f) || !(range > kSpotNear) || !std::isfinite(range))
        return false;
    const Vector3 forward = direction.normalized();
    if (!lookAt(position, forward, lightUp(cameraWorld, forward), out.view) &&
        !lookAt(position, forward, Vector3(1.0f, 0.0f, 0.0f), out.view))
        return false;
    out.projection = projection::perspective(coneAngleDegrees, 1.0f, kSpotNear, range);
    out.depthRange = range;
    out.fitted = true;
    return finite(out.projection) && finite(out.view);
}

bool ShadowMapAlgorithm::pointFace(const Vector3& position, int face, float range, Result& out) {
    // The axis each face looks along and the up that puts the cube map's
    // texture coordinates where a lookup expects them.
    static const float kFaces[6][6] = {
        {1, 0, 0, 0, -1, 0}, {-1, 0, 0, 0, -1, 0}, {0, 1, 0, 0, 0, 1},
        {0, -1, 0, 0, 0, -1}, {0, 0, 1, 0, -1, 0}, {0, 0, -1, 0, -1, 0},
    };
    out = Result();
    if (face < 0 || face > 5 || !finiteVector(position) || !std::isfinite(range) || !(range > kPointNear))
        return false;
    const float* f = kFaces[face];
    if (!lookAt(position, Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5]), out.view)) return false;
    out.projection = projection::perspective(90.0f, 1.0f, kPointNear, range);
    out.depthRange = range;
    out.fitted = true;
    return finite(out.projection) && finite(out.view);
}
