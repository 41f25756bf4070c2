#pragma once
// Waiting for a lock. Other programs may hold a lock on the files this one
// appends to (another run, the host collecting P1.NET, a game taking its
// records, a backup), so no wait is without end: the lock is tried again and
// again, a little longer apart each time, for at most LOCK_WAIT_LIMIT_SECONDS.
// A wait that passes LOCK_WAIT_NOTICE_SECONDS is logged once, so that a
// sysop sees what the run waits for.

#include <string>
#include <string_view>

namespace tolvar {

inline constexpr int LOCK_WAIT_LIMIT_SECONDS = 30;
inline constexpr int LOCK_WAIT_NOTICE_SECONDS = 1;

enum class lock_result {
  locked,
  no_locks,   // the file system has no advisory locks: the caller goes on
              // without one, as on a host that runs one program at a time
  timed_out,  // another program held it for the whole limit
};

// Whether a long wait is logged: the program's runs log it; a game program's
// library, which has no log of its own and runs in no node's folder, does not.
enum class wait_notice { logged, none };

// Takes an exclusive advisory lock on `fd`, the file at `path` (named in the
// notice). A termination signal during the wait ends the run there, before
// anything is written (frame/termination.h).
lock_result lock_within_limit(int fd, std::string_view path,
                              wait_notice notice = wait_notice::logged);

}  // namespace tolvar
