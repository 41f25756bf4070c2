/*
 * Lowers the file-size limit in two ways. The scoped class does it to this process and can undo
 * it, with SIGXFSZ ignored so that a write past the limit returns an error.
 * append_and_die_part_way does it to a forked child for good, with the signal's default action, so
 * that the same write kills the child.
 */
#include "support/file_size_limit.h"

#include <stdexcept>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "frame/append.h"
#endif

namespace tolvar::testing {

#ifdef _WIN32

// Empty, but still needed: unique_ptr must see a complete type where the destructor is defined.
struct scoped_file_size_limit::previous {};

scoped_file_size_limit::scoped_file_size_limit(std::uint64_t) {
  throw std::runtime_error("Windows has no file-size limit");
}

scoped_file_size_limit::~scoped_file_size_limit() = default;

bool append_and_die_part_way(const std::string&, const std::string&, std::uint64_t) {
  return false;
}

#else

struct scoped_file_size_limit::previous {
  rlimit limit{};
  struct sigaction action {};
};

scoped_file_size_limit::scoped_file_size_limit(std::uint64_t bytes)
    : previous_(std::make_unique<previous>()) {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  // The signal is ignored before the limit drops, so that there is no moment in which a long write
  // would end the process.
  if (::sigaction(SIGXFSZ, &ignore, &previous_->action) != 0 ||
      ::getrlimit(RLIMIT_FSIZE, &previous_->limit) != 0) {
    throw std::runtime_error("cannot prepare a file-size limit");
  }
  rlimit lowered = previous_->limit;
  // Only the soft limit changes. The hard limit stays, which lets the destructor raise the soft
  // one again without privileges.
  lowered.rlim_cur = bytes;
  // A constructor that throws gets no destructor call, so the failure branch has to restore the
  // signal itself.
  if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
    ::sigaction(SIGXFSZ, &previous_->action, nullptr);
    throw std::runtime_error("cannot lower the file-size limit");
  }
}

scoped_file_size_limit::~scoped_file_size_limit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_->limit);
  ::sigaction(SIGXFSZ, &previous_->action, nullptr);
}

bool append_and_die_part_way(const std::string& path, const std::string& entry,
                             std::uint64_t limit) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // A forked child inherits an ignored signal, for instance from a scoped_file_size_limit in
    // force, and would then survive the write.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit lowered{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    (void)append_whole(path, entry);
    // Reached only when the write did not kill the child. _exit skips the exit handlers and the
    // stdio buffers copied from the parent.
    _exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status);
}

#endif

}  // namespace tolvar::testing
