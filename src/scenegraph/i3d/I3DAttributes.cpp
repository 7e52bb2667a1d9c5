/*
 * Reads values out of one element's null-terminated name/value array. get finds the first matching
 * name, and every typed getter goes through it, so the read observer hears each lookup, including
 * lookups of absent attributes and has() calls. Typed getters return the fallback only when the
 * attribute is absent; a present but unreadable value still converts, usually to 0. The list
 * parsers step from blank to blank, and the vector forms size their buffer with countValues before
 * filling it through the fixed-count parsers.
 */
#include "scenegraph/i3d/I3DAttributes.h"

#include "base/util/StringUtil.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

// Null until setReadObserver is called; one observer is shared by every instance, so it sees
// lookups from all elements.
I3DAttributes::IReadObserver* I3DAttributes::s_readObserver = nullptr;

const char* I3DAttributes::get(const char* name) const {
    // Reported before the search, so the observer also records names the element lacks.
    if (s_readObserver) s_readObserver->attributeRead(m_kind, name);
    if (!m_attributes) return nullptr;
    // Names and values alternate, and a null name ends the array; when a name appears twice the
    // first value wins.
    for (const char** a = m_attributes; a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

float I3DAttributes::parseFloat(const char* text) {
    if (!text) return 0.0f;
    // The usual plain decimal number reads without strtof's locale and
    // multi-precision machinery; anything else (blanks, a sign, hex) goes
    // through strtof, whose reading defines the value.
    const char* digits = *text == '-' ? text + 1 : text;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    // Only text that starts with a digit or '.' after an optional '-' tries from_chars; "-2.5"
    // reads directly, while " 2.5", "+2.5" or anything from_chars rejects goes to strtof.
    if (!hex && ((*digits >= '0' && *digits <= '9') || *digits == '.')) {
        float value = 0.0f;
        const std::from_chars_result r = std::from_chars(text, text + std::strlen(text), value);
        if (r.ec == std::errc()) return value;
    }
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // end equal to text means strtof converted nothing, as for "abc" or "", and that reads 0.
    return end == text ? 0.0f : value;
}

float I3DAttributes::getFloat(const char* name, float fallback) const {
    const char* text = get(name);
    return text ? parseFloat(text) : fallback;
}

int I3DAttributes::getInt(const char* name, int fallback) const {
    const char* text = get(name);
    return text ? stringutil::parseInt(text) : fallback;
}

uint32_t I3DAttributes::getUint(const char* name, uint32_t fallback) const {
    const char* text = get(name);
    if (!text) return fallback;
    // Base 0 lets strtoul pick the radix from the prefix, so "0x1F" and "037" both give 31.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

bool I3DAttributes::getBoolTrue(const char* name, bool fallback) const {
    const char* text = get(name);
    return text ? stringutil::equalsIgnoreCase(text, "true") : fallback;
}

// Differs from getBoolTrue only for text that is neither word: "yes" gives true here and false
// there.
bool I3DAttributes::getBoolFalse(const char* name, bool fallback) const {
    const char* text = get(name);
    return text ? !stringutil::equalsIgnoreCase(text, "false") : fallback;
}

int I3DAttributes::getFloats(const char* name, float* out, int count) const {
    const char* text = get(name);
    return text ? parseFloats(text, out, count) : 0;
}

int I3DAttributes::getInts(const char* name, int* out, int count) const {
    const char* text = get(name);
    return text ? parseInts(text, out, count) : 0;
}

int I3DAttributes::parseFloats(const char* text, float* out, int count) {
    if (!text || !*text) return 0;
    const char* p = text;
    int n = 0;
    while (n < count) {
        // An empty value (two blanks in a row) reads 0.
        out[n++] = *p == ' ' ? 0.0f : parseFloat(p);
        // Each value starts right after one blank, and the number read stops at the next blank.
        // For example, "1  2" fills 1, 0, 2, and a trailing blank adds a final 0 because the empty
        // tail reads 0.
        const char* blank = std::strchr(p, ' ');
        if (!blank) break;
        p = blank + 1;
    }
    // Slots written, never more than count; a count of 0 or less writes nothing.
    return n;
}

int I3DAttributes::parseInts(const char* text, int* out, int count) {
    if (!text || !*text) return 0;
    const char* p = text;
    int n = 0;
    while (n < count) {
        out[n++] = *p == ' ' ? 0 : stringutil::parseInt(p);
        const char* blank = std::strchr(p, ' ');
        if (!blank) break;
        p = blank + 1;
    }
    return n;
}

std::string I3DAttributes::getString(const char* name, const std::string& fallback) const {
    const char* text = get(name);
    return text ? std::string(text) : fallback;
}

std::vector<float> I3DAttributes::parseFloatList(const char* text, size_t limit) {
    // Sizing the buffer with countValues, capped at limit, bounds what parseFloats may write; the
    // resize trims to the count it reports.
    std::vector<float> values(std::min<size_t>(limit, countValues(text)));
    values.resize(static_cast<size_t>(parseFloats(text, values.data(), static_cast<int>(values.size()))));
    return values;
}

std::vector<int> I3DAttributes::parseIntList(const char* text, size_t limit) {
    std::vector<int> values(std::min<size_t>(limit, countValues(text)));
    values.resize(static_cast<size_t>(parseInts(text, values.data(), static_cast<int>(values.size()))));
    return values;
}

size_t I3DAttributes::countValues(const char* text) {
    if (!text || !*text) return 0;
    // Blanks plus one, matching how parseFloats steps: "1 2 " gives 3, the same count parseFloats
    // fills.
    size_t n = 1;
    for (const char* p = text; *p; ++p)
        if (*p == ' ') ++n;
    return n;
}

std::vector<std::string> I3DAttributes::splitList(const char* text, char separator) {
    std::vector<std::string> pieces;
    if (!text) return pieces;
    for (std::string piece : stringutil::split(text, separator)) {
        const size_t first = piece.find_first_not_of(" \t");
        // Pieces that are empty or hold only blanks and tabs are dropped, so "a, ,b" yields two
        // entries.
        if (first == std::string::npos) continue;
        const size_t last = piece.find_last_not_of(" \t");
        pieces.push_back(piece.substr(first, last - first + 1));
    }
    return pieces;
}
