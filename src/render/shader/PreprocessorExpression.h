#pragma once
#include <cstdint>
#include <string>

// The preprocessor's string arithmetic: the text (macros already expanded)
// is split at the rightmost top-level operator, weakest first. Comparisons
// fall back to string comparison when a side is not a number. False when
// the text cannot be evaluated. Division by zero is logged and gives 0.
bool evaluatePreprocessorExpression(const std::string& text, int32_t& value);
