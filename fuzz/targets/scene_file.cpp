// A scene file read by the loader with every standard element handler;
// materials come from a stand-in factory so the material elements run too.
// The character sets it builds then play every clip, the curves it
// builds are followed from end to end, paths are searched on its
// navigation meshes, and its particle systems and precipitation run a few
// frames with a camera that jumps about.
#include "FuzzSceneMaterials.h"
#include "FuzzSupport.h"
#include "base/util/Entity.h"
#include "base/util/EntityRegistry.h"
#include "scenegraph/I3DLoader.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/animation/CharacterSet.h"
#include "scenegraph/Node.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"
#include "scenegraph/nav/NavigationPath.h"
#include "scenegraph/Shape.h"
#include "scenegraph/effects/ParticleSystem.h"
#include "scenegraph/effects/Precipitation.h"
#include "scenegraph/nav/SplineGeometry.h"

#include <vector>

namespace {

// Plays every clip of every character set the file built, at its start,
// middle, end and before it, looping and not: bad keys surface in sampling.
void playCharacterSets() {
    std::vector<Entity*> sets;
    EntityRegistry::instance().collectByClassBits(CharacterSet::kClassBit, sets);
    for (Entity* entity : sets) {
        CharacterSet* set = asCharacterSet(entity);
        for (int clip = 0; clip < set->getNumClips() && clip < 8; ++clip) {
            CharacterSet::Track& track = *set->getTrack(clip % CharacterSet::kTrackCount);
            set->assignClip(track, clip);
            set->setEnabled(track, true);
            track.loop = (clip & 1) != 0;
            const float duration = set->getClip(clip)->getDuration();
            for (float time : {0.0f, duration * 0.5f, duration, -duration * 1.5f}) {
                set->setTime(track, time);
                set->update(16.0f);
            }
        }
    }
}

// Evaluates every curve a shape of the tree shows, inside and beyond its
// parameter range: bad tables surface in the search.
void followCurves(Node* node) {
    if (!node) return;
    if (const SplineGeometry* geometry = splineGeometryOf(node)) {
        const Spline& spline = geometry->getSpline();
        for (float t : {0.0f, 0.3f, 0.9996f, 1.0f, 1.7f, -0.4f}) {
            spline.evaluate(t);
            Spline::getOrientation(spline, Matrix4(), t, Vector3(0, 1, 0));
        }
    }
    if (NavigationMeshScenegraphNode* nav = asNavigationMeshNode(node)) {
        const NavigationMesh& mesh = nav->getMesh();
        NavigationPath path("fuzz");
        for (int i = 0; i + 1 < mesh.getNumVertices() && i < 8; ++i)
            if (path.build(nav, mesh.getVertex(i), mesh.getVertex(mesh.getNumVertices() - 1 - i)))
                path.getCurve()->evaluate(0.5f);
    }
    for (Node* child : node->getChildren()) followCurves(child);
}

// Steps every particle system and precipitation a shape of the tree shows.
void runEffects(Node* node) {
    if (!node) return;
    if (Shape* shape = asShape(node)) {
        Geometry* geometry = shape->getGeometry();
        ParticleSystem* particles = geometry && geometry->hasClassBits(ParticleSystem::kClassBit)
                                        ? static_cast<ParticleSystem*>(geometry)
                                        : nullptr;
        Precipitation* precipitation = asPrecipitation(geometry);
        Matrix4 camera;
        const Vector3 positions[] = {{0, 2, 5}, {1e9f, -3, 7}, {0, 0, 0}};
        for (const Vector3& at : positions) {
            camera.setTranslation(at);
            if (particles) {
                particles->update(16.0f);
                particles->step(16.0f, shape->getWorldTransform(), camera);
            }
            if (precipitation) precipitation->step(16.0f, shape->getWorldTransform(), camera);
        }
    }
    for (Node* child : node->getChildren()) runEffects(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    static fuzzsupport::FuzzMaterials materials;
    static const I3DLoader loader(SceneLoadServices{nullptr, &materials, nullptr});
    fuzzsupport::memoryFiles().files["scenes/fuzz.i3d"].assign(data, data + size);
    TransformGroup* root = loader.load("scenes/fuzz.i3d", true);
    playCharacterSets();
    followCurves(root);
    runEffects(root);
    destroyEntity(root);
    return 0;
}
