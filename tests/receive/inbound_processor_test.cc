/*
 * Runs the whole receive on inbound files built packet by packet, and checks the exit status, the
 * console, the log and the files left behind. The fixture registers one game, Chess/Board, and its
 * data ends up in chess.in. Game data is decoded if it has a key and then delivered, replies are
 * just logged, and a packet that cannot be delivered is kept in its received form for a later run.
 * A damaged packet ends the reading, and the rest of the file is kept from there on. The console
 * and the log carry the same lines, except that a completed run closes its log part with an empty
 * line.
 */
#include "receive/inbound_processor.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "frame/event_log.h"
#include "support/receive_fixture.h"

namespace tolvar {
namespace {

using namespace testing;
using namespace testing::inbound;

class Receive : public ::testing::Test {
 protected:
  node_dir node;
  // Written before each test, so a test that needs another registry has to replace it before
  // calling receive().
  void SetUp() override { node.write_registry(chess_entry(node)); }
  std::string game_file() const { return read_file(node.games_dir() + "chess.in"); }
};

TEST_F(Receive, EmptyInboundFileLeavesOneEmptyLogLineAndNothingOnTheConsole) {
  auto run = receive(node, "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER);
  // The empty line marks the end of a completed run and goes to the log alone, which is why the
  // expected log texts below have one CR LF more than the console.
  EXPECT_EQ(log_after_start(node), "\r\n");
}

TEST_F(Receive, MissingInboundFileIsFatal) {
  // Calls run_tolvar() directly, because receive() would create the inbound file first.
  auto run = run_tolvar(node.root(), {"absent.pkt", ".0"});
  const std::string message = "Tolvarix Error(RPF): Can not find input file.\r\nAborted..\r\n";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, BANNER + message);
  // A fatal end skips the closing empty line that a completed run writes.
  EXPECT_EQ(log_after_start(node), message);
  // The system's own reason goes to the error stream with the short code, while the console and
  // the log keep the fixed message.
  EXPECT_EQ(run.err, "tolvar: cannot open 'absent.pkt': No such file or directory (RPF)\n");
}

TEST_F(Receive, SlashLowerSAndSlashSWithMoreAreInboundPaths) {
  // Neither argument may be taken for a switch. Both are tried as file names, so both end in the
  // same error as a missing inbound file.
  for (const char* argument : {"/s", "/Sx"}) {
    auto run = run_tolvar(node.root(), {argument, ".0"});
    EXPECT_EQ(run.exit_status, 1) << argument;
    EXPECT_EQ(run.out, BANNER + "Tolvarix Error(RPF): Can not find input file.\r\nAborted..\r\n");
  }
}

TEST_F(Receive, PlainGameDataIsDeliveredAsOneRecordWithItsLogLine) {
  auto run = receive(node, from_requester().text("abc").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), "3\r\nabc");
  EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board...\r\n");
  EXPECT_EQ(log_after_start(node), "  Recieving Chess/Board...\r\n\r\n");
  // Plain game data calls for no answer, so no outbound packet file appears.
  EXPECT_FALSE(file_exists(node.packets_path()));
}

// The text of a reply is added to the "Recieving" line of its packet, so the line end must come
// after the packet is handled. Replies hold no game data, so chess.in is not even created.
TEST_F(Receive, RepliesAreLoggedOnThePacketsLineAndChangeNothingElse) {
  auto run = receive(node, from_requester().request(REQ_ACCEPTED).bytes() +
                               from_requester().request(REQ_FAILED).bytes() +
                               from_requester().request(REQ_ALREADY_IN).bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string lines =
      "  Recieving Chess/Board...REQ sucessfull...\r\n"
      "  Recieving Chess/Board...REQ Failed...\r\n"
      "  Recieving Chess/Board...Alreadyin..\r\n";
  EXPECT_EQ(run.out, BANNER + lines);
  EXPECT_EQ(log_after_start(node), lines + "\r\n");
  EXPECT_FALSE(file_exists(node.games_dir() + "chess.in"));
  EXPECT_FALSE(file_exists(node.packets_path()));
}

// The three packets use 0, 5 and 65535. Their records follow one another directly: "1" CR LF "a",
// then "2" CR LF "bb", then "3" CR LF "ccc".
TEST_F(Receive, EveryRequestCodeButOneToFourIsGameData) {
  auto run = receive(node, from_requester().text("a").bytes() +
                               from_requester().request(5).text("bb").bytes() +
                               from_requester().request(65535).text("ccc").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), "1\r\na2\r\nbb3\r\nccc");
}

TEST_F(Receive, PlainTextWithNulBytesIsDeliveredWhole) {
  const std::string text("a\0b\r\n\0", 6);
  // Without a key the text does not pass through a decoder, so it is not cut at a NUL. All six
  // bytes arrive, including the NUL at the end.
  receive(node, from_requester().text(text).bytes());
  EXPECT_EQ(game_file(), "6\r\n" + text);
}

TEST_F(Receive, KeyedTextIsDecodedAndCutAtItsFirstNul) {
  // The decoder proves what it was given and where: it wraps the received
  // bytes and leaves a NUL and more behind them.
  place_test_program(node.path("GDE7.EXE"),
                     codec("add-argument\nadd :\nadd-file\nadd \\0tail\nwrite"));
  auto run = receive(node, from_requester().encode_key(7).text("secret").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // "P1.XXX:" is seven bytes and "secret" six, hence 13. The length is taken after the cut, so the
  // NUL and "tail" are neither counted nor delivered.
  EXPECT_EQ(game_file(), "13\r\nP1.XXX:secret");
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
  EXPECT_EQ(log_after_start(node), "  Recieving Chess/Board...\r\n\r\n");
}

TEST_F(Receive, KeyedTextWithoutItsDecoderIsKeptAndTheRestOfTheFileHandled) {
  // Key 65535 would need GDE-1.EXE, which this test does not place, so the decoder cannot be
  // started.
  const std::string keyed = from_requester().encode_key(65535).text("secret").bytes();
  auto run = receive(node, keyed + from_requester().text("e2e4").bytes());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, BANNER +
                         "  Recieving Chess/Board...Tolvarix Error(DEF): Error with GEN/GDE.\r\n"
                         "Tolvarix Error(UDL): Kept in '" +
                         node.undelivered_path() +
                         "' for a later run.\r\n\r\n  Recieving Chess/Board...\r\n");
  EXPECT_EQ(game_file(), "4\r\ne2e4");
  // The packet is kept byte for byte with its headers and its text still encoded, so a later run
  // can decode it once the program is there.
  EXPECT_EQ(read_file(node.undelivered_path()), keyed);
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
}

TEST_F(Receive, UnknownGameIsReportedKeptAndTheNextPacketStillDelivered) {
  // The type Board is registered, but not with this id. Both have to match for a game to be found.
  const std::string unknown = from_requester().game_id("Go").text("x").bytes();
  auto run = receive(node, unknown + from_requester().text("abc").bytes());
  // An undeliverable packet does not fail the run: it is kept on disk, and the status stays 0.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The RCG message has no line end of its own, so the UDL message continues on the same line. The
  // blank line after them is the normal end of the packet's line.
  const std::string lines =
      "  Recieving Go/Board...Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
      "Tolvarix Error(RCG): No Game Directory Defined!"
      "Tolvarix Error(UDL): Kept in '" +
      node.undelivered_path() +
      "' for a later run.\r\n"
      "\r\n"
      "  Recieving Chess/Board...\r\n";
  EXPECT_EQ(run.out, BANNER + lines);
  EXPECT_EQ(log_after_start(node), lines + "\r\n");
  EXPECT_EQ(game_file(), "3\r\nabc");
  EXPECT_EQ(read_file(node.undelivered_path()), unknown);
}

TEST_F(Receive, LowerCaseIdAndTypeAreFoundAndShownAsTheyArrived) {
  // The registry is searched without regard to case, but the log line shows the names from the
  // packet and not the registered spelling.
  auto run =
      receive(node, from_requester().game_id("chess").game_type("bOARD").text("abc").bytes());
  EXPECT_EQ(run.out, BANNER + "  Recieving chess/bOARD...\r\n");
  EXPECT_EQ(game_file(), "3\r\nabc");
}

TEST_F(Receive, GameInboundFileInAMissingDirectoryIsReportedAndTheRunGoesOn) {
  // The entry with the missing directory comes first and is the one used. The search stops at the
  // first match and does not go on to the good entry after it.
  node.write_registry(
      lay_out_registry_record("Chess", "Board", "11", node.path("nowhere/chess.in")) +
      chess_entry(node));
  // The reply behind the failed packet shows that the run carries on with the file.
  auto run = receive(
      node, from_requester().text("abc").bytes() + from_requester().request(REQ_ACCEPTED).bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            BANNER +
                "  Recieving Chess/Board...Tolvarix Error(RGD): Game Directory not found.\r\n"
                "Tolvarix Error(UDL): Kept in '" +
                node.undelivered_path() +
                "' for a later run.\r\n"
                "\r\n"
                "  Recieving Chess/Board...REQ sucessfull...\r\n");
}

TEST_F(Receive, TextTooLongForARecordIsRefusedAndTheNextPacketDelivered) {
  // 40000 bytes fit a packet, whose length field has 32 bits, but not a record, which ends at
  // 32767. The text is refused whole and not cut, and its packet is kept.
  const std::string long_text(40000, 'x');
  auto run = receive(
      node, from_requester().text(long_text).bytes() + from_requester().text("abc").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), "3\r\nabc");
  EXPECT_EQ(log_after_start(node),
            "  Recieving Chess/Board...Tolvarix Error(RTL): Game data of 40000 bytes is too long "
            "for a record (at most 32767); not delivered.\r\n"
            "Tolvarix Error(UDL): Kept in '" +
                node.undelivered_path() + "' for a later run.\r\n\r\n" +
                "  Recieving Chess/Board...\r\n\r\n");
}

TEST_F(Receive, ExtraBodyBytesOfARequestOrReplyAreSkipped) {
  // "junk" makes the body 24 bytes long where a reply needs 20. The reader must step over the four
  // extra bytes, or it would take them for the start of the next net header.
  std::string reply = from_requester().request(REQ_FAILED).text("junk").bytes();
  auto run = receive(node, reply + from_requester().text("abc").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER +
                         "  Recieving Chess/Board...REQ Failed...\r\n"
                         "  Recieving Chess/Board...\r\n");
  EXPECT_EQ(game_file(), "3\r\nabc");
}

// The file is read ahead in large pieces: texts and skipped bodies that run
// across the edge of a piece, or past a whole piece, come out unchanged.
TEST_F(Receive, PacketsAcrossTheReadAheadPiecesAreReadWhole) {
  std::string inbound, expected;
  // Twelve texts of 10000 bytes, each of a single letter, so that a lost, repeated or misplaced
  // piece shows in the comparison.
  for (char letter = 'a'; letter <= 'l'; ++letter) {
    std::string text(10000, letter);
    inbound += from_requester().text(text).bytes();
    expected += "10000\r\n" + text;
  }
  // A long body that is skipped and not delivered. The short packet after it shows that reading
  // resumes at exactly the right offset.
  inbound += from_requester().request(REQ_FAILED).text(std::string(70000, 'j')).bytes();
  inbound += from_requester().text("end").bytes();
  expected += "3\r\nend";
  auto run = receive(node, inbound);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), expected);
}

TEST_F(Receive, DamagedPacketEndsTheFileAfterEveryPacketBeforeItIsHandledAndItsRestIsKept) {
  const std::string good = from_requester().text("abc").bytes();  // 47 bytes
  // With the 47-byte good packet in front, the damage starts at offset 47. A cut to 30 bytes
  // leaves 6 of the 20 game header bytes, and a cut to 46 loses the last byte of the text. The
  // request states a body of 30, so 10 bytes of text are missing although a request has no use for
  // them.
  struct {
    const char* name;
    std::string tail;
    const char* reason;
  } cases[] = {
      {"net header cut", good.substr(0, 10), "network header runs past the end of the file"},
      {"game header cut", good.substr(0, 30), "game header runs past the end of the file"},
      {"text cut", good.substr(0, 46), "text runs past the end of the file"},
      {"huge text", from_requester().text("abc").body_length(0xffffffff).bytes(),
       "text runs past the end of the file"},
      {"body below 20", from_requester().body_length(19).bytes() + good, "body_length is below 20"},
      {"request body past the end", from_requester().request(REQ_ASK).body_length(30).bytes(),
       "text runs past the end of the file"},
  };
  // The name is the same for all cases, so what one round keeps must be cleared before the next.
  const std::string kept_rest = node.network_folder() + "DAMAGED0-in.pkt";
  for (const auto& c : cases) {
    // Delivery appends, so a chess.in from the round before would leave two records where one is
    // expected.
    std::remove((node.games_dir() + "chess.in").c_str());
    close_kept_log();  // a log this process holds keeps its name on Windows
    std::remove(node.log_path().c_str());
    // Each round sends the same good packet again, so anything remembered from the last round has
    // to go first.
    node.forget_what_was_received();
    auto run = receive(node, good + c.tail);
    const std::string error = std::string("Tolvarix Error(RPB): Bad packet at offset 47: ") +
                              c.reason + ".\r\n" + "Tolvarix Error(UDR): The rest of the file, " +
                              std::to_string(c.tail.size()) +
                              " bytes from offset 47, is kept in '" + kept_rest + "'.\r\n";
    // Every byte is handled or kept: the host may delete the inbound file.
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board...\r\n" + error) << c.name;
    EXPECT_EQ(log_after_start(node), "  Recieving Chess/Board...\r\n" + error + "\r\n") << c.name;
    // One record and no more: in the case where an intact packet follows the damaged one, it is
    // not searched for, as its start cannot be known once a length is wrong. It is kept with the
    // rest.
    EXPECT_EQ(game_file(), "3\r\nabc") << c.name;
    // The kept bytes begin with the damaged packet itself, so together with the delivered part
    // nothing of the inbound file is lost.
    EXPECT_EQ(read_file(kept_rest), c.tail) << c.name;
    EXPECT_FALSE(file_exists(node.packets_path())) << c.name;
  }
}

}  // namespace
}  // namespace tolvar
