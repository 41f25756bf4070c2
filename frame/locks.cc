#include "frame/locks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/files.h"
#include "frame/messages.h"
#include "frame/termination.h"

namespace tolvar {
namespace {

int limit_in_force = LOCK_WAIT_LIMIT_SECONDS;

// A file by its device and inode, whatever path names it.
using file_key = std::pair<std::uint64_t, std::uint64_t>;

// The files whose wait ran out in this run: one per file that another
// program held past the limit, so a handful at most.
std::vector<file_key>& timed_out_files() {
  static std::vector<file_key> files;
  return files;
}

bool timed_out_before(const file_key& file) {
  const std::vector<file_key>& files = timed_out_files();
  return std::find(files.begin(), files.end(), file) != files.end();
}

}  // namespace

int lock_wait_limit_seconds() { return limit_in_force; }

scoped_lock_limit::scoped_lock_limit(int seconds) : previous_(limit_in_force) {
  limit_in_force = seconds;
  timed_out_files().clear();
}

scoped_lock_limit::~scoped_lock_limit() {
  limit_in_force = previous_;
  timed_out_files().clear();
}

namespace {

enum class try_outcome { done, held, cannot };

// The one wait, for a lock or for an operation that another program's hold
// on the file refuses: `attempt` is tried again and again, a little longer
// apart each time, while it finds the file held. `which_file` tells the
// file's identity, for the memory of the files whose wait ran out.
template <typename Attempt, typename Identity>
lock_result wait_while_held(std::string_view path, lock_waiter waiter, Attempt attempt,
                            Identity which_file) {
  using clock = std::chrono::steady_clock;
  const bool run = waiter != lock_waiter::game_library;
  // The file's identity is looked up only when it is needed: most runs meet
  // no lock held past the limit, and pay nothing for the memory of one.
  if (run && !timed_out_files().empty()) {
    std::optional<file_key> identity = which_file();
    if (identity && timed_out_before(*identity)) return lock_result::timed_out;
  }
  const std::chrono::seconds limit(lock_wait_limit_seconds());
  const clock::time_point started = clock::now();
  std::chrono::milliseconds pause(1);
  bool noticed = waiter != lock_waiter::run;
  for (;;) {
    try_outcome tried = attempt();
    if (tried == try_outcome::done) return lock_result::locked;
    if (tried == try_outcome::cannot) return lock_result::no_locks;
    end_run_if_terminated();
    clock::duration waited = clock::now() - started;
    if (waited >= limit) {
      std::optional<file_key> identity = run ? which_file() : std::nullopt;
      if (identity) timed_out_files().push_back(*identity);
      return lock_result::timed_out;
    }
    if (!noticed && waited >= std::chrono::seconds(LOCK_WAIT_NOTICE_SECONDS)) {
      noticed = true;
      log_message<message_code::LKW>(path);
    }
    std::this_thread::sleep_for(std::min<clock::duration>(pause, limit - waited));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

std::optional<file_key> key_of(const std::optional<file_identity>& identity) {
  if (!identity) return std::nullopt;
  return file_key(identity->device, identity->inode);
}

}  // namespace

lock_result lock_within_limit(int fd, std::string_view path, lock_waiter waiter) {
  return wait_while_held(
      path, waiter,
      [fd] {
        switch (try_lock(fd)) {
          case lock_attempt::locked:
            return try_outcome::done;
          case lock_attempt::held:
            return try_outcome::held;
          default:
            return try_outcome::cannot;
        }
      },
      [fd] { return key_of(identity_of(fd)); });
}

bool retry_while_busy(std::string_view path, function_ref<bool()> operation, lock_waiter waiter) {
  bool succeeded = false;
  int error = 0;
  lock_result result = wait_while_held(
      path, waiter,
      [&] {
        succeeded = operation();
        error = errno;
        if (succeeded) return try_outcome::done;
        return error == EBUSY ? try_outcome::held : try_outcome::cannot;
      },
      // Looking at a file is never refused by another program's share
      // modes, which only refuse reading, writing and removal.
      [path] { return key_of(identity_at(std::string(path))); });
  if (result == lock_result::timed_out) error = EBUSY;
  errno = error;
  return succeeded;
}

failure_detail lock_not_had(std::string_view path) {
  return {"cannot lock '" + std::string(path) + "'",
          "another program held it locked for the whole " +
              std::to_string(lock_wait_limit_seconds()) + " seconds"};
}

}  // namespace tolvar
