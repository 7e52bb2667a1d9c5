/*
 * RenderView is the visibility walker's target. setCamera fixes the matrices, frustum and camera
 * world matrix. The walker then calls addShape and addLight, which file shapes as refractive or
 * not and record each light with its world sphere.
 */
#include "render/scene/RenderView.h"

#include "render/shader/Material.h"
#include "scenegraph/LightSource.h"
#include "scenegraph/RenderStatistics.h"
#include "scenegraph/Shape.h"

void RenderView::setCamera(const Matrix4& viewMatrix, const Matrix4& projectionMatrix, const Vector3& position) {
    view = viewMatrix;
    projection = projectionMatrix;
    cameraPosition = position;
    frustum.setFromMatrix(projection * view);
    // If the view matrix has no affine inverse, cameraWorld falls back to identity.
    if (!view.inverseAffine(frameInfo.cameraWorld)) frameInfo.cameraWorld.setIdentity();
}

void RenderView::clearLists() {
    shapes.clear();
    refractiveShapes.clear();
    lights.clear();
    shadowLights.clear();
}

void RenderView::addShape(Shape& shape, const Matrix4& world, float distance) {
    // A shape goes to refractiveShapes if any one of its materials has a refraction map.
    bool refractive = false;
    for (const RefPtr<ShapeMaterial>& m : shape.getMaterials())
        if (Material* material = asMaterial(m))
            if (material->hasRefractionMap()) refractive = true;
    VisibleShape v;
    v.shape = &shape;
    // Only the pointer is kept, so the caller's matrix must outlive the lists.
    v.world = &world;
    v.distance = distance;
    (refractive ? refractiveShapes : shapes).push_back(v);
}

void RenderView::addLight(LightSource& light, const Matrix4& world, float distance) {
    VisibleLight v;
    v.light = &light;
    v.world = &world;
    v.distance = distance;
    v.sphere = lightpasses::worldLightSphere(light, world);
    lights.push_back(v);
    // statistics may be unset, so it is checked first.
    if (statistics) statistics->lights += 1;
}
