#include "frame/locks.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "frame/messages.h"
#include "frame/termination.h"

namespace tolvar {

lock_result lock_within_limit(int fd, std::string_view path, wait_notice notice) {
  using clock = std::chrono::steady_clock;
  const clock::time_point started = clock::now();
  std::chrono::milliseconds pause(1);
  bool noticed = notice == wait_notice::none;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_result::locked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return lock_result::no_locks;
    end_run_if_terminated();
    clock::duration waited = clock::now() - started;
    if (waited >= std::chrono::seconds(LOCK_WAIT_LIMIT_SECONDS)) return lock_result::timed_out;
    if (!noticed && waited >= std::chrono::seconds(LOCK_WAIT_NOTICE_SECONDS)) {
      noticed = true;
      log_plain<plain_message::lock_wait>(path);
    }
    std::this_thread::sleep_for(
        std::min<clock::duration>(pause, std::chrono::seconds(LOCK_WAIT_LIMIT_SECONDS) - waited));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

}  // namespace tolvar
