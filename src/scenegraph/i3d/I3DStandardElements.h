#pragma once
#include "scenegraph/i3d/I3DElementHandler.h"

#include <memory>

class I3DLoader;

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
}  // namespace i3d
