#pragma once
// Runs the built tolvar (or another program) as a child process in a given
// directory, with no standard input, and collects what it printed.

#include <string>
#include <vector>

namespace tolvar::testing {

struct run_result {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;       // standard output, byte for byte
  std::string err;       // standard error (sanitizer reports land here)
};

// `args` excludes the program's name. `extra_env` entries ("NAME=value") are
// added to the test's own environment.
run_result run_in(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {});

// The built tolvar, run in `dir`.
run_result run_tolvar(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env = {});

}  // namespace tolvar::testing
