// A long receive run killed with SIGKILL at moments spread over its length:
// whatever it had done by then, every file it appends to must hold whole
// entries, and exactly the first entries that a run left alone writes.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/child_process.h"
#include "games/game_registry.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

// Game data of many lengths, a join request from a new node every tenth
// packet and a keyed packet every fiftieth: the run appends to the game
// inbound file, the systems list and P1.NET, and runs the decoder.
std::string long_inbound_file() {
  std::string bytes;
  for (int i = 0; i < 1500; ++i) {
    if (i % 10 == 9) {
      bytes +=
          test_packet().request(REQ_ASK).from_node(static_cast<std::uint16_t>(1000 + i)).bytes();
    } else {
      std::string text(static_cast<std::size_t>(i * 7 % 150 + 1), static_cast<char>('a' + i % 26));
      bytes += test_packet().encode_key(i % 50 == 25 ? 5 : 0).text(text).bytes();
    }
  }
  return bytes;
}

void lay_out(node_dir& node, const std::string& inbound) {
  node.write_registry(
      lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in"));
  write_file(node.net_dir() + "GBoard.NET", "5\r\n");
  testing::place_test_program(node.path("GDE5.EXE"), testing::codec("text decoded\nappend"));
  write_file(node.path("inbound.pkt"), inbound);
}

struct appended_files {
  std::vector<std::string> records;  // game inbound file
  std::vector<packet> replies;       // P1.NET
  std::string systems_list;
};

appended_files read_appended(const node_dir& node) {
  appended_files files;
  auto records = testing::records_of(read_file(node.games_dir() + "chess.in"));
  auto replies = testing::packets_of(node.packets());
  EXPECT_TRUE(records) << "the game inbound file is not whole records";
  EXPECT_TRUE(replies) << "P1.NET is not whole packets";
  files.records = records.value_or(std::vector<std::string>{});
  files.replies = replies.value_or(std::vector<packet>{});
  files.systems_list = read_file(node.net_dir() + "GBoard.NET");
  return files;
}

// The packets match but for the time they were made.
bool same_reply(const packet& a, const packet& b) {
  net_header a_net = a.net;
  a_net.sent_time = b.net.sent_time;
  return lay_out_packet(a_net, a.node_list, a.game, a.text) ==
         lay_out_packet(b.net, b.node_list, b.game, b.text);
}

void expect_prefix_of(const appended_files& killed, const appended_files& whole) {
  ASSERT_LE(killed.records.size(), whole.records.size());
  for (std::size_t i = 0; i < killed.records.size(); ++i) {
    ASSERT_EQ(killed.records[i], whole.records[i]) << "record " << i;
  }
  ASSERT_LE(killed.replies.size(), whole.replies.size());
  for (std::size_t i = 0; i < killed.replies.size(); ++i) {
    EXPECT_TRUE(same_reply(killed.replies[i], whole.replies[i])) << "reply " << i;
  }
  EXPECT_EQ(whole.systems_list.compare(0, killed.systems_list.size(), killed.systems_list), 0);
  EXPECT_TRUE(killed.systems_list.size() >= 2 &&
              killed.systems_list.compare(killed.systems_list.size() - 2, 2, "\r\n") == 0)
      << killed.systems_list;
}

TEST(KilledRun, EveryFileHoldsTheFirstWholeEntriesOfAnUnkilledRun) {
  std::string inbound = long_inbound_file();
  node_dir reference;
  lay_out(reference, inbound);
  auto started = std::chrono::steady_clock::now();
  testing::run_result whole_run = testing::run_tolvar(reference.root(), {"inbound.pkt", ".0"});
  ASSERT_EQ(whole_run.exit_status, 0) << whole_run.err;
  auto run_length = std::chrono::steady_clock::now() - started;
  appended_files whole = read_appended(reference);
  ASSERT_EQ(whole.records.size(), 1500u);  // 1350 updates and 150 notices
  ASSERT_EQ(whole.replies.size(), 150u);

  // A fixed seed: the moments differ from machine to machine all the same,
  // since they are fractions of the run's own length here.
  std::mt19937 random(20261222);
  std::uniform_real_distribution<double> fraction(0.02, 0.9);
  for (int trial = 0; trial < 10; ++trial) {
    double at = fraction(random);
    SCOPED_TRACE("killed at " + std::to_string(at) + " of the run");
    node_dir node;
    lay_out(node, inbound);
    child_process run = testing::start_tolvar(node.root(), {"inbound.pkt", ".0"});
    std::this_thread::sleep_for(run_length * at);
    run.send_signal(testing::KILL_SIGNAL);
    int status = run.wait().exit_status;
    EXPECT_TRUE(status == 128 + 9 || status == 0) << status;
    expect_prefix_of(read_appended(node), whole);
  }
}

}  // namespace
}  // namespace tolvar
