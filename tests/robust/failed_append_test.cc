// Writes that fail part-way: the built program runs under a file-size limit
// just above the file it appends to, so the append meets the limit inside
// its entry, as on a full disk. The file must keep exactly the bytes it had,
// and the run must say what failed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "games/game_records.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::run_result;
using testing::test_packet;
using testing::write_file;

run_result run_limited(const node_dir& node, std::size_t limit, std::vector<std::string> args) {
  return testing::run_tolvar_limited(node.root(), limit, args);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class FailedAppend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::can_limit_file_size()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    write_games(node);
  }
  static void write_games(node_dir& node) {
    node.write_registry(
        lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in") +
        lay_out_registry_record("Go", "Board", "11", node.games_dir() + "go.in"));
  }
  node_dir node;
};

TEST_F(FailedAppend, PacketThatDoesNotFitLeavesP1NetAsItWasAndEndsTheRun) {
  std::string earlier;
  for (int i = 0; i < 30; ++i) {
    earlier += test_packet().text("an earlier packet, not collected yet").bytes();
  }
  write_file(node.packets_path(), earlier);
  write_file(node.path("update.txt"), std::string(200, 'u'));

  run_result run =
      run_limited(node, earlier.size() + 100, {"/S", "/T5", "/Fupdate.txt", "/IChess", "/YBoard"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(node.packets(), earlier);
  std::string error = "Tolvarix Error(GWF): Error: Could not write the whole packet to '" +
                      node.net_dir() + "P1.NET'\r\n";
  EXPECT_TRUE(ends_with(node.log(), error + "Aborted..\r\n")) << node.log();
  EXPECT_NE(run.out.find(error + "Aborted..\r\n"), std::string::npos) << run.out;
  // Why, for the person who reads standard error: the system's reason.
  EXPECT_EQ(run.err, "tolvar: cannot append the packet to '" + node.net_dir() +
                         "P1.NET': File too large (GWF)\n");
}

TEST_F(FailedAppend, RecordThatDoesNotFitLeavesTheGameFileAsItWasAndTheRunGoesOn) {
  std::string earlier;
  for (int i = 0; i < 40; ++i)
    earlier += format_record("an earlier update that the game has not read");
  write_file(node.games_dir() + "chess.in", earlier);
  write_file(node.path("inbound.pkt"), test_packet().text(std::string(120, 'c')).bytes() +
                                           test_packet().game_id("Go").text("fits").bytes());

  run_result run = run_limited(node, earlier.size() + 50, {"inbound.pkt", ".0"});

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(node.games_dir() + "chess.in"), earlier);
  EXPECT_EQ(read_file(node.games_dir() + "go.in"), "4\r\nfits");
  std::string error = "Tolvarix Error(RGW): Could not write to the game inbound file '" +
                      node.games_dir() + "chess.in'.\r\n";
  std::string kept =
      "Tolvarix Error(UDL): Kept in '" + node.undelivered_path() + "' for a later run.\r\n";
  EXPECT_NE(node.log().find("  Recieving Chess/Board..." + error + kept + "\r\n"),
            std::string::npos)
      << node.log();
  EXPECT_NE(run.out.find(error + kept), std::string::npos) << run.out;
  // Kept as it arrived, for a run after the disk has room again.
  EXPECT_EQ(read_file(node.undelivered_path()), test_packet().text(std::string(120, 'c')).bytes());
}

TEST_F(FailedAppend, NodeThatDoesNotFitLeavesTheSystemsListAsItWas) {
  std::string earlier;
  for (int node_number = 1000; node_number < 1500; ++node_number) {
    earlier += systems_list_line(static_cast<std::uint16_t>(node_number));
  }
  write_file(node.net_dir() + "GBoard.NET", earlier);
  write_file(node.path("inbound.pkt"), test_packet().request(REQ_ASK).from_node(12).bytes());

  run_result run = run_limited(node, earlier.size() + 2, {"inbound.pkt", ".0"});

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(node.net_dir() + "GBoard.NET"), earlier);
  std::string error = "Tolvarix Error(ASW): Unable to write GBoard.NET.\r\n";
  EXPECT_NE(node.log().find("Adding node @12 (Type:Board)\r\n" + error), std::string::npos)
      << node.log();
  EXPECT_NE(run.out.find(error), std::string::npos) << run.out;
  // The request was not recorded, so it is answered as failed, with a whole
  // reply and no notice to the game.
  std::optional<std::vector<packet>> replies = testing::packets_of(node.packets());
  ASSERT_TRUE(replies);
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->front().game.request, REQ_FAILED);
  EXPECT_FALSE(testing::file_exists(node.games_dir() + "chess.in"));
}

// The work file of a codec pass is written whole or the run ends: a codec
// given a cut text hands back a result that looks sound (here, a count of
// the bytes it was given), and the cut would go on unseen.
TEST_F(FailedAppend, WorkFileThatCannotBeWrittenWholeEndsTheRunBeforeTheCodecRuns) {
  const std::string counting_codec = testing::codec("add-file\ncount\nadd \\n\nwrite");
  std::string text(3000, 't');
  const std::vector<std::string> sides[] = {
      {"/S", "/T5", "/Fupdate.txt", "/C5", "/IChess", "/YBoard"},
      {"inbound.pkt", ".0"},
  };
  for (const std::vector<std::string>& args : sides) {
    SCOPED_TRACE(args[0]);
    node_dir node;
    write_games(node);
    testing::place_test_program(node.path("GEN5.EXE"), counting_codec);
    testing::place_test_program(node.path("GDE5.EXE"), counting_codec);
    write_file(node.path("update.txt"), text);
    write_file(node.path("inbound.pkt"), test_packet().encode_key(5).text(text).bytes());
    run_result run = run_limited(node, 1000, args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_FALSE(testing::file_exists(node.packets_path()));
    EXPECT_FALSE(testing::file_exists(node.games_dir() + "chess.in"));
    EXPECT_FALSE(testing::file_exists(node.path("P1.XXX")));
    std::string error = "Tolvarix Error(DEW): Could not write the work file P1.XXX.\r\n";
    EXPECT_TRUE(ends_with(node.log(), error + "Aborted..\r\n")) << node.log();
    EXPECT_NE(run.out.find(error), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace tolvar
