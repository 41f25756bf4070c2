// One wait per run: a file that another program holds locked past the limit
// costs a run about one limit in all, however many entries are meant for it;
// each is handled at once as the first one was, kept in its order, and a
// replay delivers all of them once the lock is gone. Run with the program
// built with a short limit (support/short_lock_tolvar.cc).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/locks.h"
#include "games/game_registry.h"
#include "games/join_notice.h"
#include "games/systems_list.h"
#include "packets/packet_writer.h"
#include "support/appended_files.h"
#include "support/foreign_lock.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::foreign_lock;
using testing::read_file;
using testing::SHORT_LOCK_LIMIT_SECONDS;
using testing::test_packet;
using testing::write_file;

class OneLockWait : public ::testing::Test {
 protected:
  testing::node_dir node;
  const std::string chess = node.games_dir() + "chess.in";

  void SetUp() override {
    node.write_registry(lay_out_registry_record("Chess", "Board", "11", chess));
  }

  // Receives `file` with the short limit, and how long the run took.
  testing::run_result receive_with_short_limit(const std::string& file,
                                               std::chrono::duration<double>& took) {
    auto started = std::chrono::steady_clock::now();
    testing::run_result run =
        testing::run_in(node.root(), testing::short_lock_tolvar(), {file, ".0"});
    took = std::chrono::steady_clock::now() - started;
    return run;
  }

  // The kept packets received the way a sysop does: moved aside, then run.
  testing::run_result replay() {
    std::filesystem::rename(node.undelivered_path(), node.path("replay.pkt"));
    return testing::run_tolvar(node.root(), {"replay.pkt", ".0"});
  }
};

TEST_F(OneLockWait, FourPacketsForALockedGameCostOneLimitAndAReplayDeliversThemInOrder) {
  write_file(chess, "");
  std::string inbound;
  for (const char* move : {"a", "b", "c", "d"}) inbound += test_packet().text(move).bytes();
  write_file(node.path("in.pkt"), inbound);

  foreign_lock game_lock(chess);
  std::chrono::duration<double> took;
  testing::run_result run = receive_with_short_limit("in.pkt", took);
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_GE(took.count(), SHORT_LOCK_LIMIT_SECONDS);
  EXPECT_LT(took.count(), 2 * SHORT_LOCK_LIMIT_SECONDS) << "one wait, not one per packet";

  // The waiting line stands on a line of its own; the later packets are
  // kept at once, with no second wait.
  // The texts name the program's limit, as the table writes them.
  const std::string limit = std::to_string(LOCK_WAIT_LIMIT_SECONDS);
  const std::string not_locked =
      "Tolvarix Error(LCK): Could not lock '" + chess + "' within " + limit + " seconds.\r\n";
  const std::string kept =
      "Tolvarix Error(UDL): Kept in '" + node.undelivered_path() + "' for a later run.\r\n\r\n";
  std::string expected =
      "Tolvar v1.00\r\n  Recieving Chess/Board...\r\n"
      "Tolvarix Error(LKW): Waiting up to " +
      limit + " seconds for '" + chess + "', which another program holds locked.\r\n" + not_locked +
      kept;
  for (int later = 0; later < 3; ++later) {
    expected += "  Recieving Chess/Board..." + not_locked + kept;
  }
  EXPECT_EQ(run.out, expected);
  const std::string log = node.log();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(log.substr(log.size() - (expected.size() - 14) - 2), expected.substr(14) + "\r\n")
      << "the log holds what the console shows";
  EXPECT_EQ(read_file(node.undelivered_path()), inbound) << "all four kept, in their order";
  EXPECT_EQ(read_file(chess), "");

  game_lock.release();
  EXPECT_EQ(replay().exit_status, 0);
  EXPECT_EQ(testing::records_of(read_file(chess)), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_FALSE(testing::file_exists(node.undelivered_path()));
}

// A join request kept while its systems list stayed locked is answered once,
// by whichever run receives it first once the lock is gone: the replay of
// the kept file, or the original file handed again; every later run of
// either answers nothing.
TEST_F(OneLockWait, AJoinWhoseSystemsListStaysLockedIsKeptAndAnsweredOnceLater) {
  for (const bool replay_first : {true, false}) {
    SCOPED_TRACE(replay_first ? "the replay first" : "the original handed again first");
    node.forget_what_was_received();
    const std::string list = systems_list_path(node.net_dir(), "Board");
    write_file(list, "5\r\n");
    write_file(node.net_dir() + PACKET_FILE_NAME, "");
    write_file(chess, "");
    const std::string request = test_packet().request(REQ_ASK).from_node(12).bytes();
    write_file(node.path("in.pkt"), request);

    std::optional<foreign_lock> list_lock(list);
    std::chrono::duration<double> took;
    testing::run_result run = receive_with_short_limit("in.pkt", took);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("Tolvarix Error(LCK): Could not lock '" + list + "'"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("REQ"), std::string::npos) << "nothing answered: " << run.out;
    EXPECT_EQ(node.packets(), "");
    EXPECT_EQ(read_file(list), "5\r\n");
    EXPECT_EQ(read_file(node.undelivered_path()), request) << "kept as it arrived";

    list_lock.reset();
    std::filesystem::rename(node.undelivered_path(), node.path("replay.pkt"));
    const std::vector<const char*> order = replay_first
                                               ? std::vector<const char*>{"replay.pkt", "in.pkt"}
                                               : std::vector<const char*>{"in.pkt", "replay.pkt"};
    for (int round = 0; round < 2; ++round) {
      for (const char* file : order) {
        SCOPED_TRACE(file);
        EXPECT_EQ(testing::run_tolvar(node.root(), {file, ".0"}).exit_status, 0);
        std::optional<std::vector<packet>> replies = testing::packets_of(node.packets());
        ASSERT_TRUE(replies);
        ASSERT_EQ(replies->size(), 1u) << "answered once";
        EXPECT_EQ((*replies)[0].game.request, REQ_ACCEPTED);
        EXPECT_EQ(read_file(list), "5\r\n12\r\n");
        EXPECT_EQ(testing::records_of(read_file(chess)),
                  std::vector<std::string>{join_notice_text(12, 0)});
        EXPECT_FALSE(testing::file_exists(node.undelivered_path()));
      }
    }
  }
}

}  // namespace
}  // namespace tolvar
