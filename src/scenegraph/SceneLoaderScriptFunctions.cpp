/*
 * Exposes the engine's scene loader to scripts as loadI3DFile. The path and physics flag go to the
 * loader taken from the services given at registration, and the script gets back the entity id of
 * the loaded root, or 0.
 */
#include "scenegraph/SceneLoaderScriptFunctions.h"

#include "scenegraph/I3DLoader.h"
#include "scenegraph/ISceneServices.h"
#include "scenegraph/ScenegraphScriptFunctions.h"
#include "scenegraph/TransformGroup.h"
#include "script/IScriptSystem.h"

namespace {

void loadI3DFile(Entity*, ScriptCallFrame& frame) {
    const char* path = frame.getString(0);
    const I3DLoader* loader = frame.contextAs<ISceneServices>()->getSceneLoader();
    // A missing path or a missing loader gives no root. The second argument defaults to true when
    // the script leaves it out.
    TransformGroup* root = path && loader ? loader->load(path, frame.getBool(1, true)) : nullptr;
    if (!root) {
        frame.setInt(0, 0);
        return;
    }
    // The subtree belongs to the script; unlinked at shutdown it goes too.
    adoptScenegraphScriptNode(root);
    frame.setInt(0, root->getId());
}

}  // namespace

void registerSceneLoaderScriptFunctions(IScriptSystem& system, ISceneServices& services) {
    system.registerFunction(
        Method("loadI3DFile", loadI3DFile, {ScriptString, ScriptBoolean}, {ScriptInteger}, &services).doc("path addPhysics", "Loads a scene file; returns the id of the new, unlinked root (0 on failure)."));
}
