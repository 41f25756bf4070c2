#pragma once
// The built tolvar as a child process that the test does not wait for at
// once: many can run side by side, and one can be killed part-way.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tolvar::testing {

class child_process {
 public:
  // Starts `program` with `args` (its name excluded) in `dir`, with no input
  // and its output discarded.
  child_process(const std::string& dir, const std::string& program,
                const std::vector<std::string>& args);
  ~child_process();
  child_process(child_process&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // Its exit status, or 128 + the signal that ended it.
  int wait();
  void kill_now();

 private:
  pid_t pid_ = -1;
};

// tolvar in `dir` with `args`, started and not waited for.
child_process start_tolvar(const std::string& dir, const std::vector<std::string>& args);

}  // namespace tolvar::testing
