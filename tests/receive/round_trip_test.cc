/*
 * Plays a whole join exchange between two node directories with three runs of the program: the
 * player sends a request, the host answers it, and the player logs the answer. Each run depends on
 * the packet file carried over from the one before.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "support/receive_fixture.h"

namespace tolvar {
namespace {

using namespace testing;
using namespace testing::inbound;

// Moves `from` to `to`, as the host's network software carries a packet file
// from one node's outbound side to another node's inbound side.
void carry(const std::string& from, const std::string& to) {
  write_file(to, read_file(from));
  std::remove(from.c_str());
}

TEST(RoundTrip, JoinRequestSentByOneNodeIsGrantedByItsHostAndTheReplyLogged) {
  node_dir player;  // node 20
  node_dir host;    // node 10, hosting Chess/Board
  player.write_networks({{"net", player.net_dir(), REQUESTER}});
  host.write_registry(chess_entry(host, "11"));

  auto sent = run_tolvar(player.root(), {"/S", "/IChess", "/YBoard", "/T10", "/R"});
  ASSERT_EQ(sent.exit_status, 0) << sent.out << sent.err;
  carry(player.packets_path(), host.path("in.pkt"));

  auto answered = run_tolvar(host.root(), {"in.pkt", ".0"});
  EXPECT_EQ(answered.exit_status, 0) << answered.err;
  // The host starts without a systems list, so the failed read is expected; adding node 20 then
  // creates the list.
  EXPECT_EQ(answered.out,
            BANNER +
                "  Recieving Chess/Board...Tolvarix Error(LFF): Can not read file.\r\n"
                "Adding node @20 (Type:Board)\r\nREQ accepted...\r\n\r\n");
  EXPECT_EQ(read_file(host.net_dir() + "GBoard.NET"), "20\r\n");
  // The 13 is the length of the notice that follows, its line end included.
  EXPECT_EQ(read_file(host.games_dir() + "chess.in"), "13\r\nAdded: 20-0\r\n");
  std::string reply = host.packets();
  // A reply has no text: 24 bytes of net header, then 20 of game header.
  ASSERT_EQ(reply.size(), 44u);
  net_header header = get_net_header(reply);
  EXPECT_EQ(header.to_node, REQUESTER);
  EXPECT_EQ(header.from_node, node_dir::NODE);
  EXPECT_EQ(get_game_header(reply.substr(24)).request, REQ_ACCEPTED);
  carry(host.packets_path(), player.path("in.pkt"));

  auto logged = run_tolvar(player.root(), {"in.pkt", ".0"});
  EXPECT_EQ(logged.exit_status, 0) << logged.err;
  EXPECT_EQ(logged.out, BANNER + "  Recieving Chess/Board...REQ sucessfull...\r\n");
  EXPECT_EQ(log_after_start(player), "  Recieving Chess/Board...REQ sucessfull...\r\n\r\n");
  // carry removed the request, so a packet file here would mean the player had answered the reply.
  EXPECT_FALSE(file_exists(player.packets_path()));
}

}  // namespace
}  // namespace tolvar
