#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <cstdint>
#include <memory>

class I3DAttributes;
class I3DLoadContext;
class I3DLoader;
class Shape;

// The handlers of the scene graph's own elements, one file each; the
// loader installs them all.
namespace i3d {
std::unique_ptr<I3DElementHandler> makeDocumentHandler();       // i3D, Scene, File
std::unique_ptr<I3DElementHandler> makeMaterialHandler();       // Material and its maps
std::unique_ptr<I3DElementHandler> makeTriangleSetHandler();    // IndexedTriangleSet
std::unique_ptr<I3DElementHandler> makeFaceSetHandler();        // IndexedFaceSet
std::unique_ptr<I3DElementHandler> makeNodeHandler();           // TransformGroup, Shape, Camera, Light
std::unique_ptr<I3DElementHandler> makeUserAttributeHandler();  // UserAttribute, Attribute
std::unique_ptr<I3DElementHandler> makeAnimationHandler();      // CharacterSet and AnimationSet with clips
// Elements of subsystems not loaded in this build: one warning per kind.
std::unique_ptr<I3DElementHandler> makeSkippedElementHandler();
// Rigid bodies and joints of nodes when no physics reads them: noted once.
std::unique_ptr<I3DElementHandler> makeSkippedPhysicsHandler();

void installStandardElementHandlers(I3DLoader& loader);

// Sets or clears a shape flag from a bool-true attribute when it is given.
void readShapeFlag(Shape& shape, const I3DAttributes& a, const char* attribute, uint32_t bit);
// Adds the materials of a comma-separated list of material ids; unknown
// ids are logged.
void addMaterialsById(I3DLoadContext& context, Shape& shape, const char* ids);
}  // namespace i3d
