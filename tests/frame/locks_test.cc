#include "frame/locks.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvar
