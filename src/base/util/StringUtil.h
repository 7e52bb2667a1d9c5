#pragma once
#include <string>
#include <vector>

namespace stringutil {

// The engine's decimal reader: blanks, optional '-', digits, optional
// fraction, optional lower-case 'e' exponent; computed in single precision.
// Any other character ends the number; no digits reads as 0.
float parseDecimal(const char* text);
inline float parseDecimal(const std::string& text) { return parseDecimal(text.c_str()); }

// C atoi semantics without its overflow undefined behaviour (saturates).
int parseInt(const char* text);
inline int parseInt(const std::string& text) { return parseInt(text.c_str()); }

// "true" in any letter case.
bool parseBool(const char* text);
inline bool parseBool(const std::string& text) { return parseBool(text.c_str()); }

std::string toLower(std::string text);
bool equalsIgnoreCase(const std::string& a, const std::string& b);

std::string formatInt(int value);        // "%d"
std::string formatFloatFixed(float value);  // "%f"
// Bytes as megabytes (÷ 1048576), "%7.2f": the statistics pages' memory.
std::string formatMegabytes(double bytes);

// Splits at every occurrence of `separator`; empty pieces are kept.
std::vector<std::string> split(const std::string& text, char separator);

}  // namespace stringutil
