#include "receive/inbound_processor.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "receive/receive_fixture.h"

namespace tolvar {
namespace {

using namespace testing;
using namespace testing::inbound;

class Receive : public ::testing::Test {
 protected:
  node_dir node;
  void SetUp() override { node.write_registry(chess_entry(node)); }
  std::string game_file() const { return read_file(node.games_dir() + "chess.in"); }
};

TEST_F(Receive, EmptyInboundFileLeavesOneEmptyLogLineAndNothingOnTheConsole) {
  auto run = receive(node, "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER);
  EXPECT_EQ(log_after_start(node), "\r\n");
}

TEST_F(Receive, MissingInboundFileIsFatal) {
  auto run = run_tolvar(node.root(), {"absent.pkt", ".0"});
  const std::string message = "Tolvarix Error(RPF): Can not find input file.\r\nAborted..\r\n";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, BANNER + message);
  EXPECT_EQ(log_after_start(node), message);
}

TEST_F(Receive, SlashLowerSAndSlashSWithMoreAreInboundPaths) {
  for (const char* argument : {"/s", "/Sx"}) {
    auto run = run_tolvar(node.root(), {argument, ".0"});
    EXPECT_EQ(run.exit_status, 1) << argument;
    EXPECT_EQ(run.out, BANNER + "Tolvarix Error(RPF): Can not find input file.\r\nAborted..\r\n");
  }
}

TEST_F(Receive, PlainGameDataIsDeliveredAsOneRecordWithItsLogLine) {
  auto run = receive(node, inbound_packet(REQ_NONE, "abc"));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), "3\r\nabc");
  EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board...\r\n");
  EXPECT_EQ(log_after_start(node), "  Recieving Chess/Board...\r\n\r\n");
  EXPECT_FALSE(file_exists(node.net_dir() + "P1.NET"));
}

TEST_F(Receive, RepliesAreLoggedOnThePacketsLineAndChangeNothingElse) {
  auto run = receive(node, inbound_packet(REQ_ACCEPTED) + inbound_packet(REQ_FAILED) +
                               inbound_packet(REQ_ALREADY_IN));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string lines =
      "  Recieving Chess/Board...REQ sucessfull...\r\n"
      "  Recieving Chess/Board...REQ Failed...\r\n"
      "  Recieving Chess/Board...Alreadyin..\r\n";
  EXPECT_EQ(run.out, BANNER + lines);
  EXPECT_EQ(log_after_start(node), lines + "\r\n");
  EXPECT_FALSE(file_exists(node.games_dir() + "chess.in"));
  EXPECT_FALSE(file_exists(node.net_dir() + "P1.NET"));
}

TEST_F(Receive, EveryRequestCodeButOneToFourIsGameData) {
  auto run = receive(
      node, inbound_packet(0, "a") + inbound_packet(5, "bb") + inbound_packet(65535, "ccc"));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), "1\r\na2\r\nbb3\r\nccc");
}

TEST_F(Receive, PlainTextWithNulBytesIsDeliveredWhole) {
  const std::string text("a\0b\r\n\0", 6);
  receive(node, inbound_packet(REQ_NONE, text));
  EXPECT_EQ(game_file(), "6\r\n" + text);
}

TEST_F(Receive, KeyedTextIsDecodedAndCutAtItsFirstNul) {
  // The decoder proves what it was given and where: it wraps the received
  // bytes and leaves a NUL and more behind them.
  make_executable(node.path("GDE7.EXE"),
                  "#!/bin/sh\n"
                  "{ printf '%s:' \"$1\"; cat \"$1\"; printf '\\000tail'; } > \"$1.new\"\n"
                  "mv \"$1.new\" \"$1\"\n");
  auto run = receive(node, inbound_packet(REQ_NONE, "secret", "Chess", "Board", 7));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), "13\r\nP1.XXX:secret");
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
  EXPECT_EQ(log_after_start(node), "  Recieving Chess/Board...\r\n\r\n");
}

TEST_F(Receive, KeyedTextWithoutItsDecoderEndsTheRun) {
  auto run = receive(node, inbound_packet(REQ_NONE, "secret", "Chess", "Board", 65535));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, BANNER +
                         "  Recieving Chess/Board...Tolvarix Error(DEF): Error with GEN/GDE.\r\n"
                         "Aborted..\r\n");
  EXPECT_FALSE(file_exists(node.games_dir() + "chess.in"));
}

TEST_F(Receive, UnknownGameIsReportedAndTheNextPacketStillDelivered) {
  auto run =
      receive(node, inbound_packet(REQ_NONE, "x", "Go", "Board") + inbound_packet(REQ_NONE, "abc"));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string lines =
      "  Recieving Go/Board...Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
      "Tolvarix Error(RCG): No Game Directory Defined!\r\n"
      "  Recieving Chess/Board...\r\n";
  EXPECT_EQ(run.out, BANNER + lines);
  EXPECT_EQ(log_after_start(node), lines + "\r\n");
  EXPECT_EQ(game_file(), "3\r\nabc");
}

TEST_F(Receive, LowerCaseIdAndTypeAreFoundAndShownAsTheyArrived) {
  auto run = receive(node, inbound_packet(REQ_NONE, "abc", "chess", "bOARD"));
  EXPECT_EQ(run.out, BANNER + "  Recieving chess/bOARD...\r\n");
  EXPECT_EQ(game_file(), "3\r\nabc");
}

TEST_F(Receive, GameInboundFileInAMissingDirectoryIsReportedAndTheRunGoesOn) {
  node.write_registry("Chess\r\nBoard\r\n11\r\n" + node.path("nowhere/chess.in") + "\r\n" +
                      chess_entry(node));
  auto run = receive(node, inbound_packet(REQ_NONE, "abc") + inbound_packet(REQ_ACCEPTED));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            BANNER +
                "  Recieving Chess/Board...Tolvarix Error(RGD): Game Directory not found.\r\n"
                "\r\n"
                "  Recieving Chess/Board...REQ sucessfull...\r\n");
}

TEST_F(Receive, TextTooLongForARecordIsRefusedAndTheNextPacketDelivered) {
  const std::string long_text(40000, 'x');
  auto run = receive(node, inbound_packet(REQ_NONE, long_text) + inbound_packet(REQ_NONE, "abc"));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), "3\r\nabc");
  EXPECT_EQ(log_after_start(node),
            "  Recieving Chess/Board...Tolvarix Error(RTL): Game data of 40000 bytes is too long "
            "for a record (at most 32767); not delivered.\r\n\r\n"
            "  Recieving Chess/Board...\r\n\r\n");
}

TEST_F(Receive, ExtraBodyBytesOfARequestOrReplyAreSkipped) {
  net_header reply_header = inbound_header(4);
  std::string reply =
      lay_out_packet(reply_header, {}, game_named("Chess", "Board", REQ_FAILED), "junk");
  auto run = receive(node, reply + inbound_packet(REQ_NONE, "abc"));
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
  for (char letter = 'a'; letter <= 'l'; ++letter) {
    std::string text(10000, letter);
    inbound += inbound_packet(REQ_NONE, text);
    expected += "10000\r\n" + text;
  }
  net_header reply_header = inbound_header(70000);
  inbound += lay_out_packet(reply_header, {}, game_named("Chess", "Board", REQ_FAILED),
                            std::string(70000, 'j'));
  inbound += inbound_packet(REQ_NONE, "end");
  expected += "3\r\nend";
  auto run = receive(node, inbound);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(game_file(), expected);
}

TEST_F(Receive, DamagedPacketEndsTheFileAfterEveryPacketBeforeItIsHandled) {
  const std::string good = inbound_packet(REQ_NONE, "abc");  // 47 bytes
  auto with_body_length = [](std::string packet, std::uint32_t body_length) {
    packet[18] = static_cast<char>(body_length & 0xff);
    packet[19] = static_cast<char>((body_length >> 8) & 0xff);
    packet[20] = static_cast<char>((body_length >> 16) & 0xff);
    packet[21] = static_cast<char>(body_length >> 24);
    return packet;
  };
  struct {
    const char* name;
    std::string tail;
    const char* reason;
  } cases[] = {
      {"net header cut", good.substr(0, 10), "network header runs past the end of the file"},
      {"game header cut", good.substr(0, 30), "game header runs past the end of the file"},
      {"text cut", good.substr(0, 46), "text runs past the end of the file"},
      {"huge text", with_body_length(good, 0xffffffff), "text runs past the end of the file"},
      {"body below 20", with_body_length(inbound_packet(REQ_NONE), 19) + good,
       "body_length is below 20"},
      {"request body past the end", with_body_length(inbound_packet(REQ_ASK), 30),
       "text runs past the end of the file"},
  };
  for (const auto& c : cases) {
    std::remove((node.games_dir() + "chess.in").c_str());
    std::remove((node.log_dir() + "NETDAT0.LOG").c_str());
    auto run = receive(node, good + c.tail);
    const std::string error =
        std::string("Tolvarix Error(RPB): Bad packet at offset 47: ") + c.reason + ".\r\n";
    EXPECT_EQ(run.exit_status, DAMAGED_INBOUND_STATUS) << c.name;
    EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board...\r\n" + error) << c.name;
    EXPECT_EQ(log_after_start(node), "  Recieving Chess/Board...\r\n" + error + "\r\n") << c.name;
    EXPECT_EQ(game_file(), "3\r\nabc") << c.name;
    EXPECT_FALSE(file_exists(node.net_dir() + "P1.NET")) << c.name;
  }
}

}  // namespace
}  // namespace tolvar
