#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The attributes of one scene-file element and the value forms they use.
class I3DAttributes {
public:
    // Told about every attribute a handler looks up, with the element's
    // kind: how the format reference is checked against the loader.
    class IReadObserver {
    public:
        virtual ~IReadObserver() = default;
        virtual void attributeRead(int kind, const char* name) = 0;
    };
    static void setReadObserver(IReadObserver* observer) { s_readObserver = observer; }

    I3DAttributes(const char** attributes, int kind) : m_attributes(attributes), m_kind(kind) {}

    // Null when absent.
    const char* get(const char* name) const;
    bool has(const char* name) const { return get(name) != nullptr; }

    // Leading number of the text, as a "%f" conversion reads it; 0 without one.
    float getFloat(const char* name, float fallback) const;
    // atoi-style leading integer; 0 without digits.
    int getInt(const char* name, int fallback) const;
    // C notation: "0x" hexadecimal, leading "0" octal, else decimal.
    uint32_t getUint(const char* name, uint32_t fallback) const;
    // True only for "true" in any case.
    bool getBoolTrue(const char* name, bool fallback) const;
    // False only for "false" in any case.
    bool getBoolFalse(const char* name, bool fallback) const;
    // Up to `count` floats separated by single blanks (an empty value reads
    // 0); returns how many values the text held (capped at count).
    int getFloats(const char* name, float* out, int count) const;
    // The same for whole numbers (atoi-style values).
    int getInts(const char* name, int* out, int count) const;
    // Up to `count` values of a blank-separated list into `out`; returns how
    // many the text held (capped at count). Nothing is allocated.
    static int parseFloats(const char* text, float* out, int count);
    static int parseInts(const char* text, int* out, int count);
    std::string getString(const char* name, const std::string& fallback) const;

    static float parseFloat(const char* text);
    // Every blank starts a new value; values beyond `limit` are ignored.
    static std::vector<float> parseFloatList(const char* text, size_t limit);
    static std::vector<int> parseIntList(const char* text, size_t limit);
    // Splits at `separator`, trimming blanks around each piece.
    static std::vector<std::string> splitList(const char* text, char separator);

private:
    // Values of a blank-separated list (blanks + 1; 0 for an empty text).
    static size_t countValues(const char* text);

    const char** m_attributes;
    int m_kind;
    static IReadObserver* s_readObserver;
};
