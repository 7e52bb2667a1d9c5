#include "render/scene/RendererScriptFunctions.h"

#include "render/scene/ISceneRendererServices.h"
#include "render/scene/SceneRenderer.h"
#include "script/IScriptSystem.h"

namespace {

SceneRenderer* renderer(const ScriptCallFrame& frame) {
    return frame.contextAs<ISceneRendererServices>()->getSceneRenderer();
}

void setFog(Entity*, ScriptCallFrame& frame) {
    SceneRenderer* r = renderer(frame);
    if (!r) return;
    r->setFog(SceneRenderer::parseFogMode(frame.getString(0)), frame.getFloat(1), frame.getFloat(2),
              Vector3(frame.getFloat(3), frame.getFloat(4), frame.getFloat(5)));
}

void setVolumeFog(Entity*, ScriptCallFrame& frame) {
    SceneRenderer* r = renderer(frame);
    if (!r) return;
    r->setVolumeFog(SceneRenderer::parseFogMode(frame.getString(0)), frame.getFloat(1), frame.getFloat(2),
                    frame.getFloat(3), Vector3(frame.getFloat(4), frame.getFloat(5), frame.getFloat(6)));
}

void setAmbientColor(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = renderer(frame))
        r->setAmbientColor(Vector3(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2)));
}

void setStereoRendering(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = renderer(frame)) r->setStereo(frame.getBool(0));
}

void setInvertStereoRendering(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = renderer(frame)) r->setInvertStereo(frame.getBool(0));
}

}  // namespace

void registerRendererScriptFunctions(IScriptSystem& system, ISceneRendererServices& services) {
    system.registerFunction(Method("setFog", setFog,
                                   {ScriptString, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services));
    system.registerFunction(Method("setVolumeFog", setVolumeFog,
                                   {ScriptString, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat,
                                    ScriptFloat},
                                   {}, &services));
    system.registerFunction(Method("setAmbientColor", setAmbientColor, {ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services));
    system.registerFunction(Method("setStereoRendering", setStereoRendering, {ScriptBoolean}, {}, &services));
    system.registerFunction(Method("setInvertStereoRendering", setInvertStereoRendering, {ScriptBoolean}, {}, &services));
}
