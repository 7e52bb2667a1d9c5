#pragma once
#include "script/ScriptValue.h"

#include <initializer_list>
#include <string>
#include <utility>

class Entity;

// An engine function as scripts see it.
using ScriptFunction = void (*)(Entity* self, ScriptCallFrame& frame);

// Describes one engine function: its script name, declared parameter and
// result types, and the function.
struct Method {
    int16_t argumentTypes[ScriptCallFrame::kMaxArguments] = {};
    int16_t resultTypes[ScriptCallFrame::kMaxResults] = {};
    int argumentCount = 0;
    int resultCount = 0;
    std::string name;
    ScriptFunction function = nullptr;
    // Methods of constructor-object classes receive the plain object.
    void (*objectFunction)(void* object, ScriptCallFrame& frame) = nullptr;
    // What the registering layer handed over for its functions (the
    // services they need); every call finds it in ScriptCallFrame::context.
    void* context = nullptr;
    // For the script reference: the arguments' names (blank-separated, in
    // order) and one line on what the function does.
    const char* argumentNames = "";
    const char* description = "";

    Method() = default;
    Method(const std::string& name, ScriptFunction function, std::initializer_list<ScriptType> arguments,
           std::initializer_list<ScriptType> results, void* context = nullptr);

    Method&& doc(const char* names, const char* text) && {
        argumentNames = names;
        description = text;
        return std::move(*this);
    }
};
