#include "tools/tool_args.h"

#include <iostream>

namespace tolvar::tools {

std::vector<std::string> arguments_of(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

int usage_mistake(const std::string& tool, const std::string& message) {
  std::cerr << tool << ": " << message << "\n"
            << "Try '" << tool << " --help'.\n";
  return EXIT_USAGE;
}

}  // namespace tolvar::tools
