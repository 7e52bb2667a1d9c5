/*
 * Registers script functions that forward fog, volume fog, ambient colour, clear colour and stereo
 * settings to the scene renderer. At each call, the renderer is fetched through the services
 * object given at registration. A handler does nothing if the services return no renderer.
 */
#include "render/scene/RendererScriptFunctions.h"

#include "render/scene/ISceneRendererServices.h"
#include "render/scene/SceneRenderer.h"
#include "script/IScriptSystem.h"

namespace {

// The frame's context is the &services pointer given to Method at registration, read back here as
// ISceneRendererServices.
SceneRenderer* renderer(const ScriptCallFrame& frame) {
    return frame.contextAs<ISceneRendererServices>()->getSceneRenderer();
}

void setFog(Entity*, ScriptCallFrame& frame) {
    SceneRenderer* r = renderer(frame);
    if (!r) return;
    // Arguments are read by position: 0 is the mode string, 1 is start or density, 2 is the end,
    // and 3 to 5 are r, g, b. Any unknown mode string parses to 0.
    r->setFog(SceneRenderer::parseFogMode(frame.getString(0)), frame.getFloat(1), frame.getFloat(2),
              Vector3(frame.getFloat(3), frame.getFloat(4), frame.getFloat(5)));
}

void setVolumeFog(Entity*, ScriptCallFrame& frame) {
    SceneRenderer* r = renderer(frame);
    if (!r) return;
    // Same layout as setFog, except that argument 3 is the y plane and the colour moves to 4 to 6.
    r->setVolumeFog(SceneRenderer::parseFogMode(frame.getString(0)), frame.getFloat(1), frame.getFloat(2),
                    frame.getFloat(3), Vector3(frame.getFloat(4), frame.getFloat(5), frame.getFloat(6)));
}

void setAmbientColor(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = renderer(frame))
        r->setAmbientColor(Vector3(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2)));
}

void setClearColor(Entity*, ScriptCallFrame& frame) {
    // Only rgb is taken from the script; the clear colour's alpha is left as the stage table holds
    // it.
    if (SceneRenderer* r = renderer(frame))
        r->setClearColor(Vector3(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2)));
}

void setStereoRendering(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = renderer(frame)) r->setStereo(frame.getBool(0));
}

void setInvertStereoRendering(Entity*, ScriptCallFrame& frame) {
    if (SceneRenderer* r = renderer(frame)) r->setInvertStereo(frame.getBool(0));
}

}  // namespace

void registerRendererScriptFunctions(IScriptSystem& system, ISceneRendererServices& services) {
    // Each argument type list must match, position for position, the getString, getFloat and
    // getBool calls in its handler. The doc strings give the same order.
    system.registerFunction(Method("setFog", setFog,
                                   {ScriptString, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services).doc("mode startOrDensity end r g b", "Distance fog: mode \"linear\", \"exp\", \"exp2\" or anything else for none."));
    system.registerFunction(Method("setVolumeFog", setVolumeFog,
                                   {ScriptString, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat,
                                    ScriptFloat},
                                   {}, &services).doc("mode startOrDensity end yPlane r g b", "Height fog below the plane y = yPlane, same modes as setFog."));
    system.registerFunction(Method("setAmbientColor", setAmbientColor, {ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services).doc("r g b", "The ambient light added to every lit surface (0 0 0 at start)."));
    system.registerFunction(Method("setClearColor", setClearColor, {ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services).doc("r g b", "The colour the frame starts from where nothing is drawn, e.g. a sky matching the fog (0 0 0 at start)."));
    system.registerFunction(Method("setStereoRendering", setStereoRendering, {ScriptBoolean}, {}, &services).doc("enabled", "Draws left and right eyes into a quad-buffered window."));
    system.registerFunction(Method("setInvertStereoRendering", setInvertStereoRendering, {ScriptBoolean}, {}, &services).doc("enabled", "Swaps the eyes of stereo rendering."));
}
