// Another program that holds a lock on a file the program appends to, for
// longer than the program waits: the wait ends within its limit, the file it
// could not lock is named with "LCK", and nothing is written half or lost.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "frame/child_process.h"
#include "frame/locks.h"
#include "games/game_registry.h"
#include "support/appended_files.h"
#include "support/foreign_lock.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::foreign_lock;
using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

TEST(LockWait, AForeignLockHeldPastTheLimitEndsTheWaitWithinItAndWritesNothing) {
  node_dir node;
  const std::string game_file = node.games_dir() + "chess.in";
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", game_file));
  write_file(game_file, "3\r\nold");
  write_file(node.packets_path(), "");
  write_file(node.path("in.pkt"), test_packet().text("move").bytes());
  write_file(node.path("move.txt"), "move");
  foreign_lock game_lock(game_file);
  foreign_lock packets_lock(node.packets_path());

  auto started = std::chrono::steady_clock::now();
  // A receive run and a send run wait at once, each for its own file.
  child_setup collected;
  collected.directory = node.root();
  collected.output = child_stream::collect;
  child_process receiving(testing::built_tolvar(), {testing::built_tolvar(), "in.pkt", ".0"},
                          collected);
  child_process sending(testing::built_tolvar(),
                        {testing::built_tolvar(), "/S", "/IChess", "/YBoard", "/T5", "/Fmove.txt"},
                        collected);
  child_result received = receiving.wait();
  child_result sent = sending.wait();
  auto waited = std::chrono::steady_clock::now() - started;

  EXPECT_GE(waited, std::chrono::seconds(LOCK_WAIT_LIMIT_SECONDS));
  EXPECT_LT(waited, std::chrono::seconds(LOCK_WAIT_LIMIT_SECONDS + 10));
  EXPECT_NE(received.output.find("Tolvarix Error(LCK): Could not lock '" + game_file +
                                 "' within 30 seconds."),
            std::string::npos)
      << received.output;
  EXPECT_NE(received.output.find("Waiting up to 30 seconds for '" + game_file + "'"),
            std::string::npos);
  EXPECT_EQ(sent.exit_status, 1);
  EXPECT_NE(sent.output.find("Tolvarix Error(LCK): Could not lock '" + node.packets_path() +
                             "' within 30 seconds.\r\nAborted..\r\n"),
            std::string::npos)
      << sent.output;
  EXPECT_EQ(read_file(game_file), "3\r\nold");
  EXPECT_EQ(node.packets(), "");
}

}  // namespace
}  // namespace tolvar
