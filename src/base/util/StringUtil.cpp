/*
 * Text readers and formatters for settings and statistics; the readers accept null text and stop
 * at the first character they do not take, never failing.
 */
#include "base/util/StringUtil.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace stringutil {

float parseDecimal(const char* text) {
    // Null text reads as 0, like text without digits.
    if (!text) return 0.0f;
    const char* p = text;
    while (*p == ' ') ++p;
    // Only spaces are skipped and only '-' is taken as a sign: "+5" reads as 0.
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    float value = 0.0f;
    while (*p >= '0' && *p <= '9') value = value * 10.0f + static_cast<float>(*p++ - '0');
    if (*p == '.') {
        ++p;
        // The weights are built by repeated multiplication in float, so long fractions pick up
        // rounding error.
        float weight = 0.1f;
        while (*p >= '0' && *p <= '9') {
            value += static_cast<float>(*p++ - '0') * weight;
            weight *= 0.1f;
        }
    }
    // Only lower-case 'e' starts an exponent: "1E3" reads as 1.
    if (*p == 'e') {
        ++p;
        bool negativeExponent = false;
        if (*p == '-' || *p == '+') negativeExponent = (*p++ == '-');
        int exponent = 0;
        // Once the exponent reaches 64 further digits are ignored: "1e999" stops at 99, and 10^99
        // is infinite in float.
        while (*p >= '0' && *p <= '9') {
            // Beyond 10^64 a float is infinite or zero anyway.
            if (exponent < 64) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        float scale = 1.0f;
        for (int i = 0; i < exponent; ++i) scale *= 10.0f;
        // "1.5e-2" divides 1.5 by 100.
        value = negativeExponent ? value / scale : value * scale;
    }
    return negative ? -value : value;
}

int parseInt(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Clamping at INT_MAX + 1 keeps the long long from overflowing on long digit strings and
        // still lets "-2147483648" negate to INT_MIN exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // "3000000000" clamps to INT_MAX + 1 and returns INT_MAX; with a '-' it returns INT_MIN.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool parseBool(const char* text) { return text && equalsIgnoreCase(text, "true"); }

std::string toLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    // Different lengths cannot match, so the letters are compared only for equal sizes.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string formatInt(int value) { return std::to_string(value); }

std::string formatFloatFixed(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    return buffer;
}

std::string formatMegabytes(double bytes) {
    char buffer[64];
    // Right-aligned in seven characters: 1572864 bytes give "   1.50".
    std::snprintf(buffer, sizeof(buffer), "%7.2f", bytes / 1048576.0);
    return buffer;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        // npos as length takes the rest of the text; "a,,b" gives "a", "", "b", and empty text
        // gives one empty piece.
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return pieces;
}

}  // namespace stringutil
