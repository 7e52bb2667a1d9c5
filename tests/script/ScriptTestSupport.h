/*
 * Test fixture: each test gets a fresh LuaScriptSystem(false) and a log string filled through the
 * ILogSink interface. run loads code as a named chunk, optionally into an environment, and number
 * and text read a global back. The sink is registered in SetUp and removed in TearDown before the
 * system is reset.
 */
#pragma once
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "script/LuaScriptSystem.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

// A script system with the log captured.
class ScriptTest : public ::testing::Test, public ILogSink {
protected:
    void SetUp() override {
        system.reset(new LuaScriptSystem(false));
        logger().addSink(this);
    }
    void TearDown() override {
        logger().removeSink(this);
        system.reset();
    }
    void write(const std::string& text) override { log += text; }

    void run(const std::string& code, const char* name = "test.lua", const char* environment = nullptr) {
        system->loadBuffer(code.data(), code.size(), name, environment);
    }
    double number(const char* global) {
        lua_State* L = system->getLuaState();
        lua_getglobal(L, global);
        // lua_tonumber yields 0 for a nil or non-numeric global, so 0 and absent look alike.
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    std::string text(const char* global) {
        lua_State* L = system->getLuaState();
        lua_getglobal(L, global);
        const char* s = lua_tostring(L, -1);
        // Nil, booleans and tables all give a null string and read back as "<nil>".
        std::string v = s ? s : "<nil>";
        lua_pop(L, 1);
        return v;
    }

    std::unique_ptr<LuaScriptSystem> system;
    std::string log;
};
