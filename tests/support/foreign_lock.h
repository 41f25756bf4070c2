#pragma once
// An exclusive lock on a file, held as another program would hold it, for
// the tests of what the program does while a file it must lock is held.

#include <string>

#include "frame/files.h"

namespace tolvar::testing {

class foreign_lock {
 public:
  // Locks `path` (made when missing) until release() or the end of its
  // lifetime. A lock that cannot be taken throws std::runtime_error.
  explicit foreign_lock(const std::string& path);

  void release() { file_.close(); }

 private:
  unique_fd file_;
};

}  // namespace tolvar::testing
