/*
 * Exposes the input device to scripts as eight functions. Each one reads the device through the
 * services object it was registered with as its call context. Each one also checks that its
 * arguments have the expected types. When the device is missing or an argument is wrong, getters
 * answer with zeros and setters do nothing. Axis and button reads always ask device 0.
 */
#include "input/InputScriptFunctions.h"

#include "input/IInputDevice.h"
#include "input/IInputServices.h"
#include "script/IScriptSystem.h"

namespace {

// The context is the IInputServices handed over at registration; the device it returns is null
// before the device exists and after tear-down.
IInputDevice* device(const ScriptCallFrame& frame) { return frame.contextAs<IInputServices>()->getInputDevice(); }

void getInputAxis(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    // A non-numeric argument yields 0.0, the same as a missing device, rather than an error.
    frame.setFloat(0, input && frame.isNumber(0) ? input->getAxis(0, frame.getInt(0)) : 0.0f);
}

void getInputButton(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    frame.setFloat(0, input && frame.isNumber(0) ? input->getButton(0, frame.getInt(0)) : 0.0f);
}

void getKeyboardAxisMapping(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    int positive = 0, negative = 0;
    // Both results are always written, so a failed lookup returns 0 and 0.
    if (input && frame.isNumber(0)) input->getKeyboardAxisMapping(frame.getInt(0), positive, negative);
    frame.setInt(0, positive);
    frame.setInt(1, negative);
}

void setKeyboardAxisMapping(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    // All three arguments must be numbers; otherwise the mapping stays as it was.
    if (input && frame.isNumber(0) && frame.isNumber(1) && frame.isNumber(2))
        input->setKeyboardAxisMapping(frame.getInt(0), frame.getInt(1), frame.getInt(2));
}

void getKeyboardButtonMapping(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    frame.setInt(0, input && frame.isNumber(0) ? input->getKeyboardButtonMapping(frame.getInt(0)) : 0);
}

void setKeyboardButtonMapping(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    if (input && frame.isNumber(0) && frame.isNumber(1))
        input->setKeyboardButtonMapping(frame.getInt(0), frame.getInt(1));
}

void wrapMousePosition(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    // Coordinates are fractions of the window and are passed on unchanged.
    if (input && frame.isNumber(0) && frame.isNumber(1))
        input->wrapMousePosition(frame.getFloat(0), frame.getFloat(1));
}

void setShowMouseCursor(Entity*, ScriptCallFrame& frame) {
    IInputDevice* input = device(frame);
    // Requires a real boolean; a number does not toggle the cursor.
    if (input && frame.isBoolean(0)) input->setShowMouseCursor(frame.getBool(0));
}

}  // namespace

// Each function is registered with &services as its context, which device() reads back from the
// call frame. The brace lists give argument and result types, and the names in doc() match those
// lists.
void registerInputScriptFunctions(IScriptSystem& system, IInputServices& services) {
    system.registerFunction(Method("getInputAxis", getInputAxis, {ScriptInteger}, {ScriptFloat}, &services).doc("axis", "The value of a mapped axis (-1..1)."));
    system.registerFunction(Method("getInputButton", getInputButton, {ScriptInteger}, {ScriptFloat}, &services).doc("button", "The value of a mapped button (0 or 1)."));
    system.registerFunction(
        Method("getKeyboardAxisMapping", getKeyboardAxisMapping, {ScriptInteger}, {ScriptInteger, ScriptInteger}, &services).doc("axis", "The keys (SDL 1.2 symbols) driving an axis: positive, negative."));
    system.registerFunction(Method("setKeyboardAxisMapping", setKeyboardAxisMapping,
                                   {ScriptInteger, ScriptInteger, ScriptInteger}, {}, &services).doc("axis positiveKey negativeKey", "Maps two keys onto an axis."));
    system.registerFunction(
        Method("getKeyboardButtonMapping", getKeyboardButtonMapping, {ScriptInteger}, {ScriptInteger}, &services).doc("button", "The key mapped onto a button."));
    system.registerFunction(
        Method("setKeyboardButtonMapping", setKeyboardButtonMapping, {ScriptInteger, ScriptInteger}, {}, &services).doc("button key", "Maps a key onto a button."));
    system.registerFunction(Method("wrapMousePosition", wrapMousePosition, {ScriptFloat, ScriptFloat}, {}, &services).doc("x y", "Moves the mouse pointer (0..1 of the window)."));
    system.registerFunction(Method("setShowMouseCursor", setShowMouseCursor, {ScriptBoolean}, {}, &services).doc("visible", "Shows or hides the mouse pointer."));
}
