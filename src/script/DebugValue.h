#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A script value as the debugger link carries it. Tables hold their
// entries as key, value, key, value, ...; a table met again within one
// message is a reference to the number it was first listed under.
struct DebugValue {
    enum Type : uint8_t {
        Nil = 0,
        Integer = 1,
        Boolean = 2,
        Number = 3,
        Text = 4,
        Unused = 5,
        Table = 6,
        TableReference = 7,
    };

    Type type = Nil;
    int32_t integer = 0;  // Integer; the table number for TableReference
    bool boolean = false;
    float number = 0.0f;
    std::string text;
    std::vector<DebugValue> entries;  // Table

    static DebugValue makeText(std::string t) {
        DebugValue v;
        v.type = Text;
        v.text = std::move(t);
        return v;
    }
    static DebugValue makeInteger(int32_t i) {
        DebugValue v;
        v.type = Integer;
        v.integer = i;
        return v;
    }
    static DebugValue makeNumber(float f) {
        DebugValue v;
        v.type = Number;
        v.number = f;
        return v;
    }
    static DebugValue makeBoolean(bool b) {
        DebugValue v;
        v.type = Boolean;
        v.boolean = b;
        return v;
    }

    bool operator==(const DebugValue& o) const {
        return type == o.type && integer == o.integer && boolean == o.boolean &&
               (number == o.number || (number != number && o.number != o.number)) && text == o.text &&
               entries == o.entries;
    }
};

// One level of a paused script's call stack.
struct DebugStackEntry {
    int line = 0;  // 0-based
    std::string source;
    std::string function;
};
