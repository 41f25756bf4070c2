#include "frame/locks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "frame/files.h"
#include "support/foreign_lock.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::foreign_lock;

class OneWaitPerRun : public ::testing::Test {
 protected:
  testing::node_dir node;
  testing::scoped_cwd in_node{node.root()};
  scoped_lock_limit limit{1};
  const std::string game = node.games_dir() + "chess.in";
  const std::string other = node.games_dir() + "go.in";

  // Locks the file at `path` through an open of its own and gives the
  // result and how long it took, in seconds.
  lock_result lock(const std::string& path, double& took, lock_waiter waiter = lock_waiter::run) {
    unique_fd file = open_file(path, open_flags::read_write | open_flags::create);
    auto started = std::chrono::steady_clock::now();
    lock_result result = lock_within_limit(file.get(), path, waiter);
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
  }
};

TEST_F(OneWaitPerRun, AFileWhoseWaitRanOutIsNotWaitedForAgainInTheRunByAnyName) {
  std::optional<foreign_lock> held(game);
  double took = 0;
  EXPECT_EQ(lock(game, took), lock_result::timed_out);
  EXPECT_GE(took, 1.0);

  ASSERT_TRUE(link_new_name(game, game + ".link"));
  EXPECT_EQ(lock(game + ".link", took), lock_result::timed_out);
  EXPECT_LT(took, 0.5) << "the same file under another name";

  // Not tried again once the lock is gone either: an entry for it must not
  // go in front of the earlier ones the run kept.
  held.reset();
  EXPECT_EQ(lock(game, took), lock_result::timed_out);
  EXPECT_LT(took, 0.5);

  EXPECT_EQ(lock(other, took), lock_result::locked) << "another file is locked as ever";
  EXPECT_EQ(lock(game, took, lock_waiter::game_library), lock_result::locked)
      << "a game's library keeps no memory of the run's waits";
}

// An operation that another program's hold refuses (EBUSY: on Windows a
// sharing violation) is tried again within the limit, as a lock is; any
// other failure is final at once.
TEST(RetryWhileBusy, TriesAgainWhileRefusedAndGivesUpAtTheLimitOrAnOtherFailure) {
  testing::node_dir node;
  testing::scoped_cwd in_node{node.root()};
  scoped_lock_limit limit{1};
  const std::string path = node.path("held");
  const struct {
    const char* what;
    int busy_tries;   // how many tries are refused before it goes through
    int other_error;  // the failure after them, or 0 for success
    bool succeeds;
    int error;  // errno when it fails
    int least_tries;
  } cases[] = {
      {"refused a few times, then done", 3, 0, true, 0, 4},
      {"refused for the whole limit", 1 << 30, 0, false, EBUSY, 2},
      {"another failure ends it at once", 0, ENOENT, false, ENOENT, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int tries = 0;
    bool done = retry_while_busy(path, [&] {
      ++tries;
      errno = tries <= c.busy_tries ? EBUSY : c.other_error;
      return tries > c.busy_tries && c.other_error == 0;
    });
    int error = errno;
    EXPECT_EQ(done, c.succeeds);
    if (!done) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_GE(tries, c.least_tries);
    if (c.other_error != 0) {
      EXPECT_EQ(tries, 1) << "tried once only";
    }
  }
}

}  // namespace
}  // namespace tolvar
