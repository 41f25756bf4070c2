/*
 * Checks how the send program reads its command line, by running it and looking at the packet that
 * results. Two networks are set up with different node numbers and different systems lists, so the
 * sender and the node list in a packet show which network was used. Tests add options to a valid
 * command and compare packet, console and log; outputs are cleared between runs because packets
 * are appended. The last test expects bad words to end the run before a packet is written.
 */
#include "send/send_options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/event_log.h"
#include "packets/packet_writer.h"
#include "send_run.h"

namespace tolvar {
namespace {

using testing::BANNER;
using testing::file_exists;
using testing::from_this_node;
using testing::log_after_start;
using testing::node_dir;
using testing::read_file;
using testing::send_run;
using testing::test_packet;

// Two networks: 0 is the node directory's own (node 10), 1 lies in net1/ with
// node 20.
class SendOptions : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so `node` and `second_net` can be used here.
  // The lists hold different nodes on purpose, 4 for network 0 and 8 for network 1: a broadcast
  // that read the wrong one would carry the wrong node list.
  SendOptions() {
    std::filesystem::create_directory(second_net);
    // The order of the entries gives the networks their numbers: the second one is what ".1"
    // selects.
    node.write_networks({{"net", node.net_dir(), node_dir::NODE}, {"net", second_net, 20}});
    testing::write_file(node.net_dir() + "GBoard.NET", "4\r\n");
    testing::write_file(second_net + "GBoard.NET", "8\r\n");
    testing::write_file(node.path("msg.txt"), "text");
  }

  node_dir node;
  std::string second_net = node.path("net1/");
  send_run run{node};

  // Clears the packet files of both networks, since each row also checks that the network it did
  // not choose received nothing.
  void clear_outputs() {
    std::remove(node.packets_path().c_str());
    std::remove((second_net + PACKET_FILE_NAME).c_str());
    close_kept_log();  // a log this process holds keeps its name on Windows
    std::remove(node.log_path().c_str());
  }
};

// `second_network` picks the directory whose packet file must hold `packet`; the other directory
// must have no packet file at all.
struct option_case {
  const char* name;
  std::vector<std::string> args;  // after "/I... /Y... /F..." of a game update
  test_packet packet;
  bool second_network;
  std::string progress;
};

// A repeated option flips its bit back but still stores its value. "/T5 /T7" leaves the node bit
// clear, so the packet is a broadcast with the list {4}, yet its header carries node 7. A value of
// 0 is stored without flipping the bit: "/M5 /M0" sends minor type 0, whereas "/M0" alone never
// sets the bit and sends the default, 1.
TEST_F(SendOptions, RepeatedOptionsCancelTheirBitsAndFieldsKeepTheLastValue) {
  const std::vector<option_case> cases = {
      {"/M5 /M0: minor type 0, bit set",
       {"/T5", "/M5", "/M0"},
       from_this_node().to_node(5).minor_type(0).text("text"),
       false,
       "Proccessing(5): 27/0.\r\n"},
      {"/M5 /M5: bit clear, minor type 1",
       {"/T5", "/M5", "/M5"},
       from_this_node().to_node(5).text("text"),
       false,
       "Proccessing(5): 27/1.\r\n"},
      {"/M0 alone: minor type 1",
       {"/T5", "/M0"},
       from_this_node().to_node(5).text("text"),
       false,
       "Proccessing(5): 27/1.\r\n"},
      {"/T5 /T7: a broadcast carrying the last node",
       {"/T5", "/T7"},
       from_this_node().to_node(7).node_list({4}).text("text"),
       false,
       "Proccessing(7): 27/1.\r\n"},
      {"/T5 /T0: 0 is stored, the bit stays: no broadcast",
       {"/T5", "/T0"},
       from_this_node().to_node(0).text("text"),
       false,
       "Proccessing(0): 27/1.\r\n"},
      {"/Tabc stores 0, /T12abc stores 12",
       {"/Tabc", "/T12abc"},
       from_this_node().to_node(12).text("text"),
       false,
       "Proccessing(12): 27/1.\r\n"},
      {"/R /R: an update that carries REQ_ASK",
       {"/T5", "/R", "/Rxyz"},
       from_this_node().to_node(5).request(REQ_ASK).text("text"),
       false,
       "Proccessing(5): 27/1.\r\n"},
      {"/C5 /C5: the key travels, nothing is encoded",
       {"/T5", "/C5", "/C5"},
       from_this_node().to_node(5).encode_key(5).text("text"),
       false,
       "Proccessing(5): 27/1.\r\n"},
      {".1: network 1",
       {"/T5", ".1"},
       test_packet().from_node(20).to_node(5).text("text"),
       true,
       "Proccessing(5): 27/1.\r\n"},
      {".1 broadcast reads network 1's list",
       {".1"},
       test_packet().from_node(20).to_node(0).node_list({8}).text("text"),
       true,
       "Proccessing(0): 27/1.\r\n"},
      {".1 .1: network 0 at the end",
       {"/T5", ".1", ".1"},
       from_this_node().to_node(5).text("text"),
       false,
       "Proccessing(5): 27/1.\r\n"},
      {"an empty word changes nothing",
       {"/T5", ""},
       from_this_node().to_node(5).text("text"),
       false,
       "Proccessing(5): 27/1.\r\n"},
  };
  for (const option_case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_outputs();
    std::vector<std::string> args = {"/IChess", "/YBoard", "/Fmsg.txt"};
    // The row's words go last, so they act on a command that is already a complete update apart
    // from its destination.
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = run.send(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, BANNER + c.progress);
    std::string used = (c.second_network ? second_net : node.net_dir()) + PACKET_FILE_NAME;
    std::string unused = (c.second_network ? node.net_dir() : second_net) + PACKET_FILE_NAME;
    EXPECT_EQ(read_file(used), run.expected_packets(c.packet, used));
    EXPECT_FALSE(file_exists(unused));
    EXPECT_EQ(log_after_start(node), "");
  }
}

// Both sides of the limit are tested: 10240 bytes are sent whole, 10241 end the run with A10 and
// no packet.
TEST_F(SendOptions, TextOfTenKilobytesIsTheLimit) {
  testing::write_file(node.path("msg.txt"), std::string(10240, 'a'));
  auto result = run.send({"/IChess", "/YBoard", "/T5", "/Fmsg.txt"});
  EXPECT_EQ(result.exit_status, 0);
  std::string packet_file = node.packets_path();
  EXPECT_EQ(
      read_file(packet_file),
      run.expected_packets(from_this_node().to_node(5).text(std::string(10240, 'a')), packet_file));

  clear_outputs();
  testing::write_file(node.path("msg.txt"), std::string(10241, 'a'));
  result = run.send({"/IChess", "/YBoard", "/T5", "/Fmsg.txt"});
  const std::string entry = "Tolvarix Error(A10): 10k message limit Reached!Aborted..\r\n";
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, BANNER + entry);
  EXPECT_EQ(log_after_start(node), entry);
  EXPECT_FALSE(file_exists(packet_file));

  // Only the bytes before the first NUL count.
  clear_outputs();
  // The NUL is built as a string of its own, because a literal with a NUL inside would end there
  // when converted. The file has 20003 bytes, but only the two before the NUL are text, so the
  // limit is not reached.
  testing::write_file(node.path("msg.txt"), "ab" + std::string(1, '\0') + std::string(20000, 'a'));
  result = run.send({"/IChess", "/YBoard", "/T5", "/Fmsg.txt"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(packet_file),
            run.expected_packets(from_this_node().to_node(5).text("ab"), packet_file));
}

// Each /I copies its name and a closing NUL over the field and leaves the rest alone. "abcdef" is
// followed by "x" and NUL over its first two bytes, then by "ab" and NUL over its first three,
// which leaves "def" standing behind the NUL.
TEST_F(SendOptions, NameFieldsKeepTheBytesBehindTheirNul) {
  // Three appearances, so that OPT_GAME_ID stays in force and the packet goes.
  auto result = run.send({"/Iabcdef", "/Ix", "/Iab", "/Y1234567", "/R", "/T5"});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  std::string bytes = read_file(node.packets_path());
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(24, 8), std::string("ab\0def\0\0", 8));
  // Seven characters and the closing NUL fill the 8-byte field exactly, which is why a name of
  // eight characters is refused.
  EXPECT_EQ(bytes.substr(32, 8), std::string("1234567\0", 8));
}

// Each bad word follows a complete, valid update, so the refusal can come from that word alone.
// "/t5" shows that option letters are case-sensitive, and the two long names have eight
// characters, one over the limit.
TEST_F(SendOptions, UnknownLettersStrayWordsAndOverlongNamesEndTheRunBeforeAnythingIsSent) {
  const std::string ale = "Tolvarix Error(ALE): Command-line unknown!\r\nAborted..\r\n";
  const struct {
    std::vector<std::string> args;
    std::string entry;
  } cases[] = {
      {{"/t5"}, ale},
      {{"/"}, ale},
      {{"/S"}, ale},
      {{"/Q"}, ale},
      {{"word"}, ale},
      {{"/T", "200"}, ale},
      {{"/I12345678"},
       "Tolvarix Error(ALN): Game ID (/I) longer than 7 characters!\r\nAborted..\r\n"},
      {{"/YABCDEFGH"},
       "Tolvarix Error(ALN): Game Type (/Y) longer than 7 characters!\r\nAborted..\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    clear_outputs();
    std::vector<std::string> args = {"/IChess", "/YBoard", "/T5", "/Fmsg.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = run.send(args);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, BANNER + c.entry);
    EXPECT_EQ(log_after_start(node), c.entry);
    // Although the words before the bad one would make a full packet, nothing may have been
    // appended.
    EXPECT_FALSE(file_exists(node.packets_path()));
  }
}

}  // namespace
}  // namespace tolvar
