// Failures as a sysop meets them, from outside: the console and NETDAT0.LOG
// keep the host's fixed texts byte for byte, standard error says what the
// failure concerned and why in one line per message, and the journal holds
// the same detail beside the code, with its time and its run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "frame/event_log.h"
#include "frame/journal.h"
#include "frame/journal_reader.h"
#include "frame/node_folder.h"
#include "games/game_registry.h"
#include "support/files.h"
#include "support/foreign_lock.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::write_file;

// Gives the entry of a message that ends the run, with the "Aborted.." line after it. Messages the
// run survives, such as GGR or LKW, are written out in full in their rows, because no such line
// follows them.
std::string fatal(const std::string& code, const std::string& text) {
  return "Tolvarix Error(" + code + "): " + text + "\r\nAborted..\r\n";
}

// Picks how run_case starts the program. A kind that some hosts cannot provide also needs its own
// skip at the head of the loop over the cases.
enum class runner { plain, full_disk, other_user, short_lock };

// The rows fill this by position, so a new member belongs at the end with a default value; put
// anywhere else, it shifts the values of the rows already written.
struct failure_case {
  const char* name;
  std::function<void(const node_dir&)> set_up;
  std::vector<std::string> args;
  runner run_as = runner::plain;
  int status = 1;
  std::string out;  // after the banner
  std::string log;  // after the run's start line; the whole log for a truncated CONFIG.DAT
  // One line per detailed message on standard error, "<code>|<detail>", the
  // node's path written as "@": each must stand, as "tolvar: <detail>
  // (<code>)", on standard error and as a message of that code in the journal.
  std::vector<std::string> details;
  bool config_truncated = false;  // the log and the journal lie in the node's own folder
};

// The node's folder differs from run to run, so expected texts name it by '@': with the root
// "/tmp/n/", "@net/P1.NET" becomes "/tmp/n/net/P1.NET". The rows put no slash after '@', so the
// root has to end in one. An expected text cannot hold an '@' of its own, as it would be replaced
// too.
std::string with_root(std::string text, const std::string& root) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, root);
    // The search goes on behind the inserted root; a root that itself holds an '@' would otherwise
    // be replaced without end.
    at += root.size();
  }
  return text;
}

testing::run_result run_case(const failure_case& c, const node_dir& node) {
  switch (c.run_as) {
    case runner::full_disk:
      // The limit holds for each file the run writes, not for their sum. The set-ups fill one file
      // to 2990 bytes, which leaves it 10, while the log and the journal start small and still
      // have room.
      return testing::run_tolvar_limited(node.root(), 3000, c.args);
    case runner::other_user: {
      // Root reads a file whatever its mode bits say, so only a run as root has to change user.
      // Any other user is already kept out by mode 0, and a plain run shows the same failure.
      if (!testing::running_as_root()) return testing::run_tolvar(node.root(), c.args);
      return testing::run_tolvar_as_other_user(node.root(), c.args);
    }
    case runner::short_lock:
      // This program gives up after 2 seconds, which keeps the test quick. Its fixed texts still
      // say 30, so the row expects 30 on the console and in the log but 2 in the detail.
      return testing::run_in(node.root(), testing::short_lock_tolvar(), c.args);
    case runner::plain:
      break;
  }
  return testing::run_tolvar(node.root(), c.args);
}

// A row's details list is compared whole and in order, once with standard error and once with the
// journal. That also proves the reverse: a message without a listed detail, such as GGR, RCG or
// LKW, must add nothing to standard error and carry no detail in the journal.
TEST(FailureDetail, EachFailureSaysWhatAndWhyOnStandardErrorAndInTheJournalAlone) {
  const std::string update = "e2e4";
  // Held for the row of a lock past the limit, as another program would.
  std::optional<testing::foreign_lock> held;
  // Some set-ups capture update and held by reference, so both are declared before the table and
  // live until the loop is done.
  const std::vector<failure_case> cases = {
      {"a missing inbound file",
       [](const node_dir&) {},
       {"in/PKT0001.NET", ".0"},
       runner::plain,
       1,
       fatal("RPF", "Can not find input file."),
       fatal("RPF", "Can not find input file."),
       {"RPF|cannot open 'in/PKT0001.NET': No such file or directory"}},
      {"an inbound file that is a folder",
       [](const node_dir&) {},
       {"games", ".0"},
       runner::plain,
       1,
       fatal("RPF", "Can not find input file."),
       fatal("RPF", "Can not find input file."),
       {"RPF|cannot read 'games': is a directory"}},
      {"an inbound file its user may not read",
       [](const node_dir& node) {
         // Written first and closed off afterwards: with mode 0 already set, a test not run as
         // root could not open the file to write it.
         write_file(node.path("in.pkt"), "");
         ::chmod(node.path("in.pkt").c_str(), 0);
       },
       {"in.pkt", ".0"},
       runner::other_user,
       1,
       fatal("RPF", "Can not find input file."),
       fatal("RPF", "Can not find input file."),
       {"RPF|cannot open 'in.pkt': Permission denied"}},
      {"a full disk under P1.NET",
       [&](const node_dir& node) {
         write_file(node.packets_path(), std::string(2990, 'x'));
         write_file(node.path("m.txt"), update);
       },
       {"/S", "/IChess", "/YBoard", "/T5", "/Fm.txt"},
       runner::full_disk,
       1,
       fatal("GWF", "Error: Could not write the whole packet to '@net/P1.NET'"),
       fatal("GWF", "Error: Could not write the whole packet to '@net/P1.NET'"),
       {"GWF|cannot append the packet to '@net/P1.NET': File too large"}},
      {"a full disk under the undelivered file",
       [](const node_dir& node) {
         // The folder must exist before the undelivered file can be placed in it. A failed
         // ASSERT_EQ leaves only this lambda, so the row would still run, with the failure
         // recorded.
         ASSERT_EQ(ensure_folder(node.network_folder()), 0);
         write_file(node.undelivered_path(), std::string(2990, 'x'));
         // Go/Stone is not in the registry, so the packet can only be kept, and the file for that
         // is full. With the packet neither delivered nor kept, the run ends with status 2 and the
         // inbound file remains the only copy.
         write_file(node.path("in.pkt"),
                    testing::test_packet().game_id("Go").game_type("Stone").text("e2e4").bytes());
       },
       {"in.pkt", ".0"},
       runner::full_disk,
       2,
       "  Recieving Go/Stone...Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
       "Tolvarix Error(RCG): No Game Directory Defined!Tolvarix Error(UDF): Could not keep the "
       "packet in '@data/TOLVAR/NET0/UNDELIV0.PKT'; the inbound file must be kept for another "
       "run.\r\n\r\n",
       "  Recieving Go/Stone...Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
       "Tolvarix Error(RCG): No Game Directory Defined!Tolvarix Error(UDF): Could not keep the "
       "packet in '@data/TOLVAR/NET0/UNDELIV0.PKT'; the inbound file must be kept for another "
       "run.\r\n\r\n"
       "\r\n",
       {"UDF|cannot keep the packet in '@data/TOLVAR/NET0/UNDELIV0.PKT': File too large"}},
      {"a CONFIG.DAT cut short",
       [](const node_dir& node) {
         // The empty details list is a check too: standard error must stay empty, since the
         // console line already says everything.
         write_file(node.path("CONFIG.DAT"), read_file(node.path("CONFIG.DAT")).substr(0, 57));
       },
       {"/S", "/R", "/IChess", "/YBoard", "/T5"},
       runner::plain,
       1,
       // Its fields cut off, it would put the log and the tables in the
       // current folder: the run ends before it reads them, on the console.
       "CONFIG.DAT holds 57 bytes, fewer than the 956 that hold its fields.\r\n",
       "",
       {},
       true},
      {"a missing Games.xtr",
       [](const node_dir& node) {
         ::unlink(node.registry_path().c_str());
         // The packet is for the game the loop registered, so only the removed registry can stop
         // it. Two messages follow in this order: LFF names the file and the system's reason, then
         // GGM ends the run.
         write_file(
             node.path("in.pkt"),
             testing::test_packet().game_id("Chess").game_type("Board").text("e2e4").bytes());
       },
       {"in.pkt", ".0"},
       runner::plain,
       1,
       "  Recieving Chess/Board...Tolvarix Error(LFF): Can not read file.\r\n" +
           fatal("GGM", "Not enought memory."),
       "  Recieving Chess/Board...Tolvarix Error(LFF): Can not read file.\r\n" +
           fatal("GGM", "Not enought memory."),
       {"LFF|cannot open '@data/Games.xtr': No such file or directory",
        "GGM|cannot read the game registry '@data/Games.xtr'"}},
      {"an encoder that cannot be started",
       [&](const node_dir& node) {
         // "Encoding.." is expected on the console but not in the log, here and in the next row.
         write_file(node.path("m.txt"), update);
         write_file(node.path("GEN5.EXE"), "not a program");
         ::chmod(node.path("GEN5.EXE").c_str(), 0644);
       },
       {"/S", "/IChess", "/YBoard", "/T5", "/Fm.txt", "/C5"},
       runner::plain,
       1,
       "Encoding..\r\n" + fatal("DEF", "Error with GEN/GDE."),
       fatal("DEF", "Error with GEN/GDE."),
       {"DEF|cannot start ./GEN5.EXE: " + testing::reason_a_file_is_no_program()}},
      {"an encoder that exits 3",
       [&](const node_dir& node) {
         write_file(node.path("m.txt"), update);
         // This encoder does start, so the code is CDF and not DEF, and the status it exits with
         // is part of the text.
         testing::place_test_program(node.path("GEN5.EXE"), testing::codec("exit 3"));
       },
       {"/S", "/IChess", "/YBoard", "/T5", "/Fm.txt", "/C5"},
       runner::plain,
       1,
       "Encoding..\r\n" + fatal("CDF", "GEN5.EXE exited with status 3; its result is not used."),
       fatal("CDF", "GEN5.EXE exited with status 3; its result is not used."),
       {"CDF|the result of ./GEN5.EXE is not used: exited with status 3"}},
      {"a P1.NET held locked past the limit",
       [&](const node_dir& node) { held.emplace(node.packets_path()); },
       {"/S", "/R", "/IChess", "/YBoard", "/T5"},
       runner::short_lock,
       1,
       "Tolvarix Error(LKW): Waiting up to 30 seconds for '@net/P1.NET', which another program "
       "holds locked.\r\n" +
           fatal("LCK", "Could not lock '@net/P1.NET' within 30 seconds."),
       "Tolvarix Error(LKW): Waiting up to 30 seconds for '@net/P1.NET', which another program "
       "holds locked.\r\n" +
           fatal("LCK", "Could not lock '@net/P1.NET' within 30 seconds."),
       {"LCK|cannot lock '@net/P1.NET': another program held it locked for the whole 2 seconds"}},
      {"a text file that cannot be read",
       [](const node_dir&) {},
       {"/S", "/IChess", "/YBoard", "/T5", "/Fnope.txt"},
       runner::plain,
       1,
       fatal("SFR", "Can not read the text file 'nope.txt'."),
       fatal("SFR", "Can not read the text file 'nope.txt'."),
       {"SFR|cannot open 'nope.txt': No such file or directory"}},
      {"a value given apart from its letter",
       [&](const node_dir& node) {
         write_file(node.path("m.txt"), update);
         // A send without a node goes to the systems listed here. If the bare "/T" were taken for
         // that, nodes 5 and 7 would get packets, and the comparison of P1.NET at the end of the
         // loop would show it.
         write_file(node.net_dir() + "GBoard.NET", "5\r\n7\r\n");
       },
       {"/S", "/IChess", "/YBoard", "/Fm.txt", "/T", "200"},
       runner::plain,
       1,
       fatal("ALE", "Command-line unknown!"),
       fatal("ALE", "Command-line unknown!"),
       {"ALE|'/T 200' is no option: a value follows its letter without a blank: '/T200'"}},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.run_as == runner::full_disk &&
        testing::skipped_on_windows(c.name, "it has no file-size limit")) {
      continue;
    }
    if (c.run_as == runner::other_user &&
        testing::skipped_on_windows(c.name, "no user of its own and no mode bits keep it out")) {
      continue;
    }
    if (c.run_as == runner::other_user && testing::running_as_root() &&
        (!testing::can_run_as_other_user() || !testing::user_name_of(65534))) {
      // Printed by hand because GTEST_SKIP would return from the whole test and drop the rows that
      // follow.
      std::cout << "[ SKIPPED  ] " << c.name << ": no setpriv or no user 65534 to run as\n";
      continue;
    }
    node_dir node;
    // Chess/Board is the only game registered; rows that need an unknown game or no registry build
    // on that.
    node.write_registry(
        lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in"));
    // Comes before set_up, so that the mode 0 a row gives its inbound file is the last word on it.
    if (c.run_as == runner::other_user) testing::open_to_every_user(node.root());
    c.set_up(node);
    // Read after set_up, because one row puts 2990 bytes in P1.NET itself and those must survive
    // the failed append.
    std::string packets_before = node.packets();
    testing::run_result run = run_case(c, node);
    // A lock held for its row goes with the row, before its folder does.
    held.reset();
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_EQ(run.out, testing::BANNER + with_root(c.out, node.root()));
    std::string log = c.config_truncated ? read_file(node.path(LOG_FILE_NAME)) : node.log();
    EXPECT_EQ(testing::log_after_start(log), with_root(c.log, node.root()));

    std::string err;
    for (const std::string& line : c.details) {
      // A code is three characters and the detail starts behind the '|' at index 3: "RPF|cannot
      // open 'x'" becomes "tolvar: cannot open 'x' (RPF)".
      std::string code = line.substr(0, 3);
      err += "tolvar: " + with_root(line.substr(4), node.root()) + " (" + code + ")\n";
    }
    EXPECT_EQ(run.err, err);

    // With an empty folder journal_path gives a path relative to the run's current folder, the
    // node's root. The test runs elsewhere, so the root is put in front; in the other rows the
    // inserted text is empty.
    std::string journal = read_file(journal_path(c.config_truncated ? "" : node.data_dir())
                                        .insert(0, c.config_truncated ? node.root() : ""));
    std::vector<std::string> journaled;
    for (const journal_entry& entry : read_journal_entries(journal)) {
      if (entry.event == EVENT_MESSAGE && !entry.text("detail").empty()) {
        journaled.push_back(entry.text("code") + "|" + entry.text("detail"));
      }
    }
    std::vector<std::string> expected;
    for (const std::string& line : c.details) expected.push_back(with_root(line, node.root()));
    EXPECT_EQ(journaled, expected) << journal;
    EXPECT_NE(journal.find("\"event\":\"run_end\",\"status\":" + std::to_string(c.status)),
              std::string::npos)
        << journal;
    EXPECT_EQ(node.packets(), packets_before) << "nothing appended";
  }
}

TEST(FailureDetail, ALogThatCannotBeOpenedIsNamedOnStandardErrorAndInTheJournal) {
  node_dir node;
  // Only the log's folder goes. The journal lies under the data folder, so it can still record why
  // the log failed.
  std::filesystem::remove_all(node.log_dir());
  testing::run_result run = testing::run_tolvar(node.root(), {});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, testing::BANNER + "Error in logfile!\r\n");
  std::string detail = "cannot open the log '" + node.log_path() + "': No such file or directory";
  // This message has no code, so no "(XXX)" closes the line as it does in the rows above.
  EXPECT_EQ(run.err, "tolvar: " + detail + "\n");
  std::vector<journal_entry> entries =
      read_journal_entries(read_file(journal_path(node.data_dir())));
  // An assertion, not an expectation, since the lines below index entries 1 and 2.
  ASSERT_EQ(entries.size(), 3u);
  // The journal keeps the fixed console text and the system's reason in separate fields, so the
  // console can stay as terse as it was.
  EXPECT_EQ(entries[1].text("text"), "Error in logfile!");
  EXPECT_EQ(entries[1].text("detail"), detail);
  EXPECT_EQ(entries[2].event, EVENT_RUN_END);
}

}  // namespace
}  // namespace tolvar
