#include "scenegraph/SceneSetup.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Camera.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/ScenegraphScriptFunctions.h"

namespace {
int g_rootId = 0;
}

TransformGroup* createSceneRoot() {
    auto* root = new TransformGroup("RootNode");
    g_rootId = root->getId();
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
    // Looked up by id: a script may have deleted the root already.
    if (g_rootId) delete EntityRegistry::instance().lookup(g_rootId);
    g_rootId = 0;
    RenderContext::instance().reset();
}
