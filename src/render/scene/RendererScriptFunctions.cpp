#include "render/scene/RendererScriptFunctions.h"

#include "render/scene/SceneRenderer.h"
#include "script/IScriptSystem.h"

namespace {

void setFog(Entity*, ScriptCallFrame& frame) {
    SceneRenderer* r = SceneRenderer::getInstance();
    if (!r) return;
    r->setFog(SceneRenderer::parseFogMode(frame.getString(0)), frame.getFloat(1), frame.getFloat(2),
              Vector3(frame.getFloat(3), frame.getFloat(4), frame.getFloat(5)));
}

void setVolumeFog(Entity*, ScriptCallFrame& frame) {
    SceneRenderer* r = SceneRenderer::getInstance();
    if (!r) return;
    r->setVolumeFog(SceneRenderer::parseFogMode(frame.getString(0)), frame.getFloat(1), frame.getFloat(2),
                    frame.getFloat(3), Vector3(frame.getFloat(4), frame.getFloat(5), frame.getFloat(6)));
}

void setAmbientColor(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = SceneRenderer::getInstance())
        r->setAmbientColor(Vector3(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2)));
}

void setStereoRendering(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = SceneRenderer::getInstance()) r->setStereo(frame.getBool(0));
}

void setInvertStereoRendering(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = SceneRenderer::getInstance()) r->setInvertStereo(frame.getBool(0));
}

}  // namespace

void registerRendererScriptFunctions(IScriptSystem& system) {
    system.registerFunction(Method("setFog", setFog,
                                   {ScriptString, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, {}));
    system.registerFunction(Method("setVolumeFog", setVolumeFog,
                                   {ScriptString, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat,
                                    ScriptFloat},
                                   {}));
    system.registerFunction(Method("setAmbientColor", setAmbientColor, {ScriptFloat, ScriptFloat, ScriptFloat}, {}));
    system.registerFunction(Method("setStereoRendering", setStereoRendering, {ScriptBoolean}, {}));
    system.registerFunction(Method("setInvertStereoRendering", setInvertStereoRendering, {ScriptBoolean}, {}));
}
