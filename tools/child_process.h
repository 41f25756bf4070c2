#pragma once
// Starting another program from a tool: by its path, with an argument vector
// (never through a shell), in a given folder, with no standard input, its
// standard output and error collected together.

#include <string>
#include <vector>

namespace tolvar::tools {

struct child_result {
  int exit_status = -1;  // -1 when it did not exit normally or could not start
  std::string output;
  bool started = false;
};

child_result run_child(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args);

// The folder of the running program, ending in '/', where the programs built
// with it lie.
std::string own_folder();

}  // namespace tolvar::tools
