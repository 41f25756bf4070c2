/*
 * Starts a program with posix_spawn and holds its process id until it has been waited for. A pid_
 * of -1 means there is no child to wait for or signal, so wait and kill_now can be called again
 * without harm. The destructor kills and reaps a child still held.
 */
#include "robust/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace tolvar::testing {

child_process::child_process(const std::string& dir, const std::string& program,
                             const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not grow from here on.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
}

child_process::~child_process() {
  if (pid_ < 0) return;
  // Killing first keeps the wait from lasting as long as the child would run.
  kill_now();
  wait();
}

int child_process::wait() {
  if (pid_ < 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void child_process::kill_now() {
  if (pid_ >= 0) ::kill(pid_, SIGKILL);
}

child_process start_tolvar(const std::string& dir, const std::vector<std::string>& args) {
  return child_process(dir, TOLVAR_BINARY, args);
}

}  // namespace tolvar::testing
