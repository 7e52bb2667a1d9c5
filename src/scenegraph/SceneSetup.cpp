#include "scenegraph/SceneSetup.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/Camera.h"
#include "scenegraph/RenderContext.h"
#include "scenegraph/ScenegraphScriptFunctions.h"

#include <vector>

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
    // Nodes scripts took out of a scene and never deleted: every parentless
    // node left ends with its subtree.
    std::vector<Entity*> entities;
    EntityRegistry::instance().collectAll(entities);
    std::vector<int> orphans;
    for (Entity* e : entities)
        if (e->hasClassBits(Node::kClassBit) && !static_cast<Node*>(e)->getParent()) orphans.push_back(e->getId());
    // By id: destroying one orphan never destroys another (they have no
    // parent), but looking them up again keeps this safe regardless.
    for (int id : orphans) destroyEntity(EntityRegistry::instance().lookup(id));
}
