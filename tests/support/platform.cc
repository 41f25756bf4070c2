/*
 * Gives the tests one set of calls for what differs between POSIX and Windows, with the branch
 * chosen at compile time. Where Windows has no counterpart, a call reports false or nothing
 * instead of failing to build. Two parts hold state: the signal guard, which changes this
 * process's signal handling until it is destroyed, and the random generator that all callers of
 * fresh_temporary_folder share.
 */
#include "support/platform.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

#include "support/files.h"

#ifdef _WIN32
#include <windows.h>

#include "frame/windows_text.h"
#else
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace tolvar::testing {

#ifndef _WIN32
// The header spells these signals as plain numbers so that it needs no signal header. A system
// that numbers them otherwise fails to compile here.
static_assert(KILL_SIGNAL == SIGKILL);
static_assert(ignored_and_blocked_signals::IGNORED == SIGPIPE);

struct ignored_and_blocked_signals::previous {
  struct sigaction action {};
  sigset_t mask{};
};

// The SIGPIPE action belongs to the whole process, but the mask only to the calling thread. Both
// an ignored signal and a blocked one stay so across fork and exec, which is how a child comes to
// start with them.
ignored_and_blocked_signals::ignored_and_blocked_signals()
    : previous_(std::make_unique<previous>()) {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  if (::sigaction(SIGPIPE, &ignore, &previous_->action) != 0 ||
      ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_->mask) != 0) {
    throw std::runtime_error("cannot ignore SIGPIPE and block SIGTERM");
  }
}

// Must run on the thread that made the object, since pthread_sigmask sets the caller's mask. A
// SIGTERM held back meanwhile is delivered once the old mask lets it through.
ignored_and_blocked_signals::~ignored_and_blocked_signals() {
  ::pthread_sigmask(SIG_SETMASK, &previous_->mask, nullptr);
  ::sigaction(SIGPIPE, &previous_->action, nullptr);
}
#else
// Empty, but it must be a complete type before the destructor below, because unique_ptr deletes
// through it.
struct ignored_and_blocked_signals::previous {};
ignored_and_blocked_signals::ignored_and_blocked_signals() = default;
ignored_and_blocked_signals::~ignored_and_blocked_signals() = default;
#endif

bool skipped_on_windows(std::string_view which, std::string_view why) {
  if (ON_WINDOWS) std::cout << "skipped on Windows: " << which << ": " << why << "\n";
  return ON_WINDOWS;
}

std::string fresh_temporary_folder(std::string_view prefix) {
  static std::mutex guard;
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t number;
    {
      // The generator is not thread-safe, so each draw is locked. The lock need not cover making
      // the folder: create_directory itself lets only one caller win a name.
      std::lock_guard<std::mutex> hold(guard);
      number = random() % 1000000000;
    }
    std::filesystem::path folder = temporary / (std::string(prefix) + std::to_string(number));
    std::error_code error;
    // False without an error means that the folder already exists, and the next attempt draws
    // another number. A real error throws below at once, as a new name would not help.
    if (std::filesystem::create_directory(folder, error)) {
      // The owner's alone, as mkdtemp makes it: a test run as another user
      // opens what that user may see.
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
      // The generic form: '/' between names on every system, as the tests
      // add names to it.
      return folder.generic_string() + "/";
    }
    if (error)
      throw std::runtime_error("cannot make a folder in " + temporary.string() + ": " +
                               error.message());
  }
  throw std::runtime_error("cannot find a new name for a folder in " + temporary.string());
}

bool running_as_root() {
#ifdef _WIN32
  return false;
#else
  // The effective user is the one whose rights decide file access.
  return ::geteuid() == 0;
#endif
}

bool can_run(const std::string& path) {
#ifdef _WIN32
  // A Windows program, not what Wine shows of the Linux beneath it at the
  // same path.
  return read_file(path).compare(0, 2, "MZ") == 0;
#else
  return ::access(path.c_str(), X_OK) == 0;
#endif
}

std::string reason_a_file_is_no_program() {
#ifdef _WIN32
  return windows_error_text(ERROR_BAD_EXE_FORMAT);
#else
  // EACCES is what exec reports for a file without execute permission.
  return std::strerror(EACCES);
#endif
}

bool make_fifo(const std::string& path, unsigned mode) {
#ifdef _WIN32
  (void)path;
  (void)mode;
  return false;
#else
  // The process's umask still takes bits away from `mode`.
  return ::mkfifo(path.c_str(), static_cast<mode_t>(mode)) == 0;
#endif
}

bool change_owner(const std::string& path, std::uint32_t owner, std::uint32_t group) {
#ifdef _WIN32
  (void)path;
  (void)owner;
  (void)group;
  return false;
#else
  return ::chown(path.c_str(), owner, group) == 0;
#endif
}

std::optional<std::string> user_name_of(std::uint32_t id) {
#ifdef _WIN32
  (void)id;
  return std::nullopt;
#else
  // The record lies in storage that a later call may overwrite, so the name is copied out before
  // returning.
  const passwd* user = ::getpwuid(id);
  if (user == nullptr) return std::nullopt;
  return std::string(user->pw_name);
#endif
}

}  // namespace tolvar::testing
