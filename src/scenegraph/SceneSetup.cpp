#include "scenegraph/SceneSetup.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Camera.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/ScenegraphScriptFunctions.h"

TransformGroup* createSceneRoot() {
    auto* root = new TransformGroup("RootNode");
    RenderContext::instance().setRootNode(root);
    return root;
}

Camera* createDefaultCamera() {
    auto* camera = new Camera("default camera", 55.0f, 0.25f, 10000.0f);
    if (Node* root = RenderContext::instance().getRootNode()) root->addChild(camera);
    else adoptScenegraphScriptNode(camera);
    RenderContext::instance().setCamera(camera);
    return camera;
}

void destroyScene() {
    destroyScenegraphScriptNodes();
    // A root that scripts deleted already has left the render context.
    destroyEntity(RenderContext::instance().getRootNode());
    RenderContext::instance().reset();
}
