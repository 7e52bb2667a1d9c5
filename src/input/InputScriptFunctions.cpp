#include "input/InputScriptFunctions.h"

#include "input/IInputDevice.h"
#include "script/IScriptSystem.h"

namespace {

IInputDevice* g_device = nullptr;

void getInputAxis(Entity*, ScriptCallFrame& frame) {
    frame.setFloat(0, g_device && frame.isNumber(0) ? g_device->getAxis(0, frame.getInt(0)) : 0.0f);
}

void getInputButton(Entity*, ScriptCallFrame& frame) {
    frame.setFloat(0, g_device && frame.isNumber(0) ? g_device->getButton(0, frame.getInt(0)) : 0.0f);
}

void getKeyboardAxisMapping(Entity*, ScriptCallFrame& frame) {
    int positive = 0, negative = 0;
    if (g_device && frame.isNumber(0)) g_device->getKeyboardAxisMapping(frame.getInt(0), positive, negative);
    frame.setInt(0, positive);
    frame.setInt(1, negative);
}

void setKeyboardAxisMapping(Entity*, ScriptCallFrame& frame) {
    if (g_device && frame.isNumber(0) && frame.isNumber(1) && frame.isNumber(2))
        g_device->setKeyboardAxisMapping(frame.getInt(0), frame.getInt(1), frame.getInt(2));
}

void getKeyboardButtonMapping(Entity*, ScriptCallFrame& frame) {
    frame.setInt(0, g_device && frame.isNumber(0) ? g_device->getKeyboardButtonMapping(frame.getInt(0)) : 0);
}

void setKeyboardButtonMapping(Entity*, ScriptCallFrame& frame) {
    if (g_device && frame.isNumber(0) && frame.isNumber(1))
        g_device->setKeyboardButtonMapping(frame.getInt(0), frame.getInt(1));
}

void wrapMousePosition(Entity*, ScriptCallFrame& frame) {
    if (g_device && frame.isNumber(0) && frame.isNumber(1))
        g_device->wrapMousePosition(frame.getFloat(0), frame.getFloat(1));
}

void setShowMouseCursor(Entity*, ScriptCallFrame& frame) {
    if (g_device && frame.isBoolean(0)) g_device->setShowMouseCursor(frame.getBool(0));
}

}  // namespace

void setScriptInputDevice(IInputDevice* device) { g_device = device; }

void registerInputScriptFunctions(IScriptSystem& system) {
    system.registerFunction(Method("getInputAxis", getInputAxis, {ScriptInteger}, {ScriptFloat}));
    system.registerFunction(Method("getInputButton", getInputButton, {ScriptInteger}, {ScriptFloat}));
    system.registerFunction(
        Method("getKeyboardAxisMapping", getKeyboardAxisMapping, {ScriptInteger}, {ScriptInteger, ScriptInteger}));
    system.registerFunction(Method("setKeyboardAxisMapping", setKeyboardAxisMapping,
                                   {ScriptInteger, ScriptInteger, ScriptInteger}, {}));
    system.registerFunction(
        Method("getKeyboardButtonMapping", getKeyboardButtonMapping, {ScriptInteger}, {ScriptInteger}));
    system.registerFunction(
        Method("setKeyboardButtonMapping", setKeyboardButtonMapping, {ScriptInteger, ScriptInteger}, {}));
    system.registerFunction(Method("wrapMousePosition", wrapMousePosition, {ScriptFloat, ScriptFloat}, {}));
    system.registerFunction(Method("setShowMouseCursor", setShowMouseCursor, {ScriptBoolean}, {}));
}
