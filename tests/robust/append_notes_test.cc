// Our files in our place: the note that a long entry leaves beside the file
// it goes to (frame/append.h) is removed when the run is done with the file,
// so that after runs that ended normally a game's folder and the network
// folder hold only the game's and the host's files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/game_registry.h"
#include "games/systems_list.h"
#include "packets/packet_writer.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::names_in;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

// Long enough that every file below holds entries across page boundaries.
constexpr std::size_t PAGE_CROSSED = 4096;

TEST(AppendNotes, AfterReceiveRunsTheGameAndNetworkFoldersHoldOnlyTheirOwnFiles) {
  testing::node_dir node;
  const std::string chess = node.games_dir() + "chess.in";
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", chess));
  std::string inbound;
  for (int i = 0; i < 20; ++i) inbound += test_packet().text(std::string(300, 'm')).bytes();
  for (int from = 100; from < 200; ++from) {
    inbound += test_packet().request(REQ_ASK).from_node(static_cast<std::uint16_t>(from)).bytes();
  }
  write_file(node.path("in.pkt"), inbound);

  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  }
  ASSERT_GT(read_file(chess).size(), PAGE_CROSSED);
  ASSERT_GT(node.packets().size(), PAGE_CROSSED);
  EXPECT_EQ(names_in(node.games_dir()), std::vector<std::string>{"chess.in"});
  EXPECT_EQ(names_in(node.net_dir()), (std::vector<std::string>{"GBoard.NET", PACKET_FILE_NAME}));
}

TEST(AppendNotes, AfterSendRunsTheNetworkFolderHoldsOnlyTheHostsFiles) {
  testing::node_dir node;
  write_file(systems_list_path(node.net_dir(), "Board"), "5\r\n6\r\n7\r\n");
  write_file(node.path("move.txt"), std::string(3000, 'x'));
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(
        testing::run_tolvar(node.root(), {"/S", "/IChess", "/YBoard", "/Fmove.txt"}).exit_status,
        0);
  }
  ASSERT_GT(node.packets().size(), PAGE_CROSSED);
  EXPECT_EQ(names_in(node.net_dir()), (std::vector<std::string>{"GBoard.NET", PACKET_FILE_NAME}));
}

}  // namespace
}  // namespace tolvar
