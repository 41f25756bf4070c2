#include "receive/join_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "packets/packet_writer.h"
#include "support/receive_fixture.h"

namespace tolvar {
namespace {

using namespace testing;
using namespace testing::inbound;

// The reply P1.NET should hold: the request's own fields, addressed back to
// its sender from this node, with body_length 20 and the reply code. The
// time is the one the reply carries, checked to be the time of the run.
std::string expected_reply(const std::string& written, test_packet request, std::uint16_t code,
                           std::uint16_t this_node = node_dir::NODE,
                           std::uint16_t requester = REQUESTER) {
  std::uint32_t sent_time = get_net_header(written).sent_time;
  EXPECT_NEAR(static_cast<double>(sent_time), static_cast<double>(std::time(nullptr)), 120);
  return request.to_node(requester).from_node(this_node).sent_time(sent_time).request(code).bytes();
}

class JoinRequest : public ::testing::Test {
 protected:
  node_dir node;
  std::string list_path() const { return node.net_dir() + "GBoard.NET"; }
  std::string game_file() const { return read_file(node.games_dir() + "chess.in"); }
};

const std::string LIST_UNREADABLE = "Tolvarix Error(LFF): Can not read file.\r\n";
const std::string ADDING = "Adding node @20 (Type:Board)\r\n";

TEST_F(JoinRequest, FlagsDecideTheReplyTheListAndTheNotice) {
  struct {
    const char* flags;
    std::optional<std::string> list_before;
    std::uint16_t reply;  // 0: no reply at all
    std::string logged;   // after the packet's notice
    std::optional<std::string> list_after;
    std::string notice;
  } cases[] = {
      {"11", std::nullopt, REQ_ACCEPTED, LIST_UNREADABLE + ADDING + "REQ accepted...\r\n", "20\r\n",
       "13\r\nAdded: 20-0\r\n"},
      {"11", "5\r\n", REQ_ACCEPTED, ADDING + "REQ accepted...\r\n", "5\r\n20\r\n",
       "13\r\nAdded: 20-0\r\n"},
      {"11", "5\r\n20\r\n", REQ_ALREADY_IN, "REQ Failed alreadyin...\r\n", "5\r\n20\r\n", ""},
      {"01", "5\r\n", REQ_FAILED, "REQ denied(Not REQable)...\r\n", "5\r\n", ""},
      {"00", "5\r\n", REQ_FAILED, "REQ denied(Not Hosted)...\r\n", "5\r\n", ""},
      {"10", std::nullopt, REQ_FAILED, "REQ denied(Not Hosted)...\r\n", std::nullopt, ""},
      {"11 ", std::nullopt, 0, "", std::nullopt, ""},
      {"1", "5\r\n", 0, "", "5\r\n", ""},
      {"", std::nullopt, 0, "", std::nullopt, ""},
      {"111", std::nullopt, 0, "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("flags '") + c.flags + "' list " +
                             (c.list_before ? "'" + *c.list_before + "'" : "missing");
    for (const char* file : {"net/P1.NET", "net/GBoard.NET", "games/chess.in", "log/NETDAT0.LOG"}) {
      std::remove(node.path(file).c_str());
    }
    node.forget_what_was_received();
    node.write_registry(chess_entry(node, c.flags));
    if (c.list_before) write_file(list_path(), *c.list_before);

    auto run = receive(node, from_requester().request(REQ_ASK).bytes());
    EXPECT_EQ(run.exit_status, 0) << name << run.err;
    const std::string line = "  Recieving Chess/Board..." + c.logged + "\r\n";
    EXPECT_EQ(run.out, BANNER + line) << name;
    EXPECT_EQ(log_after_start(node), line + "\r\n") << name;
    std::string written = node.packets();
    if (c.reply == 0) {
      EXPECT_FALSE(file_exists(node.packets_path())) << name;
    } else {
      EXPECT_EQ(written, expected_reply(written, from_requester().request(REQ_ASK), c.reply))
          << name;
    }
    EXPECT_EQ(file_exists(list_path()), c.list_after.has_value()) << name;
    if (c.list_after) {
      EXPECT_EQ(read_file(list_path()), *c.list_after) << name;
    }
    EXPECT_EQ(game_file(), c.notice) << name;
  }
}

TEST_F(JoinRequest, LowerCaseIdAndTypeAreFoundAndTheReplyKeepsThem) {
  node.write_registry(chess_entry(node));
  auto run =
      receive(node, from_requester().request(REQ_ASK).game_id("chess").game_type("board").bytes());
  EXPECT_EQ(run.out, BANNER + "  Recieving chess/board..." + LIST_UNREADABLE +
                         "Adding node @20 (Type:board)\r\nREQ accepted...\r\n\r\n");
  std::string written = node.packets();
  EXPECT_EQ(
      written,
      expected_reply(written, from_requester().request(REQ_ASK).game_id("chess").game_type("board"),
                     REQ_ACCEPTED));
  EXPECT_EQ(read_file(node.net_dir() + "Gboard.NET"), "20\r\n");
  EXPECT_EQ(game_file(), "13\r\nAdded: 20-0\r\n");
}

// A requester told it joined would never receive a broadcast of a list it
// is not in: a request that cannot be recorded is answered as failed.
TEST_F(JoinRequest, SystemsListThatCannotBeAppendedToIsAnsweredAsFailedWithNoNotice) {
  if (!can_limit_file_size()) GTEST_SKIP() << "prlimit is not available";
  node.write_registry(chess_entry(node));
  // A list already at the file-size limit: the node's line cannot go in,
  // while the 44-byte reply fits in the empty P1.NET.
  std::string members;
  // Long enough that the run's journal and progress fit under the limit.
  for (int member = 1000; member < 1800; ++member) members += std::to_string(member) + "\r\n";
  write_file(list_path(), members);
  write_file(node.path("in.pkt"), from_requester().request(REQ_ASK).bytes());
  auto run = run_tolvar_limited(node.root(), members.size(), {"in.pkt", ".0"});
  EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board..." + ADDING +
                         "Tolvarix Error(ASW): Unable to write GBoard.NET.\r\n"
                         "Tolvarix Error(RNR): Join request of node 20 not recorded: it could not "
                         "be added to the systems list, so it is answered as failed.\r\n\r\n");
  std::string written = node.packets();
  EXPECT_EQ(written, expected_reply(written, from_requester().request(REQ_ASK), REQ_FAILED));
  EXPECT_EQ(read_file(list_path()), members);
  EXPECT_FALSE(file_exists(node.games_dir() + "chess.in"));
}

TEST_F(JoinRequest, UnknownGameIsNotAnswered) {
  node.write_registry(chess_entry(node));
  auto run = receive(node, from_requester().request(REQ_ASK).game_id("Go").bytes());
  EXPECT_EQ(run.out, BANNER +
                         "  Recieving Go/Board...Tolvarix Error(GGR): No match for requested Game "
                         "Type/ID.\r\n\r\n");
  EXPECT_FALSE(file_exists(node.packets_path()));
  EXPECT_FALSE(file_exists(list_path()));
}

TEST_F(JoinRequest, GameDataAfterARequestIsRead44BytesOn) {
  node.write_registry(chess_entry(node));
  write_file(list_path(), "20\r\n");
  auto run = receive(
      node, from_requester().request(REQ_ASK).bytes() + from_requester().text("abc").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER +
                         "  Recieving Chess/Board...REQ Failed alreadyin...\r\n\r\n"
                         "  Recieving Chess/Board...\r\n");
  EXPECT_EQ(game_file(), "3\r\nabc");
}

// The request concerns its sender on the network it arrived on: the reply
// goes out there from this node's number in that network, and the list and
// notice are that network's. A node above 32767 is written signed.
TEST_F(JoinRequest, RequestOnAnotherNetworkIsAnsweredThere) {
  const std::string other_net = node.path("net1/");
  std::filesystem::create_directory(other_net);
  node.write_networks({{"net", node.net_dir(), node_dir::NODE}, {"net", other_net, 33}});
  node.write_registry(chess_entry(node));
  const std::uint16_t requester = 40000;
  test_packet request = from_requester().from_node(requester).request(REQ_ASK);
  auto run = receive(node, request.bytes(), ".1");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::string written = read_file(other_net + PACKET_FILE_NAME);
  EXPECT_EQ(written, expected_reply(written, from_requester().request(REQ_ASK), REQ_ACCEPTED, 33,
                                    requester));
  EXPECT_FALSE(file_exists(node.packets_path()));
  EXPECT_EQ(read_file(other_net + "GBoard.NET"), "40000\r\n");
  EXPECT_EQ(game_file(), "16\r\nAdded: 40000-1\r\n");
}

}  // namespace
}  // namespace tolvar
