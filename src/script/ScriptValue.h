#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Type codes of script values, used both for values and for the parameter
// and result declarations of engine functions.
enum ScriptType : int16_t {
    ScriptNil = 0,          // nil / any
    ScriptInteger = 1,
    ScriptBoolean = 2,
    ScriptFloat = 3,
    ScriptString = 4,       // borrowed text
    ScriptOwnedString = 5,  // text the frame owns
    ScriptPointer = 6,      // light userdata
    ScriptTable = 7,        // a registry reference to a table
    ScriptArray = 8,        // borrowed array of values
    ScriptOwnedArray = 9,
    ScriptRecord = 10,      // borrowed named fields, a table with string keys
};

// One typed value. The payload is wide enough for a 64-bit pointer.
struct ScriptValue {
    union {
        int32_t i;
        bool b;
        float f;
        const char* s;
        void* p;
        int ref;  // registry reference of a table
        const ScriptValue* array;
        const struct ScriptField* fields;
    };
    int16_t type;
    int16_t count;

    // Left unset: a call frame sets only the slots a call uses (the
    // arguments it was given and the results), on the hot path of every
    // script call.
    ScriptValue() = default;
    void clear() {
        p = nullptr;
        type = ScriptNil;
        count = 0;
    }

    bool isNumber() const { return type == ScriptInteger || type == ScriptFloat; }
    bool isString() const { return type == ScriptString || type == ScriptOwnedString; }
};

// One named value of a record result.
struct ScriptField {
    const char* name;
    ScriptValue value;
};

// The fixed call frame of one engine function: 12 arguments, 4 results.
class ScriptCallFrame {
public:
    static constexpr int kMaxArguments = 12;
    static constexpr int kMaxResults = 4;

    ScriptValue values[kMaxArguments + kMaxResults];
    int argumentCount = 0;  // arguments actually given by the script
    // The registering layer's context of the function being called (see
    // Method::context); null for calls into scripts.
    void* context = nullptr;

    template <typename T>
    T* contextAs() const {
        return static_cast<T*>(context);
    }

    ScriptCallFrame() {
        for (int i = 0; i < kMaxResults; ++i) values[kMaxArguments + i].clear();
    }
    ScriptCallFrame(const ScriptCallFrame& other);
    ScriptCallFrame& operator=(const ScriptCallFrame& other);
    ~ScriptCallFrame() = default;

    // Typed reads; an argument of another type counts as absent, and so
    // does one beyond those given.
    bool given(int i) const { return i >= 0 && i < argumentCount; }
    bool has(int i) const { return given(i) && values[i].type != ScriptNil; }
    bool isNumber(int i) const { return given(i) && values[i].isNumber(); }
    bool isString(int i) const { return given(i) && values[i].isString(); }
    bool isBoolean(int i) const { return given(i) && values[i].type == ScriptBoolean; }
    bool isTable(int i) const { return given(i) && values[i].type == ScriptTable; }
    int getInt(int i, int fallback = 0) const;
    float getFloat(int i, float fallback = 0.0f) const;
    bool getBool(int i, bool fallback = false) const;
    // Null when the argument is not a string.
    const char* getString(int i) const { return isString(i) ? values[i].s : nullptr; }

    // A table argument's registry reference. The function that keeps it
    // takes it over (and must release it later); references nobody took are
    // released after the call.
    int takeTable(int i);

    // Results past kMaxResults are dropped (a function's slip, not a crash).
    static bool isResultIndex(int r) { return r >= 0 && r < kMaxResults; }
    void setInt(int r, int value) {
        if (!isResultIndex(r)) return;
        result(r).type = ScriptInteger;
        result(r).i = value;
    }
    void setFloat(int r, float value) {
        if (!isResultIndex(r)) return;
        result(r).type = ScriptFloat;
        result(r).f = value;
    }
    void setBool(int result, bool value);
    // Copies the text: the frame owns it until the result is pushed. Any
    // byte may occur in it, zero included.
    void setString(int result, const std::string& text);
    // The text of a string result set with setString.
    const std::string& ownedText(int result) const;
    void setPointer(int result, void* pointer);
    // A table of named values; `fields` must stay valid until the result is
    // pushed (the function's own static storage, say).
    void setRecord(int result, const struct ScriptField* fields, int count);

    // Arguments for a call into a script, appended in order.
    void addInt(int value);
    void addFloat(float value);
    void addBool(bool value);
    void addString(const char* text);  // borrowed: must outlive the call

    ScriptValue& result(int i) { return values[kMaxArguments + i]; }
    const ScriptValue& result(int i) const { return values[kMaxArguments + i]; }

private:
    // Texts of string results; made only when a function returns one, so
    // the common call allocates nothing.
    std::unique_ptr<std::string[]> m_ownedText;
};
