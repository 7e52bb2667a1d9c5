#pragma once
#include <cstdint>
#include <string>

// A typed value scripts and scene files attach to a node by name.
struct UserAttribute {
    enum Type { BOOLEAN = 0, INTEGER = 1, FLOAT = 2, STRING = 3, SCRIPT_CALLBACK = 4 };

    Type type = BOOLEAN;
    bool boolValue = false;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;  // STRING, or the function name of SCRIPT_CALLBACK

    static UserAttribute makeBool(bool v) { UserAttribute a; a.type = BOOLEAN; a.boolValue = v; return a; }
    static UserAttribute makeInt(int32_t v) { UserAttribute a; a.type = INTEGER; a.intValue = v; return a; }
    static UserAttribute makeFloat(float v) { UserAttribute a; a.type = FLOAT; a.floatValue = v; return a; }
    static UserAttribute makeString(const std::string& v) { UserAttribute a; a.type = STRING; a.stringValue = v; return a; }
    static UserAttribute makeCallback(const std::string& f) { UserAttribute a; a.type = SCRIPT_CALLBACK; a.stringValue = f; return a; }
};
