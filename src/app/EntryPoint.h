#pragma once
#include <string>
#include <vector>

// The whole program: start-up, the frame loop and tear-down. Returns the
// process exit code.
int engineMain(const std::vector<std::string>& arguments);
