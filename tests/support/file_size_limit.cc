#include "support/file_size_limit.h"

#include <cstring>
#include <stdexcept>

namespace tolvar::testing {

scoped_file_size_limit::scoped_file_size_limit(rlim_t bytes) {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  if (::sigaction(SIGXFSZ, &ignore, &previous_action_) != 0 ||
      ::getrlimit(RLIMIT_FSIZE, &previous_limit_) != 0) {
    throw std::runtime_error("cannot prepare a file-size limit");
  }
  rlimit lowered = previous_limit_;
  lowered.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
    ::sigaction(SIGXFSZ, &previous_action_, nullptr);
    throw std::runtime_error("cannot lower the file-size limit");
  }
}

scoped_file_size_limit::~scoped_file_size_limit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
  ::sigaction(SIGXFSZ, &previous_action_, nullptr);
}

}  // namespace tolvar::testing
