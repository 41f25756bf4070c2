/*
 * Opens the file and tries once for the lock, throwing when either fails; the descriptor in file_
 * then carries the lock until it is closed.
 */
#include "support/foreign_lock.h"

#include <stdexcept>

namespace tolvar::testing {

foreign_lock::foreign_lock(const std::string& path)
    : file_(open_file(path, open_flags::read_write | open_flags::create)) {
  if (!file_.valid() || try_lock(file_.get()) != lock_attempt::locked) {
    throw std::runtime_error("cannot lock " + path);
  }
}

}  // namespace tolvar::testing
