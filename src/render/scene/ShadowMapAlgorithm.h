#pragma once
#include "base/3d/ConvexBody.h"
#include "base/3d/Matrix4.h"
#include "base/3d/Vector3.h"

#include <vector>

// The light camera of a shadow map, computed fresh for each light and
// frame. GL-free.
//
// Directional lights: an orthographic view along the light fitted to the
// focus body (the view frustum cut at the shadow distance and, without the
// warp, clipped by the receivers' and casters' boxes) plus the casters
// between it and the light, optionally warped by a perspective in light
// space so that texels near the camera are smaller. Spot lights: the
// light's cone. Point lights: six cameras of 90 degrees along the axes,
// one per face of a cube map.
class ShadowMapAlgorithm {
public:
    struct Box {
        Vector3 lo, hi;
        bool valid = false;
        void add(const Vector3& p);
    };

    struct DirectionalInput {
        Matrix4 cameraWorld;       // the viewer's world matrix
        Matrix4 cameraProjection;  // its projection (for the frustum's corners)
        float cameraNear = 0.1f;
        Vector3 lightDirection;  // where the light shines (the light's -Z)
        bool perspectiveWarp = false;  // the light's flag
        float shadowFarDistance = 100.0f;
        float shadowExtrusionDistance = 100.0f;
        float shadowPerspectiveParameter = 1.0f;
        Box receivers, casters;  // world boxes of the shapes that take part
    };

    struct Result {
        Matrix4 view, projection;
        float depthRange = 1.0f;  // d: 1, or the warp's far value
        bool warped = false;
        bool fitted = false;  // false: the initial look-at (nothing to fit)
    };

    // Storage reused from one light and frame to the next: with it the
    // computation allocates nothing once the buffers have grown.
    struct Workspace {
        ConvexBody body, casters;
        std::vector<Vector3> points, scratch;
    };

    // Cosine above which the warp is not used (light along the view).
    static constexpr float kWarpCos = 0.92f;
    // Cosine from which the light camera's up switches to the viewer's
    // third axis.
    static constexpr float kUpSwitchCos = 0.9f;

    // False when no finite camera can be made (zero direction, degenerate
    // view): the light is drawn unshadowed.
    static bool directional(const DirectionalInput& in, Result& out, Workspace& work);
    static bool directional(const DirectionalInput& in, Result& out) {
        Workspace work;
        return directional(in, out, work);
    }
    // The spot light's view and perspective (cone angle in degrees, near
    // 0.2, far `range`); false for a zero direction or no cone.
    static bool spot(const Matrix4& cameraWorld, const Vector3& position, const Vector3& direction,
                     float coneAngleDegrees, float range, Result& out);

    // Near plane of the point lights' face cameras.
    static constexpr float kPointNear = 0.1f;
    // The camera of cube face `face` (0 to 5: +X, -X, +Y, -Y, +Z, -Z) of a
    // point light: 90 degrees, aspect 1, near 0.1, far `range`, oriented
    // so that the face drawn into holds what a cube lookup along that
    // axis reads; depth range `range`. False for a face outside 0 to 5, a
    // range not beyond the near plane or a position that is not finite.
    static bool pointFace(const Vector3& position, int face, float range, Result& out);

    // A view matrix looking from `eye` along `forward` with `up`.
    static bool lookAt(const Vector3& eye, const Vector3& forward, const Vector3& up, Matrix4& view);
    // The light camera's up: the viewer's second axis, or its third when
    // the light runs nearly along the second.
    static Vector3 lightUp(const Matrix4& cameraWorld, const Vector3& direction);

    // The focus body's points after steps 4 and 5 (for tests and the debug
    // view), in world space.
    static const std::vector<Vector3>& focusPoints(const DirectionalInput& in, Workspace& work);
    static std::vector<Vector3> focusPoints(const DirectionalInput& in) {
        Workspace work;
        return focusPoints(in, work);
    }
    // The focus body itself: the view frustum clipped by the receivers' box
    // and cut at the shadow distance; empty for a degenerate view.
    static const ConvexBody& focusBody(const DirectionalInput& in, Workspace& work);

    // Whether every element of a matrix is finite.
    static bool finite(const Matrix4& m);

private:
    static void addCastersAbove(const DirectionalInput& in, const Matrix4& lightSpace, Workspace& work);
};
