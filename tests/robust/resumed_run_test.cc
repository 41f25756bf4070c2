// Nothing twice: a receive run killed part way, at any moment, and run again
// on the same file until a run finishes it, leaves every record in the game
// inbound file exactly once and answers every join request exactly once.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "games/game_registry.h"
#include "games/systems_list.h"
#include "support/appended_files.h"
#include "support/mixed_inbound.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/stress.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

bool pass_came_to_its_end(const node_dir& node) {
  const std::string end = "  Recieving Chess/Board...\r\n\r\n";
  std::string log = node.log();
  return log.size() >= end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0;
}

TEST(ResumedRun, KilledAtAnyMomentAndRunAgainEveryEffectHappensExactlyOnce) {
  const testing::mixed_inbound mixed = testing::make_mixed_inbound(300);
  const std::string& inbound = mixed.bytes;
  const std::vector<std::string>& expected = mixed.records;
  const std::size_t joins = mixed.joins, kept = mixed.kept.size();

  // A reference length: how long a whole run of this file takes here.
  auto started = std::chrono::steady_clock::now();
  {
    node_dir reference;
    reference.write_registry(
        lay_out_registry_record("Chess", "Board", "11", reference.games_dir() + "chess.in"));
    write_file(reference.path("in.pkt"), inbound);
    testing::run_result whole_run = testing::run_tolvar(reference.root(), {"in.pkt", ".0"});
    ASSERT_EQ(whole_run.exit_status, 0) << whole_run.err;
  }
  const auto length = std::chrono::steady_clock::now() - started;
  std::uniform_real_distribution<double> fraction(0.02, 0.35);

  std::mt19937 random(20261224);
  for (int round = 0; round < testing::stress_rounds(3); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    node_dir node;
    node.write_registry(
        lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in"));
    write_file(node.path("in.pkt"), inbound);

    int kills = 0;
    for (;;) {
      child_process run = testing::start_tolvar(node.root(), {"in.pkt", ".0"});
      std::this_thread::sleep_for(length * fraction(random));
      run.send_signal(testing::KILL_SIGNAL);
      int status = run.wait().exit_status;
      // A run killed after its pass came to the end of the file (the last
      // packet's line and the closing line logged) and removed its progress
      // had finished: a host that ran the file again would mean to handle
      // it whole.
      if (status == 0 || (pass_came_to_its_end(node) && !holds_progress(node))) break;
      ASSERT_EQ(status, testing::KILLED_STATUS) << testing::log_after_start(node);
      ++kills;
      ASSERT_LT(kills, 200) << "no run got to the end";
    }
    SCOPED_TRACE(std::to_string(kills) + " kills");

    std::optional<std::vector<std::string>> records =
        testing::records_of(read_file(node.games_dir() + "chess.in"));
    ASSERT_TRUE(records) << "the game inbound file is not whole records";
    EXPECT_EQ(*records, expected);
    std::optional<std::vector<packet>> replies = testing::packets_of(node.packets());
    ASSERT_TRUE(replies) << "P1.NET is not whole packets";
    std::map<std::uint16_t, int> answered;
    for (const packet& reply : *replies) {
      EXPECT_EQ(reply.game.request, REQ_ACCEPTED);
      ++answered[reply.net.to_node];
    }
    EXPECT_EQ(answered.size(), joins);
    for (const auto& [node_number, times] : answered) EXPECT_EQ(times, 1) << node_number;
    std::optional<std::vector<packet>> undelivered =
        testing::packets_of(read_file(node.undelivered_path()));
    ASSERT_TRUE(undelivered);
    EXPECT_EQ(undelivered->size(), kept);
    std::vector<std::uint16_t> listed =
        systems_list_nodes(read_file(node.net_dir() + "GBoard.NET"));
    EXPECT_EQ(listed.size(), joins);
    for (std::uint16_t node_number : listed) EXPECT_EQ(answered[node_number], 1) << node_number;
  }
}

}  // namespace
}  // namespace tolvar
