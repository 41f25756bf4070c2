/*
 * Runs the tolvar-check program on node folders made for the tests and looks at its exit status
 * and its report. The statuses expected are 0 for a node that is all well, 1 when problems are
 * reported and 2 when the command line cannot be followed. A test typically starts from
 * set_up_well, breaks one thing or lets the tolvar program receive packets, and then calls check.
 * The current folder given to check matters: run from inside, the node is called "." in the
 * report, and from elsewhere it goes by the path passed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frame/content_digest.h"
#include "frame/paths.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "receive/receive_progress.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::write_file;

testing::run_result check(const std::string& cwd, const std::vector<std::string>& args) {
  return run_in(cwd, TOLVAR_CHECK_BINARY, args);
}

// A node set up right: one game, one systems list.
void set_up_well(node_dir& node) {
  node.write_registry(
      "; the games of this node\r\n" +
      lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in"));
  write_file(node.net_dir() + "GBOARD.NET", "2\r\n 3\r\n");
}

// Maps the path of each regular file under root to its content, so two snapshots are equal when no
// file was added, removed or given other bytes. Folders and modes are not recorded; a new empty
// folder would go unnoticed.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path().string());
  }
  return files;
}

TEST(TolvarCheck, AWellSetUpNodeIsAllWellAndStaysUnchanged) {
  node_dir node;
  set_up_well(node);
  auto before = snapshot(node.root());
  auto here = check(node.root(), {});
  EXPECT_EQ(here.exit_status, 0) << here.out;
  EXPECT_EQ(here.out,
            "tolvar-check: .: all is well (CONFIG.DAT, NETWORKS.DAT with 1 network, Games.xtr with "
            "1 game, "
            "1 systems list in " +
                node.net_dir() + ")\n");
  auto named = check("/", {node.root()});
  EXPECT_EQ(named.exit_status, 0) << named.out;
  // Compared after both runs, so it covers the check from inside the node and the one by path.
  EXPECT_EQ(snapshot(node.root()), before);
}

// One way to break a node that set_up_well has made: breakage changes its files, then where and
// problem are looked for in the report. ROOT within problem stands for the node's root, which is
// not known until the test has made the node.
struct broken_case {
  std::string name;
  std::function<void(node_dir&)> breakage;
  std::string where;  // relative to the node's folder
  std::string problem;
};

TEST(TolvarCheck, ReportsOneBrokenFileOfEachKindWithItsFileAndLine) {
  const std::vector<broken_case> cases = {
      {"no CONFIG.DAT", [](node_dir& n) { std::remove(n.path("CONFIG.DAT").c_str()); },
       "CONFIG.DAT", "missing"},
      {"short CONFIG.DAT",
       [](node_dir& n) {
         write_file(n.path("CONFIG.DAT"), testing::config_bytes(n.log_dir(), n.data_dir(), 0, 900));
       },
       "CONFIG.DAT", "only 900 bytes"},
      {"log directory without its slash",
       [](node_dir& n) { n.write_config(n.root() + "log", n.data_dir(), 0); }, "CONFIG.DAT",
       "does not end in " + std::string(separators_in_words())},
      {"missing data directory",
       [](node_dir& n) { n.write_config(n.log_dir(), n.root() + "nowhere/", 0); }, "CONFIG.DAT",
       "data directory \"" + std::string("ROOT") + "nowhere/\" does not exist"},
      {"NETWORKS.DAT without a whole record",
       [](node_dir& n) { write_file(n.networks_path(), std::string(60, '\0')); },
       "data/NETWORKS.DAT", "holds no complete 100-byte record"},
      {"missing network directory",
       [](node_dir& n) {
         n.write_networks({{"net", n.root() + "gone/", 10}});
       },
       "data/NETWORKS.DAT record 0 (offset 0)", "does not exist"},
      {"Games.xtr saved with bare line feeds",
       [](node_dir& n) { n.write_registry("Chess\nBoard\n11\n" + n.games_dir() + "chess.in\n"); },
       "data/Games.xtr:1",
       "ends in a bare line feed, and so do 3 more lines; the program reads lines up to CR LF, so "
       "the whole file is one line to it: no game matches, every delivery of game data fails"},
      {"directories written one byte after their offsets",
       [](node_dir& n) {
         // The NUL put in at 123 pushes the log directory to 124, so a read at 123 meets the NUL
         // first and gives an empty string. resize then holds the file to 5660 bytes.
         std::string bytes = testing::config_bytes(n.log_dir(), n.data_dir(), 0);
         bytes.insert(123, 1, '\0');
         bytes.resize(5660);
         write_file(n.path("CONFIG.DAT"), bytes);
       },
       "CONFIG.DAT",
       "log directory \"ROOTlog/\" begins at offset 124, one byte off its offset 123, where the "
       "program reads \"\"; every run ends at once with \"Error in logfile!\""},
      {"data directory written one byte before its offset",
       [](node_dir& n) {
         // Taking out byte 203 draws the data directory back from 204 to 203, while the log
         // directory at 123 lies before the gap and stays put. resize pads with NULs if the file
         // is now short of 5660 bytes.
         std::string bytes = testing::config_bytes(n.log_dir(), n.data_dir(), 0);
         bytes.erase(203, 1);
         bytes.resize(5660);
         write_file(n.path("CONFIG.DAT"), bytes);
       },
       "CONFIG.DAT",
       "data directory \"ROOTdata/\" begins at offset 203, one byte off its offset 204"},
      {"network directory written one byte late",
       [](node_dir& n) {
         // The directory moves from 17 to 18; resize cuts the lengthened record back to the 100
         // bytes of one whole record.
         std::string bytes = testing::networks_bytes({{"net", n.net_dir(), 10}});
         bytes.insert(17, 1, '\0');
         bytes.resize(100);
         write_file(n.networks_path(), bytes);
       },
       "data/NETWORKS.DAT record 0 (offset 0)",
       "network directory \"ROOTnet/\" begins at offset 18, one byte off its offset 17"},
      {"incomplete Games.xtr record",
       [](node_dir& n) {
         n.write_registry(lay_out_registry_record("Chess", "Board", "11", n.games_dir() + "c.in") +
                          ";\r\nGo\r\nStones\r\n");
       },
       "data/Games.xtr:6", "record is incomplete: 2 of its 4 lines"},
      {"game ID too long",
       [](node_dir& n) {
         n.write_registry(
             lay_out_registry_record("Chessmate", "Board", "11", n.games_dir() + "c.in"));
       },
       "data/Games.xtr:1", "game ID \"Chessmate\" has 9 characters"},
      {"game type too long",
       [](node_dir& n) {
         n.write_registry(
             lay_out_registry_record("Chess", "Boardgame", "11", n.games_dir() + "c.in"));
       },
       "data/Games.xtr:2", "game type \"Boardgame\" has 9 characters"},
      {"REQ flags out of range",
       [](node_dir& n) {
         n.write_registry(lay_out_registry_record("Chess", "Board", "11 ", n.games_dir() + "c.in"));
       },
       "data/Games.xtr:3", "REQ flags \"11 \" are not 00, 01, 10 or 11"},
      {"game inbound folder missing",
       [](node_dir& n) {
         n.write_registry(lay_out_registry_record("Chess", "Board", "10", n.root() + "nope/c.in"));
       },
       "data/Games.xtr:4", "game inbound folder \"ROOTnope/\" does not exist"},
      {"systems list with a word",
       [](node_dir& n) { write_file(n.net_dir() + "GBOARD.NET", "2\r\nthree\r\n"); },
       "net/GBOARD.NET:2", "\"three\" is not a node number"},
  };
  for (const broken_case& broken : cases) {
    SCOPED_TRACE(broken.name);
    // A new node for each case keeps one breakage, such as a removed CONFIG.DAT, from showing up
    // in the next.
    node_dir node;
    set_up_well(node);
    broken.breakage(node);
    auto run = check(node.root(), {});
    EXPECT_EQ(run.exit_status, 1) << run.out;
    // Run inside the node, the check names CONFIG.DAT without a folder; the other files are
    // reported with their full path.
    std::string where = broken.where == "CONFIG.DAT" ? broken.where : node.root() + broken.where;
    std::string problem = broken.problem;
    // root() ends in a slash, so ROOTlog/ turns into the path of the log folder. The first ROOT is
    // replaced and no other, so a problem may hold one at most.
    if (std::size_t at = problem.find("ROOT"); at != std::string::npos)
      problem.replace(at, 4, node.root());
    EXPECT_NE(run.out.find(where + ": "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(problem), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("tolvar-check: .: "), std::string::npos) << run.out;
  }
}

TEST(TolvarCheck, AFolderThatDoesNotExistIsReportedAsSuch) {
  node_dir node;
  // The folder is passed without a closing slash: the problem line adds one, the summary repeats
  // the argument as given.
  auto run = check("/", {node.path("nowhere")});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, node.path("nowhere") +
                         "/: the folder does not exist; there is no node here to run the program "
                         "in\ntolvar-check: " +
                         node.path("nowhere") + ": 1 problem\n");
}

TEST(TolvarCheck, JsonGivesEachProblemWithItsPlaceAndEffect) {
  node_dir node;
  set_up_well(node);
  write_file(node.net_dir() + "GBOARD.NET", "2\r\nthree\r\n");
  auto run = check(node.root(), {"--json"});
  EXPECT_EQ(run.exit_status, 1);
  // The whole object is compared, so the order of its keys counts too. The quotes around three
  // must come back escaped for JSON.
  EXPECT_EQ(run.out, "{\"node\":\".\",\"problems\":[{\"file\":\"" + node.net_dir() +
                         "GBOARD.NET\",\"line\":2,\"place\":null,\"problem\":\"\\\"three\\\" is "
                         "not a node number\",\"effect\":\"the program reads it as node 0\"}],"
                         "\"checked\":[\"CONFIG.DAT\",\"NETWORKS.DAT with 1 network\","
                         "\"Games.xtr with 1 game\",\"1 systems list in " +
                         node.net_dir() + "\"]}\n");
  // Writes the good GBOARD.NET over the broken one in the same node, which empties the list of
  // problems.
  set_up_well(node);
  auto well = check(node.root(), {"--json"});
  EXPECT_EQ(well.exit_status, 0);
  EXPECT_NE(well.out.find("\"problems\":[]"), std::string::npos) << well.out;
}

// Sysops edit systems lists by hand; the program reads lines that end in a
// bare LF or a lone CR as it reads CR LF lines, so the check has nothing to
// say about them.
TEST(TolvarCheck, SystemsListsWithBareLineFeedsOrLoneCrsAreAllWell) {
  for (const char* list : {"2\n 3\n", "2\r 3\r", "2\r 3"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(list)));
    // Settles first that the program's own reader gets nodes 2 and 3 from this list; if it did
    // not, a silent check would be wrong. The outer parentheses keep the macro from splitting its
    // argument at the comma between 2 and 3.
    ASSERT_EQ(systems_list_nodes(list), (std::vector<std::uint16_t>{2, 3}));
    node_dir node;
    set_up_well(node);
    write_file(node.net_dir() + "GBOARD.NET", list);
    auto run = check(node.root(), {});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("tolvar-check: .: all is well"), std::string::npos) << run.out;
  }
}

TEST(TolvarCheck, SaysHowManyUndeliveredPacketsWaitAndForWhichGames) {
  node_dir node;
  set_up_well(node);
  // Received by the program itself: two packets for a game not registered
  // here, one for Chess whose inbound folder is gone.
  std::filesystem::remove_all(node.games_dir());
  // A test_packet is for Chess/Board unless told otherwise, so these three count as Go/Board 2 and
  // Chess/Board 1, the figures expected in the report.
  write_file(node.path("in.pkt"), testing::test_packet().game_id("Go").text("a").bytes() +
                                      testing::test_packet().game_id("Go").text("b").bytes() +
                                      testing::test_packet().text("c").bytes());
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  // Put back before the check, which would otherwise report the missing inbound folder as well.
  std::filesystem::create_directory(node.games_dir());

  auto run = check(node.root(), {});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find(node.undelivered_path() +
                         ": 3 undelivered packets kept here (Chess/Board 1, Go/Board "
                         "2); they reach their games when the file is received again"),
            std::string::npos)
      << run.out;
}

// A run stopped part way leaves a progress that the next run takes up, and
// so is the same note as the build before the slots wrote it; a note of a
// version older still is taken up by none.
TEST(TolvarCheck, TellsAProgressThatTheNextRunTakesUpFromOneOfAnEarlierVersion) {
  node_dir node;
  set_up_well(node);
  const std::string packets = testing::test_packet().text("a").bytes() +
                              testing::test_packet().request(REQ_ASK).from_node(7).bytes();
  write_file(node.path("in.pkt"), packets);
  // A folder in the place of P1.NET keeps the program from writing that file, so the run ends with
  // status 1 and leaves its progress behind. The folder is removed before the check, which is to
  // find the progress and not this obstacle.
  std::filesystem::create_directory(node.packets_path());
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 1);
  std::filesystem::remove(node.packets_path());
  // The path is built from the digest of the content and not from the name in.pkt, which fits the
  // report's promise that a run under any name takes it up.
  const std::string progress = progress_path(node.network_folder(), digest_of(packets));
  ASSERT_TRUE(testing::file_exists(progress));
  const std::string taken_up = progress +
                               ": the progress of a receive run that was cut off or stopped; the "
                               "next run of the same content, under any name, takes it up where "
                               "it stopped";
  EXPECT_NE(check(node.root(), {}).out.find(taken_up), std::string::npos);
  // The note of the build before the slots is taken up too.
  write_file(progress, older_progress_note(read_file(progress)));
  EXPECT_NE(check(node.root(), {}).out.find(taken_up), std::string::npos);
  // The digest in this note is the right one, so a mismatch of content cannot be why it is turned
  // down.
  write_file(progress, "tolvar-progress 1 " + digest_of(packets) +
                           " 100 boot 0 0 0 0 0 0 0 0 0 "
                           "0 0 0 0\n\n");
  auto run = check(node.root(), {});
  EXPECT_NE(run.out.find(progress +
                         ": the progress of a receive run that was cut off or stopped; its note is "
                         "of an earlier version, or it holds none: no run takes it up, the next "
                         "run of the same content handles it as if none had begun it"),
            std::string::npos)
      << run.out;
}

TEST(TolvarCheck, AfterAReceiveRunTheNetworksOwnFolderIsNamedWithWhatItReceived) {
  node_dir node;
  set_up_well(node);
  write_file(node.path("in.pkt"), testing::test_packet().request(REQ_ACCEPTED).bytes());
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  auto run = check(node.root(), {});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find(", 1 file received in " + node.network_folder() + ")\n"),
            std::string::npos)
      << run.out;
}

TEST(TolvarCheck, ChecksEveryFileAsTheUserThatWillRunTheProgram) {
  // The second condition also guards the dereference of user_name_of further down, which needs a
  // user 65534 that has a name.
  if (!testing::running_as_root() || !testing::user_name_of(65534)) {
    GTEST_SKIP() << "needs root, to hand the node to user 65534 but for its game folder";
  }
  node_dir node;
  set_up_well(node);
  write_file(node.log_path(), "");
  // The order matters: the node is opened to all first and the games folder set to 0755 after. The
  // other way round, the opening would undo the mode that keeps user 65534 from writing there.
  testing::open_to_every_user(node.root());
  ::chmod(node.games_dir().c_str(), 0755);

  auto as_root = check(node.root(), {});
  EXPECT_EQ(as_root.exit_status, 0) << as_root.out << "root may write every folder";
  auto as_user = check(node.root(), {"--user", "65534"});
  EXPECT_EQ(as_user.exit_status, 1);
  std::string user = *testing::user_name_of(65534) + " (uid 65534)";
  // Compared in full, so the games folder must be the one thing closed to this user. That chess.in
  // is missing is a problem here because the user could not make it; for root, the same missing
  // file passed.
  EXPECT_EQ(as_user.out, node.games_dir() + "chess.in: missing, and " + user +
                             " may not write the folder " + node.root() +
                             "games/ it would be made in (mode 0755, owner root:root); game data "
                             "for Chess/Board is not delivered (\"RGD\") and is kept as "
                             "undelivered\n"
                             "tolvar-check: .: 1 problem\n");

  ::chmod(node.root().c_str(), 0700);
  // With the root at 0700 the user cannot get as far as CONFIG.DAT, so the report has to name the
  // folder on the way that stops it and not call the file missing.
  auto shut_out = check("/", {"--user", "65534", node.root()});
  EXPECT_NE(shut_out.out.find(node.root() + "CONFIG.DAT: " + user + " may not search the folder " +
                              node.root() + " on the way (mode 0700"),
            std::string::npos)
      << shut_out.out;
  // An unknown user is a mistake in the call, status 2, and not a problem of the node, status 1.
  EXPECT_EQ(check(node.root(), {"--user", "no-such-user-here"}).exit_status, 2);
}

TEST(TolvarCheck, UsageMistakes) {
  node_dir node;
  EXPECT_EQ(check(node.root(), {"a", "b"}).exit_status, 2);
  EXPECT_EQ(check(node.root(), {"--bogus"}).exit_status, 2);
}

TEST(TolvarCheck, OnWindowsAnotherUserCannotBeCheckedForAndSaysSo) {
  if (!testing::ON_WINDOWS) GTEST_SKIP() << "every user can be checked for on POSIX";
  node_dir node;
  set_up_well(node);
  auto as_other = check(node.root(), {"--user", "Administrator"});
  EXPECT_EQ(as_other.exit_status, 2);
  // The refusal goes to the error output and leaves standard output empty, so a script reading
  // reports from there gets none.
  EXPECT_EQ(as_other.out, "");
  EXPECT_NE(as_other.err.find("--user cannot be told here"), std::string::npos) << as_other.err;
  EXPECT_EQ(check(node.root(), {}).exit_status, 0) << "the running user is checked for as ever";
}

}  // namespace
}  // namespace tolvar
