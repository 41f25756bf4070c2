#pragma once
// A full disk, made in-process: the file-size limit lowered, and SIGXFSZ
// ignored (as the program ignores it), so that a write past the limit fails
// part-way with an error instead of ending the process.

#include <signal.h>
#include <sys/resource.h>

namespace tolvar::testing {

// Lowers this process's file-size limit to `bytes` for its lifetime.
class scoped_file_size_limit {
 public:
  explicit scoped_file_size_limit(rlim_t bytes);
  ~scoped_file_size_limit();
  scoped_file_size_limit(const scoped_file_size_limit&) = delete;
  scoped_file_size_limit& operator=(const scoped_file_size_limit&) = delete;

 private:
  rlimit previous_limit_{};
  struct sigaction previous_action_ {};
};

}  // namespace tolvar::testing
