#pragma once
#include <string>

namespace translation {

// The user's language version of an English start-up text; the text itself
// when there is no translation (English needs none).
std::string translate(const std::string& english);

extern const char* const kNo3DSystemText;

}  // namespace translation
