#include "scenegraph/i3d/I3DAttributes.h"

#include "base/util/StringUtil.h"

#include <cstdlib>
#include <cstring>

const char* I3DAttributes::get(const char* name) const {
    if (!m_attributes) return nullptr;
    for (const char** a = m_attributes; a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

float I3DAttributes::parseFloat(const char* text) {
    if (!text) return 0.0f;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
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
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

bool I3DAttributes::getBoolTrue(const char* name, bool fallback) const {
    const char* text = get(name);
    return text ? stringutil::equalsIgnoreCase(text, "true") : fallback;
}

bool I3DAttributes::getBoolFalse(const char* name, bool fallback) const {
    const char* text = get(name);
    return text ? !stringutil::equalsIgnoreCase(text, "false") : fallback;
}

int I3DAttributes::getFloats(const char* name, float* out, int count) const {
    const char* text = get(name);
    if (!text) return 0;
    const std::vector<float> values = parseFloatList(text, static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i) out[i] = values[i];
    return static_cast<int>(values.size());
}

std::string I3DAttributes::getString(const char* name, const std::string& fallback) const {
    const char* text = get(name);
    return text ? std::string(text) : fallback;
}

std::vector<float> I3DAttributes::parseFloatList(const char* text, size_t limit) {
    std::vector<float> values;
    if (!text || !*text) return values;
    const char* p = text;
    while (values.size() < limit) {
        // An empty value (two blanks in a row) reads 0.
        values.push_back(*p == ' ' ? 0.0f : parseFloat(p));
        const char* blank = std::strchr(p, ' ');
        if (!blank) break;
        p = blank + 1;
    }
    return values;
}

std::vector<int> I3DAttributes::parseIntList(const char* text, size_t limit) {
    std::vector<int> values;
    if (!text || !*text) return values;
    const char* p = text;
    while (values.size() < limit) {
        values.push_back(*p == ' ' ? 0 : stringutil::parseInt(p));
        const char* blank = std::strchr(p, ' ');
        if (!blank) break;
        p = blank + 1;
    }
    return values;
}

std::vector<std::string> I3DAttributes::splitList(const char* text, char separator) {
    std::vector<std::string> pieces;
    if (!text) return pieces;
    for (std::string piece : stringutil::split(text, separator)) {
        const size_t first = piece.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const size_t last = piece.find_last_not_of(" \t");
        pieces.push_back(piece.substr(first, last - first + 1));
    }
    return pieces;
}
