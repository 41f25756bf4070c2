#include "frame/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <tuple>

#include "frame/posix_file.h"

extern char** environ;

namespace tolvar {
namespace {

// The signals this program changes: what the child must get back.
constexpr int CHANGED_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

enum class start_step { none, directory, input, output, errors, inherited, group, program };

// Everything the child needs, prepared by the parent before the fork: the
// child shares the parent's memory until it is loaded, so it only calls the
// few functions that are safe there and reports a failure through `failed`.
struct start_plan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* directory = nullptr;
  int input_fd = -1;   // -1: inherited
  int output_fd = -1;  // -1: inherited
  int errors_fd = -1;  // -1: inherited
  bool errors_with_output = false;
  int inherited_fd = -1;
  bool own_group = false;
  volatile start_step failed = start_step::none;
  volatile int failed_errno = 0;
};

[[noreturn]] void fail_in_child(start_plan* plan, start_step step) {
  plan->failed_errno = errno;
  plan->failed = step;
  _exit(127);
}

bool put_on(int fd, int target) {
  if (fd == target) return ::fcntl(target, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

[[noreturn]] void become_program(start_plan* plan) {
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  for (int signal : CHANGED_SIGNALS) ::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (plan->own_group && ::setpgid(0, 0) != 0) fail_in_child(plan, start_step::group);
  if (plan->directory && ::chdir(plan->directory) != 0) fail_in_child(plan, start_step::directory);
  if (plan->input_fd >= 0 && !put_on(plan->input_fd, STDIN_FILENO)) {
    fail_in_child(plan, start_step::input);
  }
  if (plan->output_fd >= 0 && !put_on(plan->output_fd, STDOUT_FILENO)) {
    fail_in_child(plan, start_step::output);
  }
  if (plan->errors_with_output) {
    if (::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO) {
      fail_in_child(plan, start_step::errors);
    }
  } else if (plan->errors_fd >= 0 && !put_on(plan->errors_fd, STDERR_FILENO)) {
    fail_in_child(plan, start_step::errors);
  }
  if (plan->inherited_fd >= 0 && ::fcntl(plan->inherited_fd, F_SETFD, 0) != 0) {
    fail_in_child(plan, start_step::inherited);
  }
  ::execve(plan->program, plan->argv, plan->envp);
  fail_in_child(plan, start_step::program);
}

// Kept apart so that nothing of the caller's frame lives across the fork.
__attribute__((noinline)) pid_t fork_into(start_plan* plan) {
  pid_t pid = ::vfork();
  if (pid == 0) become_program(plan);
  return pid;
}

std::string describe_failure(start_step step, int error, const std::string& program,
                             const child_setup& setup) {
  std::string reason = std::strerror(error);
  switch (step) {
    case start_step::directory:
      return "cannot change into " + setup.directory + ": " + reason;
    case start_step::input:
    case start_step::output:
    case start_step::errors:
      return "cannot set up the standard streams of " + program + ": " + reason;
    case start_step::inherited:
      return "cannot hand a descriptor to " + program + ": " + reason;
    case start_step::group:
      return "cannot give " + program + " a process group of its own: " + reason;
    case start_step::program:
    case start_step::none:
      break;
  }
  return "cannot start " + program + ": " + reason;
}

// A descriptor above the standard three, so that setting up the child's
// streams never overwrites one that is still to be placed.
unique_fd above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return unique_fd(fd);
  unique_fd original(fd);
  return unique_fd(::fcntl(original.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

unique_fd open_null(int flags) {
  return above_standard_streams(open_file("/dev/null", flags).release());
}

struct stream_pipe {
  unique_fd reading;
  unique_fd writing;
};

bool make_pipe(stream_pipe& made) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  made.reading = above_standard_streams(ends[0]);
  made.writing = above_standard_streams(ends[1]);
  // The parent reads what is there and never waits inside a read.
  return made.reading.valid() && made.writing.valid() &&
         ::fcntl(made.reading.get(), F_SETFL, O_NONBLOCK) == 0;
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string& added : extra) {
      std::size_t name_end = added.find('=');
      replaced = replaced || std::strncmp(*entry, added.c_str(), name_end + 1) == 0;
    }
    if (!replaced) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int signal_of(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

// Reads what is there now; false once the writer has closed it.
bool read_available(int fd, std::string& sink) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

child_process::child_process(const std::string& program, const std::vector<std::string>& argv,
                             const child_setup& setup)
    : own_group_(setup.own_process_group) {
  unique_fd input, output, errors;
  stream_pipe output_pipe, errors_pipe;
  if (setup.input_from_null && !(input = open_null(O_RDONLY)).valid()) {
    result_.failure = "cannot open /dev/null";
    return;
  }
  for (auto [choice, target, pipe] : {std::tuple{setup.output, &output, &output_pipe},
                                      std::tuple{setup.errors, &errors, &errors_pipe}}) {
    if (choice == child_stream::discard && !(*target = open_null(O_WRONLY)).valid()) {
      result_.failure = "cannot open /dev/null";
      return;
    }
    if (choice == child_stream::collect) {
      if (!make_pipe(*pipe)) {
        result_.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return;
      }
      *target = std::move(pipe->writing);
    }
  }

  std::vector<std::string> argv_strings = argv;
  if (argv_strings.empty()) argv_strings.push_back(program);
  std::vector<char*> argv_pointers = pointers_to(argv_strings);
  std::vector<std::string> environment;
  std::vector<char*> environment_pointers;
  if (!setup.extra_environment.empty()) {
    environment = environment_with(setup.extra_environment);
    environment_pointers = pointers_to(environment);
  }

  start_plan plan;
  plan.program = program.c_str();
  plan.argv = argv_pointers.data();
  plan.envp = environment_pointers.empty() ? environ : environment_pointers.data();
  plan.directory = setup.directory.empty() ? nullptr : setup.directory.c_str();
  plan.input_fd = input.get();
  plan.output_fd = output.get();
  plan.errors_fd = errors.get();
  plan.errors_with_output = setup.errors_with_output;
  plan.inherited_fd = setup.inherited_fd;
  plan.own_group = setup.own_process_group;

  // No handler of this program may run in the child while it shares this
  // program's memory: every signal waits until the child is loaded.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t pid = fork_into(&plan);
  int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  if (pid < 0) {
    result_.failure = std::string("cannot start ") + program + ": " + std::strerror(fork_errno);
    return;
  }
  if (plan.failed != start_step::none) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result_.failure = describe_failure(plan.failed, plan.failed_errno, program, setup);
    return;
  }
  pid_ = pid;
  output_fd_ = output_pipe.reading.release();
  errors_fd_ = errors_pipe.reading.release();
}

child_process::child_process(child_process&& other) noexcept
    : pid_(other.pid_),
      waited_(other.waited_),
      own_group_(other.own_group_),
      output_fd_(other.output_fd_),
      errors_fd_(other.errors_fd_),
      result_(std::move(other.result_)) {
  other.pid_ = -1;
  other.output_fd_ = -1;
  other.errors_fd_ = -1;
}

child_process::~child_process() {
  if (pid_ > 0 && !waited_) {
    send_signal(SIGKILL);
    wait();
  }
  if (output_fd_ >= 0) ::close(output_fd_);
  if (errors_fd_ >= 0) ::close(errors_fd_);
}

void child_process::send_signal(int signal) {
  if (pid_ <= 0 || waited_) return;
  ::kill(own_group_ ? -pid_ : pid_, signal);
}

child_result child_process::wait() {
  if (waited_ || pid_ <= 0) return result_;
  // Only a child whose streams are collected is watched for its end apart
  // from them; any other is simply reaped.
  unique_fd ended;
  if (output_fd_ >= 0 || errors_fd_ >= 0) {
    ended = unique_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  }
  int status = 0;
  bool reaped = false;
  struct stream {
    int& fd;
    std::string& sink;
  } streams[] = {{output_fd_, result_.output}, {errors_fd_, result_.errors}};

  while (output_fd_ >= 0 || errors_fd_ >= 0) {
    pollfd watched[3];
    nfds_t count = 0;
    for (const stream& s : streams) watched[count++] = {s.fd, POLLIN, 0};
    if (ended.valid()) watched[count++] = {ended.get(), POLLIN, 0};
    // Without a descriptor for the child's end, look for it now and then.
    if (::poll(watched, count, ended.valid() ? -1 : 20) < 0 && errno != EINTR) break;
    bool child_ended = ended.valid()
                           ? watched[count - 1].revents != 0
                           : (reaped = ::wait4(pid_, &status, WNOHANG, &result_.usage) == pid_);
    // Once the child has ended, only what it left in the pipes counts: a
    // descendant that still holds a pipe open is not waited for.
    for (const stream& s : streams) {
      if (s.fd < 0) continue;
      if (!read_available(s.fd, s.sink) || child_ended) {
        ::close(s.fd);
        s.fd = -1;
      }
    }
    if (child_ended) break;
  }
  if (!reaped) {
    while (::wait4(pid_, &status, 0, &result_.usage) < 0 && errno == EINTR) {
    }
  }
  result_.started = true;
  result_.exit_status = status_of(status);
  result_.signal = signal_of(status);
  waited_ = true;
  return result_;
}

std::optional<child_result> child_process::wait_unless(const std::function<bool()>& stop) {
  if (waited_ || pid_ <= 0) return result_;
  // A descriptor for the child's end lets the wait wake at once when it
  // ends; a poll is cut short by a signal whatever the handler's flags, so
  // a signal that asks to stop is seen at once too. Without the descriptor
  // the child is looked at on every round.
  unique_fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  for (;;) {
    if (stop()) return std::nullopt;
    int status = 0;
    pid_t reaped = ::wait4(pid_, &status, WNOHANG, &result_.usage);
    if (reaped == pid_) {
      result_.started = true;
      result_.exit_status = status_of(status);
      result_.signal = signal_of(status);
      waited_ = true;
      return result_;
    }
    if (reaped < 0 && errno != EINTR) return wait();
    if (ended.valid()) {
      pollfd watched = {ended.get(), POLLIN, 0};
      (void)::poll(&watched, 1, STOP_CHECK_MS);
    } else {
      timespec pause = {0, 10 * 1000 * 1000};
      (void)::nanosleep(&pause, nullptr);
    }
  }
}

child_result run_child(const std::string& program, const std::vector<std::string>& argv,
                       const child_setup& setup) {
  child_process child(program, argv, setup);
  return child.wait();
}

std::string own_folder() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  return self.parent_path().string() + "/";
}

}  // namespace tolvar
