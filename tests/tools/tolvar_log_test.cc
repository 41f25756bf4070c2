/*
 * Checks what tolvar-log reports about a node's log and journal by running the binary and
 * comparing its text, JSON and exit status. The logged_sandbox tests read files that real
 * tolvar-net commands have produced; the others build a smaller sandbox, receive one packet twice
 * or write a log by hand. Runs leave log/NETDAT0.LOG and TOLVAR/JOURNAL.JSONL in the node's
 * folder, and tolvar-log reads them from there. The counts and run numbers expected of the fixture
 * follow from the order of commands in SetUp(), so a step added or moved there changes them.
 * Status 0 means nothing wrong was found, 1 means errors or an unreadable log, and 2 means a usage
 * mistake.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::run_in;
using testing::write_file;

// Starts in the root folder, so paths have to be absolute and nothing can be picked up from the
// working directory by chance.
testing::run_result tool(const char* binary, const std::vector<std::string>& args) {
  return run_in("/", binary, args);
}

// A sandbox where every kind of run has happened once: node 1 receives, in
// one run, a granted join request, a refused one, game data and game data
// for a game it does not know; nodes 2 and 3 receive the replies; node 1
// then makes a send run that ends fatally.
class logged_sandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    auto net = [&](const std::vector<std::string>& args) {
      auto run = tool(TOLVAR_NET_BINARY, args);
      // Status 1 is let through because the last send below is meant to fail; 2 would be a usage
      // mistake in the test. A failed ASSERT leaves only this lambda, but GoogleTest skips the
      // test body after a fatal failure in SetUp().
      ASSERT_LE(run.exit_status, 1) << run.out << run.err;
    };
    net({"init", dir(), "1", "2", "3"});
    net({"add-game", dir(), "--id", "CHESS", "--type", "BOARD", "--host", "1"});
    // --closed is what makes node 3's join request below come back refused, while CHESS grants
    // node 2's.
    net({"add-game", dir(), "--id", "LEDGER", "--type", "CARDS", "--host", "1", "--closed"});
    write_file(node(2) + "move.txt", "e2-e4\r\n");
    net({"send", dir(), "2", "--", "/R", "/ICHESS", "/YBOARD", "/T1"});
    net({"send", dir(), "2", "--", "/ICHESS", "/YBOARD", "/T1", "/Fmove.txt"});
    // GO/STONE is never added as a game, so node 1 has no record for this packet: the source of
    // the GGR and RCG errors and of the one packet kept as undelivered.
    net({"send", dir(), "2", "--", "/IGO", "/YSTONE", "/T1", "/Fmove.txt"});
    net({"send", dir(), "3", "--", "/R", "/ILEDGER", "/YCARDS", "/T1"});
    // Has to come before the send that follows, so that node 1's receive run is run 1 and the
    // fatal send is run 2.
    net({"run", dir()});
    // Leaves out /Y and /T, which ends the run with SPR before a packet is written.
    net({"send", dir(), "1", "--", "/R", "/ICHESS"});
  }
  std::string dir() const { return temp_.root() + "sandbox/"; }
  std::string node(int number) const { return dir() + "node" + std::to_string(number) + "/"; }

 private:
  node_dir temp_;
};

TEST_F(logged_sandbox, CountsWhatEachRunDidInText) {
  auto run = tool(TOLVAR_LOG_BINARY, {node(1)});
  EXPECT_EQ(run.exit_status, 1) << "the runs hold errors";
  EXPECT_EQ(run.err, "");
  std::string log = node(1) + "log/NETDAT0.LOG";
  // Each run's section opens with the log's path. Searching from position 1 skips the path at the
  // very start and finds the second section, so the cut leaves the first run alone. The comparison
  // below then starts at the first line end, because the heading differs from one execution to the
  // next.
  std::string receive_run = run.out.substr(0, run.out.find(log, 1));
  EXPECT_EQ(receive_run.substr(receive_run.find('\n')),
            "\n"
            "  packets received      4 (CHESS/BOARD 2, GO/STONE 1, LEDGER/CARDS 1)\n"
            "  game data delivered   1 (1 not delivered)\n"
            "  join requests         1 granted, 1 refused, 0 already listed\n"
            "  replies received      0 accepted, 0 refused, 0 already in\n"
            "  kept as undelivered   1\n"
            "  errors                2\n"
            "    GGR x1: no record of Games.xtr names the packet's game\n"
            "    RCG x1: no game inbound file is known for the packet's game; the data is not "
            "delivered\n")
      << run.out;
  EXPECT_NE(run.out.find(", ended fatally\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("    SPR x1: a join request lacks"), std::string::npos) << run.out;

  // The last run at node 3 is the one that received the refusal. A refused reply is a normal
  // outcome, so the status is 0.
  auto replies = tool(TOLVAR_LOG_BINARY, {"--last", "1", node(3)});
  EXPECT_EQ(replies.exit_status, 0) << replies.out << replies.err;
  EXPECT_NE(replies.out.find(": 1 run from line "), std::string::npos) << replies.out;
  EXPECT_NE(replies.out.find("  replies received      0 accepted, 1 refused, 0 already in\n"),
            std::string::npos)
      << replies.out;
}

TEST_F(logged_sandbox, SumsTheChosenRunsInJson) {
  // A plain number after --since keeps the report on the log, and 1 takes in both runs. The three
  // errors are the receive run's GGR and RCG plus the send run's SPR.
  auto all = tool(TOLVAR_LOG_BINARY, {"--json", "--since", "1", node(1)});
  EXPECT_EQ(all.exit_status, 1);
  // The per-run part before the total is left out of the comparison; the total itself is compared
  // to the last byte, so a new or reordered key fails here.
  std::string total = all.out.substr(all.out.find("\"total\":"));
  EXPECT_EQ(total,
            "\"total\":{\"runs\":2,\"fatal_runs\":1,\"packets_received\":4,"
            "\"received_by_game\":{\"CHESS/BOARD\":2,\"GO/STONE\":1,\"LEDGER/CARDS\":1},"
            "\"game_data_delivered\":1,\"game_data_not_delivered\":1,\"joins_granted\":1,"
            "\"joins_refused\":1,\"joins_already_listed\":0,\"replies_accepted\":0,"
            "\"replies_refused\":0,\"replies_already_in\":0,\"kept_undelivered\":1,"
            "\"error_count\":3,\"errors\":["
            "{\"code\":\"GGR\",\"count\":1,\"meaning\":\"no record of Games.xtr names the packet's "
            "game\"},"
            "{\"code\":\"RCG\",\"count\":1,\"meaning\":\"no game inbound file is known for the "
            "packet's game; the data is not delivered\"},"
            "{\"code\":\"SPR\",\"count\":1,\"meaning\":\"a join request lacks the game ID, the "
            "game type or the destination node\"}]}}\n")
      << all.out;

  // Node 2 made three sends and then one receive, which took in the single packet that accepts its
  // join: four runs, one packet.
  auto sender = tool(TOLVAR_LOG_BINARY, {"--json", node(2)});
  EXPECT_EQ(sender.exit_status, 0) << sender.out;
  EXPECT_NE(sender.out.find("\"total\":{\"runs\":4,\"fatal_runs\":0,\"packets_received\":1,"),
            std::string::npos)
      << sender.out;
  EXPECT_NE(sender.out.find("\"replies_accepted\":1"), std::string::npos) << sender.out;
}

TEST_F(logged_sandbox, ListsOnlyTheErrorsWithTheirLines) {
  auto errors = tool(TOLVAR_LOG_BINARY, {"--errors", "--last", "1", node(1)});
  EXPECT_EQ(errors.exit_status, 1);
  std::string log = node(1) + "log/NETDAT0.LOG";
  // The fatal run is the log's last: its start line, its message, its abort line.
  std::size_t lines = 0;
  // Counts line feeds, so a line ending in CR LF counts once. If the log had 40 lines, the abort
  // line would be 40 and the message would be expected at 39.
  for (char c : testing::read_file(log)) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(errors.out, log + ":" + std::to_string(lines - 1) +
                            ": SPR /R,/I,/Y,/T needed to use REQ. (a join request lacks the game "
                            "ID, the game type or the destination node; the run ended)\n");
  // With nothing to list, JSON still gives an object with the file's name and an empty array,
  // whereas the text form prints nothing at all.
  auto none = tool(TOLVAR_LOG_BINARY, {"--errors", "--json", node(3)});
  EXPECT_EQ(none.exit_status, 0);
  EXPECT_EQ(none.out, "{\"file\":\"" + node(3) + "log/NETDAT0.LOG\",\"errors\":[]}\n");
}

TEST(TolvarLog, TheFirstJoinOfAGameIsNoError) {
  node_dir temp;
  std::string dir = temp.root() + "sandbox/";
  auto net = [&](const std::vector<std::string>& args) {
    auto run = tool(TOLVAR_NET_BINARY, args);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  };
  net({"init", dir, "1", "2", "3"});
  net({"add-game", dir, "--id", "CHESS", "--type", "BOARD", "--host", "1"});
  net({"send", dir, "2", "--", "/R", "/ICHESS", "/YBOARD", "/T1"});
  net({"send", dir, "3", "--", "/R", "/ICHESS", "/YBOARD", "/T1"});
  net({"run", dir});
  std::string log = testing::read_file(dir + "node1/log/NETDAT0.LOG");
  // Guards the checks that follow: if the log held no LFF message, finding no errors would prove
  // nothing about how it is treated.
  ASSERT_NE(log.find("Tolvarix Error(LFF)"), std::string::npos) << log;

  auto errors = tool(TOLVAR_LOG_BINARY, {"--errors", dir + "node1"});
  EXPECT_EQ(errors.exit_status, 0) << errors.out;
  EXPECT_EQ(errors.out, "");
  // Both join requests arrived in one receive run, so the last run alone accounts for the two
  // granted.
  auto counts = tool(TOLVAR_LOG_BINARY, {"--last", "1", dir + "node1"});
  EXPECT_EQ(counts.exit_status, 0) << counts.out;
  EXPECT_NE(counts.out.find("  join requests         2 granted, 0 refused, 0 already listed\n"
                            "  replies received      0 accepted, 0 refused, 0 already in\n"
                            "  kept as undelivered   0\n"
                            "  errors                0\n"),
            std::string::npos)
      << counts.out;
}

TEST_F(logged_sandbox, TellsEachRunOfTheJournalWithItsStartEndAndStatus) {
  auto runs = tool(TOLVAR_LOG_BINARY, {"--runs", node(1)});
  EXPECT_EQ(runs.exit_status, 1) << "the send run ended fatally";
  std::string journal = node(1) + "TOLVAR/JOURNAL.JSONL";
  // The path ends where ": " begins: a drive letter has a colon of its own.
  EXPECT_EQ(runs.out.substr(0, runs.out.find(": ")), journal) << runs.out;
  EXPECT_NE(runs.out.find(": 2 runs from "), std::string::npos) << runs.out;
  // Times and process numbers vary, so they are matched by shape. A dot does not match a line end
  // in this grammar, which keeps each .* within its line and makes {4} count four message lines.
  // The 190 bytes are four packets of 44 bytes without text, 176, plus 7 bytes of text in each of
  // the two game data packets.
  const std::regex receive_run(
      "run 1 \\(pid [0-9]+\\) receive from 20[0-9-]+T[0-9:.]+Z to 20[0-9-]+T[0-9:.]+Z: status 0\n"
      "  [0-9TZ:.-]+  inbound file INBOUND.PKT, 190 bytes, modified [0-9TZ:.-]+\n"
      "(  [0-9TZ:.-]+  [A-Z0-9]{3} .*\n){4}"
      "  [0-9TZ:.-]+  4 packets: 1 delivered, 1 not delivered, 1 kept, 2 join requests answered, "
      "0 replies, 0 passed over, 0 damaged bytes kept apart\n"
      "run 2 \\(pid [0-9]+\\) send from .* to .*: status 1 \\(a fatal message\\)\n"
      "  [0-9TZ:.-]+  SPR /R,/I,/Y,/T needed to use REQ.\n");
  EXPECT_TRUE(std::regex_search(runs.out, receive_run)) << runs.out;

  // A duration or a date after --since or --until brings up the journal even without --runs. In
  // JSON each run is one line, so counting line feeds counts runs.
  auto recent = tool(TOLVAR_LOG_BINARY, {"--since", "1h", "--json", node(2)});
  EXPECT_EQ(recent.exit_status, 0) << recent.out << recent.err;
  std::size_t objects = 0;
  for (char c : recent.out) objects += c == '\n' ? 1 : 0;
  EXPECT_EQ(objects, 4u) << "three send runs and the receive of the reply: " << recent.out;
  EXPECT_EQ(recent.out.rfind("{\"run\":1,\"pid\":", 0), 0u) << recent.out;
  EXPECT_NE(recent.out.find(",\"mode\":\"send\",\"start\":\"20"), std::string::npos);
  // This is the first send of SetUp(): it starts the outbound file at offset 0, and a join request
  // without text takes 44 bytes.
  EXPECT_NE(recent.out.find("\"event\":\"appended\",\"file\":\"" + node(2) +
                            "net/P1.NET\",\"offset\":0,\"bytes\":44,\"to_node\":1,"
                            "\"game\":\"CHESS/BOARD\",\"request\":1}"),
            std::string::npos)
      << recent.out;

  // A range that holds no run is not an error. JSON then prints nothing, while the text form still
  // names the journal and says 0 runs.
  auto before = tool(TOLVAR_LOG_BINARY, {"--until", "2020-01-01", "--json", node(2)});
  EXPECT_EQ(before.exit_status, 0);
  EXPECT_EQ(before.out, "");
  auto future = tool(TOLVAR_LOG_BINARY, {"--since", "2099-01-01T00:00", node(2)});
  EXPECT_EQ(future.out, node(2) + "TOLVAR/JOURNAL.JSONL: 0 runs\n");
  // 0s sets the end of the range at the present moment, so the newest run is still inside it. It
  // keeps its number from the whole journal, 4, although it is the only one shown.
  auto last = tool(TOLVAR_LOG_BINARY, {"--runs", "--last", "1", "--until", "0s", node(2)});
  EXPECT_NE(last.out.find(": 1 run from "), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("run 4 (pid "), std::string::npos) << last.out;

  // A duration takes no further words, and --runs cannot be combined with --errors.
  EXPECT_EQ(tool(TOLVAR_LOG_BINARY, {"--since", "2h ago", node(2)}).exit_status, 2);
  EXPECT_EQ(tool(TOLVAR_LOG_BINARY, {"--runs", "--errors", node(2)}).exit_status, 2);
}

TEST(TolvarLog, UsageMistakesAndLogsThatCannotBeRead) {
  node_dir dir;
  // x.log does not exist, yet the status is 2 and not the 1 of an unreadable file: the options are
  // judged before the log is opened.
  EXPECT_EQ(tool(TOLVAR_LOG_BINARY, {"--last", "0", dir.path("x.log")}).exit_status, 2);
  EXPECT_EQ(tool(TOLVAR_LOG_BINARY, {"--last", "1", "--since", "3", dir.path("x.log")}).exit_status,
            2);
  auto missing = tool(TOLVAR_LOG_BINARY, {dir.path("x.log")});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "tolvar-log: cannot read " + dir.path("x.log") + "\n");
  // A folder is taken for a node, whose CONFIG.DAT tells where the log is; games has none, which
  // gives a message of its own.
  auto no_config = tool(TOLVAR_LOG_BINARY, {dir.path("games")});
  EXPECT_EQ(no_config.exit_status, 1);
  EXPECT_NE(no_config.err.find("without a CONFIG.DAT"), std::string::npos) << no_config.err;
  auto codes = tool(TOLVAR_LOG_BINARY, {"--codes"});
  EXPECT_EQ(codes.exit_status, 0);
  EXPECT_NE(codes.out.find("RPB goes on  Bad packet at offset <offset>: <damage>.\n"),
            std::string::npos)
      << codes.out;
}

// Names as the program logs them now stay as they are; a log written
// before names were shown escaped may hold a packet's raw bytes: a name cut
// by a line end names no game, and a control byte is shown escaped.
TEST(TolvarLog, ForgedNamesAreNotCountedAsGamesAndControlBytesAreShownEscaped) {
  node_dir dir;
  // The first name holds backslashes as plain text and has to come out unchanged. The second is
  // cut by a real line end, so its packet counts but names no game. The third holds a raw escape
  // byte, shown as \x1B. That gives three packets but only two names with a count of 1 each.
  write_file(dir.path("x.log"),
             "\r\n#Tolvarix: v1.00 12:00.00\r\n"
             "  Recieving \\x0D\\x0A#Tolva/r: v1.0...\r\n\r\n"
             "  Recieving \r\n#Tolva/r: v1.00...\r\n\r\n"
             "  Recieving \x1b[2J/Board...\r\n\r\n");
  auto run = tool(TOLVAR_LOG_BINARY, {dir.path("x.log")});
  EXPECT_NE(run.out.find("  packets received      3 (\\x0D\\x0A#Tolva/r: v1.0 1, "
                         "\\x1B[2J/Board 1)\n"),
            std::string::npos)
      << run.out;
  // The raw byte must not reach the output in any line, since a terminal would act on it.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

TEST(TolvarLog, AFileReceivedBeforeIsCountedApartAndIsNoError) {
  node_dir node;
  write_file(node.path("in.pkt"), testing::test_packet().request(REQ_ACCEPTED).bytes());
  // The same file is handed over twice, and both runs have to succeed. The summary looks at the
  // second run alone through --last 1, while --errors afterwards covers both.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  }
  auto summary = tool(TOLVAR_LOG_BINARY, {"--last", "1", node.root()});
  EXPECT_EQ(summary.exit_status, 0) << summary.out;
  EXPECT_NE(summary.out.find("  kept as undelivered   0\n"
                             "  received before       1\n"
                             "  errors                0\n"),
            std::string::npos)
      << summary.out;
  auto errors = tool(TOLVAR_LOG_BINARY, {"--errors", node.root()});
  EXPECT_EQ(errors.exit_status, 0) << errors.out;
}

}  // namespace
}  // namespace tolvar
