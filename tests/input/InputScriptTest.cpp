// Key events pushed into SDL's queue reach a script's keyEvent with SDL 1.2
// numbers, and the script reads the mapped axes and buttons.
#include "input/IInputEventListener.h"
#include "input/InputMask.h"
#include "input/IInputServices.h"
#include "input/InputScriptFunctions.h"
#include "input/SDLInputDevice.h"
#include "script/LuaScriptSystem.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>

namespace {

// Forwards key events to the script, as the application does.
struct ScriptForwarder : IInputEventListener {
    // Holds a reference, so the script system must outlive the forwarder. In the test it is
    // declared earlier in the same block and destroyed later.
    explicit ScriptForwarder(LuaScriptSystem& s) : scripts(s) {}
    bool keyEvent(int unicode, int sym, int modifier, bool isDown) override {
        ScriptCallFrame frame;
        frame.addInt(unicode);
        frame.addInt(sym);
        frame.addInt(modifier);
        frame.addBool(isDown);
        // The script's global keyEvent receives the four values in the order they were added to
        // the frame.
        scripts.callFunction("keyEvent", frame, frame.argumentCount, 0, IScriptSystem::kNoReference);
        return true;
    }
    bool mouseEvent(float, float, bool, bool, int) override { return true; }
    LuaScriptSystem& scripts;
};

// For keys that type something, a text-input event follows the key event. The memset leaves the
// last byte zero, so strncpy always yields a terminated string.
void push(SDL_Keycode key, bool down, const char* text = nullptr) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    if (text) {
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }
}

TEST(InputScript, KeyEventsAndMappedAxesReachTheScript) {
    SDL_Init(SDL_INIT_EVENTS);
    // Events left by earlier tests are flushed, so processEvents sees only the ones pushed here.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    {
        LuaScriptSystem scripts(false);
        SDLInputDevice device(inputmask::Keyboard);
        // getInputDevice returns whatever pointer is set, so clearing it later tests the script
        // functions with no device.
        struct Services : IInputServices {
            IInputDevice* input = nullptr;
            IInputDevice* getInputDevice() const override { return input; }
        } services;
        services.input = &device;
        registerInputScriptFunctions(scripts, services);
        ScriptForwarder forwarder(scripts);
        device.addListener(&forwarder);
        // After every event the script appends "unicode:sym:isDown" and samples axis 0 and button
        // 9. The final axis and button values therefore show the state after the last key, space.
        scripts.executeString(
            "seen = ''\n"
            "function keyEvent(unicode, sym, modifier, isDown)\n"
            "  seen = seen .. unicode .. ':' .. sym .. ':' .. tostring(isDown) .. ' '\n"
            "  axis, button = getInputAxis(0), getInputButton(9)\n"
            "end");
        push(SDLK_F2, true);
        push(SDLK_a, true, "a");
        push(SDLK_SPACE, true, " ");
        device.processEvents();
        scripts.executeString("p, n = getKeyboardAxisMapping(0)\nsetKeyboardButtonMapping(9, 120)\nb = getKeyboardButtonMapping(9)");

        lua_State* L = scripts.getLuaState();
        auto global = [&](const char* name) {
            lua_getglobal(L, name);
            std::string v = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
            lua_pop(L, 1);
            return v;
        };
        // F2 has no character, so its unicode is 0; its sym 283 is its SDL 1.2 number. The keys a
        // and space keep 97 and 32.
        EXPECT_EQ(global("seen"), "0:283:true 97:97:true 32:32:true ");
        EXPECT_EQ(global("axis"), "-1");   // a drives axis 0 to -1
        EXPECT_EQ(global("button"), "1");  // space is button 9
        // Axis 0's default keys are 100 for positive and 97 for negative; button 9 is then
        // remapped to 120.
        EXPECT_EQ(global("p"), "100");
        EXPECT_EQ(global("n"), "97");
        EXPECT_EQ(global("b"), "120");
        // With no device, getInputAxis yields 0 instead of raising an error.
        services.input = nullptr;
        scripts.executeString("none = getInputAxis(0)");
        EXPECT_EQ(global("none"), "0");
    }
    // The block has already destroyed the device and script system before SDL shuts down.
    SDL_Quit();
}

}  // namespace
