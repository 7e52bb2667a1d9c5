#pragma once
#include <string>

namespace profilesetup {

// "<documents>/My Games/", created when missing. False means "Can't read
// profile".
bool getProfileRoot(std::string& root);

// The program folder: the executable's folder with a trailing "/".
std::string getBinPath();

// Makes sure profilePath + "game.xml" exists, copying binPath's when it is
// missing and asking to replace it when binPath's is newer. Returns the
// failure text, or "" on success.
std::string establishConfigFile(const std::string& binPath, const std::string& profilePath);

}  // namespace profilesetup
