/*
 * Runs the send program against a temporary node directory and checks four traces of each kind of
 * run: exit status, console, log and packet file. The tables drive most of it: a row gives
 * arguments and input files, and the loop sends them, compares the traces and clears up for the
 * next row. Accepted sends exit with 0 and append one packet; refusals exit with 1, name their
 * reason in the log and on the console, and append nothing. Rows share one node directory, so
 * whatever a row leaves behind would change the result of the next. The later tests cover the work
 * file P1.XXX, the encoder lookup and the size limit.
 */
#include "send/send_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "frame/event_log.h"
#include "send_run.h"
#include "support/platform.h"

namespace tolvar {
namespace {

using testing::BANNER;
using testing::codec;
using testing::file_exists;
using testing::from_this_node;
using testing::log_after_start;
using testing::node_dir;
using testing::send_run;
using testing::test_packet;
using testing::UPPER_CASE_CODEC;

// Has no "Aborted.." because this error does not end the run by itself. In a broadcast without a
// list it comes directly before the fatal SPL entry; a list that exists but is empty gives SPL
// alone.
const std::string LFF = "Tolvarix Error(LFF): Can not read file.\r\n";
// Goes to the console only: the log checks below expect the error entry, or nothing, without this
// line.
const std::string ENCODING = "Encoding..\r\n";

// `message` brings its own line end if the entry has one, since "Aborted.." is joined on directly.
// With "MPY" and "Can't REQ yourself!\r\n" the result is two lines, "Tolvarix Error(MPY): Can't
// REQ yourself!" and "Aborted..".
std::string fatal(const char* code, const std::string& message) {
  return std::string("Tolvarix Error(") + code + "): " + message + "Aborted..\r\n";
}

// `node` has to stay the first member: `run` and `packet_file` are both initialised from it, and
// members are built in the order they are declared.
class SendDriver : public ::testing::Test {
 protected:
  node_dir node;
  send_run run{node};
  std::string packet_file = node.packets_path();
};

// One accepted send. `files` maps paths relative to the node directory to their contents, so
// "net/GBoard.NET" is the systems list and "GEN5.EXE" the encoder for key 5. `packet` is the
// packet that must be the whole content of the packet file afterwards.
struct sent_case {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;
  test_packet packet;
  std::string console;  // after the banner
  std::string log;      // after the run's start line
};

// The reader keeps both oddities: with "10" added behind it, this list goes out as {30, 0, 30,
// 10}, the blank line as node 0 and the duplicate twice.
const std::string THREE_NODES = "30\r\n\r\n30\r\n";  // a duplicate and a blank line

// The progress line shows node and minor type as signed 16-bit numbers while the packet holds them
// unsigned: /T40000 prints as 40000 - 65536 = -25536 and /M65535 as -1. The same holds for the
// encoder's name, where /C-1 travels as key 65535 and runs GEN-1.EXE.
TEST_F(SendDriver, AppendsOnePacketOfTheKindTheOptionsAskFor) {
  const std::vector<sent_case> cases = {
      {"join request",
       {"/R", "/IChess", "/YBoard", "/T5"},
       {},
       from_this_node().to_node(5).request(REQ_ASK),
       "Proccessing REQ(5): 27/1.\r\n",
       ""},
      {"join request keeps the key and sends no text",
       {"/R", "/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5", "/M3"},
       {{"msg.txt", "not sent"}},  // no GEN5.EXE: nothing is encoded
       from_this_node().to_node(5).minor_type(3).encode_key(5).request(REQ_ASK),
       "Proccessing REQ(5): 27/3.\r\n",
       ""},
      {"join request with numbers above 32767",
       {"/R", "/IChess", "/YBoard", "/T40000", "/M65535"},
       {},
       from_this_node().to_node(40000).minor_type(65535).request(REQ_ASK),
       "Proccessing REQ(-25536): 27/-1.\r\n",
       ""},
      {"update to one node",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/M2"},
       {{"msg.txt", "e2e4\r\n"}},
       from_this_node().to_node(5).minor_type(2).text("e2e4\r\n"),
       "Proccessing(5): 27/2.\r\n",
       ""},
      {"update to a node above 32767",
       {"/IChess", "/YBoard", "/T65535", "/Fmsg.txt"},
       {{"msg.txt", "x"}},
       from_this_node().to_node(65535).text("x"),
       "Proccessing(-1): 27/1.\r\n",
       ""},
      {"broadcast to the list as it stands",
       {"/IChess", "/YBoard", "/Fmsg.txt"},
       {{"msg.txt", "hello"}, {"net/GBoard.NET", THREE_NODES + "10\r\n"}},
       from_this_node().to_node(0).node_list({30, 0, 30, 10}).text("hello"),
       "Proccessing(0): 27/1.\r\n",
       ""},
      {"empty text file",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt"},
       {{"msg.txt", ""}},
       from_this_node().to_node(5),
       "Proccessing(5): 27/1.\r\n",
       ""},
      {"text cut at its first NUL",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt"},
       {{"msg.txt", std::string("abcd\0efgh", 9)}},
       from_this_node().to_node(5).text("abcd"),
       "Proccessing(5): 27/1.\r\n",
       ""},
      {"encoded with key 5",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "move e2e4"}, {"GEN5.EXE", UPPER_CASE_CODEC}},
       from_this_node().to_node(5).encode_key(5).text("MOVE E2E4"),
       ENCODING + "Proccessing(5): 27/1.\r\n",
       ""},
      {"encoded with key 65535, only the plain text before its NUL",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C-1"},
       {{"msg.txt", std::string("ab\0cd", 5)}, {"GEN-1.EXE", codec("add-file\nadd-file\nwrite")}},
       from_this_node().to_node(5).encode_key(65535).text("abab"),
       ENCODING + "Proccessing(5): 27/1.\r\n",
       ""},
      {"encoder output cut at its NUL",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "text"}, {"GEN5.EXE", codec("text AB\\0CD\nwrite")}},
       from_this_node().to_node(5).encode_key(5).text("AB"),
       ENCODING + "Proccessing(5): 27/1.\r\n",
       ""},
      {"keyed broadcast",
       {"/IChess", "/YBoard", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "hi"}, {"GEN5.EXE", UPPER_CASE_CODEC}, {"net/GBoard.NET", "4\r\n"}},
       from_this_node().to_node(0).node_list({4}).encode_key(5).text("HI"),
       ENCODING + "Proccessing(0): 27/1.\r\n",
       ""},
  };
  for (const sent_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs append, so without this the previous row's packet would stand in front of the expected
    // one.
    std::remove(packet_file.c_str());
    close_kept_log();  // a log this process holds keeps its name on Windows
    std::remove(node.log_path().c_str());
    auto result = run.send(c.args, c.files);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, BANNER + c.console);
    EXPECT_EQ(testing::read_file(packet_file), run.expected_packets(c.packet, packet_file));
    // Empty for each accepted row: the progress lines are console output and leave nothing in the
    // log after the start line.
    EXPECT_EQ(log_after_start(node), c.log);
    EXPECT_FALSE(file_exists(node.path("P1.XXX")));
    // An encoder or systems list left here would still be in place for the next row, which must
    // find just the files it names.
    for (const auto& file : c.files) std::remove(node.path(file.first).c_str());
  }
}

TEST_F(SendDriver, PacketsOfEarlierRunsStayInFront) {
  run.send({"/R", "/IChess", "/YBoard", "/T5"});
  std::string first = testing::read_file(packet_file);
  // A join request carries no text and no node list, so 44 bytes is the size of the headers alone.
  ASSERT_EQ(first.size(), 44u);
  auto result = run.send({"/IChess", "/YBoard", "/T6", "/Fmsg.txt"}, {{"msg.txt", "abc"}});
  EXPECT_EQ(result.exit_status, 0);
  std::string both = testing::read_file(packet_file);
  // The second packet is 44 header bytes plus the 3 bytes of "abc", 47 in all.
  ASSERT_EQ(both.size(), 44u + 47u);
  EXPECT_EQ(both.substr(0, 44), first);
  // The second packet starts at offset 44, right behind the first, and must be the one sent to
  // node 6.
  EXPECT_EQ(get_net_header(both.substr(44)).to_node, 6);
}

// One refused send. `encoded` tells how far the run got: it decides whether "Encoding.." is
// expected on the console and whether an encoder that is present must have run.
struct refused_case {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;
  std::string entry;     // the fatal entry, as logged and echoed
  bool encoded = false;  // "Encoding.." came first
};

// Rows that break two rules at once fix the order of the checks. "/R /T10" is both incomplete and
// addressed to this node, number 10, and must report SPR rather than MPY. A keyed update without
// /Y reports SSU before its encoder starts, while a keyed broadcast without a list is encoded
// first and then fails with SPL.
TEST_F(SendDriver, RefusalsEndTheRunInTheirFixedOrderAndAppendNothing) {
  // Leaves a file named RAN when it runs, so a row can prove that its encoder was not started.
  const std::string codec_ran = codec("touch RAN");
  const std::vector<refused_case> cases = {
      {"join request without /T",
       {"/R", "/IChess", "/YBoard"},
       {},
       fatal("SPR", "/R,/I,/Y,/T needed to use REQ.\r\n")},
      {"join request with /T0",
       {"/R", "/IChess", "/YBoard", "/T0"},
       {},
       fatal("SPR", "/R,/I,/Y,/T needed to use REQ.\r\n")},
      {"join request without /I",
       {"/R", "/YBoard", "/T5"},
       {},
       fatal("SPR", "/R,/I,/Y,/T needed to use REQ.\r\n")},
      {"join request without /Y",
       {"/R", "/IChess", "/T5"},
       {},
       fatal("SPR", "/R,/I,/Y,/T needed to use REQ.\r\n")},
      {"incomplete join request to itself: SPR first",
       {"/R", "/T10"},
       {},
       fatal("SPR", "/R,/I,/Y,/T needed to use REQ.\r\n")},
      {"join request to itself",
       {"/R", "/IChess", "/YBoard", "/T10"},
       {},
       fatal("MPY", "Can't REQ yourself!\r\n")},
      {"update without /F",
       {"/IChess", "/YBoard", "/T5"},
       {},
       fatal("SSU", "/Y,/I,/F needed send update.\r\n")},
      {"a text file that cannot be read, not sent as an empty update",
       {"/IChess", "/YBoard", "/T5", "/Fmissing.txt"},
       {},
       fatal("SFR", "Can not read the text file 'missing.txt'.\r\n")},
      {"a text file that is a folder",
       {"/IChess", "/YBoard", "/T5", "/Fnet"},
       {},
       fatal("SFR", "Can not read the text file 'net'.\r\n")},
      {"a value apart from its letter, not a broadcast",
       {"/IChess", "/YBoard", "/Fmsg.txt", "/T", "200"},
       {{"msg.txt", "x"}, {"net/GBoard.NET", "5\r\n"}},
       fatal("ALE", "Command-line unknown!\r\n")},
      {"update without /I",
       {"/YBoard", "/T5", "/Fmsg.txt"},
       {{"msg.txt", "x"}},
       fatal("SSU", "/Y,/I,/F needed send update.\r\n")},
      {"update without /Y",
       {"/IChess", "/T5", "/Fmsg.txt"},
       {{"msg.txt", "x"}},
       fatal("SSU", "/Y,/I,/F needed send update.\r\n")},
      {"/R twice is an update",
       {"/R", "/R", "/IChess", "/YBoard", "/T5"},
       {},
       fatal("SSU", "/Y,/I,/F needed send update.\r\n")},
      {"incomplete keyed update: SSU before encoding",
       {"/IChess", "/T5", "/C5"},
       {{"GEN5.EXE", codec_ran}},
       fatal("SSU", "/Y,/I,/F needed send update.\r\n")},
      {"broadcast without a list",
       {"/IChess", "/YBoard", "/Fmsg.txt"},
       {{"msg.txt", "x"}},
       LFF + fatal("SPL", "No Systems List.\r\n")},
      {"broadcast with an empty list",
       {"/IChess", "/YBoard", "/Fmsg.txt"},
       {{"msg.txt", "x"}, {"net/GBoard.NET", ""}},
       fatal("SPL", "No Systems List.\r\n")},
      {"keyed broadcast without a list: encoded first",
       {"/IChess", "/YBoard", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "x"}, {"GEN5.EXE", codec("touch RAN")}},
       LFF + fatal("SPL", "No Systems List.\r\n"),
       true},
      {"missing encoder",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "x"}},
       fatal("DEF", "Error with GEN/GDE.\r\n"),
       true},
      // A text the encoder did not encode never goes out marked as encoded.
      {"encoder that fails after writing part of its output",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "text"}, {"GEN5.EXE", codec("touch RAN\ntext partial\nwrite\nexit 1")}},
       fatal("CDF", "GEN5.EXE exited with status 1; its result is not used.\r\n"),
       true},
      {"encoder that is killed",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "text"}, {"GEN5.EXE", codec("touch RAN\nkill")}},
       fatal("CDF", "GEN5.EXE was ended by signal 9; its result is not used.\r\n"),
       true},
      {"encoder that removes the work file",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "text"}, {"GEN5.EXE", codec("touch RAN\nremove")}},
       fatal("CDF", "GEN5.EXE left no work file P1.XXX; its result is not used.\r\n"),
       true},
      {"encoder that empties the work file",
       {"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
       {{"msg.txt", "text"}, {"GEN5.EXE", codec("touch RAN\ntext\nwrite")}},
       fatal("CDF", "GEN5.EXE left an empty work file P1.XXX; its result is not used.\r\n"),
       true},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check comes before `send` writes the row's files, so skipping the row leaves nothing to
    // clear up.
    if (c.entry.find("signal") != std::string::npos &&
        testing::skipped_on_windows(c.name, "a program ends by no signal there")) {
      continue;
    }
    close_kept_log();  // a log this process holds keeps its name on Windows
    std::remove(node.log_path().c_str());
    auto result = run.send(c.args, c.files);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, BANNER + (c.encoded ? ENCODING : "") + c.entry);
    EXPECT_EQ(log_after_start(node), c.entry);
    // The loop never removes the packet file, so a packet appended by one row would also fail the
    // rows after it.
    EXPECT_FALSE(file_exists(packet_file));
    bool codec_present = c.files.count("GEN5.EXE") != 0;
    // RAN must exist exactly when there was an encoder and the run reached it. The "missing
    // encoder" row prints "Encoding.." but has no program to run, and the incomplete keyed update
    // has a program that must not be reached; both expect no RAN.
    EXPECT_EQ(file_exists(node.path("RAN")), codec_present && c.encoded);
    for (const auto& file : c.files) std::remove(node.path(file.first).c_str());
    // The keyed broadcast without a list creates RAN, and the row after it expects none, so the
    // marker has to go between them.
    std::remove(node.path("RAN").c_str());
    std::remove(node.path("P1.XXX").c_str());
  }
}

// The first run encodes and then finds no systems list, which gives SPL. The second has the same
// text file, still in place from the first, but no encoder, which gives DEF. Plain or encoded text
// must not stay on disk in either case.
TEST_F(SendDriver, WorkFileIsGoneAfterSPLAndAfterDEF) {
  run.send({"/IChess", "/YBoard", "/Fmsg.txt", "/C5"},
           {{"msg.txt", "x"}, {"GEN5.EXE", UPPER_CASE_CODEC}});
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
  std::remove(node.path("GEN5.EXE").c_str());
  run.send({"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"});
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
}

TEST_F(SendDriver, AStaleWorkFileIsRemovedByTheNextRunWhateverItDoes) {
  testing::write_file(node.path("P1.XXX"), "plain text of a killed run");
  run.send({});
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
}

// The encoder must come from the node directory. A working GEN5.EXE in the first folder of PATH is
// ignored, and the run ends with DEF as if there were none.
TEST_F(SendDriver, EncoderOnTheSearchPathOnlyIsNotRun) {
  std::string bin = node.path("bin/");
  ASSERT_TRUE(std::filesystem::create_directory(bin));
  testing::place_test_program(bin + "GEN5.EXE", codec("touch RAN"));
  const char* path = std::getenv("PATH");
  // The old PATH is kept behind the new folder; the fixed default stands in when the variable is
  // not set, as `getenv` then gives null.
  auto result = run.send({"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"}, {{"msg.txt", "x"}},
                         {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
  std::string entry = fatal("DEF", "Error with GEN/GDE.\r\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, BANNER + ENCODING + entry);
  EXPECT_EQ(log_after_start(node), entry);
  EXPECT_FALSE(file_exists(node.path("RAN")));
  EXPECT_FALSE(file_exists(packet_file));
}

// The source text is a single byte, so the 10-kilobyte limit on text files plays no part and the
// encoder's output alone decides. The body counts 20 header bytes besides the text: 20 + 65515 =
// 65535 fits in 16 bits, while 65516 would need 65536.
TEST_F(SendDriver, EncodedTextTooLongForTheLengthFieldIsRefused) {
  // 65515 text bytes make the longest body that 16 bits can count.
  auto writes = [](int bytes) { return codec("add-times " + std::to_string(bytes) + " x\nwrite"); };
  auto result = run.send({"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"},
                         {{"msg.txt", "x"}, {"GEN5.EXE", writes(65515)}});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(
      testing::read_file(packet_file),
      run.expected_packets(from_this_node().to_node(5).encode_key(5).text(std::string(65515, 'x')),
                           packet_file));

  std::remove(packet_file.c_str());
  close_kept_log();  // a log this process holds keeps its name on Windows
  std::remove(node.log_path().c_str());
  // Only the encoder is replaced; msg.txt is still there from the first run.
  result =
      run.send({"/IChess", "/YBoard", "/T5", "/Fmsg.txt", "/C5"}, {{"GEN5.EXE", writes(65516)}});
  std::string entry =
      fatal("SBL", "Encoded text of 65516 bytes is over the 65515-byte packet limit!\r\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, BANNER + ENCODING + entry);
  EXPECT_EQ(log_after_start(node), entry);
  EXPECT_FALSE(file_exists(packet_file));
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
}

}  // namespace
}  // namespace tolvar
