// CONFIG.DAT and NETWORKS.DAT changed during a run, between two packets, by
// a codec program that rewrites them in place with the same size and sets
// their modification time back: each message and each reply follows the
// files as they are at that moment, whether the run kept their bytes or
// not. Run with the program and with the coarse rule for file times forced.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frame/event_log.h"
#include "packets/packet_format.h"
#include "support/each_program.h"
#include "support/files.h"
#include "support/receive_fixture.h"
#include "support/test_codec.h"

namespace tolvar {
namespace {

using namespace testing;
using namespace testing::inbound;

class HostFilesChangedDuringARun : public received_by_each_program {
 protected:
  void SetUp() override { node.write_registry(chess_entry(node)); }
};

test_packet chess(std::string_view text) { return from_requester().text(text); }

TEST_P(HostFilesChangedDuringARun, MessagesGoToTheLogThatConfigDatNamesAtThatMoment) {
  // The log directory moves to another of the same length and back.
  const std::string moved_dir = node.path("lg2/");
  ASSERT_EQ(moved_dir.size(), node.log_dir().size());
  ASSERT_TRUE(std::filesystem::create_directory(moved_dir));
  write_file(node.path("moved.dat"), config_bytes(moved_dir, node.data_dir(), 0));
  write_file(node.path("original.dat"), read_file(node.path(CONFIG_FILE_NAME)));
  place_test_program(node.path("GDE7.EXE"), rewriting_codec(CONFIG_FILE_NAME, "moved.dat"));
  place_test_program(node.path("GDE8.EXE"), rewriting_codec(CONFIG_FILE_NAME, "original.dat"));
  let_files_age();

  auto run = receive(chess("a").bytes() + chess("b").encode_key(7).bytes() + chess("c").bytes() +
                     chess("d").encode_key(8).bytes() + chess("e").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_file(node.games_dir() + "chess.in"), "1\r\na1\r\nb1\r\nc1\r\nd1\r\ne");
  // Each packet's line is ended by the next entry, in the log of that
  // entry's moment; the keyed packets' lines were begun before their codec
  // ran.
  const std::string line = "  Recieving Chess/Board...";
  EXPECT_EQ(log_after_start(node), line + "\r\n" + line + "\r\n" + line + "\r\n\r\n");
  EXPECT_EQ(read_file(moved_dir + LOG_FILE_NAME), "\r\n" + line + "\r\n" + line);
}

TEST_P(HostFilesChangedDuringARun, RepliesComeFromTheNodeNumberThatNetworksDatHoldsAtThatMoment) {
  // This node's number in the table goes from 10 to 11, the table's size
  // and modification time as they were.
  const std::uint16_t renumbered = node_dir::NODE + 1;
  write_file(node.path("renumbered.dat"), networks_bytes({{"net", node.net_dir(), renumbered}}));
  place_test_program(node.path("GDE7.EXE"), rewriting_codec("data/NETWORKS.DAT", "renumbered.dat"));
  let_files_age();

  const test_packet first = from_requester().request(REQ_ASK);
  const test_packet second = from_requester().from_node(REQUESTER + 1).request(REQ_ASK);
  auto run = receive(first.bytes() + chess("a").encode_key(7).bytes() + second.bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string written = read_file(node.packets_path());
  ASSERT_FALSE(written.empty());
  // Each reply carries the second it was made in; a loaded machine can put
  // the two in different seconds.
  const std::uint32_t sent_time = get_net_header(written).sent_time;
  const std::uint32_t second_sent_time =
      get_net_header(written.substr(std::min(first.bytes().size(), written.size()))).sent_time;
  test_packet reply_to_first = first, reply_to_second = second;
  EXPECT_EQ(written, reply_to_first.to_node(REQUESTER)
                             .from_node(node_dir::NODE)
                             .sent_time(sent_time)
                             .request(REQ_ACCEPTED)
                             .bytes() +
                         reply_to_second.to_node(REQUESTER + 1)
                             .from_node(renumbered)
                             .sent_time(second_sent_time)
                             .request(REQ_ACCEPTED)
                             .bytes());
}

INSTANTIATE_TEST_SUITE_P(Programs, HostFilesChangedDuringARun,
                         the_program_and_the_coarse_times_program(), program_name);

}  // namespace
}  // namespace tolvar
