#include "support/file_size_limit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#include "frame/append.h"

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

bool append_and_die_part_way(const std::string& path, const std::string& entry, rlim_t limit) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit lowered{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    (void)append_whole(path, entry);
    _exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status);
}

}  // namespace tolvar::testing
