#pragma once
#include <string>

// Writes the scene format reference (Markdown) from the loader's element
// grammar and attribute table; `minimalScene` is embedded as the example.
std::string writeSceneFormatReference(const std::string& minimalScene);
