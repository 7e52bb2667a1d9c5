/*
 * Finds an option's value or a bare flag in a list of command-line words, joins words back into
 * one line, and holds the usage text for the -script, -name and -base options.
 */
#include "app/CommandLine.h"

namespace commandline {

const char* const kUsageText =
    "Usage:\n"
    "-script startup script (mandatory)\n"
    "-name application name\n"
    "-base base file relocation path\n";

bool findOption(const std::vector<std::string>& words, const std::string& option, std::string& value) {
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != option) continue;
        if (i + 1 >= words.size()) return false;
        value = words[i + 1];
        return true;
    }
    return false;
}

// True only when some word equals `flag` exactly; a word that merely starts with it does not
// count.
bool hasFlag(const std::vector<std::string>& words, const std::string& flag) {
    for (const std::string& w : words)
        if (w == flag) return true;
    return false;
}

std::string join(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // No blank comes before the first word, so one word is returned unchanged and an empty
        // list gives an empty string.
        if (i) text += ' ';
        text += words[i];
    }
    return text;
}

}  // namespace commandline
