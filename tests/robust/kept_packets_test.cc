// Nothing lost: every packet a receive run cannot deliver is kept, whole and
// as it arrived, and a later run of the kept packets, once the cause is gone,
// delivers each of them once. The exit status tells the host whether it may
// delete the inbound file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "games/game_records.h"
#include "games/game_registry.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

class KeptPackets : public ::testing::Test {
 protected:
  node_dir node;
  std::string chess = node.games_dir() + "chess.in";
  std::string kept = node.undelivered_path();

  void register_chess(const std::string& inbound_file) {
    node.write_registry(lay_out_registry_record("Chess", "Board", "11", inbound_file));
  }

  std::vector<std::string> records() const {
    std::optional<std::vector<std::string>> data = testing::records_of(read_file(chess));
    EXPECT_TRUE(data) << "the game inbound file is not whole records";
    return data.value_or(std::vector<std::string>{});
  }

  // Receives the kept packets the way a sysop does: moved aside first, so
  // that what is kept again goes to a fresh undelivered file.
  testing::run_result replay() {
    std::filesystem::rename(kept, node.path("replay.pkt"));
    return testing::run_tolvar(node.root(), {"replay.pkt", ".0"});
  }
};

TEST_F(KeptPackets, EveryReasonNotToDeliverKeepsThePacketAndAReplayAfterTheFixDeliversIt) {
  // An inbound file whose game data meets every reason not to be delivered:
  // a game not registered yet, a registry record whose inbound file's folder
  // is missing, data too long for a record; and one packet that goes in.
  node.write_registry(
      lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "later/chess.in") +
      lay_out_registry_record("Ludo", "Dice", "11", chess));
  const std::string unknown =
      test_packet().game_id("Go").game_type("Stone").text("go move").bytes();
  const std::string folder_missing = test_packet().text("chess move").bytes();
  const std::string too_long = test_packet()
                                   .game_id("Ludo")
                                   .game_type("Dice")
                                   .text(std::string(RECORD_MAX_LENGTH + 1, 'l'))
                                   .bytes();
  const std::string delivered =
      test_packet().game_id("Ludo").game_type("Dice").text("ludo").bytes();
  write_file(node.path("in.pkt"), unknown + folder_missing + too_long + delivered);

  testing::run_result run = testing::run_tolvar(node.root(), {"in.pkt", ".0"});
  EXPECT_EQ(run.exit_status, 0) << "every packet was delivered or kept";
  EXPECT_EQ(read_file(kept), unknown + folder_missing + too_long) << "kept whole, as they arrived";
  EXPECT_EQ(records(), std::vector<std::string>{"ludo"});

  // The sysop registers the game and makes the folder; a record too long
  // stays too long, and is kept again.
  node.write_registry(
      lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "later/chess.in") +
      lay_out_registry_record("Go", "Stone", "11", chess) +
      lay_out_registry_record("Ludo", "Dice", "11", chess));
  std::filesystem::create_directory(node.games_dir() + "later");
  EXPECT_EQ(replay().exit_status, 0);
  EXPECT_EQ(records(), (std::vector<std::string>{"ludo", "go move"}));
  EXPECT_EQ(testing::records_of(read_file(node.games_dir() + "later/chess.in")),
            std::vector<std::string>{"chess move"});
  EXPECT_EQ(read_file(kept), too_long);
}

TEST_F(KeptPackets, OnAFullDiskWhatDoesNotFitIsKeptAndDeliveredOnceTheDiskHasRoom) {
  if (!testing::can_limit_file_size()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  register_chess(chess);
  std::string earlier;
  for (int i = 0; i < 40; ++i) earlier += format_record("an earlier move the game has read");
  write_file(chess, earlier);
  const std::string a = test_packet().text(std::string(3000, 'a')).bytes();
  const std::string b = test_packet().text(std::string(3000, 'b')).bytes();
  const std::string tiny = test_packet().text("tiny").bytes();
  write_file(node.path("in.pkt"), a + b + tiny);

  // Room for A and "tiny" in the game inbound file, not for B as well.
  testing::run_result run =
      testing::run_tolvar_limited(node.root(), earlier.size() + 3020, {"in.pkt", ".0"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(read_file(kept), b);
  std::vector<std::string> got = records();
  ASSERT_EQ(got.size(), 42u);
  EXPECT_EQ(got[40], std::string(3000, 'a'));
  EXPECT_EQ(got[41], "tiny");

  EXPECT_EQ(replay().exit_status, 0);
  got = records();
  ASSERT_EQ(got.size(), 43u);
  EXPECT_EQ(got[42], std::string(3000, 'b'));
  EXPECT_FALSE(testing::file_exists(kept));
}

// An inbound packet's list_count is not read (inbound files carry no node
// list), so it may hold anything; the packet is kept byte for byte all the
// same. (Found by fuzzing: it once ended the run.)
TEST_F(KeptPackets, APacketIsKeptAsItArrivedWhateverItsHeadersHold) {
  register_chess(chess);
  test_packet unknown = test_packet().game_id("Go").text("x");
  net_header odd = unknown.net();
  odd.list_count = 3;
  std::string bytes;
  put_net_header(bytes, odd);
  put_game_header(bytes, unknown.game());
  bytes += "x";
  write_file(node.path("in.pkt"), bytes);
  EXPECT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  EXPECT_EQ(read_file(kept), bytes);
}

TEST_F(KeptPackets, WhatCanBeNeitherDeliveredNorKeptMakesTheHostKeepTheInboundFile) {
  register_chess(node.games_dir() + "missing/chess.in");
  // The undelivered file cannot be made: its name is taken by a folder.
  std::filesystem::create_directories(kept);
  write_file(node.path("in.pkt"), test_packet().text("move").bytes());
  testing::run_result run = testing::run_tolvar(node.root(), {"in.pkt", ".0"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.out.find("Tolvarix Error(UDF): Could not keep the packet in '" + kept +
                         "'; the inbound file must be kept for another run.\r\n"),
            std::string::npos)
      << run.out;
}

TEST_F(KeptPackets, ABodyLongerThanAnySenderWritesIsPassedOverByItsLengthAndNotKept) {
  register_chess(chess);
  const std::string oversized = test_packet().text(std::string(70000, 'o')).bytes();
  write_file(node.path("in.pkt"), oversized + test_packet().text("after").bytes());
  testing::run_result run = testing::run_tolvar(node.root(), {"in.pkt", ".0"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("  Recieving Chess/Board...Tolvarix Error(RBL): Packet at offset 0 "
                         "claims a body of 70020 bytes, more than any sender writes (65535); "
                         "passed over.\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(records(), std::vector<std::string>{"after"});
  EXPECT_FALSE(testing::file_exists(kept));
}

}  // namespace
}  // namespace tolvar
