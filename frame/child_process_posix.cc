// Starting programs on POSIX. A child is started by posix_spawn, its setup
// given as attributes and file actions, each call checked. Before the
// program is loaded, the signals this program changes (the termination
// signals it defers, and SIGPIPE and SIGXFSZ, which it ignores) get their
// default action back and the signal mask is cleared: a child starts as a
// host would start it. Nothing else about signals is touched. posix_spawn
// tells one error number for a start that fails, not which step of it failed
// (the directory, a stream, the program): failure() names the program and
// the directory with it.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <tuple>

#include "frame/child_process.h"
#include "frame/files.h"

extern char** environ;

namespace tolvar {
namespace {

// The signals this program changes: what the child must get back.
constexpr int CHANGED_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

// The attributes and file actions of one start, released however it ends.
class spawn_setup {
 public:
  spawn_setup() {
    attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~spawn_setup() {
    if (attributes_ok_) ::posix_spawnattr_destroy(&attributes_);
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  spawn_setup(const spawn_setup&) = delete;
  spawn_setup& operator=(const spawn_setup&) = delete;

  // Every call checked: the first that fails is the reason, by its error
  // number (0 while none has failed).
  int failed() const { return error_; }
  void check(int result) {
    if (error_ == 0 && result != 0) error_ = result;
  }
  bool ready() const { return attributes_ok_ && actions_ok_; }

  posix_spawnattr_t* attributes() { return &attributes_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
  bool attributes_ok_ = false;
  bool actions_ok_ = false;
  int error_ = 0;
};

// The child starts as a host would start it: the signals this program
// changes get their default action back and the mask is empty; with
// `own_group` it leads a process group of its own.
void set_attributes(spawn_setup& spawn, bool own_group) {
  sigset_t changed, none;
  sigemptyset(&changed);
  for (int signal : CHANGED_SIGNALS) sigaddset(&changed, signal);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (own_group) flags |= POSIX_SPAWN_SETPGROUP;
  spawn.check(::posix_spawnattr_setflags(spawn.attributes(), flags));
  spawn.check(::posix_spawnattr_setsigdefault(spawn.attributes(), &changed));
  spawn.check(::posix_spawnattr_setsigmask(spawn.attributes(), &none));
  if (own_group) spawn.check(::posix_spawnattr_setpgroup(spawn.attributes(), 0));
}

// Puts `fd` on `target` in the child. A dup2 of a descriptor onto itself
// clears its close-on-exec flag (glibc 2.29 and later), which is how a lock
// is handed on.
void put_on(spawn_setup& spawn, int fd, int target) {
  spawn.check(::posix_spawn_file_actions_adddup2(spawn.actions(), fd, target));
}

// A descriptor above the standard three, so that setting up the child's
// streams never overwrites one that is still to be placed.
unique_fd above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return unique_fd(fd);
  unique_fd original(fd);
  return unique_fd(::fcntl(original.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

unique_fd open_null(open_flags flags) {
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

std::int64_t microseconds_of(const timeval& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000 + time.tv_usec;
}

// What the kernel counted of a reaped child.
child_usage usage_of(const rusage& usage) {
  child_usage used;
  used.user_microseconds = microseconds_of(usage.ru_utime);
  used.system_microseconds = microseconds_of(usage.ru_stime);
  used.max_resident_kib = usage.ru_maxrss;
  return used;
}

// The reaped child's end as its result says it.
void take_end(int status, const rusage& usage, child_result& result) {
  result.started = true;
  result.usage = usage_of(usage);
  result.exit_status = status_of(status);
  result.signal = signal_of(status);
}

}  // namespace

struct child_process::handles {
  int output_fd = -1;
  int errors_fd = -1;
  rusage usage{};
};

child_process::child_process(const std::string& program, const std::vector<std::string>& argv,
                             const child_setup& setup)
    : own_group_(setup.own_process_group), handles_(std::make_unique<handles>()) {
  unique_fd input, output, errors;
  stream_pipe output_pipe, errors_pipe;
  if (setup.input_from_null && !(input = open_null(open_flags::read_only)).valid()) {
    result_.failure = "cannot open /dev/null";
    return;
  }
  for (auto [choice, target, pipe] : {std::tuple{setup.output, &output, &output_pipe},
                                      std::tuple{setup.errors, &errors, &errors_pipe}}) {
    if (choice == child_stream::discard && !(*target = open_null(open_flags::write_only)).valid()) {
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

  spawn_setup spawn;
  if (!spawn.ready()) {
    result_.failure = "cannot start " + program + ": " + std::strerror(ENOMEM);
    return;
  }
  set_attributes(spawn, setup.own_process_group);
  // In this order: the directory first, so that a relative program path is
  // looked up in it, as the child's own start would look it up.
  if (!setup.directory.empty()) {
    spawn.check(::posix_spawn_file_actions_addchdir_np(spawn.actions(), setup.directory.c_str()));
  }
  if (input.valid()) put_on(spawn, input.get(), STDIN_FILENO);
  if (output.valid()) put_on(spawn, output.get(), STDOUT_FILENO);
  if (setup.errors_with_output) {
    put_on(spawn, STDOUT_FILENO, STDERR_FILENO);
  } else if (errors.valid()) {
    put_on(spawn, errors.get(), STDERR_FILENO);
  }
  if (setup.inherited_fd >= 0) put_on(spawn, setup.inherited_fd, setup.inherited_fd);

  pid_t pid = -1;
  if (spawn.failed() == 0) {
    spawn.check(::posix_spawn(
        &pid, program.c_str(), spawn.actions(), spawn.attributes(), argv_pointers.data(),
        environment_pointers.empty() ? environ : environment_pointers.data()));
  }
  // posix_spawn gives one error number for every step of the start (the
  // directory, the streams, the program itself) and not which one failed;
  // the directory is named with it when there is one.
  if (spawn.failed() != 0) {
    result_.failure = "cannot start " + program +
                      (setup.directory.empty() ? "" : " in " + setup.directory) + ": " +
                      std::strerror(spawn.failed());
    return;
  }
  pid_ = pid;
  handles_->output_fd = output_pipe.reading.release();
  handles_->errors_fd = errors_pipe.reading.release();
}

child_process::child_process(child_process&& other) noexcept
    : pid_(other.pid_),
      waited_(other.waited_),
      own_group_(other.own_group_),
      handles_(std::move(other.handles_)),
      result_(std::move(other.result_)) {
  other.pid_ = -1;
}

child_process::~child_process() {
  if (pid_ > 0 && !waited_) {
    send_signal(SIGKILL);
    wait();
  }
  if (handles_ == nullptr) return;
  if (handles_->output_fd >= 0) ::close(handles_->output_fd);
  if (handles_->errors_fd >= 0) ::close(handles_->errors_fd);
}

void child_process::send_signal(int signal) {
  if (pid_ <= 0 || waited_) return;
  ::kill(own_group_ ? -pid_ : pid_, signal);
}

child_result child_process::wait() {
  if (waited_ || pid_ <= 0) return result_;
  int& output_fd = handles_->output_fd;
  int& errors_fd = handles_->errors_fd;
  // Only a child whose streams are collected is watched for its end apart
  // from them; any other is simply reaped.
  unique_fd ended;
  if (output_fd >= 0 || errors_fd >= 0) {
    ended = unique_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  }
  int status = 0;
  bool reaped = false;
  struct stream {
    int& fd;
    std::string& sink;
  } streams[] = {{output_fd, result_.output}, {errors_fd, result_.errors}};

  while (output_fd >= 0 || errors_fd >= 0) {
    pollfd watched[3];
    nfds_t count = 0;
    for (const stream& s : streams) watched[count++] = {s.fd, POLLIN, 0};
    if (ended.valid()) watched[count++] = {ended.get(), POLLIN, 0};
    // Without a descriptor for the child's end, look for it now and then.
    if (::poll(watched, count, ended.valid() ? -1 : 20) < 0 && errno != EINTR) break;
    bool child_ended = ended.valid()
                           ? watched[count - 1].revents != 0
                           : (reaped = ::wait4(pid_, &status, WNOHANG, &handles_->usage) == pid_);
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
    while (::wait4(pid_, &status, 0, &handles_->usage) < 0 && errno == EINTR) {
    }
  }
  take_end(status, handles_->usage, result_);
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
    pid_t reaped = ::wait4(pid_, &status, WNOHANG, &handles_->usage);
    if (reaped == pid_) {
      take_end(status, handles_->usage, result_);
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

std::string own_folder() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  return self.parent_path().string() + "/";
}

std::string program_file_name(const std::string& name) { return name; }

std::string file_holding_code(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

bool is_runnable_program(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> search_path_folders() {
  std::vector<std::string> folders;
  const char* path = ::getenv("PATH");
  if (path == nullptr) return folders;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder[0] == '/') folders.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

char search_path_separator() { return ':'; }

std::int64_t own_process_id() { return static_cast<std::int64_t>(::getpid()); }

}  // namespace tolvar
