// Runs that a host starts at the same moment in the same node: each must
// leave its own whole packet, and keyed runs, which share the one work file
// P1.XXX of the current directory, must each get their own codec result.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/child_process.h"
#include "games/game_registry.h"
#include "packets/packet_format.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/stress.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::start_tolvar;
using testing::test_packet;
using testing::write_file;

// Every packet of the file, or a test failure when it is not whole packets
// from start to end.
std::vector<packet> whole_packets(const std::string& bytes) {
  std::optional<std::vector<packet>> packets = testing::packets_of(bytes);
  if (!packets) ADD_FAILURE() << "P1.NET is not whole packets";
  return packets.value_or(std::vector<packet>{});
}

std::string text_of_run(int run) { return "update number " + std::to_string(run) + " of the game"; }

// Starts `count` send runs at once, run i with its own text file, and waits
// for all of them.
void send_all_at_once(node_dir& node, int count, const std::vector<std::string>& shared_args,
                      bool odd_runs_broadcast) {
  for (int run = 0; run < count; ++run) {
    write_file(node.path("text-" + std::to_string(run)), text_of_run(run));
  }
  std::vector<child_process> runs;
  for (int run = 0; run < count; ++run) {
    std::vector<std::string> args = {"/S", "/Ftext-" + std::to_string(run), "/IChess", "/YBoard"};
    if (!(odd_runs_broadcast && run % 2 == 1)) args.push_back("/T" + std::to_string(100 + run));
    args.insert(args.end(), shared_args.begin(), shared_args.end());
    runs.push_back(start_tolvar(node.root(), args));
  }
  for (child_process& run : runs) EXPECT_EQ(run.wait().exit_status, 0);
}

TEST(ConcurrentRuns, SixteenSendRunsLeaveSixteenWholePackets) {
  node_dir node;
  write_file(node.net_dir() + "GBoard.NET", "5\r\n7\r\n9\r\n");
  send_all_at_once(node, 16, {}, true);

  std::vector<packet> packets = whole_packets(node.packets());
  ASSERT_EQ(packets.size(), 16u);
  std::map<std::string, packet> by_text;
  for (const packet& p : packets) by_text[p.text] = p;
  for (int run = 0; run < 16; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(by_text.count(text_of_run(run)), 1u);
    const packet& p = by_text[text_of_run(run)];
    if (run % 2 == 1) {
      EXPECT_EQ(p.node_list, (std::vector<std::uint16_t>{5, 7, 9}));
      EXPECT_EQ(p.net.to_node, 0);
    } else {
      EXPECT_TRUE(p.node_list.empty());
      EXPECT_EQ(p.net.to_node, 100 + run);
    }
    EXPECT_EQ(field_string(p.game.game_id), "Chess");
  }
}

TEST(ConcurrentRuns, EightKeyedRunsEachGetTheirOwnEncodedText) {
  node_dir node;
  // A slow encoder: it reads the work file, waits, and writes its result
  // back. Two passes that overlapped would hand one run the other's text.
  testing::place_test_program(node.path("GEN5.EXE"),
                              testing::codec("add E(\nadd-file\nsleep 50\nadd )\nwrite"));
  send_all_at_once(node, 8, {"/C5"}, false);

  std::vector<packet> packets = whole_packets(node.packets());
  ASSERT_EQ(packets.size(), 8u);
  std::map<int, std::string> text_by_node;
  for (const packet& p : packets) text_by_node[p.net.to_node] = p.text;
  for (int run = 0; run < 8; ++run) {
    EXPECT_EQ(text_by_node[100 + run], "E(" + text_of_run(run) + ")") << "run " << run;
  }
  EXPECT_FALSE(testing::file_exists(node.path("P1.XXX")));
}

// TOLVAR_STRESS_ROUNDS sets the number of rounds (40 by default).
TEST(ConcurrentRuns, TwoRunsAnsweringTheSameJoinRequestAddTheNodeOnce) {
  const int rounds = testing::stress_rounds(40);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    node_dir node;
    node.write_registry(
        lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in"));
    write_file(node.net_dir() + "GBoard.NET", "1\r\n");
    // Two requests of the same node, sent at different times: two contents,
    // each worked through (the same bytes twice would be one file handed
    // twice, and answered once).
    write_file(node.path("a.pkt"), test_packet().request(REQ_ASK).from_node(7).bytes());
    write_file(node.path("b.pkt"),
               test_packet().request(REQ_ASK).from_node(7).sent_time(1797905774).bytes());
    child_process a = start_tolvar(node.root(), {"a.pkt", ".0"});
    child_process b = start_tolvar(node.root(), {"b.pkt", ".0"});
    EXPECT_EQ(a.wait().exit_status, 0);
    EXPECT_EQ(b.wait().exit_status, 0);

    EXPECT_EQ(read_file(node.net_dir() + "GBoard.NET"), "1\r\n7\r\n");
    std::map<std::uint16_t, int> replies;
    for (const packet& p : whole_packets(node.packets())) ++replies[p.game.request];
    EXPECT_EQ(replies, (std::map<std::uint16_t, int>{{REQ_ACCEPTED, 1}, {REQ_ALREADY_IN, 1}}));
    std::optional<std::vector<std::string>> notices =
        testing::records_of(read_file(node.games_dir() + "chess.in"));
    EXPECT_EQ(notices, std::vector<std::string>{"Added: 7-0\r\n"});
  }
}

}  // namespace
}  // namespace tolvar
