#pragma once
// Waiting for a lock. Other programs may hold a lock on the files this one
// appends to (another run, the host collecting P1.NET, a game taking its
// records, a backup), so no wait is without end: the lock is tried again and
// again, a little longer apart each time, for at most the limit
// (LOCK_WAIT_LIMIT_SECONDS). A wait that passes LOCK_WAIT_NOTICE_SECONDS is
// logged once ("LKW", on a line of its own), so that a sysop sees what the
// run waits for.
//
// One wait per file per run: once a run's wait for a file has run out, the
// file (by its device and inode, whatever path names it) is remembered, and
// every later lock of it in that run times out at once, without a try. A
// foreign lock held on one file then costs a run about one limit in all,
// not one per entry; and the entries for that file that come later are
// handled as the first one was, in their order, never one of them appended
// in front of an earlier one that was kept for a later run.

#include <string>
#include <string_view>

#include "frame/function_ref.h"
#include "frame/messages.h"

namespace tolvar {

inline constexpr int LOCK_WAIT_LIMIT_SECONDS = 30;
inline constexpr int LOCK_WAIT_NOTICE_SECONDS = 1;

enum class lock_result {
  locked,
  no_locks,   // the file system has no advisory locks: the caller goes on
              // without one, as on a host that runs one program at a time
  timed_out,  // another program held it for the whole limit (or did so
              // earlier in this run)
};

// Who waits. A run of the program logs a long wait and waits once per file;
// so does an unlogged run's wait, without the notice (the journal of events,
// which is written for every message, and which a notice would be written
// to); a game program's library, which has no log of its own, runs in no
// node's folder and may live long past one take, does neither.
enum class lock_waiter { run, unlogged_run, game_library };

// Takes an exclusive advisory lock on `fd`, the file at `path` (named in the
// notice). A termination signal during the wait ends the run there, before
// anything is written (frame/termination.h).
lock_result lock_within_limit(int fd, std::string_view path, lock_waiter waiter = lock_waiter::run);

// Does `operation` on the file at `path`, and does it again within the same
// limit, as a lock is waited for, while it fails with EBUSY: another program
// holds the file in a way that refuses it (on Windows a sharing violation,
// a host having opened the file without sharing writing or removal). Gives
// whether it succeeded at last; errno then tells why not (EBUSY when the
// limit ran out). On POSIX systems an open, a rename or a removal of a file
// is never refused so, and the operation is done once.
bool retry_while_busy(std::string_view path, function_ref<bool()> operation,
                      lock_waiter waiter = lock_waiter::run);

// What a lock not had within the limit concerned and why, for standard
// error beside "LCK".
failure_detail lock_not_had(std::string_view path);

// The limit in force, in seconds: LOCK_WAIT_LIMIT_SECONDS unless a
// scoped_lock_limit is alive.
int lock_wait_limit_seconds();

// Puts a shorter limit in force for its lifetime, and a fresh memory of the
// files whose wait ran out (tests only: the program always waits the full
// limit).
class scoped_lock_limit {
 public:
  explicit scoped_lock_limit(int seconds);
  ~scoped_lock_limit();
  scoped_lock_limit(const scoped_lock_limit&) = delete;
  scoped_lock_limit& operator=(const scoped_lock_limit&) = delete;

 private:
  int previous_;
};

}  // namespace tolvar
