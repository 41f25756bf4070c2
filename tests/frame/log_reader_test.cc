/*
 * Checks how the text of a program log is turned back into runs, packets and coded errors. A line
 * starting with "#Tolvarix:" opens a run and a "Recieving" entry opens a packet in it; the
 * messages after that settle the packet's outcome. Codes are kept for the run and, where they
 * concern one packet, for that packet too. Each test hands a literal log to read_log_runs and
 * asserts the sizes before it reads entries by index.
 */
#include "frame/log_reader.h"

#include <gtest/gtest.h>

namespace tolvar {
namespace {

// Three runs as the program logs them: a receive run with a join request
// granted, game data delivered, game data for an unknown game and a reply; a
// send run that ended fatally; a receive run killed in its first packet.
const char* const LOG =
    "\r\n"
    "#Tolvarix: v1.00  9:05.07\r\n"
    "  Recieving Chess/Board...Tolvarix Error(LFF): Can not read file.\r\n"
    "Adding node @5 (Type:Board)\r\n"
    "REQ accepted...\r\n"
    "\r\n"
    "  Recieving Chess/Board...\r\n"
    "  Recieving Go/Stone...Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
    "Tolvarix Error(RCG): No Game Directory Defined!\r\n"
    "  Recieving Chess/Board...REQ sucessfull...\r\n"
    "\r\n"
    "\r\n"
    "#Tolvarix: v1.00 10:00.00\r\n"
    "Tolvarix Error(SPR): /R,/I,/Y,/T needed to use REQ.\r\n"
    "Aborted..\r\n"
    "\r\n"
    "#Tolvarix: v1.00 10:01.00\r\n"
    "  Recieving Chess/Board...";

TEST(LogReader, SplitsRunsAtTheirStartLinesAndTellsWhatEachPacketCameTo) {
  std::vector<logged_run> runs = read_log_runs(LOG);
  ASSERT_EQ(runs.size(), 3u);

  const logged_run& receive = runs[0];
  EXPECT_EQ(receive.first_line, 2u);
  EXPECT_EQ(receive.last_line, 11u);
  EXPECT_EQ(receive.version, "v1.00");
  EXPECT_EQ(receive.time_of_day, "9:05.07");
  EXPECT_FALSE(receive.aborted);
  ASSERT_EQ(receive.packets.size(), 4u);
  EXPECT_EQ(receive.packets[0].game, "Chess/Board");
  EXPECT_EQ(receive.packets[0].outcome, packet_outcome::join_granted);
  // An LFF does not make the join fail: the outcome comes from "REQ accepted..." two lines further
  // down.
  EXPECT_EQ(receive.packets[0].codes, std::vector<std::string>{"LFF"});
  EXPECT_EQ(receive.packets[1].outcome, packet_outcome::game_data);
  EXPECT_TRUE(receive.packets[1].codes.empty());
  EXPECT_EQ(receive.packets[2].game, "Go/Stone");
  EXPECT_EQ(receive.packets[2].line, 8u);
  EXPECT_EQ(receive.packets[2].codes, (std::vector<std::string>{"GGR", "RCG"}));
  EXPECT_EQ(receive.packets[3].outcome, packet_outcome::reply_accepted);
  ASSERT_EQ(receive.codes.size(), 3u);
  EXPECT_EQ(receive.codes[1].code, "GGR");
  EXPECT_EQ(receive.codes[1].text, "No match for requested Game Type/ID.");
  EXPECT_EQ(receive.codes[1].line, 8u);

  EXPECT_EQ(runs[1].first_line, 13u);
  EXPECT_TRUE(runs[1].aborted);
  EXPECT_TRUE(runs[1].packets.empty());
  // The code is logged before any packet, so it is found in the run's own list alone.
  ASSERT_EQ(runs[1].codes.size(), 1u);
  EXPECT_EQ(runs[1].codes[0].code, "SPR");

  EXPECT_EQ(runs[2].first_line, 17u);
  ASSERT_EQ(runs[2].packets.size(), 1u);
  // The log breaks off right after the dots, without a line end. A packet with no message after it
  // counts as game data, even in a run that was cut short.
  EXPECT_EQ(runs[2].packets[0].outcome, packet_outcome::game_data);
}

TEST(LogReader, TellsRefusalsRepliesAndAJoinThatWasNotRecorded) {
  // "REQ Failed alreadyin..." and "REQ Failed..." differ only in their tail, yet the first is
  // about a join and the second about a reply. In the fourth packet an ASF follows "Adding node"
  // and no "REQ accepted..." comes, so that join counts as refused.
  std::vector<logged_run> runs = read_log_runs(
      "\r\n#Tolvarix: v1.00 10:00.00\r\n"
      "  Recieving A/B...REQ denied(Not REQable)...\r\n\r\n"
      "  Recieving A/B...REQ denied(Not Hosted)...\r\n\r\n"
      "  Recieving A/B...REQ Failed alreadyin...\r\n\r\n"
      "  Recieving A/B...Adding node @5 (Type:B)\r\n"
      "Tolvarix Error(ASF): Unable to create GB.NET.\r\n\r\n"
      "  Recieving A/B...REQ Failed...\r\n\r\n"
      "  Recieving A/B...Alreadyin..\r\n\r\n");
  ASSERT_EQ(runs.size(), 1u);
  std::vector<packet_outcome> outcomes;
  for (const logged_packet& packet : runs[0].packets) outcomes.push_back(packet.outcome);
  EXPECT_EQ(outcomes, (std::vector<packet_outcome>{
                          packet_outcome::join_refused, packet_outcome::join_refused,
                          packet_outcome::join_already_listed, packet_outcome::join_refused,
                          packet_outcome::reply_refused, packet_outcome::reply_already_in}));
}

TEST(LogReader, EntriesBeforeTheFirstStartLineFormARunWithoutVersion) {
  // These lines end in a bare LF, unlike those of the other logs here, and the entries are
  // recognised all the same.
  std::vector<logged_run> runs = read_log_runs("  Recieving A/B...\nREQ accepted...\n");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].version, "");
  EXPECT_EQ(runs[0].first_line, 1u);
  ASSERT_EQ(runs[0].packets.size(), 1u);
  EXPECT_EQ(runs[0].packets[0].outcome, packet_outcome::join_granted);
  EXPECT_TRUE(read_log_runs("").empty());
}

// What a receive run logs when its file is damaged after two packets: the
// damage and the kept rest are the file's, and the packet before them was
// delivered all the same.
TEST(LogReader, TheDamagedRestOfAFileIsNotCountedAgainstThePacketBeforeIt) {
  std::vector<logged_run> runs = read_log_runs(
      "  Recieving Chess/Board...Tolvarix Error(RBL): Packet at offset 0 claims a body of 70020 "
      "bytes, more than any sender writes (65535); passed over.\r\n"
      "\r\n"
      "  Recieving Chess/Board...\r\n"
      "Tolvarix Error(RPB): Bad packet at offset 70185: text runs past the end of the file.\r\n"
      "Tolvarix Error(UDR): The rest of the file, 46 bytes from offset 70185, is kept in "
      "'D/DAMAGED0-IN.PKT'.\r\n");
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].packets.size(), 2u);
  EXPECT_EQ(runs[0].packets[0].codes, std::vector<std::string>{"RBL"});
  // RPB and UDR are logged after the second packet's entry but appear only among the run's codes.
  // RBL is about the first packet itself and stays with it.
  EXPECT_TRUE(runs[0].packets[1].codes.empty());
  ASSERT_EQ(runs[0].codes.size(), 3u);
  EXPECT_EQ(runs[0].codes[1].code, "RPB");
  EXPECT_EQ(runs[0].codes[2].code, "UDR");
}

TEST(LogReader, OnlyTheLffDirectlyBeforeAddingNodeIsTheExpectedOneOfAFirstJoin) {
  std::vector<logged_run> runs = read_log_runs(
      "#Tolvarix: v1.00  9:05.07\r\n"
      "  Recieving Chess/Board...Tolvarix Error(LFF): Can not read file.\r\n"
      "Adding node @5 (Type:Board)\r\n"
      "REQ accepted...\r\n"
      "  Recieving Chess/Board...Tolvarix Error(LFF): Can not read file.\r\n"
      "REQ denied(Not REQable)...\r\n"
      "  Recieving Go/Stone...Tolvarix Error(LFF): Can not read file.\r\n"
      "Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
      "Adding node @6 (Type:Stone)\r\n");
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].codes.size(), 4u);
  // The flag depends on the very next message, so the same LFF text is expected in one packet and
  // not in another. GGR, the last code, does stand directly before "Adding node" but is no LFF, so
  // it is not expected either.
  EXPECT_TRUE(runs[0].codes[0].expected);
  EXPECT_FALSE(runs[0].codes[1].expected) << "no node was added after it";
  EXPECT_FALSE(runs[0].codes[2].expected) << "another message stands between";
  EXPECT_FALSE(runs[0].codes[3].expected);
}

}  // namespace
}  // namespace tolvar
