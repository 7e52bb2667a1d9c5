#pragma once
#include <cstdint>
#include <string>

namespace pathutil {

// Backslashes become slashes; a leading "//" (network path) keeps "\\".
std::string normalizePath(const std::string& path);
// Up to and including the last "/"; "" without one.
std::string getDirectory(const std::string& path);
// A drive letter ("c:"), a network path ("\\"), or a leading "/".
bool isAbsolutePath(const std::string& path);

// 0 missing, 1 file, 2 directory. Path components are matched without
// regard to letter case, as game data expects.
int getFileType(const std::string& path);
bool fileExists(const std::string& path);
// Last-write time as a 64-bit file time (100 ns units since 1601); 0 when
// the path cannot be queried.
uint64_t getModificationTime(const std::string& path);

}  // namespace pathutil
