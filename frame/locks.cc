#include "frame/locks.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/messages.h"
#include "frame/termination.h"

namespace tolvar {
namespace {

int limit_in_force = LOCK_WAIT_LIMIT_SECONDS;

using file_identity = std::pair<dev_t, ino_t>;

// The files whose wait ran out in this run: one per file that another
// program held past the limit, so a handful at most.
std::vector<file_identity>& timed_out_files() {
  static std::vector<file_identity> files;
  return files;
}

bool timed_out_before(const file_identity& file) {
  const std::vector<file_identity>& files = timed_out_files();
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

lock_result lock_within_limit(int fd, std::string_view path, lock_waiter waiter) {
  using clock = std::chrono::steady_clock;
  const bool run = waiter != lock_waiter::game_library;
  // The file's identity is looked up only when it is needed: most runs meet
  // no lock held past the limit, and pay nothing for the memory of one.
  auto identity_of = [fd]() -> std::optional<file_identity> {
    struct stat info;
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return file_identity(info.st_dev, info.st_ino);
  };
  if (run && !timed_out_files().empty()) {
    std::optional<file_identity> identity = identity_of();
    if (identity && timed_out_before(*identity)) return lock_result::timed_out;
  }
  const std::chrono::seconds limit(lock_wait_limit_seconds());
  const clock::time_point started = clock::now();
  std::chrono::milliseconds pause(1);
  bool noticed = waiter != lock_waiter::run;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_result::locked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return lock_result::no_locks;
    end_run_if_terminated();
    clock::duration waited = clock::now() - started;
    if (waited >= limit) {
      std::optional<file_identity> identity = run ? identity_of() : std::nullopt;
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

failure_detail lock_not_had(std::string_view path) {
  return {"cannot lock '" + std::string(path) + "'",
          "another program held it locked for the whole " +
              std::to_string(lock_wait_limit_seconds()) + " seconds"};
}

}  // namespace tolvar
