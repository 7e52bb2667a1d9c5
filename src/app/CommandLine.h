#pragma once
#include <string>
#include <vector>

namespace commandline {

// The word after the first exact match of `option`, scanning from the first
// word (the program path included). A match in the last position has no
// value: returns false.
bool findOption(const std::vector<std::string>& words, const std::string& option, std::string& value);
bool hasFlag(const std::vector<std::string>& words, const std::string& flag);
// Every word joined with one blank.
std::string join(const std::vector<std::string>& words);

extern const char* const kUsageText;

}  // namespace commandline
