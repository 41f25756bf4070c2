#pragma once
// The command line of a tool, without its name, and what every tool prints
// for a usage mistake.

#include <string>
#include <vector>

namespace tolvar::tools {

std::vector<std::string> arguments_of(int argc, char** argv);

// Prints `message` and a pointer to --help on standard error; returns the
// status of a usage mistake, 2.
int usage_mistake(const std::string& tool, const std::string& message);

inline constexpr int EXIT_USAGE = 2;

}  // namespace tolvar::tools
