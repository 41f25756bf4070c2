/*
 * Runs a program with posix_spawn, gathers its standard output and error through one pipe and
 * waits for it to end; it also finds the running program's own folder. run_child() reads the pipe
 * to its end before it waits, because a child with much to say would block on a full pipe while
 * its parent waited for it. When the pipe or the start fails, the result keeps its defaults, with
 * started false.
 */
#include "tools/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "frame/posix_file.h"

extern char** environ;

namespace tolvar::tools {
namespace {

// The end comes once no process holds the writing end any more, so a grandchild that inherited it
// keeps this waiting. An interrupted read is tried again; another error ends the reading with what
// has come so far.
std::string read_until_closed(int fd) {
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return output;
    output.append(buffer, static_cast<std::size_t>(n));
  }
}

// The spawn's file actions, released however the start goes.
class spawn_actions {
 public:
  spawn_actions() { posix_spawn_file_actions_init(&actions_); }
  ~spawn_actions() { posix_spawn_file_actions_destroy(&actions_); }
  spawn_actions(const spawn_actions&) = delete;
  spawn_actions& operator=(const spawn_actions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

child_result run_child(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args) {
  child_result result;
  int pipe_ends[2];
  // O_CLOEXEC keeps the two original descriptors out of the child. The copies made by dup2 lack
  // that flag, so they stay open there as its output and error.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return result;
  unique_fd reading(pipe_ends[0]);
  unique_fd writing(pipe_ends[1]);
  spawn_actions actions;
  posix_spawn_file_actions_addchdir_np(actions.get(), dir.c_str());
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), writing.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), writing.get(), STDERR_FILENO);

  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_strings, which must not change or go away before the spawn.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t child;
  int rc = ::posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  // The parent's own writing end must be closed before the reading, or the pipe would never come
  // to its end.
  writing.close();
  if (rc != 0) return result;
  result.started = true;
  result.output = read_until_closed(reading.get());
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gives -1 with started true, which tells it from one that could not
  // start.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string own_folder() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  return self.parent_path().string() + "/";
}

}  // namespace tolvar::tools
